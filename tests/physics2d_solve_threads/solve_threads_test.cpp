// A pyramid just large enough for the solve to take a second thread, stepped
// with one job worker and without: the same bits either way, and under
// ThreadSanitizer no race between the workers' stages, blocks and barriers,
// also with joints among the constraints; when a world's steps back off to
// the calling thread.

#include <gtest/gtest.h>

#include <string>

#include "../physics2d_determinism/solve_scenes.h"
#include "physics2d/solver/solve_backoff.h"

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

// Successive steps whose solve wants several threads, each held up (H) or
// not (N) when it runs parallel, against how each ran: P parallel, a alone.
// A window of 4 steps alone follows a held-up parallel step and doubles
// while the parallel step after it is held up again, up to 256; one that is
// not held up ends the back-off. A step alone is never judged: being held up
// there says nothing about the workers.
TEST(SolveThreadsTest, BackOffWindowsDoubleWhileTheParallelStepAfterIsHeldUp) {
    auto windows = [](std::initializer_list<int> lengths) {
        std::string out;
        for (int n : lengths) out += "P" + std::string(size_t(n), 'a');
        return out;
    };
    const struct {
        std::string held;
        std::string ran;
    } cases[] = {
        {"NNN", "PPP"},
        {"HNN", windows({4, 0, 0})},
        {"HHH", windows({4, 8, 16})},
        {"HHNHH", windows({4, 8, 0, 4, 8})},
        {"HHHHHHHHHN", windows({4, 8, 16, 32, 64, 128, 256, 256, 256, 0})},
    };
    for (const auto& c : cases) {
        SolveBackoff2D backoff{};
        std::string ran;
        for (size_t k = 0; k < c.held.size();) {
            const bool alone = SolveBackoff_Alone(&backoff);
            ran += alone ? 'a' : 'P';
            // A step alone is passed as held up, which must change nothing.
            SolveBackoff_Next(&backoff, alone ? 1 : c.held[k] == 'H');
            if (!alone) k++;
        }
        while (SolveBackoff_Alone(&backoff)) {
            ran += 'a';
            SolveBackoff_Next(&backoff, 1);
        }
        EXPECT_EQ(ran, c.ran) << c.held;
    }
}

}  // namespace
