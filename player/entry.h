#pragma once
// The player executable's entry: everything before the engine exists and
// after it is gone (data folder, settings, log, crash reports, build list).

#include <cstddef>

// The whole run; returns the process exit code: 0 after a run that ended
// normally, 1 after a start-up failure, PLAYER_EXIT_DEVICE_LOST after a run
// ended by the loss of its GPU device.
enum { PLAYER_EXIT_DEVICE_LOST = 2 };
int Player_Main(int argc, char** argv);

// Makes a folder name safe: at most 127 characters, forbidden characters
// become '_', trailing dots and blanks go, an empty result is "Game".
// `out` holds at least 128 bytes.
void SafeName(const char* text, char* out);

// "<executable without extension>_Data"; 0 when it does not fit.
int Player_DataFolder(const char* executable, char* out, size_t capacity);

// The crash report path beside the log: its extension replaced by "-crash.txt".
int Player_CrashPath(const char* log_path, char* out, size_t capacity);

struct PlayerOptions {
    const char* log_file;          // null: the default log path
    long quit_after_frames;        // 0 or less: no limit
    const char* profiler_capture;  // accepted; only a notice is printed
};
void Player_ParseCommandLine(int argc, char** argv, PlayerOptions* options);

enum { BUILD_LIST_CAPACITY = 256, BUILD_LIST_PATH_SIZE = 512 };
struct BuildList {
    char scene_text[BUILD_LIST_CAPACITY][BUILD_LIST_PATH_SIZE];
    const char* scenes[BUILD_LIST_CAPACITY];
    int count;
    char define_symbols[512];
};
// Parses "build.txt"; 1 when the first line is right and at least one scene is listed.
int BuildList_Parse(const char* text, BuildList* list);
int BuildList_Load(const char* path, BuildList* list);

// Sets the process priority as focus changes; `state` is the last applied
// setting, -1 before the first.
void ApplyPriority(int setting, int focused, int* state);
