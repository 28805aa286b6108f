// The whole engine on a real X server: frame pacing of the frame loop,
// closing the window, and the built player's exit line.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/application/application.h"
#include "core/prefs/prefs.h"
#include "core/quality/quality.h"
#include "core/window/window.h"
#include "gpu/gpu.h"
#include "player/app.h"
#include "tests/common/private_display.h"
#include "tests/common/spawn_process.h"

namespace fs = std::filesystem;

// Each test gets its own preferences directory under the temp directory, exported as APPDATA,
// Vulkan as the only GPU API, and a 320x240 config with vsync 0 that the Project points at;
// TearDown destroys the project and deletes the directory.
class EngineX11 : public ::testing::Test {
protected:
    KST_AppConfig config{};
    Project project{};
    fs::path appdata;
    void SetUp() override {
        // Preferences go below APPDATA; the device is the one this platform has.
        appdata = fs::temp_directory_path() / ("kst_engine_x11_" + std::to_string(getpid()));
        fs::create_directories(appdata);
        // The last argument 1 overwrites any APPDATA already in the environment.
        setenv("APPDATA", appdata.string().c_str(), 1);
        const int vulkan[1] = {GPU_API_VULKAN};
        GPU_SetAPIs(vulkan, 1);
        config.title = "KST test";
        config.width = 320;
        config.height = 240;
        // A vsync of 0 is what lets Application_SetTargetFrameRate pace the loop in
        // TargetFrameRateHoldsTheLoopAndClosingEndsIt.
        config.vsync = 0;
        config.product_name = "KST Test";
        config.company_name = "KST Test Co";
        project.config = &config;
    }
    void TearDown() override {
        Project_Destroy(&project);
        fs::remove_all(appdata);
    }
};

