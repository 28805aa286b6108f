// The moving-shape grids, candidate gathering and the pair rules of the
// broad phase, against brute-force answers where there is one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "contact_scene.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/broadphase/shape_grid.h"
#include "physics_fixture.h"

namespace {

// Tests the broad phase at two levels. The grid key helpers and the radix sort are driven directly
// on hand-built grids. BroadPhaseTest fills a world through the scene helpers, ticks it and
// inspects the body grid, the step's per-shape fat boxes, keys and slots, and the candidates
// GatherCandidates collects. Gathered sets are compared with a brute-force overlap scan, and the
// pair rules are checked through the contacts a tick creates. UnitGrid gives each level L a cell
// size of 2^L, so level 0 cells are 1 wide and level 3 cells are 8 wide.
ShapeGrid2D UnitGrid() {
    ShapeGrid2D g{};
    for (int L = 0; L < GRID_LEVELS; L++) g.level_size[L] = float(1 << L);
    return g;
}

TEST(ShapeGridTest, KeysByLevelAndCell) {
    const ShapeGrid2D g = UnitGrid();
    struct Case {
        const char* name;
        float box[4];
        int32_t level, x, y;
    };
    // At level 0 the box centre (2.5, -3.5) falls in the 1-wide cell x 2, y -4. Centres more than
    // 1000000 cells out are clamped to that border, and a NaN centre lands in cell 0.
    const Case cases[] = {
        {"side equal to level 3's size", {0, 0, 8, 2}, 3, 0, 0},
        {"a little larger: level 4", {0, 0, 8.001f, 2}, 4, 0, 0},
        {"beyond level 10: level 11", {0, 0, 1e30f, 1}, 11, 1000000, 0},
        {"just beyond level 10", {0, 0, 2048.5f, 1}, 11, 0, 0},
        {"centre cell at level 0", {2.2f, -3.8f, 2.8f, -3.2f}, 0, 2, -4},
        {"NaN centre: cell 0", {NAN, NAN, NAN, NAN}, 11, 0, 0},
        {"far beyond the border: clamped", {1e9f, -1e9f, 1e9f + 1, -1e9f + 1}, 0, 1000000, -1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t level;
        float half;
        const uint64_t key = KeyOf(&g, c.box, &level, &half);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(KeyLevel(key), uint32_t(c.level));
        EXPECT_EQ(KeyCellX(key), c.x);
        EXPECT_EQ(KeyCellY(key), c.y);
    }
    // A level-0 cell at -2^20 on both axes encodes as key 0. The two comparisons show that keys
    // order by level, then by row (y), then by column (x).
    EXPECT_EQ(CellKey(0, -(1 << 20), -(1 << 20)), 0u);
    EXPECT_LT(CellKey(0, 5, 1), CellKey(0, -5, 2));  // rows sort before columns
    EXPECT_LT(CellKey(0, 9, 9), CellKey(1, -9, -9));  // levels before rows
}

TEST(ShapeGridTest, RadixSortMatchesAStableSort) {
    std::mt19937 random(3);
    // The sizes include the tiny inputs 2 and 3, and 5000 keys with rows spread over 4000 values,
    // so many key digits differ.
    for (int n : {2, 3, 100, 5000}) {
        const size_t count = static_cast<size_t>(n);
        std::vector<uint64_t> keys(count), temp(count);
        std::vector<uint32_t> ids(count), temp_ids(count);
        std::vector<uint32_t> histogram(2048);
        std::vector<std::pair<uint64_t, uint32_t>> expected;
        for (int i = 0; i < n; i++) {
            const uint32_t level = random() % 3;
            keys[size_t(i)] = CellKey(level, int32_t(random() % 50) - 25, int32_t(random() % 4000) - 2000);
            if (i % 7 == 0 && i > 0) keys[size_t(i)] = keys[size_t(i - 1)];  // equal keys keep their order
            ids[size_t(i)] = uint32_t(i);
            expected.push_back({keys[size_t(i)], uint32_t(i)});
        }
        // std::stable_sort on the key alone gives the order that the radix sort must reproduce,
        // ids included.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The sorted result must end up in keys and ids themselves, whatever scratch buffers the
        // sort passes through.
        RadixSortKeys(keys.data(), ids.data(), temp.data(), temp_ids.data(), histogram.data(), n);
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(keys[size_t(i)], expected[size_t(i)].first) << n << " " << i;
            ASSERT_EQ(ids[size_t(i)], expected[size_t(i)].second) << n << " " << i;
        }
    }
    // All keys equal: no pass runs, the id scratch stays untouched and the order stays.
    std::vector<uint64_t> same(64, CellKey(2, 7, -7)), temp(64);
    std::vector<uint32_t> ids(64), temp_ids(64, 12345), histogram(2048);
    for (uint32_t i = 0; i < 64; i++) ids[i] = 63 - i;
    RadixSortKeys(same.data(), ids.data(), temp.data(), temp_ids.data(), histogram.data(), 64);
    for (uint32_t i = 0; i < 64; i++) {
        EXPECT_EQ(ids[i], 63 - i);
        EXPECT_EQ(temp_ids[i], 12345u);
        EXPECT_EQ(same[i], CellKey(2, 7, -7));
    }
}

// World, Step and Scratch read the physics state, its step state and worker 0's query scratch.
// Gather reuses that one scratch, so it copies the candidates out before the next query overwrites
// them.
class BroadPhaseTest : public PhysicsTest {
protected:
    Physics2DState* World() { return app.physics2d; }
    RigidStepState* Step() { return app.physics2d->step; }
    QueryScratch2D* Scratch() { return &app.physics2d->worker_scratch[0]; }

