// The top strip's texts, the clock warning, the banner and the dice.
#include <string>

#include "game/rules/kural_metin.h"
#include "game/table/frame/oyun_karesi.h"
#include "game/table/panels/serit.h"
#include "game/table/panels/zar.h"
#include "tests/table_board_draw/board_fixture.h"

using Paneller = TahtaTest;

// The returned name is copied into a std::string on return, before the stack buffer goes away.
static std::string Ad(const KuralDurum* g, int koltuk) {
    char ad[64];
    return Kural_OyuncuAdi(g, koltuk, ad, sizeof ad);
}

TEST_F(Paneller, TheTitleTellsWhoseTurnItIs) {
    char yazi[160];
    const KuralDurum* g = &masa->gorus;
    struct Durum {
        uint8_t bot0, bot1, otopilot, uzak1;
        int koltuk;
        std::string beklenen;
    } durumlar[] = {
        {0, 0, 0, 0, 1, "Sıra: " + Ad(g, 1)},               // two people at one screen
        {0, 1, 0, 0, 0, "Senin sıran · " + Ad(g, 0)},       // one person against a bot
        {0, 1, 0, 0, 1, Ad(g, 1) + " oynuyor (bot)"},
        {0, 0, 1, 0, 0, Ad(g, 0) + " oynuyor (bot)"},       // the autopilot plays every seat
        {0, 1, 0, 1, 1, "Sıra: Ayşe · " + Ad(g, 1)},        // a remote person
    };
    for (const Durum& d : durumlar) {
        // A site display name on a seat that is not remote marks this player's own seat.
        snprintf(masa->koltuk_adlari[1], sizeof masa->koltuk_adlari[1], "%s", d.uzak1 ? "Ayşe" : "");
        masa->botlar[0] = d.bot0;
        masa->botlar[1] = d.bot1;
        masa->otopilot = d.otopilot;
        masa->uzak_insanlar[1] = d.uzak1;
        Serit_Baslik(masa.get(), d.koltuk, yazi, sizeof yazi);
        EXPECT_EQ(std::string(yazi), d.beklenen);
    }
    // This player's own seat with a site name.
    masa->uzak_insanlar[1] = 0;
    masa->botlar[1] = 0;
    masa->koltuk_adlari[1][0] = 0;
    snprintf(masa->koltuk_adlari[0], sizeof masa->koltuk_adlari[0], "Ben");
    Serit_Baslik(masa.get(), 0, yazi, sizeof yazi);
    EXPECT_EQ(std::string(yazi), "Senin sıran · " + Ad(g, 0));
}

TEST_F(Paneller, TheStatusLineFollowsThePhase) {
    char yazi[160];
    KuralDurum* g = &masa->gorus;
    // Seat 1 is a bot, so the seat-1 rows expect its waiting texts.
    masa->botlar[1] = 1;
    // A movement of 5 supplies the number in the rolled texts.
    g->hareket = 5;
    struct Durum {
        int evre, koltuk, varis;
        const char* beklenen;
    } durumlar[] = {
        {KURAL_EVRE_ATILDI, 0, 2, "5 geldi! Parlayan bir kareye tıkla."},
        {KURAL_EVRE_ATILDI, 0, 0, "5 geldi. Yürü'ye bas."},
        {KURAL_EVRE_ATILDI, 1, 2, "5 attı, yolunu seçiyor…"},
        {KURAL_EVRE_TUR_BASI, 0, 0, "Zar At'a bas. İstersen önce bir kart oyna."},
        {KURAL_EVRE_TUR_BASI, 1, 0, "Hamlesini düşünüyor…"},
        {KURAL_EVRE_YURUDU, 0, 0, "Saldır, kart oyna ya da Sırayı Bitir."},
        {KURAL_EVRE_YURUDU, 1, 0, "Saldırı ya da kart seçiyor…"},
    };
    for (const Durum& d : durumlar) {
        g->evre = uint8_t(d.evre);
        // With 2 arrivals the player is asked to pick a glowing square; with 0 the player is told
        // to press walk.
        masa->varis_sayisi = d.varis;
        Serit_Durum(masa.get(), d.koltuk, yazi, sizeof yazi);
        EXPECT_STREQ(yazi, d.beklenen);
    }
    g->evre = KURAL_EVRE_TUR_BASI;
    // Lane 2 at turn start selects the inside-the-strip text.
    g->oyuncu[0].konum.serit = 2;
    Serit_Durum(masa.get(), 0, yazi, sizeof yazi);
    EXPECT_STREQ(yazi, "İçeridesin: Zar At ile ilerle ya da Geri Çekil.");
    // A rolling die comes first.
    masa->zar_yuz = 6;
    masa->zar_yasi = 0.1f;
    // A die that is still rolling overrides every other status text.
    Serit_Durum(masa.get(), 0, yazi, sizeof yazi);
    EXPECT_STREQ(yazi, "Zar atılıyor…");
}

TEST_F(Paneller, TheClockWarnsOneRoundBeforeItsNextStage) {
    KuralDurum* g = &masa->gorus;
    // Stages begin at rounds 5, 8, 11 and 14, so a warning shows at rounds 4, 7, 10 and 13. Rounds
    // 3, 5, 14 and 20 (past the last stage) give none.
    const uint8_t turlar[4] = {5, 8, 11, 14};
    memcpy(g->ayar.asama_turu, turlar, sizeof turlar);
    struct Durum {
        int raunt;
        bool uyari;
    } durumlar[] = {{3, false}, {4, true}, {5, false}, {7, true}, {13, true}, {14, false}, {20, false}};
    for (const Durum& d : durumlar) {
        g->raunt = uint16_t(d.raunt);
        EXPECT_EQ(Serit_SaatGelecekTur(g), d.uyari) << "round " << d.raunt;
    }
}

