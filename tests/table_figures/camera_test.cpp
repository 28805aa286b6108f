// The table camera: pixel-aligned zoom steps, taps and drags, the wheel and
// its anchor, following the seat to act, framing the arrivals.
#include <cmath>

#include "game/table/arrivals/varis_kutusu.h"
#include "game/table/camera/kamera.h"
#include "game/table/figures/figur.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

class Kamera : public FigurTest {
protected:
    Cizim ekran{};
    int arayuz = 0;

    Kamera() { resimli = false; }
    void SetUp() override {
        FigurTest::SetUp();
        ekran = Ciz(1.0f);
        Fare(640, 310);
    }
    void Fare(float x, float y) {
        ekran.fare_x = x;
        ekran.fare_y = y;
    }
    // One game frame of the camera after the input events.
    template <typename... Events>
    void Adim(float dt, const Events&... events) {
        Girdi(events...);
        Kamera_Guncelle(m, &ekran, arayuz, dt);
    }
    // Lets the camera settle with no input.
    void Otur(int kez = 200) {
        for (int i = 0; i < kez; i++) Adim(1.0f / 30);
    }
    // The board point under a virtual point.
    void Altinda(float vx, float vy, float* x, float* y) {
        Cizim t;
        Fare(vx, vy);
        Kamera_Cizimi(m, &ekran, &t);
        *x = t.fare_x;
        *y = t.fare_y;
    }
};

TEST_F(Kamera, ZoomStepsLandOnWholeScreenPixels) {
    struct Case {
        float s, orta, yakin;
    } cases[] = {
        {1.0f, 2.0f / 3, 1.0f},
        {1.5f, 3.0f / 4.5f, 4.0f / 4.5f},
        {2.0f, 4.0f / 6, 5.0f / 6},  // round(5.4) = 5 = 4 + 1
        {0.25f, 1.0f / 0.75f, 2.0f / 0.75f},  // at least one step of pixels each
        {0.0f, 2.0f / 3, 1.0f},
        {-1.0f, 2.0f / 3, 1.0f},
    };
    for (const Case& t : cases) {
        float orta, yakin;
        EXPECT_FLOAT_EQ(Kamera_PikselKademeleri(t.s, &orta, &yakin), t.yakin) << t.s;
        EXPECT_FLOAT_EQ(orta, t.orta) << t.s;
        EXPECT_FLOAT_EQ(yakin, t.yakin) << t.s;
    }
}

TEST_F(Kamera, FirstFrameShowsTheWholeBoardThenFollowsTheSeatToAct) {
    Adim(1.0f / 60);
    float bx, by, bw, bh;
    Yerlesim_Sinirlar(&m->gorus, &bx, &by, &bw, &bh);
    EXPECT_TRUE(m->kamera_kurulu);
    EXPECT_EQ(m->kamera_kademe, 1);
    EXPECT_FLOAT_EQ(m->kamera_kademeleri[2], std::min(2.0f / 3, std::min(468 / (bh + 140), 1248 / (bw + 140))));
    EXPECT_EQ(m->kamera_takip, int(m->durum.sira));

    // The start step from the environment: step and return step.
    const int beklenen[4][2] = {{1, 1}, {0, 0}, {1, 1}, {2, 1}};
    for (int b = 0; b < 4; b++) {
        Kamera_Sifirla(m);
        m->kamera_baslangic = uint8_t(b);
        Adim(1.0f / 60);
        EXPECT_EQ(m->kamera_kademe, beklenen[b][0]) << b;
        EXPECT_EQ(m->kamera_onceki, beklenen[b][1]) << b;
    }

    // Settled on the middle step over the seat to act's figure.
    Kamera_Sifirla(m);
    m->kamera_baslangic = 0;
    Koy(m->durum.sira, 3);
    Cizim c = Ciz();
    Tahta_Piyonlar(&c, m, 0.0f);  // places the figures
    Otur();
    EXPECT_FLOAT_EQ(m->kamera_olcek, 2.0f / 3);
    const Figur& f = m->figurler[m->durum.sira];
    EXPECT_NEAR(m->kamera_merkez[0], f.x, 0.5f);
    // The figure stands a little above the canvas centre, clear of the panels.
    float S = std::min((544.0f + 76) / 2, 310.0f);
    float tepe = Tahta_FigurTepesi(m, 2.0f / 3, m->durum.sira);
    EXPECT_NEAR(m->kamera_merkez[1], f.y - tepe / 2 + (310 - S) * 1.5f, 0.5f);
}

