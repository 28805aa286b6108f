// Starting matches: seeds, the seat count clamp, bad heroes, the map switch,
// the bots' random states and the seats whose view is shown.
#include <gtest/gtest.h>

#include <climits>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/match/mac.h"
#include "match_fixture.h"

TEST(TableSeeds, NextSeedsAndBotStates) {
    EXPECT_EQ(Masa_SonrakiTohum(1), 1015568748u);
    EXPECT_EQ(Masa_SonrakiTohum(1015568748u), 1586005467u);
    EXPECT_EQ(Masa_SonrakiTohum(0), 1013904223u);
    // The published splitmix64 of 0 (seat -1 leaves the mixed word at 0).
    EXPECT_EQ(Masa_BotTohumu(0, -1), 0xe220a8397b1dcdafull);
    // The seed shifted left by 8 keeps a 32-bit seed's high bits apart.
    EXPECT_NE(Masa_BotTohumu(UINT32_MAX, 0), Masa_BotTohumu(UINT32_MAX >> 1, 0));
}

TEST(TableNewMatch, RestartAdvancesTheSeedAndLogsTheStart) {
    BareTable t;
    LogCapture log;
    t.m->tohum = 1;
    t.m->oyuncu_sayisi = 2;
    t.m->botlar[1] = 1;
    masa_yeniden(t.m);
    EXPECT_EQ(t.m->tohum, 1015568748u);
    masa_yeniden(t.m);
    EXPECT_EQ(t.m->tohum, 1586005467u);
    EXPECT_EQ(t.m->kip, MASA_KIP_OYUN);
    EXPECT_EQ(log.Count("0 Masa: Oyun başladı: 2 oyuncu, tohum 1586005467."), 1);
    // The log ring was emptied and holds only the new start, shown at once.
    EXPECT_EQ(t.m->gunluk_sayisi, 1);
    EXPECT_STREQ(t.m->gunluk[0], "Oyun başladı: 2 oyuncu, tohum 1586005467.");
    EXPECT_EQ(t.m->gunluk_gecikme[0], 0);
    for (int k = 0; k < MASA_KOLTUK; k++) EXPECT_EQ(t.m->bot_rastgele[k], Masa_BotTohumu(1586005467u, k));
    EXPECT_EQ(t.m->durum.tohum, 1586005467u);
}

