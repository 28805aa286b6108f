// Controller lookups and the editing calls: names, positions, defaults and
// the renumbering that removals do.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "controller_fixture.h"

namespace {

class ControllerEditingTest : public ControllerTest {
protected:
    int32_t c = 0;
    void SetUp() override {
        ControllerTest::SetUp();
        c = AnimatorController_Create(&app);
        ASSERT_NE(c, 0);
    }
    // The buffer is prefilled with '?' so a missing terminator would show in the string. The size
    // lets the tests check truncation.
    std::string Path(int32_t state, int with_layer, int size = 256) {
        std::vector<char> buffer(size_t(size), '?');
        AnimatorController_StatePath(&app, c, 0, state, with_layer, buffer.data(), size);
        return buffer.data();
    }
    // Lists the source and destination of each transition in the layer that Layer(c) returns, in
    // table order.
    std::vector<std::pair<int32_t, int32_t>> Transitions() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = 0; i < Layer(c)->transition_count; i++)
            out.push_back({Layer(c)->transitions[i].source, Layer(c)->transitions[i].destination});
        return out;
    }
};

TEST_F(ControllerEditingTest, StatePathsAndLookups) {
    // Parent 0 puts a machine at the layer's root. Machines are numbered from 1, so machine m sits
    // at machines[m - 1].
    int32_t combat = AnimatorController_AddStateMachine(&app, c, 0, 0, "Combat");
    int32_t melee = AnimatorController_AddStateMachine(&app, c, 0, combat, "Melee");
    int32_t idle = AnimatorController_AddState(&app, c, 0, "Idle", 0);
    int32_t slash = AnimatorController_AddStateIn(&app, c, 0, melee, "Slash", 0);
    int32_t dotted = AnimatorController_AddState(&app, c, 0, "Combat.Melee.Slash", 0);
    EXPECT_EQ(Path(slash, 0), "Combat.Melee.Slash");
    // with_layer puts the layer name, "Temel Katman", in front of the machine path.
    EXPECT_EQ(Path(slash, 1), "Temel Katman.Combat.Melee.Slash");
    EXPECT_EQ(Path(idle, 0), "Idle");
    // The path is cut to size - 1 characters: size 5 gives "Comb".
    EXPECT_EQ(Path(slash, 0, 5), "Comb");
    EXPECT_EQ(Path(slash, 0, 7), "Combat");
    EXPECT_EQ(Path(9, 0), "");
    // The dotted path already named a state, so the new one got a number;
    // a state named with a dot is found by its name first.
    EXPECT_STREQ(Layer(c)->states[dotted].name, "Combat.Melee.Slash 1");
    // Setting name[18] to 0 cuts off " 1", so the state's name becomes the dotted path itself.
    Layer(c)->states[dotted].name[18] = 0;
    AnimatorController_Changed(&app, c);
    // A full name is tried first, then a path with or without the layer, then a bare state name
    // like "Slash". A partial path, a missing layer and a null name all give -1.
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, "Combat.Melee.Slash"), dotted);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, "Temel Katman.Combat.Melee.Slash"), slash);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, "Slash"), slash);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, "Melee.Slash"), -1);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 1, "Idle"), -1);
    EXPECT_EQ(AnimatorController_FindState(&app, c, 0, nullptr), -1);
    // A parent cycle read from a file ends at the entry bound.
    Layer(c)->machines[combat - 1].parent = melee;
    EXPECT_EQ(Path(slash, 0, 4096).size(), 31 * 7 + 31 * 6 + 5u);  // 62 machines and the state

    // A reference of -100 - m maps to machine m: -100 to 0, -107 to 7. -99, the small negatives, 0
    // and positive values map to -1.
    const std::pair<int32_t, int32_t> refs[] = {{-100, 0}, {-101, 1}, {-107, 7}, {-99, -1}, {-3, -1}, {-1, -1}, {0, -1}, {4, -1}};
    for (const auto& [reference, machine] : refs) EXPECT_EQ(AnimatorController_MachineOfRef(reference), machine) << reference;
}

