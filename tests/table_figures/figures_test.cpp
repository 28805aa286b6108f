// Figures: standing places, walks with their hops and landings, dust, the
// idle turn, remaining walk time and what counts as still moving.
#include <cmath>
#include <vector>

#include "game/table/figures/figur.h"
#include "tests/table_figures/figures_fixture.h"

namespace {

class Figurler : public FigurTest {
protected:
    Figurler() { resimli = false; }
    // Advances the figures by dt a number of times, drawing into the frame list.
    void Ilerle(float dt, int kez = 1) {
        Cizim c = Tahta();
        for (int i = 0; i < kez; i++) Tahta_Piyonlar(&c, m, dt);
    }
    Figur& F(int s) { return m->figurler[s]; }
    // Queues a walk of seat s over the squares; the rules already moved it.
    void Yol(int s, std::vector<int> kareler, bool son_inis = true) {
        for (size_t i = 0; i < kareler.size(); i++) F(s).yol[i] = KuralKonum{-1, kareler[i]};
        F(s).yol_sayisi = int32_t(kareler.size());
        F(s).son_inis = son_inis;
        Koy(s, kareler.back());
    }
    int Tozlar() {
        int n = 0;
        for (const Toz& t : m->tozlar) n += t.omur > 0;
        return n;
    }
};

TEST_F(Figurler, SeatsSharingASquareSpreadInCentredRows) {
    // Square 3: a side square of the classic ring.
    const int kare = 3;
    struct Case {
        int n;
        std::vector<int> satirdaki;  // figures per row, top row first
    } cases[] = {{2, {2}}, {3, {2, 1}}, {4, {2, 2}}, {5, {3, 2}}, {6, {3, 3}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.n);
        Yeni(t.n);
        for (int s = 0; s < t.n; s++) Koy(s, kare);
        const YerKare r = Kare(kare);
        float g = Tahta_FigurBoyu(m);
        std::vector<std::pair<float, float>> yer(size_t(t.n));
        for (int s = 0; s < t.n; s++) Tahta_PiyonYeri(m, KuralKonum{-1, kare}, s, &yer[size_t(s)].first, &yer[size_t(s)].second);

        // Rows, in seat order; each row centred on the square.
        size_t s = 0;
        float onceki_y = -1e9f;
        for (size_t satir = 0; satir < t.satirdaki.size(); satir++) {
            float y = yer[s].second, toplam = 0;
            EXPECT_GT(y, onceki_y);
            for (int k = 0; k < t.satirdaki[satir]; k++, s++) {
                EXPECT_FLOAT_EQ(yer[s].second, y);
                if (k > 0) EXPECT_GT(yer[s].first, yer[s - 1].first);
                toplam += yer[s].first;
            }
            EXPECT_NEAR(toplam / float(t.satirdaki[satir]), r.x, 0.01f);
            onceki_y = y;
        }
        // The rows sit around the square's standing line.
        EXPECT_NEAR((yer.front().second + yer.back().second) / 2, r.y + g / 2, 0.01f);
    }

    // Two figures: side by side, half a column apart from the centre.
    Yeni(2);
    Koy(0, kare);
    Koy(1, kare);
    const YerKare r = Kare(kare);
    float g = Tahta_FigurBoyu(m), x0, y0, x1, y1;
    Tahta_PiyonYeri(m, KuralKonum{-1, kare}, 0, &x0, &y0);
    Tahta_PiyonYeri(m, KuralKonum{-1, kare}, 1, &x1, &y1);
    float aralik = std::min(1.1f * g, std::max(r.w - g, g / 2));
    EXPECT_FLOAT_EQ(x0, r.x - aralik / 2);
    EXPECT_FLOAT_EQ(x1, r.x + aralik / 2);
    EXPECT_FLOAT_EQ(y0, r.y + g / 2);

    // An eliminated seat leaves the square; one alone stands in the middle.
    m->durum.oyuncu[1].durum = KURAL_ELENDI;
    Gorus();
    Tahta_PiyonYeri(m, KuralKonum{-1, kare}, 0, &x0, &y0);
    EXPECT_FLOAT_EQ(x0, r.x);
    // A square the layout has no place for.
    Tahta_PiyonYeri(m, KuralKonum{-1, 500}, 0, &x0, &y0);
    EXPECT_EQ(x0, 0.0f);
    EXPECT_EQ(y0, 0.0f);
}

TEST_F(Figurler, StepsAlongLinksAreShortAndJumpsLong) {
    const KuralTahtaKaresi* k = Kural_TahtaKare(&m->gorus, 4);
    ASSERT_NE(k, nullptr);
    EXPECT_FLOAT_EQ(adim_suresi(m, 4, k->sonraki), 0.17f);
    EXPECT_FLOAT_EQ(adim_suresi(m, k->sonraki, 4), 0.17f);  // a link either way
    EXPECT_FLOAT_EQ(adim_suresi(m, 4, 10), 0.34f);
    EXPECT_FLOAT_EQ(adim_suresi(m, 4, -1), 0.34f);
    EXPECT_FLOAT_EQ(adim_suresi(m, 4, 400), 0.34f);
}

TEST_F(Figurler, AStepHopsAndLandsWithDust) {
    Koy(0, 1);
    Koy(1, 20);
    Ilerle(0.016f);  // placed
    EXPECT_TRUE(F(0).kuruldu);
    float g = Tahta_FigurBoyu(m);

    struct Case {
        int hedef;
        float sure, tepe, guc;
        int toz;
    } cases[] = {
        {2, 0.17f, 0.26f, 0.22f, 4 + 1},  // a plain final step: four puffs and the ring
        {9, 0.34f, 0.62f, 0.22f, 4 + 1},  // a jump
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.hedef);
        for (Toz& z : m->tozlar) z.omur = 0;
        int bas = m->gorus.oyuncu[0].konum.kare;
        Yol(0, {t.hedef});
        Ilerle(0.0f);  // starts the step
        EXPECT_FLOAT_EQ(F(0).adim_uzunlugu, t.sure);
        EXPECT_TRUE(Tahta_Yuruyor(m, 0));
        EXPECT_TRUE(masa_hareketli(m));
        Ilerle(t.sure / 2);
        EXPECT_NEAR(F(0).ziplama, t.tepe * g, 1e-3f);
        Ilerle(t.sure / 2 + 0.001f);
        EXPECT_EQ(F(0).yol_sayisi, 0);
        EXPECT_EQ(F(0).yer.kare, t.hedef);
        EXPECT_EQ(F(0).ziplama, 0.0f);
        EXPECT_FLOAT_EQ(F(0).inis_gucu, t.guc);
        EXPECT_EQ(Tozlar(), t.toz);
        EXPECT_FLOAT_EQ(m->kare_nabzi[t.hedef], 1.0f);
        float x, y;
        Tahta_PiyonYeri(m, KuralKonum{-1, t.hedef}, 0, &x, &y);
        EXPECT_FLOAT_EQ(F(0).x, x);
        // Still moving through the landing's bounce, then still.
        EXPECT_TRUE(Tahta_Yuruyor(m, 0));
        EXPECT_NEAR(Tahta_KalanYol(m, 0, 1), 0.28f, 0.002f);
        Ilerle(0.1f, 6);
        EXPECT_FALSE(Tahta_Yuruyor(m, 0));
        EXPECT_FALSE(masa_hareketli(m));
        EXPECT_EQ(Tozlar(), 0) << "dust dies within its life";
        (void)bas;
    }

