// One table frame of kit primitives drawn on the software Vulkan driver:
// panel and frame, buttons in three states, a bar, a shortened name, discs,
// a ring, a glow, a line, a trail and a tip box with Turkish text, probed
// where each must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "render/text/font.h"
#include "tests/common/camera_readback.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Each test gets its own scratch root (frame_.root). The fonts are copied into it and loaded by
// paths relative to it. Ciz_Kur runs last in SetUp and is paired with Ciz_Birak in TearDown.
class KitPixels : public ::testing::Test {
protected:
    TestCameraReadback frame_{"kst_table_kit_gpu_"};
    App& app_ = frame_.app;
    Cizim c_{};
    // c_.ipucu points here, so the hovered button can leave its tip text for the tip box drawn
    // later in the test.
    char tip_[CIZ_IPUCU_BOYU] = {};

    void SetUp() override {
        std::filesystem::create_directories(frame_.root / "Assets/Fonts");
        std::filesystem::copy_file(KST_FONT_INTER_REGULAR, frame_.root / "Assets/Fonts/Inter-Regular.ttf");
        std::filesystem::copy_file(KST_FONT_INTER_SEMIBOLD, frame_.root / "Assets/Fonts/Inter-SemiBold.ttf");
        // Start must succeed before Font_Load, so the fonts are copied into the root first and
        // loaded only after it.
        ASSERT_EQ(frame_.Start(kWidth, kHeight), 1);
        c_.app = &app_;
        // At scale 1, virtual units equal pixels, so the probes below use the drawn coordinates
        // unchanged.
        c_.olcek = 1.0f;
        c_.yazi = Font_Load(&app_, "Assets/Fonts/Inter-Regular.ttf");
        c_.yazi_kalin = Font_Load(&app_, "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_TRUE(Font_Found(&app_, c_.yazi) && Font_Found(&app_, c_.yazi_kalin));
        c_.ipucu = tip_;
        Ciz_Kur(&app_);
    }
    void TearDown() override { Ciz_Birak(&app_); }

    // The readback is kWidth pixels of 4 bytes per row. For example, (5, 715) reads from byte (715
    // * 1280 + 5) * 4.
    static const uint8_t* At(const std::vector<uint8_t>& px, int x, int y) {
        return &px[(size_t(y) * kWidth + size_t(x)) * 4];
    }
    // The pixel shows the colour within two steps per channel.
    static void ExpectColour(const std::vector<uint8_t>& px, int x, int y, const float want[4], const char* what) {
        // Only the three colour channels are compared; the read-back alpha is ignored.
        const uint8_t* p = At(px, x, y);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(p[i], want[i] * 255.0f, 2.5f) << what << " at " << x << ", " << y << " channel " << i;
    }
    // Pixels of the rectangle near white (text fill).
    static int Bright(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
        int n = 0;
        // The rectangle is half-open: x from x0 up to x1 - 1, y from y0 up to y1 - 1.
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += At(px, x, y)[0] > 200 && At(px, x, y)[1] > 200 && At(px, x, y)[2] > 200;
        return n;
    }
    // Pixels of the rectangle within 40 steps per channel of a colour (pale texts).
    static int Near(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, const float colour[4]) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                int close = 1;
                for (int i = 0; i < 3; i++) close &= std::fabs(At(px, x, y)[i] - colour[i] * 255.0f) < 40.0f;
                n += close;
            }
        return n;
    }
    static float* Over(float out[4], const float top[4], const float under[4]) {
        // Blends top over an opaque colour with top's alpha. For the hover frame, each channel is
        // 0.93 * 0.55 plus the panel's channel * 0.45. It returns out so it can be passed straight
        // to ExpectColour.
        for (int i = 0; i < 3; i++) out[i] = top[i] * top[3] + under[i] * (1 - top[3]);
        out[3] = 1;
        return out;
    }
};

