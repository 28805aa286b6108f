// The particle drawing scene through its camera on a real Vulkan device,
// compared with a reference image; and the player running the same scene
// from a scratch data folder. The sheet texture (4 x 4 cells of distinct
// colours) is written by the test.
#include <gtest/gtest.h>

#include "tests/common/stb_image_static.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particles/particle_sim.h"
#include "particles/particles.h"
#include "tests/common/camera_readback.h"
#include "tests/common/player_run.h"
#include "tests/common/reference_image.h"
#include "world/scene/scene_manager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 360;
const char* const kScene = "Scenes/Parcaciklar.kstscene";
const std::string kData = std::string(KST_TEST_SOURCE_DIR) + "/tests/particles_gpu/data";
const std::string kReference = std::string(KST_TEST_SOURCE_DIR) + "/tests/particles_gpu/reference/particles.png";

// 4 x 4 cells of 8 x 8 pixels, each its own colour, with a dark rim so the
// cells read as tiles.
std::string SheetPng() {
    const int cell = 8, size = 4 * cell;
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const int c = (y / cell) * 4 + x / cell;
            const bool rim = x % cell == 0 || y % cell == 0;
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            p[0] = uint8_t(rim ? 20 : 40 + 60 * (c % 4));
            p[1] = uint8_t(rim ? 20 : 40 + 60 * (c / 4));
            p[2] = uint8_t(rim ? 20 : 255 - 15 * c);
            p[3] = 255;
        }
    return asset_test::EncodePng(size, size, rgba);
}

void WriteData(const fs::path& root) {
    fs::copy(kData, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    asset_test::WriteFile((root / "Textures/levha.png").string(), SheetPng());
    asset_test::WriteFile((root / "Textures/levha.png.meta").string(),
                          "KST_META 1\npixels_per_unit 32\nfilter point\n");
}

TEST(ParticlesGpu, TheSceneThroughItsCameraMatchesTheReference) {
    TestCameraReadback r("kst_particles_gpu_");
    WriteData(r.root);
    ASSERT_EQ(r.Start(kWidth, kHeight), 1);
    SceneManager_SetBuildScenes(&r.app, &kScene, 1);
    ASSERT_EQ(SceneManager_LoadScene(&r.app, kScene, LOAD_SCENE_Single), 1);
    SceneManager_Update(&r.app);
    ASSERT_EQ(Particles_SystemCount(&r.app), 7);
    for (int frame = 0; frame < 90; frame++) {
        Transform_UpdateWorld(&r.app);
        Particles_Update(&r.app, 1.0f / 60.0f, 1.0f / 60.0f);
    }
    RenderStats stats{};
    std::vector<uint8_t> px = r.Frame("particles", &stats);
    // Rasteriser rounding moves a few channels a little; a missing or moved
    // system changes thousands of pixels by a lot.
    const int differing = Test_PixelsOffReference(kReference, px, kWidth, kHeight, 24);
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, 300) << "pixels differing from the reference";
}

TEST(ParticlesGpu, ThePlayerRunsTheSceneAndExitsCleanly) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    PlayerRun run;
    run.Open("kst_particles_player_");
    WriteData(run.data);
    run.WriteBuild(kScene);
    run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(kWidth, kHeight));
    const int code = run.Run(120, {"ASAN_OPTIONS=detect_leaks=0"});
    const std::string text = run.Log();
    EXPECT_EQ(code, 0) << text;
    PlayerRun_ExpectCleanLog(text, 120);
}

}  // namespace
