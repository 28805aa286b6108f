// The uniform grid of the polygon union, built by counting per cell, a
// running sum into the cell starts and a second pass that lists the boxes.

#include "physics2d/polygon_union/union_grid.h"

#include <cmath>
#include <cstdlib>

static const int32_t kMaxCellsPerAxis = 4096;

static int32_t Clamp(double v, int32_t count) {
    if (!(v > 0.0)) return 0;  // also NaN
    return v >= double(count - 1) ? count - 1 : int32_t(v);
}

static int32_t AxisCount(double extent, double cell) {
    const double n = ceil(extent / cell) + 1.0;
    if (!(n >= 1.0)) return 1;
    return n >= kMaxCellsPerAxis ? kMaxCellsPerAxis : int32_t(n);
}

int32_t UnionGrid_Index(double value, double origin, double cell, int32_t count) {
    return Clamp(trunc((value - origin) / cell), count);
}

// The clamped cell range of a box on one axis; false when it is empty.
static bool Range(double lo, double hi, double origin, double cell, int32_t count, int32_t* a, int32_t* b) {
    *a = Clamp(trunc((lo - origin) / cell), count);
    *b = Clamp(trunc((hi - origin) / cell), count);
    return *a <= *b;
}

int GridBuild(UnionGrid* g, const UnionBox* boxes, int32_t box_count, double origin_x, double origin_y, double max_x,
              double max_y, double cell) {
    UnionGrid_Free(g);
    g->origin_x = origin_x;
    g->origin_y = origin_y;
    g->cell = cell;
    g->columns = AxisCount(max_x - origin_x, cell);
    g->rows = AxisCount(max_y - origin_y, cell);
    const int64_t cells = int64_t(g->columns) * g->rows;
    g->cell_start = static_cast<int32_t*>(calloc(size_t(cells + 1), sizeof(int32_t)));
    if (!g->cell_start) return 0;
    int64_t total = 0;
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < box_count; i++) {
            int32_t c0, c1, r0, r1;
            const UnionBox& b = boxes[i];
            if (!Range(b.min_x, b.max_x, origin_x, cell, g->columns, &c0, &c1) ||
                !Range(b.min_y, b.max_y, origin_y, cell, g->rows, &r0, &r1))
                continue;
            for (int32_t r = r0; r <= r1; r++)
                for (int32_t c = c0; c <= c1; c++) {
                    const int64_t at = int64_t(r) * g->columns + c;
                    if (pass == 0) {
                        g->cell_start[at + 1]++;
                        total++;
                    } else {
                        g->items[g->cell_start[at]++] = i;
                    }
                }
        }
        if (pass == 0) {
            if (total > INT32_MAX) return 0;
            for (int64_t c = 0; c < cells; c++) g->cell_start[c + 1] += g->cell_start[c];
            g->items = static_cast<int32_t*>(malloc(size_t(total > 0 ? total : 1) * sizeof(int32_t)));
            if (!g->items) return 0;
        }
    }
    // The fill pass advanced each start to the next cell's; move them back.
    for (int64_t c = cells; c > 0; c--) g->cell_start[c] = g->cell_start[c - 1];
    g->cell_start[0] = 0;
    return 1;
}

void UnionGrid_Free(UnionGrid* g) {
    free(g->cell_start);
    free(g->items);
    g->cell_start = nullptr;
    g->items = nullptr;
}
