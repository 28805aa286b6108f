// The built player against the real rules program beside it (QND_UZAK=1):
// the autopilot plays a whole match to the same winner as the program's
// request handler replayed in-process, and a person starts a match from
// the setup screen, plays a few turns of seat 1 with keys and sees the
// program's seat answer at the table's pace.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"
#include "tests/common/table_replay.h"

namespace {

// Among the first hundred seeds the shortest two-seat match on the default
// map against the program: 20 rounds, so the clock runs sixteen times faster.
const uint32_t kRemoteSeed = 18;
const char kMode[] = "arkadas-0,macera";
const char kSpeed[] = "QND_HIZ=16";

class RemoteMatchPlayer : public PlayerScreen {
protected:
    // The player's copy with the rules program beside it and a table scene
    // whose remote batches follow each other after 0.05 s.
    void SetUpCopy(const char* prefix) {
        OpenScratch(prefix);
        if (dir.empty()) return;
        std::filesystem::copy_file(KST_RULES_PROGRAM, dir / "quendra-kural");
        std::filesystem::path scene = dir / "quendra_Data/Assets/Scenes/Masa.kstscene";
        std::string text = Test_ReadText(scene);
        size_t at = text.find("field bot_bekleme float 0.45");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 28, "field bot_bekleme float 0.05");
        std::ofstream(scene, std::ios::trunc) << text;
    }
    // Children of the player that ended and were never reaped.
    int Zombies() {
        int n = 0;
        DIR* d = opendir("/proc");
        if (!d) return -1;
        while (dirent* e = readdir(d)) {
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int ppid = 0;
            rest >> state >> ppid;
            n += ppid == player && state == 'Z';
        }
        closedir(d);
        return n;
    }
    // The rules program removed (or left without its execute bits) once a
    // walk showed it answering; the next key that needs it must end the
    // match with `neden` (which file, why) and the folder in the log, say
    // so in the strip (no connection was lost, nobody's turn is left) and in
    // the main panel in place of the hand and the commands, and R must try a
    // new match, which reports the same reason where matches begin.
    void ProgramGone(const char* ad, bool sil, const std::string& neden) {
        ASSERT_NO_FATAL_FAILURE(SetUpCopy("kst_remote_gone_"));
        // QND_TIKLA walks to an arrival once every arrival was pointed at:
        // Space rolls, so the first walk shows the program answered.
        ASSERT_NO_FATAL_FAILURE(Launch({"QND_UZAK=1", "QND_BASLA=1", "QND_OYUNCU=2", "QND_TIKLA=1", "QND_FARE=0",
                                        "QND_HIZ=4", "QND_TOHUM=" + std::to_string(kRemoteSeed)}));
        auto logged = [&](const std::string& t) { return Test_ReadText(log).find(t) != std::string::npos; };
        for (int i = 0; i < 600 && !logged("varışa tıkladı"); i++) {
            XKeys({"space"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ASSERT_TRUE(WaitForLog("varışa tıkladı", 1)) << Test_ReadText(log);
        Photo(std::string(ad) + "_before", "remote_gone");
        std::filesystem::path program = dir / "quendra-kural";
        if (sil)
            std::filesystem::remove(program);
        else
            std::filesystem::permissions(program,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Space (and 1 for a decision) until a request needs the program.
        for (int i = 0; i < 600 && !logged("Masa: uzak oyun: "); i++) {
            XKeys({"space", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::string text = Test_ReadText(log);
        EXPECT_NE(text.find("Masa: uzak oyun: " + neden + dir.string() + "/"), std::string::npos) << text;
        // The strip's title in red on a grey accent bar (no seat's turn), and
        // in the command area no seat's "… oynuyor…" in seat 1's red; the
        // hand's place holds the reason's white lines.
        auto durdu = [](const PlayerShot& s) {
            auto red = [](PlayerPixel p) { return p.r > 180 && p.g < 120 && p.b < 120; };
            auto grey = [](PlayerPixel p) { return std::abs(p.r - p.b) < 30 && p.r > 90; };
            auto white = [](PlayerPixel p) { return p.r > 200 && p.g > 200 && p.b > 200; };
            return s.Count(268, 16, 420, 38, red) > 40 && s.Count(250, 20, 256, 60, grey) > 150 &&
                   s.Count(1020, 620, 1256, 645, red) < 5 && s.Count(254, 600, 1006, 660, white) > 100;
        };
        PlayerShot shot = PhotoUntil(std::string(ad) + "_stopped", "remote_gone", 10, durdu);
        EXPECT_TRUE(durdu(shot));
        XKeys({"r"});
        EXPECT_TRUE(WaitForLog("Masa: uzak oyun kurulamadı: " + neden, 10)) << Test_ReadText(log);
        EXPECT_EQ(Finish(), 0);
        EXPECT_EQ(Zombies(), 0);
    }
    void XKeys(std::initializer_list<const char*> keys) {
        std::vector<std::string> cmd = {"xdotool", "key", "--window", window};
        for (const char* k : keys) cmd.push_back(k);
        EXPECT_EQ(Wait(::Spawn(cmd, {})), 0);
    }
};

}  // namespace

TEST_F(RemoteMatchPlayer, AutopilotPlaysTheProgramsMatchToTheReplayedWinner) {
#ifdef __SANITIZE_ADDRESS__
    // Each of the match's ~150 program runs starts a sanitized process (a
    // third of a second or more): the whole match is checked on the
    // optimised build; here the person's run covers the same path.
    GTEST_SKIP() << "whole match on the optimised build only";
#endif
    ASSERT_NO_FATAL_FAILURE(SetUpCopy("kst_remote_autopilot_"));
    TableReplay want = TableReplay_Program(kRemoteSeed, 2, nullptr, kMode, 2000);
    ASSERT_TRUE(want.bitti);
    ASSERT_NO_FATAL_FAILURE(Spawn({"QND_OTOPILOT=1", "QND_UZAK=1", "QND_OYUNCU=2", "QND_BOT_SN=0", kSpeed,
                                   "QND_TOHUM=" + std::to_string(kRemoteSeed)}));
    const std::string end = "Masa: uzak oyun bitti, kazanan " + std::to_string(want.kazanan + 1) + ". oyuncu";
    ASSERT_TRUE(WaitForLog("Masa: uzak oyun bitti", 240)) << Test_ReadText(log);
    EXPECT_NE(Test_ReadText(log).find(end), std::string::npos) << "replay: " << end << "\n" << Test_ReadText(log);
    // The last request was answered; every run of the program is reaped (a
    // busy machine may show the last one between its end and the next frame).
    for (int i = 0; i < 600 && Zombies() != 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Zombies(), 0);
    // The end window comes 0.8 s of the match's clock later.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    PlayerShot shot = Photo("end", "remote");
    EXPECT_TRUE(shot.Whole());
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_EQ(text.find("Bağlantı koptu"), std::string::npos);
    EXPECT_EQ(text.find("Masa: uzak oyun:"), std::string::npos);
    EXPECT_EQ(text.find("kural programıyla oyun bu sürümde yok"), std::string::npos);
}

TEST_F(RemoteMatchPlayer, PersonStartsFromSetupAndTheProgramAnswersPaced) {
    ASSERT_NO_FATAL_FAILURE(SetUpCopy("kst_remote_person_"));
    // QND_TIKLA walks to an arrival once every arrival was pointed at, so
    // keys alone play seat 1: Space rolls, 1 takes a decision's first option.
    ASSERT_NO_FATAL_FAILURE(Launch({"QND_UZAK=1", "QND_OYUNCU=2", "QND_TIKLA=1", "QND_HIZ=4",
                                    "QND_TOHUM=" + std::to_string(kRemoteSeed)}));
    // The setup screen is drawn before "Başla" is clicked; a busy machine
    // can take long over both, so the click is given again while the match
    // has not begun (the pointer then rests off the board, so only the
    // scripted clicks walk).
    ASSERT_TRUE(PhotoUntil("setup", "remote", 180, [](const PlayerShot& s) {
                    return s.Count(0, 0, 1280, 720, [](PlayerPixel p) { return p.r + p.g + p.b > 60; }) > 100000;
                }).Whole());
    const std::string started = "Oyun başladı: 2 oyuncu, tohum 18.";
    for (int i = 0; i < 4 && Test_ReadText(log).find(started) == std::string::npos; i++) {
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "520", "552", "click", "1"}, {})), 0);
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "4", "4"}, {})), 0);
        WaitForLog(started, 20);
    }
    ASSERT_NE(Test_ReadText(log).find(started), std::string::npos) << Test_ReadText(log);
    PlayerShot first;
    auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int i = 0; std::chrono::steady_clock::now() < stop; i++) {
        XKeys({"space", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (i == 4) first = Photo("first_turn", "remote");
        std::string text = Test_ReadText(log);
        size_t walks = 0;
        for (size_t at = text.find("varışa tıkladı"); at != std::string::npos; at = text.find("varışa tıkladı", at + 1))
            walks++;
        if (walks >= 2) break;
    }
    // Seat 2 plays in the program; its moves come in one batch after another.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    PlayerShot later = Photo("program_moves", "remote");
    ASSERT_TRUE(first.Whole());
    ASSERT_TRUE(later.Whole());
    EXPECT_NE(first.rgb, later.rgb);
    EXPECT_EQ(Finish(), 0);
    std::string text = Test_ReadText(log);
    EXPECT_NE(text.find("varışa tıkladı"), std::string::npos) << text;
    EXPECT_EQ(text.find("Bağlantı koptu"), std::string::npos);
    EXPECT_EQ(text.find("Masa: uzak oyun:"), std::string::npos);
    EXPECT_EQ(text.find("Masa: geçersiz komut"), std::string::npos);
}

TEST_F(RemoteMatchPlayer, ARemovedProgramStopsTheMatchAndNamesTheFolder) {
    ProgramGone("removed", true, "Kural programı \"quendra-kural\" bulunamadı; bakılan klasör: ");
}

TEST_F(RemoteMatchPlayer, AProgramThatWillNotRunStopsTheMatchAndSaysWhy) {
    ProgramGone("not_executable", false, "Kural programı \"quendra-kural\" açılamadı: çalıştırma izni yok; klasör: ");
}
