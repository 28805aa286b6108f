#pragma once
// The Grid component: a cell lattice (cell size, gap, layout and axis
// swizzle) and the conversions between cells and positions on it.

#include <cstdint>

struct App;

enum GridLayout : int32_t { GRID_RECTANGLE = 0, GRID_HEXAGON = 1, GRID_ISOMETRIC = 2, GRID_ISOMETRIC_Z_AS_Y = 3 };

struct Grid {
    float cell_size[3];
    float cell_gap[3];
    int32_t cell_layout;
    int32_t cell_swizzle;   // 0 XYZ, 1 XZY, 2 YXZ, 3 YZX, 4 ZXY, 5 ZYX
};

extern const Grid kDefaultGrid;

void Grid_OnAdd(App* app, void* record, uint64_t entity);

// Grid-space position of a fractional cell, before the swizzle (needs a grid).
void Grid_CellToLocalRaw(float out[3], const Grid* grid, const float cell[3]);
void Grid_CellToLocalInterpolated(float out[3], const Grid* grid, const float cell[3]);
void Grid_CellToLocal(float out[3], const Grid* grid, const int32_t cell[3]);
void Grid_LocalToCellInterpolated(float out[3], const Grid* grid, const float local[3]);
void Grid_LocalToCell(int32_t out[3], const Grid* grid, const float local[3]);
void Grid_GetBoundsLocal(const Grid* grid, const int32_t cell[3], float out_center[3], float out_size[3]);
// The cell's outline corners (room for 6 points); returns 4 or 6.
int32_t Grid_CellShapeLocal(const Grid* grid, const int32_t cell[3], float out_points[18]);

void Grid_CellToWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Grid_GetCellCenterWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Grid_WorldToCell(int32_t out[3], App* app, uint64_t entity, const float world[3]);

// Shared with the Tilemap conversions: column-major affine transforms.
void Grid_TransformPoint(float out[3], const float m[16], const float p[3]);
// The affine inverse; the identity when the determinant is exactly 0.
void Grid_InverseAffine(float out[16], const float m[16]);
