// The built player on a scene whose global volume blooms, tonemaps and
// darkens the corners.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

const char* const kScene = "Assets/Scenes/PostSahne.kstscene";

class PostPlayer : public PlayerScreen {};

// When OpenScratch leaves dir empty, the test ends here without running the player, and so without
// failing.
TEST_F(PostPlayer, RunsTheVolumeSceneWithoutErrors) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_post_player_"));
    if (dir.empty()) return;
    UseAssets("tests/post_processing/data/Assets", kScene);
    UseWindow(640, 360);
    // The exit code must be 0, and the log must show the "Cikis: 120 kare" line, whose count
    // matches the 120 frames asked for here.
    int code = RunFrames(120);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    // Finding any one of these markers anywhere in the log fails the test, and the message names
    // the marker that was found.
    for (const char* bad : {"[KST_PostProcess]", "[KST_Render]", "post-processing shader", "Validation"})
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
}

TEST_F(PostPlayer, TheVignetteDarkensTheCorners) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_post_screen_"));
    if (dir.empty()) return;
    UseAssets("tests/post_processing/data/Assets", kScene);
    // The capture harness belongs to the table game; this scene is photographed
    // until the picture shows.
    ASSERT_NO_FATAL_FAILURE(Spawn({}));
    // Adds up the three channels, so a pixel of (200, 180, 160) scores 540.
    auto brightness = [](PlayerPixel p) { return p.r + p.g + p.b; };
    PlayerShot shot = PhotoUntil("vignette", "post_player", 240, [&](const PlayerShot& s) {
        // The picture counts as shown once the centre pixel scores more than 60 above the pixel at
        // (4, 4).
        return brightness(s.Pixel(s.width / 2, s.height / 2)) > brightness(s.Pixel(4, 4)) + 60;
    });
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    PlayerPixel centre = shot.Pixel(shot.width / 2, shot.height / 2), corner = shot.Pixel(4, 4);
    // The same condition is checked again on the returned shot, so a shot that never met it fails
    // here.
    EXPECT_GT(brightness(centre), brightness(corner) + 60) << centre.r << " vs " << corner.r;
}

}  // namespace
