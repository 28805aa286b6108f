// A whole bot match in the built player: the autopilot plays the seed the
// rules-only replay picked to the same winner, round and turn count, and
// starts the next seed four seconds later.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "tests/common/atomic_save.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/spawn_process.h"

namespace fs = std::filesystem;

namespace {

// Picked with the table replay (tests/common/table_replay.h): the shortest
// two-seat match on the default map among the first 60,000 seeds; seat 2
// wins in round 5 after 10 turns, about 25 s of walking and rolling.
const char kSeed[] = "20794";
const char kEnd[] = "Masa: oyun bitti, kazanan 2. oyuncu, 5. tur, 10 sıra";
const char kNext[] = "Masa: Oyun başladı: 2 oyuncu, tohum 1266298705.";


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
    // Pixels of the window in seat 1's red and in seat 2's blue (the square
    // marks, the figures' bases and glows); false when no photograph came.
    bool CountSeatColours(const std::string& name, int* red, int* blue) {
        std::string window = WindowOfProcess(player);
        fs::path png = dir / (name + ".png");
        if (window.empty() || Wait(Spawn({"import", "-window", window, png.string()}, {})) != 0) return false;
        if (const char* keep = getenv("KST_SHOT_DIR"))
            fs::copy_file(png, fs::path(keep) / ("table_" + name + ".png"), fs::copy_options::overwrite_existing);
        int w = 0, h = 0, channels = 0;
        uint8_t* p = stbi_load(png.c_str(), &w, &h, &channels, 3);
        if (!p) return false;
        *red = *blue = 0;
        for (int i = 0; i < w * h; i++) {
            int r = p[3 * i], b = p[3 * i + 2];
            *red += r > 150 && r - b > 80;
            *blue += b > 150 && b - r > 80;
        }
        stbi_image_free(p);
        return true;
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
    // Early in the match both heroes stand near Start in their seats' colours.
    for (int i = 0; i < 40 && Test_ReadText(ready) != "hazir"; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int red = 0, blue = 0;
    ASSERT_TRUE(CountSeatColours("match_start", &red, &blue));
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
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
