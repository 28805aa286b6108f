#pragma once
// The stages of the tile builder and the records they share. All lattice
// geometry is in cells: lattice point (x, y), 0 <= x, y <= n, is numbered
// x + (n + 1) * y.
#include <cstdint>
#include <vector>

#include "navigation/navmesh_build/navmesh_build.h"

float ShapeDist2(const NavBuildSource* source, float px, float py);
float SegSquareDist2(float ax, float ay, float bx, float by, float cx, float cy, float h);

// Lattice directions: 0 = +x, 1 = +y, 2 = -x, 3 = -y; d + 1 turns left.
static const int kDX[4] = {1, 0, -1, 0};
static const int kDY[4] = {0, 1, 0, -1};

enum {
    LABEL_NO_SURFACE = -1,
    LABEL_OUTSIDE = -2,
};

// Erosion, island removal and regions of one tile's core.
struct NavRegions {
    std::vector<uint8_t> areas;   // n * n: area id or 255
    std::vector<int32_t> labels;  // n * n: region id or -1
    std::vector<uint8_t> region_areas;
    int32_t count = 0;
};

// 1 on success; regions.count 0 when nothing walkable is left.
int NavBuild_Regions(const KST_NavMeshBuildSettings* settings, int32_t border, const uint8_t* grid,
                     const uint8_t* carve, NavRegions* regions);
// Exact one-dimensional squared distance transform.
void EDT1(const float* values, float* result, int32_t count, int32_t* locations, float* boundaries);

struct NavChain {
    int32_t raw_start, raw_count;
    int32_t simple_start, simple_count;
    int32_t closed;
    int32_t exact;
};

// The tile's boundary graph: chains of lattice points between corners.
struct NavBoundary {
    int32_t n = 0;
    const int32_t* labels = nullptr;
    std::vector<int32_t> h_owner;  // n * (n + 1), segment (x, y)-(x+1, y) at x + n * y
    std::vector<int32_t> v_owner;  // (n + 1) * n, segment (x, y)-(x, y+1) at y + n * x
    std::vector<int32_t> raw;
    std::vector<int32_t> simple;
    std::vector<NavChain> chains;
    std::vector<uint8_t> corner;  // (n + 1)^2
    // The cells of each region in row order: region r owns
    // region_cells[region_first[r] .. region_first[r + 1] - 1].
    std::vector<int32_t> region_first;
    std::vector<int32_t> region_cells;
};

// The outline loops of one region.
struct NavLoops {
    std::vector<int32_t> points;
    std::vector<int32_t> first;     // first point of each loop
    std::vector<int64_t> raw_area;  // twice the exact signed area
    std::vector<int32_t> chain_end; // loop k owns chain ids chain_end[k] .. chain_end[k + 1] - 1
    std::vector<int32_t> chain_ids;
    int32_t count = 0;
    int32_t PointEnd(int32_t loop) const {
        return loop + 1 < count ? first[loop + 1] : int32_t(points.size());
    }
};

int HBoundary(int32_t n, const int32_t* labels, int32_t x, int32_t y);
int VBoundary(int32_t n, const int32_t* labels, int32_t x, int32_t y);
int SegAt(const NavBoundary* boundary, int32_t x, int32_t y, int d);
// Corners and chains of the whole tile, and the cell lists of its regions.
int NavBuild_Chains(NavBoundary* boundary, int32_t region_count);
// `visited`: 4 flags per lattice point, cleared by the caller.
int TraceRegion(NavBoundary* boundary, int32_t region, NavLoops* loops, std::vector<uint8_t>* visited);
// Simplifies every chain, with repair passes over crossings and collapsed loops.
int NavBuild_Simplify(NavBoundary* boundary, int32_t region_count, float tolerance);

// Triangles (three lattice numbers each) of a region's outer loop and holes; 0 on failure.
struct EarState;
EarState* Ear_Create();
void Ear_Destroy(EarState* state);
int Ear_TriangulateRegion(EarState* state, const NavLoops* loops, int32_t n, std::vector<int32_t>* triangles);

// Output of the tile being built: vertices shared by every region.
struct NavTileOutput {
    int32_t n;
    std::vector<int32_t> vertex_of;  // (n + 1)^2: tile vertex of a lattice point, or -1
    std::vector<uint8_t> marks;      // (n + 1)^2 outline marks
    std::vector<uint16_t> verts;
    std::vector<NavPoly> polys;
};

// Splits, merges and appends one region's triangles; 0 when the tile is full.
int NavBuild_AppendRegion(NavTileOutput* out, const NavLoops* loops, const std::vector<int32_t>& triangles,
                          uint8_t area);
// Neighbour entries of every polygon edge of the tile.
void NavBuild_LinkNeighbours(NavTileOutput* out);
