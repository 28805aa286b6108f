// State machine stepping: exit times, triggers, interruptions and sub-machines.

#include <cmath>
#include <cstdio>

#include "animator_fixture.h"

namespace {

// `from` is the normalized start time set by Play, and `to` is where one update ends. `fires` says
// whether A→B is taken in that step.
struct ExitCase {
    float from, to, exit_time;
    bool loop, fires;
};

TEST_F(AnimatorTest, ExitTimesFireWhenTheStepCrossesTheExitPoint) {
    // Worked example with a looping clip and exit 0.9: 0.85→2.05 crosses 0.9 and 1.9, and
    // 1.85→1.95 crosses 1.9, so both fire. 0.5→0.8 and 0.95→1.5 cross no point, so neither fires.
    // With exit 1.5 only the one crossing counts, so 2.2→2.6 does not fire at 2.5.
    const ExitCase cases[] = {
        {0.85f, 2.05f, 0.9f, true, true},    // one step over a whole cycle: the last cycle's point counts
        {0.5f, 0.8f, 0.9f, true, false},
        {1.85f, 1.95f, 0.9f, true, true},    // any cycle's point
        {0.95f, 1.5f, 0.9f, true, false},
        {1.2f, 1.3f, 0.9f, false, true},     // a clip that does not loop: every step past the point
        {1.2f, 1.6f, 1.5f, true, true},      // exit time past one cycle: only once
        {2.2f, 2.6f, 1.5f, true, false},
    };
    for (const ExitCase& k : cases) {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddState(&app, c, 0, "A", Hold(1, k.loop));
        AnimatorController_AddState(&app, c, 0, "B", Hold(2, k.loop));
        // An unconditional transition from A (0) to B (1), so only its exit time decides.
        int32_t t = On(c, 0, 0, 1, "");
        Transition(c, 0, t)->has_exit_time = 1;
        Transition(c, 0, t)->exit_time = k.exit_time;
        // This comes after the direct writes through `Transition()` and before the entity is
        // created.
        AnimatorController_Changed(&app, c);
        Entity e = Animated(c);
        Animator_Play(&app, e, "A", 0, k.from);
        Animator_Update(&app, e, k.to - k.from);
        EXPECT_EQ(Current(e), k.fires ? "B" : "A") << k.from << " -> " << k.to << " exit " << k.exit_time;
    }
}

// Go, Jump and Unused are all set before one step. Only Go, on the first-listed transition that is
// taken, is cleared. Jump stays set even though its transition's condition held, and Unused is
// untouched.
TEST_F(AnimatorTest, OnlyTheTakenTransitionConsumesItsTriggers) {
    int32_t c = AnimatorController_Create(&app);
    for (const char* name : {"Go", "Jump", "Unused"}) AnimatorController_AddParameter(&app, c, name, PARAM_TRIGGER);
    AnimatorController_AddState(&app, c, 0, "A", Hold(0));
    AnimatorController_AddState(&app, c, 0, "B", Hold(1));
    AnimatorController_AddState(&app, c, 0, "C", Hold(2));
    On(c, 0, 0, 1, "Go");
    On(c, 0, 0, 2, "Jump");
    Entity e = Animated(c);
    Animator_Update(&app, e, 0.1f);   // enters A
    Animator_SetTrigger(&app, e, "Go");
    Animator_SetTrigger(&app, e, "Jump");
    Animator_SetTrigger(&app, e, "Unused");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "B");       // the earlier transition wins
    EXPECT_EQ(Animator_GetBool(&app, e, "Go"), 0);
    EXPECT_EQ(Animator_GetBool(&app, e, "Jump"), 1);
    EXPECT_EQ(Animator_GetBool(&app, e, "Unused"), 1);
}

TEST_F(AnimatorTest, ParametersNamedByStatesAndConditionsFollowAnEditOfTheList) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "a", PARAM_FLOAT);
    AnimatorController_AddParameter(&app, c, "rate", PARAM_FLOAT);
    AnimatorController_AddParameter(&app, c, "go", PARAM_TRIGGER);
    // "rate" starts at 2, so Idle runs at twice its speed.
    Get(c)->parameters[1].default_value = 2;
    AnimatorController_AddState(&app, c, 0, "Idle", Hold(1));
    AnimatorController_AddState(&app, c, 0, "Run", Hold(5));
    // Idle's speed is multiplied by the parameter named here.
    snprintf(Get(c)->layers[0].states[0].speed_parameter, ANIM_TEXT_BYTES, "rate");
    On(c, 0, 0, 1, "go");
    Entity e = Animated(c);
    // The second update advances Idle by 0.1 × 2 = 0.2.
    Animator_Update(&app, e, 0.1f);   // enters Idle
    Animator_Update(&app, e, 0.1f);
    AnimatorStateInfo info;
    ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1);
    EXPECT_NEAR(info.normalized_time, 0.2f, 1e-5f) << "speed 1 times rate 2";
    // "rate" and "go" move down one place (values stay by position: set them again by name).
    AnimatorController_RemoveParameter(&app, c, 0);
    Animator_SetFloat(&app, e, "rate", 3);
    Animator_ResetTrigger(&app, e, "go");
    // The time is 0.2 + 0.1 × 3 = 0.5, which shows the speed lookup moved with "rate" to index 0.
    Animator_Update(&app, e, 0.1f);
    ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1);
    EXPECT_NEAR(info.normalized_time, 0.5f, 1e-5f) << "the state reads \"rate\" at its new place";
    Animator_SetTrigger(&app, e, "go");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Run");
    EXPECT_EQ(Animator_GetBool(&app, e, "go"), 0) << "the taken transition consumed the trigger at its new place";
}

