// Curve evaluation, automatic tangents and sprite curves.

#include <gtest/gtest.h>

#include <vector>

#include "animation/curves/anim_curve.h"

namespace {

// A curve over its own copy of the keys, tangents made by the key modes.
struct TestCurve {
    std::vector<AnimKey> keys;
    AnimCurve curve{};
    TestCurve(std::vector<AnimKey> k, int32_t kind = ANIM_CURVE_FLOAT) : keys(std::move(k)) {
        curve.kind = kind;
        curve.keys = keys.data();
        curve.key_count = curve.key_capacity = int32_t(keys.size());
        AnimCurve_SortKeys(&curve);
        AnimCurve_UpdateTangents(&curve);
    }
    float At(float t) const { return AnimCurve_Evaluate(&curve, t); }
};

AnimKey Key(float time, float value, uint8_t in_mode = ANIM_TANGENT_AUTO, uint8_t out_mode = ANIM_TANGENT_AUTO) {
    AnimKey k{};
    k.time = time;
    k.value = value;
    k.in_mode = in_mode;
    k.out_mode = out_mode;
    return k;
}

AnimKey SpriteKey(float time, int32_t sprite) {
    AnimKey k = Key(time, 0, ANIM_TANGENT_CONSTANT, ANIM_TANGENT_CONSTANT);
    k.sprite = sprite;
    return k;
}

TEST(AnimCurve, TwoAutomaticKeysEaseInAndOut) {
    TestCurve c({Key(0, 0), Key(1, 10)});
    EXPECT_EQ(c.keys[0].out_tangent, 0);
    EXPECT_EQ(c.keys[1].in_tangent, 0);
    EXPECT_FLOAT_EQ(c.At(0.5f), 5);
    EXPECT_FLOAT_EQ(c.At(0.25f), 1.5625f);
    // Before the first and after the last key the end values hold.
    EXPECT_EQ(c.At(-3), 0);
    EXPECT_EQ(c.At(7), 10);
}

TEST(AnimCurve, AutomaticSlopes) {
    struct SlopeCase {
        std::vector<AnimKey> keys;
        float middle_slope;
    };
    const SlopeCase cases[] = {
        {{Key(0, 0), Key(1, 10), Key(2, 0)}, 0},   // a peak
        {{Key(0, 0), Key(1, 1), Key(2, 10)}, 3},   // centred slope 5, clamped to 3 x 1
        {{Key(0, 0), Key(1, 1), Key(2, 2)}, 1},    // straight: the centred slope itself
        {{Key(0, 0), Key(1, 0), Key(2, 5)}, 0},    // a flat side
        {{Key(0, 3), Key(1, 2), Key(2, -7)}, -3},  // falling, clamped with its sign
    };
    for (const SlopeCase& c : cases) {
        TestCurve curve(c.keys);
        EXPECT_FLOAT_EQ(curve.keys[1].in_tangent, c.middle_slope);
        EXPECT_FLOAT_EQ(curve.keys[1].out_tangent, c.middle_slope);
    }
}

TEST(AnimCurve, LinearAndFreeModes) {
    TestCurve linear({Key(0, 2, 0, ANIM_TANGENT_LINEAR), Key(2, 6, ANIM_TANGENT_LINEAR, 0)});
    for (float t : {0.25f, 0.5f, 1.0f, 1.5f}) EXPECT_NEAR(linear.At(t), 2 + 2 * t, 1e-5f) << t;

    AnimKey joined = Key(1, 0, ANIM_TANGENT_FREE, ANIM_TANGENT_FREE);
    joined.in_tangent = 4;
    joined.out_tangent = -2;
    AnimKey broken = joined;
    broken.broken = 1;
    TestCurve one({Key(0, 0), joined, Key(2, 0)});
    TestCurve two({Key(0, 0), broken, Key(2, 0)});
    EXPECT_EQ(one.keys[1].in_tangent, -2);
    EXPECT_EQ(two.keys[1].in_tangent, 4);
    EXPECT_EQ(two.keys[1].out_tangent, -2);
}

TEST(AnimCurve, ConstantStepsUpToButNotAtTheNextKey) {
    TestCurve c({Key(0, 1, 0, ANIM_TANGENT_CONSTANT), Key(1, 5), Key(2, 9, ANIM_TANGENT_CONSTANT, 0)});
    EXPECT_EQ(c.At(0.999f), 1);
    EXPECT_EQ(c.At(1.0f), 5);
    EXPECT_EQ(c.At(1.999f), 5);  // key 2's constant in mode steps the segment before it
    EXPECT_EQ(c.At(2.0f), 9);
    EXPECT_EQ(c.At(3.0f), 9);
}

TEST(AnimCurve, EqualTimesAndEmptyCurves) {
    TestCurve twin({Key(0, 0), Key(1, 3), Key(1, 8), Key(2, 8)});
    EXPECT_EQ(twin.At(1.0f), 8);  // the later of the two is found; the zero-length gap gives its value
    TestCurve none({});
    EXPECT_EQ(none.At(1), 0);
    EXPECT_EQ(AnimCurve_Evaluate(nullptr, 1), 0);
    EXPECT_EQ(AnimCurve_SpriteAt(nullptr, 1), 0);
    TestCurve single({Key(5, 4)});
    EXPECT_EQ(single.At(-1), 4);
    EXPECT_EQ(single.At(9), 4);
}

TEST(AnimCurve, KeysSortStably) {
    TestCurve c({Key(2, 20), Key(0, 0), Key(1, 10), Key(1, 11)});
    ASSERT_EQ(c.keys.size(), 4u);
    EXPECT_EQ(c.keys[0].value, 0);
    EXPECT_EQ(c.keys[1].value, 10);
    EXPECT_EQ(c.keys[2].value, 11);
    EXPECT_EQ(c.keys[3].value, 20);
}

TEST(AnimCurve, SpriteCurvesStepThroughKeyIndices) {
    TestCurve c({SpriteKey(0, 7), SpriteKey(0.5f, 8), SpriteKey(1, 9)}, ANIM_CURVE_SPRITE);
    struct SpriteCase {
        float time;
        float index;
        int32_t sprite;
    };
    const SpriteCase cases[] = {{-1, 0, 7}, {0, 0, 7}, {0.49f, 0, 7}, {0.5f, 1, 8}, {0.99f, 1, 8}, {5, 2, 9}};
    for (const SpriteCase& s : cases) {
        EXPECT_EQ(c.At(s.time), s.index) << s.time;
        EXPECT_EQ(AnimCurve_SpriteAt(&c.curve, s.time), s.sprite) << s.time;
    }
    // A float curve whose value is no key index shows no sprite.
    AnimKey far = Key(0, 40), near = Key(1, 0.5f), below = Key(2, -4);
    far.sprite = near.sprite = below.sprite = 5;
    TestCurve floats({far, near, below});
    EXPECT_EQ(AnimCurve_SpriteAt(&floats.curve, 0), 0);
    EXPECT_EQ(AnimCurve_SpriteAt(&floats.curve, 1), 5);
    EXPECT_EQ(AnimCurve_SpriteAt(&floats.curve, 2), 0);
}

}  // namespace
