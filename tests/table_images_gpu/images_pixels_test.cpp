// One table frame of the shipped art drawn on the software Vulkan driver:
// the tiled table, icons from the three sheets, a hero cell, a portrait, a
// token emblem, the pedestal and the soft shapes. Pixel art must land art
// pixel for screen block, upright and unfiltered, so each block is compared
// with the picture it comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "game/table/images/resim.h"
#include "game/table/images/resim_dokular.h"
#include "game/table/kit/cizim.h"
#include "render/submit/ui_quads.h"
#include "tests/common/camera_readback.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
const float ZEMIN[4] = {0.055f, 0.06f, 0.075f, 1.0f};
const float BEYAZ[4] = {1, 1, 1, 1};

struct Resim {
    int en = 0, boy = 0;
    uint8_t* p = nullptr;
    ~Resim() { Image_Free(p); }
    const uint8_t* At(int x, int y) const { return p + ((size_t)y * en + x) * 4; }
};

class ImagePixels : public ::testing::Test {
protected:
    TestCameraReadback frame_{"kst_table_images_gpu_"};
    App& app_ = frame_.app;
    Cizim c_{};

    void SetUp() override {
        std::filesystem::create_directories(frame_.root / "Assets");
        std::filesystem::copy(std::filesystem::path(KST_TEST_SOURCE_DIR) / "game/data/Assets/Art",
                              frame_.root / "Assets/Art", std::filesystem::copy_options::recursive);
        ASSERT_EQ(frame_.Start(kWidth, kHeight), 1);
        c_.app = &app_;
        c_.olcek = 1.0f;
        unsetenv("QND_GRI");
        Resim_Kur(&app_);
        ASSERT_EQ(Resim_Eksik(), 0);
    }
    void TearDown() override { Resim_Birak(&app_); }

    void Zemin() {
        UIQuad q{};
        q.f[UIQUAD_ORIGIN + 1] = kHeight;
        q.f[UIQUAD_EDGE_A] = kWidth;
        q.f[UIQUAD_EDGE_B + 1] = -kHeight;
        q.f[UIQUAD_UV + 2] = q.f[UIQUAD_UV + 3] = 1;
        for (int i = 0; i < 4; i++) q.f[UIQUAD_COLOR + i] = ZEMIN[i];
        Render_DrawUIQuads(&app_, 0, &q, 1, 0);
    }

    void Yukle(Resim* r, int slot) {
        r->p = Image_LoadFile((frame_.root / YOL[slot]).c_str(), &r->en, &r->boy);
        ASSERT_NE(r->p, nullptr) << YOL[slot];
    }

    // Each art pixel (sx + i, sy + j) of a w x h block drawn at (x0, y0) with k
    // screen pixels per art pixel shows as its k x k block over the background.
    void Karsilastir(const std::vector<uint8_t>& px, const uint8_t* (*al)(const void*, int, int), const void* kaynak,
                     int sx, int sy, int w, int h, int x0, int y0, int k, const char* ne) {
        int hatali = 0;
        for (int j = 0; j < h; j++)
            for (int i = 0; i < w; i++) {
                const uint8_t* a = al(kaynak, sx + i, sy + j);
                TestRgba p = frame_.At(px, x0 + i * k + k / 2, y0 + j * k + k / 2);
                const int ekran[3] = {p.r, p.g, p.b};
                for (int ch = 0; ch < 3; ch++) {
                    float beklenen = a[ch] * (a[3] / 255.0f) + ZEMIN[ch] * 255.0f * (1 - a[3] / 255.0f);
                    if (std::fabs(ekran[ch] - beklenen) > 3.0f && hatali++ < 5)
                        ADD_FAILURE() << ne << ": art pixel " << sx + i << ", " << sy + j << " channel " << ch
                                      << " shows " << ekran[ch] << ", expected " << beklenen;
                }
            }
        EXPECT_EQ(hatali, 0) << ne;
    }
};

const uint8_t* ResimAl(const void* r, int x, int y) { return static_cast<const Resim*>(r)->At(x, y); }
const uint8_t* KaideAl(const void* p, int x, int y) {
    return static_cast<const uint8_t*>(p) + ((size_t)y * KAIDE_EN + x) * 4;
}

