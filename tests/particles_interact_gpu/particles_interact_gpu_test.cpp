// Particles with particle-mode trails bouncing on a physics floor and
// swirling in a force field, drawn through the scene's camera on a real
// Vulkan device and compared with a reference image; and the player running
// the same scene from a scratch data folder.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particles/particles.h"
#include "tests/common/camera_readback.h"
#include "tests/common/spawn_process.h"
#include "world/scene/scene_manager.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 640, kHeight = 360;
const char* const kScene = "Scenes/Etkilesim.kstscene";
const std::string kData = std::string(KST_TEST_SOURCE_DIR) + "/tests/particles_interact_gpu/data";
const std::string kReference =
    std::string(KST_TEST_SOURCE_DIR) + "/tests/particles_interact_gpu/reference/interactions.png";

TEST(ParticleInteractionsGpu, BouncingAndSwirlingTrailsMatchTheReference) {
    TestCameraReadback r("kst_particle_interact_gpu_");
    fs::copy(kData, r.root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(r.Start(kWidth, kHeight), 1);
    SceneManager_SetBuildScenes(&r.app, &kScene, 1);
    ASSERT_EQ(SceneManager_LoadScene(&r.app, kScene, LOAD_SCENE_Single), 1);
    SceneManager_Update(&r.app);
    ASSERT_EQ(Particles_SystemCount(&r.app), 2);
    for (int frame = 0; frame < 120; frame++) World_Update(&r.app);
    RenderStats stats{};
    std::vector<uint8_t> px = r.Frame("interactions", &stats);
    if (getenv("KST_UPDATE_REFERENCE")) {
        fs::create_directories(fs::path(kReference).parent_path());
        asset_test::WriteFile(kReference, asset_test::EncodePng(kWidth, kHeight, px));
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* reference = stbi_load(kReference.c_str(), &w, &h, &n, 4);
    ASSERT_NE(reference, nullptr) << kReference;
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // Rasteriser rounding moves a few channels a little; particles that miss
    // the floor or the swirl change thousands of pixels by a lot.
    int differing = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(int(px[i + c]) - int(reference[i + c])));
        differing += worst > 24;
    }
    stbi_image_free(reference);
    EXPECT_LT(differing, 300) << "pixels differing from the reference";
}

TEST(ParticleInteractionsGpu, ThePlayerRunsTheSceneAndExitsCleanly) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    const fs::path dir = Test_ScratchDir("kst_particle_interact_player_");
    const fs::path exe = dir / "quendra", data = dir / "quendra_Data", log = dir / "player.log";
    fs::copy_file(KST_PLAYER_EXE, exe);
    fs::create_directories(data);
    fs::copy(kData, data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(data / "build.txt") << "KST_BUILD 1\nscene \"" << kScene << "\"\n";
    fs::create_directories(data / "ProjectSettings");
    std::ofstream(data / "ProjectSettings/Player.txt")
        << "KST_PLAYER 1\nproduct_name \"Quendra\"\ncompany_name \"Test Co\"\nwindow 640 360\n"
           "process_priority normal\ngraphics_apis vulkan\nsplash_show 0\n";
    const pid_t player = Spawn({exe.string(), "-quit-after-frames", "120", "-logFile", log.string()},
                               {"XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=x11",
                                "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_GT(player, 0);
    const int code = Wait(player);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_EQ(code, 0) << text.str();
    EXPECT_NE(text.str().find("Cikis: 120 kare"), std::string::npos) << text.str();
    // module messages carry a bracketed tag; only the GPU's report is expected
    std::string line;
    while (std::getline(text, line)) EXPECT_TRUE(line.empty() || line[0] != '[' || line.rfind("[GPU] ", 0) == 0) << line;
    fs::remove_all(dir);
}

}  // namespace