TEST(TableNewMatch, SeatsShownAndFallbacks) {
    struct Case {
        const char* name;
        int32_t seats;
        uint8_t bots[4];
        uint8_t autopilot, lobby;
        uint8_t hero2;  // hero byte of the third seat
        int32_t want_mode, want_seats, want_hand, want_view;
    };
    const Case cases[] = {
        {"one human", 2, {0, 1, 1, 1}, 0, 0, 0, MASA_KIP_OYUN, 2, 0, 0},
        {"six seats become two", 6, {1, 0, 1, 1}, 0, 0, 0, MASA_KIP_OYUN, 2, 1, 1},
        {"one seat becomes two", 1, {0, 1, 1, 1}, 0, 0, 0, MASA_KIP_OYUN, 2, 0, 0},
        {"two humans share the screen", 3, {1, 0, 0, 1}, 0, 0, 0, MASA_KIP_OYUN, 3, 1, -1},
        {"no human", 4, {1, 1, 1, 1}, 0, 0, 0, MASA_KIP_OYUN, 4, 0, 0},
        {"autopilot shows seat 0", 4, {0, 0, 0, 0}, 1, 0, 0, MASA_KIP_OYUN, 4, 0, 0},
        {"bad hero: setup screen", 3, {0, 1, 1, 1}, 0, 0, 2, MASA_KIP_KURULUM, 3, -2, -2},
        {"bad hero from the lobby", 3, {0, 1, 1, 1}, 0, 1, 255, MASA_KIP_LOBI, 3, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareTable t;
        LogCapture log;
        t.m->tohum = UINT32_MAX;
        t.m->oyuncu_sayisi = c.seats;
        memcpy(t.m->botlar, c.bots, 4);
        t.m->kahramanlar[1] = 1;
        t.m->kahramanlar[2] = c.hero2;
        t.m->otopilot = c.autopilot;
        t.m->lobi_acik = c.lobby;
        t.m->lobi_basliyor = 1;
        masa_yeni_oyun(t.m);
        EXPECT_EQ(t.m->kip, c.want_mode);
        EXPECT_EQ(t.m->oyuncu_sayisi, c.want_seats);
        if (c.want_mode == MASA_KIP_OYUN) {
            EXPECT_EQ(t.m->durum.oyuncu_sayisi, c.want_seats);
            EXPECT_EQ(t.m->el_koltugu, c.want_hand);
            EXPECT_EQ(t.m->gorus_koltugu, c.want_view);
            EXPECT_EQ(t.m->son_insan, -1);
            EXPECT_EQ(t.m->afis_sayaci, 3.2f);
        } else {
            EXPECT_EQ(log.Count("2 Masa: yeni oyun kurulamadı (3 oyuncu)"), 1);
            EXPECT_EQ(t.m->lobi_basliyor, 0);
        }
    }
}

TEST(TableNewMatch, MapComesFromTheSwitch) {
    struct Case {
        const char* value;  // null: not set
        int want;
    };
    const Case cases[] = {{nullptr, 1}, {"0", 0}, {"2", 2}, {"1", 1}, {"02", 1}, {"klasik", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        BareTable t;
        if (c.value) setenv("QND_HARITA", c.value, 1);
        t.m->oyuncu_sayisi = 2;
        masa_yeni_oyun(t.m);
        ASSERT_EQ(t.m->kip, MASA_KIP_OYUN);
        EXPECT_EQ(t.m->durum.ayar.harita, c.want);
    }
}

TEST(TableBot, IllegalChoiceFallsBackToTheFirstLegalCommand) {
    BareTable t;
    LogCapture log;
    t.m->oyuncu_sayisi = 2;
    t.m->tohum = 3;
    masa_yeni_oyun(t.m);
    ASSERT_EQ(t.m->kip, MASA_KIP_OYUN);
    int seat = Kural_KimOynar(&t.m->durum);
    KuralKomut legal[KURAL_LISTE_KAPASITE];
    ASSERT_GT(Kural_Gecerli(&t.m->durum, legal, KURAL_LISTE_KAPASITE), 0);
    // Ending the turn before the roll, and a command for the wrong seat.
    const KuralKomut bad[] = {{KURAL_KOMUT_TUR_BITIR, int8_t(seat), 0, 0, 0},
                              {KURAL_KOMUT_ZAR, int8_t(1 - seat), 0, 0, 0},
                              {200, int8_t(seat), 0, 0, 0}};
    for (KuralKomut k : bad) {
        ASSERT_FALSE(Kural_GecerliMi(&t.m->durum, &k));
        ASSERT_EQ(Masa_BotKomutu(&t.m->durum, seat, &k), 1);
        EXPECT_EQ(memcmp(&k, &legal[0], sizeof k), 0);
    }
    char want[128];
    snprintf(want, sizeof want, "1 Masa: botun komutu geçersiz (%d. oyuncu, tür 8); ilk geçerli komut oynanır",
             seat + 1);
    EXPECT_EQ(log.Count(want), 1);
    EXPECT_EQ(log.Count("Masa: botun komutu geçersiz"), 3);
    // A legal choice stays as it is and logs nothing.
    KuralKomut good = legal[0];
    EXPECT_EQ(Masa_BotKomutu(&t.m->durum, seat, &good), 1);
    EXPECT_EQ(log.Count("Masa: botun komutu geçersiz"), 3);
    // With the match over there is nothing to play instead.
    t.m->durum.evre = KURAL_EVRE_BITTI;
    KuralKomut none = bad[0];
    EXPECT_EQ(Masa_BotKomutu(&t.m->durum, seat, &none), 0);
}
