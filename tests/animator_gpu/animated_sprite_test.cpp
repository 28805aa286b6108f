// A scene's Animator plays through the world update and the camera loop
// draws what it wrote: colours and sprites read back at chosen frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animated_scene.h"
#include "animation/animation.h"
#include "tests/common/camera_readback.h"
#include "world/scene/scene_manager.h"

namespace {

constexpr int kSide = 128;   // the camera sees 8 x 8 units, 16 pixels each: the sprite spans 48..80

const TestRgba kRed{255, 0, 0, 255}, kMagenta{255, 0, 255, 255}, kCyan{0, 255, 255, 255}, kClear{0, 0, 0, 255};

void ExpectColor(const TestRgba& got, const TestRgba& want, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, 2) << where;
    EXPECT_NEAR(got.g, want.g, 2) << where;
    EXPECT_NEAR(got.b, want.b, 2) << where;
    EXPECT_NEAR(got.a, want.a, 2) << where;
}

}  // namespace

TEST(AnimatedSprite, TheAnimatorDrivesColourAndSpriteThroughItsStates) {
    TestCameraReadback frame("kst_animator_draw_");
    animated_scene::WriteFiles([&](const std::string& path, const std::string& bytes) { frame.Write(path, bytes); },
                               "Scenes/Sahne.kstscene");
    ASSERT_EQ(frame.Start(kSide, kSide), 1);
    App* app = &frame.app;
    ASSERT_EQ(Animation_Init(app), 1);
    const char* list[] = {"Scenes/Sahne.kstscene"};
    SceneManager_SetBuildScenes(app, list, 1);
    ASSERT_EQ(SceneManager_LoadScene(app, "Sahne", LOAD_SCENE_Single), 1);
    SceneManager_Update(app);

    // World updates of 1/60 s each. Idle's time after n updates is (n - 1) / 60:
    // it leaves for Run at 2 (update 121), Run leaves for Idle two seconds later.
    struct Check {
        int updates;
        const char* name;
        TestRgba left, right;
    };
    const Check checks[] = {
        {1, "idle_untinted", kRed, kRed},
        {90, "idle_tinted", kMagenta, kMagenta},
        {150, "run", kCyan, kClear},
        {270, "idle_again", kMagenta, kMagenta},
    };
    int done = 0;
    for (const Check& check : checks) {
        for (; done < check.updates; done++) World_Update(app);
        std::vector<uint8_t> pixels = frame.Frame(check.name);
        ExpectColor(frame.At(pixels, 56, 64), check.left, std::string(check.name) + ": left half");
        ExpectColor(frame.At(pixels, 72, 64), check.right, std::string(check.name) + ": right half");
        ExpectColor(frame.At(pixels, 20, 64), kClear, std::string(check.name) + ": beside the sprite");
    }
    World_Clear(app);
    Animation_Shutdown(app);
}
