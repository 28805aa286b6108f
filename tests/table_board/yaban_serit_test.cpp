// Wild strips along the track outside the ring, points part-way along them,
// and the dotted paths between squares.
#include <gtest/gtest.h>

#include "tests/table_board/tahta_kopya.h"

namespace {

// Checks a built strip: it starts at its fork square's centre, ends at its
// rejoin square's centre, and every point between lies on the track, at most
// one polyline step apart, with lengths that add up.
void seridi_denetle(const Yerlesim* y, int no) {
    SCOPED_TRACE(no);
    const YabanSeridi& s = y->seritler[no];
    const YerOlcu* o = y->tanim->olcu;
    ASSERT_GE(s.nokta_sayisi, 4);
    EXPECT_FLOAT_EQ(s.noktalar[0][0], y->kareler[s.catal].x);
    EXPECT_FLOAT_EQ(s.noktalar[0][1], y->kareler[s.catal].y);
    EXPECT_FLOAT_EQ(s.noktalar[s.nokta_sayisi - 1][0], y->kareler[s.donus].x);
    EXPECT_FLOAT_EQ(s.noktalar[s.nokta_sayisi - 1][1], y->kareler[s.donus].y);
    EXPECT_EQ(s.uzunluk[0], 0.0f);
    for (int k = 1; k < s.nokta_sayisi; k++) {
        const float dx = s.noktalar[k][0] - s.noktalar[k - 1][0], dy = s.noktalar[k][1] - s.noktalar[k - 1][1];
        EXPECT_NEAR(s.uzunluk[k] - s.uzunluk[k - 1], std::sqrt(dx * dx + dy * dy), 0.01f) << k;
        if (k == 1 || k == s.nokta_sayisi - 1) continue;
        EXPECT_NEAR(iz_uzakligi(o, s.noktalar[k][0], s.noktalar[k][1]), 0.0f, 0.05f) << k;
        EXPECT_LE(s.uzunluk[k] - s.uzunluk[k - 1], 8.001f) << k;
    }
    // Its squares lie on the track in strip order.
    float onceki = -1;
    for (int i = 0; i < y->kare_sayisi; i++) {
        if (y->kare_seridi[i] != no) continue;
        EXPECT_NEAR(iz_uzakligi(o, y->kareler[i].x, y->kareler[i].y), 0.0f, 0.05f) << i;
        EXPECT_GT(y->kare_konumu[i], onceki) << i;
        onceki = y->kare_konumu[i];
    }
}

// Makes ring square `catal` the fork of a one-square strip made of square
// `kare` that rejoins the ring at `donus`.
void tek_kareli_serit(KuralTahta* t, int catal, int kare, int donus) {
    t->kare[catal].dal = kare;
    KuralTahtaKaresi& k = t->kare[kare];
    k.tur = KURAL_KARE_KART;
    k.kat = 0;
    k.kol = -1;
    k.sira = 0;
    k.sonraki = donus;
    k.dal = -1;
    k.onceki = catal;
    k.kapi_baglantisi = -1;
}

}  // namespace

TEST(YabanSeridi, HaritalarinSeritleri) {
    struct {
        int harita, varyant, serit_sayisi;
        int catal[4], donus[4];
    } tablo[] = {
        {0, 0, 2, {5, 19}, {10, 24}},
        {0, 1, 2, {5, 19}, {10, 24}},
        {1, 0, 4, {3, 15, 27, 39}, {10, 22, 34, 46}},
        {1, 1, 4, {3, 15, 27, 39}, {10, 22, 34, 46}},
        {2, 0, 0, {}, {}},
    };
    for (const auto& b : tablo) {
        SCOPED_TRACE(b.harita * 10 + b.varyant);
        const KuralDurum d = harita_durumu(b.harita, b.varyant);
        const Yerlesim* y = yerlesim(&d);
        for (int s = 0; s < YER_SERIT; s++) {
            int32_t n = -1;
            const float* p = Yerlesim_YabanIzi(&d, s, &n);
            if (s >= b.serit_sayisi) {
                EXPECT_EQ(p, nullptr);
                EXPECT_EQ(n, 0);
                continue;
            }
            EXPECT_EQ(y->seritler[s].catal, b.catal[s]);
            EXPECT_EQ(y->seritler[s].donus, b.donus[s]);
            ASSERT_EQ(p, &y->seritler[s].noktalar[0][0]);
            EXPECT_EQ(n, y->seritler[s].nokta_sayisi);
            seridi_denetle(y, s);
        }
        int32_t n = -1;
        EXPECT_EQ(Yerlesim_YabanIzi(&d, -1, &n), nullptr);
        EXPECT_EQ(Yerlesim_YabanIzi(&d, YER_SERIT, &n), nullptr);
    }
}

