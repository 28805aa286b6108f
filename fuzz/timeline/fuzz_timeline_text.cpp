// The timeline text reader on arbitrary text. Whatever it reads writes to a
// text that reads back into a record writing the very same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../fuzz_app.h"
#include "animation/animation.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "timeline/timeline.h"
#include "timeline/timeline/timeline_asset.h"

// Fuzz entry point that checks the timeline text writer is stable. Arbitrary text is read into a
// fresh asset whether or not it is accepted, that asset is written, and the written text is read
// into a second asset. The second read must succeed and write the identical text. One app with
// animation initialised is built on the first call and reused for every input.
static App* Engine() {
    static App* app = [] {
        App* a = FuzzNewAssetApp("Assets");
        Animation_Init(a);
        return a;
    }();
    return app;
}

// Copies the writer's buffer into a std::string and frees it, so callers can compare and print
// without owning memory; a null text traps.
static std::string Text(App* app, int32_t handle) {
    char* text = TimelineAsset_ToText(app, handle);
    if (!text) __builtin_trap();
    std::string s = text;
    free(text);
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int32_t first = TimelineAsset_Create(app);
    // The result is ignored on purpose: even a refused or partial read leaves an asset whose
    // written text must read back cleanly.
    TimelineAsset_FromText(app, first, input.c_str());
    const std::string written = Text(app, first);
    const int32_t second = TimelineAsset_Create(app);
    // The writer's own output must be accepted, with 1 meaning success.
    if (TimelineAsset_FromText(app, second, written.c_str()) != 1) __builtin_trap();
    if (Text(app, second) != written) {
        // The second text is written again here so both versions appear in the report.
        fprintf(stderr, "FIRST:\n%s\nSECOND:\n%s\n", written.c_str(), Text(app, second).c_str());
        __builtin_trap();
    }
    // Runs the duration query on the first asset; its result is not used.
    TimelineAsset_Duration(app, first);
    Timeline_Shutdown(app);
    return 0;
}
