#include <gtest/gtest.h>

#include "tests/rules/kural_oynatici.h"

TEST(KuralSelfPlay, Smoke) {
  for (int harita = 0; harita < 3; harita++)
    for (int oyuncu = 2; oyuncu <= 6; oyuncu += 2)
      for (uint32_t tohum = 1; tohum <= 20; tohum++) {
        KuralDurum d;
        ASSERT_TRUE(KuralOynatici_Yeni(&d, harita, tohum & 1, oyuncu, tohum));
        KuralOyunSonucu r = KuralOynatici_Oyna(&d, tohum * 77, nullptr, 100000);
        EXPECT_EQ(r.reddedilen, 0);
        EXPECT_EQ(r.bitti, 1) << harita << " " << oyuncu << " " << tohum << " cmds " << r.komut_sayisi;
      }
}
