// Random keys, fast clicks and window resizes on a running match: the player
// keeps drawing, logs no error of its own and ends through the harness with
// exit code 0. The sequence is seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

class BadInput : public PlayerScreen {};

TEST_F(BadInput, RandomKeysClicksAndResizesLeaveTheMatchRunning) {
    OpenScratch("kst_bad_input_");
    if (dir.empty()) return;
    // One person against a bot: keys and clicks reach the panels, the board,
    // the decision window, the help page and the log.
    ASSERT_NO_FATAL_FAILURE(Launch({"QND_OYUNCU=2", "QND_INSAN=1", "QND_BASLA=1", "QND_TOHUM=9", "QND_BOT_SN=0.05"}));
    ASSERT_TRUE(WaitForLog("Oyun başladı", 60)) << Test_ReadText(log);
    std::mt19937 random(20261215);
    const std::vector<std::string> keys = {"space", "Return", "Escape", "h", "l", "r", "1", "2", "3", "4", "9",
                                           "Tab", "Left", "Right", "Up", "Down", "a", "z", "F1", "BackSpace"};
    std::vector<std::string> press = {"xdotool", "key", "--window", window, "--delay", "8"};
    for (int i = 0; i < 120; i++) press.push_back(keys[random() % keys.size()]);
    EXPECT_EQ(Wait(::Spawn(press, {})), 0);
    // 200 clicks in batches of 25, anywhere over the window.
    for (int batch = 0; batch < 8; batch++) {
        std::vector<std::string> clicks = {"xdotool"};
        for (int i = 0; i < 25; i++) {
            for (std::string part : {"mousemove", "--window", window.c_str()}) clicks.push_back(part);
            clicks.push_back(std::to_string(random() % 1280));
            clicks.push_back(std::to_string(random() % 720));
            for (std::string part : {"click", "1"}) clicks.push_back(part);
        }
        EXPECT_EQ(Wait(::Spawn(clicks, {})), 0);
    }
    const int sizes[4][2] = {{640, 360}, {1280, 720}, {333, 977}, {1280, 720}};
    for (const auto& size : sizes) {
        EXPECT_EQ(Wait(::Spawn({"xdotool", "windowsize", window, std::to_string(size[0]), std::to_string(size[1])}, {})),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(waitpid(player, nullptr, WNOHANG), 0) << "the player ended under the input:\n" << Test_ReadText(log);
    PlayerShot shot = Photo("after", "bad_input");
    EXPECT_FALSE(shot.rgb.empty());
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(text.find("HATA: "), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "player-crash.txt"));
}

}  // namespace
