// A whole bot match in the built player: the autopilot plays the seed the
// rules-only replay picked to the same winner, round and turn count, and
// starts the next seed four seconds later.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

// Picked with the table replay (tests/common/table_replay.h): the shortest
// two-seat match on the default map among the first 60,000 seeds; seat 2
// wins in round 5 after 10 turns, about 25 s of walking and rolling.
const char kAutopilotSeed[] = "20794";
const char kEnd[] = "Masa: oyun bitti, kazanan 2. oyuncu, 5. tur, 10 sıra";
const char kNext[] = "Masa: Oyun başladı: 2 oyuncu, tohum 1266298705.";


class MatchAutopilot : public PlayerScreen {
protected:
    void SetUp() override { OpenScratch("kst_match_autopilot_"); }
    // Pixels of the window in seat 1's red and in seat 2's blue (the square
    // marks, the figures' bases and glows); false when no photograph came.
    bool CountSeatColours(const std::string& name, int* red, int* blue) {
        PlayerShot shot = Photo(name, "table");
        if (shot.rgb.empty()) return false;
        *red = *blue = 0;
        for (size_t i = 0; i < shot.rgb.size(); i += 3) {
            int r = shot.rgb[i], b = shot.rgb[i + 2];
            *red += r > 150 && r - b > 80;
            *blue += b > 150 && b - r > 80;
        }
        return true;
    }
};

}  // namespace

TEST_F(MatchAutopilot, PlaysTheReplayedMatchAndStartsTheNextSeed) {
#ifdef __SANITIZE_ADDRESS__
    // A sanitized player rendering on the CPU takes minutes for the match; the
    // person's whole match by keys covers the same table code under the
    // sanitizers, and this one runs on the optimised build.
    GTEST_SKIP() << "whole match on the optimised build only";
#endif
    ASSERT_NO_FATAL_FAILURE(Spawn({"QND_OTOPILOT=1", "QND_OYUNCU=2", "QND_BOT_SN=0", std::string("QND_TOHUM=") + kAutopilotSeed}));
    ASSERT_TRUE(WaitForLog(std::string("Oyun başladı: 2 oyuncu, tohum ") + kAutopilotSeed + ".", 60)) << Test_ReadText(log);
    auto start = std::chrono::steady_clock::now();
    // Early in the match both heroes stand near Start in their seats' colours;
    // a slow build may need a while for its first frames of the board.
    int red = 0, blue = 0;
    bool photographed = false;
    for (int i = 0; i < 600 && !(photographed && red > 50 && blue > 50); i++) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (Test_ReadText(ready) != "hazir") continue;
        photographed = CountSeatColours("match_start", &red, &blue);
    }
    ASSERT_TRUE(photographed);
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
