#pragma once
// Grids, sources and structural checks shared by the tile builder tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "navigation/navmesh_build/navmesh_build.h"
#include "tests/common/nav_test_world.h"

// A tile's area grid with its settings; cells are addressed in core cells,
// so (-1, 0) is the border cell left of the core's first column.
struct TestGrid {
    KST_NavMeshBuildSettings settings;
    int32_t border, side;
    std::vector<uint8_t> cells;

    TestGrid(int32_t tile_size, float radius, float voxel, uint8_t fill = 0) {
        KST_NavMeshBuildSettings_Default(&settings);
        settings.tile_size = tile_size;
        settings.agent_radius = radius;
        settings.voxel_size = voxel;
        settings.min_region_area = 0;
        border = NavBuild_Border(&settings);
        side = tile_size + 2 * border;
        cells.assign(size_t(side) * side, fill);
    }
    uint8_t& At(int x, int y) { return cells[size_t(x + border) + size_t(side) * size_t(y + border)]; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t value) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) At(x, y) = value;
    }
};

// Every structural rule of a built tile; an empty string when it holds.
std::string TileProblems(const NavTile& tile, int32_t tile_size);
// Twice the area of all polygons of one area id (-1: every area), in cells^2.
int64_t PolyArea2(const NavTile& tile, int area = -1);

// A circle source (box sources: BoxSource).
NavBuildSource Circle(float x, float y, float radius, int area);
