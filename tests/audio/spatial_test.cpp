// Settling against the listener: distance rolloff, pan, doppler and groups.

#include "tests/audio/audio_fixture.h"

using SpatialTest = AudioTest;

// A 3D source moving along x past a listener at the origin, one frame per
// update: distance attenuation, the pan crossing sides and doppler.
TEST_F(SpatialTest, SourceMovingPastTheListener) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.5f));
    Listener();
    const float speed = 400.0f, dt = time.delta;
    Entity e = Place(-21.0f);
    AudioSource* s = Source(e, clip);
    s->spatial_blend = 1.0f;
    s->loop = 1;
    Update();
    Audio_Play(&app, e);
    Update();  // the voice's first position: velocity from the next frame on
    AudioVoiceSlot* v = VoiceOf(clip);
    ASSERT_NE(v, nullptr);
    for (int frame = 1; frame <= 6; frame++) {
        float x = -21.0f + speed * dt * float(frame);
        Move(e, x);
        Update();
        float r = fabsf(x);
        // Beyond 1 unit the gain is 1 / r, so at x = −21 it is 1/21.
        float attenuation = r <= 1.0f ? 1.0f : 1.0f / r;
        // The pan is all to one side: left gain only while x < 0 and right gain only once x > 0.
        float left = x > 0 ? 0.0f : attenuation, right = x < 0 ? 0.0f : attenuation;
        EXPECT_NEAR(v->target_gains[0], left, 1e-5f) << x;
        EXPECT_NEAR(v->target_gains[1], right, 1e-5f) << x;
        // 400 units per second is held at 308.7 along the line of sight.
        double pitch = x < 0 ? 343.0 / 34.3 : 343.0 / 651.7;
        EXPECT_NEAR(v->step, pitch, 1e-4) << x;
    }
}

TEST_F(SpatialTest, RolloffCurvesAndTheirLimits) {
    AudioClip clip = Clip(std::vector<float>(480, 0.5f));
    Listener();
    Entity e = Place(0);
    AudioSource* s = Source(e, clip);
    s->spatial_blend = 1.0f;
    // Doppler is off here, so only the attenuation changes from case to case.
    s->doppler_level = 0;
    Update();
    Audio_Play(&app, e);
    struct Case {
        int rolloff;
        float min, max, distance, scale, attenuation;
    } cases[] = {
        {0, 1, 500, 2, 1, 0.5f},        {0, 1, 500, 1000, 1, 1.0f / 500},  {0, 1, 500, 500, 1, 1.0f / 500},
        {0, 1, 500, 3, 0.5f, 0.5f},     {1, 2, 10, 1, 1, 1},                {1, 2, 10, 6, 1, 0.5f},
        {1, 2, 10, 10, 1, 0},           {1, 2, 10, 60, 3, 0},               {1, 2, 10, 6, 7, 0.5f},
        {0, 0, 500, 0.0002f, 1, 0.5f},  {0, 5, 1, 100, 1, 1},               {0, NAN, NAN, 1, 1, 1},
    };
    for (const Case& c : cases) {
        AudioSource* src = SourceOf(e);
        src->rolloff = c.rolloff;
        src->min_distance = c.min;
        src->max_distance = c.max;
        Audio_SetRolloffScale(&app, c.scale);
        Move(e, 0, c.distance);  // straight ahead: no pan
        Update();
        AudioVoiceSlot* v = VoiceOf(clip);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(v->target_gains[0], c.attenuation, 1e-5f)
            << "rolloff " << c.rolloff << " min " << c.min << " max " << c.max << " at " << c.distance;
    }
}

