// The static shape index against a brute-force count, its cell ranges, the
// oversized list and the stamp wrap.

#include <cmath>
#include <cstring>
#include <array>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// CellRange floors min/cell and max/cell on each axis, clamps to ±1000000 and maps NaN to 0; for
// example, -2.5/2 = -1.25 floors to -2 and 3.9/2 = 1.95 floors to 1.
TEST(CellRangeTest, FloorsClampsAndMapsNaNToZero) {
    struct Case {
        float bounds[4];
        float cell;
        int32_t x0, y0, x1, y1;
    } cases[] = {
        {{0.5f, 0.5f, 2.0f, 1.0f}, 1.0f, 0, 0, 2, 1},  // a max on a boundary reaches the next cell
        {{-0.5f, -2.5f, -0.1f, 3.9f}, 2.0f, -1, -2, -1, 1},
        {{-1e30f, NAN, 1e30f, INFINITY}, 1.0f, -1000000, 0, 1000000, 1000000},
    };
    for (const Case& c : cases) {
        int32_t r[4];
        // The four outputs come in the order x0, y0, x1, y1.
        CellRange(c.bounds, c.cell, &r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{c.x0, c.y0, c.x1, c.y1}));
    }
}

using StaticIndexTest = PhysicsTest;

// Random boxes plus edge cases are built into the index, then each cell is checked against a
// brute-force map keyed by (x, y, level) that is filled with the same CellRange and level sizes.
TEST_F(StaticIndexTest, CellsHoldExactlyTheShapesTheirRangesSay) {
    Physics2DState* w = Phys(&app);
    // The fixed seed keeps the 400 boxes the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-50, 50), size(0, 8);
    std::vector<std::array<float, 4>> bounds;
    for (int i = 0; i < 400; i++) {
        const float x = position(random), y = position(random);
        bounds.push_back({x, y, x + size(random), y + size(random)});
    }
    bounds.push_back({3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f});  // empty
    bounds.push_back({-1e9f, 0, 1e9f, 0.1f});                 // oversized
    bounds.push_back({NAN, NAN, NAN, NAN});
    bounds.push_back({2, 2, 2, 2});  // a point
    bounds.push_back({0, 0, 4, 4});  // exactly level 1's size... on level 1
    const int32_t n = int32_t(bounds.size());
    std::vector<uint32_t> levels(static_cast<size_t>(n), 0u);
    for (int32_t i = 0; i < n; i++) levels[size_t(i)] = StaticLevelOf(w, bounds[size_t(i)].data());
    // The last bound is the 4 by 4 box, which StaticLevelOf puts on level 1.
    EXPECT_EQ(levels[size_t(n - 1)], 1u);
    // n - 4 is the bound that spans 2e9 on x; it gets level 5.
    EXPECT_EQ(levels[size_t(n - 4)], 5u);
    // The same bounds are built twice; the second build starts from a stamp of -1 and must come
    // out at 1, with contents identical to the first.
    for (int round = 0; round < 2; round++) {
        if (round == 1) {
            w->static_stamp = -1;  // the next build wraps the stamp
        }
        StaticBuild(w, reinterpret_cast<const float(*)[4]>(bounds.data()), levels.data(), n);
        if (round == 1) {
            EXPECT_EQ(w->static_stamp, 1);
        }
        std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<int32_t>> expected;
        std::vector<int32_t> oversized;
        for (int32_t i = 0; i < n; i++) {
            const float* b = bounds[size_t(i)].data();
            // Only min x above max x is skipped; the NaN box passes this test, since NaN compares
            // false, and CellRange places it at 0.
            if (b[0] > b[2]) continue;
            int32_t r[4];
            CellRange(b, w->static_level_size[levels[size_t(i)]], &r[0], &r[1], &r[2], &r[3]);
            // The cell count is worked in 64 bits because clamped ranges such as ±1000000 give
            // about 4e12 cells; shapes over the per-shape limit go to the oversized list and into
            // no cell.
            if ((int64_t(r[2]) - r[0] + 1) * (int64_t(r[3]) - r[1] + 1) > STATIC_MAX_CELLS_PER_SHAPE) {
                oversized.push_back(i);
                continue;
            }
            // Shapes are appended in ascending index order, so each expected cell list is in the
            // order the index must store them.
            for (int32_t y = r[1]; y <= r[3]; y++)
                for (int32_t x = r[0]; x <= r[2]; x++) expected[{x, y, int32_t(levels[size_t(i)])}].push_back(i);
        }
        EXPECT_EQ(std::vector<int32_t>(w->static_oversized, w->static_oversized + w->static_oversized_count),
                  oversized);
        // The index holds no empty cells: the used count equals the number of distinct keys.
        EXPECT_EQ(w->static_cell_used, expected.size());
        for (const auto& [key, items] : expected) {
            const StaticCell2D* cell = StaticFindCell(w, std::get<0>(key), std::get<1>(key), std::get<2>(key));
            ASSERT_NE(cell, nullptr);
            // A cell's items are a contiguous run of static_items starting at first_item.
            EXPECT_EQ(std::vector<int32_t>(w->static_items + cell->first_item,
                                           w->static_items + cell->first_item + cell->item_count),
                      items);
        }
        EXPECT_NE(w->static_level_mask, 0u);
    }
}

// A lone box collider is a static; the statics version moves only when a static changes, and
// turning the box into a trigger moves it from the statics to the triggers.
TEST_F(StaticIndexTest, RefreshFollowsChangesOfTheStatics) {
    const Entity wall = MakeEntity(10, 0);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, wall, KST_TYPE_BOX_COLLIDER2D));
    box->size[0] = 2;
    Physics2D_Tick(&app);
    Physics2DState* w = Phys(&app);
    ASSERT_EQ(w->static_count, 1);
    // Centered at x 10 with width 2, the min x is 10 - 1 = 9.
    EXPECT_EQ(w->statics_bounds[0], 9.0f);
    const int32_t version = w->statics_version;
    Physics2D_Tick(&app);
    EXPECT_EQ(w->statics_version, version);  // nothing changed
    box->size[0] = 4;
    Physics2D_Tick(&app);
    EXPECT_EQ(w->statics_version, version + 1);
    // Width 4 gives a min x of 10 - 2 = 8.
    EXPECT_EQ(w->statics_bounds[0], 8.0f);
    box->is_trigger = 1;  // leaves the statics through a rebuild
    Physics2D_Tick(&app);
    EXPECT_EQ(w->static_count, 0);
    EXPECT_EQ(w->trigger_count, 1);
}

}  // namespace
