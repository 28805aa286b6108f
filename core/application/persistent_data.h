#pragma once
// The per-user folder for the game's own files (preferences, saves, the
// login token): "<root>/<company>/<product>".

#include <cstddef>

struct App;

// The root: $APPDATA when set, else $XDG_DATA_HOME, else ~/.local/share
// (else "."). Backslashes become slashes. Returns the length, -1 when it
// does not fit.
int Application_PersistentDataRoot(char* out, size_t capacity);
// "<root>/<company or DefaultCompany>/<product or KST>", written anew into the
// App's buffer at every call; "." for a null App. Not created here.
const char* Application_PersistentDataPath(App* app);
