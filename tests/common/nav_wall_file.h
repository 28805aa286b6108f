#pragma once
// A navigation data file written by hand: one tile of 8 x 8 units (voxel
// 0.25, tiles of 32 cells, no border) holding three convex polygons round a
// wall that rises from the bottom edge at x 3.5..4.5 up to y 5: a left
// polygon (x 0..3.5), a top one over the wall (x 3.5..4.5, y 5..8) and a
// right one (x 4.5..8), for agent type 0.
#include <cstdint>
#include <string>
#include <vector>

inline std::string Test_NavWallFile() {
    std::string out = "KSTNAV01";
    auto raw = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
    auto i32 = [&](int32_t v) { raw(&v, 4); };
    auto f32 = [&](float v) { raw(&v, 4); };
    auto u16 = [&](uint16_t v) { raw(&v, 2); };
    i32(0);         // agent type
    f32(0.5f);      // agent radius
    f32(0.25f);     // voxel size
    i32(32);        // tile size
    f32(0);         // min region area
    f32(1.3f);      // outline tolerance
    f32(0), f32(0), f32(8), f32(8);  // bounds
    i32(0);         // border
    i32(1);         // tiles
    i32(0), i32(0), i32(32);  // tile x, y, grid width
    i32(1);                   // one run: every cell walkable
    out += char(0);
    u16(32 * 32);
    const uint16_t vertices[][2] = {{0, 0},   {14, 0},  {14, 20}, {14, 32}, {0, 32},
                                    {18, 20}, {18, 32}, {18, 0},  {32, 0},  {32, 32}};
    i32(int32_t(sizeof vertices / sizeof vertices[0]));
    for (const auto& v : vertices) u16(v[0]), u16(v[1]);
    // Counter-clockwise; neighbour entry k + 1 names polygon k, 0 is a wall.
    struct Poly {
        std::vector<uint16_t> corners, neighbours;
    } polys[] = {
        {{0, 1, 2, 3, 4}, {0, 0, 2, 0, 0}},  // left: its edge 14,20-14,32 opens to the top
        {{2, 5, 6, 3}, {0, 3, 0, 1}},        // top, over the wall
        {{7, 8, 9, 6, 5}, {0, 0, 0, 2, 0}},  // right
    };
    i32(3);
    for (const Poly& p : polys) {
        out += char(p.corners.size());
        out += char(0);  // area
        for (size_t k = 0; k < 8; k++) u16(k < p.corners.size() ? p.corners[k] : 0);
        for (size_t k = 0; k < 8; k++) u16(k < p.neighbours.size() ? p.neighbours[k] : 0);
    }
    return out;
}
