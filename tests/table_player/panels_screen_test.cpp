// The panels of a running match in the built player: a hot-seat match of two
// people, whose curtain hides the hands until Enter, and the help page that H
// opens and closes. A person plays seat 1 with the keyboard until the curtain
// rises for seat 2.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "tests/common/player_screen.h"

namespace fs = std::filesystem;

namespace {

struct Piksel {
    int r, g, b;
};

bool Yakin(Piksel p, Piksel q, int pay) {
    return std::abs(p.r - q.r) <= pay && std::abs(p.g - q.g) <= pay && std::abs(p.b - q.b) <= pay;
}

struct Goruntu {
    int en = 0, boy = 0;
    std::vector<uint8_t> rgb;
    bool Tam() const { return en >= 1280 && boy >= 720; }
    // Pixels of row y, x0 <= x < x1, near colour `renk`.
    int Satir(int y, int x0, int x1, Piksel renk) const {
        int n = 0;
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &rgb[(size_t(y) * size_t(en) + size_t(x)) * 3];
            n += Yakin({p[0], p[1], p[2]}, renk, 12);
        }
        return n;
    }
};

const Piksel kKoltuk1{242, 107, 92};  // seat colours as they reach the screen
const Piksel kKoltuk2{92, 163, 247};
const Piksel kAltin{245, 204, 82};

// The curtain's frame along its top edge, in the next person's colour.
bool Perde(const Goruntu& g, Piksel renk) { return g.Satir(223, 440, 840, renk) > 300; }
// The help sheet's gold frame along its top edge.
bool Yardim(const Goruntu& g) { return g.Satir(79, 200, 1080, kAltin) > 700; }

// The decision window's left frame edge in seat 1's colour: a card row of
// two or three cards is 452 wide, one of four 536.
bool KararPenceresi(const Goruntu& g) {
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
    Goruntu Cek(const std::string& ad) {
        PlayerShot shot = Photo(ad, "panels");
        Goruntu g;
        g.en = shot.width;
        g.boy = shot.height;
        g.rgb = std::move(shot.rgb);
        return g;
    }
    // Photographs until the check passes, at most `saniye` seconds; `her`
    // runs before each photograph after the first.
    bool CekeDek(const std::string& ad, int saniye, const std::function<bool(const Goruntu&)>& tamam,
                 const std::function<void()>& her = nullptr) {
        auto son = std::chrono::steady_clock::now() + std::chrono::seconds(saniye);
        for (bool ilk = true;; ilk = false) {
            if (!ilk && her) her();
            Goruntu g = Cek(ad);
            if (g.Tam() && tamam(g)) return true;
            if (std::chrono::steady_clock::now() >= son) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    void Tus(const char* tus) { EXPECT_EQ(Wait(::Spawn({"xdotool", "key", "--window", window, tus}, {})), 0); }
};

TEST_F(PanelEkrani, HotSeatCurtainAndHelpPage) {
    Baslat({"QND_OYUNCU=2", "QND_INSAN=2", "QND_TOHUM=3", "QND_TIKLA=1"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CekeDek("curtain_seat1", 40, [](const Goruntu& g) { return Perde(g, kKoltuk1); }))
        << Test_ReadText(log);
    Tus("Return");
    EXPECT_TRUE(CekeDek("curtain_lowered", 15, [](const Goruntu& g) { return !Perde(g, kKoltuk1); }));

    Tus("h");
    EXPECT_TRUE(CekeDek("help", 15, Yardim));
    Tus("h");
    EXPECT_TRUE(CekeDek("help_closed", 15, [](const Goruntu& g) { return !Yardim(g); }));

    // Seat 1 plays by keys only: Space rolls, walks the only arrival (the
    // click-test switch picks among several) and ends the turn, key 1 takes
    // the first option of a decision; the curtain then rises for seat 2.
    EXPECT_TRUE(CekeDek("curtain_seat2", 60, [](const Goruntu& g) { return Perde(g, kKoltuk2); },
                        [&] { Tus("1"), Tus("space"); }))
        << Test_ReadText(log);
    EXPECT_EQ(Test_ReadText(log).find("geçersiz komut"), std::string::npos) << Test_ReadText(log);
}

TEST_F(PanelEkrani, CardDecisionShowsTheCardRowAndKeyTwoAnswersIt) {
    Baslat({"QND_OYUNCU=2", "QND_INSAN=1", "QND_TOHUM=3", "QND_KARARA_DEK=kart"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CekeDek("card_decision", 60, KararPenceresi)) << Test_ReadText(log);
    Tus("2");
    EXPECT_TRUE(CekeDek("card_decision_answered", 15, [](const Goruntu& g) { return !KararPenceresi(g); }));
    EXPECT_EQ(Test_ReadText(log).find("geçersiz komut"), std::string::npos) << Test_ReadText(log);
}

}  // namespace
