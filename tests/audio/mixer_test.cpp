// The mixer, sample by sample: gains and their ramps, the loop seam, voices
// ending mid-block, the global pause and clamping.

#include "tests/audio/audio_fixture.h"

using MixerTest = AudioTest;

// With pan 0.5 the left side is scaled by half and the right keeps full gain, so the first block
// checks left = sample × g × 0.5 and right = sample × g, with no ramp because the voice starts at
// its target.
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

    // The group's −6 dB becomes an amplitude by 10^(dB/20): 10^(−0.3) ≈ 0.501187.
    const float g = powf(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(g, 0.501187f, 1e-6f);
    std::vector<float> out = Render(n);
    for (int i = 0; i < n; i++) {
        ASSERT_FLOAT_EQ(out[2 * i], samples[i] * (g * 0.5f)) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], samples[i] * g) << i;
    }

    SourceOf(e)->volume = 0.5f;
    Update();
    // The voice carries on, so this block holds clip frames n to 2n − 1, and each output frame i
    // is compared with samples[n + i].
    out = Render(n);
    for (int i = 0; i < n; i++) {
        // The right gain moves linearly from g to 0.5 × g over the block; the (i + 1) means the
        // first frame has already taken one step. At i = n − 1 the factor is 1, so the gain is
        // exactly 0.5 × g, which the check after the loop confirms.
        float right = g + (0.5f * g - g) * float(i + 1) / float(n);
        ASSERT_NEAR(out[2 * i + 1], samples[n + i] * right, 2e-5f) << i;
    }
    EXPECT_NEAR(out[2 * (n - 1) + 1], samples[2 * n - 1] * 0.5f * g, 2e-5f);
    // The ramp is over: the next block holds the new level.
    out = Render(n);
    // out[1] is the right side of the third block's first frame, which is clip frame 2n, now at
    // the steady 0.5 × g.
    EXPECT_FLOAT_EQ(out[1], samples[2 * n] * 0.5f * g);
}

// The 256-frame block outlives the 100-frame clip, so output frames 0 to 99 carry the clip and
// frames 100 to 255 must be left untouched.
TEST_F(MixerTest, VoiceEndingMidBlockStopsThereAndFreesItsSlot) {
    AudioClip clip = Clip(std::vector<float>(100, 0.25f));
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, clip, 1.0f, 1.0f);
    ASSERT_EQ(Audio_PlayingCount(&app), 1);
    std::vector<float> out = Render(256);
    // The last frame (99) interpolates toward itself: the clip does not loop.
    for (int i = 0; i < 100; i++) ASSERT_FLOAT_EQ(out[2 * i], 0.25f) << i;
    // Exact zero shows that nothing at all is written past the clip's last frame.
    for (int i = 100; i < 256; i++) ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    // The slot is released by the mixer itself, with no Update in between.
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
    // The first 2400 frames are rendered before any Update, and the next 4800 after it: 7200
    // frames in all, so the clip's 4800 frames must appear once, unbroken, followed by 2400 silent
    // frames.
    std::vector<float> out = Render(n / 2);
    Update();
    std::vector<float> rest = Render(n);
    out.insert(out.end(), rest.begin(), rest.end());
    for (int i = 0; i < n; i++) {
        // Exact equality means a source at the listener's position gets a gain of exactly 1 on
        // both sides.
        ASSERT_EQ(out[size_t(2 * i)], Tone(i)) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], Tone(i)) << i;
    }
    // The tail starts at float index 2n, the first float after the clip's last stereo frame.
    for (size_t i = 2 * size_t(n); i < out.size(); i++) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(VoiceOf(clip), nullptr) << "ended by the mixer at the clip's end";
}

// The step is 0.5, so positions run 0, 0.5, 1, …, 3.5, and 3.5 blends the last frame (0.9) with
// frame 0 (0.1), giving 0.5, before 4.0 wraps back to 0.
TEST_F(MixerTest, LoopSeamInterpolatesFromTheLastFrameToTheFirst) {
    // 24000 Hz played at 48000: every second output frame lies half way.
    AudioClip clip = Clip({0.1f, 0.2f, 0.3f, 0.9f}, 1, 24000);
    Listener();
    Entity e = Place(0);
    Source(e, clip)->loop = 1;
    Update();
    Audio_Play(&app, e);
    std::vector<float> out = Render(12);
    // The 0.6 is half way between 0.3 and 0.9, and the 0.5 is the seam value (0.9 + 0.1) / 2.
    const float expected[12] = {0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.6f, 0.9f, 0.5f, 0.1f, 0.15f, 0.2f, 0.25f};
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(out[2 * i], expected[i]) << i;
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
}