TEST_F(EngineX11, TheWindowOpensAtTheSavedSizeAndMode) {
    {
        App earlier{};
        earlier.config = &config;  // the seal depends on who the game is
        // The preferences are written through a separate App and closed again before
        // Project_Create opens the same company and product preferences.
        ASSERT_EQ(PlayerPrefs_Open(&earlier, config.company_name, config.product_name, 0), 1);
        PlayerPrefs_SetInt(&earlier, "Ekran Genislik", 500);
        PlayerPrefs_SetInt(&earlier, "Ekran Yukseklik", 300);
        PlayerPrefs_SetInt(&earlier, "Ekran Modu", 0);
        PlayerPrefs_Close(&earlier);
    }
    ASSERT_EQ(Project_Create(&project), 1);
    int w = 0, h = 0;
    Window_GetPixelSize(&project.app, &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(Screen_FullScreenMode(&project.app), 0);

    // Borderless fullscreen is remembered for the next run.
    Screen_SetFullScreenMode(&project.app, 1);
    EXPECT_EQ(Screen_FullScreenMode(&project.app), 1);
    // Destroying and recreating the project makes the second Project_Create read back the mode
    // that Screen_SetFullScreenMode stored.
    Project_Destroy(&project);
    // Resetting to a value-initialised Project with the config pointer set again gives
    // Project_Create, and later TearDown, a fresh project.
    project = Project{};
    project.config = &config;
    ASSERT_EQ(Project_Create(&project), 1);
    EXPECT_EQ(Screen_FullScreenMode(&project.app), 1);
}

TEST_F(EngineX11, ASavedSizeLargerThanTheScreenIsFittedOntoIt) {
    // A screen of the test's own, smaller than the size saved on a larger one.
    PrivateDisplay small;
    if (!small.Open("960x540x24")) GTEST_SKIP() << "needs Xvfb for a screen of its own";
    {
        App earlier{};
        earlier.config = &config;
        ASSERT_EQ(PlayerPrefs_Open(&earlier, config.company_name, config.product_name, 0), 1);
        PlayerPrefs_SetInt(&earlier, "Ekran Genislik", 1600);
        PlayerPrefs_SetInt(&earlier, "Ekran Yukseklik", 1000);
        PlayerPrefs_SetInt(&earlier, "Ekran Modu", 0);
        PlayerPrefs_Close(&earlier);
    }
    ASSERT_EQ(Project_Create(&project), 1);
    // The position starts at -1 so a call that writes nothing fails the checks.
    int w = 0, h = 0, x = -1, y = -1;
    Window_GetPixelSize(&project.app, &w, &h);
    // The width ratio 960 / 1600 = 0.6 is larger than 540 / 1000 = 0.54, so the height bounds the
    // fit and the width becomes 1600 x 0.54 = 864.
    EXPECT_EQ(w, 864);  // 1600 x 1000 at 540 / 1000
    EXPECT_EQ(h, 540);
    SDL_GetWindowPosition(Window_Platform(&project.app), &x, &y);
    // (960 - 864) / 2 = 48 on each side.
    EXPECT_EQ(x, 48);  // centred across the 960
    EXPECT_EQ(y, 0);
    // The window is destroyed here, while the private display is still open; small is destroyed
    // when the test body returns, before TearDown runs.
    Project_Destroy(&project);
    project = Project{};
    project.config = &config;
}

TEST_F(EngineX11, TargetFrameRateHoldsTheLoopAndClosingEndsIt) {
    ASSERT_EQ(Project_Create(&project), 1);
    App* app = &project.app;
    // With a vsync count of 0, only the target frame rate can slow the loop.
    ASSERT_EQ(Quality_GetVSyncCount(app), 0);
    Application_SetTargetFrameRate(app, 30);

    const auto start = std::chrono::steady_clock::now();
    // App_Run returns 1 for each frame while the window stays open.
    for (int i = 0; i < 60; ++i) ASSERT_EQ(App_Run(app), 1);
    // 59 / 30 is about 1.967 s; less 10 ms of timer slack, the bound checked below is about 1.957
    // s.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("60 frames at a target of 30 took %.3f s\n", seconds);
    // 59 paced intervals of 1/30 s can never be shorter than this.
    EXPECT_GE(seconds, 59.0 / 30.0 - 0.01);

    SDL_Event close;
    memset(&close, 0, sizeof close);
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // The close is addressed by the id of the project's own window.
    close.window.windowID = SDL_GetWindowID(Window_Platform(app));
    SDL_PushEvent(&close);
    // The pushed close makes the next App_Run end the loop with 0.
    EXPECT_EQ(App_Run(app), 0);
}

TEST_F(EngineX11, QuitRequestEndsTheNextFrameWithoutPolling) {
    ASSERT_EQ(Project_Create(&project), 1);
    App* app = &project.app;
    EXPECT_EQ(App_Run(app), 1);
    // The quit request alone, with no platform event queued, makes the next frame return 0.
    Application_Quit(app);
    EXPECT_EQ(App_Run(app), 0);
}

namespace {
// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// checks below then print.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(PlayerX11, QuitAfterFramesCountsExactlyAndExitsCleanly) {
    const fs::path dir = fs::temp_directory_path() / ("kst_player_x11_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string log = (dir / "Player.log").string();
    std::string exe = KST_PLAYER_EXE;
    // The extra variables replace the inherited ones.
    EXPECT_EQ(Wait(Spawn({exe, "-logFile", log, "-quit-after-frames", "7"},
                         {"SDL_VIDEODRIVER=x11", "XDG_STATE_HOME=" + (dir / "state").string(),
                          "APPDATA=" + (dir / "appdata").string()})),
              0);
    // Wait returns the player's exit status, so 0 above means a clean exit; the log it wrote is
    // then searched for its startup and exit lines.
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("Kalite seviyesi: Ultra (VSync Count 1)"), std::string::npos) << text;
    // The exit line must report exactly the 7 frames asked for by -quit-after-frames.
    EXPECT_NE(text.find("Cikis: 7 kare"), std::string::npos) << text;
    // EXPECT failures do not end the test, so the directory is removed even when a check above
    // fails.
    fs::remove_all(dir);
}
