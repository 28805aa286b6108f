// The physics material reader on arbitrary bytes. A file without the magic
// gives a row with the defaults, not loaded; a file it accepts keeps finite
// values and known modes, and saved and read back it is the same material
// (to the six significant digits the file keeps).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "fuzz/fuzz_scratch.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/physics2d.h"

namespace {

// Files keep six significant digits ("%g"): values compare as written.
bool SameValue(float a, float b) {
    char x[32], y[32];
    snprintf(x, sizeof x, "%g", double(a));
    snprintf(y, sizeof y, "%g", double(b));
    return strcmp(x, y) == 0;
}

bool Same(const PhysicsMaterial2DRow& a, const PhysicsMaterial2DRow& b) {
    return SameValue(a.friction, b.friction) && SameValue(a.bounciness, b.bounciness) &&
           a.friction_combine == b.friction_combine && a.bounce_combine == b.bounce_combine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzScratchFolder();
    std::filesystem::create_directories(root + "/Assets");
    FuzzWriteFile(root + "/Assets/fuzz.kstphysmat", data, size);
    App app{};
    if (!Asset_Init(&app, root.c_str(), nullptr)) __builtin_trap();
    const int id = PhysicsMaterial2D_Load(&app, "Assets/fuzz.kstphysmat");
    if (id != 1) __builtin_trap();
    PhysicsMaterial2DRow row = *PhysicsMaterial2D_Get(&app, id);
    if (!row.loaded) {
        PhysicsMaterial2DRow defaults;
        PhysicsMaterial2D_Defaults(&defaults);
        if (!Same(row, defaults)) __builtin_trap();
    } else {
        if (!std::isfinite(row.friction) || !std::isfinite(row.bounciness) || uint32_t(row.friction_combine) > 4 ||
            uint32_t(row.bounce_combine) > 4)
            __builtin_trap();
        if (!PhysicsMaterial2D_SaveAs(&app, id, "Assets/again.kstphysmat")) __builtin_trap();
        row = *PhysicsMaterial2D_Get(&app, id);
        App fresh{};
        if (!Asset_Init(&fresh, root.c_str(), nullptr)) __builtin_trap();
        const int again = PhysicsMaterial2D_Load(&fresh, "Assets/again.kstphysmat");
        const PhysicsMaterial2DRow* read = PhysicsMaterial2D_Get(&fresh, again);
        if (!read || !read->loaded || !Same(row, *read)) __builtin_trap();
        Physics2D_Shutdown(&fresh);
        Asset_Shutdown(&fresh);
    }
    float friction, bounciness;
    PhysicsMaterial2D_Combine(&app, id, 0, &friction, &bounciness);
    Physics2D_Shutdown(&app);
    Asset_Shutdown(&app);
    return 0;
}
