// Figures on a few squares of the classic board, drawn for real through the
// table camera: heroes from their sheets in the painted look and round
// tokens in the plain look, with their square marks in the seats' colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/table/board/yerlesim.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "game/table/masa.h"
#include "render/text/font.h"
#include "tests/common/camera_readback.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;
const float ZEMIN[4] = {0.055f, 0.06f, 0.075f, 1.0f};
const float KARE[4] = {0.17f, 0.18f, 0.215f, 1.0f};

class FigurPixels : public ::testing::Test {
protected:
    TestCameraReadback frame_{"kst_table_figures_gpu_"};
    App& app_ = frame_.app;
    Cizim ekran_{};
    std::unique_ptr<MasaDurumu> masa_ = std::make_unique<MasaDurumu>();
    MasaDurumu* m = masa_.get();

    void SetUp() override {
        std::filesystem::create_directories(frame_.root / "Assets/Fonts");
        std::filesystem::copy(std::filesystem::path(KST_TEST_SOURCE_DIR) / "game/data/Assets/Art",
                              frame_.root / "Assets/Art", std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(KST_FONT_INTER_REGULAR, frame_.root / "Assets/Fonts/Inter-Regular.ttf");
        std::filesystem::copy_file(KST_FONT_INTER_SEMIBOLD, frame_.root / "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_EQ(frame_.Start(kWidth, kHeight), 1);
        ekran_.app = &app_;
        ekran_.olcek = 1.0f;
        ekran_.fare_x = ekran_.fare_y = -10000;
        ekran_.yazi = Font_Load(&app_, "Assets/Fonts/Inter-Regular.ttf");
        ekran_.yazi_kalin = Font_Load(&app_, "Assets/Fonts/Inter-SemiBold.ttf");
        Ciz_Kur(&app_);

        // Four seats: two share square 2, one stands on 4, one is down on 0.
        KuralAyar ayar;
        Kural_VarsayilanAyar(&ayar);
        const uint8_t kahramanlar[6] = {0, 1, 1, 0, 0, 1};
        ASSERT_EQ(Kural_Yeni(&m->durum, &ayar, 11, 4, kahramanlar), 1);
        const int kareler[4] = {2, 2, 4, 0};
        for (int s = 0; s < 4; s++) m->durum.oyuncu[s].konum = KuralKonum{-1, kareler[s]};
        m->durum.oyuncu[3].durum = KURAL_OLU;
        Kural_Gorus(&m->durum, -1, &m->gorus);
        // The camera at zoom 1 over the bottom-right of the board.
        m->kamera_olcek = 1.0f;
        m->kamera_merkez[0] = 430;
        m->kamera_merkez[1] = 620;
    }
    void TearDown() override {
        Ciz_Birak(&app_);
        Resim_Birak(&app_);
        unsetenv("QND_GRI");
    }

    // The backdrop, plain squares (above the marks, as the painted tiles lie, so a
    // mark shows as a rim), and the figures once they have settled.
    std::vector<uint8_t> Ciz(const char* ad) {
        Cizim tahta;
        Kamera_Cizimi(m, &ekran_, &tahta);
        for (int i = 0; i < 2; i++) {
            Tahta_Piyonlar(&tahta, m, 0.016f);
            Render_EndFrame(&app_);
        }
        Ekran_Dortgen(&app_, 0, 0, kWidth, kHeight, ZEMIN, 0);
        for (int k = 0; k < Kural_KareSayisi(&m->gorus); k++)
            if (const YerKare* r = Yerlesim_Kare(&m->gorus, k))
                Ciz_Dortgen(&tahta, r->x - r->w / 2, r->y - r->h / 2, r->w, r->h, KARE, 10);
        Tahta_Piyonlar(&tahta, m, 0.016f);
        return frame_.Frame(ad);
    }
    // The pixel shows the plain square.
    static bool Kare(TestRgba p) {
        return std::abs(p.r - int(KARE[0] * 255)) < 4 && std::abs(p.g - int(KARE[1] * 255)) < 4 &&
               std::abs(p.b - int(KARE[2] * 255)) < 4;
    }
    // The screen pixel of a board point.
    TestRgba At(const std::vector<uint8_t>& px, float x, float y) {
        Cizim tahta;
        Kamera_Cizimi(m, &ekran_, &tahta);
        return frame_.At(px, int(x * tahta.olcek + tahta.ox), int(y * tahta.olcek + tahta.oy));
    }
    // A mark in the seat's colour runs just outside the square's bottom edge, from
    // the edge out to its growth (5 units, more for the seat to act).
    // With no clock running the seat to act's mark shows at alpha 0.925, others at 0.75.
    bool Isaretli(const std::vector<uint8_t>& px, int kare, int koltuk) {
        const YerKare* r = Yerlesim_Kare(&m->gorus, kare);
        float renk[4];
        Renk_Oyuncu(renk, koltuk);
        float a = koltuk == Kural_KimOynar(&m->durum) ? 0.925f : 0.75f;
        for (float d = 1; d <= 14; d += 1) {
            TestRgba p = At(px, r->x, r->y + r->h / 2 + d);
            const int ekran[3] = {p.r, p.g, p.b};
            bool ayni = true;
            for (int i = 0; i < 3; i++)
                ayni = ayni && std::fabs(float(ekran[i]) - 255 * (renk[i] * a + ZEMIN[i] * (1 - a))) < 10;
            if (ayni) return true;
        }
        return false;
    }
};

TEST_F(FigurPixels, HeroesAndTokensStandOnTheirSquares) {
    Resim_Kur(&app_);
    ASSERT_TRUE(Resim_Boyali());
    std::vector<uint8_t> px = Ciz("boyali");
    int sira = Kural_KimOynar(&m->durum);
    // Every figure's chest, well above its pedestal, covers the square.
    for (int s = 0; s < 4; s++) {
        const Figur& f = m->figurler[s];
        float tepe = Tahta_FigurTepesi(m, 1.0f, s);
        EXPECT_GT(tepe, 76.0f) << "the sprite stands taller than a token";
        EXPECT_FALSE(Kare(At(px, f.x, f.y - 0.7f * tepe))) << "seat " << s;
        EXPECT_TRUE(Kare(At(px, f.x, f.y - tepe - 4))) << "above its head, seat " << s;
    }
    // The square shared by seats 0 and 1 carries one mark.
    EXPECT_TRUE(Isaretli(px, 2, sira == 1 ? 1 : 0));
    EXPECT_TRUE(Isaretli(px, 4, 2));

    // The plain look: round tokens with the heroes' initials.
    setenv("QND_GRI", "1", 1);
    Resim_Kur(&app_);
    ASSERT_FALSE(Resim_Boyali());
    px = Ciz("gri");
    // A disc of radius g/2 standing on the anchor.
    for (int s = 0; s < 4; s++) {
        const Figur& f = m->figurler[s];
        EXPECT_FALSE(Kare(At(px, f.x + 25, f.y - 38 - 10))) << "seat " << s;
        if (s != Kural_KimOynar(&m->durum)) {  // the seat to act glows around its token
            EXPECT_TRUE(Kare(At(px, f.x, f.y - 76 - 4))) << "above the token, seat " << s;
        }
    }
    EXPECT_TRUE(Isaretli(px, 4, 2));
}

}  // namespace