TEST_F(Kamera, AShortLeftPressIsATapAndALongerOneADrag) {
    Otur(5);
    struct Case {
        float kayma;
        bool tik, surukle;
    } cases[] = {{0, true, false}, {4, true, false}, {5, true, false}, {6, false, true}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.kayma);
        m->kamera_serbest = 0;
        Fare(500, 300);
        Adim(1.0f / 60, Dugme(1, true));
        EXPECT_TRUE(m->kamera_basildi);
        EXPECT_FALSE(m->kamera_tik);
        Fare(500 + t.kayma * 0.6f, 300 + t.kayma * 0.8f);
        Adim(1.0f / 60);
        EXPECT_EQ(bool(m->kamera_surukle), t.surukle);
        float cx = m->kamera_merkez[0];
        Adim(1.0f / 60, Dugme(1, false));
        EXPECT_EQ(bool(m->kamera_tik), t.tik);
        EXPECT_FALSE(m->kamera_basildi);
        Cizim tahta;
        EXPECT_EQ(Kamera_Cizimi(m, &ekran, &tahta), int(t.tik));
        EXPECT_EQ(bool(tahta.tik), t.tik);
        Adim(1.0f / 60);
        EXPECT_FALSE(m->kamera_tik) << "a tap lasts one frame";
        (void)cx;
    }
    // A press and release within one frame is a tap too.
    Adim(1.0f / 60, Dugme(1, true), Dugme(1, false));
    EXPECT_TRUE(m->kamera_tik);
}

TEST_F(Kamera, DraggingMovesTheBoardWithThePointer) {
    Otur();
    for (int dugme : {3, 2, 1}) {
        SCOPED_TRACE(dugme);
        float wx, wy;
        Altinda(400, 300, &wx, &wy);
        Adim(1.0f / 60, Dugme(dugme, true));
        if (dugme != 1) EXPECT_TRUE(m->kamera_surukle) << "right and middle drag at once";
        for (int i = 1; i <= 10; i++) {
            Fare(400 + 3.0f * i, 300 - 2.0f * i);
            Adim(1.0f / 60);
        }
        Adim(1.0f / 60, Dugme(dugme, false));
        EXPECT_TRUE(m->kamera_serbest);
        EXPECT_FALSE(m->kamera_tik);
        // The board point grabbed is under the pointer again (the left button
        // only drags once it is 5 units away, so it trails by that first bit).
        float x, y;
        Altinda(430, 280, &x, &y);
        float pay = dugme == 1 ? 6.0f / m->kamera_olcek : 0.01f;
        EXPECT_NEAR(x, wx, pay);
        EXPECT_NEAR(y, wy, pay);
    }
    // Free: the camera stays where it was dragged.
    float cx = m->kamera_merkez[0], cy = m->kamera_merkez[1];
    Otur(30);
    EXPECT_FLOAT_EQ(m->kamera_merkez[0], cx);
    EXPECT_FLOAT_EQ(m->kamera_merkez[1], cy);
}

TEST_F(Kamera, TheWheelStepsOnlyOverTheBoardAndTabWorksAnywhere) {
    Otur(5);
    ASSERT_EQ(m->kamera_kademe, 1);
    arayuz = 1;
    Adim(1.0f / 60, Teker(1));
    EXPECT_EQ(m->kamera_kademe, 1) << "over a panel";
    Adim(1.0f / 60, Tus(SDL_SCANCODE_TAB, true));
    EXPECT_EQ(m->kamera_kademe, 2) << "Tab over a panel";
    Adim(1.0f / 60, Tus(SDL_SCANCODE_TAB, false), Tus(SDL_SCANCODE_TAB, true));
    EXPECT_EQ(m->kamera_kademe, 1);
    arayuz = 0;

    Input_SetMouseInWindow(&app, 0);
    Adim(1.0f / 60, Teker(1));
    EXPECT_EQ(m->kamera_kademe, 1) << "outside the window";
    Input_SetMouseInWindow(&app, 1);

    // Half notches add up; steps outside 0..2 are ignored.
    Adim(1.0f / 60, Teker(0.5f));
    EXPECT_EQ(m->kamera_kademe, 1);
    Adim(1.0f / 60, Teker(0.5f));
    EXPECT_EQ(m->kamera_kademe, 0);
    Adim(1.0f / 60, Teker(1));
    EXPECT_EQ(m->kamera_kademe, 0);
    EXPECT_EQ(m->kamera_teker, 0.0f);
    Adim(1.0f / 60, Teker(-1));
    Adim(1.0f / 60, Teker(-1));
    EXPECT_EQ(m->kamera_kademe, 2);
    EXPECT_EQ(m->kamera_onceki, 1);
    Otur();
    EXPECT_FLOAT_EQ(m->kamera_olcek, m->kamera_kademeleri[2]);
    // F leaves the whole board for the remembered step.
    Adim(1.0f / 60, Tus(SDL_SCANCODE_F, true));
    EXPECT_EQ(m->kamera_kademe, 1);
}

TEST_F(Kamera, AWheelZoomOnAFreeCameraKeepsThePointUnderThePointer) {
    Otur();
    m->kamera_serbest = 1;
    Fare(900, 200);
    float wx, wy;
    Altinda(900, 200, &wx, &wy);
    Adim(1.0f / 60, Teker(1));
    EXPECT_TRUE(m->kamera_capa);
    for (int i = 0; i < 200 && m->kamera_capa; i++) {
        Fare(900, 200);
        Adim(1.0f / 60);
        float x, y;
        Altinda(900, 200, &x, &y);
        ASSERT_NEAR(x, wx, 0.01f);
        ASSERT_NEAR(y, wy, 0.01f);
    }
    EXPECT_FALSE(m->kamera_capa);
    EXPECT_FLOAT_EQ(m->kamera_olcek, 1.0f);
}

