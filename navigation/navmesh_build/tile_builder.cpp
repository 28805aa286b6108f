// One tile's polygons from its area grid: erosion and regions, boundary
// chains, simplification, then per region triangles and convex polygons.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "navigation/navmesh_build/build_internal.h"

int32_t NavBuild_Border(const KST_NavMeshBuildSettings* settings) {
    if (!settings) return 2;
    const float v = settings->voxel_size > 0.00001f ? settings->voxel_size : 0.1f;
    const float r = settings->agent_radius > 0 ? settings->agent_radius : 0.0f;
    const float cells = std::ceil(r / v);
    // Kept within the grid sizes a build can allocate.
    return (cells < 1e6f ? int32_t(cells) : 1000000) + 2;
}

void NavBuild_FreeTile(NavTile* tile) {
    if (!tile) return;
    free(tile->verts);
    free(tile->polys);
    tile->verts = nullptr;
    tile->polys = nullptr;
    tile->vert_count = 0;
    tile->poly_count = 0;
}

static int BuildRegions(const KST_NavMeshBuildSettings* settings, const NavRegions& regions, NavTileOutput* out) {
    NavBoundary boundary;
    boundary.n = settings->tile_size;
    boundary.labels = regions.labels.data();
    if (!NavBuild_Chains(&boundary, regions.count)) return 0;
    if (!NavBuild_Simplify(&boundary, regions.count, settings->outline_tolerance)) return 0;

    const int32_t side = boundary.n + 1;
    std::vector<uint8_t> visited(size_t(side) * side * 4, 0);
    NavLoops loops;
    std::vector<int32_t> triangles;
    // Owned here so that a growth failing further down still releases it.
    const std::unique_ptr<EarState, void (*)(EarState*)> ear(Ear_Create(), Ear_Destroy);
    int ok = 1;
    for (int32_t r = 0; r < regions.count && ok; r++) {
        ok = TraceRegion(&boundary, r, &loops, &visited) &&
             Ear_TriangulateRegion(ear.get(), &loops, boundary.n, &triangles) &&
             NavBuild_AppendRegion(out, &loops, triangles, regions.region_areas[size_t(r)]);
    }
    return ok;
}

// The stages report running out of memory by throwing; a stage that returns
// 0 refused the tile (its limits, or a triangulation that does not fit).
static int BuildTile(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                     const uint8_t* carve, NavTile* tile) {
    const int32_t n = settings->tile_size;
    NavRegions regions;
    if (!NavBuild_Regions(settings, border, grid, carve, &regions)) return NAV_TILE_REFUSED;
    if (regions.count == 0) return NAV_TILE_BUILT;

    NavTileOutput out;
    out.n = n;
    out.vertex_of.assign(size_t(n + 1) * (n + 1), -1);
    out.marks.assign(size_t(n + 1) * (n + 1), 0);
    if (!BuildRegions(settings, regions, &out)) return NAV_TILE_REFUSED;
    NavBuild_LinkNeighbours(&out);

    const size_t vert_count = out.verts.size() / 2, poly_count = out.polys.size();
    tile->verts = static_cast<uint16_t*>(malloc(vert_count ? out.verts.size() * sizeof(uint16_t) : 1));
    tile->polys = static_cast<NavPoly*>(malloc(poly_count ? poly_count * sizeof(NavPoly) : 1));
    if (!tile->verts || !tile->polys) {
        NavBuild_FreeTile(tile);
        return NAV_TILE_NO_MEMORY;
    }
    if (vert_count) memcpy(tile->verts, out.verts.data(), out.verts.size() * sizeof(uint16_t));
    if (poly_count) memcpy(tile->polys, out.polys.data(), poly_count * sizeof(NavPoly));
    tile->vert_count = int32_t(vert_count);
    tile->poly_count = int32_t(poly_count);
    return NAV_TILE_BUILT;
}

int NavBuild_Tile(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                  const uint8_t* carve, int32_t tx, int32_t ty, NavTile* tile) {
    return NavBuild_TileStatus(settings, border, grid, carve, tx, ty, tile) == NAV_TILE_BUILT;
}

int NavBuild_TileStatus(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                        const uint8_t* carve, int32_t tx, int32_t ty, NavTile* tile) {
    if (!tile) return NAV_TILE_REFUSED;
    tile->tile_x = tx;
    tile->tile_y = ty;
    tile->verts = nullptr;
    tile->polys = nullptr;
    tile->vert_count = 0;
    tile->poly_count = 0;
    if (!settings || !grid || border < 0 || settings->tile_size < 0 || !(settings->voxel_size > 0))
        return NAV_TILE_REFUSED;
    if (settings->tile_size == 0) return NAV_TILE_BUILT;
    // The stages grow standard containers. A growth that fails fails this
    // tile alone, here: nothing is thrown into the job that runs the build.
    try {
        return BuildTile(settings, border, grid, carve, tile);
    } catch (const std::bad_alloc&) {
        NavBuild_FreeTile(tile);
        return NAV_TILE_NO_MEMORY;
    }
}