TEST_F(Paneller, TheStripsHelpButtonFlipsHelpAndTheBannerShowsOnlyWithText) {
    OyunKaresi k{};
    k.ekran = c;
    // A click at (1198, 38) lands on the strip's help button.
    k.ekran.fare_x = 1198;
    k.ekran.fare_y = 38;
    k.ekran.tik = 1;
    Panel_Serit(masa.get(), &k);
    EXPECT_EQ(masa->yardim_acik, 1);
    EXPECT_EQ(masa->arayuz_sayisi, 1);
    EXPECT_GT(Katmanda(64), 0) << "title, status and round";

    ClearList();
    // A running counter with empty text draws nothing.
    masa->afis_sayaci = 1;
    masa->afis[0] = 0;
    Panel_SaatAfisi(masa.get(), &k);
    EXPECT_EQ(EntryCount(), 0);
    snprintf(masa->afis, sizeof masa->afis, "Haraç başladı.");
    // Counters of -0.1 and 3.2 both lie outside the banner's showing window.
    for (float a : {-0.1f, 3.2f}) {
        masa->afis_sayaci = a;
        Panel_SaatAfisi(masa.get(), &k);
        EXPECT_EQ(EntryCount(), 0) << a;
    }
    masa->afis_sayaci = 1;
    Panel_SaatAfisi(masa.get(), &k);
    EXPECT_GT(Katmanda(164), 0);
}

TEST_F(Paneller, ANatural20AlwaysSucceedsAndANatural1AlwaysFails) {
    struct Durum {
        int dogal, toplam, gereken;
        const char* alt;
        bool tuttu;
    } durumlar[] = {
        {20, 20, 25, "d20: 20 · gereken 25 · Tuttu!", true},
        {1, 9, 5, "d20: 1 + 8 = 9 · gereken 5 · Tutmadı", false},
        {12, 10, 10, "d20: 12 - 2 = 10 · gereken 10 · Tuttu!", true},
        {9, 9, 10, "d20: 9 · gereken 10 · Tutmadı", false},
    };
    // An age of 1.0 shows the check die settled.
    masa->d20_yasi = 1.0f;
    for (const Durum& d : durumlar) {
        masa->d20 = d.dogal;
        masa->d20_toplam = d.toplam;
        masa->d20_gereken = d.gereken;
        ZarGorunum z;
        ASSERT_EQ(Zar_Gorunum(masa.get(), &z), 1);
        EXPECT_TRUE(z.d20);
        EXPECT_EQ(z.sayi, d.dogal);
        EXPECT_STREQ(z.alt, d.alt);
        // The result colour is compared on its green channel only.
        EXPECT_FLOAT_EQ(z.renk[1], d.tuttu ? RENK_IYI[1] : RENK_KOTU[1]);
    }
    // Drawn: the die's frame in the result's colour.
    OyunKaresi k{};
    k.ekran = c;
    // The last case failed, so the frame is expected in the failure colour.
    Panel_Zar(masa.get(), &k);
    ASSERT_GT(Katmanda(171), 0);
    for (int i = 0; i < EntryCount(); i++) {
        if (Entry(i).order_in_layer == 171) {
            EXPECT_FLOAT_EQ(Row(i).color[0], RENK_KOTU[0]);
        }
    }
}

TEST_F(Paneller, TheMoreRecentDieShowsForItsOneAndAHalfSeconds) {
    masa->zar_yuz = 6;
    masa->zar_sonuc = 4;
    masa->d20 = 15;
    masa->d20_toplam = 15;
    masa->d20_gereken = 10;
    struct Durum {
        float zar, d20;
        int gosterilen;  // 0 none, 1 movement die, 2 check die
    } durumlar[] = {
        {0.5f, 0.2f, 2}, {0.2f, 0.5f, 1}, {-0.3f, 0.6f, 2},  // a delayed die never hides the other
        {0.6f, -0.3f, 1}, {1.7f, 1.8f, 0}, {1.69f, 1.8f, 1}, {0.4f, 0.4f, 2},
    };
    for (const Durum& d : durumlar) {
        masa->zar_yasi = d.zar;
        masa->d20_yasi = d.d20;
        ZarGorunum z;
        int var = Zar_Gorunum(masa.get(), &z);
        EXPECT_EQ(var ? (z.d20 ? 2 : 1) : 0, d.gosterilen) << d.zar << " " << d.d20;
    }
    // Tumbling, then settled with its caption.
    ZarGorunum z;
    // Setting d20 to 0 removes the check die, so only the movement die can show.
    masa->d20 = 0;
    masa->zar_yasi = 0.1f;
    ASSERT_EQ(Zar_Gorunum(masa.get(), &z), 1);
    EXPECT_TRUE(z.yuvarlaniyor);
    // The expected tumbling face works out to 3.
    EXPECT_EQ(z.sayi, (2 * 7) % 6 + 1);
    EXPECT_STREQ(z.alt, "Zar atılıyor…");
    // A tumbling die is drawn with an edge of 69.92; a settled one uses 76.
    EXPECT_FLOAT_EQ(z.kenar, 69.92f);
    masa->zar_yasi = 1.0f;
    ASSERT_EQ(Zar_Gorunum(masa.get(), &z), 1);
    // Once settled, the die shows the result 4, not the face value 6.
    EXPECT_EQ(z.sayi, 4);
    EXPECT_STREQ(z.alt, "Hareket zarı (d6)");
    EXPECT_FLOAT_EQ(z.kenar, 76);
    EXPECT_FLOAT_EQ(z.guc, 1);
}
