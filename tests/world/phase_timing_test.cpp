// Which phases run, how often and with which delta time, from the time state.

#include <cstdlib>

#include "core/events/events.h"
#include "core/time/time.h"
#include "world_fixture.h"

// phase is 0 for update, 1 for fixed and 2 for late; delta is the batch's delta_time.
struct PhaseCall {
    int phase;
    float delta;
};
static std::vector<PhaseCall> g_calls;
static void OnUpdate(App*, const PhaseBatch* b) { g_calls.push_back({0, b->delta_time}); }
static void OnFixed(App*, const PhaseBatch* b) { g_calls.push_back({1, b->delta_time}); }
static void OnLate(App*, const PhaseBatch* b) { g_calls.push_back({2, b->delta_time}); }

static const KST_TypeDesc every_phase = {"EveryPhase", 4, 4, 0, 0, 0, 0, nullptr, 0, OnUpdate, OnFixed, OnLate};
// slow_update has only an update callback and 3 in its fourth field; the test below shows it
// running only when time group 3 steps.
static const KST_TypeDesc slow_update = {"SlowUpdate", 4, 4, 3, 0, 0, 0, nullptr, 0, OnUpdate};

static int g_delivered;

static void CountDelivery(App*, uint32_t, const void*, int32_t, void*) { g_delivered++; }

class PhaseTimingTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_EQ(Time_Init(&app), 1);
        g_calls.clear();
        g_delivered = 0;
    }
    void TearDown() override {
        WorldTest::TearDown();
        Time_Shutdown(&app);
    }
    // A frame whose groups step as given.
    void Frame(float delta, int fixed_steps, bool group2_due, bool group3_due) {
        Time* t = app.time;
        t->delta = delta;
        t->unscaled_delta = delta;
        t->interval[1] = delta;
        for (int g = 0; g < TIME_GROUP_COUNT; g++) t->stepped[g] = 0, t->step_count[g] = 0;
        t->stepped[1] = 1, t->step_count[1] = 1;
        t->stepped[2] = group2_due ? 1.0f : 0.0f, t->step_count[2] = fixed_steps;
        // Assigning the bool makes the step count 0 or 1.
        t->stepped[3] = group3_due ? 1.0f : 0.0f, t->step_count[3] = group3_due;
        World_Update(&app);
    }
};

TEST_F(PhaseTimingTest, FixedStepsRunPerDueStepWithTheFixedDelta) {
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase));
    // Expected: one update at 0.05, then three fixed calls, then one late call, for 5 in all. The
    // fixed delta of 1/60 comes from the time state, not from the frame delta.
    Frame(0.05f, 3, true, false);
    ASSERT_EQ(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[0].phase, 0);
    EXPECT_FLOAT_EQ(g_calls[0].delta, 0.05f);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(g_calls[i].phase, 1);
        EXPECT_FLOAT_EQ(g_calls[i].delta, 1.0f / 60.0f);
    }
    EXPECT_EQ(g_calls[4].phase, 2);
}

TEST_F(PhaseTimingTest, FrameWithoutFixedStepRunsNoFixedCallback) {
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase));
    Event_Subscribe(&app, "Ping", CountDelivery, nullptr, 0);
    Event_Emit(&app, "Ping", nullptr, 0);
    // With no due fixed step only update and late run. The Ping emitted before the frame is still
    // delivered exactly once.
    Frame(0.005f, 0, false, false);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].phase, 0);
    EXPECT_EQ(g_calls[1].phase, 2);
    EXPECT_EQ(g_delivered, 1);
}

TEST_F(PhaseTimingTest, UpdateRunsOnlyWhenTheTickGroupIsDue) {
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &slow_update));
    Frame(0.01f, 0, false, false);
    EXPECT_TRUE(g_calls.empty());
    // The first frame leaves group 3 idle, so nothing runs. In the second frame the update's delta
    // is 1/30, group 3's interval, not the frame's 0.01.
    Frame(0.01f, 1, true, true);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_FLOAT_EQ(g_calls[0].delta, 1.0f / 30.0f);
}

// Even with the time state shut down, World_Update runs update, fixed and late once each, in that
// order, all with delta 0.
TEST_F(PhaseTimingTest, WithoutTimeStateEveryPhaseRunsOnceWithZeroDelta) {
    Time_Shutdown(&app);
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase));
    World_Update(&app);
    ASSERT_EQ(g_calls.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_calls[i].phase, i);
        EXPECT_EQ(g_calls[i].delta, 0.0f);
    }
}
