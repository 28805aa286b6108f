// The Graphics.txt reader on arbitrary bytes. A file it accepts must leave a
// well-formed table, and saving and reading it again must give the same table.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/app.h"
#include "fuzz/fuzz_scratch.h"
#include "render/render.h"
#include "render/renderer.h"

// Layers are compared only up to layer_count, by id and by name; slots past the count are ignored.
static bool SameTable(const GraphicsSettings& a, const GraphicsSettings& b) {
    if (a.layer_count != b.layer_count || a.sort_mode != b.sort_mode || a.hdr != b.hdr ||
        a.silhouette_none != b.silhouette_none || a.silhouette_layer != b.silhouette_layer ||
        a.silhouette_order != b.silhouette_order)
        return false;
    for (int i = 0; i < a.layer_count; i++)
        if (a.layers[i].id != b.layers[i].id || strcmp(a.layers[i].name, b.layers[i].name) != 0) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzScratchFolder() + "/Graphics.txt";
    FuzzWriteFile(path, data, size);
    App app{};
    // Initialising the renderer with no window failing is a setup fault, not a finding.
    if (!Render_Init(&app, nullptr)) __builtin_trap();
    if (Render_LoadSettings(&app, path.c_str())) {
        const GraphicsSettings& s = app.renderer->settings;
        int defaults = 0;
        // An accepted file leaves between 1 and SORTING_LAYER_MAX layers.
        if (s.layer_count < 1 || s.layer_count > SORTING_LAYER_MAX) __builtin_trap();
        for (int i = 0; i < s.layer_count; i++) {
            // Layers with id 0 are counted here; exactly one is required at the check below.
            if (s.layers[i].id == 0) defaults++;
            // No layer may carry SORTING_LAYER_NONE, and each name needs a terminating zero inside
            // its buffer.
            if (s.layers[i].id == SORTING_LAYER_NONE || !memchr(s.layers[i].name, 0, SORTING_LAYER_NAME_BYTES))
                __builtin_trap();
        }
        if (defaults != 1 || s.sort_mode < 0 || s.sort_mode > 3) __builtin_trap();
        // Written as a negation so a NaN scale also traps.
        if (!(app.renderer->light_render_scale >= 0.05f && app.renderer->light_render_scale <= 1.0f)) __builtin_trap();
        const std::string saved = FuzzScratchFolder() + "/Saved.txt";
        // s refers to the renderer's live table, which the reload below overwrites, so the table
        // is copied first.
        GraphicsSettings before = s;
        if (!Render_SaveSettings(&app, saved.c_str())) __builtin_trap();
        if (!Render_LoadSettings(&app, saved.c_str()) || !SameTable(before, app.renderer->settings)) __builtin_trap();
    }
    Render_Shutdown(&app);
    return 0;
}
