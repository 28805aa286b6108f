// The reverb and the zones around the listener.

#include "tests/audio/audio_fixture.h"

using ReverbTest = AudioTest;

// The helper creates an entity whose transform is at x on the x axis, with a reverb zone of the
// given inner and outer radii and the given preset.
static Entity Zone(App* app, float x, float inner, float outer, int preset) {
    Entity e = Entity_Create(app);
    Transform* tr = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    tr->position[0] = x;
    AudioReverbZone* z = static_cast<AudioReverbZone*>(Component_Add(app, e, KST_TYPE_AUDIO_REVERB_ZONE));
    z->min_distance = inner;
    z->max_distance = outer;
    z->preset = preset;
    return e;
}

static AudioReverbZone* ZoneOf(App* app, Entity e) {
    return static_cast<AudioReverbZone*>(Component_Get(app, e, KST_TYPE_AUDIO_REVERB_ZONE));
}

TEST_F(ReverbTest, ImpulseGivesTheFourEarlyTapsAndRemovingTheZonesClearsTheLinesOnce) {
    std::vector<float> impulse(4096, 0.0f);
    impulse[0] = 1.0f;
    AudioClip clip = Clip(impulse);
    Entity listener = Listener();
    // The listener sits at the zone's centre, inside its 10-unit inner radius.
    Entity zone = Zone(&app, 0, 10, 15, AUDIO_REVERB_USER_PRESET);
    AudioReverbZone* z = ZoneOf(&app, zone);
    z->user.room = z->user.room_hf = z->user.room_lf = z->user.reflections = 0;
    // The room, reflection and high- and low-frequency levels are 0 mB, gain 1, while the late
    // reverb at −10000 mB is at gain 0.00001.
    z->user.reverb = -10000;
    // At 0.01 s the first tap falls 480 frames in at 48000 Hz, which is the first entry of taps.
    z->user.reflections_delay = 0.01f;
    Entity e = Place(0);
    Source(e, clip);
    Update();
    Audio_Play(&app, e);
    std::vector<float> out = Render(2048);
    const int taps[4] = {480, 657, 859, 1060};
    const float gains[4] = {0.678703547f, 0.529388726f, 0.407222122f, 0.305416584f};
    // Frame 0 holds the dry impulse alone; every other frame must be zero except the four taps.
    EXPECT_EQ(out[0], 1.0f);  // the dry impulse
    for (int i = 1; i < 2048; i++) {
        float expected = 0.0f;
        for (int k = 0; k < 4; k++)
            if (i == taps[k]) expected = gains[k];
        ASSERT_EQ(out[2 * i], expected) << i;
        ASSERT_EQ(out[2 * i + 1], expected) << i;
    }
    Render(4096);  // the late tail fills the combs
    ReverbState* r = State()->reverb;
    // The lambda is true only when the delay line and every comb buffer of both channels hold
    // exact zeros.
    auto lines_silent = [&] {
        for (float v : r->line)
            if (v != 0.0f) return false;
        for (auto& channel : r->combs)
            for (auto& comb : channel)
                for (float v : comb.buffer)
                    if (v != 0.0f) return false;
        return true;
    };
    EXPECT_FALSE(lines_silent());

    // Leaving the zone keeps the reverb running on the silent block.
    Move(listener, 100);
    Update();
    EXPECT_EQ(State()->reverb_enabled, 1);
    // Outside the zone, the current reverb reports 0 while the reverb stays enabled.
    EXPECT_EQ(Audio_CurrentReverb(&app, nullptr), 0);
    Render(64);
    EXPECT_EQ(State()->reverb_ran, 1);

    Entity_Destroy(&app, zone);
    Update();
    // With no zones left the reverb is switched off, and the next block clears its lines once.
    EXPECT_EQ(State()->reverb_enabled, 0);
    Render(64);
    EXPECT_TRUE(lines_silent());
    EXPECT_EQ(State()->reverb_ran, 0);
    // After the clear the state is marked as not set up and as changed.
    EXPECT_EQ(r->set_up, 0);
    EXPECT_EQ(State()->reverb_changed, 1);
}