// Cut interrupts the Go blend partway. Worked numbers: at p = 0.3 the frozen pose is 0.3 × 4 =
// 1.2, and halfway to C gives (1.2 + 10) / 2 = 5.6. At p = 0.7 it is 2.8 and then 6.4. The current
// state stays A below half and becomes B above it.
TEST_F(AnimatorTest, InterruptionsFreezeTheBlendAndKeepTheSideMostlyReached) {
    struct Case {
        float progress;
        const char* current;
        float frozen, halfway;   // the value right after the interruption and halfway into the new blend
    };
    // A drives 0, B 4, C 10: the frozen pose is (1 - p) x 0 + p x 4.
    for (Case k : {Case{0.3f, "A", 1.2f, 5.6f}, Case{0.7f, "B", 2.8f, 6.4f}}) {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "Go", PARAM_TRIGGER);
        AnimatorController_AddParameter(&app, c, "Cut", PARAM_TRIGGER);
        AnimatorController_AddState(&app, c, 0, "A", Hold(0));
        AnimatorController_AddState(&app, c, 0, "B", Hold(4));
        AnimatorController_AddState(&app, c, 0, "C", Hold(10));
        // Both transitions leave A on a trigger; the test's progress of p after an update of p
        // shows a one-second blend.
        int32_t go = On(c, 0, 0, 1, "Go", CONDITION_IF, 0, 1.0f);
        On(c, 0, 0, 2, "Cut", CONDITION_IF, 0, 1.0f);
        // Transitions from the source state, A, may interrupt Go, which is how Cut (from A) can
        // fire mid-blend.
        Transition(c, 0, go)->interruption_source = INTERRUPT_SOURCE;
        Transition(c, 0, go)->ordered_interruption = 0;
        AnimatorController_Changed(&app, c);
        Entity e = Animated(c);
        Animator_Update(&app, e, 0);
        Animator_SetTrigger(&app, e, "Go");
        // This zero-length update takes Go, starting the blend at progress 0.
        Animator_Update(&app, e, 0);
        Animator_Update(&app, e, k.progress);
        EXPECT_NEAR(Animator_TransitionProgress(&app, e, 0), k.progress, 1e-5f);
        Animator_SetTrigger(&app, e, "Cut");
        Animator_Update(&app, e, 0);
        EXPECT_EQ(Current(e), k.current) << k.progress;
        AnimatorStateInfo next;
        ASSERT_EQ(Animator_GetNextState(&app, e, 0, &next), 1);
        EXPECT_STREQ(next.state->name, "C");
        EXPECT_NEAR(Value(e), k.frozen, 1e-4f);
        Animator_Update(&app, e, 0.5f);
        EXPECT_NEAR(Value(e), k.halfway, 1e-4f);
    }
}

// Idle at the root; machine 1 "Combat" holds Attack (its default) and Block.
struct CombatController {
    // These are state indices in layer 0, with `machine` being the id returned by AddStateMachine.
    int32_t c, idle, attack, block, machine;
};