TEST(YabanSeridi, PisteDolasanSerit) {
    // A strip from ring square 26 (right side) back to square 3 (bottom) runs
    // past the end of the ring order: it goes once round the bottom-right
    // corner of the track, not backwards round the whole board.
    auto t = tahta_kopyasi(0, 0);
    const int ilk = t->kare[19].dal;
    t->kare[19].dal = -1;
    t->kare[26].dal = ilk;
    t->kare[ilk + 3].sonraki = 3;
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    const YabanSeridi& s = y->seritler[1];
    EXPECT_EQ(s.catal, 26);
    EXPECT_EQ(s.donus, 3);
    seridi_denetle(y.get(), 1);
    // Fork centre out to the track (290), down the right straight (520), the
    // corner arc (pi x 200 / 2), along the bottom (726.67), in to square 3 (290).
    EXPECT_NEAR(s.uzunluk[s.nokta_sayisi - 1], 290 + 520 + 3.14159265f * 100 + 726.667f + 290, 0.1f);
    for (int k = 0; k < s.nokta_sayisi; k++) {
        EXPECT_GT(s.noktalar[k][0], 100.0f) << k;
        EXPECT_GT(s.noktalar[k][1], 300.0f) << k;
    }
    EXPECT_EQ(y->kare_seridi[ilk], 1);
    EXPECT_NEAR(y->kareler[ilk].x, 1030, 0.01f);
    EXPECT_NEAR(y->kareler[ilk + 3].y, 1030, 0.01f);
}

TEST(YabanSeridi, UzunSeritKesilir) {
    // A strip from square 5 back to square 4 needs nearly the whole track,
    // more points than a strip holds: it is cut, still ends at the rejoin
    // square's centre, and marks the overflow.
    auto t = tahta_kopyasi(0, 0);
    const int ilk = t->kare[5].dal;
    t->kare[ilk + 3].sonraki = 4;
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    const YabanSeridi& s = y->seritler[0];
    EXPECT_TRUE(y->tasti);
    EXPECT_EQ(s.donus, 4);
    EXPECT_EQ(s.nokta_sayisi, YER_SERIT_NOKTA);
    seridi_denetle(y.get(), 0);
}

TEST(YabanSeridi, TekKareYariYolda) {
    // One square between ring squares 1 and 5 of the bottom side sits half
    // way between their projections onto the track.
    auto t = tahta_kopyasi(0, 0);
    const int kare = t->kare[5].dal;
    t->kare[5].dal = -1;
    tek_kareli_serit(t.get(), 1, kare, 5);
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    EXPECT_EQ(y->seritler[0].catal, 1);
    EXPECT_EQ(y->seritler[0].donus, 5);
    EXPECT_NEAR(y->kareler[kare].x, (516.667f + -310.0f) * 0.5f, 0.01f);
    EXPECT_NEAR(y->kareler[kare].y, 1030, 0.01f);
    // The old strip's other squares hang off no fork: unplaced, and their
    // links lay no dots (the same dots as with those links cut).
    for (int i = kare + 1; i < kare + 4; i++) EXPECT_FALSE(yer_yerlesti(y->kareler[i])) << i;
    for (int i = kare + 1; i < kare + 4; i++) t->kare[i].sonraki = -1;
    auto kesik = kur(t.get(), 0);
    EXPECT_EQ(y->nokta_sayisi, kesik->nokta_sayisi);
    EXPECT_GT(y->nokta_sayisi, 100);
}

TEST(YabanSeridi, BesinciSeritYok) {
    // Three more one-square strips make five on the classic board: the one
    // whose fork comes last on the ring is not built and marks the overflow.
    auto t = tahta_kopyasi(0, 0);
    const int yeni = t->kare_sayisi;
    t->kare_sayisi += 3;
    tek_kareli_serit(t.get(), 1, yeni, 3);
    tek_kareli_serit(t.get(), 12, yeni + 1, 14);
    tek_kareli_serit(t.get(), 22, yeni + 2, 23);
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    EXPECT_TRUE(y->tasti);
    const int catallar[4] = {1, 5, 12, 19};
    for (int s = 0; s < 4; s++) EXPECT_EQ(y->seritler[s].catal, catallar[s]) << s;
    EXPECT_TRUE(yer_yerlesti(y->kareler[yeni]));
    EXPECT_TRUE(yer_yerlesti(y->kareler[yeni + 1]));
    EXPECT_FALSE(yer_yerlesti(y->kareler[yeni + 2]));
    EXPECT_EQ(y->kare_seridi[yeni + 2], -1);
}

TEST(YabanSeridi, DonguluSeritKurulmaz) {
    // A strip whose squares loop among themselves never rejoins the ring: it
    // is skipped (no hang), and the next strip keeps its own number.
    auto t = tahta_kopyasi(0, 0);
    const int ilk = t->kare[5].dal;
    t->kare[ilk + 3].sonraki = ilk;
    auto y = kur(t.get(), 0);
    ASSERT_NE(y->tanim, nullptr);
    EXPECT_EQ(y->seritler[0].nokta_sayisi, 0);
    EXPECT_EQ(y->seritler[1].catal, 19);
    for (int i = ilk; i < ilk + 4; i++) EXPECT_FALSE(yer_yerlesti(y->kareler[i])) << i;
    EXPECT_FALSE(y->tasti);
}

