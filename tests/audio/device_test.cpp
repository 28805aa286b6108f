// The audio device: SDL's disk driver writes what the device thread mixes
// while the main thread keeps changing voices (this suite also runs under
// ThreadSanitizer), and a device that cannot open, or whose thread cannot
// start, leaves the engine silent.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/audio/audio_fixture.h"
#include "tests/common/failing_thread.h"

namespace {

std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void CaptureLog(void*, int, SDL_LogPriority, const char* message) { LoggedLines().push_back(message); }

class DeviceTest : public AudioTest {
protected:
    void TearDown() override {
        AudioTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_LogSetOutputFunction(nullptr, nullptr);
    }
    // Reopens the audio state on a device of the given driver; with
    // `refused_thread` >= 0 that thread start of the opening fails.
    void Reopen(const char* driver, int64_t refused_thread = -1) {
        Audio_Shutdown(&app);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", driver, 1);
        Test_FailThread(refused_thread);
        const int made = Audio_Init(&app, 1);
        Test_FailThread(-1);
        ASSERT_EQ(made, 1);
    }
};

}  // namespace

TEST_F(DeviceTest, DiskDriverWritesTheToneWhileTheMainThreadChangesVoices) {
    std::string raw = (root / "device.raw").string();
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    Reopen("disk");
    ASSERT_NE(State()->device, 0u) << SDL_GetError();
    std::vector<float> tone(48000);
    for (int i = 0; i < 48000; i++) tone[size_t(i)] = Tone(i);
    AudioClip clip = Clip(tone);
    AudioClip blip = Clip(std::vector<float>(64, 0.01f));
    Listener();
    Entity e = Place(0);
    Source(e, clip)->loop = 1;
    Update();
    Audio_Play(&app, e);
    // The main thread's calls race the device thread's mix: all under the mutex.
    for (int i = 0; i < 150; i++) {
        Update();
        AudioVoice v = Audio_VoicePlay(&app, 0, blip, 0, 0.0f, 0, 0);
        Audio_VoiceTime(&app, v);
        Audio_PlayingCount(&app);
        Audio_SetPaused(&app, 0);
        Audio_GetTime(&app, e);
        if (i % 50 == 0) AudioClip_Create(&app, tone.data(), 100, 1, 48000);
        SDL_Delay(2);
    }
    Audio_Shutdown(&app);  // closes the device before freeing

    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> out(bytes.size() / sizeof(float));
    memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    size_t start = 0;
    while (start < out.size() && out[start] == 0.0f) start++;
    ASSERT_GT(out.size(), start + 2 * 4800) << "the device wrote too little";
    start = start / 2 - 1;  // the tone's first frame is 0
    for (int i = 0; i < 4800; i++) {
        ASSERT_EQ(out[2 * (start + size_t(i))], Tone(i)) << i;
        ASSERT_EQ(out[2 * (start + size_t(i)) + 1], Tone(i)) << i;
    }
}

TEST_F(DeviceTest, UnknownDriverLeavesTheEngineSilentButWorking) {
    LoggedLines().clear();
    SDL_LogSetOutputFunction(CaptureLog, nullptr);
    Reopen("no_such_driver");
    EXPECT_EQ(State()->device, 0u);
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines()[0].rfind("[KST_Audio] Ses sistemi acilamadi: ", 0), 0u) << LoggedLines()[0];
    EXPECT_NE(LoggedLines()[0].find("(ses calmaz)"), std::string::npos);
    AudioClip clip = Clip(std::vector<float>(100, 0.5f));
    Listener();
    Update();
    Audio_PlayOneShot2D(&app, clip, 1, 1);
    EXPECT_EQ(Audio_PlayingCount(&app), 1) << "no block is mixed: the voice keeps waiting";
}

TEST_F(DeviceTest, ADeviceThreadTheSystemRefusesLeavesTheEngineSilent) {
    LoggedLines().clear();
    SDL_LogSetOutputFunction(CaptureLog, nullptr);
    Reopen("dummy", 0);
    EXPECT_EQ(State()->device, 0u);
    ASSERT_EQ(LoggedLines().size(), 1u);
    EXPECT_EQ(LoggedLines()[0].rfind("[KST_Audio] Ses karti acilamadi: ", 0), 0u) << LoggedLines()[0];
    // The next opening, with threads to be had, finds the device.
    Reopen("dummy");
    EXPECT_NE(State()->device, 0u) << SDL_GetError();
}