TEST_F(ControllerEditingTest, UnnamedStatesGetNamesPositionsAndTheDefault) {
    const struct {
        const char* name;
        float x, y;
    } expected[] = {{"Yeni Durum", 250, 60}, {"Yeni Durum 1", 280, 120}, {"Yeni Durum 2", 310, 180}};
    // An empty name is treated like null. The states are spaced 30 apart in x and 60 apart in y
    // from (250, 60), and the first one becomes the default.
    for (int i = 0; i < 3; i++) EXPECT_EQ(AnimatorController_AddState(&app, c, 0, i == 1 ? "" : nullptr, 0), i);
    for (int i = 0; i < 3; i++) {
        const AnimatorState& s = Layer(c)->states[i];
        EXPECT_STREQ(s.name, expected[i].name);
        EXPECT_EQ(s.position[0], expected[i].x);
        EXPECT_EQ(s.position[1], expected[i].y);
        EXPECT_EQ(s.blend_tree, -1);
        EXPECT_EQ(s.speed, 1);
        EXPECT_EQ(s.write_defaults, 1);
    }
    EXPECT_EQ(Layer(c)->default_state, 0);
    AnimatorController_AddState(&app, c, 0, "Run", 0);
    EXPECT_STREQ(Layer(c)->states[AnimatorController_AddState(&app, c, 0, "Run", 0)].name, "Run 1");
    std::string long_name(60, 'u');
    // A 60-character name is kept whole, but its duplicate is cut to 50 characters before " 1" is
    // added.
    int32_t first = AnimatorController_AddState(&app, c, 0, long_name.c_str(), 0);
    int32_t second = AnimatorController_AddState(&app, c, 0, long_name.c_str(), 0);
    EXPECT_EQ(strlen(Layer(c)->states[first].name), 60u);
    std::string numbered(50, 'u');
    numbered.append(" 1");
    EXPECT_EQ(std::string(Layer(c)->states[second].name), numbered);
    // Machine 3 and layer 2 do not exist.
    EXPECT_EQ(AnimatorController_AddStateIn(&app, c, 0, 3, "x", 0), -1);  // no such machine
    EXPECT_EQ(AnimatorController_AddState(&app, c, 2, "x", 0), -1);
}

TEST_F(ControllerEditingTest, ParametersLayersAndRevisions) {
    // AddParameter refuses a duplicate name, an empty one and null.
    EXPECT_EQ(AnimatorController_AddParameter(&app, c, "Hiz", PARAM_FLOAT), 0);
    EXPECT_EQ(AnimatorController_AddParameter(&app, c, "Hiz", PARAM_INT), -1);
    EXPECT_EQ(AnimatorController_AddParameter(&app, c, "", PARAM_INT), -1);
    EXPECT_EQ(AnimatorController_AddParameter(&app, c, nullptr, PARAM_INT), -1);
    // A new layer starts with weight 0.
    EXPECT_EQ(AnimatorController_AddLayer(&app, c, "Ust"), 1);
    EXPECT_EQ(Layer(c, 1)->weight, 0);
    uint32_t revision = Get(c)->revision;
    // Removing layer 0, layer 2 (out of range) or parameter 1 (out of range) changes nothing: two
    // layers and the same revision remain.
    AnimatorController_RemoveLayer(&app, c, 0);
    AnimatorController_RemoveLayer(&app, c, 2);
    AnimatorController_RemoveParameter(&app, c, 1);
    EXPECT_EQ(Get(c)->revision, revision);
    EXPECT_EQ(Get(c)->layer_count, 2);

    // Each edit acts on what the earlier ones made in layer 1. State "A" is 0 and the new machine
    // is 1; the transition from -1 to state 0 is what gets the "Yon" condition. Tree 0, its child
    // and "Hiz" (parameter 0) are the items removed later.
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"parameter", [&] { AnimatorController_AddParameter(&app, c, "Yon", PARAM_FLOAT); }},
        {"state", [&] { AnimatorController_AddState(&app, c, 1, "A", 0); }},
        {"machine", [&] { AnimatorController_AddStateMachine(&app, c, 1, 0, nullptr); }},
        {"move state", [&] { AnimatorController_MoveState(&app, c, 1, 0, 1); }},
        {"move machine", [&] { AnimatorController_MoveStateMachine(&app, c, 1, 1, 0); }},
        {"transition", [&] { AnimatorController_AddTransition(&app, c, 1, -1, 0); }},
        {"condition", [&] { AnimatorController_AddCondition(&app, c, 1, 0, "Yon", CONDITION_LESS, 2); }},
        {"tree", [&] { AnimatorController_AddBlendTree(&app, c, "", BLEND_1D); }},
        {"child", [&] { AnimatorController_AddBlendChild(&app, c, 0, 0, -1); }},
        {"remove child", [&] { AnimatorController_RemoveBlendChild(&app, c, 0, 0); }},
        {"remove transition", [&] { AnimatorController_RemoveTransition(&app, c, 1, 0); }},
        {"remove parameter", [&] { AnimatorController_RemoveParameter(&app, c, 0); }},
        {"remove layer", [&] { AnimatorController_RemoveLayer(&app, c, 1); }},
        {"changed", [&] { AnimatorController_Changed(&app, c); }},
    };
    for (const auto& [name, edit] : edits) {
        uint32_t before = Get(c)->revision;
        edit();
        EXPECT_EQ(Get(c)->revision, before + 1) << name;
    }
    EXPECT_STREQ(Get(c)->blend_trees[0].name, "Karisim Agaci");
    EXPECT_EQ(Get(c)->layer_count, 1);
    EXPECT_EQ(AnimatorController_AddLayer(&app, 0, "x"), -1);
    // MoveState returns 0 when nothing moves; layer 0 has no state 0 at this point.
    EXPECT_EQ(AnimatorController_MoveState(&app, c, 0, 0, 0), 0);
}

