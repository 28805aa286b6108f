// Pose evaluation: layer blending, transitions, sprites, masks and clip events.

#include <cstring>

#include "animation/masks/avatar_mask.h"
#include "animation/runtime/animator_runtime.h"
#include "animator_fixture.h"

namespace {

// Set by the float-argument Ping callback: the count of calls and the last argument.
int g_event_pings;
float g_ping_value;

TEST_F(AnimatorTest, OverrideLayersBlendByTheirWeight) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "Base", Hold(1));
    int32_t top = AnimatorController_AddLayer(&app, c, "Top");
    AnimatorController_AddState(&app, c, top, "Over", Hold(3));
    // Halfway between the base's 1 and the override's 3 gives 2.
    Get(c)->layers[top].weight = 0.5f;
    AnimatorController_Changed(&app, c);
    Entity e = Animated(c);
    Animator_Update(&app, e, 0.1f);
    EXPECT_FLOAT_EQ(Value(e), 2);
    // The animator's own layer weight replaces the controller's 0.5, so the override wins fully.
    Animator_SetLayerWeight(&app, e, top, 1);
    Animator_Update(&app, e, 0.1f);
    EXPECT_FLOAT_EQ(Value(e), 3);
}

TEST_F(AnimatorTest, AClipEditedWhilePlayingIsBoundAgain) {
    int32_t clip = Hold(3);
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "Hold", clip);
    // With write defaults off, the clip's later count curve is the only thing that writes count.
    Get(c)->layers[0].states[0].write_defaults = 0;
    AnimatorController_Changed(&app, c);
    Entity e = Animated(c);
    // Set before the first step, so this is the value the count binding will find when it is made.
    ProbeOf(e)->count = 4;
    Animator_Update(&app, e, 0.1f);
    ASSERT_FLOAT_EQ(Value(e), 3);
    // Only the clip changes: a new value and a curve on a property no clip drove.
    AnimationClip_SetKey(&app, clip, 0, 1, 5);
    int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Probe", "count", 0, ANIM_CURVE_FLOAT);
    AnimationClip_SetKey(&app, clip, curve, 0, 9);
    Animator_Update(&app, e, 0.5f);   // the first step entered at 0: clip time 0.5, halfway from 3 to 5
    EXPECT_NEAR(Value(e), 4, 1e-4f);
    EXPECT_EQ(ProbeOf(e)->count, 9);
    AnimatorStateInfo info;
    ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1);
    EXPECT_NEAR(info.normalized_time, 0.5f, 1e-5f) << "the layer kept its place";
    // The count binding was made after the edit: its default is the value then.
    AnimatorRuntime* r = RuntimeOf(&app, e, 0);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 0; i < r->bindings.binding_count; i++) {
        if (!strcmp(r->bindings.names[i].field_name, "count")) {
            // The binding's default is the count the entity had when the binding was made after
            // the edit.
            EXPECT_EQ(r->bindings.bindings[i].default_value, 4);
        }
    }
}

TEST_F(AnimatorTest, AnAdditiveLayerAddsItsDeltaOncePerStep) {
    int32_t c = AnimatorController_Create(&app);
    // The base layer drives count only, so value keeps its 10 from the helper.
    AnimatorController_AddState(&app, c, 0, "Still", Clip({{0, 0}, {1, 0}}, true, "count"));
    Get(c)->layers[0].states[0].write_defaults = 0;   // else the base layer restores the default 10
    int32_t add = AnimatorController_AddLayer(&app, c, "Tint");
    Get(c)->layers[add].weight = 1;
    Get(c)->layers[add].blending = LAYER_ADDITIVE;
    AnimatorController_AddState(&app, c, add, "Rise", Clip({{0, 2}, {1, 5}}, false));
    AnimatorController_Changed(&app, c);
    Entity e = Animated(c);
    Animator_Update(&app, e, 0);
    Animator_Play(&app, e, "Rise", add, 1);   // held at its end: 5 - 2 over the base
    // Each step must give 10 + 3. A delta added on top of the last step's result would give 16,
    // then 19.
    for (int i = 0; i < 4; i++) {
        Animator_Update(&app, e, 0.1f);
        EXPECT_FLOAT_EQ(Value(e), 13) << "step " << i;
    }
    // Game code that rewrites the base every frame still gets the delta once.
    for (int i = 0; i < 2; i++) {
        // Game code resets the base to 20 before each step, and the result is 20 + 3, not more.
        ProbeOf(e)->value = 20;
        Animator_Update(&app, e, 0.1f);
        EXPECT_FLOAT_EQ(Value(e), 23);
    }
}