TEST(YabanSeridi, SeritNoktasi) {
    // Classic strip 0: fork 5 at (-310, 740), squares 28..31, rejoin 10 at (-740, 103.33).
    const KuralDurum d = harita_durumu(0, 0);
    const YerKare* k28 = Yerlesim_Kare(&d, 28);
    const YerKare* k31 = Yerlesim_Kare(&d, 31);
    struct {
        int kimden, kime;
        float t;
        float x, y;
    } tablo[] = {
        {5, 28, 0.0f, -310, 740},          {5, 28, -3.0f, -310, 740},    {5, 28, 1.0f, k28->x, k28->y},
        {31, 10, 1.0f, -740, 103.333f},    {31, 10, 7.0f, -740, 103.333f}, {10, 31, 0.0f, -740, 103.333f},
        {10, 31, 1.0f, k31->x, k31->y},    {28, 5, 1.0f, -310, 740},      {28, 29, 0.0f, k28->x, k28->y},
        {28, 28 + 1, 0.5f, -570.134f, 1030},
    };
    for (const auto& b : tablo) {
        SCOPED_TRACE(::testing::Message() << b.kimden << "->" << b.kime << " t " << b.t);
        float x = 0, y = 0;
        ASSERT_EQ(Yerlesim_SeritNoktasi(&d, b.kimden, b.kime, b.t, &x, &y), 1);
        EXPECT_NEAR(x, b.x, 0.02f);
        EXPECT_NEAR(y, b.y, 0.02f);
    }
    // Squares that share no strip: none.
    const int yok[][2] = {{5, 5}, {4, 28}, {28, 33}, {0, 1}, {-1, 28}, {28, 77}, {36, 28}, {33, 10}};
    for (const auto& b : yok) {
        float x = 0, y = 0;
        EXPECT_EQ(Yerlesim_SeritNoktasi(&d, b[0], b[1], 0.5f, &x, &y), 0) << b[0] << "->" << b[1];
    }
}

TEST(YabanSeridi, AdimEgriyiIzler) {
    // Squares 29 and 30 sit either side of the track's bottom-left corner: a
    // step between them follows the arc, well off the straight chord.
    const KuralDurum d = harita_durumu(0, 0);
    const YerKare* a = Yerlesim_Kare(&d, 29);
    const YerKare* b = Yerlesim_Kare(&d, 30);
    const YerOlcu* o = Yerlesim_Olcu(&d);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        float x, y;
        ASSERT_EQ(Yerlesim_SeritNoktasi(&d, 29, 30, t, &x, &y), 1);
        EXPECT_NEAR(iz_uzakligi(o, x, y), 0.0f, 0.05f) << t;
        // distance from the chord a-b
        const float cx = b->x - a->x, cy = b->y - a->y;
        const float uzak = std::fabs((x - a->x) * cy - (y - a->y) * cx) / std::sqrt(cx * cx + cy * cy);
        EXPECT_GT(uzak, 20.0f) << t;
    }
}

TEST(YolNoktalari, HaritalarinNoktalari) {
    // On every map the dots keep clear of every square; each gate leads into
    // its arm with the same number of dots.
    struct {
        int harita, varyant, kapi_basina;
    } tablo[] = {{0, 0, 3}, {0, 1, 3}, {1, 0, 3}, {1, 1, 3}, {2, 0, 1}};
    for (const auto& b : tablo) {
        SCOPED_TRACE(b.harita * 10 + b.varyant);
        const KuralDurum d = harita_durumu(b.harita, b.varyant);
        const Yerlesim* y = yerlesim(&d);
        int32_t n = 0, kn = 0;
        const float* yol = Yerlesim_YolNoktalari(&d, 0, &n);
        const float* kapi = Yerlesim_YolNoktalari(&d, 1, &kn);
        EXPECT_GT(n, 100);
        EXPECT_EQ(kn, 4 * b.kapi_basina);
        for (int i = 0; i < y->kare_sayisi; i++) {
            for (int k = 0; k < n; k++)
                EXPECT_FALSE(kare_icinde(y->kareler[i], yol[2 * k], yol[2 * k + 1])) << "square " << i << " dot " << k;
            for (int k = 0; k < kn; k++)
                EXPECT_FALSE(kare_icinde(y->kareler[i], kapi[2 * k], kapi[2 * k + 1])) << "square " << i << " gate dot " << k;
        }
    }
}

TEST(YolNoktalari, DoluListe) {
    // A board with far more links than dots fit: the list stops full and
    // marks the overflow instead of writing past its end.
    auto t = tahta_kopyasi(1, 0);
    for (int i = 0; i < t->kare_sayisi; i++)
        if (t->kare[i].kat != 0 && t->kare[i].kat != 3) t->kare[i].dal = t->merkez;
    auto y = kur(t.get(), 1);
    ASSERT_NE(y->tanim, nullptr);
    EXPECT_EQ(y->nokta_sayisi, YER_NOKTA);
    EXPECT_TRUE(y->tasti);
}
