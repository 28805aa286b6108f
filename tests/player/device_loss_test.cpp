// The GPU device lost under a running player, by the front end's loss seam
// at the start of a chosen present (frames still queued) or by the back end's
// own wait for the GPU giving up while that work still runs (the wait seam):
// the player ends as a quit does (its exit line, the engine torn down,
// preferences written) with its own exit code and one line saying why,
// never with a crash, a crash report or a sanitizer report. A loss decided by
// the wait leaves the GPU busy with what the engine is about to free, so it
// holds only while the loss waits for that work first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/stb_image_static.h"

#include "gpu/gpu.h"
#include "player/entry.h"
#include "tests/common/player_screen.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class DeviceLoss : public PlayerScreen {
protected:
    // Runs the player on the scratch data folder with the device lost by
    // `seam` at its first present or wait, the second (one frame in flight)
    // and one when the pipeline is full; each run must end cleanly, and
    // `said` must be in the log.
    void LoseAtSeveralFrames(const std::vector<std::string>& extra, const char* seam = GPU_LOSE_AT_PRESENT_ENV,
                             const char* said = "cihaz kayip sayildi") {
        for (int lose_at : {1, 2, 12}) {
            SCOPED_TRACE(std::string(seam) + "=" + std::to_string(lose_at));
            std::filesystem::remove(dir / "player-crash.txt");
            std::vector<std::string> env = extra;
            env.push_back(std::string(seam) + "=" + std::to_string(lose_at));
            const int code = RunFrames(40, env);
            const std::string text = Test_ReadText(log);
            EXPECT_EQ(code, PLAYER_EXIT_DEVICE_LOST) << text;
            EXPECT_NE(text.find(said), std::string::npos) << text;
            EXPECT_EQ(Occurrences(text, "GPU cihazi kayboldu (Vulkan): oyun kapaniyor.\n"), 1u) << text;
            EXPECT_EQ(Occurrences(text, "\nCikis: "), 1u) << "the log is closed as after a quit:\n" << text;
            EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
            EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
            EXPECT_FALSE(std::filesystem::exists(dir / "player-crash.txt")) << Test_ReadText(dir / "player-crash.txt");
        }
    }
};

// Lights, shadows and GI, drawn through render textures.
TEST_F(DeviceLoss, LitScene) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_device_loss_"));
    if (dir.empty()) return;
    UseAssets("tests/data/lighting/Assets", "Assets/Scenes/Aydinlik.kstscene");
    LoseAtSeveralFrames({});
}

// The same scene lost by a wait that gives up while the GPU still draws the
// frame it waits for (render textures, lights and GI in flight).
TEST_F(DeviceLoss, LitSceneWaitGivesUp) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_device_loss_"));
    if (dir.empty()) return;
    UseAssets("tests/data/lighting/Assets", "Assets/Scenes/Aydinlik.kstscene");
    LoseAtSeveralFrames({}, GPU_GIVE_UP_AT_WAIT_ENV, "GPU yanit vermiyor");
}

// The game's start scene: the table's setup screen, all UI.
TEST_F(DeviceLoss, TableSetupScreen) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_device_loss_"));
    if (dir.empty()) return;
    LoseAtSeveralFrames({});
}

// A started match with the autopilot: the board and its figures move every frame.
TEST_F(DeviceLoss, TableMatch) {
    ASSERT_NO_FATAL_FAILURE(OpenScratch("kst_device_loss_"));
    if (dir.empty()) return;
    LoseAtSeveralFrames({"QND_BASLA=1", "QND_OTOPILOT=1", "QND_BOT_SN=0.05"});
}

}  // namespace