// Idle leads into Combat on Fight. Combat's entry goes to Block when Guard is set, and otherwise
// to its default, Attack. Block leaves through Exit on Leave, and the machine's unconditional
// transition then leads back to Idle. A Recorder sits on every state and on the machine; the tests
// read the recorded calls through `g_calls`.
CombatController MakeCombat(AnimatorTest* t, App* app) {
    CombatController k{};
    k.c = AnimatorController_Create(app);
    for (const char* name : {"Fight", "Guard", "Leave"}) AnimatorController_AddParameter(app, k.c, name, PARAM_TRIGGER);
    k.idle = AnimatorController_AddState(app, k.c, 0, "Idle", 0);
    k.machine = AnimatorController_AddStateMachine(app, k.c, 0, 0, "Combat");
    k.attack = AnimatorController_AddStateIn(app, k.c, 0, k.machine, "Attack", 0);
    k.block = AnimatorController_AddStateIn(app, k.c, 0, k.machine, "Block", 0);
    // Machines are numbered from 1, so the array index is the id minus 1.
    t->Get(k.c)->layers[0].machines[k.machine - 1].default_state = k.attack;
    int32_t entry = AnimatorController_AddTransitionIn(app, k.c, 0, k.machine, REF_ENTRY, k.block);
    AnimatorController_AddCondition(app, k.c, 0, entry, "Guard", CONDITION_IF, 0);
    // `REF_MACHINE_BASE - id` names a machine as a transition end: as a target here and as the
    // source in the later call.
    t->On(k.c, 0, k.idle, REF_MACHINE_BASE - k.machine, "Fight");
    t->On(k.c, 0, k.block, REF_EXIT, "Leave");
    t->On(k.c, 0, REF_MACHINE_BASE - k.machine, k.idle, "");
    for (int32_t s : {k.idle, k.attack, k.block})
        EXPECT_GE(AnimatorController_AddBehaviour(app, k.c, 0, s, 0, "Recorder"), 0);
    EXPECT_GE(AnimatorController_AddBehaviour(app, k.c, 0, -1, k.machine, "Recorder"), 0);
    return k;
}

TEST_F(AnimatorTest, SubMachinesAreEnteredThroughTheirEntryAndLeftThroughTheirExit) {
    CombatController k = MakeCombat(this, &app);
    Entity e = Animated(k.c);
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"enter Idle"}));

    g_calls.clear();
    Animator_SetTrigger(&app, e, "Fight");
    Animator_SetTrigger(&app, e, "Guard");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Block");
    // The entry transition consumed Guard on the same step in which Fight took Idle into the
    // machine.
    EXPECT_EQ(Animator_GetBool(&app, e, "Guard"), 0);   // consumed by the entry transition
    EXPECT_EQ(g_calls, (std::vector<std::string>{"exit Idle", "menter 1", "enter Block"}));

    g_calls.clear();
    Animator_SetTrigger(&app, e, "Leave");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Idle");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"exit Block", "mexit 1", "enter Idle"}));

    // Without a firing entry transition the machine's default state is entered.
    Animator_SetTrigger(&app, e, "Fight");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Attack");
}

TEST_F(AnimatorTest, AChainOf32ExitsEntersTheRootThroughItsEntryTransitions) {
    // 33 machines, each inside the one before, each left through Exit at once:
    // leaving the innermost follows 32 exit transitions, then enters the root
    // afresh, whose entry transition leads to Target (not its default, Idle).
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "Go", PARAM_TRIGGER);
    AnimatorController_AddParameter(&app, c, "Back", PARAM_BOOL);
    int32_t idle = AnimatorController_AddState(&app, c, 0, "Idle", 0);
    int32_t target = AnimatorController_AddState(&app, c, 0, "Target", 0);
    int32_t machine = 0;
    // Each new machine is created inside the previous one, starting at the root (0). Each gets an
    // unconditional transition to Exit.
    for (int i = 0; i < 33; i++) {
        machine = AnimatorController_AddStateMachine(&app, c, 0, machine, "M");
        // A non-positive id would mean the nesting was refused before reaching 33.
        ASSERT_GT(machine, 0);
        On(c, 0, REF_MACHINE_BASE - machine, REF_EXIT, "");
    }
    int32_t deep = AnimatorController_AddStateIn(&app, c, 0, machine, "Deep", 0);
    On(c, 0, idle, deep, "Go");
    On(c, 0, deep, REF_EXIT, "Go");
    // Machine 0 is the root, so this is the root's own entry transition, conditioned on Back.
    int32_t entry = AnimatorController_AddTransitionIn(&app, c, 0, 0, REF_ENTRY, target);
    AnimatorController_AddCondition(&app, c, 0, entry, "Back", CONDITION_IF, 0);
    AnimatorController_Changed(&app, c);
    Entity e = Animated(c);
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Idle");
    Animator_SetTrigger(&app, e, "Go");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Deep");
    // Back is set before the exit chain runs, so the root's entry picks Target over Idle.
    Animator_SetBool(&app, e, "Back", 1);
    Animator_SetTrigger(&app, e, "Go");
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Current(e), "Target");
}

