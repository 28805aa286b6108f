// Where the squares of every map lie, and the layout's geometric queries.
#include <gtest/gtest.h>

#include "tests/table_board/tahta_kopya.h"

namespace {

struct KareBeklenen {
    int kare;
    float x, y, w, h;
    int halkada, kose, ic_kenar;
};

void kareleri_denetle(const KuralDurum& d, const KareBeklenen* tablo, int n) {
    for (int i = 0; i < n; i++) {
        const KareBeklenen& b = tablo[i];
        SCOPED_TRACE(b.kare);
        const YerKare* k = Yerlesim_Kare(&d, b.kare);
        ASSERT_NE(k, nullptr);
        EXPECT_NEAR(k->x, b.x, 0.01f);
        EXPECT_NEAR(k->y, b.y, 0.01f);
        EXPECT_NEAR(k->w, b.w, 0.01f);
        EXPECT_NEAR(k->h, b.h, 0.01f);
        EXPECT_EQ(Yerlesim_Halkada(&d, b.kare), b.halkada);
        EXPECT_EQ(Yerlesim_Kose(&d, b.kare), b.kose);
        EXPECT_EQ(Yerlesim_IcKenar(&d, b.kare), b.ic_kenar);
    }
}

}  // namespace

TEST(Yerlesim, KlasikKareler) {
    // Ring corners, one square of each side, the centre, arm 0's first and
    // treasure squares, and arms 1 and 3 turned from arm 0 by quarter turns;
    // strip squares sit on the track outside the ring and face its side.
    const KareBeklenen tablo[] = {
        {0, 740, 740, 232, 232, 1, 1, -1},
        {1, 516.667f, 740, 198.667f, 232, 1, 0, 0},
        {7, -740, 740, 232, 232, 1, 1, -1},
        {8, -740, 516.667f, 232, 198.667f, 1, 0, 1},
        {14, -740, -740, 232, 232, 1, 1, -1},
        {15, -516.667f, -740, 198.667f, 232, 1, 0, 2},
        {21, 740, -740, 232, 232, 1, 1, -1},
        {27, 740, 516.667f, 232, 198.667f, 1, 0, 3},
        {76, 0, 0, 176, 176, 0, 0, -1},
        {36, -88, 529, 76, 76, 0, 0, -1},
        {40, -507, 212, 92, 92, 0, 0, -1},
        {46, -529, -88, 76, 76, 0, 0, -1},
        {66, 529, 88, 76, 76, 0, 0, -1},
        {28, -310, 1030, 136, 136, 0, 0, 0},
        {31, -1030, 103.333f, 136, 136, 0, 0, 1},
    };
    const KuralDurum d = harita_durumu(0, 0);
    kareleri_denetle(d, tablo, (int)(sizeof tablo / sizeof tablo[0]));
    // A null state is the classic board too.
    EXPECT_EQ(yerlesim(nullptr), yerlesim(&d));
}

TEST(Yerlesim, MaceraKollariAynalanir) {
    // Each arm's first square lies beside its own gate: arm 0's offsets
    // mirrored into the gate's quadrant.
    const KareBeklenen tablo[] = {
        {2, 1260, 855, 204, 234, 1, 0, 0},
        {72, 1260, 624, 102, 102, 0, 0, -1},
        {87, -1260, 624, 102, 102, 0, 0, -1},
        {102, -1260, -624, 102, 102, 0, 0, -1},
        {117, 1260, -624, 102, 102, 0, 0, -1},
        {79, 699, 582, 126, 126, 0, 0, -1},
        {16, -1695, 855, 234, 234, 1, 1, -1},
    };
    kareleri_denetle(harita_durumu(1, 0), tablo, (int)(sizeof tablo / sizeof tablo[0]));
}

TEST(Yerlesim, IzgaraHucreleri) {
    // Fixed cells 144 apart. Ring and strip squares face the side of the
    // plate they lie nearest; arm squares face none.
    const KareBeklenen tablo[] = {
        {0, 1584, 1152, 120, 120, 1, 0, 3},
        {20, -864, 1008, 120, 120, 1, 0, 0},
        {88, 1008, 1296, 120, 120, 0, 0, 0},
        {130, 1296, 1008, 120, 120, 0, 0, -1},
        {222, 0, 0, 408, 408, 0, 0, -1},
    };
    kareleri_denetle(harita_durumu(2, 0), tablo, (int)(sizeof tablo / sizeof tablo[0]));
}

TEST(Yerlesim, HerHaritaVeVaryant) {
    struct {
        int harita, varyant, kare_sayisi, halka;
        float sinir_x, sinir_y;  // the bounds are symmetric about the centre
    } tablo[] = {
        {0, 0, 77, 28, 1098, 1098},   {0, 1, 75, 28, 1098, 1098},   {1, 0, 133, 48, 2055, 1215},
        {1, 1, 129, 48, 2055, 1215},  {2, 0, 223, 88, 1788, 1356},
    };
    for (const auto& b : tablo) {
        SCOPED_TRACE(b.harita * 10 + b.varyant);
        const KuralDurum d = harita_durumu(b.harita, b.varyant);
        const Yerlesim* y = yerlesim(&d);
        EXPECT_EQ(y, yerlesim(&d));  // built once
        ASSERT_NE(y->tanim, nullptr);
        EXPECT_EQ(Yerlesim_Olcu(&d), y->tanim->olcu);
        EXPECT_EQ(y->kare_sayisi, b.kare_sayisi);
        EXPECT_EQ(y->halka_sayisi, b.halka);
        EXPECT_FALSE(Yerlesim_NoktaTasti(&d));
        float x, yy, w, h;
        Yerlesim_Sinirlar(&d, &x, &yy, &w, &h);
        EXPECT_FLOAT_EQ(x, -b.sinir_x);
        EXPECT_FLOAT_EQ(yy, -b.sinir_y);
        EXPECT_FLOAT_EQ(w, 2 * b.sinir_x);
        EXPECT_FLOAT_EQ(h, 2 * b.sinir_y);
        EXPECT_EQ(Yerlesim_Kare(&d, b.kare_sayisi), nullptr);
        EXPECT_EQ(Yerlesim_Kare(&d, -1), nullptr);
        // Every square is placed and no two overlap.
        for (int i = 0; i < b.kare_sayisi; i++) {
            const YerKare* a = Yerlesim_Kare(&d, i);
            ASSERT_NE(a, nullptr) << i;
            for (int j = i + 1; j < b.kare_sayisi; j++) {
                const YerKare* c = Yerlesim_Kare(&d, j);
                ASSERT_NE(c, nullptr) << j;
                const bool ust_uste =
                    std::fabs(a->x - c->x) < (a->w + c->w) * 0.5f && std::fabs(a->y - c->y) < (a->h + c->h) * 0.5f;
                EXPECT_FALSE(ust_uste) << i << " " << j;
            }
        }
    }
}

