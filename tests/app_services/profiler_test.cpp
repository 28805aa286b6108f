// The profiler's recorder: markers, nesting, the frame ring and numbering.

#include <gtest/gtest.h>

#include <string>

#include "core/app.h"
#include "core/profiler/profiler.h"

// Every test gets a fresh App; TearDown always calls Profiler_Shutdown, so recorded frames are
// released even when an assertion stops a test early.
class Profiling : public ::testing::Test {
protected:
    App app{};
    void TearDown() override { Profiler_Shutdown(&app); }
    // Records one frame with no samples and all counters at zero.
    void EmptyFrame() {
        Profiler_BeginFrame(&app);
        Profiler_EndFrame(&app, 0, 0, 0);
    }
};

TEST_F(Profiling, MarkersAreFoundByNameOrAdded) {
    // 49 built-in markers exist before any are added, so the first new name gets id 49.
    EXPECT_EQ(Profiler_MarkerCount(&app), 49);
    EXPECT_EQ(Profiler_Marker(&app, "Frame", 3), PROFILER_MARKER_FRAME);
    EXPECT_EQ(Profiler_Marker(&app, "(yok)", 0), 49);  // id 0 never matches: a new marker
    // An empty or null name yields marker 0.
    EXPECT_EQ(Profiler_Marker(&app, "", 0), 0);
    EXPECT_EQ(Profiler_Marker(&app, nullptr, 0), 0);
    ProfilerMarker mine = Profiler_Marker(&app, "Masa.Cizim", 12);
    EXPECT_EQ(Profiler_MarkerCategory(&app, mine), 0);
    EXPECT_STREQ(Profiler_MarkerName(&app, mine), "Masa.Cizim");
    EXPECT_STREQ(Profiler_MarkerName(&app, 9999), "");
    EXPECT_STREQ(Profiler_MarkerName(&app, PROFILER_MARKER_PRESENT), "Present");
    EXPECT_EQ(Profiler_MarkerCategory(&app, PROFILER_MARKER_PRESENT), PROFILER_CATEGORY_PRESENT);
    // After 200 more markers, a name still maps to a single id, whatever the second argument is.
    for (int i = 0; i < 200; ++i) Profiler_Marker(&app, ("m" + std::to_string(i)).c_str(), 1);
    EXPECT_EQ(Profiler_Marker(&app, "m150", 1), Profiler_Marker(&app, "m150", 4));
    // Without a world, TypeMarker yields 0.
    EXPECT_EQ(Profiler_TypeMarker(&app, 0, 0), 0);  // no world
}

TEST_F(Profiling, SamplesNestAndDeepNestingKeepsBalance) {
    // While disabled, BeginFrame records nothing.
    Profiler_BeginFrame(&app);  // off: nothing happens
    EXPECT_EQ(Profiler_FrameCount(&app), 0);

    Profiler_SetEnabled(&app, 1);
    ASSERT_EQ(Profiler_Enabled(&app), 1);
    Profiler_BeginFrame(&app);
    Profiler_BeginSample(&app, PROFILER_MARKER_FRAME);
    // Nesting deeper than 63 is not recorded, but the matching ends still balance. The sample
    // count is 1 (Frame) + 63 (Update) + 1 (Present) + 1 (Audio) = 66.
    for (int i = 0; i < 70; ++i) Profiler_BeginSample(&app, PROFILER_MARKER_UPDATE);
    for (int i = 0; i < 70; ++i) Profiler_EndSample(&app, 0);
    Profiler_BeginSample(&app, PROFILER_MARKER_PRESENT);  // depth 1 again
    Profiler_EndSample(&app, 0);
    Profiler_BeginSample(&app, PROFILER_MARKER_AUDIO);   // left open
    Profiler_EndFrame(&app, 5, 6, 7);

    ASSERT_EQ(Profiler_FrameCount(&app), 1);
    const ProfilerSample* samples = nullptr;
    const int count = Profiler_FrameSamples(&app, 0, 0, &samples);
    ASSERT_EQ(count, 66);
    EXPECT_EQ(samples[0].marker, PROFILER_MARKER_FRAME);
    EXPECT_EQ(samples[0].depth, 0);
    EXPECT_EQ(samples[63].depth, 63);
    EXPECT_EQ(samples[64].marker, PROFILER_MARKER_PRESENT);
    EXPECT_EQ(samples[64].depth, 1);
    ProfilerFrameInfo info;
    ASSERT_EQ(Profiler_FrameInfo(&app, 0, &info), 1);
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(samples[i].end, 0u) << i;
        EXPECT_GE(samples[i].end, samples[i].begin);
    }
    EXPECT_EQ(samples[65].end, info.end);  // closed at the frame's end
    EXPECT_EQ(info.counters.draw_calls, 5);
    EXPECT_EQ(info.counters.triangles, 6);
    EXPECT_EQ(info.counters.instances, 7);
    // gpu_ms stays -1 when no GPU time was measured, and time_scale defaults to 1.
    EXPECT_FLOAT_EQ(info.counters.gpu_ms, -1.0f);
    EXPECT_FLOAT_EQ(info.counters.time_scale, 1.0f);
    // An index past the recorded frames gives 0 samples and sets the pointer to null.
    EXPECT_EQ(Profiler_FrameSamples(&app, 1, 0, &samples), 0);
    EXPECT_EQ(samples, nullptr);
    EXPECT_GE(Profiler_ThreadBusyMs(&app, 0, 0), 0.0f);
}

TEST_F(Profiling, TheRingKeepsTheNewestFramesAndNumbersShowRecordings) {
    Profiler_SetEnabled(&app, 1);
    EmptyFrame();
    ProfilerFrameInfo info;
    ASSERT_EQ(Profiler_FrameInfo(&app, 0, &info), 1);
    EXPECT_EQ(info.number, 1u);
    for (int i = 1; i < 500; ++i) EmptyFrame();
    // The ring holds 300 frames. After 500 frames the oldest kept is number 500 - 300 + 1 = 201 at
    // index 0, and the newest, 500, is at index 299.
    EXPECT_EQ(Profiler_FrameCount(&app), 300);
    ASSERT_EQ(Profiler_FrameInfo(&app, 0, &info), 1);
    EXPECT_EQ(info.number, 201u);
    ASSERT_EQ(Profiler_FrameInfo(&app, 299, &info), 1);
    EXPECT_EQ(info.number, 500u);
    EXPECT_EQ(Profiler_FrameInfo(&app, 300, &info), 0);

    // Off and on again: a gap of one in the numbers; the ring stays.
    Profiler_SetEnabled(&app, 0);
    EmptyFrame();
    EXPECT_EQ(Profiler_FrameCount(&app), 300);
    Profiler_SetEnabled(&app, 1);
    EmptyFrame();
    ASSERT_EQ(Profiler_FrameInfo(&app, 299, &info), 1);
    // The newest kept frame was 500; the frame made while disabled used 501, so the next recorded
    // frame is 502.
    EXPECT_EQ(info.number, 502u);

    Profiler_SetCapacity(&app, 4);
    // Changing the capacity empties the ring; with room for 4 frames, six new ones leave the
    // newest 4.
    EXPECT_EQ(Profiler_FrameCount(&app), 0);
    for (int i = 0; i < 6; ++i) EmptyFrame();
    EXPECT_EQ(Profiler_FrameCount(&app), 4);
    Profiler_Clear(&app);
    EXPECT_EQ(Profiler_FrameCount(&app), 0);
}
