// The built player on a scratch data folder whose start scene holds a camera,
// a sliced sprite, a lit cube, a Turkish world text, a line with round
// corners and caps and a bent skinned arm, photographed from the X server
// while it runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/stb_image_static.h"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tests/common/player_run.h"

namespace fs = std::filesystem;

namespace {

const char* const kScene =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.15 0.3 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    // 4 x 2 units at 72 pixels per unit: red 8-texel borders, a green middle.
    "object 2 0\nname \"Pano\"\nposition -4 2 0\n"
    "sprite_renderer 1 \"Assets/Art/frame.png\" 1 1 1 1 0 0 0 0 1 1 4 2 0 0.5\nend\n"
    "object 3 0\nname \"Kup\"\nposition 4 2 0\nrotation 30 45 0\nscale 2 2 2\nmesh_filter 0\nmesh_renderer 1\nend\n"
    "object 4 0\nname \"Gunes\"\nrotation 50 -30 0\nlight 1 0 1 0.4 0.4 1 1\nend\n"
    "object 5 0\nname \"Yazi\"\nposition 0 -2.5 0\n"
    "text_renderer 1 \"Assets/Fonts/Inter-Regular.ttf\" \"Merhaba Dünya — ğüşıöçİ\" 0.8 1 1 0.2 1 1 0 1 0 0 0 1 0 0 0\n"
    "end\n"
    // A white bent line with round corners and caps along the bottom.
    "object 6 0\nname \"Cizgi\"\ncomponent \"LineRenderer\" 1\n"
    "field \"positions\" line_points 3 -6 -4.3 0 0 -3.7 0 6 -4.3 0\n"
    "field \"width_multiplier\" float 0.4\nfield \"corner_vertices\" int 6\nfield \"end_cap_vertices\" int 6\n"
    "end_component\nend\n"
    // The project's skinned arm, its upper bone turned by 90°: the top half
    // points left.
    "object 7 0\nname \"Kol\"\nposition 8 -1.8 0\n"
    "sprite_renderer 1 \"Assets/Sprites/arm.png#arm\" 1 1 1 1 0 0\n"
    "component \"SpriteSkin\" 1\nfield \"root_bone\" entity ref 7\nfield \"bones\" entity_list 2 ref 8 ref 9\n"
    "end_component\nend\n"
    "object 8 7\nname \"upper\"\nend\n"
    "object 9 8\nname \"lower\"\nposition 0 2 0\nrotation 0 0 90\nend\n";

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

TEST(PlayerScene, CameraSpriteCubeAndTurkishTextOnScreen) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    PlayerRun run;
    run.Open("kst_player_scene_");
    fs::path dir = run.dir, data = run.data;
    run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(1280, 720));
    run.WriteBuild("Assets/Scenes/Start.kstscene");
    run.Write("Assets/Scenes/Start.kstscene", kScene);
    fs::create_directories(data / "Assets/Fonts");
    fs::copy_file(KST_FONT_INTER_REGULAR, data / "Assets/Fonts/Inter-Regular.ttf");
    std::vector<uint8_t> frame(32 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool edge = x < 8 || y < 8 || x >= 24 || y >= 24;
            uint8_t* p = &frame[size_t(y * 32 + x) * 4];
            p[0] = edge ? 255 : 0, p[1] = edge ? 0 : 255, p[2] = 0, p[3] = 255;
        }
    fs::create_directories(data / "Assets/Art");
    ASSERT_NE(stbi_write_png((data / "Assets/Art/frame.png").c_str(), 32, 32, 4, frame.data(), 32 * 4), 0);
    run.Write("Assets/Art/frame.png.meta",
              "KST_META 1\npixels_per_unit 32\nfilter point\nmipmaps 0\nsprite_mode single\npivot 0.5 0.5\nborder 8 8 8 8\n");

    fs::create_directories(data / "Assets/Sprites");
    fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests/data/skins/Assets/Sprites", data / "Assets/Sprites");

    pid_t player = run.Start(100000, {"KST_GPU_DEBUG=1"});
    ASSERT_GT(player, 0);
    // Photograph until the camera's background shows (the player may take a
    // while to start on a busy machine), at most half a minute.
    fs::path png = dir / "shot.png";
    Shot shot;
    for (int attempt = 0; attempt < 30; attempt++) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (Wait(Spawn({"import", "-window", "root", png.string()}, {})) != 0) continue;
        int channels = 0;
        uint8_t* pixels = stbi_load(png.c_str(), &shot.width, &shot.height, &channels, 3);
        if (!pixels) continue;
        shot.rgb.assign(pixels, pixels + size_t(shot.width) * size_t(shot.height) * 3);
        stbi_image_free(pixels);
        // Once the scene shows, one more photograph half a second later.
        if (shot.width >= 1280 && shot.height >= 720 && std::abs(shot.At(640, 40)[2] - 77) <= 2 &&
            std::abs(shot.At(928, 216)[2] - 77) > 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            Wait(Spawn({"import", "-window", "root", png.string()}, {}));
            pixels = stbi_load(png.c_str(), &shot.width, &shot.height, &channels, 3);
            if (pixels) {
                shot.rgb.assign(pixels, pixels + size_t(shot.width) * size_t(shot.height) * 3);
                stbi_image_free(pixels);
            }
            break;
        }
    }
    kill(player, SIGTERM);
    Wait(player);
    if (const char* keep = getenv("KST_SHOT_DIR"))
        fs::copy_file(png, fs::path(keep) / "player_scene.png", fs::copy_options::overwrite_existing);
    ASSERT_GE(shot.width, 1280);
    ASSERT_GE(shot.height, 720);
    std::string text = run.Log();
    EXPECT_EQ(text.find("HATA"), std::string::npos) << text;
    EXPECT_EQ(text.find("dogrulama"), std::string::npos) << text;

    // Probes in window pixels: world (x, y) is at (640 + 72x, 360 - 72y).
    const uint8_t* background = shot.At(640, 40);
    EXPECT_NEAR(background[0], 26, 2);
    EXPECT_NEAR(background[2], 77, 2);
    const uint8_t* panel_middle = shot.At(352, 216);   // world (-4, 2)
    const uint8_t* panel_edge = shot.At(352, 148);     // 4 pixels inside the top edge
    EXPECT_TRUE(panel_middle[1] > 200 && panel_middle[0] < 40) << int(panel_middle[0]) << " " << int(panel_middle[1]);
    EXPECT_TRUE(panel_edge[0] > 200 && panel_edge[1] < 40) << int(panel_edge[0]) << " " << int(panel_edge[1]);
    const uint8_t* cube = shot.At(928, 216);           // world (4, 2)
    EXPECT_GT(cube[0] + cube[1] + cube[2], 60);
    EXPECT_TRUE(std::abs(cube[0] - 26) > 10 || std::abs(cube[2] - 77) > 10);
    int yellow = 0;
    for (int y = 520; y < 570; y++)                     // world y -2.5 is pixel 540
        for (int x = 0; x < 1280; x++) {
            const uint8_t* p = shot.At(x, y);
            yellow += p[0] > 200 && p[1] > 200 && p[2] < 120;
        }
    EXPECT_GT(yellow, 1000);
    const uint8_t* line_middle = shot.At(424, 648);    // world (-3, -4)
    EXPECT_TRUE(line_middle[0] > 200 && line_middle[1] > 200 && line_middle[2] > 200) << int(line_middle[0]);
    const uint8_t* cap = shot.At(200, 670);            // 0.11 beyond the first point: the round cap
    EXPECT_TRUE(cap[0] > 200 && cap[2] > 200) << int(cap[0]);
    auto orange = [&](int x, int y) {
        const uint8_t* p = shot.At(x, y);
        return p[0] > 180 && p[1] > 60 && p[1] < 200 && p[2] < 80;
    };
    EXPECT_TRUE(orange(1216, 432));   // world (8, -1): the lower half stands
    EXPECT_TRUE(orange(1130, 346));   // world (6.8, 0.2): the upper half bent left
    EXPECT_FALSE(orange(1216, 266));  // world (8, 1.3): where it would stand unbent
}

// The game's own data folder beside the built player, validation on.
TEST(PlayerScene, GameDataRunsCountedFramesWithoutValidationMessages) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    fs::path dir = Test_ScratchDir("kst_player_game_");
    fs::path log = dir / "player.log";
    // The validation layer's own allocations outlive its unloading at exit;
    // leak checking of the player is left to the runs without the layer.
    int code = Wait(Spawn({KST_PLAYER_EXE, "-quit-after-frames", "120", "-logFile", log.string()},
                          {"XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=x11", "KST_GPU_DEBUG=1",
                           "ASAN_OPTIONS=detect_leaks=0"}));
    std::string text = Test_ReadText(log);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("dogrulama"), std::string::npos) << text;
    EXPECT_EQ(text.find("HATA"), std::string::npos) << text;
    fs::remove_all(dir);
}

}  // namespace
