// New match, random numbers, applying commands, walking, squares, combat, cards and the economy.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/rules/kural_ic.h"
#include "tests/rules/kural_oynatici.h"

namespace {

// Builds a fresh match from the default settings, overriding only the map and the clock flag, with
// heroes alternating 0 and 1 by seat. A failed Kural_Yeni is reported through EXPECT rather than
// ASSERT, so the state is still returned and the test goes on.
KuralDurum yeni(int harita = 0, int oyuncu = 2, uint32_t tohum = 7, bool saat = true) {
  KuralAyar a;
  Kural_VarsayilanAyar(&a);
  a.harita = (uint8_t)harita;
  a.saat_acik = saat;
  uint8_t h[6] = {0, 1, 0, 1, 0, 1};
  KuralDurum d;
  EXPECT_EQ(Kural_Yeni(&d, &a, tohum, oyuncu, h), 1);
  return d;
}

// Takes the command by value so tests can pass brace-initialised temporaries; Kural_Uygula itself
// wants a pointer.
int uygula(KuralDurum* d, KuralKomut k, KuralOlayListesi* l) { return Kural_Uygula(d, &k, l); }

// Counts the events of one type in the list; the comparison adds 1 for each match and 0 otherwise.
int say(const KuralOlayListesi& l, int tur) {
  int n = 0;
  for (int i = 0; i < l.sayi; i++) n += l.olay[i].tur == tur;
  return n;
}

// Returns the kacinci-th match, counting from zero, or null when there are fewer matches. With
// kacinci 1, the first match sees 1 and decrements it to 0; the second match sees 0 and is
// returned.
const KuralOlay* bul(const KuralOlayListesi& l, int tur, int kacinci = 0) {
  for (int i = 0; i < l.sayi; i++)
    if (l.olay[i].tur == tur && kacinci-- == 0) return &l.olay[i];
  return nullptr;
}

// Finds a generator state whose next draws give exactly the wanted bounded values.
void zar_ayarla(KuralDurum* d, std::vector<std::pair<int, int>> cekimler) {  // (n, value 0..n-1)
  // Tries generator seeds ic_splitmix64(1), ic_splitmix64(2), and so on, until one seed yields
  // every wanted draw in order. The loop has no bound, and each extra wanted draw makes the search
  // longer.
  for (uint64_t aday = 1;; aday++) {
    // Each trial runs on a copy, so a rejected candidate leaves d's generator and the rest of its
    // state untouched.
    KuralDurum x = *d;
    x.rastgele = ic_splitmix64(aday);
    bool tamam = true;
    for (auto& c : cekimler)
      if (ic_sinirli(&x, c.first) != c.second) {
        tamam = false;
        break;
      }
    if (tamam) {
      // Only the generator field is written back, so the caller's test set-up stays as it was.
      d->rastgele = ic_splitmix64(aday);
      return;
    }
  }
}

}  // namespace

// The first ic_splitmix64 value is pinned to a fixed constant, which catches any change to the
// mixing.
TEST(KuralRastgele, GeneratorAndDraws) {
  EXPECT_EQ(ic_splitmix64(0), 0xE220A8397B1DCDAFull);
  KuralDurum d{};
  d.rastgele = 0;
  EXPECT_EQ(ic_cek(&d), 0u);  // state 0 outputs 0 and steps by the increment
  EXPECT_EQ(d.rastgele, 1442695040888963407ull);
  uint64_t once = d.rastgele;
  EXPECT_EQ(ic_zar(&d, 1), 1);
  EXPECT_EQ(ic_zarlar(&d, 3, 1), 3);
  EXPECT_EQ(ic_zarlar(&d, 0, 6), 0);
  EXPECT_EQ(d.rastgele, once);
  ic_d20(&d, 1);
  KuralDurum e{};
  e.rastgele = 0;
  ic_cek(&e);
  ic_cek(&e);
  ic_cek(&e);
  EXPECT_EQ(d.rastgele, e.rastgele);
  // A thousand six-sided rolls must all fall in 1..6.
  for (int i = 0; i < 1000; i++) {
    int z = ic_zar(&d, 6);
    ASSERT_GE(z, 1);
    ASSERT_LE(z, 6);
  }
}

TEST(KuralYeni, RefusalsAndDeterminism) {
  uint8_t h[6] = {0, 1, 0, 1, 0, 1};
  KuralDurum d;
  std::memset(&d, 0xAB, sizeof d);
  KuralDurum once = d;
  KuralAyar a;
  Kural_VarsayilanAyar(&a);
  a.harita = 3;
  EXPECT_EQ(Kural_Yeni(&d, nullptr, 1, 1, h), 0);
  EXPECT_EQ(Kural_Yeni(&d, nullptr, 1, 7, h), 0);
  // Map 3 is refused; the tests use maps 0 to 2.
  EXPECT_EQ(Kural_Yeni(&d, &a, 1, 2, h), 0);
  EXPECT_EQ(Kural_Yeni(&d, nullptr, 1, 2, nullptr), 0);
  uint8_t kotu[2] = {0, 2};
  // Hero value 2 is refused; only 0 and 1 appear elsewhere.
  EXPECT_EQ(Kural_Yeni(&d, nullptr, 1, 2, kotu), 0);
  EXPECT_EQ(Kural_Yeni(nullptr, nullptr, 1, 2, h), 0);
  EXPECT_EQ(std::memcmp(&d, &once, sizeof d), 0);

  // The same seed and arguments must give byte-identical states.
  KuralDurum x, y, z;
  ASSERT_EQ(Kural_Yeni(&x, nullptr, 1234, 3, h), 1);
  ASSERT_EQ(Kural_Yeni(&y, nullptr, 1234, 3, h), 1);
  EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
  // Kural_YeniGenis keeps the same tohum but produces a different generator state. A seed of 2^32
  // + 5 stores tohum 5, so only the low 32 bits are kept.
  ASSERT_EQ(Kural_YeniGenis(&z, nullptr, 1234, 3, h), 1);
  EXPECT_EQ(z.tohum, 1234u);
  EXPECT_NE(z.rastgele, x.rastgele);
  ASSERT_EQ(Kural_YeniGenis(&z, nullptr, 0x100000000ull + 5, 3, h), 1);
  EXPECT_EQ(z.tohum, 5u);
}