    // A plain step that is not the last lands softly with two puffs.
    for (Toz& z : m->tozlar) z.omur = 0;
    Yol(0, {10, 11, 12}, true);
    Ilerle(0.0f);
    float kalan = Tahta_KalanYol(m, 0, 0);
    EXPECT_NEAR(kalan, 0.17f + 0.34f, 1e-4f) << "the current step and two more along links";
    EXPECT_NEAR(Tahta_KalanYol(m, 0, 1), kalan + 0.28f, 1e-4f);
    Ilerle(0.18f);
    EXPECT_EQ(F(0).yol_sayisi, 2);
    EXPECT_FLOAT_EQ(F(0).inis_gucu, 0.1f);
    EXPECT_EQ(Tozlar(), 2);
}

TEST_F(Figurler, AWaitingWalkHoldsStillAndCountsItsDelay) {
    Koy(0, 1);
    Ilerle(0.016f);
    Yol(0, {2});
    F(0).bekleme = 0.5f;
    float x = F(0).x;
    EXPECT_NEAR(Tahta_KalanYol(m, 0, 0), 0.5f + 0.17f, 1e-5f);
    Ilerle(0.25f);
    EXPECT_EQ(F(0).x, x);
    EXPECT_FALSE(Tahta_FigurYuruyor(&F(0)));
    Ilerle(0.3f);  // the delay ends
    Ilerle(0.05f);
    EXPECT_TRUE(Tahta_FigurYuruyor(&F(0)));
    EXPECT_GT(Tahta_AdimPayi(&F(0)), 0.0f);
    EXPECT_NE(F(0).x, x);
    // Out of range seats have nothing to walk.
    EXPECT_EQ(Tahta_KalanYol(m, 6, 1), 0.0f);
    EXPECT_EQ(Tahta_KalanYol(m, -1, 1), 0.0f);
    EXPECT_FALSE(Tahta_Yuruyor(m, 6));
}