TEST_F(SpatialTest, DopplerLevelIsCappedAndNegativeTurnsItOff) {
    AudioClip clip = Clip(std::vector<float>(480, 0.5f));
    Listener();
    Entity e = Place(10);
    AudioSource* s = Source(e, clip);
    s->spatial_blend = 1.0f;
    s->loop = 1;
    Update();
    Audio_Play(&app, e);
    Update();
    const float dt = time.delta;
    struct Case {
        float level;
        double pitch;
    } cases[] = {{7.0f, 343.0 / 651.7}, {-1.0f, 1.0}, {0.0f, 1.0}, {NAN, 1.0}};
    float x = 10;
    for (const Case& c : cases) {
        SourceOf(e)->doppler_level = c.level;
        x += 20.0f * dt;  // 20 units per second away; level 5 makes it 100, factor 4 makes it 400
        Audio_SetDopplerFactor(&app, 4.0f);
        Move(e, x);
        Update();
        EXPECT_NEAR(VoiceOf(clip)->step, c.pitch, 1e-4) << c.level;
    }
}

TEST_F(SpatialTest, GroupChainsMuteAndSolo) {
    AudioClip clip = Clip(std::vector<float>(480, 0.5f));
    Listener();
    uint32_t bus = Audio_AddGroup(&app, "Bus", 1);
    uint32_t music = Audio_AddGroup(&app, "Music", bus);
    uint32_t sfx = Audio_AddGroup(&app, "Sfx", 1);
    Audio_SetGroupVolume(&app, bus, -20.0f);
    Audio_SetGroupVolume(&app, music, 6.0f);
    Entity a = Place(0), b = Place(0), c = Place(0);
    Source(a, clip)->output = music;
    Source(b, clip)->output = sfx;
    Source(c, clip)->output = 0;
    Update();
    Audio_Play(&app, a);
    Audio_Play(&app, b);
    Audio_Play(&app, c);
    auto gain = [&](Entity e) {
        for (AudioVoiceSlot& v : State()->voices)
            if (v.active && v.owner == e) return v.target_gains[0];
        return -1.0f;
    };
    // Bus −20 dB times Music +6 dB makes −14 dB along the chain.
    EXPECT_NEAR(gain(a), powf(10.0f, -14.0f / 20.0f), 1e-6f);
    EXPECT_EQ(gain(b), 1.0f);
    Audio_SetGroupMute(&app, bus, 1);
    Update();
    EXPECT_EQ(gain(a), 0.0f);
    Audio_SetGroupMute(&app, bus, 0);
    Audio_SetGroupSolo(&app, bus, 1);
    Update();
    EXPECT_GT(gain(a), 0.0f) << "a soloed ancestor counts";
    EXPECT_EQ(gain(b), 0.0f);
    // With a solo active, Sfx is silenced while the source with output 0 keeps full gain.
    EXPECT_EQ(gain(c), 1.0f) << "output 0 is not silenced by solo";
    Audio_SetGroupSolo(&app, bus, 0);
    Audio_SetGroupVolume(&app, sfx, -80.0f);
    Update();
    // A group volume of −80 dB gives a gain of exactly 0.
    EXPECT_EQ(gain(b), 0.0f);
    Audio_RemoveGroup(&app, sfx);
    Update();
    EXPECT_EQ(gain(b), 1.0f) << "a removed group routes to the master volume alone";
}

TEST_F(SpatialTest, DeepestChainMultipliesEveryGroup) {
    AudioClip clip = Clip(std::vector<float>(480, 0.5f));
    Listener();
    uint32_t parent = 1;
    for (int i = 0; i < 63; i++) {
        parent = Audio_AddGroup(&app, "G", parent);
        ASSERT_NE(parent, 0u);
        Audio_SetGroupVolume(&app, parent, -1.0f);
    }
    // The 63 added groups plus the Master fill the table, so a further add returns 0.
    EXPECT_EQ(Audio_AddGroup(&app, "Full", 1), 0u);
    Entity e = Place(0);
    Source(e, clip)->output = parent;
    Update();
    Audio_Play(&app, e);
    // The full table is one chain of 64: 63 groups at -1 dB under the Master's 0 dB.
    float expected = powf(10.0f, -63.0f / 20.0f);
    EXPECT_NEAR(VoiceOf(clip)->target_gains[0], expected, expected * 1e-4f);
}
