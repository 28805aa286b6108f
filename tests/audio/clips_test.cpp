// Clips: WAV, Ogg Vorbis and MP3 decoding, streaming, the table and bad files.

#include <malloc.h>

#include <tuple>

#include "tests/audio/audio_fixture.h"

using ClipsTest = AudioTest;

// Channel 1 is the negated tone and any further channels hold 0.9, so swapping or blending the
// first two channels shows.
static std::vector<float> ToneSamples(int frames, int channels) {
    std::vector<float> s;
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) s.push_back(c < 2 ? Tone(i) * (c ? -1.0f : 1.0f) : 0.9f);
    return s;
}

TEST_F(ClipsTest, WavFormatsDecodeExactly) {
    struct Case {
        const char* name;
        int channels, bits;
    } cases[] = {{"mono16.wav", 1, 16}, {"stereo16.WAV", 2, 16}, {"mono_float.wav", 1, 32},
                 {"stereo_float.wav", 2, 32}, {"six16.wav", 6, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples = ToneSamples(1000, c.channels);
        WriteAsset(std::string("Assets/") + c.name, MakeWav(samples, c.channels, 44100, c.bits));
        AudioClip clip = AudioClip_Load(&app, (std::string("Assets/") + c.name).c_str());
        ASSERT_NE(clip, 0);
        AudioClipInfo info;
        ASSERT_EQ(AudioClip_GetInfo(&app, clip, &info), 1);
        EXPECT_EQ(info.loaded, 1);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.sample_rate, 44100);
        EXPECT_EQ(info.frame_count, 1000);
        EXPECT_FLOAT_EQ(info.length, 1000.0f / 44100.0f);
        const AudioClipRecord& r = State()->clips[clip];
        // Mono keeps one mixing channel and anything wider keeps two, so the six-channel file
        // keeps only its first pair.
        ASSERT_EQ(r.mixing_channels, c.channels == 1 ? 1 : 2);
        for (int i = 0; i < 1000; i++) {
            for (int k = 0; k < r.mixing_channels; k++) {
                float original = samples[size_t(i * c.channels + k)];
                // Float files must match bit for bit. 16-bit files repeat MakeWav's rounding and
                // then divide by 32768, so 0.5 reads back as 16384/32768.
                float expected = c.bits == 32 ? original : float(int16_t(lrintf(original * 32767.0f))) / 32768.0f;
                ASSERT_EQ(r.samples[i * r.mixing_channels + k], expected) << i;
            }
        }
        EXPECT_EQ(AudioClip_Load(&app, (std::string("Assets/") + c.name).c_str()), clip) << "loaded once";
    }
    // 6 channels mix as channels 0 and 1 and cost two channels of memory.
    EXPECT_EQ(Audio_MemoryUsage(&app), int64_t(1000) * (1 + 2 + 1 + 2 + 2) * 4);
}

// Frames of the decoded clip against the sine, skipping the codec's edges.
static double ToneError(const AudioClipRecord& r, int channel) {
    double worst = 0;
    // The first and last 1000 frames are skipped. A mono record reads index 0 whichever channel is
    // asked for.
    for (int64_t i = 1000; i < r.frame_count - 1000; i++) {
        float expected = Tone(i) * (channel ? -1.0f : 1.0f);
        float got = r.samples[i * r.mixing_channels + (r.mixing_channels > 1 ? channel : 0)];
        worst = std::max(worst, double(fabsf(got - expected)));
    }
    return worst;
}

