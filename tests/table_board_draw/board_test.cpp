// The board's squares in the plain and painted looks: names and their fade
// with the zoom, the painted tiles' bands and empty marks, trap marks, hover
// tips, and what a broken board still draws.
#include <cstring>
#include <string>

#include "game/rules/kural_metin.h"
#include "game/table/board_draw/boyali.h"
#include "game/table/board_draw/tahta_ciz.h"
#include "tests/table_board_draw/board_fixture.h"

using TahtaCizim = TahtaTest;

// Cut names are checked by comparing their last three bytes with this marker, so it must stay
// exactly three bytes long.
static const std::string UC_NOKTA = "\xE2\x80\xA6";

TEST_F(TahtaCizim, NamesFadeInBetweenDAndDPlusEOfTheCamerasZoom) {
    // Each case sets the middle camera step and the zoom, and expects the name strength to rise
    // linearly from 0 at d to 1 at d + e. For example, with middle 0.5 the comments give d =
    // 0.3136 and e = 0.1764, so a zoom of 0.3136 + 0.0882 is halfway and gives 0.5.
    struct Durum {
        float orta, olcek, guc;
    } durumlar[] = {
        {0.0f, 0.2f, 0.0f},                           // whole-board step: hidden
        {0.0f, 0.34496f, 0.0f},                       // d without measured steps
        {0.0f, 0.34496f + 0.19404f / 2, 0.5f},
        {0.0f, 0.34496f + 0.19404f, 1.0f},
        {0.0f, 2.0f, 1.0f},
        {0.5f, 0.3136f, 0.0f},                        // f = 0.49, d = 0.3136, e = 0.1764
        {0.5f, 0.3136f + 0.0882f, 0.5f},
        {1.0f, 0.35f, 0.0f},                          // f = 0.55: d capped at 0.35, e = 0.2
        {1.0f, 0.45f, 0.5f},
    };
    for (const Durum& d : durumlar) {
        // Only the middle step changes between cases, because d and e are derived from it; the
        // other camera steps stay as they were set up.
        masa->kamera_kademeleri[1] = d.orta;
        masa->kamera_olcek = d.olcek;
        EXPECT_NEAR(Tahta_YaziGucu(masa.get()), d.guc, 1e-4f) << "middle " << d.orta << " zoom " << d.olcek;
    }

    // In the plain look a hidden name draws no text at the names' layer.
    Bak(true);
    // Layer 14 holds names. With strength 0 this square draws no text there, and with strength 1
    // it draws some.
    masa->gorus.kare_turu[1] = KURAL_KARE_ALTIN;
    kare_ciz(&tahta, masa.get(), 1, 0.0f, false, false);
    EXPECT_EQ(Katmanda(14), 0);
    kare_ciz(&tahta, masa.get(), 1, 1.0f, false, false);
    EXPECT_GT(Katmanda(14), 0);
}

TEST_F(TahtaCizim, EmptyKindIsNamedOnARingCornerAndOnlyMarkedOnASide) {
    masa->gorus.kare_turu[0] = KURAL_KARE_BOS;  // a corner
    masa->gorus.kare_turu[1] = KURAL_KARE_BOS;  // a side square
    // These asserts pin the layout's assumption that square 0 is a corner and square 1 is not, so
    // a layout change stops the test here instead of checking the wrong case.
    ASSERT_TRUE(Yerlesim_Kose(&masa->gorus, 0));
    ASSERT_FALSE(Yerlesim_Kose(&masa->gorus, 1));

    Boyali_Kare(&tahta, masa.get(), 0, KURAL_KARE_BOS, 1.0f, false);
    EXPECT_GT(Katmanda(14), 0) << "the corner's name";
    // The empty mark is one quad drawn with the ring texture at layer 12.
    EXPECT_EQ(Dokuyla(Ciz_HalkaDokusu(), 12), 1) << "the empty mark";

    // The list is cleared so the counts below see only the side square's quads.
    ClearList();
    Boyali_Kare(&tahta, masa.get(), 1, KURAL_KARE_BOS, 1.0f, false);
    EXPECT_EQ(Katmanda(14), 0) << "no name on a side square";
    EXPECT_EQ(Katmanda(13), 0) << "no icon";
    EXPECT_EQ(Katmanda(12), 1) << "only the faint ring";
    EXPECT_EQ(Dokuyla(Ciz_HalkaDokusu(), 12), 1);
}

