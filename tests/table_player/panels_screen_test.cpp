// The panels of a running match in the built player: a hot-seat match of two
// people, whose curtain hides the hands until Enter, and the help page that H
// opens and closes. A person plays seat 1 with the keyboard until the curtain
// rises for seat 2. A person set up on the setup screen plays a whole match
// against a bot with keys only, up to the end window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace fs = std::filesystem;

namespace {

struct PanelPiksel {
    int r, g, b;
};

bool PanelYakin(PanelPiksel p, PanelPiksel q, int pay) {
    return std::abs(p.r - q.r) <= pay && std::abs(p.g - q.g) <= pay && std::abs(p.b - q.b) <= pay;
}

struct PanelGoruntusu {
    int en = 0, boy = 0;
    std::vector<uint8_t> rgb;
    bool Tam() const { return en >= 1280 && boy >= 720; }
    // Pixels of row y, x0 <= x < x1, as dark as the tip box (darker than
    // anything else on the table).
    int Koyu(int y, int x0, int x1) const {
        int n = 0;
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(en) + size_t(x)) * 3];
            n += std::max({p[0], p[1], p[2]}) <= 16;
        }
        return n;
    }
    // The darkest of rows y0 <= y < y1 by that count.
    int EnKoyu(int y0, int y1, int x0, int x1) const {
        int n = 0;
        for (int y = y0; y < y1; y++) n = std::max(n, Koyu(y, x0, x1));
        return n;
    }
    // Pixels of row y, x0 <= x < x1, near colour `renk`.
    int Satir(int y, int x0, int x1, PanelPiksel renk) const {
        int n = 0;
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(en) + size_t(x)) * 3];
            n += PanelYakin({p[0], p[1], p[2]}, renk, 12);
        }
        return n;
    }
};

const PanelPiksel kKoltuk1{242, 107, 92};  // seat colours as they reach the screen
const PanelPiksel kKoltuk2{92, 163, 247};
const PanelPiksel kAltin{245, 204, 82};

// The curtain's frame along its top edge, in the next person's colour.
bool Perde(const PanelGoruntusu& g, PanelPiksel renk) { return g.Satir(223, 440, 840, renk) > 300; }
// The help sheet's gold frame along its top edge.
bool Yardim(const PanelGoruntusu& g) { return g.Satir(79, 200, 1080, kAltin) > 700; }

// The decision window's left frame edge in seat 1's colour: a card row of
// two or three cards is 452 wide, one of four 536.
bool KararPenceresi(const PanelGoruntusu& g) {
    for (int x : {413, 371}) {
        int n = 0;
        for (int y = 200; y < 520; y++) n += g.Satir(y, x, x + 1, kKoltuk1);
        if (n > 150) return true;
    }
    return false;
}

