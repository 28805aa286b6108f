#pragma once
// The navigation tile builder: area grids from build sources, and one tile's
// convex polygons from its area grid.
#include <cstdint>

#include "navigation/navmesh/navmesh.h"

// One build source: a circle (1 point), a capsule (2 points) or a convex
// polygon (3 to 8 points) in the data's plane, with the area it marks.
struct NavBuildSource {
    NavPoint2 points[8];
    int32_t point_count;
    float radius;  // circle and capsule radius; outward growth of a polygon
    int32_t area;  // 0..31; 1 is not walkable
    uint8_t volume;              // a modifier volume's box rather than geometry
    uint8_t override_obstacles;  // a volume that writes over empty and blocked cells too
};

// Cells of border kept around a tile's core in its area grid.
int32_t NavBuild_Border(const KST_NavMeshBuildSettings* settings);
// Fills the (tile_size + 2 * border)^2 area grid of tile (tx, ty) from the
// sources; 0 only when out of memory, with the grid left unchanged.
int NavBuild_Rasterize(const NavBuildSource* sources, int32_t count, float voxel_size, int32_t tile_size,
                       int32_t border, int32_t tx, int32_t ty, uint8_t* grid);
// Builds the tile's polygons from its area grid and an optional carve mask;
// 1 on success (also with no polygons), 0 on failure with no geometry left.
int NavBuild_Tile(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                  const uint8_t* carve, int32_t tx, int32_t ty, NavTile* tile);
// What became of a tile build: a build that ran out of memory may succeed
// once memory is back; one refused by its input or the tile's polygon and
// vertex limits fails the same way every time.
enum { NAV_TILE_REFUSED = 0, NAV_TILE_BUILT = 1, NAV_TILE_NO_MEMORY = 2 };
// As NavBuild_Tile, with the reason of a failure.
int NavBuild_TileStatus(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                        const uint8_t* carve, int32_t tx, int32_t ty, NavTile* tile);
// Releases the tile's vertices and polygons (not its area grid).
void NavBuild_FreeTile(NavTile* tile);

// Run-time builds of navigation data (the id of a new row, or 0).
int32_t NavMeshData_Build(App* app, const KST_NavMeshBuildSettings* settings, const NavBuildSource* sources,
                          int32_t count, const float bounds[4]);
// Builds again over the row, keeping tiles whose grids did not change;
// the number of tiles that changed, or -1.
int32_t NavMeshData_Update(App* app, int32_t id, const NavBuildSource* sources, int32_t count,
                           const float bounds[4]);
int NavMeshData_Rebuild(App* app, int32_t id, const KST_NavMeshBuildSettings* settings,
                        const NavBuildSource* sources, int32_t count, const float bounds[4]);