TEST_F(ControllerEditingTest, RemovingAStateRenumbersTheRest) {
    for (int i = 0; i < 5; i++) AnimatorController_AddState(&app, c, 0, nullptr, 0);
    Layer(c)->default_state = 4;
    const std::pair<int32_t, int32_t> made[] = {{2, 3}, {1, 2}, {4, 3}, {-1, 4}, {0, 1}};
    for (const auto& [from, to] : made) ASSERT_GE(AnimatorController_AddTransition(&app, c, 0, from, to), 0);
    // Removing state 2 drops the two transitions that touch it. Higher indices shift down by one,
    // so {4, 3} becomes {3, 2} and {-1, 4} becomes {-1, 3}, while negative sources stay. The
    // default moves from 4 to 3.
    AnimatorController_RemoveState(&app, c, 0, 2);
    EXPECT_EQ(Transitions(), (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {-1, 3}, {0, 1}}));
    EXPECT_EQ(Layer(c)->default_state, 3);
    EXPECT_EQ(Layer(c)->state_count, 4);
    AnimatorController_RemoveState(&app, c, 0, 3);  // the default: the lowest root state takes over
    EXPECT_EQ(Layer(c)->default_state, 0);
    while (Layer(c)->state_count) AnimatorController_RemoveState(&app, c, 0, 0);
    EXPECT_EQ(Layer(c)->default_state, -1);
}

TEST_F(ControllerEditingTest, MachinesMoveAndRemove) {
    int32_t one = AnimatorController_AddStateMachine(&app, c, 0, 0, "Bir");
    int32_t two = AnimatorController_AddStateMachine(&app, c, 0, one, "Iki");
    int32_t three = AnimatorController_AddStateMachine(&app, c, 0, 0, "Uc");
    ASSERT_EQ(three, 3);
    EXPECT_EQ(Layer(c)->machines[1].positions[0], 330);
    // A machine cannot move into itself or into its own child; both calls return 0. Moving to the
    // root or back under "Bir" returns 1.
    EXPECT_EQ(AnimatorController_MoveStateMachine(&app, c, 0, one, two), 0);  // into its own child
    EXPECT_EQ(AnimatorController_MoveStateMachine(&app, c, 0, one, one), 0);
    EXPECT_EQ(AnimatorController_MoveStateMachine(&app, c, 0, two, 0), 1);
    EXPECT_EQ(AnimatorController_MoveStateMachine(&app, c, 0, two, one), 1);

    int32_t root = AnimatorController_AddState(&app, c, 0, "Kok", 0);
    int32_t in_two = AnimatorController_AddStateIn(&app, c, 0, two, "Derin", 0);
    int32_t in_three = AnimatorController_AddStateIn(&app, c, 0, three, "Ucte", 0);
    // -101, -102 and -103 refer to machines one, two and three.
    AnimatorController_AddTransition(&app, c, 0, root, -101);
    AnimatorController_AddTransition(&app, c, 0, -102, root);
    AnimatorController_AddTransition(&app, c, 0, root, -103);
    AnimatorController_AddTransition(&app, c, 0, in_three, -3);
    AnimatorController_AddTransitionIn(&app, c, 0, two, root, root);  // owned by a removed machine
    AnimatorBehaviour slots[2] = {};
    slots[0].state = -1;
    slots[0].machine = two;
    slots[1].state = -1;
    slots[1].machine = three;
    AnimatorLayer* layer = Layer(c);
    // Behaviours are attached by hand with malloc, with count and capacity both 2, one on machine
    // two and one on machine three.
    layer->behaviours = static_cast<AnimatorBehaviour*>(malloc(sizeof slots));
    memcpy(layer->behaviours, slots, sizeof slots);
    layer->behaviour_count = layer->behaviour_capacity = 2;
    (void)in_two;

    // Removing "Bir" also removes its child "Iki" and the state inside it. "Uc" becomes machine 1,
    // so in_three's state, its machine default, the transition it owns and its behaviour now point
    // to 1. Transitions to or from the removed machines, and the one owned by two, are dropped;
    // the reference -103 becomes -101.
    AnimatorController_RemoveStateMachine(&app, c, 0, one);
    layer = Layer(c);
    ASSERT_EQ(layer->machine_count, 1);
    EXPECT_STREQ(layer->machines[0].name, "Uc");
    EXPECT_EQ(layer->state_count, 2);
    EXPECT_EQ(layer->states[1].machine, 1);
    EXPECT_EQ(layer->machines[0].default_state, 1);
    EXPECT_EQ(Transitions(), (std::vector<std::pair<int32_t, int32_t>>{{0, -101}, {1, -3}}));
    EXPECT_EQ(layer->transitions[1].machine, 1);
    ASSERT_EQ(layer->behaviour_count, 1);
    EXPECT_EQ(layer->behaviours[0].machine, 1);
}