TEST_F(ImagePixels, ArtLandsUprightAndPixelExact) {
    Zemin();
    // The table surface over the right side, the menu's way.
    const float masa_ton[4] = {0.42f, 0.40f, 0.40f, 1};
    Resim_Doseme(&c_, RESIM_MASA, 900, 0, 1280, 720, 700, masa_ton, 1);

    // Pixel art at whole multiples: the pedestal (k 4), a standing hero (k 3),
    // two interface icons and two square icons (k 2), a portrait (k 3).
    Resim_Kaide(&c_, 100, 60, 4, BEYAZ, 5);
    Resim_Piksel(&c_, 4, 336, 0, 56, 56, 40, 120, 3, BEYAZ, 5);
    Resim_Piksel(&c_, 7, 336, 0, 56, 56, 220, 120, 3, BEYAZ, 5);
    Arayuz_Simge(&c_, 20, 460, 150, 48, BEYAZ, 5);    // heart: cell 20 of the card sheet
    Arayuz_Simge(&c_, 106, 530, 150, 48, BEYAZ, 5);   // item 7, the ring: cell 6
    Simge_Ciz(&c_, 13, 600, 150, 46, BEYAZ, 5);       // treasure
    Simge_Ciz(&c_, Simge_Kare(23), 670, 150, 46, BEYAZ, 5);  // the centre's crown
    Resim_Piksel(&c_, 2, 0, 0, 22, 22, 730, 120, 3, BEYAZ, 5);

    // Smooth pictures and soft shapes.
    const float kirmizi[4] = {0.95f, 0.42f, 0.36f, 1};
    Resim_Ciz(&c_, 3, 40, 330, 128, 128, TAM_UV, BEYAZ, 5);
    Resim_Ciz(&c_, 6, 200, 330, 128, 128, TAM_UV, BEYAZ, 5);
    Resim_YuvarlakKutu(&c_, 360, 330, 200, 80, 24, kirmizi, 5);
    Resim_Yumusak(&c_, 600, 330, 200, 80, 30, kirmizi, 5);
    Resim_YumusakDaire(&c_, 420, 560, 60, BEYAZ, 5);
    Resim_Gecis(&c_, 600, 480, 200, 160, BEYAZ, 5);
    const float noktalar[6] = {100, 560, 140, 580, 180, 560};
    Resim_Noktalar(&c_, noktalar, 3, 6, BEYAZ, 5);

    std::vector<uint8_t> px = frame_.Frame("resimler");

    std::vector<uint8_t> kaide(KAIDE_EN * KAIDE_BOY * 4);
    Doku_Kaide(kaide.data());
    // Pedestal: anchor (100, 60) is the top face's centre line, 6 pixels down.
    Karsilastir(px, KaideAl, kaide.data(), 0, 0, KAIDE_EN, KAIDE_BOY, 100 - 68, 60 - 24, 4, "pedestal");

    Resim nisanci, dev, kartlar, esyalar, kareler, portre;
    Yukle(&nisanci, 4);
    Yukle(&dev, 7);
    Yukle(&kartlar, RESIM_KARTLAR);
    Yukle(&esyalar, RESIM_ESYALAR);
    Yukle(&kareler, RESIM_KARELER);
    Yukle(&portre, 2);
    Karsilastir(px, ResimAl, &nisanci, 336, 0, 56, 56, 40, 120, 3, "marksman, standing front");
    Karsilastir(px, ResimAl, &dev, 336, 0, 56, 56, 220, 120, 3, "giant, standing front");
    Karsilastir(px, ResimAl, &kartlar, 2 * 24, 3 * 24, 24, 24, 460 - 24, 150 - 24, 2, "heart icon");
    Karsilastir(px, ResimAl, &esyalar, 0, 24, 24, 24, 530 - 24, 150 - 24, 2, "ring icon");
    Karsilastir(px, ResimAl, &kareler, 24, 48, 24, 24, 600 - 24, 150 - 24, 2, "treasure icon");
    Karsilastir(px, ResimAl, &kareler, 4 * 24, 72, 24, 24, 670 - 24, 150 - 24, 2, "crown icon");
    Karsilastir(px, ResimAl, &portre, 0, 0, 22, 22, 730, 120, 3, "portrait");

    // Soft shapes: solid in the middle, background beyond their corners.
    auto nerede = [&](int x, int y) { return frame_.At(px, x, y); };
    EXPECT_NEAR(nerede(460, 370).r, 0.95f * 255, 3);
    EXPECT_NEAR(nerede(361, 331).r, ZEMIN[0] * 255, 3) << "rounded corner is clear";
    EXPECT_NEAR(nerede(700, 370).r, 0.95f * 255, 8) << "soft box middle";
    EXPECT_LT(nerede(601, 331).r, 40) << "soft box edge fades out";
    EXPECT_GT(nerede(420, 560).g, 240) << "soft disc centre";
    EXPECT_GT(nerede(700, 482).g, 230) << "fade: opaque at the top";
    EXPECT_LT(nerede(700, 637).g, 30) << "fade: clear at the bottom";
    EXPECT_GT(nerede(140, 580).g, 240) << "dot core";
    // The tiled table is wood, brown: red over blue.
    TestRgba t = nerede(1100, 360);
    EXPECT_GT(t.r, t.b + 10);

    // The vignette darkens the corners and leaves the middle.
    Zemin();
    Resim_Doseme(&c_, RESIM_MASA, 0, 0, 1280, 720, 700, masa_ton, 1);
    Resim_KenarGolgesi(&app_, kWidth, kHeight, 0.8f, 50);
    std::vector<uint8_t> golgeli = frame_.Frame("kenar");
    int orta = frame_.At(golgeli, 640, 360).r;
    EXPECT_GT(orta, 30);
    EXPECT_LT(frame_.At(golgeli, 2, 2).r, orta * 0.35f);
    EXPECT_LT(frame_.At(golgeli, 1277, 717).r, orta * 0.35f);
}

}  // namespace
