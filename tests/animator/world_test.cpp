// Animators in the world update: which pass steps them, restarts, and runtimes by entity.

#include "animation/runtime/animator_runtime.h"
#include "animation/system/animation_system.h"
#include "animator_fixture.h"
#include "core/time/time.h"

#include <cstring>

namespace {

class WorldAnimatorTest : public AnimatorTest {
protected:
    void SetUp() override {
        AnimatorTest::SetUp();
        ASSERT_EQ(Time_Init(&app), 1);
    }
    void TearDown() override {
        AnimatorTest::TearDown();
        Time_Shutdown(&app);
    }
    // One world frame of `delta` seconds in which `fixed_steps` fixed steps run.
    void Frame(float delta, int fixed_steps, float unscaled = -1) {
        Time* t = app.time;
        t->delta = delta;
        t->unscaled_delta = unscaled < 0 ? delta : unscaled;
        t->interval[1] = delta;
        for (int g = 0; g < TIME_GROUP_COUNT; g++) t->stepped[g] = 0, t->step_count[g] = 0;
        t->stepped[1] = 1, t->step_count[1] = 1;
        t->stepped[2] = fixed_steps > 0 ? 1.0f : 0.0f, t->step_count[2] = fixed_steps;
        World_Update(&app);
    }
    // A controller whose one state is 1 s long, so its normalized time counts seconds.
    int32_t Clock() {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "p", PARAM_FLOAT);
        Get(c)->parameters[0].default_value = 4;
        AnimatorController_AddState(&app, c, 0, "Tick", Hold(1));
        return c;
    }
    float NormalizedTime(Entity e) {
        AnimatorStateInfo info;
        Animator_GetCurrentState(&app, e, 0, &info);
        return info.normalized_time;
    }
};

TEST_F(WorldAnimatorTest, EachUpdateModeStepsInItsPass) {
    int32_t c = Clock();
    Entity fixed = Animated(c, 1), frame = Animated(c, 0), unscaled = Animated(c, 2), other = Animated(c, 5);
    Frame(0.05f, 0);   // enters every layer (the fixed one in no step: it waits)
    Frame(0.05f, 3);
    EXPECT_NEAR(NormalizedTime(fixed), 2.0f / 60.0f, 1e-5f);   // entered in the first fixed step, then two more
    EXPECT_NEAR(NormalizedTime(frame), 0.05f, 1e-5f);
    EXPECT_NEAR(NormalizedTime(other), 0.05f, 1e-5f);
    Frame(0, 0, 0.1f);   // no fixed step; scaled delta 0, unscaled 0.1
    EXPECT_NEAR(NormalizedTime(fixed), 2.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(NormalizedTime(frame), 0.05f, 1e-5f);
    EXPECT_NEAR(NormalizedTime(unscaled), 0.15f, 1e-5f);
}

TEST_F(WorldAnimatorTest, DisablingAndEnablingRestarts) {
    int32_t c = Clock();
    Entity e = Animated(c);
    Frame(0.05f, 0);
    Frame(0.05f, 0);
    Animator_SetFloat(&app, e, "p", 9);
    EXPECT_NEAR(NormalizedTime(e), 0.05f, 1e-5f);
    Component_SetEnabled(&app, e, KST_TYPE_ANIMATOR, 0);
    EXPECT_EQ(RuntimeOf(&app, e, 0), nullptr);
    EXPECT_EQ(Animator_LayerCount(&app, e), 0);   // a disabled Animator gets no runtime
    Component_SetEnabled(&app, e, KST_TYPE_ANIMATOR, 1);
    EXPECT_EQ(Animator_GetFloat(&app, e, "p"), 4);
    Frame(0.05f, 0);
    EXPECT_EQ(NormalizedTime(e), 0);   // entered again
}

TEST_F(WorldAnimatorTest, RuntimesStayReachableWhenOthersAreFreed) {
    int32_t c = Clock();
    std::vector<Entity> entities;
    for (int i = 0; i < 5; i++) entities.push_back(Animated(c));
    Frame(0.05f, 0);
    Component_Remove(&app, entities[4], KST_TYPE_ANIMATOR);   // the last in the dense list
    Component_Remove(&app, entities[1], KST_TYPE_ANIMATOR);   // one in the middle
    for (int i : {0, 2, 3}) {
        AnimatorRuntime* r = RuntimeOf(&app, entities[size_t(i)], 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->entity, entities[size_t(i)]);
    }
    EXPECT_EQ(Animation_System(&app)->runtime_count, 3);
}

TEST_F(WorldAnimatorTest, EditsWhilePlayingKeepStatesAndDefaults) {
    int32_t c = Clock();
    Entity e = Animated(c);
    Frame(0.05f, 0);
    Frame(0.05f, 0);
    EXPECT_EQ(Value(e), 1);
    int32_t layer = AnimatorController_AddLayer(&app, c, "New");
    AnimatorController_AddState(&app, c, layer, "Fresh", 0);
    int32_t clip = Get(c)->layers[0].states[0].clip;
    int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Probe", "count", 0, ANIM_CURVE_FLOAT);
    AnimationClip_SetKey(&app, clip, curve, 0, 3);
    Frame(0.05f, 0);
    EXPECT_NEAR(NormalizedTime(e), 0.1f, 1e-5f);   // the layer kept its place
    EXPECT_EQ(ProbeOf(e)->count, 3);
    EXPECT_EQ(Animator_LayerCount(&app, e), 2);
    // The value binding kept the default captured before the edit (10), not the animated 1.
    AnimatorRuntime* r = RuntimeOf(&app, e, 0);
    for (int32_t i = 0; i < r->bindings.binding_count; i++)
        if (!strcmp(r->bindings.names[i].field_name, "value")) {
            EXPECT_EQ(r->bindings.bindings[i].default_value, 10);
        }
}

}  // namespace
