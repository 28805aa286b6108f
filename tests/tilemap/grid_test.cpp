// Grid conversions: layouts, swizzles, the way back to cells, bounds,
// outlines and world conversions on entities.

#include <cmath>

#include "tilemap/grid/grid.h"
#include "tilemap_fixture.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Builds a grid from a cell size, a zero cell gap, and the layout and swizzle values in
// declaration order. The swizzle defaults to 0.
Grid MakeGrid(float sx, float sy, float sz, int32_t layout, int32_t swizzle = 0) {
    return Grid{{sx, sy, sz}, {0, 0, 0}, layout, swizzle};
}

// The tolerance is 1e-5. The name tags each failure because every table loop shares this one
// assertion site.
void ExpectNear3(const float* got, float x, float y, float z, const char* name) {
    EXPECT_NEAR(got[0], x, 1e-5f) << name;
    EXPECT_NEAR(got[1], y, 1e-5f) << name;
    EXPECT_NEAR(got[2], z, 1e-5f) << name;
}

TEST(GridTest, CellsToLocalAndBack) {
    const Grid hex = MakeGrid(1, 1, 1, GRID_HEXAGON);
    const Grid iso = MakeGrid(1, 0.5f, 1, GRID_ISOMETRIC);
    const Grid iso_z = MakeGrid(1, 0.5f, 1, GRID_ISOMETRIC_Z_AS_Y);
    const Grid xzy = MakeGrid(1, 1, 1, GRID_RECTANGLE, 1);
    const Grid zero = MakeGrid(0, 1, 0, GRID_RECTANGLE);
    const Grid odd_values = MakeGrid(2, 2, 2, 9, 17);  // behave as 0
    Grid gapped = MakeGrid(1, 1, 1, GRID_RECTANGLE);
    gapped.cell_gap[0] = 0.5f;
    // Worked cell-to-local cases. Hex rows step 0.75 of the cell height, and odd rows, row -1
    // included, sit half a cell to the right. The z-as-y layout adds z times the z size (2) to the
    // isometric y of 0.25. Swizzle 1 swaps y and z. A gap of 0.5 makes the x step 1.5, so column 2
    // lands at 3. The default grid and a null grid both give z 0 for cell z 5.
    struct Case {
        const char* name;
        const Grid* grid;
        int32_t cell[3];
        float local[3];
    } to_local[] = {
        {"default", &kDefaultGrid, {2, 3, 5}, {2, 3, 0}},
        {"no grid", nullptr, {2, 3, 5}, {2, 3, 0}},
        {"hex odd row", &hex, {0, 1, 0}, {0.5f, 0.75f, 0}},
        {"hex row -1", &hex, {0, -1, 0}, {0.5f, -0.75f, 0}},
        {"hex even row", &hex, {0, 2, 0}, {0, 1.5f, 0}},
        {"isometric", &iso, {1, 0, 0}, {0.5f, 0.25f, 0}},
        {"isometric z as y", &iso_z, {1, 0, 2}, {0.5f, 2.25f, 0}},
        {"swizzle 1", &xzy, {0, 1, 0}, {0, 0, 1}},
        {"gap", &gapped, {2, 1, 0}, {3, 1, 0}},
        {"out of range values", &odd_values, {1, 2, 3}, {2, 4, 6}},
    };
    for (const Case& c : to_local) {
        float out[3];
        Grid_CellToLocal(out, c.grid, c.cell);
        ExpectNear3(out, c.local[0], c.local[1], c.local[2], c.name);
    }
    // Worked local-to-cell cases. On the z-as-y layout local z is ignored and all of y is read as
    // isometric, so 0.5/0.5 = 1 and 2.25/0.25 = 9 give column 5 and row 4. A zero cell size gives
    // a fraction of 0 on that axis. On hex, y is divided by 0.75, and half a cell is taken off x
    // when that rounds to an odd row, so (1.0, 0.6) gives (0.5, 0.8).
    struct Back {
        const char* name;
        const Grid* grid;
        float local[3];
        float fractional[3];
        int32_t cell[3];
    } to_cell[] = {
        {"isometric", &iso, {0.5f, 0.25f, 0}, {1, 0, 0}, {1, 0, 0}},
        {"layout 3 loses z", &iso_z, {0.5f, 2.25f, 7}, {5, 4, 0}, {5, 4, 0}},
        {"zero step", &zero, {5, 2.5f, 9}, {0, 2.5f, 0}, {0, 2, 0}},
        {"hex centre", &hex, {0.5f, 0.75f, 0}, {0, 1, 0}, {0, 1, 0}},
        {"hex near origin", &hex, {0.45f, 0.1f, 0}, {0.45f, 0.1333333f, 0}, {0, 0, 0}},
        {"hex odd row shift", &hex, {1.0f, 0.6f, 0}, {0.5f, 0.8f, 0}, {1, 1, 0}},
        {"hex cube rounding moves the column", &hex, {0.55f, 0.15f, 0}, {0.55f, 0.2f, 0}, {1, 0, 0}},
        {"hex cube rounding", &hex, {0.05f, 0.5f, 0}, {-0.45f, 0.6666667f, 0}, {0, 1, 0}},
        {"no grid", nullptr, {2.5f, -0.5f, 3}, {2.5f, -0.5f, 0}, {2, -1, 0}},
        {"swizzle 1", &xzy, {0.5f, 4.5f, 1.5f}, {0.5f, 1.5f, 4.5f}, {0, 1, 4}},
    };
    // The hex cell is not the floor of the fraction: cube rounding takes (0.55, 0.2) to column 1
    // and (-0.45, 0.667) to (0, 1). Without a grid, negatives floor, so -0.5 gives row -1.
    for (const Back& c : to_cell) {
        float f[3];
        int32_t cell[3];
        Grid_LocalToCellInterpolated(f, c.grid, c.local);
        ExpectNear3(f, c.fractional[0], c.fractional[1], c.fractional[2], c.name);
        Grid_LocalToCell(cell, c.grid, c.local);
        EXPECT_EQ(cell[0], c.cell[0]) << c.name;
        EXPECT_EQ(cell[1], c.cell[1]) << c.name;
        EXPECT_EQ(cell[2], c.cell[2]) << c.name;
    }
    // Points far beyond the int range or NaN give saturated or zero cells, not undefined conversions.
    const Grid tiny = MakeGrid(1e-30f, 1e-30f, 1, GRID_HEXAGON);
    // With 1e-30 cell sizes the x and y ratios overflow the float range. Only the NaN z is
    // checked, and it must give 0.
    const float far[3] = {1e10f, -1e10f, NAN};
    int32_t cell[3];
    Grid_LocalToCell(cell, &tiny, far);
    EXPECT_EQ(cell[2], 0);
}

