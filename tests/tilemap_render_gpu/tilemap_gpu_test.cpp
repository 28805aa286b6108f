// The tilemap test scene (terrain rule tiles with edges and corners, an
// animated tile at a set time, a tile with a prefab, hex and isometric
// layers) drawn through its camera and compared with a reference image; and
// the player running that scene as its start scene.
#include <gtest/gtest.h>

#include "tests/common/stb_image_static.h"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/time/time.h"
#include "tests/common/camera_readback.h"
#include "tests/common/player_run.h"
#include "tilemap/tilemap.h"
#include "world/scene/scene_manager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 360;
const char* const kScene = "Scenes/TilemapSahne.kstscene";
const std::string kData = std::string(KST_TEST_SOURCE_DIR) + "/tests/data/tilemap";
const std::string kReference = kData + "/reference/tilemap_scene.png";

class TilemapGpu : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(kData, rb.root, fs::copy_options::recursive);
        ASSERT_EQ(rb.Start(kWidth, kHeight), 1);
        ASSERT_EQ(Time_Init(&rb.app), 1);
    }

    TestCameraReadback rb{"kst_tilemap_gpu_"};
};

TEST_F(TilemapGpu, TheSceneThroughItsCameraMatchesTheReference) {
    SceneManager_SetBuildScenes(&rb.app, &kScene, 1);
    ASSERT_EQ(SceneManager_LoadScene(&rb.app, kScene, LOAD_SCENE_Single), 1);
    SceneManager_Update(&rb.app);
    rb.app.time->time = 1.5f;  // the water shows its second frame
    Tilemap_SyncObjects(&rb.app);
    std::vector<uint8_t> px = rb.Frame("scene");
    if (getenv("KST_UPDATE_REFERENCE")) {
        fs::create_directories(fs::path(kReference).parent_path());
        ASSERT_NE(stbi_write_png(kReference.c_str(), kWidth, kHeight, 4, px.data(), kWidth * 4), 0);
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* reference = stbi_load(kReference.c_str(), &w, &h, &n, 4);
    ASSERT_NE(reference, nullptr) << kReference;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // A few channels off by a little (rasteriser rounding) is fine; a moved
    // or missing tile changes thousands of pixels by a lot.
    int differing = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(px[i + c]) - int(reference[i + c])));
        differing += worst > 24;
    }
    stbi_image_free(reference);
    EXPECT_LT(differing, 200) << "pixels differing from the reference";
}

TEST(TilemapPlayer, RunsTheTilemapSceneWithoutTilemapMessages) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    PlayerRun run;
    run.Open("kst_tilemap_player_");
    fs::copy(kData, run.data, fs::copy_options::recursive);
    run.WriteBuild(kScene);
    run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(640, 360));
    int code = run.Run(120, {"ASAN_OPTIONS=detect_leaks=0"});
    std::string text = run.Log();
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("Cikis: 120 kare"), std::string::npos) << text;
    EXPECT_EQ(text.find("[KST_Tilemap]"), std::string::npos) << text;
}

}  // namespace
