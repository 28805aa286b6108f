#pragma once
// Shared fixture of the navigation data tests: an engine context with an
// asset database over a scratch folder, and hand-built navigation tiles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "navigation/navmesh/nav_world.h"

struct TilePoly {
    std::vector<uint16_t> verts;
    std::vector<uint16_t> neighbours;  // empty: all walls
    uint8_t area = 0;
};

// A tile of `grid_width` cells a side filled with `cell`, with its vertices and polygons.
NavTile MakeTile(int tile_x, int tile_y, int grid_width, const std::vector<uint16_t>& xy,
                 const std::vector<TilePoly>& polys, uint8_t cell = 0);

class NavTest : public ::testing::Test {
protected:
    App app{};
    std::string folder;

    void SetUp() override;
    void TearDown() override;
    NavMeshWorld* World() { return NavWorld(&app, 1); }
    // A data row built in memory with the given tiles (settings: tile size, border 0).
    int32_t BuiltData(int tile_size, std::vector<NavTile> tiles);
    // One quadrilateral on a 4-cell tile.
    int32_t QuadData();
    // Two tiles side by side whose border edges span cells 0-10 and 4-16.
    int32_t TwoTileData();
    std::string Write(const std::string& asset_path, const std::string& bytes);
    std::string Read(const std::string& asset_path);
    std::string Full(const std::string& asset_path) { return folder + "/" + asset_path; }
};
