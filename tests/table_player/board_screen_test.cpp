// The board of a running match in the built player: the classic map, a fixed
// seed, one person against a bot, and the bots playing until the person must
// choose among at least two arrivals. Photographed in the plain and the
// painted look; a click inside a target walks there, and the click-test
// switch picks an arrival by itself.
#include <gtest/gtest.h>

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

// Seat 0 is the person; with this seed the bots hand over in the first round
// with two arrivals.
const char kBoardSeed[] = "1";

using Piksel = PlayerPixel;
using Goruntu = PlayerShot;

bool Yakin(Piksel p, Piksel q, int pay) {
    return std::abs(p.r - q.r) <= pay && std::abs(p.g - q.g) <= pay && std::abs(p.b - q.b) <= pay;
}

const Piksel kKoltuk0{242, 107, 92};  // seat 0's colour as it reaches the screen
const int kSeritAlti = 80;            // below the top strip

// Step badges: discs of exactly the seat's colour below the strip. Only
// pixels whose whole 5 x 5 neighbourhood has that colour count, which leaves
// out the thin target frames; each group of them is one badge. The first
// badge's centre goes to `ilk` when asked.
int RozetSayisi(const Goruntu& g, int* ilk_x = nullptr, int* ilk_y = nullptr) {
    const int w = g.width, h = g.height;
    std::vector<uint8_t> renkli(size_t(w) * size_t(h), 0), cekirdek(renkli.size(), 0);
    for (int y = kSeritAlti; y < h; y++)
        for (int x = 0; x < w; x++) renkli[size_t(y) * w + x] = Yakin(g.Pixel(x, y), kKoltuk0, 8);
    for (int y = kSeritAlti + 2; y < h - 2; y++)
        for (int x = 2; x < w - 2; x++) {
            bool hepsi = true;
            for (int dy = -2; dy <= 2 && hepsi; dy++)
                for (int dx = -2; dx <= 2 && hepsi; dx++) hepsi = renkli[size_t(y + dy) * w + x + dx];
            cekirdek[size_t(y) * w + x] = hepsi;
        }
    int rozet = 0;
    for (size_t i = 0; i < cekirdek.size(); i++) {
        if (cekirdek[i] != 1) continue;
        int alan = 0;
        long sx = 0, sy = 0;
        std::vector<size_t> yigin{i};
        cekirdek[i] = 2;
        while (!yigin.empty()) {
            size_t k = yigin.back();
            yigin.pop_back();
            alan++;
            int kx = int(k % size_t(w)), ky = int(k / size_t(w));
            sx += kx;
            sy += ky;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int nx = kx + dx, ny = ky + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    size_t n = size_t(ny) * w + nx;
                    if (cekirdek[n] == 1) {
                        cekirdek[n] = 2;
                        yigin.push_back(n);
                    }
                }
        }
        if (alan < 12) continue;
        if (rozet == 0 && ilk_x) {
            *ilk_x = int(sx / alan);
            *ilk_y = int(sy / alan);
        }
        rozet++;
    }
    return rozet;
}

// The first long horizontal run of the seat's colour below the strip: the
// top edge of a target frame (x0, x1, y), or false.
bool HedefKenari(const Goruntu& g, int* x0, int* x1, int* y) {
    for (int yy = kSeritAlti; yy < g.height; yy++) {
        int bas = -1;
        for (int x = 0; x <= g.width; x++) {
            Piksel p = x < g.width ? g.Pixel(x, yy) : Piksel{0, 0, 0};
            bool r = p.r > 150 && p.r * 10 > p.g * 16 && p.r * 10 > p.b * 18;
            if (r && bas < 0) bas = x;
            if (!r && bas >= 0) {
                if (x - bas >= 100) {
                    *x0 = bas;
                    *x1 = x - 1;
                    *y = yy;
                    return true;
                }
                bas = -1;
            }
        }
    }
    return false;
}

class TahtaEkrani : public PlayerScreen {
protected:
    void SetUp() override { OpenScratch("kst_board_screen_"); }