// Seat 0 starts with 4 cards and the others with 3, so deck 0 loses 3n + 1 cards. For n = 4 that
// is 30 - 13 = 17 left. Decks 1 to 3 are untouched by dealing.
TEST(KuralYeni, HandsDecksAndHiddenSquares) {
  for (int n = 2; n <= 6; n++) {
    KuralDurum d = yeni(0, n, 40 + n);
    EXPECT_EQ(d.oyuncu[0].el_sayisi, 4);
    for (int s = 1; s < n; s++) EXPECT_EQ(d.oyuncu[s].el_sayisi, 3);
    EXPECT_EQ(d.deste[0].cekme_sayisi, 30 - 3 * n - 1);
    EXPECT_EQ(d.deste[1].cekme_sayisi, 14);
    EXPECT_EQ(d.deste[2].cekme_sayisi, 10);
    EXPECT_EQ(d.deste[3].cekme_sayisi, 12);
    EXPECT_EQ(d.evre, KURAL_EVRE_TUR_BASI);
    EXPECT_EQ(d.raunt, 1);
    EXPECT_EQ(d.baslayan_tur, 1);
    for (int s = 0; s < n; s++) {
      EXPECT_EQ(d.oyuncu[s].altin, 10);
      EXPECT_EQ(d.oyuncu[s].can, Kural_Kahraman(d.oyuncu[s].kahraman)->can);
    }
  }
  // For each map and each of the four arms, square j of arm k sits at kol_tabani + k *
  // kol_uzunlugu + j. Non-fog squares start open. Fog squares start hidden with a hidden type of
  // 12..18, and are bucketed by whether kat is 2.
  for (int harita = 0; harita < 3; harita++) {
    KuralDurum d = yeni(harita, 2, 99);
    const KuralTahta* t = Kural_Tahta(&d);
    for (int k = 0; k < 4; k++) {
      int kullanilan[2] = {0, 0};
      int sayac[2][19] = {};
      for (int j = 0; j < t->kol_uzunlugu; j++) {
        int q = t->kol_tabani + k * t->kol_uzunlugu + j;
        if (t->kare[q].tur != KURAL_KARE_SISLI) {
          EXPECT_EQ(d.acik[q], 1);
          continue;
        }
        EXPECT_EQ(d.acik[q], 0);
        ASSERT_GE(d.kare_turu[q], 12);
        ASSERT_LE(d.kare_turu[q], 18);
        int f = t->kare[q].kat == 2;
        kullanilan[f]++;
        sayac[f][d.kare_turu[q]]++;
      }
      // The pool rounds 2 * sis_azami up to a multiple of 8. For example, sis_azami 7 gives (14 +
      // 7) / 8 * 8 = 16, so type 12 may appear at most 4 times per bucket and types 13..18 at most
      // twice.
      int havuz = ((2 * t->sis_azami + 7) / 8) * 8;
      for (int f = 0; f < 2; f++) {
        EXPECT_LE(sayac[f][12], 2 * havuz / 8);
        for (int c = 13; c <= 18; c++) EXPECT_LE(sayac[f][c], havuz / 8);
      }
      // On map 0 each arm has exactly 4 fog squares off kat 2 and 3 on it.
      if (harita == 0) {
        EXPECT_EQ(kullanilan[0], 4);
        EXPECT_EQ(kullanilan[1], 3);
      }
    }
  }
}

// Asking for 20 cards caps each hand at 12. The 30-card deck then splits as 12 + 12 + 6 across
// draw and discard piles. With six seats, seats are filled in order, 12, 12, 6, then nothing,
// which leaves deck 0 and its discards empty.
TEST(KuralYeni, LargeStartingHandsReshuffleWhileDealing) {
  KuralAyar a;
  Kural_VarsayilanAyar(&a);
  a.baslangic_el = 20;
  uint8_t h[6] = {0, 1, 0, 1, 0, 1};
  KuralDurum d;
  ASSERT_EQ(Kural_Yeni(&d, &a, 5, 2, h), 1);
  EXPECT_EQ(d.oyuncu[0].el_sayisi, 12);
  EXPECT_EQ(d.oyuncu[1].el_sayisi, 12);
  EXPECT_EQ(d.deste[0].cekme_sayisi + d.deste[0].atik_sayisi, 6);
  ASSERT_EQ(Kural_Yeni(&d, &a, 5, 6, h), 1);
  EXPECT_EQ(d.oyuncu[0].el_sayisi, 12);
  EXPECT_EQ(d.oyuncu[1].el_sayisi, 12);
  EXPECT_EQ(d.oyuncu[2].el_sayisi, 6);
  for (int s = 3; s < 6; s++) EXPECT_EQ(d.oyuncu[s].el_sayisi, 0);
  EXPECT_EQ(d.deste[0].cekme_sayisi + d.deste[0].atik_sayisi, 0);
}

// For hero 1 the ZAR event carries a 6, and its b is the movement stored in hareket.
TEST(KuralUygula, RollsAndTwoDice) {
  KuralDurum d = yeni();
  d.oyuncu[0].kahraman = 1;
  KuralOlayListesi l;
  EXPECT_EQ(uygula(&d, {0, 0, 0, -1, 0}, &l), 0);
  const KuralOlay* z = bul(l, KURAL_OLAY_ZAR);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->a, 6);
  EXPECT_EQ(z->b, d.hareket);
  EXPECT_EQ(d.evre, KURAL_EVRE_ATILDI);

  // A seat placed at arm 0, square 38, with the default hero gets a ZAR event with a equal to 4
  // instead.
  d = yeni();
  d.oyuncu[0].konum = KuralKonum{0, 38};
  EXPECT_EQ(uygula(&d, {0, 0, 0, -1, 0}, &l), 0);
  EXPECT_EQ(bul(l, KURAL_OLAY_ZAR)->a, 4);

  // With iki_zar set, two ZAR events come out and a KESTIRME_ZAR decision offers both results.
  // Choosing option 1 takes the second roll as the movement.
  d = yeni();
  d.iki_zar = 1;
  EXPECT_EQ(uygula(&d, {0, 0, 0, -1, 0}, &l), 0);
  ASSERT_EQ(say(l, KURAL_OLAY_ZAR), 2);
  EXPECT_EQ(d.karar_turu, KURAL_KARAR_KESTIRME_ZAR);
  EXPECT_EQ(d.secenek[0], bul(l, KURAL_OLAY_ZAR, 0)->b);
  EXPECT_EQ(d.secenek[1], bul(l, KURAL_OLAY_ZAR, 1)->b);
  int ikinci = d.secenek[1];
  EXPECT_EQ(uygula(&d, {7, 0, 1, -1, 0}, &l), 0);
  EXPECT_EQ(d.hareket, ikinci);
  EXPECT_EQ(d.evre, KURAL_EVRE_ATILDI);
}

