/*
 * Checks the curve and gradient evaluators, the min/max wrappers that choose among a constant, two
 * constants, curves or gradients by mode and a random fraction r, the seeded random fraction, and
 * the text writer and reader for min/max curves and gradients. Helpers build zeroed curves and a
 * red-to-blue gradient, so whole structs can be compared with memcmp after a round trip.
 * Degenerate input must give a finite or fixed answer and stay inside the eight key slots: NaN
 * times, unsorted keys, counts past eight and null pointers. The reader must either take a whole
 * value or leave its target byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "world/curves/curves.h"

namespace {

// A quiet NaN, fed in as a time and as key times to probe how the evaluators handle it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

Curve MakeCurve(std::initializer_list<CurveKey> keys) {
    Curve curve;
    // Zeroing the whole struct, padding included, leaves unused key slots at zero and makes memcmp
    // comparisons in the round-trip tests meaningful.
    memset(&curve, 0, sizeof curve);
    // Keys are stored in the given order without sorting, so tests can build unsorted or NaN-timed
    // curves on purpose.
    for (const CurveKey& k : keys) curve.keys[curve.key_count++] = k;
    return curve;
}

// Red at time 0 and blue at time 1, with alpha rising from 0 to 1. A blend at t = 0.25 is
// therefore (0.75, 0, 0.25, 0.25).
Gradient RedToBlue(int32_t mode) {
    Gradient g;
    memset(&g, 0, sizeof g);
    g.mode = mode;
    g.color_key_count = 2;
    g.color_times[0] = 0.0f;
    g.colors[0][0] = 1.0f;
    g.color_times[1] = 1.0f;
    g.colors[1][2] = 1.0f;
    g.alpha_key_count = 2;
    g.alpha_times[0] = 0.0f;
    g.alphas[0] = 0.0f;
    g.alpha_times[1] = 1.0f;
    g.alphas[1] = 1.0f;
    return g;
}

void ExpectColor(const float got[4], float r, float g, float b, float a) {
    // EXPECT_FLOAT_EQ allows a few units in the last place, so each channel is compared with that
    // tolerance and not exactly.
    EXPECT_FLOAT_EQ(got[0], r);
    EXPECT_FLOAT_EQ(got[1], g);
    EXPECT_FLOAT_EQ(got[2], b);
    EXPECT_FLOAT_EQ(got[3], a);
}

}  // namespace

TEST(Curves, HermiteCurveWorkedValues) {
    Curve c = MakeCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    // With zero tangents the value follows 3s² − 2s³. At s = 0.25 that is 0.1875 − 0.03125 =
    // 0.15625, and at s = 0.5 it is 0.5.
    EXPECT_FLOAT_EQ(Curve_Evaluate(&c, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(Curve_Evaluate(&c, 0.25f), 0.15625f);
    // Times outside the keys clamp to the first or last key's value, and the check is exact.
    EXPECT_EQ(Curve_Evaluate(&c, -3.0f), 0.0f);
    EXPECT_EQ(Curve_Evaluate(&c, 7.0f), 1.0f);
    // Straight line with tangent 1.
    Curve line = MakeCurve({{0, 0, 1, 1}, {2, 2, 1, 1}});
    // Keys two units apart with slope 1 at both ends must give the straight line, so t = 0.5 reads
    // 0.5.
    EXPECT_FLOAT_EQ(Curve_Evaluate(&line, 0.5f), 0.5f);
}

TEST(Curves, DegenerateCurvesStayInsideTheirKeys) {
    Curve empty = MakeCurve({});
    EXPECT_EQ(Curve_Evaluate(&empty, 0.5f), 0.0f);
    // A negative count is treated like an empty curve.
    empty.key_count = -4;
    EXPECT_EQ(Curve_Evaluate(&empty, 0.5f), 0.0f);
    Curve one = MakeCurve({{0.3f, 4.0f, 0, 0}});
    // A single key gives its value at any time, even far past its own time.
    EXPECT_EQ(Curve_Evaluate(&one, 99.0f), 4.0f);

    Curve nine = MakeCurve({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}, {4, 4, 0, 0},
                            {5, 5, 0, 0}, {6, 6, 0, 0}, {7, 7, 0, 0}});
    nine.key_count = 9;  // counts as 8
    EXPECT_EQ(Curve_Evaluate(&nine, 100.0f), 7.0f);
    // 6.5 lies between the keys at 6 and 7, so the ninth slot is never read.
    EXPECT_FLOAT_EQ(Curve_Evaluate(&nine, 6.5f), 6.5f);
    // A huge count is clamped to eight as well, so past the end the last real key's value, 7,
    // comes back.
    nine.key_count = 1000000;
    EXPECT_EQ(Curve_Evaluate(&nine, 100.0f), 7.0f);

    Curve c = MakeCurve({{0, 2, 0, 0}, {1, 3, 0, 0}});
    // A NaN time yields the first key's value.
    EXPECT_EQ(Curve_Evaluate(&c, kNaN), 2.0f);
    Curve steep = MakeCurve({{0, 2, 0, 0}, {1e-8f, 5, 0, 0}, {1, 3, 0, 0}});
    EXPECT_EQ(Curve_Evaluate(&steep, 5e-9f), 5.0f);  // segment too short: right value
    // An infinite tangent must not spread into the result, which falls back to the left key's
    // value 2.
    Curve bad_tangent = MakeCurve({{0, 2, 0, INFINITY}, {1, 3, 0, 0}});
    EXPECT_EQ(Curve_Evaluate(&bad_tangent, 0.5f), 2.0f);
    // Key times run 0, 5, 2, 3. Only a finite result is required here, not a particular value.
    Curve unsorted = MakeCurve({{0, 1, 0, 0}, {5, 2, 0, 0}, {2, 3, 0, 0}, {3, 4, 0, 0}});
    for (float t : {0.5f, 1.0f, 2.5f, 2.9f}) EXPECT_TRUE(std::isfinite(Curve_Evaluate(&unsorted, t)));
    Curve nan_times = MakeCurve({{kNaN, 1, 0, 0}, {kNaN, 2, 0, 0}, {kNaN, 3, 0, 0}});
    Curve_Evaluate(&nan_times, 0.5f);  // no answer to check: it must only stay in bounds
    // A null curve evaluates to 0.
    EXPECT_EQ(Curve_Evaluate(nullptr, 0.5f), 0.0f);
}

TEST(Curves, GradientBlendAndFixed) {
    float c[4];
    Gradient fixed = RedToBlue(GRADIENT_FIXED);
    // GRADIENT_FIXED gives red at exactly t = 0, and any later time, even past the last key, gives
    // blue with alpha 1. No blending happens in between.
    Gradient_Evaluate(c, &fixed, 0.0f);
    ExpectColor(c, 1, 0, 0, 0);
    for (float t : {1e-6f, 0.3f, 1.0f, 5.0f}) {
        Gradient_Evaluate(c, &fixed, t);
        ExpectColor(c, 0, 0, 1, 1);
    }
    Gradient blend = RedToBlue(GRADIENT_BLEND);
    Gradient_Evaluate(c, &blend, 0.25f);
    ExpectColor(c, 0.75f, 0, 0.25f, 0.25f);
    // Before the first key the blend clamps to the first color and alpha.
    Gradient_Evaluate(c, &blend, -1.0f);
    ExpectColor(c, 1, 0, 0, 0);

    Gradient none;
    memset(&none, 0, sizeof none);
    // A gradient with no keys evaluates to opaque white.
    Gradient_Evaluate(c, &none, 0.5f);
    ExpectColor(c, 1, 1, 1, 1);
}

TEST(Curves, DegenerateGradientsStayInsideTheirKeys) {
    float c[4];
    Gradient g = RedToBlue(GRADIENT_BLEND);
    // A NaN time gives the first keys' color and alpha.
    Gradient_Evaluate(c, &g, kNaN);
    ExpectColor(c, 1, 0, 0, 0);
    g.color_key_count = 9;
    g.alpha_key_count = 100;
    // Color and alpha counts over eight are clamped independently, and only a finite result is
    // checked.
    Gradient_Evaluate(c, &g, 2.0f);  // counts as 8: the last of them
    EXPECT_TRUE(std::isfinite(c[0]));
    Gradient unsorted = RedToBlue(GRADIENT_BLEND);
    unsorted.color_times[0] = 0.9f;
    unsorted.color_times[1] = 0.1f;
    // With color times 0.9 then 0.1, each channel need only stay within [0, 1].
    for (float t : {0.0f, 0.5f, 0.95f, 1.0f}) {
        Gradient_Evaluate(c, &unsorted, t);
        for (float v : c) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << t;
    }
    Gradient nan_keys = RedToBlue(GRADIENT_BLEND);
    nan_keys.color_times[0] = kNaN;
    nan_keys.alpha_times[1] = kNaN;
    // NaN color and alpha times are exercised with nothing checked beyond completing the call.
    for (float t : {0.0f, 0.5f, 2.0f}) Gradient_Evaluate(c, &nan_keys, t);
    Gradient tight = RedToBlue(GRADIENT_BLEND);
    tight.color_times[1] = 1e-8f;
    // Color keys 1e-8 apart give the right key's color, blue. Alpha keeps its own 0..1 keys, so it
    // blends to 5e-9.
    Gradient_Evaluate(c, &tight, 5e-9f);
    ExpectColor(c, 0, 0, 1, 5e-9f);
}

TEST(Curves, MinMaxModes) {
    MinMaxCurve m = MinMaxCurve_Constant(3.0f);
    // A constant ignores both t and r.
    EXPECT_EQ(MinMaxCurve_Evaluate(&m, 0.7f, 0.9f), 3.0f);
    m.mode = MINMAX_CURVE_TWO_CONSTANTS;
    m.min = 1.0f;
    m.max = 5.0f;
    // Two constants are blended by r: 1 + 0.25 × (5 − 1) = 2.
    EXPECT_FLOAT_EQ(MinMaxCurve_Evaluate(&m, 0.0f, 0.25f), 2.0f);
    m.mode = MINMAX_CURVE_CURVE;
    m.multiplier = 2.0f;
    m.max_curve = MakeCurve({{0, 0, 0, 0}, {1, 1, 0, 0}});
    m.min_curve = MakeCurve({{0, 1, 0, 0}, {1, 1, 0, 0}});
    // CURVE mode reads max_curve and scales it by the multiplier: 0.5 × 2 = 1. min_curve is left
    // unread.
    EXPECT_FLOAT_EQ(MinMaxCurve_Evaluate(&m, 0.5f, 0.0f), 1.0f);
    m.mode = MINMAX_CURVE_TWO_CURVES;
    EXPECT_FLOAT_EQ(MinMaxCurve_Evaluate(&m, 0.5f, 0.5f), 1.5f);  // (1 + 0.5*(0.5-1)) * 2
    m.mode = 17;
    // An unknown mode still yields a value, here 5, the same as max.
    EXPECT_EQ(MinMaxCurve_Evaluate(&m, 0.5f, 0.5f), 5.0f);

    MinMaxCurve p = ParticleCurve_Default(0.25f);
    EXPECT_EQ(p.mode, MINMAX_CURVE_CURVE);
    // The default particle curve uses CURVE mode, and its value at t = 0.5 is pinned at 0.625.
    EXPECT_FLOAT_EQ(MinMaxCurve_Evaluate(&p, 0.5f, 0.0f), 0.625f);

    float c[4];
    MinMaxGradient g = MinMaxGradient_Color(0.2f, 0.4f, 0.6f, 0.8f);
    // A single color ignores both t and r.
    MinMaxGradient_Evaluate(c, &g, 0.5f, 0.5f);
    ExpectColor(c, 0.2f, 0.4f, 0.6f, 0.8f);
    g.mode = MINMAX_GRADIENT_GRADIENT;
    // MinMaxGradient_Color's gradients hold white, opaque keys (see the text written in the last
    // test), so GRADIENT mode reads white.
    MinMaxGradient_Evaluate(c, &g, 0.5f, 0.5f);
    ExpectColor(c, 1, 1, 1, 1);
    g.mode = MINMAX_GRADIENT_TWO_COLORS;
    g.min_color[0] = 0.0f;
    g.max_color[0] = 1.0f;
    // Two colors are blended by r: a red channel from 0 to 1 at r = 0.25 gives 0.25.
    MinMaxGradient_Evaluate(c, &g, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(c[0], 0.25f);
    g.min_gradient = RedToBlue(GRADIENT_BLEND);
    g.max_gradient = RedToBlue(GRADIENT_FIXED);
    g.mode = MINMAX_GRADIENT_TWO_GRADIENTS;
    // At t = 0.5 the blend gives (0.5, 0, 0.5, 0.5) and the fixed gradient gives blue (0, 0, 1,
    // 1). r = 0.5 averages these to (0.25, 0, 0.75, 0.75).
    MinMaxGradient_Evaluate(c, &g, 0.5f, 0.5f);
    ExpectColor(c, 0.25f, 0, 0.75f, 0.75f);
    g.mode = MINMAX_GRADIENT_RANDOM_COLOR;  // the max gradient at r
    // t = 0.9 plays no part here. The fixed gradient read at r = 0 is red with alpha 0.
    MinMaxGradient_Evaluate(c, &g, 0.9f, 0.0f);
    ExpectColor(c, 1, 0, 0, 0);
}

TEST(Curves, SeededRandomIsStableAndBelowOne) {
    MinMaxCurve m = MinMaxCurve_Constant(0.0f);
    m.mode = MINMAX_CURVE_TWO_CONSTANTS;
    m.min = 0.0f;
    m.max = 1.0f;
    // The seeds include 0 and the largest uint32, and 64 salts are tried for each seed.
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        for (uint32_t salt = 0; salt < 64; salt++) {
            float r = MinMax_RandomFraction(seed, salt);
            EXPECT_GE(r, 0.0f);
            // The fraction must lie in [0, 1), never reaching 1.
            EXPECT_LT(r, 1.0f);
            EXPECT_EQ(MM(&m, 0.3f, seed, salt), MM(&m, 0.9f, seed, salt));
            EXPECT_FLOAT_EQ(MM(&m, 0.0f, seed, salt), r);
        }
    }
    // Two neighbouring salts under one seed must give different fractions.
    EXPECT_NE(MinMax_RandomFraction(1, 2), MinMax_RandomFraction(1, 3));
}

TEST(Curves, TextFormRoundTripsBitForBit) {
    MinMaxCurve m;
    memset(&m, 0, sizeof m);
    m.mode = 2;
    m.min = 1.0f / 3.0f;
    // These values need every bit of a float to survive: a repeating third, a tiny negative, a
    // large multiplier, −0.0 and 3e20. Text that rounds would fail the memcmp.
    m.max = -1e-30f;
    m.multiplier = 123456.789f;
    m.min_curve = MakeCurve({{0, 0.1f, -0.0f, 3e20f}, {0.5f, 1.0f / 7.0f, 2, 3}});
    for (int i = 0; i < 8; i++)
        m.max_curve.keys[i] = {i / 7.0f, std::sqrt((float)i), -i * 0.1f, 1e-7f * i};
    m.max_curve.key_count = 8;
    char text[2048];
    ASSERT_EQ(MinMaxCurve_ToText(&m, text, sizeof text), 1);
    MinMaxCurve back;
    // Filling the target with 0xCD shows the reader writes every byte, including unused key slots,
    // which must come back as zero.
    memset(&back, 0xCD, sizeof back);
    ASSERT_EQ(MinMaxCurve_FromText(&back, text), 1) << text;
    MinMaxCurve expected = m;  // unused keys come back zeroed
    EXPECT_EQ(memcmp(&back, &expected, sizeof back), 0) << text;

    MinMaxGradient g = MinMaxGradient_Color(0.1f, 0.2f, 0.3f, 0.4f);
    g.mode = 3;
    g.min_gradient = RedToBlue(GRADIENT_FIXED);
    for (int i = 0; i < 8; i++) {
        g.max_gradient.color_times[i] = i / 8.0f;
        g.max_gradient.colors[i][1] = 1.0f / (float)(i + 3);
        g.max_gradient.alpha_times[i] = i / 9.0f;
        g.max_gradient.alphas[i] = 0.01f * i;
    }
    g.max_gradient.color_key_count = g.max_gradient.alpha_key_count = 8;
    ASSERT_EQ(MinMaxGradient_ToText(&g, text, sizeof text), 1);
    MinMaxGradient gback;
    memset(&gback, 0xCD, sizeof gback);
    ASSERT_EQ(MinMaxGradient_FromText(&gback, text), 1) << text;
    // The gradient round trip is also compared byte for byte, with one gradient filling all eight
    // color and alpha keys.
    EXPECT_EQ(memcmp(&gback, &g, sizeof g), 0) << text;
}

TEST(Curves, TextReaderRejectsBadNumbersAndKeepsTheValue) {
    MinMaxCurve m = MinMaxCurve_Constant(9.0f);
    // Read in order: mode 3, min 1, max 2, multiplier 1, then a key count of 0 for each curve.
    ASSERT_EQ(MinMaxCurve_FromText(&m, "3 1 2 1 0 0"), 1);
    EXPECT_EQ(m.mode, 3);
    EXPECT_EQ(m.min, 1.0f);
    EXPECT_EQ(m.max, 2.0f);
    EXPECT_EQ(m.min_curve.key_count, 0);
    EXPECT_EQ(m.max_curve.key_count, 0);
    // Leading spaces and trailing words after a complete value are accepted.
    EXPECT_EQ(MinMaxCurve_FromText(&m, "  3 1 2 1 0 0 trailing words"), 1);
    const MinMaxCurve before = m;
    for (const char* bad : {"4 1 2 1 0 0", "1.5 1 2 1 0 0", "-1 1 2 1 0 0", "3 1 2 1 9 0",
                            "3 1 2 1 0", "3 1 nan 1 0 0", "3 1 inf 1 0 0", "", "x",
                            "3 1 2 1 1 0 0 0", "3 1 2 1 0 1 0 0 0 zz"}) {
        // Each of these is rejected: a mode of 4, a fractional or negative mode, a key count of 9,
        // a missing field, NaN or infinity, empty or non-numeric text, and keys cut short or
        // ending in a non-number.
        EXPECT_EQ(MinMaxCurve_FromText(&m, bad), 0) << bad;
        // A rejected text must leave the earlier value untouched.
        EXPECT_EQ(memcmp(&m, &before, sizeof m), 0) << bad;
    }
    EXPECT_EQ(MinMaxCurve_FromText(nullptr, "0 0 0 0 0 0"), 0);
    EXPECT_EQ(MinMaxCurve_FromText(&m, nullptr), 0);

    MinMaxGradient g = MinMaxGradient_Color(1, 1, 1, 1);
    // Mode 4, a min and a max color, then two keyless gradients, the second with mode 1.
    const char* good = "4 0 0 0 0 1 1 1 1 0 0 0 1 0 0 0";
    ASSERT_EQ(MinMaxGradient_FromText(&g, good), 1);
    EXPECT_EQ(g.mode, 4);
    EXPECT_EQ(g.max_gradient.mode, 1);
    const MinMaxGradient gbefore = g;
    for (const char* bad : {"5 0 0 0 0 1 1 1 1 0 0 0 0 0 0", "0 0 0 0 0 1 1 1 1 2 0 0 0 0 0",
                            "0 0 0 0 0 1 1 1 1 0 9 0 0 0 0", "0 0 0 0 0 1 1 1 1 0 0 0 0 0"}) {
        // Rejected: a mode of 5, a gradient mode of 2, a color key count of 9, and a text one
        // number short.
        EXPECT_EQ(MinMaxGradient_FromText(&g, bad), 0) << bad;
        EXPECT_EQ(memcmp(&g, &gbefore, sizeof g), 0) << bad;
    }
}

TEST(Curves, TextWriterStopsAtWholePieces) {
    MinMaxCurve m = MinMaxCurve_Constant(0.5f);
    char full[512];
    ASSERT_EQ(MinMaxCurve_ToText(&m, full, sizeof full), 1);
    // Mode 0, min and max 0.5, multiplier 1, then each curve as a count of 2 with four numbers per
    // key. Both curves are flat at 1 from time 0 to 1.
    EXPECT_STREQ(full, "0 0.5 0.5 1 2 0 1 0 0 1 1 0 0 2 0 1 0 0 1 1 0 0");
    char small[11];
    memset(small, '#', sizeof small);
    // The first piece is 11 characters, and with its NUL it needs 12 bytes. With only 11 the
    // writer writes nothing and returns 0.
    EXPECT_EQ(MinMaxCurve_ToText(&m, small, sizeof small), 0);
    EXPECT_STREQ(small, "");  // the first piece ("0 0.5 0.5 1") does not fit with its NUL
    char cut[16];
    EXPECT_EQ(MinMaxCurve_ToText(&m, cut, sizeof cut), 0);
    // 16 bytes hold "0 0.5 0.5 1 2" (13 characters), but the key that follows does not fit, so the
    // output stops at the last whole piece.
    EXPECT_STREQ(cut, "0 0.5 0.5 1 2");
    // A zero size or a null curve also returns 0.
    EXPECT_EQ(MinMaxCurve_ToText(&m, cut, 0), 0);
    EXPECT_EQ(MinMaxCurve_ToText(nullptr, cut, sizeof cut), 0);
    m.min_curve.key_count = 12;  // written clamped to 8
    ASSERT_EQ(MinMaxCurve_ToText(&m, full, sizeof full), 1);
    MinMaxCurve back;
    ASSERT_EQ(MinMaxCurve_FromText(&back, full), 1);
    // Reading the clamped text back gives exactly eight keys.
    EXPECT_EQ(back.min_curve.key_count, 8);

    MinMaxGradient g = MinMaxGradient_Color(1, 0, 0, 1);
    ASSERT_EQ(MinMaxGradient_ToText(&g, full, sizeof full), 1);
    // The color is written as min and max. Each gradient is then written as mode 0, two white
    // color keys and two opaque alpha keys.
    EXPECT_STREQ(full,
                 "0 1 0 0 1 1 0 0 1 0 2 0 1 1 1 1 1 1 1 2 0 1 1 1 0 2 0 1 1 1 1 1 1 1 2 0 1 1 1");
}