    // The sorted keys are in order, ids and slots are inverse and boxes belong to their ids.
    void ExpectGridConsistent() {
        const ShapeGrid2D& g = World()->body_grid;
        ASSERT_EQ(g.count, World()->rigid_shape_count);
        for (int32_t s = 0; s < g.count; s++) {
            if (s > 0) {
                ASSERT_LE(g.keys[s - 1], g.keys[s]);
            }
            const uint32_t id = g.ids[s];
            ASSERT_EQ(Step()->rigid_grid_slots[id], uint32_t(s));
            EXPECT_EQ(g.keys[s], Step()->rigid_grid_keys[id]);
            EXPECT_EQ(g.boxes[s][0], Step()->rigid_fat_boxes[id][0]);
        }
    }

    std::vector<uint32_t> Gather(const float box[4], int with_triggers = 0) {
        GatherCandidates(World(), Scratch(), -1, ~0u, with_triggers, box);
        return std::vector<uint32_t>(Scratch()->candidates, Scratch()->candidates + Scratch()->candidate_count);
    }

    // Numbers shapes the way Gather reports them: static shapes by their index, rigid shapes after
    // static_count + mover_count. Rigid shapes with flag bit 256 are skipped, rigid shapes are
    // tested by their fat boxes, and overlap is strict, so boxes that only touch do not count.
    std::vector<uint32_t> BruteForce(const float q[4]) {
        std::vector<uint32_t> found;
        const Physics2DState* w = World();
        auto overlaps = [&](const float* b) { return q[2] > b[0] && q[0] < b[2] && q[3] > b[1] && q[1] < b[3]; };
        for (int32_t s = 0; s < w->static_count; s++)
            if (overlaps(w->static_bounds[s])) found.push_back(uint32_t(s));
        for (int32_t i = 0; i < w->rigid_shape_count; i++)
            if (!(w->rigid_shape_flags[i] & 256u) && overlaps(Step()->rigid_fat_boxes[i]))
                found.push_back(uint32_t(w->static_count + w->mover_count + i));
        return found;
    }
};

TEST_F(BroadPhaseTest, AQuarterReKeyedMergesOneMoreRebuilds) {
    std::vector<Entity> bodies;
    for (int i = 0; i < 8; i++) bodies.push_back(SceneBox(&app, float(i) * 10.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC));
    Physics2D_Tick(&app);
    // full_builds already counts the first tick's build, so later checks are relative to it.
    const uint32_t builds = World()->body_grid.full_builds;
    ASSERT_GE(builds, 1u);
    ExpectGridConsistent();

    SceneMove(&app, bodies[1], 500.0f, 3.0f);
    SceneMove(&app, bodies[6], -300.0f, 9.0f);
    Physics2D_Tick(&app);
    EXPECT_EQ(World()->body_grid.full_builds, builds) << "two of eight re-keyed: merged";
    ExpectGridConsistent();

    for (int i : {0, 2, 4}) SceneMove(&app, bodies[size_t(i)], 77.0f * float(i + 1), -40.0f);
    Physics2D_Tick(&app);
    EXPECT_EQ(World()->body_grid.full_builds, builds + 1) << "three of eight: a full build";
    ExpectGridConsistent();

    Physics2D_Tick(&app);  // nothing moved: nothing rebuilt or re-keyed
    EXPECT_EQ(World()->body_grid.full_builds, builds + 1);
    for (int32_t i = 0; i < World()->rigid_shape_count; i++) EXPECT_EQ(Step()->rigid_moved[i], 0);
}

TEST_F(BroadPhaseTest, FatBoxesOfRotatingAndSleepingBodies) {
    SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    Physics2DState* w = World();
    PhysicsBody2D& body = Step()->bodies[0];
    const float dt = 1.0f / 60.0f;
    float before[4];
    std::copy(Step()->rigid_fat_boxes[0], Step()->rigid_fat_boxes[0] + 4, before);
    // With moved cleared, only the rotation margin can force a new fat box.
    body.moved = 0;
    // The fat box was grown by 4 x slop + 0.1; a rotation margin up to 0.1 still fits.
    body.angular_velocity = 0.09f / (body.max_extent * dt);
    FatJob job{w, dt, 0};
    FatJob_Run(&job, 0, 1, 0);
    EXPECT_EQ(Step()->rigid_moved[0], 0);
    body.angular_velocity = 0.11f / (body.max_extent * dt);
    FatJob_Run(&job, 0, 1, 0);
    EXPECT_EQ(Step()->rigid_moved[0], 1);
    // The regrown box reaches past the old left edge by more than the 0.1 margin.
    EXPECT_LT(Step()->rigid_fat_boxes[0][0], before[0] - 0.1f);

    // A sleeping body keeps its box however it moves, unless the refresh is forced.
    std::copy(Step()->rigid_fat_boxes[0], Step()->rigid_fat_boxes[0] + 4, before);
    body.asleep = 1;
    body.linear_velocity[0] = 1000.0f;
    FatJob_Run(&job, 0, 1, 0);
    EXPECT_EQ(Step()->rigid_moved[0], 0);
    EXPECT_EQ(Step()->rigid_fat_boxes[0][2], before[2]);
    job.force = 1;
    FatJob_Run(&job, 0, 1, 0);
    EXPECT_EQ(Step()->rigid_moved[0], 1);
    // A forced refresh with linear velocity 1000 stretches the box by more than 10 along x.
    EXPECT_GT(Step()->rigid_fat_boxes[0][2], before[2] + 10.0f);
}

TEST_F(BroadPhaseTest, GatheringEqualsABruteForceScan) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-60.0f, 60.0f), size(0.1f, 3.0f);
    for (int i = 0; i < 300; i++) {
        // Every 50th static is 200 wide and every 70th is 90 high, so some statics span many
        // cells.
        const float w = i % 50 == 0 ? 200.0f : size(random), h = i % 70 == 0 ? 90.0f : size(random);
        SceneBox(&app, place(random), place(random), w, h, STATIC_SHAPE, place(random));
    }
    SceneBox(&app, 0.0f, -500.0f, 3e7f, 1.0f, STATIC_SHAPE);  // too many cells: the oversized list
    for (int i = 0; i < 300; i++) {
        if (i % 3 == 0)
            SceneCircle(&app, place(random), place(random), size(random) * 0.5f, RIGIDBODY2D_DYNAMIC);
        else
            SceneBox(&app, place(random), place(random), size(random), size(random), RIGIDBODY2D_DYNAMIC,
                     place(random));
    }
    Physics2D_Tick(&app);
    ASSERT_GT(World()->static_oversized_count, 0);
    for (int round = 0; round < 400; round++) {
        SCOPED_TRACE(round);
        float q[4];
        const float x = place(random) * 1.2f, y = place(random) * 1.2f;
        // Every tenth query reaches 1e9 and covers everything. Round 1 is pinned to the strip
        // around y -500 so that it hits the oversized floor.
        const float reach = round % 10 == 0 ? 1e9f : size(random) * float(1 + round % 4) * 4.0f;
        q[0] = x - reach, q[1] = y - reach * 0.5f, q[2] = x + reach, q[3] = y + reach;
        if (round == 1) q[1] = -501.0f, q[3] = -499.0f;
        std::vector<uint32_t> got = Gather(q), expected = BruteForce(q);
        std::sort(got.begin(), got.end());
        EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "a shape reported twice";
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected);
    }
}

