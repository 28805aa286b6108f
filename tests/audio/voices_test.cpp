// Voice slots: stealing, the per-source calls, one-shots, timeline tokens and previews.

#include "tests/audio/audio_fixture.h"

using VoicesTest = AudioTest;

TEST_F(VoicesTest, StealingTakesTheLeastImportantThenQuietestThenOldest) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.1f));
    Listener();
    Update();
    // Fills every voice slot with a one-shot, so the next start has to steal a slot.
    for (int i = 0; i < AUDIO_VOICE_COUNT; i++) Audio_PlayOneShot2D(&app, clip, 1.0f, 1.0f);
    AudioVoiceSlot* voices = State()->voices;
    // Slots 10 and 20 are now tied as the quietest; slot 10 started first, so it is the older of
    // the two.
    voices[10].target_gains[0] = voices[10].target_gains[1] = 0.2f;  // quietest
    voices[20].target_gains[0] = voices[20].target_gains[1] = 0.2f;  // as quiet, younger
    uint64_t old_sequence = voices[10].start_sequence;
    // All slots are busy, so this start steals a slot: the quietest first, then the oldest of
    // those, which is slot 10.
    Audio_PlayOneShot2D(&app, clip, 1.0f, 1.0f);
    // A stolen slot is restarted with a new start_sequence taken from the rising counter, so it
    // compares greater than the old one.
    EXPECT_GT(voices[10].start_sequence, old_sequence) << "the oldest of the quietest is stolen";
    // Slot 20 keeps its lowered gain, which shows it was not the one taken.
    EXPECT_FLOAT_EQ(voices[20].target_gains[0], 0.2f);

    // Priority 200 is less important than every playing voice: refused.
    Entity e = Place(0);
    AudioSource* s = Source(e, clip);
    s->priority = 200;
    uint64_t counter = State()->start_counter;
    Audio_Play(&app, e);
    // A refused start does not advance start_counter, so no slot was touched.
    EXPECT_EQ(State()->start_counter, counter);
    EXPECT_FALSE(Audio_IsPlaying(&app, e));
    // At priority 0 the source outranks the one-shots and steals a slot, so the count stays at
    // AUDIO_VOICE_COUNT.
    SourceOf(e)->priority = 0;
    Audio_Play(&app, e);
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
    EXPECT_EQ(Audio_PlayingCount(&app), AUDIO_VOICE_COUNT);
}

TEST_F(VoicesTest, PreviewsAreNeverStolen) {
    AudioClip clip = Clip(std::vector<float>(480, 0.1f));
    for (int i = 0; i < AUDIO_VOICE_COUNT; i++) ASSERT_NE(Audio_VoicePreview(&app, clip, 0, 1, 1), nullptr);
    // When every slot holds a preview, a further preview gets null instead of replacing one.
    EXPECT_EQ(Audio_VoicePreview(&app, clip, 0, 1, 1), nullptr);
    // A one-shot cannot take a preview's slot either, so all slots still hold previews afterwards.
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    EXPECT_EQ(Audio_PlayingCount(&app), AUDIO_VOICE_COUNT);
    for (const AudioVoiceSlot& v : State()->voices) EXPECT_TRUE(v.preview);
    // StopAll leaves previews alone and resets pause and master volume.
    Audio_SetGlobalVolume(&app, 0.7f);
    Audio_SetMasterVolume(&app, 0.2f);
    Audio_SetPaused(&app, 1);
    Audio_StopAll(&app);
    EXPECT_EQ(Audio_PlayingCount(&app), AUDIO_VOICE_COUNT);
    EXPECT_EQ(Audio_GetPaused(&app), 0);
    // After StopAll the master volume is the global volume (0.7), not the 0.2 set just before.
    EXPECT_FLOAT_EQ(Audio_GetMasterVolume(&app), 0.7f);
    EXPECT_TRUE(Audio_PreviewPlaying(&app));
    // Passing 0 to Audio_Preview stops the previews.
    Audio_Preview(&app, 0);
    EXPECT_FALSE(Audio_PreviewPlaying(&app));
}

TEST_F(VoicesTest, PlayRestartsTheMainVoiceAndStopTakesOneShotsAndTimelineVoices) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.1f));
    Listener();
    Entity e = Place(0);
    Source(e, clip);
    Update();
    Audio_Play(&app, e);
    Audio_PlayOneShot(&app, e, clip, 0.5f);
    Render(480);
    // Rendering 480 frames of the 48000-frame, one-second clip advances the main voice by 480 /
    // 48000 = 0.01 s.
    EXPECT_NEAR(Audio_GetTime(&app, e), 0.01f, 1e-6f);
    Audio_Play(&app, e);
    EXPECT_EQ(Audio_GetTime(&app, e), 0.0f);
    // The second Play restarts only the main voice; the one-shot keeps its slot.
    EXPECT_EQ(Audio_PlayingCount(&app), 2) << "the one-shot keeps playing";
    AudioVoice token = Audio_VoicePlay(&app, e, clip, 0, 1, 0, 0);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(Audio_PlayingCount(&app), 3);
    Audio_Pause(&app, e);
    EXPECT_FALSE(Audio_IsPlaying(&app, e));
    // Pausing the entity pauses the main voice, the one-shot and the timeline voice, and
    // PlayingCount counts none of them.
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    Audio_UnPause(&app, e);
    Audio_Stop(&app, e);
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    // A token whose voice has ended reads a time of -1.
    EXPECT_EQ(Audio_VoiceTime(&app, token), -1.0f);
}