TEST(KuralUygula, HandLimitWrongSeatAndAfterTheEnd) {
  // Eight cards at the end of a turn open the EL_DOLU decision. Its six options are the distinct
  // cards {1, 2, 5, 6, 7, 9}.
  KuralDurum d = yeni(0, 3);
  d.evre = KURAL_EVRE_YURUDU;
  KuralOynatici_ElVer(&d, 0, {1, 1, 2, 5, 6, 7, 9, 9});
  KuralOlayListesi l;
  EXPECT_EQ(uygula(&d, {8, 0, 0, -1, 0}, &l), 0);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_EL_DOLU);
  EXPECT_EQ(d.secenek_sayisi, 6);  // each different card once, in first-appearance order
  EXPECT_EQ(d.secenek[0], 1);
  EXPECT_EQ(d.secenek[5], 9);
  // One discard leaves seven cards, so the decision repeats. A second discard brings the hand to
  // six, after which the turn passes to seat 1 and the counter reads 2.
  EXPECT_EQ(uygula(&d, {7, 0, 0, -1, 0}, &l), 0);
  EXPECT_EQ(say(l, KURAL_OLAY_KART_AT), 1);
  EXPECT_EQ(d.karar_turu, KURAL_KARAR_EL_DOLU);
  EXPECT_EQ(uygula(&d, {7, 0, 5, -1, 0}, &l), 0);
  EXPECT_EQ(d.oyuncu[0].el_sayisi, 6);
  EXPECT_EQ(d.sira, 1);
  EXPECT_EQ(d.istatistik.el_siniri_atilan, 2);
  ASSERT_NE(bul(l, KURAL_OLAY_TUR), nullptr);

  // Setting sayi to 5 proves that a rejected command (result 1) clears the event list. Seat 0
  // acting out of turn is rejected.
  l.sayi = 5;
  EXPECT_EQ(uygula(&d, {0, 0, 0, -1, 0}, &l), 1);
  EXPECT_EQ(l.sayi, 0);
  // Once the match is over, even the seat whose turn it is gets rejected.
  d.evre = KURAL_EVRE_BITTI;
  EXPECT_EQ(uygula(&d, {0, 1, 0, -1, 0}, &l), 1);
  EXPECT_EQ(l.sayi, 0);
}

TEST(KuralUygula, RoundLimitTieBreak) {
  // The cases show the tie-break order. Highest can wins first, then tp, then altin, then the
  // lowest seat. In case 1 seats 1 and 2 tie on 25 and all else, so seat 1 wins. In case 4
  // everything ties, so seat 0 wins.
  struct {
    int can[3], tp[3], altin[3], kazanan;
  } durumlar[] = {
      {{20, 25, 25}, {0, 0, 0}, {0, 0, 0}, 1},
      {{20, 20, 20}, {1, 3, 3}, {0, 0, 0}, 1},
      {{20, 20, 20}, {3, 3, 3}, {1, 2, 5}, 2},
      {{20, 20, 20}, {3, 3, 3}, {5, 5, 5}, 0},
  };
  for (auto& c : durumlar) {
    // The clock is off so no clock events sit between RAUNT and KAZANDI. The last seat ending
    // round 59 reaches round 60, which returns 2 and decides the winner.
    KuralDurum d = yeni(0, 3, 1, false);
    d.raunt = 59;
    d.sira = 2;
    d.evre = KURAL_EVRE_YURUDU;
    KuralOynatici_ElVer(&d, 2, {1});
    for (int s = 0; s < 3; s++) {
      d.oyuncu[s].can = (int16_t)c.can[s];
      d.oyuncu[s].tp = (int16_t)c.tp[s];
      d.oyuncu[s].altin = (int16_t)c.altin[s];
    }
    KuralOlayListesi l;
    EXPECT_EQ(uygula(&d, {8, 2, 0, -1, 0}, &l), 2);
    EXPECT_EQ(d.kazanan, c.kazanan);
    ASSERT_GE(l.sayi, 2);
    EXPECT_EQ(l.olay[0].tur, KURAL_OLAY_RAUNT);
    EXPECT_EQ(l.olay[0].a, 60);
    EXPECT_EQ(l.olay[l.sayi - 1].tur, KURAL_OLAY_KAZANDI);
    EXPECT_EQ(l.olay[l.sayi - 1].h, c.kazanan);
  }
}

TEST(KuralUygula, ClockEventsAtStageRounds) {
  int saat_olaylari = 0;
  // Twenty self-play matches are run. Every RAUNT event for rounds 8, 12, 16 or 20, and no other
  // round, must be followed at once by a SAAT event whose b repeats the round.
  for (uint32_t t = 1; t <= 20; t++) {
    KuralDurum d;
    ASSERT_TRUE(KuralOynatici_Yeni(&d, 0, 0, 3, t));
    KuralOynatici_Oyna(&d, t, nullptr, 100000, [&](const KuralDurum&, const KuralKomut&, const KuralOlayListesi& l) {
      for (int i = 0; i < l.sayi; i++) {
        if (l.olay[i].tur != KURAL_OLAY_RAUNT) continue;
        int r = l.olay[i].a;
        bool asama = r == 8 || r == 12 || r == 16 || r == 20;
        bool saat = i + 1 < l.sayi && l.olay[i + 1].tur == KURAL_OLAY_SAAT;
        // ASSERT inside the lambda returns only from that call; the match goes on.
        ASSERT_EQ(asama, saat) << "round " << r;
        if (saat) {
          saat_olaylari++;
          ASSERT_EQ(l.olay[i + 1].b, r);
        }
      }
    });
  }
  // Requiring more than 40 clock events ensures that stage rounds were actually reached across the
  // seeds.
  EXPECT_GT(saat_olaylari, 40);
}

