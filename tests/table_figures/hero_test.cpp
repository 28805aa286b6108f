// Hero figures from their sheets and round tokens, and the figures' frame on
// a recorded render list: layers in depth order, fallbacks, square marks.
#include <algorithm>
#include <cmath>

#include "game/table/figures/figur.h"
#include "game/table/figures/kahraman.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

const float KIRMIZI[4] = {0.9f, 0.2f, 0.2f, 1.0f};
enum { NISANCI_SAYFASI = 4, DEV_SAYFASI = 7, KATMAN = 40 };

std::vector<KaydedilenQuad> Katmanda(const std::vector<KaydedilenQuad>& q, int katman) {
    std::vector<KaydedilenQuad> out;
    for (const KaydedilenQuad& k : q)
        if (k.sira == katman) out.push_back(k);
    return out;
}

TEST(KahramanHucresi, FacingsAndFramesPickTheirCell) {
    struct Case {
        int yon, kare, sutun, satir;
    } cases[] = {
        {0, -1, 6, 0},  // standing front
        {7, -1, 1, 4},  // front-left
        {1, 3, 0, 4},   {3, -1, 2, 4}, {5, 0, 3, 4},  // diagonals ignore the frame
        {2, 0, 0, 1},   {4, 5, 5, 2},  {6, 13, 1, 3},  // frame 13 shows column 1
    };
    for (const Case& t : cases) {
        int sutun, satir;
        Kahraman_Hucresi(t.yon, t.kare, &sutun, &satir);
        EXPECT_EQ(sutun, t.sutun) << t.yon << " " << t.kare;
        EXPECT_EQ(satir, t.satir) << t.yon << " " << t.kare;
    }
    EXPECT_EQ(Kahraman_KareSayisi(), 6);
}

TEST(KahramanTepesi, SpriteTopFollowsTheSheetAndWholePixels) {
    // nisanci: feet at row 48, top at row 7; dev: 48 and 8.
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(0, 76, 1.0f), 41 * 2 + 38);
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(1, 76, 1.0f), 40 * 2 + 38);
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(0, 76, 0.0f), 41 * 2 + 38);
    // At scale 0.6 a sheet pixel of 2 units is round(1.2) = 1 screen pixel.
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(0, 76, 0.6f), 41 / 0.6f + 38);
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(2, 76, 1.0f), 76);
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(-1, 76, 1.0f), 76);
    EXPECT_FLOAT_EQ(Kahraman_Tepesi(0, 0, 1.0f), 0);
}

class KahramanCizim : public FigurTest {
protected:
    int Ciz1(int sayfa, int kahraman, int yon, int kare, int nefes, float sekme, float olcek = 1.0f,
             float g = 76.0f, float ziplama = 0.0f) {
        Temizle();
        Cizim c = Ciz(olcek);
        return Kahraman_Ciz(&c, sayfa, kahraman, yon, kare, nefes, 400, 300, g, KIRMIZI, 0, 0, ziplama, sekme, 0,
                            KATMAN);
    }
};