// Only some source and destination kinds combine. Transitions from -1 get a duration of 0.25,
// those from states get an exit time as well, and those from -2 or a machine reference get
// neither. All of them share an exit time of 0.75, a fixed duration and ordered interruption.
TEST_F(ControllerEditingTest, TransitionsFromEachKindOfSource) {
    AnimatorController_AddState(&app, c, 0, "A", 0);
    AnimatorController_AddState(&app, c, 0, "B", 0);
    int32_t m = AnimatorController_AddStateMachine(&app, c, 0, 0, nullptr);
    struct TransitionCase {
        int32_t source, destination;
        bool made;
        uint8_t has_exit_time;
        float duration;
    };
    const TransitionCase cases[] = {
        {-2, 0, true, 0, 0},       {-1, 1, true, 0, 0.25f},    {0, -3, true, 1, 0.25f},  {0, 1, true, 1, 0.25f},
        {-100 - m, 0, true, 0, 0}, {-1, -3, false, 0, 0},      {-2, -3, false, 0, 0},    {-100, 0, false, 0, 0},
        {0, -1, false, 0, 0},      {0, -2, false, 0, 0},       {0, -100, false, 0, 0},   {2, 0, false, 0, 0},
        {0, -102, false, 0, 0},    {-3, 0, false, 0, 0},
    };
    for (const TransitionCase& t : cases) {
        int32_t index = AnimatorController_AddTransition(&app, c, 0, t.source, t.destination);
        EXPECT_EQ(index >= 0, t.made) << t.source << " -> " << t.destination;
        if (index < 0) continue;
        const AnimatorTransition& made = Layer(c)->transitions[index];
        EXPECT_EQ(made.has_exit_time, t.has_exit_time) << t.source;
        EXPECT_EQ(made.duration, t.duration) << t.source;
        EXPECT_EQ(made.exit_time, 0.75f);
        EXPECT_EQ(made.fixed_duration, 1);
        EXPECT_EQ(made.ordered_interruption, 1);
    }
    // Transition 0 (from -2 to state 0) takes eight conditions, and the ninth is refused with -1.
    for (int i = 0; i < 8; i++) EXPECT_EQ(AnimatorController_AddCondition(&app, c, 0, 0, "p", 0, 0), i);
    EXPECT_EQ(AnimatorController_AddCondition(&app, c, 0, 0, "p", 0, 0), -1);
}

TEST_F(ControllerEditingTest, BlendTreesTakeParametersAndPlaceChildren) {
    AnimatorController_AddParameter(&app, c, "Speed", PARAM_FLOAT);
    AnimatorController_AddParameter(&app, c, "Grounded", PARAM_BOOL);
    AnimatorController_AddParameter(&app, c, "Direction", PARAM_FLOAT);
    // The tree's x takes the first float parameter and its y the next float, skipping the bool
    // "Grounded".
    int32_t tree = AnimatorController_AddBlendTree(&app, c, "Hareket", BLEND_2D_SIMPLE_DIRECTIONAL);
    const BlendTree* t = &Get(c)->blend_trees[tree];
    EXPECT_STREQ(t->parameter_x, "Speed");
    EXPECT_STREQ(t->parameter_y, "Direction");
    // Children of this tree type get thresholds 0, 1, 2 and positions (0, 0), then the unit vector
    // at 45 degrees, then (1, 0).
    const float expected[3][3] = {{0, 0, 0}, {1, 0.707107f, 0.707107f}, {2, 1, 0}};
    for (int i = 0; i < 3; i++) EXPECT_EQ(AnimatorController_AddBlendChild(&app, c, tree, 0, -1), i);
    t = &Get(c)->blend_trees[tree];
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t->children[i].threshold, expected[i][0]);
        EXPECT_NEAR(t->children[i].position[0], expected[i][1], 1e-5f);
        EXPECT_NEAR(t->children[i].position[1], expected[i][2], 1e-5f);
        EXPECT_EQ(t->children[i].time_scale, 1);
    }
    // Tree 5 does not exist.
    EXPECT_EQ(AnimatorController_AddBlendChild(&app, c, 5, 0, -1), -1);
    // A controller with no parameters still makes a tree at index 0 when the name is null.
    int32_t lone = AnimatorController_AddBlendTree(&app, AnimatorController_Create(&app), nullptr, BLEND_1D);
    EXPECT_EQ(lone, 0);
}

}  // namespace