// Animators of one controller read one copy of the clip maps when their
// entities bound the clips alike; an entity missing a driven child keeps its
// own, and an edit of the clip moves all of them to the new curve.
TEST_F(AnimatorTest, AnimatorsOfOneControllerShareClipMapsOnlyWhenBoundAlike) {
    int32_t clip = Hold(3);
    // A second curve drives the value of the child named "Child", at 7 at both keys.
    int32_t curve = AnimationClip_AddCurve(&app, clip, "Child", "Probe", "value", 0, ANIM_CURVE_FLOAT);
    AnimationClip_SetKey(&app, clip, curve, 0, 7);
    AnimationClip_SetKey(&app, clip, curve, 1, 7);
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "Hold", clip);
    // Zeroed so the middle entity's missing child is skipped by the checks below.
    Entity entities[3], children[3] = {};
    for (int i = 0; i < 3; i++) {
        entities[i] = Animated(c);
        if (i == 1) continue;   // the middle one has no child
        children[i] = Entity_Create(&app);
        Entity_SetName(&app, children[i], "Child");
        Transform_SetParent(&app, children[i], entities[i]);
        static_cast<Probe*>(Component_Add(&app, children[i], probe))->value = 10;
    }
    auto step = [&](float delta) {
        for (Entity e : entities) Animator_Update(&app, e, delta);
    };
    auto plans = [&](uint32_t out[3]) {
        // plan_generation is nonzero when a runtime reads shared clip maps, and 0 when it keeps
        // its own.
        for (int i = 0; i < 3; i++) out[i] = RuntimeOf(&app, entities[i], 0)->plan_generation;
    };
    step(0);
    uint32_t before[3];
    plans(before);
    EXPECT_NE(before[0], 0u);
    EXPECT_EQ(before[2], before[0]);
    EXPECT_EQ(before[1], 0u) << "bound otherwise: its own maps";
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(Value(entities[i]), 3);
        if (children[i]) {
            EXPECT_FLOAT_EQ(Value(children[i]), 7);
        }
    }
    // Root keys now ramp from 3 to 5 and the child's from 7 to 9. At 0.5 s that gives 4 and 8 for
    // every entity.
    AnimationClip_SetKey(&app, clip, 0, 1, 5);
    AnimationClip_SetKey(&app, clip, curve, 1, 9);
    step(0.5f);
    uint32_t after[3];
    plans(after);
    // The edit builds a new shared copy under a new generation, which the entities bound alike
    // still share.
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[2], after[0]);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(Value(entities[i]), 4, 1e-4f) << i;
        if (children[i]) {
            EXPECT_NEAR(Value(children[i]), 8, 1e-4f) << i;
        }
    }
}

TEST_F(AnimatorTest, TransitionsBlendTheTwoStates) {
    struct Case {
        bool first_drives;
        float expected;
    };
    // Halfway: 0.5 x 0 + 0.5 x 4; a first state that drives nothing leaves 0.5 x current (10).
    for (Case k : {Case{true, 2}, Case{false, 7}}) {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "Go", PARAM_BOOL);
        int32_t a = AnimatorController_AddState(&app, c, 0, "A", k.first_drives ? Hold(0) : 0);
        Get(c)->layers[0].states[a].write_defaults = 0;
        AnimatorController_AddState(&app, c, 0, "B", Hold(4));
        On(c, 0, 0, 1, "Go", CONDITION_IF, 0, 1.0f);
        Entity e = Animated(c);
        // The zero step enters A. The value is then reset to 10 so a non-driving A leaves 10 to
        // blend. The next zero step starts the 1 s transition, and the 0.5 s step brings it
        // halfway.
        Animator_Update(&app, e, 0);
        ProbeOf(e)->value = 10;
        Animator_SetBool(&app, e, "Go", 1);
        Animator_Update(&app, e, 0);
        Animator_Update(&app, e, 0.5f);
        EXPECT_FLOAT_EQ(Value(e), k.expected);
    }
}

TEST_F(AnimatorTest, SpritesSwitchAtHalfTheTransition) {
    struct Case {
        float at;
        int32_t sprite;
    };
    // With a 1 s transition, 0.4 s is before the halfway point and still shows A's sprite 7. 0.6 s
    // is past it and shows B's sprite 9.
    for (Case k : {Case{0.4f, 7}, Case{0.6f, 9}}) {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "Go", PARAM_BOOL);
        AnimatorController_AddState(&app, c, 0, "A", SpriteClip(7));
        AnimatorController_AddState(&app, c, 0, "B", SpriteClip(9));
        On(c, 0, 0, 1, "Go", CONDITION_IF, 0, 1.0f);
        Entity e = Animated(c);
        Animator_Update(&app, e, 0);
        EXPECT_EQ(ProbeOf(e)->sprite, 7);
        Animator_SetBool(&app, e, "Go", 1);
        Animator_Update(&app, e, 0);
        Animator_Update(&app, e, k.at);
        EXPECT_EQ(ProbeOf(e)->sprite, k.sprite) << k.at;
    }
}

