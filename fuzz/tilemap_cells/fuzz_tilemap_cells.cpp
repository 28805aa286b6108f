// The cell text reader on arbitrary text. What it reads must write to a text
// that reads back to the same text. Allocations are capped by the fuzzer's
// -malloc_limit_mb, so a count the text cannot hold must never allocate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../fuzz_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "tilemap/tilemap.h"

static App* Engine() {
    static App* app = [] {
        // The tile the cells name exists before the asset database opens.
        std::filesystem::create_directories(FuzzScratchFolder() + "/Assets/Tiles");
        FuzzWriteFile(FuzzScratchFolder() + "/Assets/Tiles/a.tile", "KST_TILE 1\n", 11);
        return FuzzNewAssetApp("Assets/Tiles");
    }();
    return app;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL when read
    uint32_t handle = 0;
    Tilemap_CellsFromText(app, &handle, text.c_str());
    char* written = Tilemap_CellsToText(app, &handle);
    if (!written) __builtin_trap();
    uint32_t again = 0;
    if (!Tilemap_CellsFromText(app, &again, written)) __builtin_trap();
    char* rewritten = Tilemap_CellsToText(app, &again);
    if (!rewritten || strcmp(written, rewritten) != 0) __builtin_trap();
    free(written);
    free(rewritten);
    Tilemap_Shutdown(app);
    return 0;
}
