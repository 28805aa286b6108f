#pragma once
// Operating-system services used by the player entry. Everything specific to
// the host OS lives behind this header.

#include <cstddef>

// Absolute path of the running executable; its length, or 0 when it cannot
// be read or does not fit.
size_t Platform_ExecutablePath(char* out, size_t capacity);

// Root folder for per-user logs and crash reports ($XDG_STATE_HOME or
// ~/.local/state); 0 when no home can be found.
int Platform_LogRoot(char* out, size_t capacity);

// Sets the process priority: 0 normal, 1 above normal, 2 high. On success
// `priority_class` receives the class read back; on failure `error` the errno.
int Platform_SetProcessPriority(int setting, unsigned long* priority_class, unsigned long* error);

// Shows an error dialog when a display is available; returns at once otherwise.
void Platform_ShowErrorBox(const char* title, const char* message);

// Routes the process's standard output and standard error into a pipe.
// Returns the pipe's read end, or -1 when redirection was not possible.
int Platform_RedirectOutput(void);
// Points standard output and standard error at the null device again, which
// closes the pipe's write ends.
void Platform_RestoreOutputToNull(void);
