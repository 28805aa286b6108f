// The parallel phases of the tick and the frame pass (velocities, fat boxes,
// pair queries, contact update, finalisation, write-back) on job workers,
// compared with the same world stepped on the calling thread alone.

#include <gtest/gtest.h>

#include "../physics2d/random_contact_world.h"

namespace {

TEST(Physics2DThreadsTest, ParallelPhasesMatchTheCallingThread) {
    const ContactRun alone = StepRandomWorld(-1, 9, 8, 600, true);
    const ContactRun shared = StepRandomWorld(3, 9, 8, 600, true);
    ASSERT_EQ(shared.workers, 3);
    EXPECT_GT(alone.contacts / 8, 256);
    EXPECT_TRUE(alone.steps == shared.steps);
}

}  // namespace