TEST_F(KitPixels, PrimitivesAndTextsShowWhereTheyAreDrawn) {
    // This full-window rectangle is drawn through the screen layer in pixels, at order 0, so every
    // later shape lands above it.
    Ekran_Dortgen(&app_, 0, 0, kWidth, kHeight, RENK_ZEMIN, 0);
    Ciz_Dortgen(&c_, 40, 40, 560, 300, RENK_PANEL, 1);
    // The frame is drawn outside the panel rectangle. With thickness 3, x = 38 falls in the frame
    // and x = 44 falls inside the panel.
    Ciz_Cerceve(&c_, 40, 40, 560, 300, 3, RENK_ALTIN, 1);
    Ciz_Yazi(&c_, 1, "Çizim takımı — ğüşıöçİ", 320, 72, 26, RENK_YAZI, CIZ_ORTAYA, 0, 5);

    // The pointer rests on "Başla" and clicks: only it takes the click.
    c_.fare_x = 150;
    c_.fare_y = 125;
    c_.tik = 1;
    // The pointer (150, 125) lies inside this button's 80..260 x 110..154 rectangle, so only this
    // call reports the click. The other buttons' rectangles do not contain the pointer.
    EXPECT_EQ(Ciz_Dugme(&c_, 80, 110, 180, 44, "Başla", 1, 1, "Enter da başlatır.", 10), 1);
    EXPECT_EQ(Ciz_Dugme(&c_, 300, 110, 180, 44, "Çevrimiçi", 1, 0, "Lobiye gider.", 10), 0);
    EXPECT_EQ(Ciz_Dugme(&c_, 80, 180, 180, 44, "Kapalı", 0, 0, nullptr, 10), 0);
    // A fraction of 0.6 of 180 pixels fills from x = 300 to about 408. The probes at 310 and 470
    // fall on either side of that end.
    Ekran_Cubuk(&app_, 300, 195, 180, 14, 0.6f, RENK_KOYU, RENK_IYI, 10);

    char name[24] = "Şövalye Ağababaoğlu";
    // The 24-byte buffer is shortened in place to fit 150 units. The probes below check that pale
    // pixels stop before x = 240.
    Ciz_Sigdir(&c_, 0, name, sizeof name, 18, 150);
    Ciz_YaziUstten(&c_, 0, name, 80, 250, 18, RENK_SOLUK, CIZ_SOLA, 0, 10);

    float seat0[4], seat1[4];
    Renk_Oyuncu(seat0, 0);
    Renk_Oyuncu(seat1, 1);
    // A radius of 60 pixels is above the 40-pixel threshold, so this disc takes the large texture;
    // a radius of 25 stays on the small one.
    Ciz_Daire(&c_, 760, 140, 60, 60, seat0, 10);  // large disc texture
    Ciz_Daire(&c_, 900, 140, 25, 25, seat1, 10);  // small one
    Ciz_Halka(&c_, 1040, 140, 50, 50, RENK_ALTIN, 10);
    Ciz_Parilti(&c_, 1170, 140, 60, 60, RENK_TP, 10);
    // At x = 970 the line is halfway along, at y = (260 + 300) / 2 = 280. Its width of 4 leaves y
    // = 286 beside it.
    Ciz_Cizgi(&c_, 700, 260, 1240, 300, 4, RENK_SOLUK, 10);

    std::vector<float> trail;
    for (int i = 0; i < 60; i++) {
        trail.push_back(80.0f + i * 19.0f);
        trail.push_back(470.0f + 60.0f * std::sin(i * 0.2f));
    }
    Ciz_Iz(&c_, trail.data(), 60, 10, RENK_KOTU, 10);

    // The tip box a hovered button asks for, sized to its text.
    ASSERT_STREQ(tip_, "Enter da başlatır.");
    // The text is drawn 12 pixels in from the box's left edge, so 24 of padding gives the same
    // margin on both sides.
    float tip_w = Ciz_YaziEni(&c_, 0, tip_, 15) + 24;
    Ciz_Dortgen(&c_, 700, 600, tip_w, 40, RENK_KOYU, 20);
    Ciz_Cerceve(&c_, 700, 600, tip_w, 40, 1, RENK_SOLUK, 20);
    Ciz_Yazi(&c_, 0, tip_, 712, 620, 15, RENK_YAZI, CIZ_SOLA, 0, 21);

    // Frame renders everything submitted above and reads the pixels back, so every draw call must
    // come before this line.
    std::vector<uint8_t> px = frame_.Frame("kit");

    ExpectColour(px, 5, 715, RENK_ZEMIN, "background");
    ExpectColour(px, 50, 330, RENK_PANEL, "panel");
    ExpectColour(px, 38, 200, RENK_ALTIN, "panel frame, outside the panel");
    ExpectColour(px, 44, 200, RENK_PANEL, "panel edge, inside the frame");
    const float primary_hover[4] = {0.38f, 0.52f, 0.80f, 1};
    ExpectColour(px, 86, 150, primary_hover, "hovered primary button");
    float hover_frame[4];
    const float frame_colour[4] = {0.93f, 0.93f, 0.95f, 0.55f};
    ExpectColour(px, 79, 130, Over(hover_frame, frame_colour, RENK_PANEL), "hover frame");
    ExpectColour(px, 306, 150, RENK_DUGME, "plain button");
    float disabled[4], faded[4] = {RENK_DUGME[0], RENK_DUGME[1], RENK_DUGME[2], 0.45f};
    ExpectColour(px, 86, 218, Over(disabled, faded, RENK_PANEL), "disabled button over the panel");
    ExpectColour(px, 310, 202, RENK_IYI, "bar fill");
    ExpectColour(px, 470, 202, RENK_KOYU, "bar beyond its fraction");
    EXPECT_GT(Bright(px, 40, 55, 600, 90), 400) << "title";
    EXPECT_GT(Bright(px, 80, 110, 260, 154), 60) << "label of the hovered button";
    EXPECT_GT(Bright(px, 300, 110, 480, 154), 60) << "label of the plain button";
    EXPECT_EQ(Bright(px, 80, 180, 260, 224), 0) << "a disabled label is pale";

    ExpectColour(px, 760, 140, seat0, "large disc centre");
    // The probes at 57 and 63 pixels straddle the radius of 60. The small disc's probes at 22 and
    // 28 straddle its radius of 25.
    ExpectColour(px, 760 + 57, 140, seat0, "large disc near its edge");
    ExpectColour(px, 760 + 63, 140, RENK_ZEMIN, "outside the large disc");
    ExpectColour(px, 900, 140 - 22, seat1, "small disc");
    ExpectColour(px, 900, 140 - 28, RENK_ZEMIN, "outside the small disc");
    ExpectColour(px, 1040, 140, RENK_ZEMIN, "the ring's hole");
    // For the radius-50 ring, the centre falls in its hole, 42 pixels out falls on the band, and
    // 53 falls outside.
    ExpectColour(px, 1040 + 42, 140, RENK_ALTIN, "the ring's band");
    ExpectColour(px, 1040, 140 + 53, RENK_ZEMIN, "outside the ring");
    // The glow's alpha falls off from the centre at once: (1 - d / 32) squared.
    const uint8_t* glow = At(px, 1170, 140);
    for (int i = 0; i < 3; i++) EXPECT_GT(glow[i], RENK_TP[i] * 255 * 0.9f) << "glow centre, channel " << i;
    const uint8_t* glow_edge = At(px, 1170 + 45, 140);
    EXPECT_LT(glow_edge[2], 0.2f * 255) << "the glow fades out";
    EXPECT_GT(glow_edge[2], RENK_ZEMIN[2] * 255 + 2) << "but is still there";
    ExpectColour(px, 970, 280, RENK_SOLUK, "line middle");
    ExpectColour(px, 970, 286, RENK_ZEMIN, "beside the line");

    for (int i = 0; i + 1 < 60; i += 7) {
        // Probes the midpoint of each 7th segment, from points 0 and 1 up to points 56 and 57. The
        // condition i + 1 < 60 keeps point i + 1 inside the 60 points.
        int x = (int)std::lround((trail[2 * i] + trail[2 * i + 2]) / 2);
        int y = (int)std::lround((trail[2 * i + 1] + trail[2 * i + 3]) / 2);
        ExpectColour(px, x, y, RENK_KOTU, "trail between two points");
    }
    // The trail starts at (80, 470) with width 10, so 9 pixels above its first point is clear of
    // both its joint disc and its first line.
    ExpectColour(px, 80, 470 - 9, RENK_ZEMIN, "above the trail's start");
    ExpectColour(px, 1000, 650, RENK_ZEMIN, "empty corner");

    // This point lies inside the box, below its 15-unit text line and within the 1-pixel frame
    // drawn outside the box.
    ExpectColour(px, 703, 637, RENK_KOYU, "tip box");
    EXPECT_GT(Bright(px, 700, 600, 700 + (int)tip_w, 640), 60) << "tip text";
    EXPECT_GT(Near(px, 80, 250, 240, 275, RENK_SOLUK), 40) << "shortened name";
    EXPECT_EQ(Near(px, 240, 250, 600, 275, RENK_SOLUK), 0) << "nothing past the shortened name's width";
    // rfind with position 0 matches only a prefix. The last 3 bytes are compared because the
    // ellipsis takes three bytes in UTF-8.
    EXPECT_EQ(std::string(name).rfind("Şövalye Ağa", 0), 0u) << name;
    EXPECT_EQ(std::string(name).substr(strlen(name) - 3), "…") << name;
}

}  // namespace