// Swizzle 2 swaps x and y here. Size (2,3,1) reports (3,2,1), and cell (0,1,0) is placed as column
// 1, so the centre x is 3 + 1.5 and y is 0 + 1. Z centres at half the z size.
TEST(GridTest, BoundsAndOutlines) {
    const Grid hex = MakeGrid(1, 1, 1, GRID_HEXAGON);
    const Grid iso = MakeGrid(2, 1, 1, GRID_ISOMETRIC);
    const Grid rect = MakeGrid(2, 3, 1, GRID_RECTANGLE, 2);
    const int32_t cell[3] = {0, 1, 0};
    float center[3], size[3];
    Grid_GetBoundsLocal(&hex, cell, center, size);
    ExpectNear3(center, 0.5f, 0.75f, 0.5f, "hex centre");
    Grid_GetBoundsLocal(&rect, cell, center, size);
    ExpectNear3(center, 4.5f, 1, 0.5f, "swizzled centre");
    ExpectNear3(size, 3, 2, 1, "swizzled size");
    // A null centre pointer is accepted when only the size is wanted.
    Grid_GetBoundsLocal(nullptr, cell, nullptr, size);
    ExpectNear3(size, 1, 1, 0, "default size");

    float points[18];
    const int32_t origin[3] = {2, 3, 0};
    // Each corner holds three floats. Corner 2, at offset 6, is the one opposite the cell origin
    // (2,3).
    ASSERT_EQ(Grid_CellShapeLocal(nullptr, origin, points), 4);
    ExpectNear3(points + 0, 2, 3, 0, "square corner 0");
    ExpectNear3(points + 6, 3, 4, 0, "square corner 2");
    // Hex corners start at the bottom, 0.5 below the centre y of 0.75. The next corner is at x +
    // 0.5, y − 0.25, and the fourth corner, at offset 9, is the top.
    ASSERT_EQ(Grid_CellShapeLocal(&hex, cell, points), 6);
    ExpectNear3(points + 0, 0.5f, 0.25f, 0, "hex bottom");
    ExpectNear3(points + 3, 1.0f, 0.5f, 0, "hex lower right");
    ExpectNear3(points + 9, 0.5f, 1.25f, 0, "hex top");
    const int32_t zero[3] = {0, 0, 0};
    ASSERT_EQ(Grid_CellShapeLocal(&iso, zero, points), 4);
    ExpectNear3(points + 0, 0, 0, 0, "diamond bottom");
    ExpectNear3(points + 3, 1, 0.5f, 0, "diamond right");
}

