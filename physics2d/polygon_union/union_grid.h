#pragma once
// The uniform grid of the polygon union: each box listed in every cell it
// covers, so that edge pairs and point-in-piece tests stay local.

#include <cstdint>

struct UnionBox {
    double min_x, min_y, max_x, max_y;
};

struct UnionGrid {
    double origin_x, origin_y, cell;
    int32_t columns, rows;
    int32_t* cell_start;  // columns x rows + 1 entries
    int32_t* items;       // box indices, ascending within a cell
};

// Fills the grid over the boxes (at most 4096 cells per axis); 0 without memory.
int GridBuild(UnionGrid* grid, const UnionBox* boxes, int32_t box_count, double origin_x, double origin_y,
              double max_x, double max_y, double cell);
void UnionGrid_Free(UnionGrid* grid);
// Column or row of a coordinate, clamped to 0..count-1 (NaN gives 0).
int32_t UnionGrid_Index(double value, double origin, double cell, int32_t count);

// Calls fn(box index) for every entry of every cell the box covers (a box
// listed in several of those cells comes several times).
template <typename F>
void UnionGrid_ForEach(const UnionGrid* g, const UnionBox& box, F&& fn) {
    const int32_t c0 = UnionGrid_Index(box.min_x, g->origin_x, g->cell, g->columns);
    const int32_t c1 = UnionGrid_Index(box.max_x, g->origin_x, g->cell, g->columns);
    const int32_t r0 = UnionGrid_Index(box.min_y, g->origin_y, g->cell, g->rows);
    const int32_t r1 = UnionGrid_Index(box.max_y, g->origin_y, g->cell, g->rows);
    for (int32_t r = r0; r <= r1; r++)
        for (int32_t c = c0; c <= c1; c++) {
            const int32_t cell = r * g->columns + c;
            for (int32_t i = g->cell_start[cell]; i < g->cell_start[cell + 1]; i++) fn(g->items[i]);
        }
}

// Calls fn(box index) for every entry of the cell holding the point.
template <typename F>
void UnionGrid_ForPoint(const UnionGrid* g, double x, double y, F&& fn) {
    const int32_t cell = UnionGrid_Index(y, g->origin_y, g->cell, g->rows) * g->columns +
                         UnionGrid_Index(x, g->origin_x, g->cell, g->columns);
    for (int32_t i = g->cell_start[cell]; i < g->cell_start[cell + 1]; i++) fn(g->items[i]);
}
