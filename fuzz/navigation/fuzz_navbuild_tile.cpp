// The tile builder over arbitrary area grids and carve masks (tile sizes 4 to
// 32). Every tile it builds must hold together: vertex indices in range,
// polygons of 3 to 8 vertices, strictly convex and counter-clockwise,
// neighbour entries in range, mutual, and border entries on their side.
#include <cstdint>
#include <cstring>
#include <vector>

#include "navigation/navmesh_build/navmesh_build.h"

// Check traps on the first broken rule in a built tile. Here n is the tile size in cells, so
// vertex coordinates may only run from 0 to n, and a border edge lies on x=0 (side 0), x=n (side
// 1), y=0 (side 2) or y=n (side 3).
static void Check(const NavTile& tile, int32_t n) {
    for (int32_t v = 0; v < tile.vert_count; v++)
        if (tile.verts[v * 2] > n || tile.verts[v * 2 + 1] > n) __builtin_trap();
    for (int32_t p = 0; p < tile.poly_count; p++) {
        const NavPoly& poly = tile.polys[p];
        const int count = poly.vert_count;
        if (count < 3 || count > 8) __builtin_trap();
        // Every index is checked against vert_count before the loop below dereferences any vertex
        // through it.
        for (int k = 0; k < count; k++)
            if (poly.verts[k] >= tile.vert_count) __builtin_trap();
        for (int k = 0; k < count; k++) {
            const uint16_t* a = &tile.verts[poly.verts[k] * 2];
            const uint16_t* b = &tile.verts[poly.verts[(k + 1) % count] * 2];
            const uint16_t* c = &tile.verts[poly.verts[(k + 2) % count] * 2];
            // The cross product of (b−a) and (c−a) is computed in 64 bits because two uint16
            // differences can reach 65535 each, and their product overflows 32 bits. For a=(0,0),
            // b=(2,0), c=(2,2) it is 2·2−0·2=4. A positive value at every corner means a strict
            // left turn, so the polygon is counter-clockwise and strictly convex; collinear
            // corners (0) trap too.
            const int64_t cross =
                (int64_t(b[0]) - a[0]) * (int64_t(c[1]) - a[1]) - (int64_t(b[1]) - a[1]) * (int64_t(c[0]) - a[0]);
            if (cross <= 0) __builtin_trap();
            // The entry for edge k, from vertex k to k+1, is a border flag with the side in its
            // low two bits, a 1-based polygon index, or 0 when the edge has no neighbour.
            const uint16_t entry = poly.neighbours[k];
            if (entry & NAV_BORDER_EDGE) {
                const int side = entry & 3;
                const bool on = (side == 0 && a[0] == 0 && b[0] == 0) || (side == 1 && a[0] == n && b[0] == n) ||
                                (side == 2 && a[1] == 0 && b[1] == 0) || (side == 3 && a[1] == n && b[1] == n);
                if (entry > (NAV_BORDER_EDGE | 3) || !on) __builtin_trap();
            } else if (entry) {
                // Indices are 1-based, so an entry equal to poly_count names the last polygon,
                // polys[poly_count−1].
                if (entry > tile.poly_count) __builtin_trap();
                const NavPoly& other = tile.polys[entry - 1];
                bool mutual = false;
                // Two counter-clockwise neighbours run along their shared edge in opposite
                // directions. The other polygon must therefore have an edge that points back to
                // p+1 and goes from this edge's end vertex to its start vertex.
                for (int j = 0; j < other.vert_count; j++)
                    mutual |= other.neighbours[j] == p + 1 && other.verts[j] == poly.verts[(k + 1) % count] &&
                              other.verts[(j + 1) % other.vert_count] == poly.verts[k];
                if (!mutual) __builtin_trap();
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    KST_NavMeshBuildSettings settings;
    KST_NavMeshBuildSettings_Default(&settings);
    // data[0] % 29 gives tile sizes from 4 to 32; the other settings take small stepped ranges,
    // such as an agent radius from 0 to 0.875 in eighths.
    settings.tile_size = 4 + data[0] % 29;
    settings.voxel_size = 0.25f;
    settings.agent_radius = float(data[1] % 8) * 0.125f;
    settings.min_region_area = float(data[2] % 4) * 0.25f;
    settings.outline_tolerance = float(data[3] % 32) * 0.1f;
    // The top bit of byte 1 chooses carving, apart from the low three bits that set the radius.
    const bool carving = data[1] & 0x80;
    data += 4;
    size -= 4;
    const int32_t border = NavBuild_Border(&settings);
    // The grid covers the tile plus a border on each side. For example, tile 16 with border 3
    // gives side 22 and 484 cells.
    const int32_t side = settings.tile_size + 2 * border;
    const size_t cells = size_t(side) * side;
    // The grid (and the carve mask) repeat the input over their cells.
    std::vector<uint8_t> grid(cells, NAV_CELL_EMPTY), carve(cells, 0);
    // The `&& size` test avoids a modulo by zero when only the four setting bytes came in; the
    // grid then stays empty.
    for (size_t i = 0; i < cells && size; i++) grid[i] = data[i % size];
    if (carving)
        for (size_t i = 0; i < cells && size; i++) carve[i] = data[(i * 7 + 3) % size] & 1;
    NavTile tile;
    // The tile is zeroed so that the failure branch can tell whether a failed build left anything
    // behind.
    memset(&tile, 0, sizeof tile);
    if (NavBuild_Tile(&settings, border, grid.data(), carving ? carve.data() : nullptr, 2, -3, &tile)) {
        Check(tile, settings.tile_size);
    } else if (tile.polys || tile.verts || tile.poly_count || tile.vert_count) {
        __builtin_trap();
    }
    // The tile is freed on both the success and the failure path.
    NavBuild_FreeTile(&tile);
    return 0;
}