TEST_F(ReverbTest, ZoneWeightsBlendLevelsAsAmplitudes) {
    Entity listener = Listener();
    Entity zone = Zone(&app, 0, 10, 20, AUDIO_REVERB_USER_PRESET);
    AudioReverbZone* z = ZoneOf(&app, zone);
    z->user.room = 0;
    Update();
    ReverbPreset p;
    // At the centre the zone has full weight, so room 0 mB and the preset's decay time 1.49 s come
    // through unchanged.
    EXPECT_EQ(Audio_CurrentReverb(&app, &p), 1);
    EXPECT_EQ(p.room, 0.0f);
    EXPECT_FLOAT_EQ(p.decay_time, 1.49f);

    Move(listener, 15);  // half way between the radii
    Update();
    EXPECT_EQ(Audio_CurrentReverb(&app, &p), 1);
    // At half weight, room amplitude 1 × 0.5 gives 2000 × log10(0.5) ≈ −602.06 mB.
    EXPECT_NEAR(p.room, -602.06f, 0.01f);
    EXPECT_NEAR(p.reflections, -2602.0f, 0.01f);
    // The decay time is not weakened by the weight, unlike the level values.
    EXPECT_FLOAT_EQ(p.decay_time, 1.49f);

    // Two full zones: the mean of their amplitudes and of their other values.
    Move(listener, 0);
    Entity second = Zone(&app, 0, 10, 20, 2);
    ZoneOf(&app, zone)->preset = 3;
    Update();
    Audio_CurrentReverb(&app, &p);
    ReverbPreset a, b;
    Audio_ReverbPreset(&a, 2);
    Audio_ReverbPreset(&b, 3);
    EXPECT_NEAR(p.room_hf, 2000.0f * log10f((Reverb_Gain(a.room_hf) + Reverb_Gain(b.room_hf)) / 2), 0.01f);
    // The two presets share room −1000 mB, so the mean of their amplitudes returns the same level.
    EXPECT_NEAR(p.room, 2000.0f * log10f(Reverb_Gain(-1000) * 2 / 2), 0.01f);
    EXPECT_FLOAT_EQ(p.decay_time, (a.decay_time + b.decay_time) / 2);

    // Preset 40 reads row 1; a NaN zone cannot poison the block.
    ZoneOf(&app, zone)->preset = 40;
    Component_SetEnabled(&app, second, KST_TYPE_AUDIO_REVERB_ZONE, 0);
    Update();
    Audio_CurrentReverb(&app, &p);
    EXPECT_FLOAT_EQ(p.decay_time, 1.49f);
    AudioReverbZone* bad = ZoneOf(&app, zone);
    bad->preset = AUDIO_REVERB_USER_PRESET;
    // NaN in the user preset and in min_distance must not reach the blend; room then reads −10000
    // mB.
    bad->user.room = bad->user.reflections_delay = bad->user.decay_time = NAN;
    bad->min_distance = NAN;
    bad->max_distance = 20;
    Update();
    Audio_CurrentReverb(&app, &p);
    EXPECT_EQ(p.room, -10000.0f);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    Entity e = Place(0);
    Source(e, Clip(impulse))->loop = 1;
    Update();
    Audio_Play(&app, e);
    // Twenty blocks of a looping impulse drive the reverb while the bad zone is in place, and no
    // output sample or line value may be NaN.
    for (int block = 0; block < 20; block++) {
        std::vector<float> out = Render(512);
        for (float v : out) ASSERT_FALSE(std::isnan(v));
    }
    for (float v : State()->reverb->line) ASSERT_FALSE(std::isnan(v));
}