class PanelEkrani : public PlayerScreen {
protected:
    void SetUp() override { OpenScratch("kst_panels_screen_"); }
    void Baslat(std::vector<std::string> ortam) {
        for (const char* e : {"QND_HARITA=0", "QND_BASLA=1"}) ortam.push_back(e);
        ASSERT_NO_FATAL_FAILURE(Launch(ortam));
        // Park the pointer on the wooden table right of the board.
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "1200", "200"}, {})), 0);
    }
    PanelGoruntusu Cek(const std::string& ad) {
        PlayerShot shot = Photo(ad, "panels");
        PanelGoruntusu g;
        g.en = shot.width;
        g.boy = shot.height;
        g.rgb = std::move(shot.rgb);
        return g;
    }
    // Photographs until the check passes, at most `saniye` seconds; `her`
    // runs before each photograph after the first.
    bool CekeDek(const std::string& ad, int saniye, const std::function<bool(const PanelGoruntusu&)>& tamam,
                 const std::function<void()>& her = nullptr) {
        auto son = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(saniye, kPlayerScreenLeastSeconds));
        for (bool ilk = true;; ilk = false) {
            if (!ilk && her) her();
            PanelGoruntusu g = Cek(ad);
            if (g.Tam() && tamam(g)) return true;
            if (std::chrono::steady_clock::now() >= son) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    void Tus(const char* tus) { EXPECT_EQ(Wait(::Spawn({"xdotool", "key", "--window", window, tus}, {})), 0); }
    void Fare(int x, int y, bool tikla = false) {
        std::vector<std::string> komut{"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)};
        if (tikla) komut.insert(komut.end(), {"click", "1"});
        EXPECT_EQ(Wait(::Spawn(komut, {})), 0);
    }
    size_t Say(const std::string& parca) {
        std::string t = Test_ReadText(log);
        size_t n = 0;
        for (size_t i = t.find(parca); i != std::string::npos; i = t.find(parca, i + 1)) n++;
        return n;
    }
};

TEST_F(PanelEkrani, HotSeatCurtainAndHelpPage) {
    Baslat({"QND_OYUNCU=2", "QND_INSAN=2", "QND_TOHUM=3", "QND_TIKLA=1"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CekeDek("curtain_seat1", 40, [](const PanelGoruntusu& g) { return Perde(g, kKoltuk1); }))
        << Test_ReadText(log);
    Tus("Return");
    EXPECT_TRUE(CekeDek("curtain_lowered", 15, [](const PanelGoruntusu& g) { return !Perde(g, kKoltuk1); }));

    Tus("h");
    EXPECT_TRUE(CekeDek("help", 15, Yardim));
    Tus("h");
    EXPECT_TRUE(CekeDek("help_closed", 15, [](const PanelGoruntusu& g) { return !Yardim(g); }));

    // Seat 1 plays by keys only: Space rolls, walks the only arrival (the
    // click-test switch picks among several) and ends the turn, key 1 takes
    // the first option of a decision; the curtain then rises for seat 2.
    // Space also lowers it, so the keys go only while a photograph taken just
    // before them shows no curtain: a slow frame may raise it between photos.
    EXPECT_TRUE(CekeDek("curtain_seat2", 60, [](const PanelGoruntusu& g) { return Perde(g, kKoltuk2); },
                        [&] {
                            if (!Perde(Cek("curtain_seat2_keys"), kKoltuk2)) Tus("1"), Tus("space");
                        }))
        << Test_ReadText(log);
    EXPECT_EQ(Test_ReadText(log).find("geçersiz komut"), std::string::npos) << Test_ReadText(log);
}

TEST_F(PanelEkrani, CardDecisionShowsTheCardRowAndKeyTwoAnswersIt) {
    Baslat({"QND_OYUNCU=2", "QND_INSAN=1", "QND_TOHUM=3", "QND_KARARA_DEK=kart"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CekeDek("card_decision", 60, KararPenceresi)) << Test_ReadText(log);
    Tus("2");
    EXPECT_TRUE(CekeDek("card_decision_answered", 15, [](const PanelGoruntusu& g) { return !KararPenceresi(g); }));
    EXPECT_EQ(Test_ReadText(log).find("geçersiz komut"), std::string::npos) << Test_ReadText(log);
}

// Picked with the keyboard replay (tests/common/table_replay.h) as the
// quickest of the first 130,000 seeds on the classic map (the first 30,000
// on the other two maps gave none quicker): seat 1, played with Space, key 1
// and the click-test switch, loses to the bot in round 3 after 6 turns, the
// switch pointing for about 5 s in all.
TEST_F(PanelEkrani, APersonPlaysAWholeMatchByKeysUpToTheEndWindow) {
    const uint32_t tohum = 95428;
    ASSERT_NO_FATAL_FAILURE(
        Launch({"QND_HARITA=0", "QND_TOHUM=" + std::to_string(tohum), "QND_TIKLA=1"}));
    // The setup screen: two seats, seat 1 a person and seat 2 the bot.
    const PanelPiksel kBirincil{77, 107, 168}, kDugme{56, 61, 74}, kPanelRengi{31, 33, 41};
    Fare(555, 220, true);
    Fare(4, 4);
    ASSERT_TRUE(CekeDek("setup", 15, [&](const PanelGoruntusu& g) {
        return g.Satir(208, 530, 538, kBirincil) == 8 && g.Satir(208, 588, 596, kDugme) == 8 &&
               g.Satir(266, 530, 538, kBirincil) == 8 && g.Satir(318, 530, 538, kDugme) == 8 &&
               g.Satir(383, 387, 395, kPanelRengi) == 8;
    }));
    Fare(520, 552, true);  // "Başla"
    ASSERT_TRUE(WaitForLog("Oyun başladı: 2 oyuncu, tohum " + std::to_string(tohum) + ".", 20)) << Test_ReadText(log);

    // Seat 1 opens the match. Its panel's summary shows in the tip box right
    // of and below the pointer; the log toggle's tip at the right edge flips
    // to the pointer's left.
    Fare(40, 50);
    EXPECT_TRUE(CekeDek("seat_tip", 10, [](const PanelGoruntusu& g) {
        return g.EnKoyu(68, 80, 60, 400) > 300 && g.EnKoyu(128, 146, 60, 400) > 300 && g.Koyu(60, 60, 400) < 30;
    }));
    Fare(1250, 533);
    EXPECT_TRUE(CekeDek("edge_tip", 10, [](const PanelGoruntusu& g) {
        return g.EnKoyu(552, 566, 900, 1236) > 300 && g.EnKoyu(552, 600, 1240, 1280) == 0 &&
               g.Koyu(545, 900, 1280) == 0;
    }));
    Fare(1200, 200);

    // Space rolls; with the help page open the clicks on the board that
    // would walk to the arrival the switch points at do nothing, so the
    // switch itself walks.
    Tus("space");
    Tus("h");
    for (int i = 0; i < 20; i++) {
        Fare(400, 200, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Fare(1200, 200);
    EXPECT_TRUE(WaitForLog("varışa tıkladı", 10)) << Test_ReadText(log);
    EXPECT_TRUE(CekeDek("help_over_board", 5, Yardim));
    Tus("h");
    EXPECT_TRUE(CekeDek("help_closed_in_match", 10, [](const PanelGoruntusu& g) { return !Yardim(g); }));

    // Keys only to the end: the confirm keys would restart on the end
    // window, so the driver stops at the log's end line.
    auto son = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    while (Say("Masa: oyun bitti") == 0 && std::chrono::steady_clock::now() < son &&
           waitpid(player, nullptr, WNOHANG) == 0) {
        EXPECT_EQ(Wait(::Spawn({"xdotool", "key", "--window", window, "1", "space"}, {})), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    ASSERT_TRUE(WaitForLog("Masa: oyun bitti, kazanan 2. oyuncu, 3. tur, 6 sıra", 1)) << Test_ReadText(log);
    // "%s kazandı!" in the winner's blue, framed in it.
    ASSERT_TRUE(CekeDek("end_window", 10, [](const PanelGoruntusu& g) {
        int baslik = 0;
        for (int y = 244; y < 268; y++) baslik += g.Satir(y, 450, 830, kKoltuk2);
        int cerceve = 0;
        for (int y = 214; y < 220; y++) cerceve = std::max(cerceve, g.Satir(y, 440, 840, kKoltuk2));
        return cerceve > 380 && baslik > 150;
    }));
    Tus("Return");
    uint32_t sonraki = tohum * 1664525u + 1013904223u;
    EXPECT_TRUE(WaitForLog("Oyun başladı: 2 oyuncu, tohum " + std::to_string(sonraki) + ".", 10))
        << Test_ReadText(log);
    EXPECT_EQ(Say("geçersiz komut"), 0u) << Test_ReadText(log);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