TEST(KuralYuru, GateDecisionForkAndStartIncome) {
  KuralDurum d = yeni();
  // From main square 3 with 2 steps, the walk stops after one step at a KAPI decision with one
  // step left.
  d.oyuncu[0].konum = KuralKonum{-1, 3};
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 2;
  KuralDurum kopya = d;
  KuralOlayListesi l;
  EXPECT_EQ(uygula(&d, {1, 0, 0, -1, 0}, &l), 0);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_KAPI);
  EXPECT_EQ(d.kalan_adim, 1);
  KuralDurum gir = d;
  // Option 0 stays on the main track and finishes at square 5. Option 1 enters arm 0 at square 36
  // and uses up the last step there.
  EXPECT_EQ(uygula(&d, {7, 0, 0, -1, 0}, &l), 0);
  EXPECT_EQ(d.oyuncu[0].konum.kare, 5);
  EXPECT_EQ(d.oyuncu[0].konum.serit, -1);
  EXPECT_EQ(uygula(&gir, {7, 0, 1, -1, 0}, &l), 0);
  EXPECT_EQ(gir.oyuncu[0].konum.serit, 0);
  EXPECT_EQ(gir.oyuncu[0].konum.kare, 36);
  EXPECT_EQ(gir.kalan_adim, 0);
  EXPECT_EQ(bul(l, KURAL_OLAY_KAPI_GIRIS)->b, 36);

  // Arrivals: the gate and the square behind it are both offered, and the choice maps to option 1.
  KuralVaris v[64];
  // Kural_Varislar lists the possible landing paths from the copy taken before walking. The path
  // ending at 36 has adim 1, and Kural_VarisSecimi maps it to option 1 once the decision is open.
  int n = Kural_Varislar(&kopya, v, 64);
  int arm = -1;
  for (int i = 0; i < n; i++)
    if (v[i].yol[v[i].yol_uzunlugu - 1] == 36) arm = i;
  ASSERT_GE(arm, 0);
  EXPECT_EQ(v[arm].adim, 1);
  KuralDurum karar = kopya;
  uygula(&karar, {1, 0, 0, -1, 0}, &l);
  EXPECT_EQ(Kural_VarisSecimi(&karar, &v[arm]), 1);
  // A capacity of 1 still returns 1, and a state already waiting on a decision has no arrivals.
  EXPECT_EQ(Kural_Varislar(&kopya, v, 1), 1);
  EXPECT_EQ(Kural_Varislar(&karar, v, 64), 0);

  // On a fork square with steps left the choice comes before the first step.
  d = yeni();
  // On fork square 5 the CATAL choice comes before any ADIM event. Taking option 28 spends all
  // three steps, 28, 29 and 30.
  d.oyuncu[0].konum = KuralKonum{-1, 5};
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 3;
  EXPECT_EQ(uygula(&d, {1, 0, 0, -1, 0}, &l), 0);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_CATAL);
  EXPECT_EQ(d.secenek[0], 6);
  EXPECT_EQ(d.secenek[1], 28);
  EXPECT_EQ(say(l, KURAL_OLAY_ADIM), 0);
  EXPECT_EQ(uygula(&d, {7, 0, 1, -1, 0}, &l), 0);
  EXPECT_EQ(d.oyuncu[0].konum.kare, 30);
  EXPECT_EQ(d.istatistik.catal_secimi[1], 1);

  // Passing Start pays 6 and a card; stopping on it pays 9; in clock stage 2, 3 and 4.
  for (int asama2 = 0; asama2 < 2; asama2++)
    for (int adim = 2; adim <= 3; adim++) {
      // From square 26, 2 steps stop on Start and 3 steps pass it. Gold rises by 9 or 6, or by 4
      // or 3 when the round is 12. Either way one card is drawn.
      d = yeni();
      if (asama2) d.raunt = 12;
      d.oyuncu[0].konum = KuralKonum{-1, 26};
      d.evre = KURAL_EVRE_ATILDI;
      d.hareket = (uint8_t)adim;
      int altin = d.oyuncu[0].altin, el = d.oyuncu[0].el_sayisi;
      uygula(&d, {1, 0, 0, -1, 0}, &l);
      int beklenen = adim == 2 ? (asama2 ? 4 : 9) : (asama2 ? 3 : 6);
      EXPECT_EQ(d.oyuncu[0].altin - altin, beklenen) << asama2 << " " << adim;
      EXPECT_EQ(d.oyuncu[0].el_sayisi, el + 1);
    }
}

TEST(KuralYuru, WalkingOutGuardianAndRetreat) {
  KuralDurum d = yeni();
  // Four steps with option 1 leave the arm, giving a KAPI_CIKIS event with h 0 and b 11. The seat
  // lands on main square 11 with no steps left.
  d.oyuncu[0].konum = KuralKonum{1, 47};  // arm 1, index 1
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 4;
  KuralOlayListesi l;
  EXPECT_EQ(uygula(&d, {1, 0, 1, -1, 0}, &l), 0);
  const KuralOlay* cikis = bul(l, KURAL_OLAY_KAPI_CIKIS);
  ASSERT_NE(cikis, nullptr);
  EXPECT_EQ(cikis->h, 0);
  EXPECT_EQ(cikis->b, 11);
  EXPECT_EQ(d.oyuncu[0].konum.serit, -1);
  EXPECT_EQ(d.oyuncu[0].konum.kare, 11);
  EXPECT_EQ(d.kalan_adim, 0);

  // The guardian stops a forward walk on its own square.
  d = yeni();
  // Three steps would pass the guardian at 42, but the walk stops there and the guardian fight is
  // counted.
  d.oyuncu[0].konum = KuralKonum{0, 41};  // index 5, the guardian is index 6
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 3;
  uygula(&d, {1, 0, 0, -1, 0}, &l);
  EXPECT_EQ(d.oyuncu[0].konum.kare, 42);
  EXPECT_EQ(d.istatistik.bekci_dovusu[0], 1);

  // Retreat: half the gold won in the arm, half the experience when 2 or more.
  d = yeni();
  // Retreat (command 6) takes back half the arm's gold and experience by integer division.
  // kol_altin 7 costs 3, and kol_tp 5 costs 2, leaving tp 3. The seat goes to main square 4 with
  // exit h 1 and the phase YURUDU.
  d.oyuncu[0].konum = KuralKonum{0, 38};
  d.oyuncu[0].kol_altin = 7;
  d.oyuncu[0].kol_tp = 5;
  d.oyuncu[0].tp = 5;
  int altin = d.oyuncu[0].altin;
  EXPECT_EQ(uygula(&d, {6, 0, 0, -1, 0}, &l), 0);
  EXPECT_EQ(d.oyuncu[0].altin, altin - 3);
  EXPECT_EQ(d.oyuncu[0].tp, 3);
  EXPECT_EQ(d.oyuncu[0].konum.kare, 4);
  EXPECT_EQ(bul(l, KURAL_OLAY_KAPI_CIKIS)->h, 1);
  EXPECT_EQ(d.evre, KURAL_EVRE_YURUDU);
  EXPECT_EQ(d.geri_cekildi, 1);
}

