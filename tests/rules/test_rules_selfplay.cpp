// Random seeded matches played to the end, replay determinism and golden digests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/rules/kural_oynatici.h"

// The four nested loops play 3 maps × 2 variants × 5 seat counts (2 to 6) × 70 seeds, which is
// 2100 matches, the total checked at the end.
TEST(KuralSelfPlay, ThousandsOfRandomMatchesEndLegally) {
  int oyun = 0;
  long komut = 0;
  for (int harita = 0; harita < 3; harita++)
    for (int varyant = 0; varyant < 2; varyant++)
      for (int oyuncu = 2; oyuncu <= 6; oyuncu++)
        for (uint32_t tohum = 1; tohum <= 70; tohum++) {
          KuralDurum d;
          // The setup seed is the loop seed times 2654435761, wrapping in 32 bits. Play below uses
          // tohum * 31 + oyuncu, so the setup and play seeds differ for the same match.
          ASSERT_TRUE(KuralOynatici_Yeni(&d, harita, varyant, oyuncu, tohum * 2654435761u));
          // This is a separate generator state for the probes, advanced only through
          // KuralOynatici_Cek, so the random illegal commands draw from their own stream and not
          // from the match's seed.
          uint64_t bozuk = tohum;
          int adim = 0;
          KuralOyunSonucu r = KuralOynatici_Oyna(
              &d, tohum * 31 + oyuncu, nullptr, 20000,
              [&](const KuralDurum& s, const KuralKomut&, const KuralOlayListesi& l) {
                ASSERT_LE(l.sayi, KURAL_AZAMI_OLAY);
                ASSERT_LE(s.raunt, 60);
                // Now and then: a random command that is not legal must leave the state untouched.
                if (++adim % 7 != 0) return;
                if (adim % 21 == 0) {
                  ASSERT_EQ(Kural_DurumGecerli(&s), 1);
                }
                uint64_t x = KuralOynatici_Cek(&bozuk);
                // The command kind x % 11 covers 0 to 10. The seat byte (x >> 8) % 8 - 1 covers -1
                // to 6, so it falls outside the seat range on both sides. The remaining fields
                // take raw bytes of x.
                KuralKomut k{(uint8_t)(x % 11), (int8_t)((x >> 8) % 8 - 1), (int8_t)(x >> 16),
                             (int8_t)(x >> 24), (int8_t)(x >> 32)};
                // Legal draws are skipped, so only commands the rules refuse reach the copy below.
                if (Kural_GecerliMi(&s, &k)) return;
                KuralDurum kopya = s;
                KuralOlayListesi bos;
                // A return of 1 means the command was refused. The copy must stay byte-identical
                // to s, and the event list must be empty.
                ASSERT_EQ(Kural_Uygula(&kopya, &k, &bos), 1);
                ASSERT_EQ(bos.sayi, 0);
                ASSERT_EQ(std::memcmp(&kopya, &s, sizeof s), 0);
              });
          // No command chosen by the player was refused during the whole match.
          ASSERT_EQ(r.reddedilen, 0);
          ASSERT_EQ(r.bitti, 1) << harita << " " << varyant << " " << oyuncu << " " << tohum;
          // A fresh record holds 255 in kazanan, so a value below the seat count shows that a
          // winner was set.
          ASSERT_LT(d.kazanan, d.oyuncu_sayisi);
          ASSERT_EQ(Kural_DurumGecerli(&d), 1);
          // Once the match is over, even ending the turn of the seat in sira must be refused.
          KuralKomut sonra{KURAL_KOMUT_TUR_BITIR, (int8_t)d.sira, 0, -1, 0};
          ASSERT_EQ(Kural_Uygula(&d, &sonra, nullptr), 1);
          oyun++;
          komut += r.komut_sayisi;
        }
  EXPECT_EQ(oyun, 2100);
  EXPECT_GT(komut, 100000);
}

TEST(KuralSelfPlay, ReplayGivesTheSameStateAndDigest) {
  for (uint32_t tohum = 1; tohum <= 10; tohum++) {
    KuralDurum a;
    ASSERT_TRUE(KuralOynatici_Yeni(&a, tohum % 3, 0, 2 + tohum % 5, tohum));
    KuralDurum baslangic = a;
    std::vector<KuralKomut> komutlar;
    KuralOyunSonucu r = KuralOynatici_Oyna(&a, tohum, &komutlar, 100000);
    KuralDurum b = baslangic;
    for (const KuralKomut& k : komutlar) ASSERT_NE(Kural_Uygula(&b, &k, nullptr), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(Kural_Ozet(&b), r.ozet);
  }
}

// Golden digests: a change here means matches replay differently than before.
TEST(KuralSelfPlay, GoldenDigests) {
  struct {
    int harita, varyant, oyuncu;
    uint32_t tohum;
    int komut;
    uint64_t ozet;
  } altin[] = {
#include "tests/rules/kural_altin_ozetler.inc"
  };
  for (auto& g : altin) {
    KuralDurum d;
    ASSERT_TRUE(KuralOynatici_Yeni(&d, g.harita, g.varyant, g.oyuncu, g.tohum));
    KuralOyunSonucu r = KuralOynatici_Oyna(&d, g.tohum, nullptr, 100000);
    if (std::getenv("KURAL_ALTIN_YAZ"))
      std::printf("    {%d, %d, %d, %uu, %d, 0x%016llXull},\n", g.harita, g.varyant, g.oyuncu, g.tohum,
                  r.komut_sayisi, (unsigned long long)r.ozet);
    EXPECT_EQ(r.komut_sayisi, g.komut) << g.tohum;
    EXPECT_EQ(r.ozet, g.ozet) << g.tohum;
  }
}
