// The bot: its random word, its choices at the edges, what it may see, and whole bot matches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/rules/kural.h"
#include "tests/rules/kural_oynatici.h"

namespace {

// Builds a match through the test player helper and records a test failure if setup fails; the
// state is returned either way, so the caller carries on with whatever was filled in.
KuralDurum yeni_mac(int harita, int varyant, int oyuncu, uint32_t tohum) {
  KuralDurum d{};
  EXPECT_TRUE(KuralOynatici_Yeni(&d, harita, varyant, oyuncu, tohum));
  return d;
}

// Outcome of one bot-only match: commands applied, the state digest at the end, whether the
// finished phase was reached, and the round it stopped at.
struct BotMaci {
  int komut = 0;
  uint64_t ozet = 0;
  bool bitti = false;
  int raunt = 0;
};

// Plays the state it was given by value, so the caller's state stays untouched and can be
// replayed. Each seat keeps its own random word, seeded as tohum*7+seat: seed 3 gives seat 0 the
// word 21 and seat 2 the word 23. The bot draws only from the word of the seat whose turn it is,
// so the same state and seed give the same match.
BotMaci bot_maci(KuralDurum d, uint64_t tohum, int puanla) {
  uint64_t kelime[KURAL_AZAMI_OYUNCU];
  for (int s = 0; s < KURAL_AZAMI_OYUNCU; s++) kelime[s] = tohum * 7 + (uint64_t)s;
  BotMaci r;
  // The 40000-command cap stops a match that never ends from hanging the test; bitti then stays
  // false.
  while (d.evre != KURAL_EVRE_BITTI && r.komut < 40000) {
    int s = Kural_KimOynar(&d);
    KuralKomut k;
    Bot_Sec(&k, &d, s, puanla, &kelime[s]);
    // A result of 1 from Kural_Uygula is reported as a rejection, but the command is still counted
    // and the loop goes on.
    EXPECT_NE(Kural_Uygula(&d, &k, nullptr), 1) << "rejected bot command";
    r.komut++;
    if (d.evre == KURAL_EVRE_BITTI) break;
  }
  r.bitti = d.evre == KURAL_EVRE_BITTI;
  r.raunt = d.raunt;
  r.ozet = Kural_Ozet(&d);
  return r;
}

}  // namespace

// A zero word does not stay zero: one call leaves the constant below in it, and the output is the
// new word times the multiplier, wrapping modulo 2^64. The rest rebuilds the 12, 25, 27 shift
// steps by hand and expects the next call to land on the same word.
TEST(Bot, RandomWordIsXorshift64Star) {
  uint64_t x = 0;
  uint64_t cikti = Bot_Cek(&x);
  EXPECT_EQ(x, 0x03F721DFFE39B342ull);
  EXPECT_EQ(cikti, 0x03F721DFFE39B342ull * 0x2545F4914F6CDD1Dull);
  uint64_t y = x;
  y ^= y >> 12;
  y ^= y << 25;
  y ^= y >> 27;
  Bot_Cek(&x);
  EXPECT_EQ(x, y);
}

// In the finished phase, and with no state at all, the bot returns its command pointer holding a
// turn-end command for the asked seat with a = 0, b = -1, c = 0, and it leaves the random word
// unchanged.
TEST(Bot, NoLegalCommandEndsTheTurnWithoutADraw) {
  KuralDurum d = yeni_mac(0, 0, 3, 5);
  d.evre = KURAL_EVRE_BITTI;
  uint64_t x = 1234;
  KuralKomut k{};
  EXPECT_EQ(Bot_Sec(&k, &d, 1, 1, &x), &k);
  EXPECT_EQ(k.tur, KURAL_KOMUT_TUR_BITIR);
  EXPECT_EQ(k.oyuncu, 1);
  EXPECT_EQ(k.a, 0);
  EXPECT_EQ(k.b, -1);
  EXPECT_EQ(k.c, 0);
  EXPECT_EQ(x, 1234u);
  Bot_Sec(&k, nullptr, 2, 1, &x);  // no state: the same neutral answer
  EXPECT_EQ(k.tur, KURAL_KOMUT_TUR_BITIR);
  EXPECT_EQ(x, 1234u);
}