TEST(KuralKare, OncePerPlayerShopsAndBandits) {
  KuralDurum d = yeni();
  KuralOlayListesi l;
  // A taken treasure gives only the square event.
  d.oyuncu[0].konum = KuralKonum{0, 40};
  // Marking the treasure as taken by seat 0 leaves only the KARE event, and the phase returns to
  // donus_evresi.
  d.kare_turu[40] = KURAL_KARE_HAZINE;
  ic_odul_isaretle(&d, 0, 40);
  d.donus_evresi = KURAL_EVRE_YURUDU;
  l.sayi = 0;
  ic_kare_etkisi(&d, &l);
  EXPECT_EQ(l.sayi, 1);
  EXPECT_EQ(l.olay[0].tur, KURAL_OLAY_KARE);
  EXPECT_EQ(d.evre, KURAL_EVRE_YURUDU);

  // A shop where everything is owned clears its places; one where all is too dear has no decision.
  d = yeni();
  d.donus_evresi = KURAL_EVRE_YURUDU;
  d.oyuncu[0].konum = KuralKonum{-1, 5};
  // A seat that owns all four shop items gets no decision, and shop slot 0 is cleared.
  const uint8_t hepsi[4] = {2, 4, 7, 8};
  std::memcpy(d.oyuncu[0].esya, hepsi, 4);
  d.dukkan[0] = 3;
  d.kare_turu[5] = KURAL_KARE_KAYIP_TUCCAR;
  ic_kare_etkisi(&d, &l);
  EXPECT_EQ(d.karar_turu, 0);
  EXPECT_EQ(d.dukkan[0], 0);
  d = yeni();
  d.donus_evresi = KURAL_EVRE_YURUDU;
  d.oyuncu[0].konum = KuralKonum{-1, 5};
  // With 1 gold there is no decision. With 40 gold the DUKKAN decision offers 4 options, the last
  // being 0.
  d.oyuncu[0].altin = 1;
  ic_kare_etkisi(&d, &l);
  EXPECT_EQ(d.karar_turu, 0);
  EXPECT_EQ(d.evre, KURAL_EVRE_YURUDU);
  d.oyuncu[0].altin = 40;
  ic_kare_etkisi(&d, &l);
  EXPECT_EQ(d.karar_turu, KURAL_KARAR_DUKKAN);
  EXPECT_EQ(d.secenek_sayisi, 4);
  EXPECT_EQ(d.secenek[3], 0);

  // "Haydut Baskını": the richest exposed seats lose 4 each; a sheltered richer seat is ignored.
  d = yeni(0, 4);
  // Writing 3 to the last entry of deck 3's draw pile sets the drawn card. The richest exposed
  // seats, 0 and 1 at 7 gold each, drop to 3. Seat 2 is unaffected, and the sheltered seat 3 keeps
  // its 20.
  d.oyuncu[0].altin = 7, d.oyuncu[1].altin = 7, d.oyuncu[2].altin = 3, d.oyuncu[3].altin = 20;
  d.oyuncu[3].siginakta = 1;
  d.deste[3].cekme[d.deste[3].cekme_sayisi - 1] = 3;
  d.oyuncu[0].konum = KuralKonum{-1, 3};
  d.donus_evresi = KURAL_EVRE_YURUDU;
  ic_kare_etkisi(&d, &l);
  EXPECT_EQ(d.oyuncu[0].altin, 3);
  EXPECT_EQ(d.oyuncu[1].altin, 3);
  EXPECT_EQ(d.oyuncu[2].altin, 3);
  EXPECT_EQ(d.oyuncu[3].altin, 20);
}

TEST(KuralKare, HiddenTraps) {
  KuralDurum d = yeni(0, 3);
  KuralOlayListesi l;
  // Seats 1 and 2 each lay a trap on square 7, and seat 0 lays one on square 2.
  d.oyuncu[1].konum = KuralKonum{-1, 7};
  d.oyuncu[2].konum = KuralKonum{-1, 7};
  ic_tuzak_kur(&d, &l, 1);
  ic_tuzak_kur(&d, &l, 2);
  d.oyuncu[0].konum = KuralKonum{-1, 2};
  ic_tuzak_kur(&d, &l, 0);
  ASSERT_EQ(d.tuzak_sayisi, 3);
  // The owner does not spring its own trap; two traps of others both spring.
  d.oyuncu[0].konum = KuralKonum{-1, 7};
  d.oyuncu[0].can = 30;
  l.sayi = 0;
  ic_tuzaklar(&d, &l, 0);
  EXPECT_EQ(say(l, KURAL_OLAY_TUZAGA_DUSTU), 2);
  EXPECT_EQ(d.tuzak_sayisi, 1);
  EXPECT_EQ(d.tuzak[0].sahip, 0);
  d.oyuncu[0].konum = KuralKonum{-1, 2};
  l.sayi = 0;
  ic_tuzaklar(&d, &l, 0);
  EXPECT_EQ(l.sayi, 0);
  // Sixteen traps: another one drops the oldest.
  for (int i = 0; i < 16; i++) {
    d.oyuncu[1].konum = KuralKonum{-1, 10 + i};
    ic_tuzak_kur(&d, &l, 1);
  }
  EXPECT_EQ(d.tuzak_sayisi, 16);
  EXPECT_EQ(d.tuzak[0].konum.kare, 10);
  EXPECT_EQ(d.tuzak[15].konum.kare, 25);
}