    void Baslat(std::vector<std::string> ortam) {
        for (const char* e : {"QND_HARITA=0", "QND_INSAN=1", "QND_KARARA_DEK=yol"}) ortam.push_back(e);
        ortam.push_back(std::string("QND_TOHUM=") + kBoardSeed);
        ASSERT_NO_FATAL_FAILURE(Launch(ortam));
        // Park the pointer on the strip, where it picks no target.
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, "700", "20"}, {})), 0);
    }

    Goruntu Cek(const std::string& ad) { return Photo(ad, "board"); }
    // Photographs until the check passes, at most `saniye` seconds.
    Goruntu CekeDek(const std::string& ad, int saniye, const std::function<bool(const Goruntu&)>& tamam) {
        return PhotoUntil(ad, "board", saniye, tamam);
    }
    // The moment the person must choose among at least two arrivals, with
    // the strip's title (in the seat's colour) and its status line.
    Goruntu SecimAni(const std::string& ad) {
        Goruntu g = CekeDek(ad, 40, [](const Goruntu& s) { return RozetSayisi(s) >= 2; });
        if (g.Whole()) SeritYazilari(g);
        return g;
    }
    static int Altta(const Goruntu& g, const std::function<bool(Piksel)>& f) {
        return g.Count(0, kSeritAlti, g.width, g.height, f);
    }
    // Clicks inside a target: a frame in the seat's colour shows, and the
    // click lands below and left of a step badge, which sits on a target's
    // top right corner (the person's own square carries a pulsing frame of
    // the same colour, so the first frame found may be that one). The walk
    // starts, the badges go, and the match takes the command.
    void HedefeTikla(const Goruntu& g, const std::string& ad) {
        int x0, x1, y, rozet_x = 0, rozet_y = 0;
        ASSERT_TRUE(HedefKenari(g, &x0, &x1, &y)) << "a target frame in the seat's colour";
        ASSERT_GE(RozetSayisi(g, &rozet_x, &rozet_y), 1);
        EXPECT_EQ(Wait(::Spawn({"xdotool", "mousemove", "--window", window, std::to_string(rozet_x - 40),
                              std::to_string(rozet_y + 50), "click", "1"},
                             {})),
                  0);
        Goruntu sonra = CekeDek(ad, 10, [](const Goruntu& s) { return RozetSayisi(s) == 0; });
        EXPECT_EQ(RozetSayisi(sonra), 0) << "the walk did not start";
        EXPECT_EQ(Finish(), 0);
        std::string yazi = Test_ReadText(log);
        EXPECT_EQ(yazi.find("geçersiz komut"), std::string::npos) << yazi;
        EXPECT_EQ(yazi.find("kararla uyuşmadı"), std::string::npos) << yazi;
    }
    void SeritYazilari(const Goruntu& g) {
        EXPECT_GT(g.Count(268, 16, 700, 38, [](Piksel p) { return Yakin(p, kKoltuk0, 30); }), 150) << "title";
        EXPECT_GT(g.Count(268, 43, 700, 60, [](Piksel p) { return p.r > 180 && p.g > 180 && p.b > 180; }), 100)
            << "status";
    }
};

TEST_F(TahtaEkrani, PlainLookShowsTheTargetsAndAClickWalksToOne) {
    Baslat({"QND_GRI=1"});
    ASSERT_FALSE(HasFatalFailure());
    Goruntu g = SecimAni("plain");
    ASSERT_GE(RozetSayisi(g), 2) << Test_ReadText(log);
    // Square faces, the dim over the squares that are no target, the kind
    // bands (gold, blue and violet among them) and the target frames.
    EXPECT_GT(Altta(g, [](Piksel p) { return Yakin(p, {43, 46, 55}, 2); }), 3000) << "faces";
    EXPECT_GT(Altta(g, [](Piksel p) { return Yakin(p, {21, 22, 27}, 2); }), 3000) << "dim";
    int bantlar = 0;
    for (Piksel bant : {Piksel{230, 184, 61}, Piksel{97, 148, 242}, Piksel{173, 122, 230}})
        bantlar += Altta(g, [&](Piksel p) { return Yakin(p, bant, 6); }) > 200;
    EXPECT_GE(bantlar, 2) << "kind bands";
    HedefeTikla(g, "plain_walk");
}

TEST_F(TahtaEkrani, PaintedLookShowsTheTableAndAClickWalksToATarget) {
    Baslat({});
    ASSERT_FALSE(HasFatalFailure());
    Goruntu g = SecimAni("painted");
    ASSERT_GE(RozetSayisi(g), 2) << Test_ReadText(log);
    // The tiled wooden table, the gold inlay round the board and the ivory faces.
    EXPECT_GT(Altta(g, [](Piksel p) { return p.r > p.g + 15 && p.g > p.b + 10 && p.r > 70 && p.r < 200; }), 20000)
        << "table";
    EXPECT_GT(Altta(g, [](Piksel p) { return Yakin(p, {219, 173, 77}, 30); }), 100) << "gold inlay";
    EXPECT_GT(Altta(g, [](Piksel p) { return Yakin(p, {236, 226, 206}, 12); }), 3000) << "ivory";
    HedefeTikla(g, "painted_walk");
}

TEST_F(TahtaEkrani, TheClickTestSwitchPicksAnArrivalByItself) {
    Baslat({"QND_GRI=1", "QND_TIKLA=1"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitForLog("Masa: çekim 2. varışa tıkladı (oyunun ", 40)) << Test_ReadText(log);
    Goruntu sonra = CekeDek("click_test_walk", 10, [](const Goruntu& s) { return RozetSayisi(s) == 0; });
    EXPECT_EQ(RozetSayisi(sonra), 0);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