TEST_F(VoicesTest, SetTimeHoldsAtTheLastFrameWhileVoiceSeekWraps) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.1f));  // one second
    Listener();
    Entity e = Place(0);
    Source(e, clip)->loop = 1;
    Update();
    Audio_Play(&app, e);
    // On a looping one-second clip, SetTime(2.5) does not wrap: it holds at the last frame, 47999
    // / 48000.
    Audio_SetTime(&app, e, 2.5f);
    EXPECT_FLOAT_EQ(Audio_GetTime(&app, e), 47999.0f / 48000.0f);
    Audio_SetTime(&app, e, -3.0f);
    EXPECT_EQ(Audio_GetTime(&app, e), 0.0f);

    // This voice loops, so a start time of 2.25 s wraps to 0.25 s in the one-second clip.
    AudioVoice looping = Audio_VoicePlay(&app, 0, clip, 2.25f, 1, 1, 0);
    EXPECT_FLOAT_EQ(Audio_VoiceTime(&app, looping), 0.25f);
    Audio_VoiceSeek(&app, looping, 3.5f);
    EXPECT_FLOAT_EQ(Audio_VoiceTime(&app, looping), 0.5f);
    AudioVoice once = Audio_VoicePlay(&app, 0, clip, 0, 1, 0, 1);
    // On a voice that does not loop, seeking past the end holds at the last frame.
    Audio_VoiceSeek(&app, once, 9.0f);
    EXPECT_FLOAT_EQ(Audio_VoiceTime(&app, once), 47999.0f / 48000.0f);
    // VoiceSet returns 1 while the voice lives and 0 once it has been stopped.
    EXPECT_EQ(Audio_VoiceSet(&app, once, 0.5f, 0), 1);
    Audio_VoiceStop(&app, once);
    EXPECT_EQ(Audio_VoiceSet(&app, once, 0.5f, 0), 0);
    EXPECT_EQ(Audio_VoiceTime(&app, nullptr), -1.0f);
}

TEST_F(VoicesTest, TimelineVoiceOfADisabledSourceEndsAtTheNextSettling) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.1f));
    Listener();
    Entity e = Place(0);
    Source(e, clip);
    AudioVoice token = Audio_VoicePlay(&app, e, clip, 0, 1, 1, 0);
    ASSERT_NE(token, nullptr);
    Update();
    EXPECT_GE(Audio_VoiceTime(&app, token), 0.0f);
    Component_SetEnabled(&app, e, KST_TYPE_AUDIO_SOURCE, 0);
    Update();
    // The voice ends at the Update that follows the disable, not at the disable itself.
    EXPECT_EQ(Audio_VoiceTime(&app, token), -1.0f);
}

TEST_F(VoicesTest, PlayOnAwakeStartsOnEnableAndDisableStops) {
    AudioClip clip = Clip(std::vector<float>(48000, 0.1f));
    Listener();
    Entity e = Place(0);
    AudioSource* s = static_cast<AudioSource*>(Component_Add(&app, e, KST_TYPE_AUDIO_SOURCE));
    EXPECT_EQ(s->play_on_awake, 1);
    EXPECT_EQ(s->priority, 128);
    EXPECT_EQ(s->max_distance, 500.0f);
    EXPECT_EQ(s->reverb_zone_mix, 1.0f);
    s->clip = clip;
    Component_SetEnabled(&app, e, KST_TYPE_AUDIO_SOURCE, 0);
    // The source has play_on_awake set, so enabling it again starts playback without a Play call.
    Component_SetEnabled(&app, e, KST_TYPE_AUDIO_SOURCE, 1);
    EXPECT_TRUE(Audio_IsPlaying(&app, e));
    Entity_SetActive(&app, e, 0);
    Update();
    // Deactivating the entity stops its source at the next Update.
    EXPECT_FALSE(Audio_IsPlaying(&app, e));
}

TEST_F(VoicesTest, ClipAtPointClampsItsVolumeInSettling) {
    AudioClip clip = Clip(std::vector<float>(100, 0.5f));
    Listener();
    Update();
    const float at[3] = {0, 0, 0};
    // The listener and the point are both at the origin, so the target gain is the volume after it
    // is clamped: 2.0 becomes 1.0.
    Audio_PlayClipAtPoint(&app, clip, at, 2.0f);
    AudioVoiceSlot* v = VoiceOf(clip);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->target_gains[0], 1.0f);
    Audio_StopAll(&app);
    Audio_PlayClipAtPoint(&app, clip, at, -1.0f);
    EXPECT_EQ(VoiceOf(clip)->target_gains[0], 0.0f);
    Audio_StopAll(&app);
    // A NaN volume settles to a gain of 0, the same as a negative one.
    Audio_PlayClipAtPoint(&app, clip, at, NAN);
    EXPECT_EQ(VoiceOf(clip)->target_gains[0], 0.0f);
}
