// The world opened with hooks of its own, without the engine layer: the slots
// run in their place between the phases, the lifetime calls bracket the
// events, and a world without hooks runs its phases alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "core/time/time.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"
#include "world/update/world_hooks.h"
#include "world/world.h"

// Collects the names that the phase callbacks and step slots append, in call order; it is cleared
// in SetUp and again just before the update under test, so only that update's order is compared.
static std::vector<std::string> g_log;

static void OnUpdate(App*, const PhaseBatch*) { g_log.push_back("Update"); }
static void OnFixed(App*, const PhaseBatch*) { g_log.push_back("FixedUpdate"); }
static void OnLate(App*, const PhaseBatch*) { g_log.push_back("LateUpdate"); }
// The last three members are OnUpdate, OnFixed and OnLate, so one component of this type appends
// each phase's name when that phase runs.
static const KST_TypeDesc every_phase = {"EveryPhase", 4, 4, 0, 0, 0, 0, nullptr, 0, OnUpdate, OnFixed, OnLate};

template <int Slot>
static void Step(App*, const WorldStepTime* t) {
    g_log.push_back("slot" + std::to_string(Slot) + (Slot == WORLD_STEP_FIXED_STEP ? "@" + std::to_string(t->fixed_delta) : ""));
}
static const WorldStep kSlot0[] = {{"s0", 0, Step<0>}};
static const WorldStep kSlot1[] = {{"s1", 0, Step<1>}};
static const WorldStep kSlot2[] = {{"s2", 0, Step<2>}};
// Slot 3 holds two entries (count 2 in kHooks), so each update logs "slot3" twice in a row.
static const WorldStep kSlot3[] = {{"s3a", 0, Step<3>}, {"s3b", 0, Step<3>}};
static const WorldStep kSlot4[] = {{"s4", 0, Step<4>}};

// Index 0 is written by CloseBefore and index 1 by CloseAfter; each is 1 when a subscription could
// still be made at that moment.
static int g_events_alive_at_close[2];
static int Open(App*) {
    g_log.push_back("open");
    return 1;
}
// Yields 1 when Event_Subscribe returns nonzero; the lambda does nothing because only whether the
// subscription succeeds matters.
static int Subscribed(App* app) { return Event_Subscribe(app, "Ping", [](App*, uint32_t, const void*, int32_t, void*) {}, nullptr, 0) != 0; }
static void CloseBefore(App* app) { g_events_alive_at_close[0] = Subscribed(app); }
static void CloseAfter(App* app) { g_events_alive_at_close[1] = Subscribed(app); }

// Each slot count matches its array's length; Open runs inside World_Open, and CloseBefore and
// CloseAfter run inside World_Shutdown.
static const WorldHooks kHooks = {
    {kSlot0, kSlot1, kSlot2, kSlot3, kSlot4}, {1, 1, 1, 2, 1}, Open, CloseBefore, CloseAfter,
};

class WorldAlone : public ::testing::Test {
protected:
    App app{};
    void SetUp() override { g_log.clear(); }
    void TearDown() override {
        World_Shutdown(&app);
        Time_Shutdown(&app);
    }
};

TEST_F(WorldAlone, SlotsRunBetweenThePhasesInOrder) {
    ASSERT_EQ(World_Open(&app, &kHooks), 1);
    ASSERT_EQ(Time_Init(&app), 1);
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase));
    Time* t = app.time;
    t->delta = t->unscaled_delta = t->interval[1] = 0.5f;
    t->interval[2] = 0.25f;
    for (int g = 0; g < TIME_GROUP_COUNT; g++) t->stepped[g] = 0, t->step_count[g] = 0;
    t->stepped[1] = 1, t->step_count[1] = 1;
    t->stepped[2] = 1, t->step_count[2] = 2;
    // Drops the "open" logged by World_Open, so the log holds only this one update.
    g_log.clear();
    World_Update(&app);
    const std::vector<std::string> expected = {"slot0",       "Update", "slot1",      "FixedUpdate", "slot2@0.250000",
                                               "FixedUpdate", "slot2@0.250000", "slot3", "slot3", "LateUpdate",
                                               "slot4"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(WorldAlone, LifetimeCallsBracketTheEvents) {
    ASSERT_EQ(World_Open(&app, &kHooks), 1);
    EXPECT_EQ(g_log, std::vector<std::string>{"open"});
    World_Shutdown(&app);
    // Events could still be subscribed when CloseBefore ran but no longer when CloseAfter ran.
    EXPECT_EQ(g_events_alive_at_close[0], 1);
    EXPECT_EQ(g_events_alive_at_close[1], 0);
}

TEST_F(WorldAlone, WithoutHooksThePhasesRunAlone) {
    // With null hooks no slot runs, and the log holds only the three phase names.
    ASSERT_EQ(World_Open(&app, nullptr), 1);
    Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase));
    World_Update(&app);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Update", "FixedUpdate", "LateUpdate"}));
}
