// The mixer, sample by sample: gains and their ramps, the loop seam, voices
// ending mid-block, the global pause and clamping.

#include "tests/audio/audio_fixture.h"

using MixerTest = AudioTest;

TEST_F(MixerTest, PannedSourceInAGroupStartsAtItsTargetAndRampsToAChangeOverOneBlock) {
    const int n = 512;
    std::vector<float> samples = Ramp(4 * n);
    AudioClip clip = Clip(samples);
    uint32_t group = Audio_AddGroup(&app, "Sfx", 1);
    Audio_SetGroupVolume(&app, group, -6.0f);
    Listener();
    Entity e = Place(30);  // 2D: distance does not matter
    AudioSource* s = Source(e, clip);
    s->stereo_pan = 0.5f;
    s->output = group;
    Update();
    Audio_Play(&app, e);

    const float g = powf(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(g, 0.501187f, 1e-6f);
    std::vector<float> out = Render(n);
    for (int i = 0; i < n; i++) {
        ASSERT_FLOAT_EQ(out[2 * i], samples[i] * (g * 0.5f)) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], samples[i] * g) << i;
    }

    SourceOf(e)->volume = 0.5f;
    Update();
    out = Render(n);
    for (int i = 0; i < n; i++) {
        float right = g + (0.5f * g - g) * float(i + 1) / float(n);
        ASSERT_NEAR(out[2 * i + 1], samples[n + i] * right, 2e-5f) << i;
    }
    EXPECT_NEAR(out[2 * (n - 1) + 1], samples[2 * n - 1] * 0.5f * g, 2e-5f);
    // The ramp is over: the next block holds the new level.
    out = Render(n);
    EXPECT_FLOAT_EQ(out[1], samples[2 * n] * 0.5f * g);
}

TEST_F(MixerTest, VoiceEndingMidBlockStopsThereAndFreesItsSlot) {
    AudioClip clip = Clip(std::vector<float>(100, 0.25f));
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, clip, 1.0f, 1.0f);
    ASSERT_EQ(Audio_PlayingCount(&app), 1);
    std::vector<float> out = Render(256);
    // The last frame (99) interpolates toward itself: the clip does not loop.
    for (int i = 0; i < 100; i++) ASSERT_FLOAT_EQ(out[2 * i], 0.25f) << i;
    for (int i = 100; i < 256; i++) ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    EXPECT_EQ(VoiceOf(clip), nullptr);
}

TEST_F(MixerTest, AClipStartedBeforeTheFirstFrameIsHeardWhole) {
    // A scene's source starts while the scene loads, before any frame has
    // looked for the listener; the device takes blocks all through the long
    // first frame. Every frame of the clip reaches it, from the first on.
    const int n = 4800;
    std::vector<float> tone(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) tone[size_t(i)] = Tone(i);
    AudioClip clip = Clip(tone);
    Listener();
    Entity e = Place(0);
    Source(e, clip);
    Audio_Play(&app, e);
    std::vector<float> out = Render(n / 2);
    Update();
    std::vector<float> rest = Render(n);
    out.insert(out.end(), rest.begin(), rest.end());
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(out[size_t(2 * i)], Tone(i)) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], Tone(i)) << i;
    }
    for (size_t i = 2 * size_t(n); i < out.size(); i++) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(VoiceOf(clip), nullptr) << "ended by the mixer at the clip's end";
}

TEST_F(MixerTest, LoopSeamInterpolatesFromTheLastFrameToTheFirst) {
    // 24000 Hz played at 48000: every second output frame lies half way.
    AudioClip clip = Clip({0.1f, 0.2f, 0.3f, 0.9f}, 1, 24000);
    Listener();
    Entity e = Place(0);
    Source(e, clip)->loop = 1;
    Update();
    Audio_Play(&app, e);
    std::vector<float> out = Render(12);
    const float expected[12] = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.6f, 0.9f, 0.5f, 0.1f, 0.15f, 0.2f, 0.25f};
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
}

TEST_F(MixerTest, MonoFeedsBothSidesAndStereoKeepsItsChannels) {
    AudioClip mono = Clip({0.5f, 0.5f, 0.5f, 0.5f});
    AudioClip stereo = Clip({0.1f, -0.2f, 0.1f, -0.2f, 0.1f, -0.2f}, 2);
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, mono, 1, 1);
    std::vector<float> out = Render(2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    Audio_StopAll(&app);
    Audio_PlayOneShot2D(&app, stereo, 1, 1);
    out = Render(2);
    EXPECT_FLOAT_EQ(out[0], 0.1f);
    EXPECT_FLOAT_EQ(out[1], -0.2f);
}

TEST_F(MixerTest, GlobalPauseHoldsVoicesButPreviewsPlayThrough) {
    AudioClip clip = Clip(Ramp(1000));
    Listener();
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    AudioVoice preview = Audio_VoicePreview(&app, clip, 0, 1, 0);
    ASSERT_NE(preview, nullptr);
    Audio_SetPaused(&app, 1);
    EXPECT_EQ(Audio_GetPaused(&app), 1);
    std::vector<float> out = Render(10);
    EXPECT_FLOAT_EQ(out[0], 0.001f);  // the preview alone
    EXPECT_NEAR(Audio_VoiceTime(&app, preview), 10.0f / 48000.0f, 1e-9f);
    AudioVoiceSlot* held = nullptr;
    for (AudioVoiceSlot& v : State()->voices)
        if (v.active && !v.preview) held = &v;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->position, 0.0);
    Audio_SetPaused(&app, 0);
    Render(10);
    EXPECT_EQ(held->position, 10.0);
}

TEST_F(MixerTest, OutputIsClampedAndMasterVolumeHasNoUpperBound) {
    AudioClip clip = Clip({0.8f, -0.8f, 0.8f, -0.8f});
    Listener();
    Update();
    Audio_SetMasterVolume(&app, 4.0f);
    EXPECT_EQ(Audio_GetMasterVolume(&app), 4.0f);
    Audio_SetMasterVolume(&app, -1.0f);
    EXPECT_EQ(Audio_GetMasterVolume(&app), 0.0f);
    Audio_SetMasterVolume(&app, NAN);
    EXPECT_EQ(Audio_GetMasterVolume(&app), 0.0f);
    Audio_SetMasterVolume(&app, 1.0f);
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    std::vector<float> out = Render(4);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[2], -1.0f);
}

TEST_F(MixerTest, NoListenerMeansSilenceAndOneWarning) {
    AudioClip clip = Clip(std::vector<float>(100, 0.5f));
    Entity e = Place(0);
    Source(e, clip);
    Update();
    Audio_Play(&app, e);
    std::vector<float> out = Render(10);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
    Update();
    EXPECT_EQ(State()->warned_no_listener, 1);
}

TEST_F(MixerTest, WithoutStateTheMixIsSilentAndCallsAreHarmless) {
    Audio_Shutdown(&app);
    std::vector<float> out(8, 1.0f);
    Audio_Mix(&app, out.data(), 4);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(AudioClip_Load(&app, "Assets/x.wav"), 0);
    EXPECT_EQ(Audio_MemoryUsage(&app), 0);
    Audio_Update(&app);
    Audio_Mix(nullptr, out.data(), 4);
    EXPECT_EQ(Audio_Init(&app, 0), 1);
}
