// Loading protected save files and the protected-names list beside them. The
// first byte picks which of the two files the rest becomes.
#include <cstdint>
#include <string>

#include "core/app.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "core/save/save_file.h"
#include "fuzz/fuzz_scratch.h"

static int Quiet(void*, int, const char*) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    KST_SetLogHandler(Quiet, nullptr);
    static KST_AppConfig config{};
    config.company_name = "Fuzz";
    config.product_name = "Save";
    App app{};
    app.config = &config;
    const std::string folder = FuzzScratchFolder();
    const std::string save = folder + "/slot.sav";
    const std::string list = folder + "/.kst_korunan";
    KST_RemoveFile(save.c_str());
    KST_RemoveFile(list.c_str());
    if (data[0] & 1) {
        FuzzWriteFile(list, data + 1, size - 1);
        FuzzWriteFile(save, "plain", 5);
    } else {
        FuzzWriteFile(save, data + 1, size - 1);
    }
    uint64_t length = 0;
    int32_t code = -1;
    char* text = static_cast<char*>(SaveFile_Read(&app, save.c_str(), &length, &code));
    if (code < 0 || code > 4 || (text && (code != 0 && code != 2))) __builtin_trap();
    if (text && text[length] != 0) __builtin_trap();
    KST_FreeFile(text);
    // A sealed write over whatever was there must read back.
    if (!SaveFile_Write(&app, save.c_str(), data, size)) __builtin_trap();
    text = static_cast<char*>(SaveFile_Read(&app, save.c_str(), &length, &code));
    if (!text || code != 0 || length != size) __builtin_trap();
    KST_FreeFile(text);
    return 0;
}
