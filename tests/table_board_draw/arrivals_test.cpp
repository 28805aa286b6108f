// Arrival targets and the trail: picking under the pointer, the scripted
// pick, the dim over the rest of the board, the trail along plain links and
// wild strips, and the shrinking trail of a walk.
#include <string>

#include "game/table/arrivals/varis.h"
#include "game/table/board_draw/tahta_ciz.h"
#include "tests/table_board_draw/board_fixture.h"

using Varislar = TahtaTest;

static KuralVaris Varis(int oyuncu, int bas, std::initializer_list<int> yol, int adim) {
    KuralVaris v{};
    v.oyuncu = oyuncu;
    v.baslangic = bas;
    v.adim = adim;
    for (int k : yol) v.yol[v.yol_uzunlugu++] = k;
    return v;
}

TEST_F(Varislar, TheScriptedPickPointsAtEachArrivalInTurn) {
    struct Durum {
        uint8_t tikla, yuruyor;
        int sayi;
        float yas;
        int secim;
        bool bitti;
    } durumlar[] = {
        {1, 0, 3, 3.5f, 2, true},  // (3.5 - 0.9) / 0.85 = 3.06: past the last
        {1, 0, 3, 0.89f, -1, false},
        {1, 0, 3, 0.9f, 0, false},
        {1, 0, 3, 1.76f, 1, false},
        {1, 0, 3, 3.44f, 2, false},
        {0, 0, 3, 3.5f, -1, false},  // switched off
        {1, 0, 0, 3.5f, -1, false},  // no arrivals
        {1, 1, 3, 3.5f, -1, false},  // a walk runs
    };
    for (const Durum& d : durumlar) {
        masa->tikla = d.tikla;
        masa->yuruyor = d.yuruyor;
        masa->varis_sayisi = d.sayi;
        masa->varis_yas = d.yas;
        bool bitti = !d.bitti;
        EXPECT_EQ(Varis_Gosterim(masa.get(), &bitti), d.secim) << "age " << d.yas;
        EXPECT_EQ(bitti, d.bitti) << "age " << d.yas;
    }
}

TEST_F(Varislar, HoveringASquareOfTwoArrivalsPicksTheLaterAndOffersTheWalk) {
    masa->varis_sayisi = 3;
    masa->varislar[0] = Varis(0, 0, {1, 2, 3}, 3);
    masa->varislar[1] = Varis(0, 0, {12, 11, 10, 3}, 4);  // the other way round to the same square
    masa->varislar[2] = Varis(0, 0, {1, 2, 3, 4}, 4);
    masa->varis_yas = 2;
    masa->figurler[0].x = Kare(0).x;
    masa->figurler[0].y = Kare(0).y;
    FareUstunde(3);
    strcpy(tip, "Altın: bir şey");
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(masa->varis_secili, 1);
    EXPECT_EQ(std::string(tip), "Tıkla: buraya yürü. Altın: bir şey");
    // The trail of the pick: the start, then each square's centre over plain links.
    EXPECT_EQ(Iz_NoktaSayisi(), 5);
    EXPECT_EQ(Iz_AdimNoktasi(3), 4);

    FareYok();
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(masa->varis_secili, -1);
    masa->tikla = 1;
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(masa->varis_secili, 1) << "the scripted pick at 2 s";
}

TEST_F(Varislar, TheRestOfTheBoardDimsButNotTheTargetsNorTheStart) {
    Bak(true);
    masa->varis_sayisi = 1;
    masa->varislar[0] = Varis(0, 0, {1, 2}, 2);
    masa->varis_yas = 1;
    Varis_Ciz(&tahta, masa.get());
    auto kapli = [&](int kare) {
        float x = PikselX(Kare(kare).x), y = PikselY(Kare(kare).y);
        for (int i = 0; i < EntryCount(); i++) {
            if (Entry(i).order_in_layer != 15) continue;
            for (int k = 0; k < Entry(i).count; k++) {
                float b[4];
                Box(Row(i, k), b);
                if (x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]) return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(kapli(2)) << "destination";
    EXPECT_FALSE(kapli(0)) << "start";
    EXPECT_TRUE(kapli(1)) << "a square on the way";
    EXPECT_TRUE(kapli(20));
}

TEST_F(Varislar, AStepAlongAWildStripCurvesThroughNineInnerPoints) {
    const KuralDurum* g = &masa->gorus;
    int catal = -1;
    for (int i = 0; i < Kural_HalkaSayisi(g) && catal < 0; i++)
        if (Kural_TahtaKare(g, i)->dal >= 0) catal = i;
    ASSERT_GE(catal, 0);
    int ilk = Kural_TahtaKare(g, catal)->dal;
    KuralVaris v = Varis(0, catal, {ilk, Kural_TahtaKare(g, ilk)->sonraki}, 2);
    iz_kur(g, &v, Kare(catal).x, Kare(catal).y);
    EXPECT_EQ(Iz_AdimNoktasi(0), 10);
    EXPECT_EQ(Iz_AdimNoktasi(1), 20);
    EXPECT_EQ(Iz_NoktaSayisi(), 21);
    // The points walk forward along the trail.
    int32_t parca = 0;
    float x, y, px = Kare(catal).x, py = Kare(catal).y;
    ASSERT_EQ(iz_noktasi(0, &parca, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, px);
    EXPECT_FLOAT_EQ(y, py);
    iz_noktasi(Iz_Uzunluk(), &parca, &x, &y);
    EXPECT_FLOAT_EQ(x, Kare(v.yol[1]).x);
    EXPECT_FLOAT_EQ(y, Kare(v.yol[1]).y);

    // A path through a square the layout does not know has no trail.
    KuralVaris kirik = Varis(0, 0, {1, 900}, 2);
    iz_kur(g, &kirik, 0, 0);
    EXPECT_EQ(Iz_NoktaSayisi(), 0);
}

TEST_F(Varislar, AWalkShowsItsTargetOnlyWhileTheFigureFollowsTheAnnouncedPath) {
    Bak(true);
    masa->yuruyor = 1;
    masa->yuruyus = Varis(1, 0, {1, 2, 3}, 3);
    Figur& f = masa->figurler[1];
    f.yol_sayisi = 1;
    f.yer = KuralKonum{-1, 1};
    f.yol[0] = KuralKonum{-1, 2};
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(masa->varis_secili, -1);
    EXPECT_GT(Katmanda(13), 0) << "the destination's frame and the trail";

    // Another seat's walk: the figure stands off the announced path.
    f.yer = KuralKonum{-1, 10};
    f.yol[0] = KuralKonum{-1, 11};
    ClearList();
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(EntryCount(), 0);
    // On the path but heading elsewhere.
    f.yer = KuralKonum{-1, 1};
    f.yol[0] = KuralKonum{-1, 5};
    Varis_Ciz(&tahta, masa.get());
    EXPECT_EQ(EntryCount(), 0);
}
