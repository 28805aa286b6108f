// What the post chain computes on the CPU: bloom's pyramid, whether grading
// needs its lookup table, the grading and final constants, grain textures.
#include <cmath>
#include <string>
#include <vector>

#include "core/quality/quality.h"
#include "render/post/grading/color_grading.h"
#include "tests/common/allocation_failures.h"
#include "tests/post_processing/post_fixture.h"

namespace {

// 100×60 halves to a 50×30 base with 4 levels, or quarters to 25×15 with 3 when downscale is 1.
// 4×4 gives one level. At 1920×1080, max_iterations 1 still gives 2 levels and 20 gives 8.
TEST(PostConstants, BloomPlan) {
    struct Case {
        int w, h, downscale, max_iterations;
        int base_w, base_h, n;
    } cases[] = {
        {100, 60, 0, 6, 50, 30, 4},
        {100, 60, 1, 6, 25, 15, 3},
        {4, 4, 0, 6, 2, 2, 1},      // the prefiltered image alone
        {1920, 1080, 0, 1, 960, 540, 2},  // max_iterations below 2 counts as 2
        {1920, 1080, 0, 20, 960, 540, 8},
        {1, 1, 1, 6, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int bw, bh, n;
        Bloom_Plan(c.w, c.h, c.downscale, c.max_iterations, &bw, &bh, &n);
        EXPECT_EQ(bw, c.base_w) << c.w << "x" << c.h;
        EXPECT_EQ(bh, c.base_h) << c.w << "x" << c.h;
        EXPECT_EQ(n, c.n) << c.w << "x" << c.h;
    }
}

// Only the first five changes leave grading unneeded, tonemapping among them; each of the last six
// needs the lookup table.
TEST(PostConstants, GradingIsNeededOnlyOffNeutral) {
    struct Case {
        const char* name;
        void (*change)(VolumeStack*);
        int needed;
    } cases[] = {
        {"defaults", [](VolumeStack*) {}, 0},
        {"shadows_start", [](VolumeStack* s) { s->shadows_midtones_highlights.shadows_start = 0.2f; }, 0},
        {"split balance", [](VolumeStack* s) { s->split_toning.balance = 30.0f; }, 0},
        {"filter alpha", [](VolumeStack* s) { s->color_adjustments.color_filter[3] = 0.5f; }, 0},
        {"tonemapping", [](VolumeStack* s) { s->tonemapping.header.present = 1, s->tonemapping.mode = 2; }, 0},
        {"post_exposure", [](VolumeStack* s) { s->color_adjustments.post_exposure = 1.0f; }, 1},
        {"temperature", [](VolumeStack* s) { s->white_balance.temperature = 10.0f; }, 1},
        {"mixer", [](VolumeStack* s) { s->channel_mixer.mix[0][1] = 5.0f; }, 1},
        {"gain weight", [](VolumeStack* s) { s->lift_gamma_gain.gain[3] = 0.1f; }, 1},
        {"midtones", [](VolumeStack* s) { s->shadows_midtones_highlights.midtones[1] = 0.9f; }, 1},
        {"split highlights", [](VolumeStack* s) { s->split_toning.highlights[2] = 0.6f; }, 1},
    };
    for (const Case& c : cases) {
        VolumeStack s = DefaultStack();
        c.change(&s);
        EXPECT_EQ(Grading_Needed(&s), c.needed) << c.name;
    }
}

TEST(PostConstants, NeutralGradingConstants) {
    float balance[3];
    // Zero temperature and tint give a balance within 2e-3 of 1 in every channel.
    Grading_WhiteBalance(0.0f, 0.0f, balance);
    for (float b : balance) EXPECT_NEAR(b, 1.0f, 2e-3f);
    Grading_WhiteBalance(50.0f, 0.0f, balance);
    EXPECT_GT(balance[0], balance[2]);  // warmer: red up, blue down
    VolumeStack s = DefaultStack();
    LutConstants lut;
    // The default stack gives neutral lift 0, gamma 1, gain 1 and midtones 1, along with an
    // identity mixer entry.
    Grading_LutConstants(&s, &lut);
    EXPECT_FLOAT_EQ(lut.lut_params[0], 32.0f);
    EXPECT_FLOAT_EQ(lut.lut_params[3], 32.0f / 31.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(lut.lift[i], 0.0f, 1e-6f);
        EXPECT_NEAR(lut.gamma[i], 1.0f, 1e-6f);
        EXPECT_NEAR(lut.gain[i], 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(lut.midtones[i], 1.0f);
    }
    EXPECT_EQ(lut.hue_sat_con[1], 1.0f);
    EXPECT_EQ(lut.mix_g[1], 1.0f);
    EXPECT_EQ(lut.tonemap[0], 0.0f);
}

TEST(PostConstants, FinalConstants) {
    VolumeStack s = DefaultStack();
    s.color_adjustments.post_exposure = 1.0f;
    s.vignette.intensity = 0.5f;
    s.vignette.rounded = 1;
    s.film_grain.intensity = 0.5f;
    s.bloom.tint[0] = 0.0f;  // cyan tint
    s.bloom.intensity = 2.0f;
    FinalInputs in{};
    in.width = 1600;
    in.height = 900;
    in.bloom_ran = 1;
    in.grain_width = in.grain_height = 256;
    uint32_t seed = 1;
    PostConstants post{};
    FinalConstants f;
    // post_exposure 1 appears as 2 in lut[3]. The vignette uses the 1600/900 = 16/9 aspect, and
    // the grain tiles 1600/256 times across.
    Grading_FinalConstants(&s, &in, &seed, &post, &f);
    EXPECT_EQ(f.lut[3], 2.0f);
    EXPECT_FLOAT_EQ(f.vignette1[3], 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(f.vignette2[2], 1.5f);
    EXPECT_EQ(f.flags[3], 1.0f);
    EXPECT_FLOAT_EQ(f.grain2[0], 1600.0f / 256.0f);
    // The seed takes two steps of x·1664525 + 1013904223 per call; grain2[2] is the top 24 bits of
    // the first step divided by 2^24.
    uint32_t s1 = 1u * 1664525u + 1013904223u, s2 = s1 * 1664525u + 1013904223u;
    EXPECT_EQ(seed, s2);
    EXPECT_FLOAT_EQ(f.grain2[2], float(s1 >> 8) / 16777216.0f);
    // Cyan (0, 1, 1) has Rec. 709 luma 0.7151522 + 0.0721750, so intensity 2 divided by that luma
    // gives the tint, with red left at 0.
    float tint_luma = 0.7151522f + 0.0721750f;
    EXPECT_FLOAT_EQ(post.tint[1], 2.0f / tint_luma);
    EXPECT_EQ(post.tint[0], 0.0f);
    EXPECT_EQ(f.flags[1], 0.0f);  // no lens distortion

    // No grain texture, no grain; the seed stays.
    in.grain_width = in.grain_height = 0;
    Grading_FinalConstants(&s, &in, &seed, &post, &f);
    EXPECT_EQ(f.flags[3], 0.0f);
    EXPECT_EQ(seed, s2);
}

// Returns the RMS of the red channel around 0.5 in 0–1 units, after checking that each pixel's
// alpha equals its red.
double GrainRms(int type) {
    std::vector<uint8_t> px(GRAIN_SIZE * GRAIN_SIZE * 4);
    EXPECT_EQ(Grain_Pixels(type, px.data()), 1);
    double sum = 0.0;
    for (size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(px[i], px[i + 3]);
        double v = (px[i] / 255.0) - 0.5;
        sum += v * v;
    }
    return std::sqrt(sum / (GRAIN_SIZE * GRAIN_SIZE));
}

TEST(PostConstants, GrainTexturesKeepTheirRms) {
    // Types 0, 3 and 9 all stay near 0.18 RMS; types 10 and -1 return 0.
    for (int type : {0, 3, 9}) EXPECT_NEAR(GrainRms(type), 0.18, 0.005) << type;
    std::vector<uint8_t> px(GRAIN_SIZE * GRAIN_SIZE * 4);
    EXPECT_EQ(Grain_Pixels(10, px.data()), 0);
    EXPECT_EQ(Grain_Pixels(-1, px.data()), 0);
}

// Without memory a grain texture is refused (the chain then marks the type
// failed and draws without grain); it never throws out of the frame.
TEST(PostConstants, GrainWithoutMemoryIsRefused) {
    std::vector<uint8_t> expected(GRAIN_SIZE * GRAIN_SIZE * 4), px(expected.size());
    ASSERT_EQ(Grain_Pixels(9, expected.data()), 1);
    int refused = 0;
    // For each kind of failure, the n-th allocation is made to fail, for n = 0, 1 and so on. A
    // call that succeeds must still produce the reference bytes.
    for (const AllocationFailure& kind : kAllocationFailures)
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
            const int64_t before = kind.count();
            kind.fail(n);
            const int ok = Grain_Pixels(9, px.data());
            // Turns the injected failure off before the checks, so the test's own vector
            // comparisons can allocate.
            kind.fail(-1);
            if (ok) {
                EXPECT_EQ(px, expected);
            } else {
                refused++;
            }
            // If the call made no more than n allocations, the injected failure was never reached,
            // so the call must have succeeded and the search for this kind ends.
            if (kind.count() - before <= n) {
                EXPECT_EQ(ok, 1);
                break;
            }
        }
    // At least one refusal proves the loop reached an allocation inside Grain_Pixels.
    EXPECT_GT(refused, 0);
}

TEST(PostConstants, ColourCurves) {
    // Both encodings round-trip 0.18 or 0.5, and 0.18 log-encodes to about 0.391.
    EXPECT_NEAR(SrgbToLinear(LinearToSrgb(0.18f)), 0.18f, 1e-6f);
    EXPECT_NEAR(LogEncodingToLinear(LinearToLogEncoding(0.5f)), 0.5f, 1e-5f);
    EXPECT_NEAR(LinearToLogEncoding(0.18f), 0.391f, 1e-3f);
}

}  // namespace

namespace {

using PostSwitches = PostTest;

// The quality levels switch post-processing; the getters answer 1 without a renderer.
TEST_F(PostSwitches, QualityLevelsAndTheRendererSwitches) {
    // Before Quality_Init, both getters answer 1. The null-app calls at the end answer 1 as well.
    EXPECT_EQ(Render_GetPostProcessing(&app), 1);
    EXPECT_EQ(Render_GetHDR(&app), 1);
    ASSERT_EQ(Quality_Init(&app, nullptr, 0), 1);
    EXPECT_EQ(Render_GetPostProcessing(&app), 0);  // the lowest built-in level has none
    // The last level is the highest one, and it turns post-processing back on.
    Quality_SetLevel(&app, Quality_LevelCount(&app) - 1);
    EXPECT_EQ(Render_GetPostProcessing(&app), 1);
    Quality_Shutdown(&app);
    Render_SetHDR(&app, 0);
    EXPECT_EQ(Render_GetHDR(&app), 0);
    EXPECT_EQ(Render_GetHDR(nullptr), 1);
    EXPECT_EQ(Render_GetPostProcessing(nullptr), 1);
    Render_SetPostProcessing(nullptr, 0);
}

}  // namespace
