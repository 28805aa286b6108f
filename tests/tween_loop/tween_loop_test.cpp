// A move tween driven by the frame loop's own time.
#include <SDL2/SDL.h>
#include <gtest/gtest-spi.h>

#include "../common/player_scene_loop.h"
#include "core/time/time.h"
#include "timeline/tween/tween.h"
#include "world/transform/transform.h"

namespace {

// A scene with a camera object and one object named "Kutu" at position 1 2 0, which the test looks
// up by name.
const char kScene[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Kutu\"\nposition 1 2 0\nend\n";

}  // namespace

TEST_F(PlayerSceneLoop, AMoveReachesItsEndThroughTheFrameLoop) {
    Start("kst_tween_loop_", kScene, 320, 240);
    ASSERT_NE(app, nullptr);
    Run();
    Entity box = 0;
    const Entity* entities = Component_Entities(app, KST_TYPE_TRANSFORM);
    for (int32_t i = 0; i < Component_Count(app, KST_TYPE_TRANSFORM); i++)
        if (const char* name = Entity_GetName(app, entities[i]); name && std::string(name) == "Kutu") box = entities[i];
    ASSERT_NE(box, 0u);
    const TweenHandle move = Tween_Move(app, box, 4, -2, 0, 0.2f);
    float elapsed = 0;
    int frames = 0;
    // The loop is capped at 100 frames. Each frame sleeps 20 ms so real time passes, and elapsed
    // sums the loop's own frame deltas.
    while (Tween_IsActive(app, move) && frames < 100) {
        SDL_Delay(20);
        Run();
        elapsed += app->time->delta;
        frames++;
    }
    EXPECT_FALSE(Tween_IsActive(app, move));
    EXPECT_GE(elapsed, 0.2f) << "it ends no earlier than its duration";
    // At 20 ms or more per frame, 0.2 s takes about ten frames, so thirty leaves room.
    EXPECT_LE(frames, 30);
    const Transform* t = static_cast<const Transform*>(Component_Get(app, box, KST_TYPE_TRANSFORM));
    EXPECT_FLOAT_EQ(t->position[0], 4);
    EXPECT_FLOAT_EQ(t->position[1], -2);
}

// A start that fails once the audio device runs (here: no Vulkan driver to be
// found) is torn down like any other: no device plays on into the memory of
// a fixture that is gone.
TEST_F(PlayerSceneLoop, AStartThatFailsPartWayIsTornDownWhole) {
    // Pointing the Vulkan loader at a missing driver file makes the start fail after the audio
    // device has opened.
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    testing::TestPartResultArray failures;
    {
        // The failure that Start reports is captured so it can be counted instead of failing this
        // test.
        testing::ScopedFakeTestPartResultReporter expected(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        Start("kst_tween_loop_failed_", kScene, 320, 240);
    }
    unsetenv("VK_ICD_FILENAMES");
    EXPECT_EQ(failures.size(), 1) << "the start fails";
    EXPECT_EQ(app, nullptr);
    bool playing = false;
    // Any device id from 1 to 64 that is playing counts.
    for (SDL_AudioDeviceID id = 1; id <= 64; id++) playing = playing || SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING;
    EXPECT_TRUE(playing) << "the failed start had opened the audio device";
    TearDown();
    started = false;
    playing = false;
    for (SDL_AudioDeviceID id = 1; id <= 64; id++) playing = playing || SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING;
    EXPECT_FALSE(playing) << "an audio device outlives the fixture";
}
