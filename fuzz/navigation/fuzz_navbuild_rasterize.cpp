// Rasterizing arbitrary source lists: non-finite and huge points, point
// counts and areas out of range, any voxel size and tile position.
#include <cstdint>
#include <cstring>
#include <vector>

#include "navigation/navmesh_build/navmesh_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    float voxel;
    int32_t tx, ty;
    memcpy(&voxel, data, 4);
    memcpy(&tx, data + 4, 4);
    memcpy(&ty, data + 8, 4);
    data += 12;
    size -= 12;
    const int32_t tile_size = 16, border = 3, side = tile_size + 2 * border;
    std::vector<NavBuildSource> sources(size / sizeof(NavBuildSource));
    if (!sources.empty()) memcpy(sources.data(), data, sources.size() * sizeof(NavBuildSource));
    std::vector<uint8_t> grid(size_t(side) * side, NAV_CELL_EMPTY);
    NavBuild_Rasterize(sources.data(), int32_t(sources.size()), voxel, tile_size, border, tx, ty, grid.data());
    NavBuild_Rasterize(sources.data(), int32_t(sources.size()), 0.5f, tile_size, border, tx % 4, ty % 4, grid.data());
    for (uint8_t cell : grid)
        if (cell != NAV_CELL_EMPTY && cell > 31) __builtin_trap();
    return 0;
}
