// The tilemap test scene (terrain rule tiles with edges and corners, an
// animated tile at a set time, a tile with a prefab, hex and isometric
// layers) drawn through its camera and compared with a reference image; and
// the player running that scene as its start scene.
#include <gtest/gtest.h>

#include <SDL.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/time/time.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/camera/camera.h"
#include "render/render.h"
#include "tests/common/player_run.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/vulkan_device.h"
#include "tilemap/tilemap.h"
#include "world/scene/scene_manager.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 360;
const char* const kScene = "Scenes/TilemapSahne.kstscene";
const std::string kData = std::string(KST_TEST_SOURCE_DIR) + "/tests/data/tilemap";
const std::string kReference = kData + "/reference/tilemap_scene.png";

class TilemapGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(Test_CreateVulkanDevice("tilemaps", &window_, &device_));
    }
    static void TearDownTestSuite() {
        if (device_) GPU_DestroyDevice(device_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        ASSERT_NE(device_, nullptr);
        root_ = Test_ScratchDir("kst_tilemap_gpu_");
        fs::copy(kData, root_, fs::copy_options::recursive);
        app_ = App{};
        ASSERT_EQ(Asset_Init(&app_, root_.c_str(), device_), 1);
        ASSERT_EQ(World_Init(&app_), 1);
        ASSERT_EQ(Render_Init(&app_, device_), 1);
        ASSERT_EQ(Time_Init(&app_), 1);
        app_.gpu = device_;
        rt_ = GPU_CreateRenderTextureEx(device_, kWidth, kHeight, 0, 1);
        ASSERT_NE(rt_, nullptr);
        target_ = GPU_RenderTextureTarget(rt_);
        Screen_SetSize(&app_, kWidth, kHeight);
    }
    void TearDown() override {
        GPU_DestroyTexture(rt_);
        Render_Shutdown(&app_);
        World_Clear(&app_);
        World_Shutdown(&app_);
        Tilemap_Shutdown(&app_);
        TagManager_Shutdown(&app_);
        Asset_Shutdown(&app_);
        Time_Shutdown(&app_);
        fs::remove_all(root_);
        EXPECT_EQ(VKN_ValidationMessageCount(device_), 0);
    }
    std::vector<uint8_t> Frame(const char* shot_name) {
        Transform_UpdateWorld(&app_);
        RenderStats stats{};
        Render_Cameras(&app_, target_, &stats);
        Render_EndFrame(&app_);
        std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
        EXPECT_EQ(GPU_ReadPixels(device_, &target_, 0, 0, kWidth, kHeight, px.data()), 1);
        if (const char* dir = getenv("KST_SHOT_DIR"))
            stbi_write_png((std::string(dir) + "/" + shot_name + ".png").c_str(), kWidth, kHeight, 4, px.data(),
                           kWidth * 4);
        return px;
    }

    static inline SDL_Window* window_ = nullptr;
    static inline GPUDevice* device_ = nullptr;
    App app_{};
    fs::path root_;
    GPUTexture* rt_ = nullptr;
    GPURenderTarget target_{};
};

TEST_F(TilemapGpu, TheSceneThroughItsCameraMatchesTheReference) {
    SceneManager_SetBuildScenes(&app_, &kScene, 1);
    ASSERT_EQ(SceneManager_LoadScene(&app_, kScene, LOAD_SCENE_Single), 1);
    SceneManager_Update(&app_);
    app_.time->time = 1.5f;  // the water shows its second frame
    Tilemap_SyncObjects(&app_);
    std::vector<uint8_t> px = Frame("tilemap_scene");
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