TEST_F(TahtaCizim, ALongNameShrinksToAtMost72PercentThenIsCut) {
    struct Durum {
        const char* ad;
        float sinir;
        bool kesik;
    } durumlar[] = {
        {"Altın", 200, false},          // fits: unchanged
        {"Kayıp Tüccar", 0, false},     // sinir filled in below: shrinks without a cut
        {"Kayıp Tüccar Lanetli Kare Kayıp Tüccar", 60, true},
    };
    const float boyut = 20;
    // The limit is 85% of the name's natural width, so the size must shrink to 0.85 of 20 (17).
    // That stays above the 0.72 floor, so no cut is needed.
    durumlar[1].sinir = 0.85f * Ciz_YaziEni(&tahta, 1, "Kayıp Tüccar", boyut);
    for (const Durum& d : durumlar) {
        char ad[64];
        // The name is copied into a writable 64-byte buffer because Boyali_AdSigdir may cut it in
        // place.
        snprintf(ad, sizeof ad, "%s", d.ad);
        float en = Ciz_YaziEni(&tahta, 1, ad, boyut);
        float yeni = Boyali_AdSigdir(&tahta, ad, sizeof ad, boyut, d.sinir);
        SCOPED_TRACE(d.ad);
        // A name that already fits keeps its size exactly.
        if (en <= d.sinir) {
            EXPECT_EQ(yeni, boyut);
        } else {
            // The new size is the ratio limit / width, floored at 0.72. For example, if the long
            // name were 300 wide at size 20, the ratio 0.2 would be raised to 0.72, giving 14.4.
            // It would then still be too wide and would have to be cut.
            EXPECT_NEAR(yeni, boyut * std::max(d.sinir / en, 0.72f), 1e-3f);
            EXPECT_GE(yeni, 0.72f * boyut - 1e-3f);
        }
        std::string s = ad;
        // The cut marker must appear exactly in the cases marked as cut.
        EXPECT_EQ(s.size() >= 3 && s.substr(s.size() - 3) == UC_NOKTA, d.kesik) << s;
        // Whichever path was taken, the final text at the new size must fit the limit, with half a
        // unit of slack for rounding.
        EXPECT_LE(Ciz_YaziEni(&tahta, 1, ad, yeni), d.sinir + 0.5f) << s;
    }
}

TEST_F(TahtaCizim, HoverTipsNameGatesByLetterAndUnopenedSquaresAsFog) {
    Bak(true);
    char aciklama[192];
    for (int kol = 0; kol < 4; kol++) {
        // Each of the four arms must have a gate square; kol 0..3 becomes the letters A..D in the
        // tip.
        int kare = Kural_KapiKaresi(&masa->gorus, kol);
        ASSERT_GE(kare, 0);
        masa->gorus.kare_turu[kare] = KURAL_KARE_KAPI;
        FareUstunde(kare);
        // The tip is emptied first so that a stale tip from an earlier draw cannot pass the check.
        tip[0] = 0;
        kare_ciz(&tahta, masa.get(), kare, 1.0f, false, false);
        Kural_TahtaKareAciklama(&masa->gorus, kare, aciklama, sizeof aciklama);
        std::string beklenen = std::string(Kural_KareAdi(KURAL_KARE_KAPI)) + " " + char('A' + kol) + ": " + aciklama;
        // The tip is cut to the tip buffer's size minus one, leaving room for the terminator.
        EXPECT_EQ(std::string(tip), beklenen.substr(0, CIZ_IPUCU_BOYU - 1));
    }
    masa->gorus.kare_turu[3] = KURAL_KARE_SISLI;
    FareUstunde(3);
    tip[0] = 0;
    kare_ciz(&tahta, masa.get(), 3, 1.0f, false, false);
    Kural_TahtaKareAciklama(&masa->gorus, 3, aciklama, sizeof aciklama);
    // A fog square's tip uses a fixed prefix instead of the kind's name.
    EXPECT_EQ(std::string(tip), std::string("Sisli kare: ") + aciklama);
    // The pointer elsewhere sets no tip.
    FareYok();
    tip[0] = 0;
    kare_ciz(&tahta, masa.get(), 3, 1.0f, false, false);
    EXPECT_STREQ(tip, "");
}

