// Grid arithmetic, all in 32-bit floats: cell to lattice position per
// layout, the axis swizzle and its inverse, the way back to cells (cube
// rounding for hexagons), cell bounds and outlines, and world conversions.

#include "tilemap/grid/grid.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Converts between integer cells, fractional lattice coordinates and a grid's local and world
// space. A position is first laid out by its layout, using a step of cell size plus gap per axis.
// The layouts are rectangular, hexagonal with odd rows shifted half a step, isometric, and
// isometric with z folded into y. The axes are then permuted by the swizzle. Going back undoes the
// swizzle, inverts the layout and, for hexagons, rounds in cube coordinates. Layout and swizzle
// values out of range act as 0, a zero step divides to 0, and world conversions use the entity's
// world matrix or its affine inverse.
const Grid kDefaultGrid = {{1, 1, 0}, {0, 0, 0}, GRID_RECTANGLE, 0};

// New Grid components start as kDefaultGrid: unit cells in x and y, zero depth, no gap, layout 0
// and the identity swizzle.
void Grid_OnAdd(App*, void* record, uint64_t) { *static_cast<Grid*>(record) = kDefaultGrid; }

// Gives the four Grid members by name, field type and offset for grid_desc below.
static const KST_FieldDesc grid_fields[] = {
    {"cell_size", FIELD_FLOAT3, offsetof(Grid, cell_size)},
    {"cell_gap", FIELD_FLOAT3, offsetof(Grid, cell_gap)},
    {"cell_layout", FIELD_INT, offsetof(Grid, cell_layout)},
    {"cell_swizzle", FIELD_INT, offsetof(Grid, cell_swizzle)},
};

const KST_TypeDesc grid_desc = {
    "Grid", sizeof(Grid), alignof(Grid), 0, 0, 0, 0, grid_fields, int32_t(sizeof grid_fields / sizeof grid_fields[0]),
    nullptr, nullptr, nullptr, Grid_OnAdd,
};

// Layout values outside 0..3 act as layout 0.
static int32_t LayoutOf(const Grid* g) { return g->cell_layout >= 0 && g->cell_layout <= 3 ? g->cell_layout : 0; }
// Swizzle values outside 0..5 act as swizzle 0, whose order {0, 1, 2} leaves the axes unchanged.
static int32_t SwizzleOf(const Grid* g) { return g->cell_swizzle >= 0 && g->cell_swizzle <= 5 ? g->cell_swizzle : 0; }

static void Steps(const Grid* g, float* sx, float* sy, float* sz) {
    *sx = g->cell_size[0] + g->cell_gap[0];
    *sy = g->cell_size[1] + g->cell_gap[1];
    *sz = g->cell_size[2] + g->cell_gap[2];
}

// 1 for odd rows; the row is rounded to the nearest integer first.
static float Odd(float r) {
    // Rounds half up: -0.5 gives 0 (even), 1.5 gives 2 (even) and 2.5 gives 3 (odd). On int64, & 1
    // also marks negative odd rows, since -1 & 1 is 1.
    double rounded = std::floor(double(r) + 0.5);
    // NaN also fails this comparison and counts as an even row.
    if (!(std::fabs(rounded) < 2147483648.0)) return 0.0f;  // beyond int range: no half shift
    return (int64_t(rounded) & 1) ? 1.0f : 0.0f;
}

