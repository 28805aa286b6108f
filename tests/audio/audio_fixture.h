/*
 * Gives the audio tests a common base. SetUp brings up the world first, then an asset database
 * rooted in a scratch folder, then the audio state with Audio_Init's 0 argument, so no device is
 * opened and tests pull output through Render. TearDown undoes all of this in reverse and deletes
 * the folder. Helpers write WAV bytes or checked-in fixture files under that root, and place
 * entities with transforms, listeners and sources. Update must follow any Move so that world
 * matrices are current before Audio_Update.
 */
#pragma once
// Shared fixture of the audio tests: an engine context with a world, an asset
// folder and the audio state rendering offline (no device), WAV files made
// in memory, and a listener and sources placed by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "audio/audio.h"
#include "audio/audio_state.h"
#include "core/app.h"
#include "core/time/time.h"
#include "tests/common/scratch_dir.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// A RIFF WAV of interleaved samples: 16-bit PCM (bits 16) or 32-bit float (bits 32).
inline std::vector<uint8_t> MakeWav(const std::vector<float>& samples, int channels, int rate, int bits) {
    // Emits a 44-byte header, with the RIFF size as 36 plus the data bytes, then little-endian
    // samples; format tag 3 is float, 1 is PCM. Worked example: one second of mono 16-bit audio at
    // 48000 Hz gives a byte rate of 96000, a block align of 2 and 96000 data bytes.
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    uint32_t bytes = uint32_t(samples.size() * size_t(bits / 8));
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    u32(36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(bits == 32 ? 3 : 1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(uint16_t(bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    for (float s : samples) {
        if (bits == 32) {
            uint32_t v;
            memcpy(&v, &s, 4);
            u32(v);
        } else {
            // Scales by 32767 and rounds to nearest; 0.5 gives 16383.5, which rounds to 16384.
            u16(uint16_t(int16_t(lrintf(s * 32767.0f))));
        }
    }
    return out;
}

// 0.5 x sin of 440 Hz at 48000 Hz.
inline float Tone(int64_t frame) { return 0.5f * float(sin(2.0 * M_PI * 440.0 * double(frame) / 48000.0)); }

class AudioTest : public ::testing::Test {
protected:
    App app{};
    Time time{};
    std::filesystem::path root;

    void SetUp() override {
        ASSERT_EQ(World_Init(&app), 1);
        root = Test_ScratchDir("kst_audio_");
        std::filesystem::create_directories(root / "Assets");
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(Audio_Init(&app, 0), 1);
        // A fixed 1/60 s delta is installed through app.time.
        time.delta = 1.0f / 60.0f;
        app.time = &time;
    }

    void TearDown() override {
        // app.time is cleared last, because it points at this fixture's own member.
        Audio_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Asset_Shutdown(&app);
        app.time = nullptr;
        std::filesystem::remove_all(root);
    }

    AudioState* State() { return app.audio; }

    void WriteAsset(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories((root / path).parent_path());
        std::ofstream(root / path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            std::streamsize(bytes.size()));
    }
    void WriteText(const std::string& path, const std::string& text) {
        WriteAsset(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void CopyFixture(const std::string& name, const std::string& path) {
        std::filesystem::create_directories((root / path).parent_path());
        // Overwrites, so copying the same destination twice replaces the earlier file.
        std::filesystem::copy_file(std::filesystem::path(KST_TEST_SOURCE_DIR) / "tests/audio/data" / name, root / path,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    Entity Place(float x, float y = 0, float z = 0) {
        Entity e = Entity_Create(&app);
        // Move reads this transform, so it expects an entity made by Place.
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        return e;
    }
    void Move(Entity e, float x, float y = 0, float z = 0) {
        Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
    }
    Entity Listener(float x = 0) {
        Entity e = Place(x);
        Component_Add(&app, e, KST_TYPE_AUDIO_LISTENER);
        return e;
    }
    // A source that does not start by itself.
    AudioSource* Source(Entity e, AudioClip clip) {
        AudioSource* s = static_cast<AudioSource*>(Component_Add(&app, e, KST_TYPE_AUDIO_SOURCE));
        s->play_on_awake = 0;
        s->clip = clip;
        return s;
    }
    AudioSource* SourceOf(Entity e) { return static_cast<AudioSource*>(Component_Get(&app, e, KST_TYPE_AUDIO_SOURCE)); }

    // The frame's world matrices, then the audio pass.
    void Update() {
        Transform_UpdateWorld(&app);
        Audio_Update(&app);
    }

    std::vector<float> Render(int frames) {
        // Output is interleaved stereo: Render(480) returns 960 floats.
        std::vector<float> out(size_t(frames) * 2);
        Audio_Mix(&app, out.data(), frames);
        return out;
    }

    AudioClip Clip(const std::vector<float>& samples, int channels = 1, int rate = 48000) {
        // The frame count is the sample count divided by channels, so 10 stereo samples make 5
        // frames; the rate defaults to Tone's 48000.
        return AudioClip_Create(&app, samples.data(), int(samples.size()) / channels, channels, rate);
    }

    // The active voice playing the clip (first in slot order), or null.
    AudioVoiceSlot* VoiceOf(AudioClip clip) {
        for (AudioVoiceSlot& v : app.audio->voices)
            if (v.active && v.clip == clip) return &v;
        return nullptr;
    }
};

// Ramp 1/n .. n/n: every frame differs, so a wrong index shows.
inline std::vector<float> Ramp(int n) {
    std::vector<float> s(static_cast<size_t>(n));
    // For n = 4 the values are 0.25, 0.5, 0.75 and 1.0.
    for (int i = 0; i < n; i++) s[size_t(i)] = float(i + 1) / float(n);
    return s;
}
