// The contact table comes out the same, byte for byte and in the same order,
// whatever the number of job workers that found the pairs and refreshed them.

#include <gtest/gtest.h>

#include "random_contact_world.h"

namespace {

TEST(ContactDeterminismTest, NewContactsDoNotDependOnTheWorkerCount) {
    const ContactRun alone = StepRandomWorld(-1, 58, 30);
    ASSERT_EQ(alone.workers, 0);
    EXPECT_GT(alone.contacts / 30, 256) << "enough contacts for the parallel update";
    for (int32_t workers : {1, 7}) {
        SCOPED_TRACE(workers);
        const ContactRun other = StepRandomWorld(workers, 58, 30);
        ASSERT_EQ(other.workers, workers);
        ASSERT_EQ(other.steps.size(), alone.steps.size());
        for (size_t step = 0; step < alone.steps.size(); step++)
            ASSERT_TRUE(other.steps[step] == alone.steps[step]) << "step " << step;
    }
}

}  // namespace