TEST(Yerlesim, BosYerlesim) {
    // The grid map's variant has six-square strips the grid cannot hold; a map
    // byte above 2 names no map. Neither places anything, and no query fails.
    const KuralDurum durumlar[] = {harita_durumu(2, 1), harita_durumu(3, 0), harita_durumu(255, 1)};
    for (const KuralDurum& d : durumlar) {
        SCOPED_TRACE(d.ayar.harita * 10 + d.ayar.tahta_varyant);
        const Yerlesim* y = yerlesim(&d);
        EXPECT_EQ(y->kare_sayisi, 0);
        EXPECT_EQ(y->tanim, nullptr);
        EXPECT_EQ(Yerlesim_Olcu(&d), nullptr);
        for (int i = -1; i <= KURAL_AZAMI_KARE; i++) {
            EXPECT_EQ(Yerlesim_Kare(&d, i), nullptr);
            EXPECT_FALSE(Yerlesim_Halkada(&d, i));
            EXPECT_FALSE(Yerlesim_Kose(&d, i));
            EXPECT_EQ(Yerlesim_IcKenar(&d, i), -1);
        }
        float x = 1, yy = 1, w = 1, h = 1;
        Yerlesim_Sinirlar(&d, &x, &yy, &w, &h);
        EXPECT_EQ(x + yy + w + h, 0.0f);
        int32_t n = 5;
        EXPECT_EQ(Yerlesim_YabanIzi(&d, 0, &n), nullptr);
        EXPECT_EQ(n, 0);
        Yerlesim_YolNoktalari(&d, 0, &n);
        EXPECT_EQ(n, 0);
        Yerlesim_YolNoktalari(&d, 1, &n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(Yerlesim_SeritNoktasi(&d, 5, 28, 0.5f, &x, &yy), 0);
        EXPECT_FALSE(Yerlesim_NoktaTasti(&d));
    }
}

TEST(Yerlesim, YerlestirilemeyenTahta) {
    // Boards that do not fit their map's geometry give the empty layout.
    struct Durum {
        const char* ad;
        int harita;
        void (*boz)(KuralTahta*);
    } tablo[] = {
        {"ring one short", 0, [](KuralTahta* t) { t->halka = 27; }},
        {"too many squares", 0, [](KuralTahta* t) { t->kare_sayisi = KURAL_AZAMI_KARE + 1; }},
        {"negative count", 1, [](KuralTahta* t) { t->kare_sayisi = -4; }},
        {"grid ring of 87", 2, [](KuralTahta* t) { t->halka = 87; }},
        {"grid strip back into the ring", 2, [](KuralTahta* t) { t->kare[t->kare[4].dal + 2].sonraki = 9; }},
        {"grid seventh strip", 2, [](KuralTahta* t) { t->kare[86].dal = t->kare[75].dal; }},
        {"grid five strips", 2, [](KuralTahta* t) { t->kare[75].dal = -1; }},
        {"grid arm position 23", 2, [](KuralTahta* t) { t->kare[t->kol_tabani + 5].sira = 23; }},
        {"grid gate missing", 2, [](KuralTahta* t) { t->kapi[1] = -1; }},
    };
    for (const Durum& b : tablo) {
        SCOPED_TRACE(b.ad);
        auto t = tahta_kopyasi(b.harita, 0);
        b.boz(t.get());
        auto y = kur(t.get(), b.harita);
        EXPECT_TRUE(y->kuruldu);
        EXPECT_EQ(y->tanim, nullptr);
        EXPECT_EQ(y->kare_sayisi, 0);
        EXPECT_EQ(y->halka_sayisi, 0);
        EXPECT_EQ(y->nokta_sayisi + y->kapi_nokta_sayisi, 0);
        for (int i = 0; i < KURAL_AZAMI_KARE; i++) EXPECT_FALSE(yer_yerlesti(y->kareler[i])) << i;
    }
    auto y = kur(nullptr, 0);
    EXPECT_EQ(y->kare_sayisi, 0);
}

TEST(Yerlesim, KapisizKolYerlesmez) {
    // On a ring map an arm whose gate is missing stays off the board; the rest is laid out.
    auto t = tahta_kopyasi(0, 0);
    t->kapi[2] = -1;
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    for (int i = 0; i < y->kare_sayisi; i++) {
        const bool kol2 = t->kare[i].kat != 0 && t->kare[i].kat != 3 && t->kare[i].kol == 2;
        EXPECT_EQ(yer_yerlesti(y->kareler[i]), !kol2) << i;
    }
}