TEST(KuralSavas, RollsRerollsAndAttacks) {
  // A natural 20 beats 25; a natural 1 with bonus 30 fails; a failed roll with nothing to reroll still
  // asks with the single option 0, and after one reroll no second question comes.
  KuralDurum d = yeni();
  KuralOlayListesi l;
  d.donus_evresi = KURAL_EVRE_YURUDU;
  KuralOynatici_ElVer(&d, 0, {});
  zar_ayarla(&d, {{20, 19}});
  ic_atis_baslat(&d, &l, KURAL_ATIS_TUZAK, 0, 25, 0, 0, 0);
  EXPECT_EQ(d.karar_turu, 0);
  zar_ayarla(&d, {{20, 0}});
  ic_atis_baslat(&d, &l, KURAL_ATIS_TUZAK, 30, 12, 0, 0, 0);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_ZAR_TEKRAR);
  EXPECT_EQ(d.secenek_sayisi, 1);
  KuralKomut k;
  EXPECT_EQ(Kural_KendiGecer(&d, &k), 1);

  // Card 9 in hand plus the charm give three options. Both queued draws fail, so after playing the
  // card once (hand 0, oynanan_kart 1) no question follows.
  d = yeni();
  d.donus_evresi = KURAL_EVRE_YURUDU;
  KuralOynatici_ElVer(&d, 0, {9});
  d.oyuncu[0].esya[2] = KURAL_ESYA_SANS_TILSIMI;
  zar_ayarla(&d, {{20, 0}, {20, 0}});
  ic_atis_baslat(&d, &l, KURAL_ATIS_SERT_TUZAK, 0, 14, 0, 0, 0);
  ASSERT_EQ(d.secenek_sayisi, 3);
  EXPECT_EQ(uygula(&d, {7, 0, 1, -1, 0}, &l), 0);  // reroll with "Yeniden At", fails again
  EXPECT_EQ(d.karar_turu, 0);
  EXPECT_EQ(d.oyuncu[0].el_sayisi, 0);
  EXPECT_EQ(d.oynanan_kart, 1);

  // Blessed and cursed: plain roll, both spent.
  d = yeni();
  // Blessing and curse cancel to no advantage. The blessing is cleared and the curse drops from 2
  // to 1.
  d.oyuncu[0].kutsanmis = 1;
  d.oyuncu[0].lanet = 2;
  d.donus_evresi = KURAL_EVRE_YURUDU;
  ic_atis_baslat(&d, &l, KURAL_ATIS_TUZAK, 50, 2, 0, 0, 0);
  EXPECT_EQ(d.atis_avantaj, 0);
  EXPECT_EQ(d.oyuncu[0].kutsanmis, 0);
  EXPECT_EQ(d.oyuncu[0].lanet, 1);

  // A hit on a target with "Kalkan Sözü" in hand: the promise cancels the damage, the attacker still
  // gains 1 experience and steals 2 gold.
  d = yeni();
  // Command 3 targets seat 1, which holds card 7. The KARSILIK decision belongs to seat 1, and
  // Kural_KimOynar agrees.
  d.oyuncu[0].kahraman = 0;
  d.oyuncu[1].kahraman = 1;
  KuralOynatici_ElVer(&d, 1, {7});
  d.oyuncu[1].altin = 5;
  int can = d.oyuncu[1].can;
  zar_ayarla(&d, {{20, 19}});
  EXPECT_EQ(uygula(&d, {3, 0, 1, -1, 0}, &l), 0);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_KARSILIK);
  EXPECT_EQ(d.karar_oyuncusu, 1);
  EXPECT_EQ(Kural_KimOynar(&d), 1);
  // Seat 1 answering with option 1 keeps its can, but it still loses 2 gold, from 5 to 3. Seat 0
  // gains 1 tp, the KORUNDU event carries a 4, and the phase goes back to TUR_BASI.
  EXPECT_EQ(uygula(&d, {7, 1, 1, -1, 0}, &l), 0);
  EXPECT_EQ(d.oyuncu[1].can, can);
  EXPECT_EQ(d.oyuncu[1].altin, 3);
  EXPECT_EQ(d.oyuncu[0].tp, 1);
  ASSERT_NE(bul(l, KURAL_OLAY_KORUNDU), nullptr);
  EXPECT_EQ(bul(l, KURAL_OLAY_KORUNDU)->a, 4);
  EXPECT_EQ(d.evre, KURAL_EVRE_TUR_BASI);
}

TEST(KuralSavas, StealingCountsGoldWonInTheArmOnce) {
  KuralDurum d = yeni();
  KuralOlayListesi l{};
  // Inside arm 0, the 3 stolen gold is added to kol_altin once, producing exactly two ALTIN
  // events.
  d.oyuncu[0].konum = KuralKonum{0, 38};
  d.oyuncu[1].altin = 5;
  ic_cal(&d, &l, 0, 1, 3);
  EXPECT_EQ(d.oyuncu[0].kol_altin, 3);
  EXPECT_EQ(say(l, KURAL_OLAY_ALTIN), 2);
  EXPECT_EQ(l.olay[0].o, 0);
  EXPECT_EQ(l.olay[0].a, -3);
  EXPECT_EQ(l.olay[1].o, 1);
  EXPECT_EQ(l.olay[1].a, 3);
  // Selling a card for the tribute inside an arm counts its 1 gold once as well.
  d.oyuncu[0].altin = 0;
  d.oyuncu[0].kol_altin = 0;
  KuralOynatici_ElVer(&d, 0, {6, 4});
  std::memset(d.oyuncu[0].esya, 0, 4);
  EXPECT_TRUE(ic_sat(&d, &l, 0, 2));
  EXPECT_EQ(d.oyuncu[0].kol_altin, 2);
  EXPECT_EQ(d.oyuncu[0].altin, 0);
}

