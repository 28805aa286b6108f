// Which clips are in effect at a time, with which local time and weight.
#include <cmath>

#include "director_fixture.h"

namespace {

// Helpers that write one clip line and build a one-track timeline around it.
class ClipRules : public DirectorTest {
protected:
    // clip "name" none start duration clip_in time_scale ease_in ease_out pre post loop_mode volume loop
    static std::string Clip(double start, double duration, int pre = 0, int post = 0, double clip_in = 0) {
        char line[160];
        // Only start, duration, clip_in and the pre and post extrapolation modes vary. The rest
        // are time scale 1, no ease, loop mode 0, volume 1 and no loop.
        snprintf(line, sizeof line, "clip \"c\" none %g %g %g 1 0 0 %d %d 0 1 0\n", start, duration, clip_in, pre, post);
        return line;
    }
    const TimelineTrack* Track(const std::string& kind, const std::string& clips) {
        int32_t h = Timeline("track \"T\" " + kind + " 0 0\n" + clips + "end_track\n");
        // A pointer into the freshly built asset's first track.
        return &TimelineAsset_Get(&app, h)->tracks[0];
    }
};

// Smoothstep, 3x² − 2x³, the curve the expected fade weights follow. Smoothed(0.5) = 0.5.
float Smoothed(double x) { return float(x * x * (3 - 2 * x)); }

TEST_F(ClipRules, OverlappingClipsFadeIntoEachOther) {
    // Clips at 0–2 and 1–3 overlap from 1 to 2.
    const TimelineTrack* track = Track("animation", Clip(0, 2) + Clip(1, 2));
    struct Case {
        double time;
        int32_t clip;
        int32_t active;
        float weight;
    } cases[] = {
        {1.5, 0, 1, Smoothed(0.5)}, {1.5, 1, 1, Smoothed(0.5)}, {1.0, 0, 1, 1.0f},
        {1.0, 1, 0, 0.0f},          {2.0, 0, 0, 0.0f},          {3.0, 1, 1, 1.0f},
    };
    // At 1.5, halfway through the overlap, both clips weigh 0.5. At 1.0 the second clip has weight
    // 0 and is inactive while the first is full. At 2.0 the first clip has ended, and at 3.0 the
    // last clip holds its end.
    for (const Case& c : cases) {
        float weight = -1;
        double local = -1;
        EXPECT_EQ(TimelineClip_Evaluate(track, c.clip, c.time, &local, &weight, nullptr), c.active) << c.time << " " << c.clip;
        EXPECT_NEAR(weight, c.weight, 1e-6) << c.time << " " << c.clip;
    }
    // A null track, or a clip index past the two clips, gives 0.
    EXPECT_EQ(TimelineClip_Evaluate(nullptr, 0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TimelineClip_Evaluate(track, 2, 0, nullptr, nullptr, nullptr), 0);
}

TEST_F(ClipRules, AClipEndingWhereTheNextStartsIsInactiveAtThatInstant) {
    // Clips at 2–4 and 4–6 meet at 4.
    const TimelineTrack* track = Track("activation", Clip(2, 2) + Clip(4, 2));
    EXPECT_EQ(TimelineClip_Evaluate(track, 0, 4.0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TimelineClip_Evaluate(track, 1, 4.0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(TimelineClip_Evaluate(track, 1, 6.0, nullptr, nullptr, nullptr), 1) << "the last clip holds its end";
    EXPECT_EQ(TimelineClip_Evaluate(track, 1, 6.01, nullptr, nullptr, nullptr), 0);
}

TEST_F(ClipRules, ExtrapolationHoldsLoopsAndStopsAtTheNextClip) {
    struct Case {
        const char* what;
        std::string kind, clips;
        int32_t clip;
        double time;
        int32_t active;
        double local;
    } cases[] = {
        {"hold before shows the first frame", "animation", Clip(1, 2, 1, 0, 0.25), 0, 0.5, 1, 0.25},
        {"loop before repeats backwards", "animation", Clip(1, 2, 2, 0), 0, 0.5, 1, 1.5},
        {"ping-pong before", "animation", Clip(1, 2, 3, 0), 0, 0.5, 1, 0.5},
        {"continue before", "animation", Clip(1, 2, 4, 0), 0, 0.5, 1, -0.5},
        {"only the first clip extrapolates before", "animation", Clip(0, 1) + Clip(2, 1, 1, 0), 1, 1.5, 0, 0},
        {"hold after", "animation", Clip(0, 2, 0, 1), 0, 5, 1, 2},
        {"loop after", "animation", Clip(0, 2, 0, 2), 0, 5, 1, 1},
        {"post extrapolation stops at the next clip", "animation", Clip(0, 1, 0, 1) + Clip(3, 1), 0, 3.5, 0, 0},
        {"post extrapolation before the next clip", "animation", Clip(0, 1, 0, 1) + Clip(3, 1), 0, 2, 1, 1},
        {"other kinds do not extrapolate", "activation", Clip(1, 2, 1, 1), 0, 0.5, 0, 0},
    };
    // Clip(1, 2, …) spans 1 to 3, so t = 0.5 is 0.5 before the start. In that 2 s clip, loop maps
    // −0.5 to 1.5, ping-pong reflects it to 0.5, continue keeps −0.5, and hold gives clip_in 0.25.
    // After a 0–2 clip, t = 5 holds at 2 or loops to 1.
    for (const Case& c : cases) {
        const TimelineTrack* track = Track(c.kind, c.clips);
        double local = 0;
        int32_t extrapolated = -1;
        float weight = 0;
        EXPECT_EQ(TimelineClip_Evaluate(track, c.clip, c.time, &local, &weight, &extrapolated), c.active) << c.what;
        // Inactive cases have nothing more to check.
        if (!c.active) continue;
        EXPECT_NEAR(local, c.local, 1e-9) << c.what;
        EXPECT_EQ(extrapolated, 1) << c.what;
        EXPECT_EQ(weight, 1.0f) << c.what;
    }
}

TEST_F(ClipRules, EaseAndTimeScaleShapeInsideClips) {
    // Ease in 1 s, out 0.5 s on a 4 s clip, time scale 2 from clip in 1.
    const TimelineTrack* track = Track("animation", "clip \"c\" none 0 4 1 2 1 0.5 0 0 0 1 0\n");
    double local = 0;
    float weight = 0;
    // Local time is clip_in + (t − start) × scale = 1 + 0.5 × 2 = 2. The weight is halfway through
    // the 1 s ease in.
    ASSERT_EQ(TimelineClip_Evaluate(track, 0, 0.5, &local, &weight, nullptr), 1);
    EXPECT_NEAR(weight, Smoothed(0.5), 1e-6);
    EXPECT_NEAR(local, 2.0, 1e-9);
    // 3.75 is 0.25 s into the final 0.5 s, halfway through the ease out.
    ASSERT_EQ(TimelineClip_Evaluate(track, 0, 3.75, &local, &weight, nullptr), 1);
    EXPECT_NEAR(weight, Smoothed(0.5), 1e-6);
    EXPECT_EQ(TimelineClip_Evaluate(track, 0, 0.0, &local, &weight, nullptr), 0) << "weight 0 at the start of a fade";
}

}  // namespace
