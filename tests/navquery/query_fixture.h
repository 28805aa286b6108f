#pragma once
// Shared fixture of the navigation query tests: surfaces made of hand-built
// tiles (voxel size 1, so cells are world units) placed in a fresh world.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"

struct QPoly {
    std::vector<std::array<int, 2>> pts;  // counter-clockwise corner cells
    uint8_t area = 0;
};

// One tile of `tile_size` cells. Edges used by two polygons become shared
// edges; with `borders`, edges on the tile's sides become border edges.
NavTile QueryTile(int tile_x, int tile_y, int tile_size, const std::vector<QPoly>& polys, bool borders = false);

// Polygons of 1 x 1 squares, `columns` x `rows` of them from (x, y).
std::vector<QPoly> Squares(int x, int y, int columns, int rows);

class NavQueryTest : public ::testing::Test {
protected:
    App app{};

    void TearDown() override {
        NavMesh_Shutdown(&app);
        EXPECT_EQ(app.navigation, nullptr);
    }
    NavMeshWorld* World() { return NavWorld(&app, 1); }
    NavQuery* Query() { return NavQueryFor(World(), 0); }
    int32_t Data(int tile_size, std::vector<NavTile> tiles, int agent_type = 0);
    uint32_t Place(int32_t data, float x = 0, float y = 0, float degrees = 0);
    // One tile of polygons placed at the origin.
    uint32_t Surface(const std::vector<QPoly>& polys, int tile_size = 64, int agent_type = 0);
    NavPolyRef Ref(uint32_t instance, int tile, int poly);
    // The polygons of a path search, as indices of tile 0.
    std::vector<int> PathPolys(NavPolyRef start, NavPoint2 from, NavPolyRef end, NavPoint2 to, int32_t* status,
                               int32_t capacity = 64, NavPoint2* reached = nullptr);
};