TEST_F(Figurler, AStandingFigureTurnsBackToTheFrontPoseByPose) {
    Koy(0, 1);
    Ilerle(0.016f);
    struct Case {
        int yon;
        std::vector<int> pozlar;
    } cases[] = {{6, {7, 0}}, {4, {3, 2, 1, 0}}, {2, {1, 0}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.yon);
        F(0).yon = t.yon;
        F(0).donus_sayaci = 0;
        F(0).inis_gucu = 0;
        for (int poz : t.pozlar) {
            Ilerle(0.05f);
            Ilerle(0.05f);
            EXPECT_EQ(F(0).yon, poz);
        }
        Ilerle(0.2f);
        EXPECT_EQ(F(0).yon, 0);
    }
    // Within a final landing's bounce it waits.
    F(0).yon = 6;
    F(0).inis_gucu = 0.22f;
    F(0).inis_yasi = 0;
    Ilerle(0.1f);
    EXPECT_EQ(F(0).yon, 6);
}

TEST_F(Figurler, AWalkingFigureFacesWhereItGoes) {
    // Linked neighbours both ways along the bottom and the left side of the ring.
    for (auto [bas, hedef] : {std::pair{1, 2}, {2, 1}, {8, 9}, {9, 8}}) {
        SCOPED_TRACE(bas);
        Yeni(2);
        Koy(0, bas);
        Ilerle(0.016f);
        const YerKare a = Kare(bas), b = Kare(hedef);
        float dx = b.x - a.x, dy = b.y - a.y;
        int yon = std::fabs(dx) > std::fabs(dy) ? (dx < 0 ? 6 : 2) : (dy < 0 ? 4 : 0);
        Yol(0, {hedef});
        Ilerle(0.05f);
        EXPECT_EQ(F(0).yon, yon);
        EXPECT_GT(F(0).kare, 0.0f) << "the walk cycle runs";
    }
}

TEST_F(Figurler, DiceAndCardFlightsCountAsMoving) {
    struct Case {
        int zar_yuz;
        float zar_yasi;
        int d20;
        float d20_yasi;
        int kart;
        float kart_zamani;
        bool hareketli;
    } cases[] = {
        {6, 0.31f, 0, 0, 0, 0, true},   {6, 0.32f, 0, 0, 0, 0, false}, {0, 0.0f, 0, 0, 0, 0, false},
        {0, 0, 12, 0.1f, 0, 0, true},   {0, 0, 12, 0.4f, 0, 0, false}, {0, 0, 0, 0, 1, 0.49f, true},
        {0, 0, 0, 0, 1, 0.5f, false},   {0, 0, 0, 0, 1, -0.3f, true},
    };
    for (const Case& t : cases) {
        m->zar_yuz = t.zar_yuz;
        m->zar_yasi = t.zar_yasi;
        m->d20 = t.d20;
        m->d20_yasi = t.d20_yasi;
        m->kart_ucuslari[2].etkin = uint8_t(t.kart);
        m->kart_ucuslari[2].zaman = t.kart_zamani;
        EXPECT_EQ(masa_hareketli(m) != 0, t.hareketli) << t.zar_yasi << " " << t.d20_yasi << " " << t.kart_zamani;
    }
}

TEST_F(Figurler, FigureSizeGrowsOnlyWhenTheCameraZoomsOut) {
    struct Case {
        float zoom, g;
    } cases[] = {{0.0f, 76.0f}, {1.0f, 76.0f}, {0.42f, 76.0f}, {0.21f, 152.0f}, {-1.0f, 76.0f}};
    for (const Case& t : cases) {
        m->kamera_olcek = t.zoom;
        EXPECT_FLOAT_EQ(Tahta_FigurBoyu(m), t.g) << t.zoom;
    }
}

}  // namespace