TEST_F(KahramanCizim, TheUpperBodySinksOneOrTwoPixelsWhileLandingOrBreathing) {
    // At scale 1 and g = 76 a sheet pixel is 2 screen pixels; feet row 48, centre
    // column 28, split row 24 of the marksman's sheet.
    const float sol = 400 - 28 * 2, ust = 300 - 38 - 48 * 2;
    struct Case {
        float sekme;
        int nefes;
        int inis;  // sheet pixels the upper body sinks; -1 drawn whole
    } cases[] = {{0.0f, 0, -1}, {0.05f, 0, -1}, {0.1f, 0, 1}, {0.2f, 0, 2}, {0.0f, 1, 1}, {-0.2f, 1, 1}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.sekme);
        ASSERT_TRUE(Ciz1(NISANCI_SAYFASI, 0, 0, -1, t.nefes, t.sekme));
        auto q = Quadlar();
        auto alt = Katmanda(q, KATMAN + 1), govde = Katmanda(q, KATMAN + 2);
        ASSERT_EQ(alt.size(), 1u);
        // The standing front cell: column 6, row 0.
        EXPECT_FLOAT_EQ(alt[0].uv[0], 6 * 56 / 392.0f);
        EXPECT_FLOAT_EQ(alt[0].x, sol);
        if (t.inis < 0) {
            EXPECT_TRUE(govde.empty());
            EXPECT_FLOAT_EQ(alt[0].y, ust);
            EXPECT_FLOAT_EQ(alt[0].boy, 112);
            continue;
        }
        ASSERT_EQ(govde.size(), 1u);
        EXPECT_FLOAT_EQ(alt[0].y, ust + 24 * 2);  // legs from the split row down
        EXPECT_FLOAT_EQ(alt[0].boy, 32 * 2);
        EXPECT_FLOAT_EQ(alt[0].uv[1], 24 / 280.0f);
        EXPECT_FLOAT_EQ(govde[0].y, ust + t.inis * 2);
        EXPECT_FLOAT_EQ(govde[0].boy, 24 * 2);
        EXPECT_FLOAT_EQ(govde[0].uv[1], 0);
    }
    // The pedestal under the feet, the shadow and no glow without it.
    ASSERT_TRUE(Ciz1(NISANCI_SAYFASI, 0, 0, -1, 0, 0));
    auto q = Quadlar();
    EXPECT_EQ(Katmanda(q, KATMAN).size(), 1u);
    EXPECT_EQ(Katmanda(q, 16).size(), 1u);
    EXPECT_TRUE(Katmanda(q, 15).empty());
}

TEST_F(KahramanCizim, PixelsStayWholeAtEveryScale) {
    for (float olcek : {0.5f, 0.75f, 1.0f, 1.5f, 2.25f}) {
        SCOPED_TRACE(olcek);
        ASSERT_TRUE(Ciz1(DEV_SAYFASI, 1, 2, 3, 0, 0, olcek));
        auto alt = Katmanda(Quadlar(), KATMAN + 1);
        ASSERT_EQ(alt.size(), 1u);
        // 56 sheet pixels as a whole number of screen pixels each, on pixel edges.
        float P = alt[0].en / 56;
        EXPECT_FLOAT_EQ(P, std::max(std::round(2 * olcek), 1.0f));
        EXPECT_FLOAT_EQ(alt[0].x, std::round(alt[0].x));
        EXPECT_FLOAT_EQ(alt[0].y, std::round(alt[0].y));
        // Facing right, frame 3: column 3 of row 1.
        EXPECT_FLOAT_EQ(alt[0].uv[0], 3 * 56 / 392.0f);
        EXPECT_FLOAT_EQ(alt[0].uv[1], 56 / 280.0f);
    }
}

TEST_F(KahramanCizim, DeclinesWhatIsNotASheet) {
    EXPECT_FALSE(Ciz1(NISANCI_SAYFASI, 2, 0, -1, 0, 0));
    EXPECT_FALSE(Ciz1(NISANCI_SAYFASI, -1, 0, -1, 0, 0));
    EXPECT_FALSE(Ciz1(NISANCI_SAYFASI, 0, 0, -1, 0, 0, 0.0f));
    EXPECT_FALSE(Ciz1(NISANCI_SAYFASI, 0, 0, -1, 0, 0, 1.0f, 0.0f));
    EXPECT_FALSE(Ciz1(3, 0, 0, -1, 0, 0)) << "a token image is no sheet";
    EXPECT_FALSE(Ciz1(-1, 0, 0, -1, 0, 0));
    EXPECT_FALSE(Ciz1(99, 0, 0, -1, 0, 0));
    EXPECT_TRUE(Quadlar().empty());
    EXPECT_TRUE(Kahraman_SayfaUygun(NISANCI_SAYFASI));
    EXPECT_FALSE(Kahraman_SayfaUygun(3));
}