TEST(KuralKart, HandsItemsAndLuckStone) {
  KuralDurum d = yeni();
  KuralOlayListesi l;
  // With a 12-card hand, a newly taken card goes straight to the discard pile and reports no
  // event.
  KuralOynatici_ElVer(&d, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  int atik = d.deste[0].atik_sayisi;
  l.sayi = 0;
  ic_kart_al(&d, &l, 0, 5);
  EXPECT_EQ(l.sayi, 0);
  EXPECT_EQ(d.deste[0].atik_sayisi, atik + 1);

  // Kese on oneself: 4 gold, no experience; on another: 6 to them and 1 experience once per turn.
  d = yeni(0, 3);
  // Card 6 played on oneself gives +4 gold and no tp. Played on seat 1 it gives seat 1 +6 and seat
  // 0 one tp.
  KuralOynatici_ElVer(&d, 0, {6, 6, 6});
  int a0 = d.oyuncu[0].altin, a1 = d.oyuncu[1].altin;
  uygula(&d, {2, 0, 0, 0, 0}, &l);
  EXPECT_EQ(d.oyuncu[0].altin, a0 + 4);
  EXPECT_EQ(d.oyuncu[0].tp, 0);
  uygula(&d, {2, 0, 0, 1, 0}, &l);
  EXPECT_EQ(d.oyuncu[1].altin, a1 + 6);
  EXPECT_EQ(d.oyuncu[0].tp, 1);
  EXPECT_EQ(bul(l, KURAL_OLAY_ALTIN)->o, 0);

  // Rüzgâr Arkada subtracting from 2 leaves 1.
  d = yeni();
  // Card 8 with the last field 1 reduces a movement of 2 to 1, and the phase stays ATILDI.
  KuralOynatici_ElVer(&d, 0, {8});
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 2;
  uygula(&d, {2, 0, 0, -1, 1}, &l);
  EXPECT_EQ(d.hareket, 1);
  EXPECT_EQ(d.evre, KURAL_EVRE_ATILDI);

  // Şans Taşı with three cards left: the two not taken are again the top two, in their old order.
  d = yeni();
  KuralOynatici_ElVer(&d, 0, {15});
  // The draw pile holds 11, 12, 13 from bottom to top. Options are listed top first. Taking 13
  // leaves 12 back on top of 11, and sans_tasi[0] resets to 0.
  KuralDeste& k = d.deste[0];
  k.cekme_sayisi = 3;
  k.cekme[0] = 11, k.cekme[1] = 12, k.cekme[2] = 13;
  k.atik_sayisi = 0;
  uygula(&d, {2, 0, 0, -1, 0}, &l);
  ASSERT_EQ(d.karar_turu, KURAL_KARAR_SANS_TASI);
  EXPECT_EQ(d.secenek[0], 13);
  EXPECT_EQ(d.secenek[1], 12);
  EXPECT_EQ(d.secenek[2], 11);
  EXPECT_EQ(d.sans_tasi[0], 13);
  uygula(&d, {7, 0, 0, -1, 0}, &l);
  EXPECT_EQ(d.oyuncu[0].el[0], 13);
  EXPECT_EQ(k.cekme_sayisi, 2);
  EXPECT_EQ(k.cekme[1], 12);  // top
  EXPECT_EQ(k.cekme[0], 11);
  EXPECT_EQ(d.sans_tasi[0], 0);

  // Items: a better weapon replaces the old one and pays half its price; a third trinket replaces
  // the cheaper one.
  d = yeni();
  // The weapon upgrade returns 3 gold. With both trinket slots full, the new trinket replaces slot
  // 3 and slot 2 keeps its item.
  d.oyuncu[0].esya[0] = KURAL_ESYA_BILEGI_TASI;
  int altin = d.oyuncu[0].altin;
  ic_esya_kazan(&d, &l, 0, KURAL_ESYA_USTA_ISI_SILAH);
  EXPECT_EQ(d.oyuncu[0].esya[0], KURAL_ESYA_USTA_ISI_SILAH);
  EXPECT_EQ(d.oyuncu[0].altin, altin + 3);
  d.oyuncu[0].esya[2] = KURAL_ESYA_CAN_MUSKASI;
  d.oyuncu[0].esya[3] = KURAL_ESYA_SANS_TILSIMI;
  ic_esya_kazan(&d, &l, 0, KURAL_ESYA_GEZGIN_CIZMESI);
  EXPECT_EQ(d.oyuncu[0].esya[2], KURAL_ESYA_CAN_MUSKASI);
  EXPECT_EQ(d.oyuncu[0].esya[3], KURAL_ESYA_GEZGIN_CIZMESI);

  // Selling: the vest (5) goes before the charm (6), for 2 gold.
  d = yeni();
  // Selling for 2 removes the vest and keeps the charm. The 2 gold is spent at once, so altin
  // stays 0.
  d.oyuncu[0].altin = 0;
  d.oyuncu[0].esya[1] = KURAL_ESYA_DERI_YELEK;
  d.oyuncu[0].esya[2] = KURAL_ESYA_SANS_TILSIMI;
  EXPECT_TRUE(ic_sat(&d, &l, 0, 2));
  EXPECT_EQ(d.oyuncu[0].esya[1], 0);
  EXPECT_EQ(d.oyuncu[0].esya[2], KURAL_ESYA_SANS_TILSIMI);
  EXPECT_EQ(d.oyuncu[0].altin, 0);
}

TEST(KuralEkonomi, DamageLevelsDeathAndReturn) {
  KuralDurum d = yeni();
  KuralOlayListesi l;
  // Hero 1 at level 5 takes 1 from 2 damage. A KAYNAK_SAAT hit of 3 is taken in full. At level 1
  // with the chain shirt, a board hit of 7 with the last flag set takes 3.
  d.oyuncu[1].kahraman = 1;
  d.oyuncu[1].seviye = 5;
  d.oyuncu[1].can = 40;
  ic_hasar(&d, &l, 1, 2, 0, false);
  EXPECT_EQ(d.oyuncu[1].can, 39);
  ic_hasar(&d, &l, 1, 3, KAYNAK_SAAT, false);
  EXPECT_EQ(d.oyuncu[1].can, 36);
  d.oyuncu[1].seviye = 1;
  d.oyuncu[1].esya[1] = KURAL_ESYA_ZINCIR_GOMLEK;
  ic_hasar(&d, &l, 1, 7, KAYNAK_TAHTA, true);
  EXPECT_EQ(d.oyuncu[1].can, 33);

  d = yeni();
  // ic_tp with 9 lifts seat 0 from level 1 to 3. Each level heals, so two SEVIYE and two IYILESME
  // events appear and can goes from 10 to 16.
  d.oyuncu[0].can = 10;
  l.sayi = 0;
  ic_tp(&d, &l, 0, 9);
  EXPECT_EQ(d.oyuncu[0].seviye, 3);
  EXPECT_EQ(say(l, KURAL_OLAY_SEVIYE), 2);
  EXPECT_EQ(say(l, KURAL_OLAY_IYILESME), 2);
  EXPECT_EQ(d.oyuncu[0].can, 16);

  // First death: 5 gold, 2 cards, cap loss 6, at Start; the next turn start revives with 20.
  d = yeni(0, 2, 3, false);
  // A first death leaves altin 5 of 12 and 2 cards of 5, with three KART_AT events. It also sets
  // tavan_kaybi 6, moves the seat to square 0, hands the vest to seat 0 and gives seat 0 4 tp.
  d.oyuncu[1].kahraman = 0;
  d.oyuncu[1].altin = 12;
  KuralOynatici_ElVer(&d, 1, {1, 2, 3, 4, 5});
  d.oyuncu[1].konum = KuralKonum{-1, 9};
  d.oyuncu[1].esya[1] = KURAL_ESYA_DERI_YELEK;
  l.sayi = 0;
  ic_hasar(&d, &l, 1, 99, 0, false);
  EXPECT_EQ(d.oyuncu[1].durum, KURAL_OLU);
  EXPECT_EQ(d.oyuncu[1].altin, 5);
  EXPECT_EQ(d.oyuncu[1].el_sayisi, 2);
  EXPECT_EQ(d.oyuncu[1].tavan_kaybi, 6);
  EXPECT_EQ(d.oyuncu[1].konum.kare, 0);
  EXPECT_EQ(d.oyuncu[1].esya[1], 0);
  EXPECT_EQ(d.oyuncu[0].esya[1], KURAL_ESYA_DERI_YELEK);  // the killer takes the lost item
  EXPECT_EQ(d.oyuncu[0].tp, 4);
  EXPECT_EQ(say(l, KURAL_OLAY_KART_AT), 3);  // discards at death are reported
  // Seat 0 ends its turn with an empty hand. Seat 1 then revives with can 20, gets
  // BASLANGICA_DONDU, and draws one card, from 2 to 3.
  d.evre = KURAL_EVRE_YURUDU;
  KuralOynatici_ElVer(&d, 0, {});
  uygula(&d, {8, 0, 0, -1, 0}, &l);
  EXPECT_EQ(d.sira, 1);
  EXPECT_EQ(d.oyuncu[1].durum, KURAL_AKTIF);
  EXPECT_EQ(d.oyuncu[1].can, 20);
  ASSERT_NE(bul(l, KURAL_OLAY_BASLANGICA_DONDU), nullptr);
  EXPECT_EQ(d.oyuncu[1].el_sayisi, 3);  // and it draws its card like anyone else

  // Second death eliminates; with two seats the match ends with the survivor's win.
  l.sayi = 0;
  // A second death eliminates seat 1 without KART_AT events. With one seat left the match ends,
  // and KAZANDI is the last event.
  ic_hasar(&d, &l, 1, 99, 0, false);
  EXPECT_EQ(d.oyuncu[1].durum, KURAL_ELENDI);
  EXPECT_EQ(d.oyuncu[1].el_sayisi, 0);
  EXPECT_EQ(d.evre, KURAL_EVRE_BITTI);
  EXPECT_EQ(d.kazanan, 0);
  EXPECT_EQ(l.olay[l.sayi - 1].tur, KURAL_OLAY_KAZANDI);
  EXPECT_EQ(say(l, KURAL_OLAY_KART_AT), 0);  // the eliminated hand goes silently
}

TEST(KuralEkonomi, TributeBankruptcyAndLastHour) {
  struct {
    int raunt, harac;
  } haraclar[] = {{7, 0}, {8, 1}, {11, 1}, {12, 2}, {16, 3}, {25, 3}};
  for (auto& h : haraclar) {
    KuralDurum d = yeni();
    d.raunt = (uint16_t)h.raunt;
    EXPECT_EQ(Kural_Harac(&d), h.harac) << h.raunt;
  }
  // Last-hour damage is 3 at round 20 and 4 at 21. Rounds left reads 15 at round 5 and 0 from
  // round 21.
  KuralDurum d = yeni();
  d.raunt = 20;
  EXPECT_EQ(Kural_SonSaatHasari(&d), 3);
  d.raunt = 21;
  EXPECT_EQ(Kural_SonSaatHasari(&d), 4);
  EXPECT_EQ(Kural_SonSaateKalan(&d), 0);
  d.raunt = 5;
  EXPECT_EQ(Kural_SonSaateKalan(&d), 15);

  // Nothing to pay with: bankrupt under rule 1, 2 damage under rule 0.
  for (int kural = 0; kural < 2; kural++) {
    // Seat 1 has no gold, cards or items at round 8. With harac_kurali 1 it dies bankrupt and the
    // turn moves on to seat 2. With 0 it takes 2 damage and keeps the turn.
    d = yeni(0, 3);
    d.ayar.harac_kurali = (uint8_t)kural;
    d.raunt = 8;
    d.oyuncu[1].altin = 0;
    KuralOynatici_ElVer(&d, 1, {});
    std::memset(d.oyuncu[1].esya, 0, 4);
    int can = d.oyuncu[1].can;
    KuralOlayListesi l;
    l.sayi = 0;
    ic_tur_baslat(&d, &l, 1);
    if (kural) {
      EXPECT_EQ(d.oyuncu[1].durum, KURAL_OLU);
      const KuralOlay* o = bul(l, KURAL_OLAY_OLDU);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->a, 1);
      EXPECT_EQ(d.sira, 2);  // the turn passed on
      EXPECT_EQ(d.istatistik.iflas[1], 1);
    } else {
      EXPECT_EQ(d.oyuncu[1].can, can - 2);
      EXPECT_EQ(d.sira, 1);
    }
  }

  // The last hour: a dead seat is eliminated at the round start instead of returning; the others
  // take the damage, weakest first.
  d = yeni(0, 3);
  // Seat 2 ending round 19 starts round 20. Dead seat 1 is eliminated instead of returning, and
  // seat 0 at can 3 is eliminated by the damage, so seat 2 wins.
  d.raunt = 19;
  d.sira = 2;
  d.evre = KURAL_EVRE_YURUDU;
  KuralOynatici_ElVer(&d, 2, {});
  d.oyuncu[1].durum = KURAL_OLU;
  d.oyuncu[1].dondu = 1;
  d.oyuncu[0].can = 3;
  KuralOlayListesi l;
  uygula(&d, {8, 2, 0, -1, 0}, &l);
  EXPECT_EQ(d.raunt, 20);
  EXPECT_EQ(d.oyuncu[1].durum, KURAL_ELENDI);
  EXPECT_EQ(d.oyuncu[0].durum, KURAL_ELENDI);  // death in the last hour is final
  EXPECT_EQ(d.evre, KURAL_EVRE_BITTI);
  EXPECT_EQ(d.kazanan, 2);
}
