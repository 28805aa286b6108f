// The physics settings reader on arbitrary bytes. Whatever it accepts is
// written, read into a fresh context and written again: the two files are the
// same, and no setting leaves its range.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/app.h"
#include "fuzz/fuzz_scratch.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/tags/tag_manager.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
    }
    return text;
}

void Close(App* app) {
    Physics2D_Shutdown(app);
    TagManager_Shutdown(app);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = FuzzScratchFolder();
    const std::string input = root + "/Physics2D.txt", first = root + "/first.txt", second = root + "/second.txt";
    FuzzWriteFile(input, data, size);
    App app{};
    if (!Physics2D_LoadSettings(&app, input.c_str())) {
        if (size >= 13 && std::string(reinterpret_cast<const char*>(data), 13) == "KST_PHYSICS2D") __builtin_trap();
        Close(&app);
        return 0;
    }
    const Physics2DState* w = Phys(&app);
    const KST_Physics2DRigidSettings& r = w->rigid;
    if (r.sub_steps < 1 || r.sub_steps > 16 || !(r.contact_hertz >= 0) || !(r.time_to_sleep >= 0) ||
        !std::isfinite(r.gravity[0]) || !std::isfinite(r.gravity[1]) || w->chunk_cells < 2 || !(w->cell_size >= 0) ||
        w->simulation_mode > 2 || w->mover_contacts > 1)
        __builtin_trap();
    if (!Physics2D_SaveSettings(&app, first.c_str())) __builtin_trap();
    Close(&app);
    App again{};
    if (!Physics2D_LoadSettings(&again, first.c_str()) || !Physics2D_SaveSettings(&again, second.c_str()))
        __builtin_trap();
    // Six significant digits can round a cell size just above the smallest
    // one down onto it, which reads back as automatic: the one change allowed.
    std::string a = ReadAll(first), b = ReadAll(second);
    const std::string kRounded = "cell_size 0.0001\n", kAutomatic = "cell_size 0\n";
    const size_t at = a.find(kRounded);
    if (at != std::string::npos && b.find(kAutomatic) == at) a.replace(at, kRounded.size(), kAutomatic);
    if (a != b) __builtin_trap();
    Close(&again);
    return 0;
}