// Division by a zero step gives 0, so a degenerate axis collapses to the origin instead of
// producing infinities.
static float Divide(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

void Grid_CellToLocalRaw(float out[3], const Grid* g, const float c[3]) {
    float sx, sy, sz;
    Steps(g, &sx, &sy, &sz);
    switch (LayoutOf(g)) {
        case GRID_HEXAGON:
            // Hexagon rows are 0.75 of a step apart, and odd rows shift half a step in x: with
            // unit steps, cell (2, 1) lands at (2.5, 0.75).
            out[0] = sx * (c[0] + 0.5f * Odd(c[1]));
            out[1] = 0.75f * sy * c[1];
            out[2] = sz * c[2];
            break;
        case GRID_ISOMETRIC:
        case GRID_ISOMETRIC_Z_AS_Y: {
            // Cell axes map onto the diagonals: with unit steps, cell (2, 1) lands at (0.5, 1.5).
            float x = (c[0] - c[1]) * sx * 0.5f, y = (c[0] + c[1]) * sy * 0.5f;
            if (LayoutOf(g) == GRID_ISOMETRIC) {
                out[0] = x, out[1] = y, out[2] = sz * c[2];
            } else {
                // In this layout z raises the point along y, and local z stays 0.
                out[0] = x, out[1] = y + sz * c[2], out[2] = 0.0f;
            }
            break;
        }
        default:
            out[0] = sx * c[0];
            out[1] = sy * c[1];
            out[2] = sz * c[2];
    }
}

static void Swizzle(float out[3], int32_t swizzle, const float p[3]) {
    static const int kOrder[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    // Output axis i takes input axis kOrder[swizzle][i], so swizzle 3 turns (x, y, z) into (y, z,
    // x).
    float r[3] = {p[kOrder[swizzle][0]], p[kOrder[swizzle][1]], p[kOrder[swizzle][2]]};
    memcpy(out, r, sizeof r);
}

static void Unswizzle(float out[3], int32_t swizzle, const float p[3]) {
    static const int kBack[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    // Each kBack row is the inverse of the kOrder row with the same index, so Unswizzle undoes
    // Swizzle: for swizzle 3, (y, z, x) goes through {2, 0, 1} back to (x, y, z).
    float r[3] = {p[kBack[swizzle][0]], p[kBack[swizzle][1]], p[kBack[swizzle][2]]};
    memcpy(out, r, sizeof r);
}

void Grid_CellToLocalInterpolated(float out[3], const Grid* g, const float c[3]) {
    if (!g) {
        // With no grid, cell x and y pass through as local coordinates and z becomes 0.
        out[0] = c[0], out[1] = c[1], out[2] = 0.0f;
        return;
    }
    float raw[3];
    Grid_CellToLocalRaw(raw, g, c);
    Swizzle(out, SwizzleOf(g), raw);
}

void Grid_CellToLocal(float out[3], const Grid* g, const int32_t cell[3]) {
    const float c[3] = {float(cell[0]), float(cell[1]), float(cell[2])};
    Grid_CellToLocalInterpolated(out, g, c);
}

void Grid_LocalToCellInterpolated(float out[3], const Grid* g, const float local[3]) {
    if (!g) {
        out[0] = local[0], out[1] = local[1], out[2] = 0.0f;
        return;
    }
    float p[3], sx, sy, sz;
    Unswizzle(p, SwizzleOf(g), local);
    Steps(g, &sx, &sy, &sz);
    switch (LayoutOf(g)) {
        case GRID_HEXAGON: {
            float h = 0.75f * sy;
            // The row comes first, from the row spacing; the odd-row half shift is then taken off
            // x, and skipped when the row spacing is 0.
            float cy = Divide(p[1], h);
            out[0] = Divide(p[0], sx) - (h != 0.0f ? 0.5f * Odd(cy) : 0.0f);
            out[1] = cy;
            out[2] = Divide(p[2], sz);
            break;
        }
        case GRID_ISOMETRIC:
        case GRID_ISOMETRIC_Z_AS_Y: {
            // Inverts the isometric map with a = x - y and b = x + y: (0.5, 1.5) with unit steps
            // gives a = 1 and b = 3, so the cell is ((1 + 3) / 2, (3 - 1) / 2) = (2, 1).
            float a = Divide(p[0], sx * 0.5f), b = Divide(p[1], sy * 0.5f);
            out[0] = (a + b) * 0.5f;
            out[1] = (b - a) * 0.5f;
            // Depth cannot be recovered in the z-as-y layout, so cell z is 0.
            out[2] = LayoutOf(g) == GRID_ISOMETRIC ? Divide(p[2], sz) : 0.0f;
            break;
        }
        default:
            out[0] = Divide(p[0], sx);
            out[1] = Divide(p[1], sy);
            out[2] = Divide(p[2], sz);
    }
}

// Float to int32 with saturation: points far outside the int range (or NaN)
// must not convert with undefined behaviour.
static int32_t ToCell(float v) {
    // v == v fails only for NaN. Otherwise the conversion truncates toward zero, so callers floor
    // first.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

void Grid_LocalToCell(int32_t out[3], const Grid* grid, const float local[3]) {
    // A null grid means the default grid here, while the interpolated call passes coordinates
    // through unchanged.
    const Grid* g = grid ? grid : &kDefaultGrid;
    float f[3];
    Grid_LocalToCellInterpolated(f, g, local);
    if (LayoutOf(g) != GRID_HEXAGON) {
        // Other layouts floor, so -0.2 lands in cell -1, not 0.
        for (int i = 0; i < 3; i++) out[i] = ToCell(std::floor(f[i]));
        return;
    }
    float p[3], sx, sy, sz;
    Unswizzle(p, SwizzleOf(g), local);
    Steps(g, &sx, &sy, &sz);
    float h = 0.75f * sy;
    // Hexagons round in cube coordinates: q = x - y/2, s = -q - r, and each is rounded. The
    // component with the largest rounding error is rebuilt from the other two, so q + r + s stays
    // 0.
    float fy = Divide(p[1], h);
    float r = std::round(fy);
    float fx = Divide(p[0], sx);
    float q = fx - 0.5f * fy;
    float s = -q - fy;
    float qr = std::round(q), sr = std::round(s);
    float dq = std::fabs(qr - q), dr = std::fabs(r - fy), ds = std::fabs(sr - s);
    if (dq > dr && dq > ds)
        qr = -r - sr;
    else if (dr > ds)
        r = -qr - sr;
    int32_t row = ToCell(r);
    out[1] = row;
    // Adding row >> 1, the floor of half the row, turns axial q back into an offset column. Cell
    // (2, 1) at (2.5, 0.75) gives q 2 and column 2 + 0; row -1 adds -1. The int64 sum is clamped
    // to int32.
    int64_t column = int64_t(ToCell(qr)) + (row >> 1);
    out[0] = int32_t(column > INT32_MAX ? INT32_MAX : (column < INT32_MIN ? INT32_MIN : column));
    out[2] = ToCell(std::floor(f[2]));
}

void Grid_GetBoundsLocal(const Grid* grid, const int32_t cell[3], float out_center[3], float out_size[3]) {
    const Grid* g = grid ? grid : &kDefaultGrid;
    int32_t swizzle = SwizzleOf(g);
    if (out_center) {
        float raw[3];
        // For hexagons the lattice point is already the cell's centre in x and y, and only z moves
        // half a step. Other layouts add half a cell on every axis.
        if (LayoutOf(g) == GRID_HEXAGON) {
            float sx, sy, sz;
            Steps(g, &sx, &sy, &sz);
            float cy = float(cell[1]);
            raw[0] = (float(cell[0]) + 0.5f * Odd(cy)) * sx;
            raw[1] = 0.75f * sy * cy;
            raw[2] = (float(cell[2]) + 0.5f) * sz;
        } else {
            const float c[3] = {float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2]) + 0.5f};
            Grid_CellToLocalRaw(raw, g, c);
        }
        Swizzle(out_center, swizzle, raw);
    }
    if (out_size) {
        // Extents are swizzled like positions and made positive; they use the cell size alone,
        // without the gap.
        Swizzle(out_size, swizzle, g->cell_size);
        for (int i = 0; i < 3; i++) out_size[i] = std::fabs(out_size[i]);
    }
}

int32_t Grid_CellShapeLocal(const Grid* grid, const int32_t cell[3], float out[18]) {
    const Grid* g = grid ? grid : &kDefaultGrid;
    float w = g->cell_size[0], h = g->cell_size[1];
    int32_t layout = grid ? LayoutOf(g) : GRID_RECTANGLE;
    float anchor[3];
    float offsets[6][2];
    int32_t count;
    // Isometric outlines are diamonds around the laid-out centre (x + 0.5, y + 0.5). Rectangles
    // start at the cell's corner, and hexagons are six points around the lattice point, pointed at
    // top and bottom. All three use the cell size, not the step.
    if (layout == GRID_ISOMETRIC || layout == GRID_ISOMETRIC_Z_AS_Y) {
        const float c[3] = {float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2])};
        Grid_CellToLocalRaw(anchor, g, c);
        const float o[4][2] = {{0, -h / 2}, {w / 2, 0}, {0, h / 2}, {-w / 2, 0}};
        memcpy(offsets, o, sizeof o);
        count = 4;
    } else {
        const float c[3] = {float(cell[0]), float(cell[1]), float(cell[2])};
        Grid_CellToLocalRaw(anchor, g, c);
        if (layout == GRID_HEXAGON) {
            const float o[6][2] = {{0, -h / 2}, {w / 2, -h / 4}, {w / 2, h / 4}, {0, h / 2}, {-w / 2, h / 4}, {-w / 2, -h / 4}};
            memcpy(offsets, o, sizeof o);
            count = 6;
        } else {
            const float o[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
            memcpy(offsets, o, sizeof o);
            count = 4;
        }
    }
    // Each corner is swizzled into out, three floats per corner; out has room for 6 corners, 18
    // floats.
    for (int32_t i = 0; i < count; i++) {
        const float corner[3] = {anchor[0] + offsets[i][0], anchor[1] + offsets[i][1], anchor[2]};
        Swizzle(out + i * 3, SwizzleOf(g), corner);
    }
    return count;
}

// ---- world conversions ----

void Grid_TransformPoint(float out[3], const float m[16], const float p[3]) {
    float r[3];
    // Column-major layout: m[12..14] is the translation.
    for (int i = 0; i < 3; i++) r[i] = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
    memcpy(out, r, sizeof r);
}

// The 3 x 3 part is inverted by cofactors over the determinant, and the projective row is ignored.
// A singular matrix gives the identity, so world-to-cell on a zero-scaled entity treats world
// points as local.
void Grid_InverseAffine(float out[16], const float m[16]) {
    // a[row][col] of the 3 x 3 part.
    float a00 = m[0], a01 = m[4], a02 = m[8];
    float a10 = m[1], a11 = m[5], a12 = m[9];
    float a20 = m[2], a21 = m[6], a22 = m[10];
    float c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
    float det = a00 * c00 + a01 * c01 + a02 * c02;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (det == 0.0f) {
        memcpy(out, kIdentity, sizeof kIdentity);
        return;
    }
    float inv = 1.0f / det;
    float r[16] = {};
    r[0] = c00 * inv;
    r[1] = c01 * inv;
    r[2] = c02 * inv;
    r[4] = (a02 * a21 - a01 * a22) * inv;
    r[5] = (a00 * a22 - a02 * a20) * inv;
    r[6] = (a01 * a20 - a00 * a21) * inv;
    r[8] = (a01 * a12 - a02 * a11) * inv;
    r[9] = (a02 * a10 - a00 * a12) * inv;
    r[10] = (a00 * a11 - a01 * a10) * inv;
    // The inverse translation is the inverse 3 x 3 applied to the negated translation.
    for (int i = 0; i < 3; i++) r[12 + i] = -(r[i] * m[12] + r[4 + i] * m[13] + r[8 + i] * m[14]);
    r[15] = 1.0f;
    memcpy(out, r, sizeof r);
}

static void WorldOf(float m[16], App* app, uint64_t entity) {
    // A dead entity's matrix is the identity, which the transform layer gives.
    Transform_WorldMatrix(m, app, entity);
}

static const Grid* GridOn(App* app, uint64_t entity) {
    // Null when the entity has no Grid; each conversion then follows its own no-grid rule.
    return static_cast<const Grid*>(Component_Get(app, entity, KST_TYPE_GRID));
}

void Grid_CellToWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    float local[3], m[16];
    Grid_CellToLocal(local, GridOn(app, entity), cell);
    WorldOf(m, app, entity);
    Grid_TransformPoint(out, m, local);
}

void Grid_GetCellCenterWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    const float c[3] = {float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2]) + 0.5f};
    float local[3], m[16];
    Grid_CellToLocalInterpolated(local, GridOn(app, entity), c);
    WorldOf(m, app, entity);
    Grid_TransformPoint(out, m, local);
}

// The entity's world matrix is inverted on every call, and the result is then rounded to cells as
// in Grid_LocalToCell.
void Grid_WorldToCell(int32_t out[3], App* app, uint64_t entity, const float world[3]) {
    float m[16], inv[16], local[3];
    WorldOf(m, app, entity);
    Grid_InverseAffine(inv, m);
    Grid_TransformPoint(local, inv, world);
    Grid_LocalToCell(out, GridOn(app, entity), local);
}
