// A whole bot match in the built player: the autopilot plays the seed the
// rules-only replay picked to the same winner, round and turn count, and
// starts the next seed four seconds later.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/spawn_process.h"

namespace fs = std::filesystem;

namespace {

// Picked with the table replay (tests/common/table_replay.h): one of the
// shortest two-seat matches on the default map; seat 1 wins in round 13
// after 26 turns.
const char kSeed[] = "2937";
const char kEnd[] = "Masa: oyun bitti, kazanan 1. oyuncu, 13. tur, 26 sıra";
const char kNext[] = "Masa: Oyun başladı: 2 oyuncu, tohum 1607646852.";

class MatchAutopilot : public ::testing::Test {
protected:
    fs::path dir, log, ready;
    pid_t player = -1;

    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        dir = Test_ScratchDir("kst_match_autopilot_");
        log = dir / "player.log";
        ready = dir / "hazir";
        fs::copy_file(KST_PLAYER_EXE, dir / "quendra");
        fs::copy(std::string(KST_PLAYER_EXE) + "_Data", dir / "quendra_Data", fs::copy_options::recursive);
    }
    void TearDown() override {
        if (player > 0) {
            kill(player, SIGKILL);
            Wait(player);
        }
        if (!dir.empty()) fs::remove_all(dir);
    }
    // Polls the log until it holds the text, at most `seconds`.
    bool WaitForLog(const std::string& text, int seconds) {
        for (int i = 0; i < seconds * 10; i++) {
            if (Test_ReadText(log).find(text) != std::string::npos) return true;
            if (waitpid(player, nullptr, WNOHANG) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    int Finish() {
        std::ofstream(ready.string() + ".bitti") << "";
        for (int i = 0; i < 600; i++) {
            int status = 0;
            if (waitpid(player, &status, WNOHANG) == player) {
                player = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
};

}  // namespace

TEST_F(MatchAutopilot, PlaysTheReplayedMatchAndStartsTheNextSeed) {
    player = Spawn({(dir / "quendra").string(), "-logFile", log.string()},
                   {"XDG_STATE_HOME=" + (dir / "state").string(), "SDL_VIDEODRIVER=x11",
                    "UX_HAZIR=" + ready.string(), "UX_HAZIR_KARE=2", "QND_OTOPILOT=1", "QND_OYUNCU=2",
                    "QND_BOT_SN=0", std::string("QND_TOHUM=") + kSeed});
    ASSERT_GT(player, 0);
    ASSERT_TRUE(WaitForLog(std::string("Oyun başladı: 2 oyuncu, tohum ") + kSeed + ".", 60)) << Test_ReadText(log);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForLog(kEnd, 150)) << Test_ReadText(log);
    auto end = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitForLog(kNext, 30)) << Test_ReadText(log);
    auto next = std::chrono::steady_clock::now();
    // The restart waits four seconds of the match's clock.
    EXPECT_GE(std::chrono::duration<double>(next - end).count(), 3.5);
    RecordProperty("match_seconds", int(std::chrono::duration<double>(end - start).count()));
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(text.find("botun komutu geçersiz"), std::string::npos);
    EXPECT_EQ(text.find("geçersiz komut"), std::string::npos);
}