namespace {

class SeritAdimi : public FigurTest {
protected:
    SeritAdimi() { resimli = false; }
};

TEST_F(SeritAdimi, AStepAlongAWildStripFollowsTheCurve) {
    // The step of a classic wild strip that bends most away from its chord.
    int catal = -1, ilk = -1;
    float bukum = 0;
    for (int k = 0; k < Kural_KareSayisi(&m->gorus); k++) {
        const KuralTahtaKaresi* t = Kural_TahtaKare(&m->gorus, k);
        for (int d : {t->dal, t->sonraki}) {
            float px, py;
            if (d < 0 || !Yerlesim_SeritNoktasi(&m->gorus, k, d, 0.5f, &px, &py)) continue;
            const YerKare a = Kare(k), b = Kare(d);
            float ex = px - (a.x + b.x) / 2, ey = py - (a.y + b.y) / 2;
            if (ex * ex + ey * ey > bukum) bukum = ex * ex + ey * ey, catal = k, ilk = d;
        }
    }
    ASSERT_GE(catal, 0);
    ASSERT_GT(bukum, 100.0f);
    m->durum.oyuncu[0].konum = KuralKonum{-1, catal};
    m->durum.oyuncu[1].konum = KuralKonum{-1, 0};
    Gorus();
    Cizim c = Ciz(0.3f, 640, 360);
    Tahta_Piyonlar(&c, m, 0.016f);
    Figur& f = m->figurler[0];
    float bx = f.x, by = f.y;
    f.yol[0] = KuralKonum{-1, ilk};
    f.yol_sayisi = 1;
    m->durum.oyuncu[0].konum = f.yol[0];
    Gorus();
    Tahta_Piyonlar(&c, m, 0.0f);
    ASSERT_FLOAT_EQ(f.adim_uzunlugu, 0.17f) << "along a link";

    float hx, hy;
    Tahta_PiyonYeri(m, f.yol[0], 0, &hx, &hy);
    const YerKare a = Kare(catal), b = Kare(ilk);
    float enbuyuk = 0;
    for (int i = 1; i <= 4; i++) {
        Tahta_Piyonlar(&c, m, 0.17f / 5);
        float e = Tahta_AdimPayi(&f), px, py;
        ASSERT_TRUE(Yerlesim_SeritNoktasi(&m->gorus, catal, ilk, e, &px, &py));
        EXPECT_NEAR(f.x, px + (bx - a.x) * (1 - e) + (hx - b.x) * e, 0.01f);
        EXPECT_NEAR(f.y, py + (by - a.y) * (1 - e) + (hy - b.y) * e, 0.01f);
        // Distance from the chord between the two standing places.
        float dx = hx - bx, dy = hy - by, L = std::sqrt(dx * dx + dy * dy);
        enbuyuk = std::max(enbuyuk, std::fabs((f.x - bx) * dy - (f.y - by) * dx) / L);
    }
    EXPECT_GT(enbuyuk, 5.0f) << "off the straight line between the squares";
}

}  // namespace

namespace {

class BozukGorus : public FigurTest {};

TEST_F(BozukGorus, OutOfRangeSeatsHeroesPathsAndFacingsDrawSafely) {
    Yeni(2);
    Koy(0, 3);
    Koy(1, 5);
    // A view claiming more seats than a table has, a hero byte no sheet has,
    // an overlong path and a facing outside 0..7.
    m->gorus.oyuncu_sayisi = 200;
    m->gorus.oyuncu[1].kahraman = 200;
    Figur& f = m->figurler[0];
    f.yol_sayisi = 30;
    for (KuralKonum& k : f.yol) k = KuralKonum{-1, 4};
    m->figurler[1].yon = 11;
    m->figurler[1].kuruldu = 1;
    m->figurler[1].yer = KuralKonum{-1, 5};
    Cizim c = Ciz(0.3f, 640, 360);
    for (int i = 0; i < 100; i++) Tahta_Piyonlar(&c, m, 0.1f);
    EXPECT_EQ(f.yol_sayisi, 0) << "the path is walked to its end";
    EXPECT_EQ(m->figurler[1].yon, 0) << "turned back to the front";
    EXPECT_FLOAT_EQ(Tahta_FigurTepesi(m, 1.0f, 1), Tahta_FigurBoyu(m)) << "a hero without a sheet is a token";
    EXPECT_FLOAT_EQ(Tahta_FigurTepesi(m, 1.0f, 99), Tahta_FigurBoyu(m));
    EXPECT_FALSE(Quadlar().empty());
}

}  // namespace
