// The player on a screen smaller than its configured 1280 x 720 window: the
// window opens fitted to the screen with the table's aspect, wholly on it,
// and the screen shows the whole table down to its corners (the turn bar and
// the roll button).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

class SmallScreen : public PlayerScreen {
protected:
    // xdotool's --shell geometry of the window: X, Y, WIDTH, HEIGHT.
    std::map<std::string, int> Geometry() {
        std::map<std::string, int> out;
        std::string command = "xdotool getwindowgeometry --shell " + window;
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[128];
            while (fgets(line, sizeof line, p)) {
                std::string text(line);
                size_t eq = text.find('=');
                if (eq != std::string::npos) out[text.substr(0, eq)] = atoi(text.c_str() + eq + 1);
            }
            pclose(p);
        }
        return out;
    }
};

TEST_F(SmallScreen, TheWindowFitsTheScreenAndShowsTheWholeTable) {
    OpenScratch("kst_small_screen_", "960x540x24");
    if (dir.empty()) return;
    // One person against a bot, on the turn's first step: the roll button shows.
    ASSERT_NO_FATAL_FAILURE(Launch({"QND_OYUNCU=2", "QND_INSAN=1", "QND_BASLA=1", "QND_TOHUM=9"}));
    ASSERT_TRUE(WaitForLog("Oyun başladı", 60)) << Test_ReadText(log);
    std::map<std::string, int> g = Geometry();
    ASSERT_EQ(g.count("WIDTH"), 1u);
    EXPECT_GE(g["X"], 0);
    EXPECT_GE(g["Y"], 0);
    EXPECT_LE(g["X"] + g["WIDTH"], 960);
    EXPECT_LE(g["Y"] + g["HEIGHT"], 540);
    // The table's 16:9 and as large as the screen allows.
    EXPECT_EQ(g["WIDTH"], 960);
    EXPECT_EQ(g["HEIGHT"], 540);

    // The canvas at three quarters: the roll button (1020, 644, 236, 60) in
    // seat 1's red at the bottom right, the turn bar's title (268, 27) in the
    // same red at the top left.
    auto red = [](PlayerPixel p) { return p.r > 120 && p.r - p.b > 70 && p.r - p.g > 60; };
    auto whole = [&](const PlayerShot& s) {
        int x = g["X"], y = g["Y"];
        return s.Count(x + 770, y + 487, x + 938, y + 524, red) > 3000 &&
               s.Count(x + 200, y + 10, x + 420, y + 30, red) > 40;
    };
    PlayerShot shot = PhotoWindow("root", "table", "small_screen");
    for (int i = 0; i < 300 && !(shot.width == 960 && whole(shot)); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shot = PhotoWindow("root", "table", "small_screen");
    }
    ASSERT_EQ(shot.width, 960);
    ASSERT_EQ(shot.height, 540);
    EXPECT_TRUE(whole(shot));
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