TEST_F(Kamera, AFreeCameraFollowsAgainOnlyWhenAnotherSeatTakesTheTurn) {
    Otur(5);
    int sira = m->durum.sira;
    m->kamera_serbest = 1;
    m->durum.sira = uint8_t(sira);
    Adim(1.0f / 60);
    EXPECT_TRUE(m->kamera_serbest) << "the same seat";
    m->durum.sira = uint8_t(1 - sira);
    Adim(1.0f / 60);
    EXPECT_FALSE(m->kamera_serbest);
    EXPECT_EQ(m->kamera_takip, 1 - sira);
    m->durum.evre = KURAL_EVRE_BITTI;
    m->kamera_serbest = 1;
    Adim(1.0f / 60);
    EXPECT_EQ(m->kamera_takip, -1) << "nobody after the game";
    EXPECT_FALSE(m->kamera_serbest);
}

TEST_F(Kamera, ArrivalsAreFramedAtAPixelAlignedZoom) {
    int s = m->durum.sira;
    Koy(s, 0);
    Cizim c = Ciz();
    Tahta_Piyonlar(&c, m, 0.0f);
    float x0, y0, x1, y1;
    EXPECT_FALSE(Varis_Kutusu(m, &x0, &y0, &x1, &y1)) << "no arrivals";

    // Two arrivals: along the bottom side, and far up the left side.
    m->varis_sayisi = 2;
    m->varislar[0] = KuralVaris{s, 0, 0, 3, 3, {1, 2, 3}};
    m->varislar[1] = KuralVaris{s, 0, 0, 2, 2, {1, 12}};
    ASSERT_TRUE(Varis_Kutusu(m, &x0, &y0, &x1, &y1));
    // The figure's box grown by every path square.
    const Figur& f = m->figurler[s];
    const float g = Tahta_FigurBoyu(m);
    float k[4] = {f.x - g / 2, f.y - g, f.x + g / 2, f.y};
    for (int i : {1, 2, 3, 12}) {
        const YerKare& r = Kare(i);
        k[0] = std::min(k[0], r.x - r.w / 2);
        k[1] = std::min(k[1], r.y - r.h / 2);
        k[2] = std::max(k[2], r.x + r.w / 2);
        k[3] = std::max(k[3], r.y + r.h / 2);
    }
    EXPECT_FLOAT_EQ(x0, k[0]);
    EXPECT_FLOAT_EQ(y0, k[1]);
    EXPECT_FLOAT_EQ(x1, k[2]);
    EXPECT_FLOAT_EQ(y1, k[3]);

    Otur();
    ASSERT_TRUE(Varis_Kutusu(m, &x0, &y0, &x1, &y1));
    float J = std::min((544.0f - 72) / (y1 - y0 + 80), 770 / (x1 - x0 + 80));
    float beklenen = std::floor(J * 3 + 0.0001f) >= 1 ? std::floor(J * 3 + 0.0001f) / 3 : J;
    EXPECT_FLOAT_EQ(m->kamera_olcek, beklenen);
    EXPECT_NEAR(m->kamera_merkez[0], (x0 + x1) / 2 + 5 / beklenen, 0.5f);

    // A walk under way frames nothing.
    m->yuruyor = 1;
    EXPECT_FALSE(Varis_Kutusu(m, &x0, &y0, &x1, &y1));
    m->yuruyor = 0;
    m->varislar[0].oyuncu = 9;
    EXPECT_FALSE(Varis_Kutusu(m, &x0, &y0, &x1, &y1)) << "a seat that does not exist";
}

TEST_F(Kamera, TheBoardContextMapsBoardUnitsThroughTheCamera) {
    m->kamera_olcek = 0.5f;
    m->kamera_merkez[0] = 100;
    m->kamera_merkez[1] = -40;
    ekran = Ciz(1.5f, 20, 10);
    Fare(640, 310);
    Cizim t;
    Kamera_Cizimi(m, &ekran, &t);
    EXPECT_FLOAT_EQ(t.olcek, 0.75f);
    // The camera centre lands on the virtual point (640, 310).
    EXPECT_FLOAT_EQ(100 * t.olcek + t.ox, 640 * 1.5f + 20);
    EXPECT_FLOAT_EQ(-40 * t.olcek + t.oy, 310 * 1.5f + 10);
    EXPECT_FLOAT_EQ(t.fare_x, 100);
    EXPECT_FLOAT_EQ(t.fare_y, -40);
    EXPECT_EQ(t.app, ekran.app);
    m->kamera_olcek = 0;  // not placed yet: zoom 1
    Kamera_Cizimi(m, &ekran, &t);
    EXPECT_FLOAT_EQ(t.olcek, 1.5f);
}

}  // namespace
