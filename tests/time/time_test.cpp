/*
 * Tests of the time module, mostly driven by a hand-stepped Clock that gives Time_Advance a tick
 * counter at 1.2 MHz instead of reading the real clock. They cover the default scale and group
 * intervals, the per-group step cap that drops any backlog after a long frame, when fraction is
 * refreshed, how time_scale and time effects shrink delta, the eight-slot effect store, the
 * clamping of bad effect values, and Time_Is_Step by group.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/app.h"
#include "core/time/time.h"

namespace {

// A clock driven by hand: frames of chosen length; 1.2 MHz ticks make 1/60
// and 1/120 s whole numbers of ticks.
struct Clock {
    App app{};
    uint64_t counter = 0;
    Clock() {
        EXPECT_EQ(Time_Init(&app), 1);
        // Zeroing last_counter makes the first Frame measure from tick 0, so its delta is exactly
        // the requested length.
        app.time->last_counter = 0;
    }
    ~Clock() { Time_Shutdown(&app); }
    Time* time() { return app.time; }
    void Frame(double seconds) {
        // The counter only grows. For example, 1/60 s adds llround(20000) = 20000 ticks and 1/120
        // s adds 10000.
        counter += (uint64_t)std::llround(seconds * 1.2e6);
        Time_Advance(app.time, counter, 1200000);
    }
};

}  // namespace

TEST(Time, InitSetsScaleIntervalsAndSpan) {
    Clock c;
    Time* t = c.time();
    EXPECT_EQ(t->time_scale, 1.0f);
    EXPECT_EQ(t->step_span, 0.333f);
    EXPECT_EQ(t->interval[0], 9999999.0f);
    EXPECT_EQ(t->interval[2], 1.0f / 60.0f);
    EXPECT_EQ(t->interval[3], 1.0f / 30.0f);
    EXPECT_EQ(t->interval[4], 1.0f / 15.0f);
    EXPECT_EQ(t->interval[5], 1.0f);
    EXPECT_EQ(Time_Is_Step(&c.app, 1), 0);  // before the first update
    Time_Update(&c.app);                   // the real clock works too
    EXPECT_EQ(t->frame_count, 1u);
    EXPECT_GE(t->unscaled_delta, 0.0f);
}

TEST(Time, LongFrameCapsStepsAndDropsTheRest) {
    Clock c;
    c.Frame(0.5);
    Time* t = c.time();
    EXPECT_FLOAT_EQ(t->unscaled_delta, 0.5f);
    EXPECT_FLOAT_EQ(t->delta, 0.5f);
    EXPECT_EQ(t->step_count[1], 1);
    EXPECT_EQ(t->step_count[2], 20);  // limit trunc(0.333 * 60) + 1
    EXPECT_LT(t->accumulator[2], 1.0f / 60.0f);
    // The same cap at 1/30 s allows trunc(9.99) + 1 = 10 of the 15 steps due, and at 1/15 s it
    // allows trunc(4.995) + 1 = 5 of the 7 due. The 1 s group has no whole interval yet, so its
    // 0.5 s stays in the accumulator.
    EXPECT_EQ(t->step_count[3], 10);
    EXPECT_EQ(t->step_count[4], 5);
    EXPECT_EQ(t->step_count[5], 0);
    EXPECT_FLOAT_EQ(t->accumulator[5], 0.5f);
    EXPECT_EQ(Time_Is_Step(&c.app, 5), 0);
    // No backlog: the next short frame steps only what it brings.
    c.Frame(1.0 / 60.0);
    EXPECT_GE(t->step_count[2], 1);
    EXPECT_LE(t->step_count[2], 2);
    // This 0.5 s adds to the 0.5 s already held by group 5 and reaches one full interval, so that
    // group steps once.
    c.Frame(0.5);
    EXPECT_EQ(t->step_count[5], 1);
    EXPECT_EQ(Time_Is_Step(&c.app, 5), 1);
}

TEST(Time, VeryLongFrameEndsQuickly) {
    Clock c;
    c.Frame(1e6);  // a process stopped for days
    Time* t = c.time();
    // Even a frame of a million seconds gives the same caps: 20 steps at 1/60 s and trunc(0.333) +
    // 1 = 1 step at 1 s. Every accumulator is left below one interval.
    EXPECT_EQ(t->step_count[2], 20);
    EXPECT_EQ(t->step_count[5], 1);
    for (int g = 2; g < TIME_GROUP_COUNT; g++) {
        EXPECT_GE(t->accumulator[g], 0.0f);
        EXPECT_LT(t->accumulator[g], t->interval[g]);
    }
}

TEST(Time, ShortFramesStepEverySecondFrameAndRefreshFractionThen) {
    Clock c;
    Time* t = c.time();
    float last_fraction = -1;
    int steps = 0;
    // At 1/120 s a frame, the 1/60 s group steps on every second frame, so 20 frames give 10
    // steps. Group 1 steps once every frame with fraction 1.
    for (int frame = 1; frame <= 20; frame++) {
        float before = t->fraction[2];
        c.Frame(1.0 / 120.0);
        EXPECT_EQ(t->step_count[1], 1);
        EXPECT_EQ(t->fraction[1], 1.0f);
        if (t->stepped[2] != 0.0f) {
            steps++;
            EXPECT_EQ(t->step_count[2], 1);
            // In a frame that steps, remainder holds the same leftover as the accumulator.
            EXPECT_FLOAT_EQ(t->remainder[2], t->accumulator[2]);
            last_fraction = t->fraction[2];
            EXPECT_GE(last_fraction, 0.0f);
            EXPECT_LE(last_fraction, 1.0f);
        } else {
            EXPECT_EQ(t->fraction[2], before);  // not refreshed in frames without a step
        }
    }
    EXPECT_EQ(steps, 10);
}

TEST(Time, TimeScaleMultipliesDeltas) {
    Clock c;
    c.time()->time_scale = 0.5f;
    c.Frame(0.11);
    EXPECT_FLOAT_EQ(c.time()->unscaled_delta, 0.11f);
    EXPECT_FLOAT_EQ(c.time()->delta, 0.055f);
    // interval[1] follows the scaled delta, 0.11 * 0.5 = 0.055, and group 2 steps trunc(0.055 *
    // 60) = 3 times, while time itself advances by the unscaled 0.11.
    EXPECT_FLOAT_EQ(c.time()->interval[1], 0.055f);
    EXPECT_EQ(c.time()->step_count[2], 3);
    EXPECT_FLOAT_EQ(c.time()->time, 0.11f);
}

TEST(Time, EffectRampsInRealTimeAndIsRemoved) {
    Clock c;
    // Scale 0.1 with no ramp in, held for 0.2 s and then ramped out over 0.3 s. At 0.35 s the ramp
    // out is (0.35 - 0.2) / 0.3 = half done, giving 0.1 + 0.5 * 0.9 = 0.55. At 0.45 s it gives 0.1
    // + (0.25 / 0.3) * 0.9 = 0.85. The first 0.1 s frame has delta 0.1 * 0.1 = 0.01.
    Time_AddEffect(&c.app, 0.1f, 0.0f, 0.2f, 0.3f);
    Time* t = c.time();
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.1f);
    c.Frame(0.1);
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.1f);
    EXPECT_NEAR(t->delta, 0.01f, 1e-6f);
    c.Frame(0.05);
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.1f);
    c.Frame(0.2);  // 0.35 s: halfway up the ramp out
    EXPECT_NEAR(Time_EffectScale(t), 0.55f, 1e-5f);
    c.Frame(0.1);  // 0.45 s
    EXPECT_NEAR(Time_EffectScale(t), 0.85f, 1e-5f);
    EXPECT_EQ(t->effect_count, 1);
    c.Frame(0.05);  // 0.5 s: finished
    EXPECT_EQ(t->effect_count, 0);
    EXPECT_EQ(Time_EffectScale(t), 1.0f);
}

TEST(Time, EffectsTakeTheSmallestScaleAndNeverSpeedUp) {
    Clock c;
    Time* t = c.time();
    Time_AddEffect(&c.app, 0.5f, 0, 10, 0);
    Time_AddEffect(&c.app, 0.2f, 0, 10, 0);
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.2f);
    Time_ClearEffects(&c.app);
    Time_AddEffect(&c.app, 2.0f, 0, 10, 0);
    EXPECT_EQ(Time_EffectScale(t), 1.0f);
    // A ramp in from 1 towards the scale.
    Time_ClearEffects(&c.app);
    // Scale 0 with a 1 s ramp in: after 0.25 s the scale has moved a quarter of the way from 1
    // towards 0, which gives 0.75.
    Time_AddEffect(&c.app, 0.0f, 1.0f, 1.0f, 1.0f);
    Time_AdvanceEffects(t, 0.25f);
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.75f);
}

TEST(Time, NinthEffectReplacesTheOldest) {
    Clock c;
    Time* t = c.time();
    // Scales 0.1 to 0.9 are added. The ninth add drops the 0.1 effect and shifts the rest down, so
    // slot 0 holds 0.2 and slot 7 holds 0.9.
    for (int i = 0; i < 9; i++) Time_AddEffect(&c.app, 0.1f * (float)(i + 1), 0, 5, 0);
    EXPECT_EQ(t->effect_count, 8);
    EXPECT_FLOAT_EQ(t->effects[0].scale, 0.2f);
    EXPECT_FLOAT_EQ(t->effects[7].scale, 0.9f);
    EXPECT_FLOAT_EQ(Time_EffectScale(t), 0.2f);
}

TEST(Time, BadEffectValuesBecomeZero) {
    Clock c;
    Time* t = c.time();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t->effect_count = 42;  // out of range: reset first
    Time_AddEffect(&c.app, -1.0f, nan, -3.0f, nan);
    ASSERT_EQ(t->effect_count, 1);
    EXPECT_EQ(t->effects[0].scale, 0.0f);
    EXPECT_EQ(t->effects[0].ramp_in, 0.0f);
    EXPECT_EQ(t->effects[0].hold, 0.0f);
    EXPECT_EQ(t->effects[0].ramp_out, 0.0f);
    c.Frame(0.01);  // a zero-length effect ends at once
    EXPECT_EQ(t->effect_count, 0);
    // A null app and an App without a time system must both be accepted without effect.
    Time_AddEffect(nullptr, 0.5f, 1, 1, 1);
    App empty{};
    Time_AddEffect(&empty, 0.5f, 1, 1, 1);
    EXPECT_EQ(Time_Is_Step(&empty, 1), 0);
}

TEST(Time, StepQueriesByGroup) {
    Clock c;
    c.Frame(0.1);
    EXPECT_EQ(Time_Is_Step(&c.app, 0), 0);
    EXPECT_EQ(Time_Is_Step(&c.app, 1), 1);
    EXPECT_EQ(Time_Is_Step(&c.app, 2), 1);
    // Groups 0, 6 and 255 answer 0. Group 0's 9999999 s interval never completes, even after 100
    // one-second frames.
    EXPECT_EQ(Time_Is_Step(&c.app, 6), 0);
    EXPECT_EQ(Time_Is_Step(&c.app, 255), 0);
    for (int i = 0; i < 100; i++) c.Frame(1.0);
    EXPECT_EQ(c.time()->step_count[0], 0);
    EXPECT_EQ(Time_Is_Step(&c.app, 0), 0);
}