TEST_F(ClipsTest, OggAndMp3DecodeToTheTone) {
    for (const char* name : {"tone440_mono.ogg", "tone440_stereo.ogg", "tone440_mono.mp3", "tone440_stereo.mp3"}) {
        SCOPED_TRACE(name);
        CopyFixture(name, std::string("Assets/") + name);
        AudioClip clip = AudioClip_Load(&app, (std::string("Assets/") + name).c_str());
        AudioClipInfo info;
        ASSERT_EQ(AudioClip_GetInfo(&app, clip, &info), 1);
        ASSERT_EQ(info.loaded, 1);
        EXPECT_EQ(info.sample_rate, 48000);
        EXPECT_EQ(info.channels, strstr(name, "stereo") ? 2 : 1);
        EXPECT_EQ(info.frame_count, 24000) << "gapless: the encoder's delay and padding are trimmed";
        EXPECT_EQ(info.streamed, 0);
        const AudioClipRecord& r = State()->clips[clip];
        // MP3 is allowed twice the Ogg error.
        const double tolerance = strstr(name, ".mp3") ? 0.04 : 0.02;
        EXPECT_LT(ToneError(r, 0), tolerance);
        if (info.channels == 2) {
            EXPECT_LT(ToneError(r, 1), tolerance);
        }
    }
}

// The tone whose last page claims 2^32 - 16 frames: its buffer holds what
// decodes, not 17 GB for the claim.
TEST_F(ClipsTest, OggBuffersFollowTheDataNotTheLastPagesClaim) {
    CopyFixture("tone440_mono_long_claim.ogg", "Assets/claim.ogg");
    AudioClip clip = AudioClip_Load(&app, "Assets/claim.ogg");
    AudioClipInfo info;
    ASSERT_EQ(AudioClip_GetInfo(&app, clip, &info), 1);
    ASSERT_EQ(info.loaded, 1);
    // Without the true end on the last page, the encoder's padding stays.
    EXPECT_GE(info.frame_count, 24000);
    EXPECT_LT(info.frame_count, 24000 + 4096);
    const AudioClipRecord& r = State()->clips[clip];
    // The real allocation may exceed the decoded floats by at most 64 bytes of allocator slack, so
    // a buffer sized from the claim fails.
    EXPECT_LE(malloc_usable_size(r.samples), sizeof(float) * size_t(info.frame_count) + 64);
    EXPECT_LT(ToneError(r, 0), 0.02);
}

// A streamed clip and its decompressed twin, each played by one voice.
TEST_F(ClipsTest, StreamedClipsMixLikeTheirDecompressedTwins) {
    for (const char* ext : {"ogg", "mp3"}) {
        SCOPED_TRACE(ext);
        std::string whole = std::string("Assets/whole.") + ext, streamed = std::string("Assets/streamed.") + ext;
        CopyFixture(std::string("tone440_stereo.") + ext, whole);
        CopyFixture(std::string("tone440_stereo.") + ext, streamed);
        // The .meta file beside the asset selects streaming, so b holds no sample buffer while a
        // decodes fully.
        WriteText(streamed + ".meta", "KST_META 1\naudio_load_type streaming\n");
        AudioClip a = AudioClip_Load(&app, whole.c_str());
        AudioClip b = AudioClip_Load(&app, streamed.c_str());
        AudioClipInfo ia, ib;
        AudioClip_GetInfo(&app, a, &ia);
        AudioClip_GetInfo(&app, b, &ib);
        ASSERT_EQ(ib.streamed, 1);
        EXPECT_EQ(ib.frame_count, ia.frame_count);
        EXPECT_EQ(State()->clips[b].samples, nullptr);
        Listener();
        Update();
        // Straight play: the same samples.
        AudioVoice va = Audio_VoicePlay(&app, 0, a, 0, 1, 1, 0);
        // While paused, va stays put and only the preview voice vb is heard; the comparison relies
        // on this.
        Audio_SetPaused(&app, 1);
        AudioVoice vb = Audio_VoicePreview(&app, b, 0, 1, 1);
        std::vector<float> streamed_out = Render(10000);
        Audio_VoiceStop(&app, vb);
        Audio_SetPaused(&app, 0);
        // After unpausing, va restarts from frame 0, so both renders cover the same 10000 frames.
        Audio_VoiceSeek(&app, va, 0);
        std::vector<float> whole_out = Render(10000);
        for (size_t i = 0; i < whole_out.size(); i++) ASSERT_EQ(streamed_out[i], whole_out[i]) << i;

        // Across the loop seam and a seek the decoder lands on the same frames, near enough.
        Audio_VoiceSeek(&app, va, 0.45f);
        std::vector<float> seam_whole = Render(4800);
        Audio_VoiceStop(&app, va);
        AudioVoice vs = Audio_VoicePlay(&app, 0, b, 0.45f, 1, 1, 0);
        std::vector<float> seam_streamed = Render(4800);
        double worst = 0;
        for (size_t i = 0; i < seam_whole.size(); i++)
            worst = std::max(worst, double(fabsf(seam_whole[i] - seam_streamed[i])));
        EXPECT_LT(worst, 0.02);
        Audio_VoiceStop(&app, vs);
        // Peaks read a streamed clip through a scratch decoder.
        float lows[8], highs[8], wlows[8], whighs[8];
        ASSERT_EQ(AudioClip_Peaks(&app, b, lows, highs, 8), 8);
        ASSERT_EQ(AudioClip_Peaks(&app, a, wlows, whighs, 8), 8);
        // Only the lows are compared.
        for (int k = 0; k < 8; k++) EXPECT_NEAR(lows[k], wlows[k], 1e-6f);
        EXPECT_EQ(Audio_MemoryUsage(&app) > 0, true);
        Audio_StopAll(&app);
    }
}

