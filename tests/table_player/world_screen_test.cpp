// The adventure map's world view in the built player: an all-bot match on
// the default map with a fixed seed, the camera at the whole board. The
// world lies behind the board (the sea at its far edge, stone plates under
// the squares), the minimap sits in the panel with the camera's frame, and
// a drag on the minimap moves the board with the frame following.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/stb_image_static.h"

#include "tests/common/player_screen.h"

namespace {

using Piksel = PlayerPixel;
using Goruntu = PlayerShot;

// The board's part of the window: below the top strip, above the panel,
// right of the seat panels.
const int kX0 = 250, kY0 = 75, kX1 = 1280, kY1 = 545;

bool Deniz(Piksel p) { return p.r < 50 && p.b > p.r + 50 && p.b > p.g + 25; }
// The plates' warm grey faces and bevels (snow, ice and paving are cooler).
bool Plaka(Piksel p) {
    return p.r >= p.b && p.r - p.b < 8 && std::abs(p.r - p.g) < 8 && p.r >= 95 && p.r <= 180;
}
// The camera's frame on the minimap: a light neutral grey (snow is bluer).
bool Cerceve(Piksel p) { return p.r > 190 && std::abs(p.r - p.g) < 6 && std::abs(p.g - p.b) < 8; }

// The centre of the camera frame's pixels on the minimap (drawn just outside
// its clipped rectangle, so the scan reaches past the map); false without any.
bool CerceveMerkezi(const Goruntu& g, float* x, float* y) {
    long sx = 0, sy = 0, n = 0;
    for (int yy = 73; yy < 210; yy++)
        for (int xx = 1045; xx < 1272; xx++)
            if (Cerceve(g.Pixel(xx, yy))) {
                sx += xx;
                sy += yy;
                n++;
            }
    if (n < 20) return false;
    *x = float(sx) / float(n);
    *y = float(sy) / float(n);
    return true;
}

class DunyaEkrani : public PlayerScreen {
protected:
    void SetUp() override { OpenScratch("kst_world_screen_"); }
    Goruntu Cek(const std::string& ad) { return Photo(ad, "world"); }
    // Photographs until the check passes, at most `saniye` seconds.
    Goruntu CekeDek(const std::string& ad, int saniye, const std::function<bool(const Goruntu&)>& tamam) {
        return PhotoUntil(ad, "world", saniye, tamam);
    }
    int Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return Wait(::Spawn(args, {}));
    }
};

TEST_F(DunyaEkrani, TheBoardStandsInTheWorldAndTheMinimapMovesTheCamera) {
    ASSERT_NO_FATAL_FAILURE(
        Launch({"QND_OTOPILOT=1", "QND_OYUNCU=2", "QND_TOHUM=1", "QND_KAMERA=2", "QND_BOT_SN=0.5"}));
    ASSERT_TRUE(WaitForLog("Masa: dünya kuruldu (2400x1440, ", 20)) << Test_ReadText(log);
    // Park the pointer on the strip, where it shows no tip.
    EXPECT_EQ(Xdotool({"mousemove", "--window", window, "700", "20"}), 0);

    float ax = 0, ay = 0;
    Goruntu once = CekeDek("whole", 10, [&](const Goruntu& g) { return CerceveMerkezi(g, &ax, &ay); });
    ASSERT_TRUE(once.Whole());
    EXPECT_GT(once.Count(kX0, kY0, kX1, kY1, Deniz), 500) << "the sea at the far edge";
    EXPECT_GT(once.Count(kX0, kY0, kX1, kY1, Plaka), 1500) << "stone plates under the squares";
    EXPECT_GT(once.Count(1048, 76, 1268, 206, [](Piksel p) { return p.g > p.r + 15; }), 3000)
        << "the minimap's land";
    ASSERT_TRUE(CerceveMerkezi(once, &ax, &ay)) << "the camera's frame on the minimap";

    // Drag from the minimap's left part out past its lower right corner: while
    // the button is held the camera follows the pointer, clamped to the map's
    // edge (once released, the camera may go back to following the bots).
    // A slow build may see a whole step in one frame; each step waits until
    // the frame has come to the pointer, or the press would be taken where
    // the pointer has already left the minimap.
    auto near = [](float x, float y, float px, float py) { return std::abs(x - px) < 25 && std::abs(y - py) < 25; };
    float cx = 0, cy = 0;
    EXPECT_EQ(Xdotool({"mousemove", "--window", window, "1080", "100", "mousedown", "1"}), 0);
    CekeDek("pressed", 10, [&](const Goruntu& g) { return CerceveMerkezi(g, &cx, &cy) && near(cx, cy, 1080, 100); });
    EXPECT_EQ(Xdotool({"mousemove", "--window", window, "1200", "170"}), 0);
    CekeDek("dragging", 10, [&](const Goruntu& g) { return CerceveMerkezi(g, &cx, &cy) && near(cx, cy, 1200, 170); });
    EXPECT_EQ(Xdotool({"mousemove", "--window", window, "1275", "215"}), 0);
    float bx = 0, by = 0;
    Goruntu sonra = CekeDek("dragged", 10, [&](const Goruntu& g) {
        return CerceveMerkezi(g, &bx, &by) && bx > ax + 30 && by > ay + 15;
    });
    ASSERT_TRUE(sonra.Whole());
    EXPECT_GT(bx, ax + 30) << "the frame follows to the right";
    EXPECT_GT(by, ay + 15) << "and down";
    long fark = 0;
    for (int y = kY0; y < kY1; y += 2)
        for (int x = kX0; x < 1030; x += 2) {
            Piksel p = once.Pixel(x, y), q = sonra.Pixel(x, y);
            fark += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    EXPECT_GT(fark / ((kY1 - kY0) / 2 * (1030 - kX0) / 2), 25) << "the board moved";
    EXPECT_EQ(Xdotool({"mouseup", "1", "mousemove", "--window", window, "700", "20"}), 0);

    EXPECT_EQ(Finish(), 0);
    std::string yazi = Test_ReadText(log);
    size_t ilk = yazi.find("Masa: dünya kuruldu");
    EXPECT_EQ(yazi.find("Masa: dünya kuruldu", ilk + 1), std::string::npos) << "built once";
    EXPECT_EQ(yazi.find("dünya kurulamadı"), std::string::npos);
}

}  // namespace