TEST_F(KahramanCizim, AHopSwellsTheTokenAndLiftsItsShadow) {
    const float g = 76, r = g / 2;
    auto ciz = [&](float ziplama) {
        Temizle();
        Cizim c = Ciz();
        Pul_Ciz(&c, -1, "N", 400, 300, g, KIRMIZI, 0, 0, ziplama, 0, KATMAN);
        return Quadlar();
    };
    auto yerde = ciz(0), havada = ciz(r);
    auto rim0 = Katmanda(yerde, KATMAN), rim1 = Katmanda(havada, KATMAN);
    auto golge0 = Katmanda(yerde, 16), golge1 = Katmanda(havada, 16);
    ASSERT_EQ(rim0.size(), 1u);
    ASSERT_EQ(rim1.size(), 1u);
    ASSERT_EQ(golge0.size(), 1u);
    ASSERT_EQ(golge1.size(), 1u);
    EXPECT_NEAR(rim1[0].en / rim0[0].en, 1.19f, 1e-3f);
    EXPECT_NEAR(golge1[0].en / golge0[0].en, 1.125f, 1e-3f);
    EXPECT_NEAR(golge1[0].renk[3] / golge0[0].renk[3], 0.5f, 1e-3f);
    // The token rises by the hop, the rim centred on the anchor line.
    EXPECT_NEAR(rim0[0].y + rim0[0].en / 2, 300 - r, 0.01f);
    EXPECT_NEAR(rim1[0].y + rim1[0].en / 2, 300 - r - r, 0.01f);
    // The initial is written on the face, a text and no image.
    EXPECT_TRUE(Katmanda(yerde, KATMAN + 3).empty());

    // With the token image the emblem fills the face on layer L + 3.
    Temizle();
    Cizim c = Ciz();
    Pul_Ciz(&c, 3, "N", 400, 300, g, KIRMIZI, 1, 0, 0, 0, KATMAN);
    auto amblem = Katmanda(Quadlar(), KATMAN + 3);
    ASSERT_EQ(amblem.size(), 1u);
    EXPECT_NEAR(amblem[0].en, 2 * 0.81f * r, 0.01f);
    EXPECT_NEAR(amblem[0].renk[0], 0.55f, 1e-5f) << "a down hero's emblem is darker";
}

class FiguruCiz : public FigurTest {
protected:
    // The whole classic board fits the canvas at scale 0.3.
    static constexpr float OLCEK = 0.3f;
    void Kare1(float dt = 0.016f) {
        Temizle();
        Cizim c = Ciz(OLCEK, 640, 360);
        Tahta_Piyonlar(&c, m, dt);
    }
    // The first layer of each figure drawn, by the quads on a figure's base layer.
    std::vector<int> FigurKatmanlari() {
        std::vector<int> k;
        for (const KaydedilenQuad& q : Quadlar())
            if (q.sira >= 20 && (q.sira - 20) % 6 == 0 && std::find(k.begin(), k.end(), q.sira) == k.end())
                k.push_back(q.sira);
        std::sort(k.begin(), k.end());
        return k;
    }
};

TEST_F(FiguruCiz, FiguresDrawInDepthOrderFromTheirSheets) {
    Yeni(3);
    Koy(0, 12);  // left side, up the board
    Koy(1, 3);   // bottom side: lowest on screen
    Koy(2, 9);
    Kare1();
    EXPECT_EQ(FigurKatmanlari(), (std::vector<int>{20, 26, 32}));
    // The sheet cells of the lowest figure come last: seat 1 plays the giant.
    auto q = Quadlar();
    auto son = Katmanda(q, 32 + 1);
    ASSERT_FALSE(son.empty());
    float x, y;
    Tahta_PiyonYeri(m, KuralKonum{-1, 3}, 1, &x, &y);
    EXPECT_NEAR(son[0].x + 28, x * OLCEK + 640, 1.0f) << "one screen pixel per sheet pixel";

    // An eliminated seat stays while its hold lasts, then vanishes.
    m->durum.oyuncu[2].durum = KURAL_ELENDI;
    Gorus();
    m->figurler[2].tutma = 0.03f;
    Kare1();
    EXPECT_EQ(FigurKatmanlari().size(), 3u);
    Kare1();
    EXPECT_EQ(FigurKatmanlari().size(), 2u);
}

