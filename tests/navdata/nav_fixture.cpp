/*
 * Test scaffolding for the navigation data tests. Each test gets a scratch folder with an asset
 * database, and an engine world set up in SetUp and torn down in TearDown. MakeTile builds tiles
 * in memory with malloc'd arrays. BuiltData hands those tiles to a new data row of the navigation
 * world, copying each tile's pointers into the row. Write, Read and Full resolve asset paths
 * inside the scratch folder.
 */
#include "nav_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/asset_database.h"
#include "navigation/navigation.h"
#include "world/world.h"

namespace fs = std::filesystem;

NavTile MakeTile(int tile_x, int tile_y, int grid_width, const std::vector<uint16_t>& xy,
                 const std::vector<TilePoly>& polys, uint8_t cell) {
    NavTile tile;
    // Zeroing first leaves every field that isn't set below at 0.
    memset(&tile, 0, sizeof tile);
    tile.tile_x = tile_x;
    tile.tile_y = tile_y;
    tile.grid_width = grid_width;
    // The extra byte keeps the allocation non-empty when grid_width is 0; only grid_width² bytes
    // are filled.
    tile.areas = static_cast<uint8_t*>(malloc(size_t(grid_width * grid_width) + 1));
    memset(tile.areas, cell, size_t(grid_width * grid_width));
    tile.vert_count = int32_t(xy.size() / 2);
    tile.verts = static_cast<uint16_t*>(malloc(xy.size() * sizeof(uint16_t) + 1));
    memcpy(tile.verts, xy.data(), xy.size() * sizeof(uint16_t));
    tile.poly_count = int32_t(polys.size());
    // calloc zeroes the polygons, so neighbours a TilePoly leaves out stay 0, which the header
    // calls walls.
    tile.polys = static_cast<NavPoly*>(calloc(polys.size() + 1, sizeof(NavPoly)));
    for (size_t p = 0; p < polys.size(); p++) {
        NavPoly& poly = tile.polys[p];
        poly.vert_count = uint8_t(polys[p].verts.size());
        poly.area = polys[p].area;
        for (size_t k = 0; k < polys[p].verts.size(); k++) poly.verts[k] = polys[p].verts[k];
        for (size_t k = 0; k < polys[p].neighbours.size(); k++) poly.neighbours[k] = polys[p].neighbours[k];
    }
    // The returned struct carries the malloc'd buffers, and BuiltData copies those pointers into
    // the row.
    return tile;
}

void NavTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The pid, suite name and test name keep concurrent runs and tests from sharing a folder.
    folder = (fs::temp_directory_path() /
              ("kst_navdata_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name()))
                 .string();
    // Removes leftovers of an earlier run before the folder is created again.
    fs::remove_all(folder);
    fs::create_directories(folder + "/Assets/Nav");
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
}

void NavTest::TearDown() {
    NavMesh_Shutdown(&app);
    // Shutdown must leave no navigation state behind on the context.
    EXPECT_EQ(app.navigation, nullptr);
    World_Clear(&app);
    Asset_Shutdown(&app);
    World_Shutdown(&app);
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

int32_t NavTest::BuiltData(int tile_size, std::vector<NavTile> tiles) {
    NavMeshWorld* world = World();
    int32_t id = NewData(world);
    NavMeshDataRow* row = NavDataAt(world, id);
    row->settings.tile_size = tile_size;
    row->settings.voxel_size = 0.5f;
    row->found = 1;
    // One spare entry, matched by tile_capacity below.
    row->tiles = static_cast<NavTile*>(calloc(tiles.size() + 1, sizeof(NavTile)));
    row->tile_capacity = int32_t(tiles.size() + 1);
    row->tile_count = int32_t(tiles.size());
    for (size_t i = 0; i < tiles.size(); i++) row->tiles[i] = tiles[i];
    row->bounds[0] = row->bounds[1] = 0;
    // Bounds cover a single tile from the origin at voxel 0.5: tile size 4 gives 0..2 units and 16
    // gives 0..8.
    row->bounds[2] = row->bounds[3] = float(tile_size) * 0.5f;
    return id;
}

int32_t NavTest::QuadData() {
    return BuiltData(4, {MakeTile(0, 0, 4, {0, 0, 4, 0, 4, 4, 0, 4}, {{{0, 1, 2, 3}, {}, 5}})});
}

int32_t NavTest::TwoTileData() {
    NavTile left = MakeTile(0, 0, 16, {0, 0, 16, 0, 16, 10, 0, 10}, {{{0, 1, 2, 3}, {0, 0x8001, 0, 0}, 0}});
    // Tile (1, 0) sits right of the left tile; its left edge spans cells 4..16 against the left
    // tile's 0..10.
    NavTile right = MakeTile(1, 0, 16, {0, 4, 16, 4, 16, 16, 0, 16}, {{{0, 1, 2, 3}, {0, 0, 0, 0x8000}, 0}});
    return BuiltData(16, {left, right});
}

std::string NavTest::Write(const std::string& asset_path, const std::string& bytes) {
    fs::create_directories(fs::path(Full(asset_path)).parent_path());
    // Binary mode writes the bytes unchanged.
    std::ofstream(Full(asset_path), std::ios::binary) << bytes;
    return asset_path;
}

std::string NavTest::Read(const std::string& asset_path) {
    std::ifstream in(Full(asset_path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
