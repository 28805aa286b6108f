// The built player on a scene driven by virtual cameras through a brain on a
// pixel-perfect main camera.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

class CameraPlayer : public PlayerScreen {};

TEST_F(CameraPlayer, RunsTheCameraSceneWithoutErrors) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_camera_player_"));
    // When no scratch directory could be made, the test ends here and passes without running the
    // player.
    if (dir.empty()) return;
    UseAssets("tests/virtual_camera_player/data/Assets", "Assets/Scenes/KameraSahne.kstscene");
    // The run must end with code 0 and log its exit after exactly the 120 frames asked for.
    int code = RunFrames(120);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    // Any render, scene or validation message, or the word "bozuk", anywhere in the log fails the
    // run.
    for (const char* bad : {"[KST_Render]", "[KST_Scene]", "Validation", "bozuk"})
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << text;
}

// The turned square's left edge moves in whole 4-pixel steps from row to row.
TEST_F(CameraPlayer, TheScreenShowsFourByFourArtPixels) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_camera_screen_"));
    if (dir.empty()) return;
    UseAssets("tests/virtual_camera_player/data/Assets", "Assets/Scenes/KameraSahne.kstscene");
    ASSERT_NO_FATAL_FAILURE(Spawn({}));
    // The square is told apart by colour alone: strong red, fairly strong green, weak blue.
    auto square = [](PlayerPixel p) { return p.r > 200 && p.g > 150 && p.b < 120; };
    // Shots are taken until one is whole and shows more than 1000 square pixels, so the scene has
    // loaded and the square is in view.
    PlayerShot shot = PhotoUntil("pixels", "camera_player", 240, [&](const PlayerShot& s) {
        return s.Whole() && s.Count(0, 0, s.width, s.height, square) > 1000;
    });
    ASSERT_TRUE(shot.Whole()) << Test_ReadText(log);
    int rows = 0, off_grid = 0;
    // For each row the first square pixel's x must be a multiple of 4: x = 12 is on the grid, x =
    // 13 counts as off. Rows with no square pixel are skipped, and more than 100 rows must show
    // it.
    for (int y = 0; y < shot.height; y++) {
        int x = 0;
        while (x < shot.width && !square(shot.Pixel(x, y))) x++;
        if (x == shot.width) continue;
        rows++;
        off_grid += x % 4 != 0;
    }
    EXPECT_GT(rows, 100);
    EXPECT_EQ(off_grid, 0);
}

}  // namespace
