// The X server going away under a running match: the player ends as a quit
// does (exit code 0, its log whole and closed by the exit line, one line
// saying why) instead of aborting inside Xlib's exit() with a crash report.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

class DisplayLoss : public PlayerScreen {};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST_F(DisplayLoss, ServerKilledMidMatchEndsThePlayerLikeAQuit) {
    if (!screen.Open()) GTEST_SKIP() << "needs Xvfb for a display of its own";
    // The built player itself (nothing is written beside it): its log and
    // crash report go to the scratch folder.
    dir = Test_ScratchDir("kst_display_loss_");
    log = dir / "player.log";
    // The autopilot keeps every frame busy: the server dies in the middle of one.
    player = ::Spawn({KST_PLAYER_EXE, "-logFile", log.string()},
                     {"SDL_VIDEODRIVER=x11", "XDG_STATE_HOME=" + (dir / "state").string(), "QND_OTOPILOT=1",
                      "QND_BASLA=1", "QND_BOT_SN=0.05"});
    ASSERT_GT(player, 0);
    ASSERT_TRUE(WaitForLog("Oyun başladı", 60)) << Test_ReadText(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(screen.server, SIGKILL);
    waitpid(screen.server, nullptr, 0);
    screen.server = -1;

    int status = -1;
    for (int i = 0; i < 600 && player > 0; i++) {
        if (waitpid(player, &status, WNOHANG) == player) player = -1;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(player, -1) << "the player did not end within a minute:\n" << Test_ReadText(log);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << Test_ReadText(log);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(Occurrences(text, "Ekran baglantisi koptu"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "\nCikis: "), 1u) << "the log is closed as after a quit:\n" << text;
    EXPECT_FALSE(std::filesystem::exists(dir / "player-crash.txt")) << Test_ReadText(dir / "player-crash.txt");
}

}  // namespace
