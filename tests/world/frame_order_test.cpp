// The order of the engine steps inside one world update, read back from the
// profiler's samples: the world's phases and the subsystem calls between
// them. Only the timeline's step goes unseen here (it opens its sample only
// while a director plays); the engine's step table is checked by name below.

#include <string>

#include "core/profiler/profiler.h"
#include "engine/engine.h"
#include "core/time/time.h"
#include "world/update/world_hooks.h"
#include "world_fixture.h"

static void NoPhase(App*, const PhaseBatch*) {}
static const KST_TypeDesc every_phase_noop = {"EveryPhase", 4, 4, 0, 0, 0, 0, nullptr, 0, NoPhase, NoPhase, NoPhase};

class FrameOrderTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        ASSERT_EQ(Time_Init(&app), 1);
        Component_Add(&app, Entity_Create(&app), Type_Register(&app, &every_phase_noop));
        Profiler_SetEnabled(&app, 1);
    }
    void TearDown() override {
        Profiler_Shutdown(&app);
        WorldTest::TearDown();
        Time_Shutdown(&app);
    }
    // The outermost steps of one world update with the given fixed steps.
    std::vector<std::string> Frame(int fixed_steps) {
        Time* t = app.time;
        t->delta = t->unscaled_delta = t->interval[1] = 0.02f;
        for (int g = 0; g < TIME_GROUP_COUNT; g++) t->stepped[g] = 0, t->step_count[g] = 0;
        t->stepped[1] = 1, t->step_count[1] = 1;
        t->stepped[2] = fixed_steps > 0 ? 1.0f : 0.0f, t->step_count[2] = fixed_steps;
        Profiler_BeginFrame(&app);
        World_Update(&app);
        Profiler_EndFrame(&app, 0, 0, 0);
        std::vector<std::string> steps;
        const ProfilerSample* samples = nullptr;
        int count = Profiler_FrameSamples(&app, Profiler_FrameCount(&app) - 1, 0, &samples);
        for (int i = 0; i < count; i++) {
            if (samples[i].depth == 0) {
                EXPECT_EQ(samples[i].marker, PROFILER_MARKER_WORLD_UPDATE);
            } else if (samples[i].depth == 1) {
                steps.push_back(Profiler_MarkerName(&app, samples[i].marker));
            }
        }
        return steps;
    }
};

TEST_F(FrameOrderTest, SubsystemStepsRunBetweenThePhasesInTheEngineOrder) {
    const std::vector<std::string> head = {"Tilemap", "Update", "Tweens"};
    const std::vector<std::string> fixed_step = {"FixedUpdate", "Animation", "Physics2D.Step"};
    const std::vector<std::string> tail = {"Physics2D.Frame", "NavMesh", "Animation", "LateUpdate",
                                           "IK 2D", "Sprite Resolver", "Sprite sekilleri", "Particles",
                                           "Trails", "Virtual Cameras", "Tilemap"};
    struct Case {
        int fixed_steps;
        std::vector<std::string> middle;
    };
    const std::vector<std::string> two_steps = [&] {
        std::vector<std::string> m = fixed_step;
        m.insert(m.end(), fixed_step.begin(), fixed_step.end());
        return m;
    }();
    // Without a due fixed step the FixedUpdate phase still runs once (to apply
    // what was recorded), without the fixed-step subsystems.
    const Case cases[] = {{2, two_steps}, {1, fixed_step}, {0, {"FixedUpdate"}}};
    for (const Case& c : cases) {
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Frame(c.fixed_steps), expected) << c.fixed_steps << " fixed steps";
    }
}

// The engine's table, by name: the timeline's step too.
TEST_F(FrameOrderTest, TheEngineTableListsEveryStepInItsSlot) {
    const std::vector<std::string> expected[WORLD_STEP_SLOT_COUNT] = {
        {"Tilemap"},
        {"Tweens"},
        {"Animation", "Physics2D.Step"},
        {"Physics2D.Frame", "NavMesh", "Animation", "Timeline"},
        {"IK 2D", "Sprite Resolver", "Sprite sekilleri", "Particles", "Trails", "Virtual Cameras", "Tilemap"},
    };
    const WorldHooks* hooks = Engine_WorldHooks();
    for (int slot = 0; slot < WORLD_STEP_SLOT_COUNT; slot++) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < hooks->step_counts[slot]; i++) names.push_back(hooks->steps[slot][i].name);
        EXPECT_EQ(names, expected[slot]) << "slot " << slot;
    }
}