TEST_F(MixerTest, MonoFeedsBothSidesAndStereoKeepsItsChannels) {
    AudioClip mono = Clip({0.5f, 0.5f, 0.5f, 0.5f});
    // Six interleaved samples with 2 channels make 3 stereo frames: left 0.1 and right −0.2.
    AudioClip stereo = Clip({0.1f, -0.2f, 0.1f, -0.2f, 0.1f, -0.2f}, 2);
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, mono, 1, 1);
    std::vector<float> out = Render(2);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    // The mono voice is stopped so that it does not add to the stereo check.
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
    // The preview voice is taken before the pause and is expected to keep playing through it.
    AudioVoice preview = Audio_VoicePreview(&app, clip, 0, 1, 0);
    ASSERT_NE(preview, nullptr);
    Audio_SetPaused(&app, 1);
    EXPECT_EQ(Audio_GetPaused(&app), 1);
    std::vector<float> out = Render(10);
    // The one-shot is held, so the first output frame carries only the preview's first sample.
    EXPECT_FLOAT_EQ(out[0], 0.001f);  // the preview alone
    // Ten frames at 48000 Hz advance the preview's time by 10 / 48000 s, about 0.000208 s.
    EXPECT_NEAR(Audio_VoiceTime(&app, preview), 10.0f / 48000.0f, 1e-9f);
    AudioVoiceSlot* held = nullptr;
    // The held voice is the one active slot that is not the preview: the one-shot.
    for (AudioVoiceSlot& v : State()->voices)
        if (v.active && !v.preview) held = &v;
    ASSERT_NE(held, nullptr);
    // The paused one-shot's position is still 0 after 10 frames; after the resume, one 10-frame
    // block at step 1 takes it to exactly 10.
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
    // Negative and NaN master volumes both read back as 0, while 4 is kept as given.
    Audio_SetMasterVolume(&app, -1.0f);
    EXPECT_EQ(Audio_GetMasterVolume(&app), 0.0f);
    Audio_SetMasterVolume(&app, NAN);
    EXPECT_EQ(Audio_GetMasterVolume(&app), 0.0f);
    Audio_SetMasterVolume(&app, 1.0f);
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    // The two one-shots sum to ±1.6, and the output is clamped to ±1.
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
    // With no listener the mix is silent, yet the voice is still counted as playing.
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
    Update();
    // The flag reads 1 after two updates without a listener, so the warning is not repeated on
    // each update.
    EXPECT_EQ(State()->warned_no_listener, 1);
}

TEST_F(MixerTest, WithoutStateTheMixIsSilentAndCallsAreHarmless) {
    Audio_Shutdown(&app);
    // The buffer is filled with 1.0 first, so the check shows that Audio_Mix writes zeros over all
    // 4 stereo frames.
    std::vector<float> out(8, 1.0f);
    Audio_Mix(&app, out.data(), 4);
    for (float v : out) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(AudioClip_Load(&app, "Assets/x.wav"), 0);
    EXPECT_EQ(Audio_MemoryUsage(&app), 0);
    Audio_Update(&app);
    // The buffer is already zero at this point, so this call only has to return.
    Audio_Mix(nullptr, out.data(), 4);
    // Init still succeeds after the calls made without state.
    EXPECT_EQ(Audio_Init(&app, 0), 1);
}

// The per-frame mix, written out plainly: rate 1, a decoded clip. The mixer
// takes a faster road for such voices; this keeps the two from drifting apart.
// Returns 0 when the voice ended in the block.
static int ReferenceBlock(const std::vector<float>& s, int channels, bool loop, double* position, float gains[3],
                          const float targets[3], int frames, float* out, float* send) {
    // count is in frames: the sample count divided by channels.
    const int64_t count = int64_t(s.size()) / channels;
    float steps[3];
    // Each gain gets an equal step per frame, so after `frames` steps it lands on its target.
    for (int k = 0; k < 3; k++) steps[k] = (targets[k] - gains[k]) / float(frames);
    double p = *position;
    for (int i = 0; i < frames; i++) {
        int64_t v = int64_t(p);
        float frac = float(p - double(v));
        // The neighbour frame is the next one, or frame 0 at the end of a looping clip; a clip
        // that does not loop interpolates its last frame toward itself.
        int64_t w = v + 1 < count ? v + 1 : (loop ? 0 : v);
        float al = s[size_t(v * channels)], bl = s[size_t(w * channels)];
        // A mono clip reads the same sample for the right side as for the left.
        float ar = channels == 2 ? s[size_t(v * channels + 1)] : al, br = channels == 2 ? s[size_t(w * channels + 1)] : bl;
        // Gains step before the frame is scaled, matching the mixer's ramp in which the first
        // frame already carries one step.
        for (int k = 0; k < 3; k++) gains[k] += steps[k];
        float li = al + (bl - al) * frac, ri = ar + (br - ar) * frac;
        out[2 * i] += li * gains[0];
        out[2 * i + 1] += ri * gains[1];
        // The send takes the mean of the two sides, scaled by the send gain.
        if (send) send[i] += (li + ri) * 0.5f * gains[2];
        p += 1.0;
        if (p >= double(count)) {
            // An ending voice returns at once, leaving *position and the gains unwritten; the
            // caller then stops comparing.
            if (!loop) return 0;
            // For example, with count 2 and p 2.5, fmod gives 0.5.
            p = fmod(p, double(count));
        }
    }
    *position = p;
    // The gains are snapped to their targets so that float error from the summed steps does not
    // carry into the next block.
    for (int k = 0; k < 3; k++) gains[k] = targets[k];
    return 1;
}