// The setup makes M1's parent M2 while M2 lies inside M1, and adds a blend tree whose child is
// itself. It also adds entries that point at each other, a condition on a missing parameter, and a
// condition with mode 9. Only reaching a state is checked.
TEST_F(AnimatorTest, BadControllersStepWithoutEndlessLoops) {
    // Machines that are each other's parent, an always-true entry into the
    // other machine, exits that climb back: the layer still lands on a state.
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "x", PARAM_FLOAT);
    int32_t m1 = AnimatorController_AddStateMachine(&app, c, 0, 0, "M1");
    int32_t m2 = AnimatorController_AddStateMachine(&app, c, 0, m1, "M2");
    int32_t a = AnimatorController_AddStateIn(&app, c, 0, m2, "A", 0);
    AnimatorController_AddStateIn(&app, c, 0, m1, "B", 0);
    AnimatorLayer* layer = &Get(c)->layers[0];
    layer->machines[m1 - 1].parent = m2;
    int32_t tree = AnimatorController_AddBlendTree(&app, c, "Self", BLEND_1D);
    AnimatorController_AddBlendChild(&app, c, tree, Hold(3), tree);   // a tree naming itself
    layer->states[a].blend_tree = tree;
    AnimatorController_AddTransitionIn(&app, c, 0, m1, REF_ENTRY, REF_MACHINE_BASE - m2);
    AnimatorController_AddTransitionIn(&app, c, 0, m2, REF_ENTRY, REF_MACHINE_BASE - m1);
    On(c, 0, REF_MACHINE_BASE - m1, REF_EXIT, "");
    On(c, 0, REF_MACHINE_BASE - m2, REF_MACHINE_BASE - m1, "");
    On(c, 0, a, REF_EXIT, "missing");
    On(c, 0, a, REF_MACHINE_BASE - m1, "");
    Transition(c, 0, On(c, 0, a, 1, "x"))->conditions[0].mode = 9;
    AnimatorController_Changed(&app, c);
    Entity e = Animated(c);
    Animator_SetFloat(&app, e, "x", NAN);
    ProbeOf(e)->value = 10;
    // The update alternates a 0.3 s step with a NaN one across 20 updates, with "x" also NaN.
    for (int i = 0; i < 20; i++) Animator_Update(&app, e, i % 2 ? NAN : 0.3f);
    // With a null info pointer the query still returns whether a state is current.
    EXPECT_GE(Animator_GetCurrentState(&app, e, 0, nullptr), 1);
    // A speed of NaN freezes nothing into a crash either.
    static_cast<Animator*>(Component_Get(&app, e, KST_TYPE_ANIMATOR))->speed = NAN;
    for (int i = 0; i < 5; i++) Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Animator_GetCurrentState(&app, e, 0, nullptr), 1);
}

}  // namespace

namespace {

TEST_F(AnimatorTest, MissingAndTooDeepMotionsPlayNothing) {
    struct Case {
        const char* what;
        // Tree i's child is tree i + 1, and the last tree holds the clip.
        int32_t chain;        // trees in a chain below the state (the last holds the clip); 0 none
        int32_t tree_index;   // the state's tree when there is no chain (-1 plays the clip)
        bool clip_has_curves;
        float value;          // the driven value (10 untouched)
        float length;         // reported length: 1 when the motion has none
    };
    // A missing tree or a clip without curves leaves the value at 10 and the length at 1. A
    // 17-deep chain still plays the clip's 3 with its length 2, while an 18-deep chain plays
    // nothing.
    const Case cases[] = {
        {"a state naming a missing tree", 0, 7, true, 10, 1},
        {"a clip without curves", 0, -1, false, 10, 1},
        {"a chain 17 trees deep", 17, 0, true, 3, 2},
        {"a chain 18 trees deep", 18, 0, true, 10, 1},
    };
    for (const Case& k : cases) {
        int32_t c = AnimatorController_Create(&app);
        // `AnimationClip_Create` alone gives a clip with no curves.
        int32_t clip = k.clip_has_curves ? Clip({{0, 3}, {2, 3}}) : AnimationClip_Create(&app);
        int32_t s = AnimatorController_AddState(&app, c, 0, "S", clip);
        Get(c)->layers[0].states[s].blend_tree = k.tree_index;
        for (int32_t i = 0; i < k.chain; i++) AnimatorController_AddBlendTree(&app, c, "T", BLEND_1D);
        for (int32_t i = 0; i < k.chain; i++)
            AnimatorController_AddBlendChild(&app, c, i, i + 1 < k.chain ? 0 : clip, i + 1 < k.chain ? i + 1 : -1);
        AnimatorController_Changed(&app, c);
        Entity e = Animated(c);
        Animator_Update(&app, e, 0);
        Animator_Update(&app, e, 0.5f);
        EXPECT_FLOAT_EQ(Value(e), k.value) << k.what;
        AnimatorStateInfo info;
        ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1) << k.what;
        EXPECT_FLOAT_EQ(info.length, k.length) << k.what;
        // Without a length a state runs one normalized unit per second.
        EXPECT_FLOAT_EQ(info.normalized_time, 0.5f / k.length) << k.what;
    }
}

}  // namespace
