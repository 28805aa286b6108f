// A 5,050-box pyramid, alone and beside a plank carrying 100 boxes, stepped
// in fresh engines without job workers, with one and with seven, in lanes of
// 4 and of 8, and with seven in a world that backs off to the calling thread
// now and then (as on a busy machine) and back: every configuration ends in
// the same bits.

#include <gtest/gtest.h>

#include <algorithm>

#include "physics2d/solver/parallel_solve.h"
#include "solve_scenes.h"

namespace {

// Sanitizer builds run a fifth of the ticks: the same configurations, in a
// time the whole suite can afford.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int32_t kTicks = 24;
#else
constexpr int32_t kTicks = 120;
#endif

struct Config {
    int32_t worker_setting;  // -1: no job workers
    int32_t lanes;
    bool switching = false;  // some steps run alone between parallel ones
};

// busiest: the threads that seven job workers must reach.
void ExpectSameEverywhere(const SolveScene& scene, bool expect_overflow, int32_t busiest = 7) {
    const Config configs[] = {{-1, 4}, {1, 4}, {7, 4}, {-1, 8}, {1, 8}, {7, 8}, {7, 4, true}, {7, 8, true}};
    bool have_first = false;
    SolveRun first;
    for (const Config& config : configs) {
        if (config.lanes == 8 && !RigidLanes_HasAvx2()) continue;
        SCOPED_TRACE(testing::Message() << "workers " << config.worker_setting << ", lanes " << config.lanes
                                        << (config.switching ? ", switching" : ""));
        SolveScene variant = scene;
        variant.backoff_every = config.switching ? 5 : 0;
        const SolveRun run = RunSolveScene(variant, config.worker_setting, config.lanes);
        EXPECT_EQ(run.lane_width, config.lanes);
        EXPECT_EQ(run.color_errors, 0);
        EXPECT_GT(run.colours, 1);
        if (config.worker_setting == 7) {
            // No more threads than this process has cores: one more would preempt another.
            EXPECT_GE(run.most_threads, std::min(busiest, SolverCoreCount()));
        }
        if (config.switching) {
            EXPECT_EQ(run.least_threads, 1);
        }
        if (config.worker_setting == -1) {
            EXPECT_EQ(run.most_threads, 1);
        }
        if (expect_overflow) {
            EXPECT_GT(run.overflow, 0);
        }
        EXPECT_GT(run.event_payloads, 0) << "enter and stay events carry the impulses";
        if (!have_first) {
            first = run;
            have_first = true;
            continue;
        }
        EXPECT_EQ(run.hash, first.hash);
        EXPECT_EQ(run.event_hash, first.event_hash);
        EXPECT_EQ(run.event_payloads, first.event_payloads);
        EXPECT_EQ(run.overflow, first.overflow);
        EXPECT_EQ(run.joint_overflow, first.joint_overflow);
    }
}

TEST(SolveDeterminismTest, APyramidEndsInTheSameBitsOnAnyThreadsAndLanes) {
    SolveScene scene;
    scene.ticks = kTicks;
    ExpectSameEverywhere(scene, false);
}

TEST(SolveDeterminismTest, APlankWithMoreThan24WritersIsSolvedInTheOverflowInsideTheParallelSolve) {
    SolveScene scene;
    scene.plank_boxes = 100;
    scene.ticks = kTicks;
    ExpectSameEverywhere(scene, true);
}

// A 1,000-link hinge chain and a hub held by 30 distance joints beside a
// smaller pyramid (so that the solve runs on several threads): joints in the
// colours and in the overflow set end in the same bits everywhere.
TEST(SolveDeterminismTest, AChainAndAHubOfJointsEndInTheSameBitsOnAnyThreadsAndLanes) {
    SolveScene scene;
    scene.base = 60;
    scene.chain_links = 1000;
    scene.hub_spokes = 30;
    scene.ticks = kTicks / 2;
    ExpectSameEverywhere(scene, false, 4);
    const SolveRun run = RunSolveScene(scene, 7, 0);
    EXPECT_EQ(run.joints, 1030);
    EXPECT_EQ(run.joint_overflow, 6) << "the hub has 24 colours for 30 writing joints";
    // Hung from 1,100 with a length of 1,000; its soft joints give a little under the load.
    EXPECT_GT(run.chain_bottom, 80.0f);
    EXPECT_LT(run.chain_bottom, 101.0f);
}

// Under 2,000 bodies plus contacts the solve stays on the calling thread
// whatever the workers; above it, a step without any contact runs only the
// body stages on its threads.
TEST(SolveDeterminismTest, SmallScenesSolveSeriallyAndContactlessOnesOnlyIntegrate) {
    SolveScene small;
    small.base = 20;  // 210 boxes, some 400 contacts
    small.ticks = 5;
    EXPECT_EQ(RunSolveScene(small, 7, 0).most_threads, 1);

    SolveScene loose;
    loose.base = 0;
    loose.loose_boxes = 2400;
    loose.ticks = 6;
    const SolveRun run = RunSolveScene(loose, 3, 0);
    EXPECT_EQ(run.most_threads, 2);
    EXPECT_EQ(run.colours, 0);
    EXPECT_EQ(run.loose_like_first, 2400);
    EXPECT_NEAR(run.loose_velocity, -9.81f * 6.0f / 60.0f, 1e-3f);
}

// Non-finite velocities inside a lane group and the overflow set neither
// crash nor hang the workers at their barriers, and bodies that never touch
// them stay finite.
TEST(SolveDeterminismTest, NonFiniteBodiesInLanesAndOverflowHangNothing) {
    SolveScene scene;
    scene.base = 45;
    scene.plank_boxes = 30;
    scene.loose_boxes = 100;
    scene.poison = true;
    scene.ticks = 8;
    for (int32_t lanes : {4, 8}) {
        if (lanes == 8 && !RigidLanes_HasAvx2()) continue;
        const SolveRun run = RunSolveScene(scene, 3, lanes);
        EXPECT_GE(run.most_threads, 2);
        EXPECT_GT(run.overflow, 0);
        EXPECT_EQ(run.loose_finite, 100);
    }
}

}  // namespace
