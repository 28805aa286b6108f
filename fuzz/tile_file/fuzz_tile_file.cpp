// The tile file reader on arbitrary files. Whatever it reads must save to a
// text that reads back and saves to the very same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../fuzz_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "core/file/file.h"
#include "tilemap/tilemap.h"
#include "tilemap/tiles/tile.h"

// One app over the Assets/Tiles folder is created on the first call and reused by every later run.
static App* Engine() {
    static App* app = FuzzNewAssetApp("Assets/Tiles");
    return app;
}

// Reads a scratch-folder file into a string and releases the loaded buffer. An unreadable file
// gives a marker text, so the comparison still runs.
static std::string Slurp(const std::string& asset_path) {
    uint64_t length = 0;
    char* text = static_cast<char*>(KST_LoadFile((FuzzScratchFolder() + "/" + asset_path).c_str(), &length));
    std::string s = text ? std::string(text, length) : std::string("(unreadable)");
    if (text) KST_FreeFile(text);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    FuzzWriteFile(FuzzScratchFolder() + "/Assets/Tiles/girdi.tile", data, size);
    int32_t tile = Tile_Load(app, "Assets/Tiles/girdi.tile");
    // A handle must come back even for garbage input. Only the loaded flag below tells whether the
    // read succeeded.
    if (!tile) __builtin_trap();
    if (Tile_Get(app, tile)->loaded) {
        if (!Tile_SaveAs(app, tile, "Assets/Tiles/bir.tile")) __builtin_trap();
        std::string first = Slurp("Assets/Tiles/bir.tile");
        // The first saved text is written to its own file, so the second load reads that text from
        // disk.
        FuzzWriteFile(FuzzScratchFolder() + "/Assets/Tiles/iki_kaynak.tile", first.data(), first.size());
        int32_t again = Tile_Load(app, "Assets/Tiles/iki_kaynak.tile");
        if (!again || !Tile_SaveAs(app, again, "Assets/Tiles/iki.tile")) __builtin_trap();
        // Save, load and save again must give the first save byte for byte.
        if (Slurp("Assets/Tiles/iki.tile") != first) __builtin_trap();
    }
    Tilemap_Shutdown(app);
    return 0;
}
