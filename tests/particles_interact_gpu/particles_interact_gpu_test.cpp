// Particles with particle-mode trails bouncing on a physics floor and
// swirling in a force field, drawn through the scene's camera on a real
// Vulkan device and compared with a reference image; and the player running
// the same scene from a scratch data folder.
#include <gtest/gtest.h>

#include "tests/common/stb_image_static.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "particles/particles.h"
#include "tests/common/camera_readback.h"
#include "tests/common/player_run.h"
#include "tests/common/reference_image.h"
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
    // Rasteriser rounding moves a few channels a little; particles that miss
    // the floor or the swirl change thousands of pixels by a lot.
    const int differing = Test_PixelsOffReference(kReference, px, kWidth, kHeight, 24);
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, 300) << "pixels differing from the reference";
}

TEST(ParticleInteractionsGpu, ThePlayerRunsTheSceneAndExitsCleanly) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    PlayerRun run;
    run.Open("kst_particle_interact_player_");
    fs::copy(kData, run.data, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    run.WriteBuild(kScene);
    run.Write("ProjectSettings/Player.txt", PlayerRun_Settings(kWidth, kHeight));
    const int code = run.Run(120, {"ASAN_OPTIONS=detect_leaks=0"});
    const std::string text = run.Log();
    EXPECT_EQ(code, 0) << text;
    PlayerRun_ExpectCleanLog(text, 120);
}

}  // namespace