TEST_F(ReverbTest, SetupClampsAndDerivesItsDelays) {
    // The three checks fit amplitude = 10^(mB / 2000): −2000 gives 0.1, 0 gives 1, −10000 gives
    // 0.00001.
    EXPECT_FLOAT_EQ(Reverb_Gain(-2000), 0.1f);
    EXPECT_FLOAT_EQ(Reverb_Gain(0), 1.0f);
    EXPECT_FLOAT_EQ(Reverb_Gain(-10000), 0.00001f);
    ReverbState* r = State()->reverb;
    ReverbPreset p;
    Audio_ReverbPreset(&p, 1);
    Reverb_Setup(r, &p);
    const int left[8] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760};
    // Each right comb and right allpass is 25 frames longer than the left one, for example 1239
    // against 1214.
    const int right[8] = {1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785};
    const int allpass_left[4] = {605, 480, 371, 244}, allpass_right[4] = {630, 505, 396, 269};
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(r->combs[0][k].length, left[k]);
        EXPECT_EQ(r->combs[1][k].length, right[k]);
    }
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(r->allpasses[0][k].length, allpass_left[k]);
        EXPECT_EQ(r->allpasses[1][k].length, allpass_right[k]);
    }
    // decay_time 0 acts as 0.1, 100 as 20; ratio 1 gives no damping, 0.1 at most 0.99.
    auto feedback = [&](float decay) {
        p.decay_time = decay;
        Reverb_Setup(r, &p);
        return r->combs[0][0].feedback;
    };
    EXPECT_EQ(feedback(0), feedback(0.1f));
    EXPECT_EQ(feedback(100), feedback(20));
    EXPECT_EQ(feedback(NAN), feedback(0.1f));
    p.decay_hf_ratio = 1.0f;
    Reverb_Setup(r, &p);
    EXPECT_EQ(r->combs[0][0].damping, 0.0f);
    p.decay_hf_ratio = 0.1f;
    Reverb_Setup(r, &p);
    EXPECT_GT(r->combs[0][0].damping, 0.5f);
    EXPECT_LE(r->combs[0][0].damping, 0.99f);
    p.reflections_delay = 0;
    Reverb_Setup(r, &p);
    // A reflection delay of 0 still gives each tap a delay of 1 frame.
    for (int k = 0; k < 4; k++) EXPECT_EQ(r->tap_delays[k], 1);
    p.reflections_delay = 0.5f;
    Reverb_Setup(r, &p);
    // At 48000 Hz, 0.5 s would be 24000 frames; the tap reads 14400, so the setup caps this delay.
    EXPECT_EQ(r->tap_delays[0], 14400);
    // A shorter comb restarts a position beyond its new length.
    r->combs[0][7].position = 1700;
    p.density = 0;
    Reverb_Setup(r, &p);
    // Density 0 shortens comb 7 to 880 frames, and its position of 1700 lies beyond that, so it
    // restarts at 0.
    EXPECT_EQ(r->combs[0][7].length, 880);
    EXPECT_EQ(r->combs[0][7].position, 0);

    ReverbPreset row;
    Audio_ReverbPreset(&p, 1);
    // Audio_ReverbPreset returns the struct it filled; rows 27 and 200 come back identical to row
    // 1.
    EXPECT_EQ(memcmp(Audio_ReverbPreset(&row, 27), &p, sizeof p), 0);
    EXPECT_EQ(memcmp(Audio_ReverbPreset(&row, 200), &p, sizeof p), 0);
    Entity zone = Zone(&app, 0, 0, 0, 0);
    AudioReverbZone fresh{};
    // OnAdd overwrites the zeroed struct with the defaults: radii 10 and 15, preset 1, and row 1
    // copied into user.
    AudioReverbZone_OnAdd(&app, &fresh, zone);
    EXPECT_EQ(fresh.min_distance, 10.0f);
    EXPECT_EQ(fresh.max_distance, 15.0f);
    EXPECT_EQ(fresh.preset, 1);
    EXPECT_EQ(memcmp(&fresh.user, &p, sizeof p), 0);
}

// A clip holding NaN and infinities, played dry and inside a zone, against the
// same clip with silence there: the bad samples are silent, the reverb keeps
// nothing of them, and every output frame, the tail after the clip included,
// is the clean output.
TEST_F(ReverbTest, NonFiniteSamplesPlayAsSilenceDryAndInAZone) {
    // The NaN, +infinity and −infinity samples go at frames 1000, 2000 and 3000; the clean clip
    // has 0.0 at those frames.
    const int frames = 4800, bad[3] = {1000, 2000, 3000};
    const float values[3] = {NAN, INFINITY, -INFINITY};
    auto samples = [&](bool clean) {
        std::vector<float> s(static_cast<size_t>(frames));
        for (int i = 0; i < frames; i++) s[size_t(i)] = Tone(i);
        for (int k = 0; k < 3; k++) s[size_t(bad[k])] = clean ? 0.0f : values[k];
        return s;
    };
    struct Case {
        const char* name;
        bool file;   // a float WAV file, else samples handed over by game code
        bool zone;
    } cases[] = {{"wav dry", true, false}, {"wav in a zone", true, true}, {"samples dry", false, false},
                 {"samples in a zone", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto play = [&](bool clean) {
            // Each run restarts the audio state, so the clean run and the bad run start from the
            // same fresh state.
            Audio_Shutdown(&app);
            EXPECT_EQ(Audio_Init(&app, 0), 1);
            AudioClip clip;
            if (c.file) {
                std::string path = clean ? "Assets/clean.wav" : "Assets/bad.wav";
                // A mono 48000 Hz file with 32-bit samples, as the case's file flag calls for.
                WriteAsset(path, MakeWav(samples(clean), 1, 48000, 32));
                clip = AudioClip_Load(&app, path.c_str());
            } else {
                clip = Clip(samples(clean));
            }
            EXPECT_NE(clip, 0);
            Entity listener = Listener();
            Entity zone = c.zone ? Zone(&app, 0, 10, 15, 1) : 0;
            Entity e = Place(0);
            Source(e, clip);
            Update();
            Audio_Play(&app, e);
            // Three clip lengths are rendered, so the reverb tail after the clip is compared too.
            std::vector<float> out = Render(3 * frames);
            // The entities are destroyed so that the second run of play starts with none of the
            // first run's zones or sources.
            for (Entity x : {listener, zone, e})
                if (x) Entity_Destroy(&app, x);
            return out;
        };
        const std::vector<float> clean = play(true), out = play(false);
        // The comparison is exact, sample for sample; i / 2 turns the float index into a frame
        // number.
        for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], clean[i]) << "frame " << i / 2;
    }
}