// In random play (puanla 0) the bot lists legal commands from the seat's own view and draws once.
// The index is ((output >> 32) * n) >> 32, which scales the high 32 bits into 0..n-1 without a
// modulo: high bits 0x80000000 with n = 6 pick index 3.
TEST(Bot, RandomChoiceDrawsOnceUnlessThereIsOneCommand) {
  KuralDurum d = yeni_mac(1, 0, 4, 11);
  int s = Kural_KimOynar(&d);
  KuralDurum g;
  Kural_Gorus(&d, s, &g);
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  int n = Kural_Gecerli(&g, liste, KURAL_LISTE_KAPASITE);
  ASSERT_GT(n, 1);
  uint64_t x = 99, y = 99;
  uint64_t cikti = Bot_Cek(&y);
  KuralKomut k;
  Bot_Sec(&k, &d, s, 0, &x);
  EXPECT_EQ(x, y);
  EXPECT_EQ(std::memcmp(&k, &liste[((cikti >> 32) * (uint64_t)n) >> 32], sizeof k), 0);

  // A decision with one option: that option, no draw.
  d.evre = KURAL_EVRE_KARAR;
  // A hand-full decision with one option: the bot must pick option 0 without drawing, so x stays
  // 99.
  d.karar_turu = KURAL_KARAR_EL_DOLU;
  d.karar_oyuncusu = (uint8_t)s;
  d.secenek_sayisi = 1;
  d.secenek[0] = 3;
  x = 99;
  Bot_Sec(&k, &d, s, 0, &x);
  EXPECT_EQ(x, 99u);
  EXPECT_EQ(k.tur, KURAL_KOMUT_SEC);
  EXPECT_EQ(k.a, 0);
}

// In scoring mode each legal command costs one draw, so the word after Bot_Sec must equal n calls
// from the same start. The gate decision with two options must cost four draws, two per option.
TEST(Bot, ScoringDrawsOncePerCommandAndTwiceForGateOptions) {
  KuralDurum d = yeni_mac(0, 0, 2, 3);
  int s = Kural_KimOynar(&d);
  KuralDurum g;
  Kural_Gorus(&d, s, &g);
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  int n = Kural_Gecerli(&g, liste, KURAL_LISTE_KAPASITE);
  uint64_t x = 5, y = 5;
  for (int i = 0; i < n; i++) Bot_Cek(&y);
  KuralKomut k;
  Bot_Sec(&k, &d, s, 1, &x);
  EXPECT_EQ(x, y);

  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_KAPI;
  d.karar_oyuncusu = (uint8_t)s;
  d.secenek_sayisi = 2;
  d.secenek[0] = 1;
  d.secenek[1] = 0;
  x = y = 5;
  for (int i = 0; i < 4; i++) Bot_Cek(&y);
  Bot_Sec(&k, &d, s, 1, &x);
  EXPECT_EQ(x, y);
  EXPECT_EQ(k.tur, KURAL_KOMUT_SEC);
}

// Jitter is the top two bits of each draw (0..3). With equal scores the second option wins only
// when its jitter is strictly higher, so ties keep index 0; seeds 1..199 are checked.
TEST(Bot, EqualScoresKeepTheFirstUnlessJitterIsHigher) {
  // Two altar options of equal score (cap below 20 and both values attributes: 0 each).
  KuralDurum d = yeni_mac(0, 0, 2, 3);
  int s = 0;
  d.oyuncu[s].tavan_kaybi = 20;  // cap below 20
  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_SUNAK;
  d.karar_oyuncusu = (uint8_t)s;
  d.secenek_sayisi = 2;
  d.secenek[0] = 1;
  d.secenek[1] = 2;
  for (uint64_t tohum = 1; tohum < 200; tohum++) {
    uint64_t x = tohum, y = tohum;
    int j0 = (int)(Bot_Cek(&y) >> 62), j1 = (int)(Bot_Cek(&y) >> 62);
    KuralKomut k;
    Bot_Sec(&k, &d, s, 1, &x);
    EXPECT_EQ(k.a, j1 > j0 ? 1 : 0) << tohum;
  }
}

TEST(Bot, SeesOnlyItsOwnView) {
  // Other seats' hands and unopened squares must not change the choice.
  for (uint32_t tohum = 1; tohum <= 40; tohum++) {
    // The board cycles through 0..2 with the seed, and the match is advanced tohum % 17 bot
    // commands, up to 16.
    KuralDurum d = yeni_mac(tohum % 3, 0, 4, tohum);
    uint64_t w = tohum;
    // Advance a little so the match is not at its very start.
    for (int i = 0; i < (int)(tohum % 17) && d.evre != KURAL_EVRE_BITTI; i++) {
      KuralKomut k;
      int s = Kural_KimOynar(&d);
      Bot_Sec(&k, &d, s, 1, &w);
      ASSERT_EQ(Kural_Uygula(&d, &k, nullptr) != 1, true);
    }
    if (d.evre == KURAL_EVRE_BITTI) continue;
    int s = Kural_KimOynar(&d);
    // The copy differs only in what the seat may not see: other seats' hands are overwritten with
    // card values 1..15, unopened squares get another kind, and the random state is flipped. The
    // test expects identical command bytes and the same word from both calls.
    KuralDurum baska = d;
    for (int k = 0; k < d.oyuncu_sayisi; k++)
      if (k != s)
        for (int i = 0; i < baska.oyuncu[k].el_sayisi; i++) baska.oyuncu[k].el[i] = (uint8_t)(1 + (i + k) % 15);
    int kare_sayisi = Kural_KareSayisi(&d);
    for (int i = 0; i < kare_sayisi; i++)
      if (!baska.acik[i]) baska.kare_turu[i] = (uint8_t)(tohum % 24);
    baska.rastgele ^= 0x5555;
    uint64_t x = tohum, y = tohum;
    KuralKomut a, b;
    Bot_Sec(&a, &d, s, 1, &x);
    Bot_Sec(&b, &baska, s, 1, &y);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << tohum;
    EXPECT_EQ(x, y);
  }
}