class BozukSayfa : public FiguruCiz {
protected:
    void ResimleriYaz() override {
        HepsiniYaz();
        Yaz(YOL[NISANCI_SAYFASI], 392, 281);
    }
};

TEST_F(BozukSayfa, ASheetOfTheWrongSizeFallsBackToTheToken) {
    ASSERT_FALSE(Kahraman_SayfaUygun(NISANCI_SAYFASI));
    Koy(0, 3);
    Koy(1, 12);
    Kare1();
    // Seat 0 (the marksman) is a token with its emblem; seat 1 is the giant's sprite.
    float g = Tahta_FigurBoyu(m);
    EXPECT_FLOAT_EQ(Tahta_FigurTepesi(m, 1.0f, 0), g);
    EXPECT_FLOAT_EQ(Tahta_FigurTepesi(m, 1.0f, 1), Kahraman_Tepesi(1, g, 1.0f));
    EXPECT_FLOAT_EQ(Tahta_FigurTepesi(m, 1.0f, 2), g) << "no such seat";
    const int pul_katmani = 26;  // seat 0 stands lower: drawn second
    EXPECT_EQ(Katmanda(Quadlar(), pul_katmani + 4).size(), 1u) << "the token's sheen";
    EXPECT_EQ(Katmanda(Quadlar(), 20 + 4).size(), 0u);
}

class FigurIsaretleri : public FiguruCiz {
protected:
    FigurIsaretleri() { resimli = false; }  // the plain look: frames of width 4
    std::vector<KaydedilenQuad> Cerceveler() { return Katmanda(Quadlar(), 13); }
};

TEST_F(FigurIsaretleri, OneMarkPerSquareInTheColourOfTheSeatToAct) {
    Yeni(3);
    int sira = Kural_KimOynar(&m->durum);
    ASSERT_GE(sira, 0);
    int diger = (sira + 1) % 3, ucuncu = (sira + 2) % 3;
    Koy(sira, 3);
    Koy(diger, 3);
    Koy(ucuncu, 9);
    Kare1();
    auto c = Cerceveler();
    // A frame is four bars: two squares marked.
    ASSERT_EQ(c.size(), 8u);
    float renk[4];
    Renk_Oyuncu(renk, sira);
    int sira_rengi = 0;
    for (const KaydedilenQuad& q : c) sira_rengi += q.renk[0] == renk[0] && q.renk[1] == renk[1];
    EXPECT_EQ(sira_rengi, 4);

    // A walking seat marks nothing; the other seat on its square takes the mark.
    m->figurler[ucuncu].yol_sayisi = 1;
    m->figurler[ucuncu].yol[0] = KuralKonum{-1, 10};
    m->figurler[ucuncu].bekleme = 1;
    Kare1();
    EXPECT_EQ(Cerceveler().size(), 4u);
    m->durum.oyuncu[sira].durum = KURAL_OLU;
    Gorus();
    Kare1();
    Renk_Oyuncu(renk, diger);
    c = Cerceveler();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_FLOAT_EQ(c[0].renk[0], renk[0]);
    EXPECT_FLOAT_EQ(c[0].renk[3], 0.75f) << "not the seat to act";
}

TEST_F(FigurIsaretleri, AnEmptyLayoutPlacesAndDrawsNothing) {
    // The grid map with the board variant cannot be laid out.
    Yeni(2, 2, 1);
    ASSERT_EQ(Yerlesim_Kare(&m->gorus, 0), nullptr);
    Kare1();
    EXPECT_TRUE(m->figurler[0].kuruldu);
    EXPECT_EQ(m->figurler[0].x, 0.0f);
    EXPECT_TRUE(Quadlar().empty());
}

}  // namespace
