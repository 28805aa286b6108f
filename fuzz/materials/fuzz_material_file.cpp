// The material file reader on arbitrary bytes. A broken file gives the
// magenta material with found 0; a file it accepts is saved again and reads
// back to the same settings and values.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "fuzz/fuzz_scratch.h"
#include "render/materials/material.h"

namespace {

bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SameInfo(const MaterialInfo& a, const MaterialInfo& b) {
    for (int i = 0; i < 4; i++)
        if (!SameFloat(a.color[i], b.color[i])) return false;
    return a.mode == b.mode && a.lit == b.lit && a.texture == b.texture && SameFloat(a.cutoff, b.cutoff);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzScratchFolder();
    std::filesystem::create_directories(root + "/Assets");
    FuzzWriteFile(root + "/Assets/fuzz.mat", data, size);
    App app{};
    if (!Asset_Init(&app, root.c_str(), nullptr)) __builtin_trap();
    int32_t material = Material_Load(&app, "Assets/fuzz.mat");
    if (material < 2) __builtin_trap();
    const MaterialInfo info = *Material_Get(&app, material);
    if (!Material_Found(&app, material)) {
        const MaterialInfo magenta = {MATERIAL_OPAQUE, 0, {1, 0, 1, 1}, 0, 0.5f};
        if (!SameInfo(info, magenta) || Material_GetShader(&app, material)) __builtin_trap();
    } else {
        // Saved and read back under another name, the material is the same.
        if (!Material_Save(&app, material)) __builtin_trap();
        std::filesystem::rename(root + "/Assets/fuzz.mat", root + "/Assets/again.mat");
        int32_t again = Material_Load(&app, "Assets/again.mat");
        const Material* rows = static_cast<const Material*>(app.assets->materials.items);
        const Material& a = rows[material];
        const Material& b = rows[again];
        if (!b.found || !SameInfo(a.info, b.info) || a.shader != b.shader || a.value_count != b.value_count)
            __builtin_trap();
        for (int32_t i = 0; i < a.value_count; i++) {
            const MaterialValue& x = a.values[i];
            const MaterialValue& y = b.values[i];
            if (strcmp(x.name, y.name) || x.kind != y.kind || x.texture != y.texture) __builtin_trap();
            for (int k = 0; k < 4; k++)
                if (!SameFloat(x.value[k], y.value[k])) __builtin_trap();
        }
    }
    Asset_Shutdown(&app);
    return 0;
}