// For every board, both variants and 2..6 seats, a scoring match must end within the configured
// round limit, and a replay from the same state and seed must give the same digest and command
// count. The seed is harita*100+varyant*10+oyuncu: board 2, variant 1 with 4 seats gives 214.
TEST(Bot, WholeMatchesOnEveryBoardEndWithinTheRoundLimitAndReplay) {
  for (int harita = 0; harita < 3; harita++)
    for (int varyant = 0; varyant < 2; varyant++)
      for (int oyuncu = 2; oyuncu <= 6; oyuncu++) {
        uint32_t tohum = (uint32_t)(harita * 100 + varyant * 10 + oyuncu);
        KuralDurum d = yeni_mac(harita, varyant, oyuncu, tohum);
        BotMaci a = bot_maci(d, tohum, 1);
        ASSERT_TRUE(a.bitti) << harita << " " << varyant << " " << oyuncu;
        EXPECT_LE(a.raunt, d.ayar.tur_siniri);
        BotMaci b = bot_maci(d, tohum, 1);
        EXPECT_EQ(a.ozet, b.ozet);
        EXPECT_EQ(a.komut, b.komut);
      }
  // Random bot play too.
  for (int harita = 0; harita < 3; harita++) {
    // Random play is checked only with six seats, seed 77 and variant 0.
    KuralDurum d = yeni_mac(harita, 0, 6, 77);
    BotMaci a = bot_maci(d, 77, 0);
    ASSERT_TRUE(a.bitti);
    EXPECT_EQ(a.ozet, bot_maci(d, 77, 0).ozet);
  }
}

// Finds a ring square with five plain steps ahead, makes every square open and empty, and gives
// the seat a rolled move of 5 with an empty hand, so the only choice left is where to stop.
TEST(Bot, ShorterWalkOnlyWhenItsSquareIsClearlyBetter) {
  KuralDurum d = yeni_mac(0, 0, 2, 21);
  int s = d.sira;
  int halka = Kural_HalkaSayisi(&d);
  // A ring square with five plain steps ahead.
  int bas = -1;
  for (int i = 0; i < halka && bas < 0; i++) {
    int k = i, adim = 0;
    // A negative result means there is no plain step ahead. Each step calls Kural_IleriAdim twice,
    // once to test and once to move.
    while (adim < 5 && Kural_IleriAdim(&d, s, k) >= 0) {
      k = Kural_IleriAdim(&d, s, k);
      adim++;
    }
    if (adim == 5) bas = i;
  }
  ASSERT_GE(bas, 0);
  int kare_sayisi = Kural_KareSayisi(&d);
  for (int i = 0; i < kare_sayisi; i++) {
    d.kare_turu[i] = KURAL_KARE_BOS;
    d.acik[i] = 1;
  }
  KuralOyuncu& p = d.oyuncu[s];
  p.konum = {-1, bas};
  p.el_sayisi = 0;
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 5;
  // iki is the square two steps past bas. On a walk command, b = 2 means stop there and b = -1
  // means the whole walk.
  int iki = Kural_IleriAdim(&d, s, Kural_IleriAdim(&d, s, bas));
  for (uint64_t tohum = 1; tohum <= 20; tohum++) {
    // Every square worth the same: the whole walk.
    d.kare_turu[iki] = KURAL_KARE_BOS;
    uint64_t x = tohum;
    KuralKomut k;
    Bot_Sec(&k, &d, s, 1, &x);
    EXPECT_EQ(k.tur, KURAL_KOMUT_YURU);
    EXPECT_EQ(k.b, -1) << tohum;
    // Gold two steps ahead (6 against 0, a gain of 4 after the margin): stop there.
    d.kare_turu[iki] = KURAL_KARE_ALTIN;
    x = tohum;
    Bot_Sec(&k, &d, s, 1, &x);
    EXPECT_EQ(k.tur, KURAL_KOMUT_YURU);
    EXPECT_EQ(k.b, 2) << tohum;
    // A bridge two steps ahead is worth less: the whole walk again.
    d.kare_turu[iki] = KURAL_KARE_KOPRU;
    x = tohum;
    Bot_Sec(&k, &d, s, 1, &x);
    EXPECT_EQ(k.b, -1) << tohum;
  }
}
