// A pyramid just large enough for the solve to take a second thread, stepped
// with one job worker and without: the same bits either way, and under
// ThreadSanitizer no race between the workers' stages, blocks and barriers,
// also with joints among the constraints.

#include <gtest/gtest.h>

#include "../physics2d_determinism/solve_scenes.h"

namespace {

TEST(SolveThreadsTest, TwoThreadsMatchTheCallingThreadAlone) {
    SolveScene scene;
    scene.base = 45;  // 1,035 boxes and some 2,000 contacts: one extra thread
    scene.plank_boxes = 30;
    scene.ticks = 10;
    const SolveRun alone = RunSolveScene(scene, -1, 0);
    const SolveRun shared = RunSolveScene(scene, 1, 0);
    EXPECT_EQ(alone.most_threads, 1);
    EXPECT_EQ(shared.most_threads, 2);
    EXPECT_GT(shared.overflow, 0);
    EXPECT_EQ(shared.color_errors, 0);
    EXPECT_EQ(alone.hash, shared.hash);
}

// Joints in the colours and in the overflow set beside the contacts: warm
// started and solved by both threads without a race.
TEST(SolveThreadsTest, JointsOnTwoThreadsMatchTheCallingThreadAlone) {
    SolveScene scene;
    scene.base = 45;
    scene.chain_links = 100;
    scene.hub_spokes = 30;
    scene.ticks = 10;
    const SolveRun alone = RunSolveScene(scene, -1, 0);
    const SolveRun shared = RunSolveScene(scene, 1, 0);
    EXPECT_EQ(shared.most_threads, 2);
    EXPECT_EQ(shared.joints, 130);
    EXPECT_EQ(shared.joint_overflow, 6);
    EXPECT_EQ(shared.color_errors, 0);
    EXPECT_EQ(alone.hash, shared.hash);
}

// With every job worker busy elsewhere the solve's other workers never turn
// up: the calling thread must not wait for them at a stage's end, but finish
// the step alone, with the same bits as a serial solve.
TEST(SolveThreadsTest, WorkersThatNeverStartDoNotHoldUpTheStep) {
    SolveScene scene;
    scene.base = 45;
    scene.plank_boxes = 30;
    scene.chain_links = 100;
    scene.ticks = 10;
    const SolveRun alone = RunSolveScene(scene, -1, 0);
    scene.hold_workers = true;
    for (const int32_t workers : {1, 3}) {
        const SolveRun held = RunSolveScene(scene, workers, 0);
        EXPECT_GE(held.most_threads, 2) << workers;
        EXPECT_EQ(held.color_errors, 0) << workers;
        EXPECT_EQ(alone.hash, held.hash) << workers;
    }
}

}  // namespace
