// Blend tree weights by kind, and the length of a tree.

#include <array>
#include <cmath>
#include <cstdio>

#include "animator_fixture.h"

namespace {

struct WeightCase {
    int32_t kind;
    // One table feeds both the 1D threshold and the 2D position of every child.
    std::vector<std::array<float, 2>> children;   // 1D: threshold in [0]; 2D: position
    float x, y;
    // Weights for BLEND_DIRECT. Empty means a null pointer is passed.
    std::vector<float> direct;
    std::vector<float> expected;
};

TEST(BlendTreeWeights, FollowTheTreeKind) {
    const std::vector<std::array<float, 2>> star = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const std::vector<std::array<float, 2>> ring = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // Worked cases for 1D. At 1.5, between thresholds 1 and 2, the weight is 0.5 each. Outside the
    // range, all weight goes to the nearest end. With unsorted thresholds 2, 0, 1 at 0.25, the
    // 0-to-1 pair gets 0.75 and 0.25 by child index. Equal thresholds give all weight to the
    // first, and NaN gives all zeros.
    const WeightCase cases[] = {
        {BLEND_1D, {{0, 0}, {1, 0}, {2, 0}}, 1.5f, 0, {}, {0, 0.5f, 0.5f}},
        {BLEND_1D, {{0, 0}, {1, 0}, {2, 0}}, -1, 0, {}, {1, 0, 0}},
        {BLEND_1D, {{0, 0}, {1, 0}, {2, 0}}, 5, 0, {}, {0, 0, 1}},
        {BLEND_1D, {{2, 0}, {0, 0}, {1, 0}}, 0.25f, 0, {}, {0, 0.75f, 0.25f}},   // unsorted thresholds
        {BLEND_1D, {{1, 0}, {1, 0}}, 1, 0, {}, {1, 0}},
        {BLEND_1D, {{0, 0}, {1, 0}}, NAN, 0, {}, {0, 0}},
        {BLEND_2D_FREEFORM_CARTESIAN, {{0, 0}, {1, 0}, {0, 1}}, 0.25f, 0.25f, {}, {0.6f, 0.2f, 0.2f}},
        {BLEND_2D_FREEFORM_DIRECTIONAL, star, 0.5f, 0, {}, {0.5f, 0.5f, 0, 0, 0}},
        {BLEND_2D_SIMPLE_DIRECTIONAL, star, 0.5f, 0, {}, {0.5f, 0.5f, 0, 0, 0}},
        {BLEND_2D_FREEFORM_DIRECTIONAL, ring, 1, 1, {}, {0.5f, 0.5f, 0, 0}},
        {BLEND_2D_SIMPLE_DIRECTIONAL, ring, 1, 1, {}, {0.5f, 0.5f, 0, 0}},
        {BLEND_DIRECT, {{0, 0}, {0, 0}}, 0, 0, {0.3f, 0.9f}, {0.3f, 0.9f}},
        {BLEND_DIRECT, {{0, 0}, {0, 0}}, 0, 0, {}, {0, 0}},
        {7, {{0, 0}, {1, 0}}, 0.5f, 0, {}, {0, 0}},
    };
    for (const WeightCase& k : cases) {
        std::vector<BlendTreeChild> children(k.children.size());
        for (size_t i = 0; i < children.size(); i++) {
            children[i].threshold = k.children[i][0];
            children[i].position[0] = k.children[i][0];
            children[i].position[1] = k.children[i][1];
        }
        BlendTree tree{};
        tree.kind = k.kind;
        tree.children = children.data();
        tree.child_count = int32_t(children.size());
        // Filled with -7 so that a child the call leaves unwritten fails the check.
        std::vector<float> weights(children.size(), -7);
        BlendTree_Weights(&tree, k.x, k.y, k.direct.empty() ? nullptr : k.direct.data(), weights.data());
        for (size_t i = 0; i < weights.size(); i++)
            EXPECT_NEAR(weights[i], k.expected[i], 1e-5f) << "kind " << k.kind << " at " << k.x << "," << k.y
                                                         << " child " << i;
    }
}

TEST_F(AnimatorTest, TreeLengthIsTheWeightedMeanOfItsChildrenOverTheirTimeScales) {
    struct Case {
        float scale;
        float length;
    };
    // Lengths are 1 s and 2 s at equal weights (x 0.5 between thresholds 0 and 1). Scale 1 gives
    // 0.5 × 1 + 0.5 × 2 = 1.5. Scale 2 halves the second child to 1 s, giving 0.5 × 1 + 0.5 × 1 =
    // 1.0.
    for (Case k : {Case{1, 1.5f}, Case{2, 1.0f}}) {
        int32_t c = AnimatorController_Create(&app);
        AnimatorController_AddParameter(&app, c, "x", PARAM_FLOAT);
        int32_t tree = AnimatorController_AddBlendTree(&app, c, "T", BLEND_1D);
        AnimatorController_AddBlendChild(&app, c, tree, Hold(1), -1);
        AnimatorController_AddBlendChild(&app, c, tree, Clip({{0, 1}, {2, 1}}), -1);
        BlendTree* t = &Get(c)->blend_trees[tree];
        // parameter_x names the float parameter the tree reads as its blend position.
        snprintf(t->parameter_x, sizeof t->parameter_x, "x");
        t->children[0].threshold = 0;
        t->children[1].threshold = 1;
        t->children[1].time_scale = k.scale;
        int32_t s = AnimatorController_AddState(&app, c, 0, "Move", 0);
        Get(c)->layers[0].states[s].blend_tree = tree;
        // Needed after the direct edits of the tree and the state, before an animator plays them.
        AnimatorController_Changed(&app, c);
        Entity e = Animated(c);
        Animator_SetFloat(&app, e, "x", 0.5f);
        // A zero-length step, so the reported length comes only from the blend.
        Animator_Update(&app, e, 0);
        AnimatorStateInfo info;
        ASSERT_EQ(Animator_GetCurrentState(&app, e, 0, &info), 1);
        EXPECT_NEAR(info.length, k.length, 1e-5f);
        EXPECT_EQ(info.loop, 1);
    }
}

TEST_F(AnimatorTest, TreesUseTheirFirst64ChildrenAndTheWeightCallAll) {
    int32_t c = AnimatorController_Create(&app);
    int32_t tree = AnimatorController_AddBlendTree(&app, c, "Wide", BLEND_1D);
    // Seventy children with no clip. The expected results below read their thresholds as 0 to 69.
    for (int i = 0; i < 70; i++) AnimatorController_AddBlendChild(&app, c, tree, 0, -1);
    std::vector<float> weights(70, -1);
    // Called directly on the tree, so the weight call covers every child, past the first 64, and x
    // 69 lands wholly on the last.
    BlendTree_Weights(&Get(c)->blend_trees[tree], 69, 0, nullptr, weights.data());
    EXPECT_EQ(weights[69], 1);   // thresholds 0..69: the last child
    EXPECT_EQ(weights[63], 0);
}

// A step that advances a tree state by its weights and then takes a
// transition consuming the trigger the tree blends by evaluates the tree at
// the consumed value.
TEST_F(AnimatorTest, ATreeBlendedByATriggerIsEvaluatedAfterTheTriggerIsConsumed) {
    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddParameter(&app, c, "go", PARAM_TRIGGER);
    int32_t tree = AnimatorController_AddBlendTree(&app, c, "T", BLEND_1D);
    AnimatorController_AddBlendChild(&app, c, tree, Hold(0), -1);
    AnimatorController_AddBlendChild(&app, c, tree, Hold(6), -1);
    // The tree blends by the trigger's value: 0 weights Hold(0) fully, and 1 would weight Hold(6)
    // fully.
    snprintf(Get(c)->blend_trees[tree].parameter_x, ANIM_TEXT_BYTES, "go");
    int32_t s = AnimatorController_AddState(&app, c, 0, "Move", 0);
    Get(c)->layers[0].states[s].blend_tree = tree;
    AnimatorController_Changed(&app, c);
    // A transition from the state to itself that consumes "go" when it fires.
    On(c, 0, s, s, "go");
    Entity e = Animated(c);
    Animator_Update(&app, e, 0);
    ASSERT_FLOAT_EQ(Value(e), 0);
    Animator_SetTrigger(&app, e, "go");
    // If the tree were evaluated before the trigger was consumed, the value would move toward 6.
    // It stays 0.
    Animator_Update(&app, e, 0.1f);
    EXPECT_EQ(Animator_GetBool(&app, e, "go"), 0);
    EXPECT_FLOAT_EQ(Value(e), 0);
}

}  // namespace