TEST_F(MixerTest, UnresampledVoicesMixSampleForSampleAsThePerFrameLoop) {
    struct Case {
        const char* name;
        int channels, clip_frames;
        double start;
        bool loop, ramp, send;
        int block, blocks;
    };
    // Odd block sizes leave tails; fractional starts cross the power-of-two
    // positions where adding a whole frame rounds.
    const Case cases[] = {
        {"stereo steady looping", 2, 1000, 0.0, true, false, false, 512, 3},
        {"mono steady looping", 1, 1000, 0.0, true, false, false, 257, 5},
        {"stereo fractional start from below 1", 2, 700, 0.37, true, false, false, 333, 4},
        {"mono ending mid-block past 4096", 1, 5000, 4095.61, false, false, false, 1024, 1},
        {"stereo ending on an integral position", 2, 300, 17.0, false, false, false, 301, 1},
        {"mono ramps", 1, 900, 10.25, true, true, false, 250, 5},
        {"stereo ramps with a send", 2, 900, 3.5, true, true, true, 199, 6},
        {"mono steady with a send", 1, 600, 0.0, true, false, true, 256, 4},
        {"two-frame loop", 2, 2, 0.5, true, false, false, 64, 2},
        // Past 4096 the position loses its lowest bit and frac, a tie then,
        // rounds to a different float.
        {"fraction that rounds past 4096", 2, 5000, 4095.5 + ldexp(1.0, -25) + ldexp(1.0, -41), true, false, false,
         600, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> s(size_t(c.clip_frames * c.channels));
        for (size_t i = 0; i < s.size(); i++) s[i] = 0.3f * float(sin(0.7 * double(i) + 0.1));
        AudioClip clip = Clip(s, c.channels);
        Audio_VoicePlay(&app, 0, clip, 0.0f, 1.0f, c.loop, 0);
        AudioVoiceSlot* voice = VoiceOf(clip);
        ASSERT_NE(voice, nullptr);
        // Only voices with step 1 are compared, because the reference does no resampling.
        ASSERT_EQ(voice->step, 1.0);
        voice->position = c.start;
        // The gains are set by hand, and the flag is set so the mixer uses these current gains as
        // they are.
        voice->gains_initialised = 1;
        float gains[3] = {0.8f, 0.6f, 0.5f};
        voice->current_gains[0] = voice->target_gains[0] = gains[0];
        voice->current_gains[1] = voice->target_gains[1] = gains[1];
        voice->current_send = voice->target_send = gains[2];
        // The send buffer is written only while the reverb is enabled, so this flag selects which
        // buffer the case compares.
        State()->reverb_enabled = c.send;
        double position = c.start;
        int playing = 1;
        for (int b = 0; b < c.blocks && playing; b++) {
            float targets[3] = {gains[0], gains[1], gains[2]};
            if (c.ramp) {
                // The targets alternate between two sets on each block, so every block is a ramp.
                targets[0] = b % 2 ? 0.9f : 0.15f;
                targets[1] = b % 2 ? 0.35f : 0.7f;
                targets[2] = b % 2 ? 0.2f : 0.65f;
                voice->target_gains[0] = targets[0];
                voice->target_gains[1] = targets[1];
                voice->target_send = targets[2];
            }
            std::vector<float> want(size_t(c.block) * 2, 0.0f), want_send(size_t(c.block), 0.0f);
            playing = ReferenceBlock(s, c.channels, c.loop, &position, gains, targets, c.block, want.data(),
                                     c.send ? want_send.data() : nullptr);
            std::vector<float> out = Render(c.block);
            for (int i = 0; i < c.block; i++) {
                if (c.send) {
                    // The reverb's wet signal joins the output: compare the send.
                    ASSERT_EQ(State()->send_buffer[i], want_send[size_t(i)]) << "block " << b << " frame " << i;
                } else {
                    ASSERT_EQ(out[size_t(2 * i)], want[size_t(2 * i)]) << "block " << b << " frame " << i;
                    ASSERT_EQ(out[size_t(2 * i + 1)], want[size_t(2 * i + 1)]) << "block " << b << " frame " << i;
                }
            }
            // The voice must end in the same block in which the reference returns 0.
            EXPECT_EQ(VoiceOf(clip) != nullptr, playing != 0) << "block " << b;
            if (playing) {
                // Exact equality catches any drift between the mixer's summed position and the
                // reference's.
                EXPECT_EQ(voice->position, position) << "block " << b;
            }
        }
        // The voice is stopped so that the next case starts with the clip's slot free.
        Audio_StopAll(&app);
    }
}
