#pragma once
// Player preferences: a small persistent dictionary of named integers, floats
// and strings, read once at start ("PlayerPrefs.txt" in the persistent-data
// folder, stored as a protected save file) and written back at shutdown.

#include <cstdint>

struct App;

// Builds "<persistent root>/<company>/<product>/PlayerPrefs.txt" (or
// "PlayerPrefs.Editor.txt" when `editor` is set) and opens it.
int PlayerPrefs_Open(App* app, const char* company, const char* product, int editor);
// Saves the open file, clears the dictionary and reads `path`; 1 on success or
// when the file does not exist.
int PlayerPrefs_OpenFile(App* app, const char* path);
// Saves, then frees the dictionary.
void PlayerPrefs_Close(App* app);
// Writes the file when something changed; 1 when nothing needed writing or
// the write succeeded.
int PlayerPrefs_Save(App* app);
// The open file's path ("" when none); null before any preferences call.
const char* PlayerPrefs_Path(App* app);

void PlayerPrefs_SetInt(App* app, const char* key, int value);
void PlayerPrefs_SetFloat(App* app, const char* key, float value);
void PlayerPrefs_SetString(App* app, const char* key, const char* value);
int PlayerPrefs_GetInt(App* app, const char* key, int default_value);
float PlayerPrefs_GetFloat(App* app, const char* key, float default_value);
// Valid until that key changes.
const char* PlayerPrefs_GetString(App* app, const char* key, const char* default_value);
int PlayerPrefs_HasKey(App* app, const char* key);
void PlayerPrefs_DeleteKey(App* app, const char* key);
void PlayerPrefs_DeleteAll(App* app);

// The slot table's capacity (0 while empty); for tests of its growth.
int PlayerPrefs_Capacity(App* app);