TEST_F(ClipsTest, WavIsNeverStreamedAndTheTableKeepsHandles) {
    WriteAsset("Assets/a.wav", MakeWav(ToneSamples(100, 1), 1, 48000, 16));
    WriteText("Assets/a.wav.meta", "KST_META 1\naudio_load_type streaming\n");
    AudioClip clip = AudioClip_Load(&app, "Assets/a.wav");
    AudioClipInfo info;
    AudioClip_GetInfo(&app, clip, &info);
    EXPECT_EQ(info.streamed, 0);
    EXPECT_STREQ(AudioClip_Path(&app, clip), "Assets/a.wav");
    // File clips refuse Destroy; made clips are destroyed once, and a second call returns 0.
    EXPECT_EQ(AudioClip_Destroy(&app, clip), 0) << "file clips stay";
    EXPECT_EQ(AudioClip_Load(&app, ""), 0);
    EXPECT_EQ(AudioClip_Load(&app, "none"), 0);
    EXPECT_EQ(AudioClip_Load(&app, nullptr), 0);

    // 259 bytes fit the path buffer, 260 do not.
    std::string p259 = "Assets/" + std::string(248, 'x') + ".wav";
    // 7 + 248 + 4 = 259 characters. The second path replaces "Assets/" with "Assets/y", adding one
    // character.
    ASSERT_EQ(p259.size(), 259u);
    // Neither file exists. A path that fits still gets a handle, as failed loads do, while the
    // overlong one gets 0.
    EXPECT_NE(AudioClip_Load(&app, p259.c_str()), 0);
    EXPECT_EQ(AudioClip_Load(&app, ("Assets/y" + p259.substr(7)).c_str()), 0);

    AudioClip made = Clip(std::vector<float>(10, 0.5f));
    EXPECT_EQ(AudioClip_Path(&app, made), nullptr);
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, made, 1, 1);
    // Destroying the clip also stops the one-shot that plays it.
    EXPECT_EQ(AudioClip_Destroy(&app, made), 1);
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    EXPECT_EQ(AudioClip_Destroy(&app, made), 0);
    EXPECT_EQ(AudioClip_GetInfo(&app, 0, &info), 0);
    EXPECT_EQ(AudioClip_GetInfo(&app, 9999, &info), 0);
    float one[1] = {0.5f};
    // Three channels, zero frames and a zero rate are each refused.
    EXPECT_EQ(AudioClip_Create(&app, one, 1, 3, 48000), 0);
    EXPECT_EQ(AudioClip_Create(&app, one, 0, 1, 48000), 0);
    EXPECT_EQ(AudioClip_Create(&app, one, 1, 1, 0), 0);
    float lows[4], highs[4];
    ASSERT_EQ(AudioClip_Peaks(&app, clip, lows, highs, 4), 4);
    // made was destroyed above, so its handle yields no peaks.
    EXPECT_EQ(AudioClip_Peaks(&app, made, lows, highs, 4), 0);
    AudioClip positive = Clip(std::vector<float>(16, 0.25f));
    // Each of the 4 bins covers 4 constant samples; lows come out 0, not 0.25, so each range
    // includes zero.
    ASSERT_EQ(AudioClip_Peaks(&app, positive, lows, highs, 4), 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(lows[k], 0.0f);
        EXPECT_EQ(highs[k], 0.25f);
    }
    // Extension matching ignores case; flac is not accepted, and a name with no dot fails.
    EXPECT_EQ(AudioClip_IsAudioFile("a/b.Mp3"), 1);
    EXPECT_EQ(AudioClip_IsAudioFile("a/b.flac"), 0);
    EXPECT_EQ(AudioClip_IsAudioFile("wav"), 0);
}