TEST_F(TahtaCizim, TwoTrapsOnOneSquareDrawTheLaterOwnerOverTheEarlier) {
    Bak(true);
    KuralDurum& g = masa->gorus;
    g.kare_turu[2] = KURAL_KARE_ALTIN;
    // The count of 3 includes one trap placed on square 400, which must be skipped without any
    // mark.
    g.tuzak_sayisi = 3;
    g.tuzak[0] = KuralTuzak{{-1, 2}, 0, {}};
    g.tuzak[1] = KuralTuzak{{-1, 2}, 1, {}};
    g.tuzak[2] = KuralTuzak{{-1, 400}, 0, {}};  // off the board: nothing for it
    kare_ciz(&tahta, masa.get(), 2, 1.0f, false, false);
    std::vector<std::pair<float, std::vector<float>>> kutular;  // box left, colour
    for (int i = 0; i < EntryCount(); i++)
        if (Entry(i).order_in_layer == 12)
            for (int k = 0; k < Entry(i).count; k++) {
                float b[4];
                Box(Row(i, k), b);
                // b[0] is the quad's left edge; the four colour floats are kept so the marks can
                // be told apart by owner.
                kutular.push_back({b[0], std::vector<float>(Row(i, k).color, Row(i, k).color + 4)});
            }
    // Only the two on-board traps leave a layer-12 mark.
    ASSERT_EQ(kutular.size(), 2u);
    // Both marks share a left edge, so they sit in the same spot. Draw order (seat 0, then seat 1)
    // decides which one shows on top.
    EXPECT_FLOAT_EQ(kutular[0].first, kutular[1].first);
    float r0[4], r1[4];
    Renk_Oyuncu(r0, 0);
    Renk_Oyuncu(r1, 1);
    EXPECT_FLOAT_EQ(kutular[0].second[0], r0[0]);
    EXPECT_FLOAT_EQ(kutular[1].second[0], r1[0]);
    // The later mark is drawn with alpha 0.9.
    EXPECT_FLOAT_EQ(kutular[1].second[3], 0.9f);
}

TEST_F(TahtaCizim, PlainBoardDrawsEveryPlacedSquareFaceAndItsKindBand) {
    Bak(true);
    masa->kamera_olcek = 1;
    Tahta_Ciz(&tahta, masa.get());
    // Square faces are counted at layer 10 by summing each entry's quad count.
    int n = Kural_KareSayisi(&masa->gorus), yuzler = 0;
    for (int i = 0; i < EntryCount(); i++)
        if (Entry(i).order_in_layer == 10) yuzler += Entry(i).count;
    int yerlesik = 0;
    for (int i = 0; i < n; i++) yerlesik += Yerlesim_Kare(&masa->gorus, i) != nullptr;
    // Requiring more than 70 placed squares keeps an empty layout from passing the equality below.
    EXPECT_GT(yerlesik, 70);
    EXPECT_EQ(yuzler, yerlesik);
    EXPECT_GT(Katmanda(7), 0) << "path dots";
    EXPECT_GT(Katmanda(2), 0) << "plate";
}

TEST_F(TahtaCizim, ABrokenBoardDrawsWhatItCanWithoutCrashing) {
    // Both the plain and the painted look must survive the same broken input.
    for (bool gri : {true, false}) {
        Bak(gri);
        // A map the layout does not know: no squares, no measures, no dots.
        masa->gorus.ayar.harita = 7;
        masa->varis_sayisi = 1;
        masa->varislar[0] = KuralVaris{0, 0, 0, 2, 2, {1, 2}};
        masa->varis_yas = 2;
        ClearList();
        Tahta_Ciz(&tahta, masa.get());
        // Only the listed layers are checked as empty.
        for (int katman : {1, 2, 3, 4, 5, 6, 7, 10, 11, 13, 15, 17}) EXPECT_EQ(Katmanda(katman), 0) << katman;
        masa->gorus.ayar.harita = 0;

        // Out-of-range squares, traps and arrivals are skipped.
        masa->gorus.tuzak_sayisi = 200;
        for (KuralTuzak& t : masa->gorus.tuzak) t = KuralTuzak{{-1, 999}, 9, {}};
        masa->varis_sayisi = 4;
        // The four arrivals mix an out-of-range path square, out-of-range fields, all zeros and a
        // one-step path to square 4. The checks below expect a badge and exactly one step count
        // from them.
        masa->varislar[0] = KuralVaris{0, 0, 0, 2, 2, {1, 999}};
        masa->varislar[1] = KuralVaris{0, -5, 0, 99, 2, {}};
        masa->varislar[2] = KuralVaris{0, 0, 0, 0, 0, {}};
        masa->varislar[3] = KuralVaris{0, 0, 0, 1, 1, {4}};
        ClearList();
        Tahta_Ciz(&tahta, masa.get());
        // The indices -1, 5000 and 223 are all off the board; drawing them must not crash.
        kare_ciz(&tahta, masa.get(), -1, 1, !gri, false);
        kare_ciz(&tahta, masa.get(), 5000, 1, !gri, false);
        Boyali_Kare(&tahta, masa.get(), 223, 0, 1, false);
        EXPECT_GT(Katmanda(17), 0) << "the sound arrival still gets its badge";
        EXPECT_EQ(Katmanda(18), 1) << "one step count";
        // Resetting the trap count keeps the next pass's unknown-map check free of the 200 bad
        // traps.
        masa->gorus.tuzak_sayisi = 0;
    }
}