// m scales by 2 and turns a quarter turn about z, with translation (5,6,7) in its last entries.
// Mapping a point through m and then through the inverse must return it.
TEST(GridTest, AffineInverseAndTheZeroDeterminant) {
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float inv[16], p[3];
    Grid_InverseAffine(inv, m);
    const float point[3] = {1, 2, 3};
    float moved[3];
    Grid_TransformPoint(moved, m, point);
    Grid_TransformPoint(p, inv, moved);
    ExpectNear3(p, 1, 2, 3, "round trip");
    // A zero z scale makes the determinant 0, and the inverse then falls back to the identity,
    // translation included.
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 5, 5, 5, 1};
    Grid_InverseAffine(inv, flat);
    Grid_TransformPoint(p, inv, point);
    ExpectNear3(p, 1, 2, 3, "zero determinant: identity");
}

using GridWorldTest = TilemapTest;

// With a transform at x = 10 and no grid component, the default grid maps cell (1,2,3) to (11, 2,
// 0).
TEST_F(GridWorldTest, WorldConversionsUseTheEntitysOwnGrid) {
    Entity plain = Entity_Create(&app);
    Transform* t = static_cast<Transform*>(Component_Add(&app, plain, KST_TYPE_TRANSFORM));
    ASSERT_NE(t, nullptr);
    t->position[0] = 10;
    const int32_t cell[3] = {1, 2, 3};
    float out[3];
    Grid_CellToWorld(out, &app, plain, cell);
    ExpectNear3(out, 11, 2, 0, "no grid");
    const float world[3] = {11.5f, 2.5f, 40};
    int32_t back[3];
    Grid_WorldToCell(back, &app, plain, world);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(back[2], 0);  // the default z step is 0

    // After the x size is set to 2 and the z size to 1, the centre of cell (1,2,3) is (1*2 + 1 +
    // 10, 2 + 0.5, 3 + 0.5).
    Grid* g = static_cast<Grid*>(Component_Add(&app, plain, KST_TYPE_GRID));
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->cell_size[0], 1.0f);
    EXPECT_FLOAT_EQ(g->cell_size[2], 0.0f);
    g->cell_size[0] = 2;
    g->cell_size[2] = 1;
    Grid_GetCellCenterWorld(out, &app, plain, cell);
    ExpectNear3(out, 13, 2.5f, 3.5f, "centre");
    // A flattened transform: the world point is used as the local point.
    t = static_cast<Transform*>(Component_Get(&app, plain, KST_TYPE_TRANSFORM));
    // A zero x scale flattens the transform, so 4.5 is divided by the x size of 2, giving 2.25,
    // which floors to column 2.
    t->scale[0] = 0;
    const float p[3] = {4.5f, 1.5f, 0};
    Grid_WorldToCell(back, &app, plain, p);
    EXPECT_EQ(back[0], 2);
    EXPECT_EQ(back[1], 1);
    Grid_CellToWorld(out, &app, 0, cell);  // dead entity: identity, no grid
    ExpectNear3(out, 1, 2, 0, "dead entity");
}

}  // namespace