TEST_F(BroadPhaseTest, TouchingBoxesManyCellsAndStampWrap) {
    SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    SceneBox(&app, 0.0f, 100.0f, 20000.0f, 2.0f, STATIC_SHAPE);  // level 5, many cells
    SceneBox(&app, 50.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    // The static unit box ends at x 0.5, where this query starts. With strict overlap the box must
    // not be reported.
    const float touching[4] = {0.5f, -0.5f, 1.5f, 0.5f};
    EXPECT_TRUE(Gather(touching).empty());
    const float* fat = Step()->rigid_fat_boxes[0];
    // The same holds for the dynamic body: this query starts at the right edge of its fat box.
    const float touching_fat[4] = {fat[2], fat[1], fat[2] + 1.0f, fat[3]};
    EXPECT_TRUE(Gather(touching_fat).empty());

    const float over_all[4] = {-20000.0f, 90.0f, 20000.0f, 110.0f};
    // The 20000-wide static is index 1, by creation order.
    EXPECT_EQ(Gather(over_all), std::vector<uint32_t>{1});

    // A stamp about to wrap: every stale stamp is cleared and each shape still comes once.
    QueryScratch2D* sc = Scratch();
    for (int32_t s = 0; s < sc->visit_capacity; s++) sc->visit_stamps[s] = 1;
    sc->visit_stamp = -1;
    const float both[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
    std::vector<uint32_t> got = Gather(both);
    std::sort(got.begin(), got.end());
    // The dynamic box is reported as 2, after both statics.
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(sc->visit_stamp, 1);
}

TEST_F(BroadPhaseTest, BoxesBeyondTheBorderCellsFindBorderEntries) {
    // Enough bodies on one level that the search walks cells instead of the whole level.
    for (int i = 0; i < 40; i++) SceneBox(&app, 5e6f + float(i) * 8.0f, -5e6f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    // This static is created after the bodies yet gathers as index 0, because static shapes are
    // numbered ahead of rigid ones.
    SceneBox(&app, 3e6f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    Physics2D_Tick(&app);
    const ShapeGrid2D& g = World()->body_grid;
    ASSERT_GT(g.level_count[KeyLevel(g.keys[0])], 32u);
    EXPECT_EQ(KeyCellX(g.keys[0]), 1000000);  // every key sits in the border cell
    EXPECT_EQ(KeyCellY(g.keys[0]), -1000000);
    const float far_right[4] = {4.9e6f, -5.1e6f, 6e6f, -4.9e6f};
    EXPECT_EQ(Gather(far_right).size(), 40u);
    const float static_side[4] = {2.5e6f, -1.0f, 4e6f, 1.0f};
    EXPECT_EQ(Gather(static_side), std::vector<uint32_t>{0});
    const float everything[4] = {-1e30f, -1e30f, 1e30f, 1e30f};
    // 40 bodies plus the one static make 41.
    EXPECT_EQ(Gather(everything).size(), 41u);
}

TEST_F(BroadPhaseTest, KinematicBodiesAndEdgeSegmentsPairOnlyAsAllowed) {
    const Entity floor = SceneBox(&app, 0.0f, 0.0f, 10.0f, 1.0f, STATIC_SHAPE);
    const Entity kinematic = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity other_kinematic = SceneBox(&app, 0.5f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity dynamic = SceneBox(&app, -0.5f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity chain = SceneChain(&app, {-5, 5, 0, 5, 5, 5}, STATIC_SHAPE);
    const Entity body_chain = SceneChain(&app, {-5, 5.1f, 0, 4.9f, 5, 5.1f}, RIGIDBODY2D_DYNAMIC);
    const Entity ball = SceneCircle(&app, 2.0f, 5.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
    Physics2D_Tick(&app);
    // Kinematic bodies pair only with dynamic ones: never with the static floor and never with
    // each other.
    EXPECT_TRUE(ContactsBetween(&app, kinematic, floor).empty());
    EXPECT_TRUE(ContactsBetween(&app, kinematic, other_kinematic).empty());
    EXPECT_EQ(ContactsBetween(&app, kinematic, dynamic).size(), 1u);
    EXPECT_EQ(ContactsBetween(&app, other_kinematic, dynamic).size(), 1u);
    EXPECT_EQ(ContactsBetween(&app, dynamic, floor).size(), 1u);
    EXPECT_TRUE(ContactsBetween(&app, chain, body_chain).empty()) << "two edge segments never pair";
    EXPECT_EQ(ContactsBetween(&app, ball, chain).size(), 1u);
    EXPECT_EQ(ContactsBetween(&app, ball, body_chain).size(), 1u);

    // A pair already in the table is not appended again.
    const int32_t count = SceneContacts(&app)->count;
    SceneMove(&app, dynamic, -0.45f, 0.5f);
    Physics2D_Tick(&app);
    // Moving the dynamic box makes it query its neighbours again, but the pairs it already has
    // keep the contact count unchanged.
    EXPECT_EQ(SceneContacts(&app)->count, count);
}

TEST_F(BroadPhaseTest, AsymmetricLayerMasksNeitherFindNorKeepThePair) {
    const Entity a = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity b = SceneBox(&app, 0.5f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Entity_SetLayer(&app, a, 1);
    Entity_SetLayer(&app, b, 2);
    Physics2DState* w = Phys(&app);
    for (uint32_t first_refuses : {1u, 0u}) {
        SCOPED_TRACE(first_refuses);
        // Each mask is the set of layers a layer collides with. Clearing bit 2 in layer 1's mask,
        // or bit 1 in layer 2's, refuses the pair from one side only, and that alone blocks it.
        w->layer_masks[1] = first_refuses ? ~(1u << 2) : ~0u;
        w->layer_masks[2] = first_refuses ? ~0u : ~(1u << 1);
        for (int tick = 0; tick < 3; tick++) {
            Physics2D_Tick(&app);
            EXPECT_TRUE(ContactsBetween(&app, a, b).empty());
        }
    }
    // A contact whose layers stop colliding in one direction only is removed.
    w->layer_masks[1] = w->layer_masks[2] = ~0u;
    SceneMove(&app, a, 0.005f, 0.0f);  // only a remade fat box queries again
    Physics2D_Tick(&app);
    ASSERT_EQ(ContactsBetween(&app, a, b).size(), 1u);
    w->layer_masks[2] = ~(1u << 1);
    SceneMove(&app, a, 0.01f, 0.0f);
    Physics2D_Tick(&app);
    EXPECT_TRUE(ContactsBetween(&app, a, b).empty());
}

}  // namespace