TEST_F(AnimatorTest, AMaskKeepsItsLayerOffExcludedPaths) {
    Entity root = Entity_Create(&app);
    Entity arm = Entity_Create(&app);
    Entity_SetName(&app, arm, "Kol");
    Transform_SetParent(&app, arm, root);
    static_cast<Probe*>(Component_Add(&app, arm, probe))->value = 10;
    int32_t c = AnimatorController_Create(&app);
    // Both layers drive the value on the child "Kol", the base with 1 and the top with 5.
    AnimatorController_AddState(&app, c, 0, "Base", Clip({{0, 1}, {1, 1}}, true, "value", "Kol"));
    int32_t top = AnimatorController_AddLayer(&app, c, "Top");
    AnimatorController_AddState(&app, c, top, "Over", Clip({{0, 5}, {1, 5}}, true, "value", "Kol"));
    int32_t mask = AvatarMask_Create(&app);
    Get(c)->layers[top].weight = 1;
    Get(c)->layers[top].mask = mask;
    AnimatorController_Changed(&app, c);
    // Added directly, since the root needs no Probe of its own.
    static_cast<Animator*>(Component_Add(&app, root, KST_TYPE_ANIMATOR))->controller = c;
    Animator_Update(&app, root, 0.1f);
    // The new mask lets "Kol" through, so the full-weight top layer writes 5.
    EXPECT_FLOAT_EQ(ProbeOf(arm)->value, 5);
    AvatarMask_SetActive(&app, mask, "Kol", 0);
    Animator_Update(&app, root, 0.1f);
    // With "Kol" excluded, only the base layer reaches it.
    EXPECT_FLOAT_EQ(ProbeOf(arm)->value, 1);
}

TEST_F(AnimatorTest, ClipEventsFireOncePerCycle) {
    Callback_Register(&app, "Ping", [](App*, uint64_t, float value, const NamedCallback*) {
        g_event_pings++;
        g_ping_value = value;
    });
    struct Case {
        bool loop;
        std::vector<float> steps;   // normalized times to jump to, in order
        int pings;
    };
    const Case cases[] = {
        {true, {0.05f, 0.5f, 0.95f, 1.15f, 1.5f}, 2},   // once, then again across the wrap
        {true, {0.05f, 2.15f}, 1},                      // one step over a whole cycle still fires once
        {false, {0.05f, 0.5f, 1.0f, 1.5f, 3.0f}, 1},     // held at the end: not again
    };
    for (const Case& k : cases) {
        int32_t clip = Hold(0, k.loop);
        int32_t event = AnimationClip_AddEvent(&app, clip, 0.1f, "Ping");
        AnimationClip_Get(&app, clip)->events[event].argument_mode = EVENT_ARG_FLOAT;
        AnimationClip_Get(&app, clip)->events[event].float_parameter = 2.5f;
        // The event's argument was edited in place, so the clip is told it changed.
        AnimationClip_Changed(&app, clip);
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddState(&app, c, 0, "A", clip);
        Entity e = Animated(c);
        // Enters the state. The event at 0.1 is not reached, and the count is reset afterward
        // anyway.
        Animator_Update(&app, e, 0);
        g_event_pings = 0;
        float at = 0;
        for (float next : k.steps) {
            // The clip is 1 s long, so normalized times double as seconds.
            Animator_Update(&app, e, next - at);
            at = next;
        }
        EXPECT_EQ(g_event_pings, k.pings) << "loop " << k.loop;
        EXPECT_FLOAT_EQ(g_ping_value, 2.5f);
    }
}

TEST_F(AnimatorTest, AnEventAtTheStartFiresOnEntry) {
    Callback_Register(&app, "Ping", [](App*, uint64_t, const NamedCallback*) { g_event_pings++; });
    int32_t clip = Hold(0);
    AnimationClip_AddEvent(&app, clip, 0, "Ping");
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "A", clip);
    Entity e = Animated(c);
    g_event_pings = 0;
    // The zero-length entry step alone reaches the event at time 0.
    Animator_Update(&app, e, 0);
    EXPECT_EQ(g_event_pings, 1);
    // Moving on to 0.5 must not fire the start event a second time.
    Animator_Update(&app, e, 0.5f);
    EXPECT_EQ(g_event_pings, 1);
}

}  // namespace