TEST_F(ClipsTest, RefreshReloadsAChangedFileAndStopsItsVoices) {
    WriteAsset("Assets/r.wav", MakeWav(std::vector<float>(100, 0.5f), 1, 48000, 32));
    AudioClip clip = AudioClip_Load(&app, "Assets/r.wav");
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    Audio_RefreshClips(&app);
    EXPECT_EQ(Audio_PlayingCount(&app), 1) << "unchanged: kept";
    WriteAsset("Assets/r.wav", MakeWav(std::vector<float>(200, 0.25f), 1, 48000, 32));
    // Moving the stored time back makes the rewrite count as changed even if the clock did not
    // tick between writes.
    State()->clips[clip].file_time -= 1;  // the same second on a coarse clock
    Audio_RefreshClips(&app);
    // The change stops the clip's voices and reloads it under the same handle, now 200 frames
    // long.
    EXPECT_EQ(Audio_PlayingCount(&app), 0);
    AudioClipInfo info;
    AudioClip_GetInfo(&app, clip, &info);
    EXPECT_EQ(info.frame_count, 200);
}

TEST_F(ClipsTest, BadFilesLoadNothingAndPlaySilence) {
    std::vector<uint8_t> wav = MakeWav(ToneSamples(100, 1), 1, 48000, 16);
    std::vector<uint8_t> corrupt = wav;
    // Bytes 12..35 hold the fmt chunk id, its size and its format fields.
    for (size_t i = 12; i < 36; i++) corrupt[i] ^= 0x5A;
    std::vector<uint8_t> many = wav;
    // Offset 22 is the low byte of the channel count.
    many[22] = 200;  // channels
    std::vector<uint8_t> garbage(3000, 0x33);
    struct Case {
        const char* path;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"Assets/empty.wav", {}},
        {"Assets/cut.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)},
        {"Assets/corrupt.wav", corrupt},
        {"Assets/channels.wav", many},
        {"Assets/garbage.ogg", garbage},
        {"Assets/garbage.mp3", std::vector<uint8_t>(3000, 0)},
        {"Assets/empty.mp3", {}},
        {"Assets/tone.txt", wav},
        {"Assets/missing.wav", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The missing case writes nothing, so its load cannot open a file.
        if (strstr(c.path, "missing") == nullptr) WriteAsset(c.path, c.bytes);
        AudioClip clip = AudioClip_Load(&app, c.path);
        EXPECT_NE(clip, 0) << "a failed clip keeps its handle";
        AudioClipInfo info;
        AudioClip_GetInfo(&app, clip, &info);
        EXPECT_EQ(info.loaded, 0);
        Audio_PlayOneShot2D(&app, clip, 1, 1);
        EXPECT_EQ(Audio_PlayingCount(&app), 0);
    }
    // A WAV whose chunk lengths claim more than the file holds loads what it has.
    std::vector<uint8_t> lying = wav;
    // Bytes 40..43, the data size, become 0xF0000000 and bytes 4..7, the RIFF size, become all
    // ones; the load still yields the 100 frames present.
    lying[40] = lying[41] = lying[42] = 0;
    lying[43] = 0xF0;
    lying[4] = lying[5] = lying[6] = lying[7] = 0xFF;
    // 44 header bytes plus 100 data bytes hold 50 mono 16-bit frames.
    std::vector<uint8_t> cut(wav.begin(), wav.begin() + 44 + 100);
    for (auto& [path, bytes, frames] : {std::tuple{"Assets/lying.wav", lying, 100}, std::tuple{"Assets/half.wav", cut, 50}}) {
        SCOPED_TRACE(path);
        WriteAsset(path, bytes);
        AudioClipInfo info;
        AudioClip_GetInfo(&app, AudioClip_Load(&app, path), &info);
        EXPECT_EQ(info.loaded, 1);
        EXPECT_EQ(info.frame_count, frames);
    }
    // A truncated Ogg and MP3 load what they hold or nothing; neither crashes.
    for (const char* name : {"tone440_stereo.ogg", "tone440_stereo.mp3"}) {
        std::filesystem::path source = std::filesystem::path(KST_TEST_SOURCE_DIR) / "tests/audio/data" / name;
        std::ifstream in(source, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Only the absence of NaN in one rendered second is required.
        bytes.resize(bytes.size() / 2);
        std::string path = std::string("Assets/half_") + name;
        WriteAsset(path, bytes);
        AudioClip clip = AudioClip_Load(&app, path.c_str());
        Listener();
        Update();
        Audio_PlayOneShot2D(&app, clip, 1, 1);
        std::vector<float> out = Render(48000);
        for (float v : out) ASSERT_FALSE(std::isnan(v));
    }
}

// Game code hands over a clip with one NaN or infinity in it, and a second
// voice plays beside it. Against the same pair with silence in that sample,
// every output frame is the same: the bad sample spoils neither its own
// neighbours (a slow clip reads it across several frames) nor the other voice.
TEST_F(ClipsTest, NonFiniteMadeSamplesAreSilentInTheirOwnVoiceOnly) {
    // Sample 1000 is frame 1000 in mono, and frame 500, channel 0, in stereo.
    const int frames = 2000, bad = 1000;
    struct Case {
        float value;
        int rate;
        int channels;
    } cases[] = {{INFINITY, 24000, 1}, {NAN, 24000, 1}, {-INFINITY, 48000, 2}, {NAN, 44100, 2}};
    Listener();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.rate << " Hz, " << c.channels << " channels");
        auto play = [&](float value) {
            // Audio restarts before each run, so both renders begin from a fresh state.
            Audio_Shutdown(&app);
            EXPECT_EQ(Audio_Init(&app, 0), 1);
            std::vector<float> samples = ToneSamples(frames, c.channels);
            samples[size_t(bad)] = value;
            AudioClip clip = AudioClip_Create(&app, samples.data(), frames, c.channels, c.rate);
            // other spans 4000 frames at 48000 Hz, as long as the render.
            AudioClip other = Clip(std::vector<float>(size_t(2 * frames), 0.25f));
            Update();
            Audio_PlayOneShot2D(&app, clip, 1, 1);
            Audio_PlayOneShot2D(&app, other, 1, 1);
            EXPECT_EQ(Audio_PlayingCount(&app), 2);
            return Render(2 * frames);
        };
        // The clean run has 0 in the bad slot, so any difference traces to the non-finite value;
        // equality must be exact.
        const std::vector<float> clean = play(0.0f), out = play(c.value);
        for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], clean[i]) << "frame " << i / 2;
    }
}
