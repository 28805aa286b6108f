// The preferences reader on arbitrary plaintext (editor mode, so the file is
// read as it is). What it reads must save and read back the same.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/prefs/prefs.h"
#include "fuzz/fuzz_scratch.h"

static void QuietSdl(void*, int, SDL_LogPriority, const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SDL_LogSetOutputFunction(QuietSdl, nullptr);
    static KST_AppConfig config{};
    config.editor = 1;
    const std::string path = FuzzScratchFolder() + "/PlayerPrefs.Editor.txt";
    FuzzWriteFile(path, data, size);
    App app{};
    app.config = &config;
    if (PlayerPrefs_OpenFile(&app, path.c_str())) {
        // Touch a key so the save really writes, then read it all back.
        PlayerPrefs_SetInt(&app, "\x01probe", 1);
        if (!PlayerPrefs_Save(&app)) __builtin_trap();
        App again{};
        again.config = &config;
        if (!PlayerPrefs_OpenFile(&again, path.c_str())) __builtin_trap();
        if (PlayerPrefs_GetInt(&again, "\x01probe", 0) != 1) __builtin_trap();
        PlayerPrefs_Close(&again);
    }
    PlayerPrefs_Close(&app);
    return 0;
}
