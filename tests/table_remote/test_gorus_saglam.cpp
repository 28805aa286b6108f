// The seat-view check: every row against a valid view of a fresh match.
#include <gtest/gtest.h>

#include <functional>

#include "game/table/remote/view_check/gorus_saglam.h"

namespace {

struct Mac {
  KuralDurum durum;
  KuralDurum gorus;
};

// Each call builds a fresh match from the default settings. Kural_Yeni must return 1 for it. The
// view is then taken for seat 0, so every row below starts from a view that matches the state it
// was cut from.
Mac mac_kur() {
  KuralAyar a;
  Kural_VarsayilanAyar(&a);
  uint8_t h[6] = {0, 1, 0, 1, 0, 1};
  Mac m;
  EXPECT_EQ(Kural_Yeni(&m.durum, &a, 7, 3, h), 1);
  Kural_Gorus(&m.durum, 0, &m.gorus);
  return m;
}

// One table row: a name for failure output, a change made to a copy of the view, and the message
// the check is expected to report.
struct Satir {
  const char* ad;
  std::function<void(KuralDurum&)> boz;
  const char* mesaj;  // null: the view passes
};

// Each row changes one field just past what the check accepts and pins the message it must name.
// Rows that expect null mark values the check accepts or never looks at.
TEST(GorusSaglam, RowsReportTheirFields) {
  const Mac m = mac_kur();
  // Rows use the view's square count for the last square on the board (kare - 1) and the first
  // square past it (kare).
  const int kare = Kural_KareSayisi(&m.gorus);
  const Satir satirlar[] = {
      {"valid", [](KuralDurum&) {}, nullptr},
      {"seat count", [](KuralDurum& g) { g.oyuncu_sayisi = 2; }, "oyuncu sayısı"},
      {"turn seat", [](KuralDurum& g) { g.sira = 3; }, "sıra"},
      {"map", [](KuralDurum& g) { g.ayar.harita = 1; }, "tahta"},
      {"variant", [](KuralDurum& g) { g.ayar.tahta_varyant ^= 1; }, "tahta"},
      {"phase", [](KuralDurum& g) { g.evre = 5; }, "faz"},
      {"decision kind", [](KuralDurum& g) { g.karar_turu = 18; }, "kararın türü"},
      {"decision seat", [](KuralDurum& g) { g.karar_oyuncusu = 3; }, "kararın oyuncusu"},
      {"option count", [](KuralDurum& g) { g.secenek_sayisi = 13; }, "seçenek sayısı"},
      {"fork of three",
       [](KuralDurum& g) {
         // A fork with three options fails on its own message. With two options, squares 0 and
         // kare - 1 pass, while kare fails with the general option message, so a fork's options
         // are bounded by the square count.
         g.karar_turu = KURAL_KARAR_CATAL;
         g.secenek_sayisi = 3;
       },
       "yol ayrımının seçenekleri"},
      {"fork of two squares",
       [kare](KuralDurum& g) {
         g.karar_turu = KURAL_KARAR_CATAL;
         g.secenek_sayisi = 2;
         g.secenek[0] = 0;
         g.secenek[1] = (int16_t)(kare - 1);
       },
       nullptr},
      {"fork off the board",
       [kare](KuralDurum& g) {
         g.karar_turu = KURAL_KARAR_CATAL;
         g.secenek_sayisi = 2;
         g.secenek[0] = 0;
         g.secenek[1] = (int16_t)kare;
       },
       "kararın seçeneği"},
      {"trap count", [](KuralDurum& g) { g.tuzak_sayisi = 17; }, "tuzak sayısı"},
      {"winner", [](KuralDurum& g) { g.kazanan = 3; }, "kazanan"},
      {"no winner", [](KuralDurum& g) { g.kazanan = KURAL_YOK; }, nullptr},
      {"adventure card", [](KuralDurum& g) { g.deste[KURAL_DESTE_KART].atik[39] = 16; }, "macera destesi"},
      {"adventure count", [](KuralDurum& g) { g.deste[KURAL_DESTE_KART].cekme_sayisi = 41; }, "macera destesi"},
      {"deck holding 0 and 255",
       [](KuralDurum& g) {
         // A draw pile holding 0 and 255 passes, though 16 in the discard pile fails the adventure
         // deck.
         g.deste[KURAL_DESTE_KART].cekme[0] = 0;
         g.deste[KURAL_DESTE_KART].cekme[1] = 255;
       },
       nullptr},
      {"encounter count", [](KuralDurum& g) { g.deste[KURAL_DESTE_ZOR].atik_sayisi = 41; }, "karşılaşma destesi"},
      {"encounter cards unchecked", [](KuralDurum& g) { g.deste[KURAL_DESTE_KARSILASMA].cekme[0] = 99; }, nullptr},
      {"event count", [](KuralDurum& g) { g.deste[KURAL_DESTE_OLAY].cekme_sayisi = 41; }, "olay destesi"},
      {"square kind", [kare](KuralDurum& g) { g.kare_turu[kare - 1] = 24; }, "karenin türü"},
      {"square kind off the board", [kare](KuralDurum& g) { g.kare_turu[kare] = 200; }, nullptr},
      {"trap lane",
       [](KuralDurum& g) {
         // The lane value 4 fails with the place message and owner 3 with the owner message.
         g.tuzak_sayisi = 1;
         g.tuzak[0] = {{4, 0}, -1, {}};
       },
       "tuzağın yeri"},
      {"trap owner",
       [](KuralDurum& g) {
         g.tuzak_sayisi = 1;
         g.tuzak[0] = {{-1, 1}, 3, {}};
       },
       "tuzağın sahibi"},
      {"trap beyond the count",
       [](KuralDurum& g) {
         // Only the first tuzak_sayisi traps are checked: the nonsense in tuzak[1] is ignored.
         g.tuzak_sayisi = 1;
         g.tuzak[0] = {{3, 0}, 2, {}};
         g.tuzak[1] = {{9, -9}, 9, {}};
       },
       nullptr},
      {"position", [kare](KuralDurum& g) { g.oyuncu[1].konum.kare = kare; }, "konum"},
      {"hero", [](KuralDurum& g) { g.oyuncu[2].kahraman = 2; }, "kahraman"},
      {"player status", [](KuralDurum& g) { g.oyuncu[1].durum = 3; }, "oyuncunun durumu"},
      {"ice shield giver", [](KuralDurum& g) { g.oyuncu[1].buz_kalkani = 3; }, "Buz Kalkanı'nı veren"},
      {"hand count", [](KuralDurum& g) { g.oyuncu[1].el_sayisi = 13; }, "el sayısı"},
      {"hidden card in hand",
       [](KuralDurum& g) {
         // The test expects 255 in a hand to pass, while 0 and 16 fail. The second card failing
         // shows that each card up to el_sayisi is checked.
         g.oyuncu[1].el_sayisi = 1;
         g.oyuncu[1].el[0] = 255;
       },
       nullptr},
      {"card 0 in hand",
       [](KuralDurum& g) {
         g.oyuncu[1].el_sayisi = 1;
         g.oyuncu[1].el[0] = 0;
       },
       "eldeki kart"},
      {"card 16 in hand",
       [](KuralDurum& g) {
         g.oyuncu[1].el_sayisi = 2;
         g.oyuncu[1].el[0] = 3;
         g.oyuncu[1].el[1] = 16;
       },
       "eldeki kart"},
      {"item", [](KuralDurum& g) { g.oyuncu[2].esya[3] = 9; }, "eşya"},
      {"shop", [](KuralDurum& g) { g.dukkan[2] = 9; }, "dükkân"},
      {"luck stone", [](KuralDurum& g) { g.sans_tasi[1] = 16; }, "Şans Taşı"},
      {"response card", [](KuralDurum& g) { g.karsilik_karti = 16; }, "karşılık kartı"},
      {"response source", [](KuralDurum& g) { g.karsilik_oyuncusu = 3; }, "karşılığın kaynağı"},
      {"attack target", [](KuralDurum& g) { g.saldiri_hedefi = 3; }, "saldırının hedefi"},
      {"option -1 of kind 0",
       [](KuralDurum& g) {
         // The same option -1 passes with KURAL_KARAR_YOK but fails with KURAL_KARAR_DUKKAN, so
         // the allowed option range depends on the decision kind.
         g.karar_turu = KURAL_KARAR_YOK;
         g.secenek_sayisi = 1;
         g.secenek[0] = -1;
       },
       nullptr},
      {"option -1 of kind 4",
       [](KuralDurum& g) {
         g.karar_turu = KURAL_KARAR_DUKKAN;
         g.secenek_sayisi = 1;
         g.secenek[0] = -1;
       },
       "kararın seçeneği"},
      {"card option 255", [](KuralDurum& g) {
         // Card selection accepts 255 next to an ordinary card value 15.
         g.karar_turu = KURAL_KARAR_KART_SEC;
         g.secenek_sayisi = 2;
         g.secenek[0] = 255;
         g.secenek[1] = 15;
       },
       nullptr},
      {"option beyond the count",
       [](KuralDurum& g) {
         // Only the first secenek_sayisi options are checked, so -300 at index 1 is ignored.
         g.karar_turu = KURAL_KARAR_DUKKAN;
         g.secenek_sayisi = 1;
         g.secenek[0] = 8;
         g.secenek[1] = -300;
       },
       nullptr},
      {"first failing row",
       [](KuralDurum& g) {
         // Two faults at once, but "faz" is expected, which pins the phase check as running before
         // the hand-count check.
         g.oyuncu[0].el_sayisi = 13;
         g.evre = 9;
       },
       "faz"},
  };
  // The message pointer starts as "unset", so a passing row proves the check writes nullptr on
  // success rather than leaving it alone. The result is 1 for pass and 0 for fail.
  for (const Satir& s : satirlar) {
    KuralDurum g = m.gorus;
    s.boz(g);
    const char* mesaj = "unset";
    EXPECT_EQ(Gorus_Saglam(&m.durum, &g, &mesaj), s.mesaj ? 0 : 1) << s.ad;
    if (s.mesaj) {
      EXPECT_STREQ(mesaj, s.mesaj) << s.ad;
    } else {
      EXPECT_EQ(mesaj, nullptr) << s.ad;
    }
    // Without a message pointer the same checks decide.
    EXPECT_EQ(Gorus_Saglam(&m.durum, &g, nullptr), s.mesaj ? 0 : 1) << s.ad;
  }
  // A null state and a null view both fail with the same message.
  const char* mesaj = nullptr;
  EXPECT_EQ(Gorus_Saglam(nullptr, &m.gorus, &mesaj), 0);
  EXPECT_STREQ(mesaj, "boş görüş");
  EXPECT_EQ(Gorus_Saglam(&m.durum, nullptr, &mesaj), 0);
  EXPECT_STREQ(mesaj, "boş görüş");
}

// With the second argument 1, card 16 at cekme[5] fails even though every count is zero, so the
// whole pile array is checked. With 0 that value passes, but the discard count bound (40 allowed,
// 41 not) holds either way, and a null deck fails.
TEST(GorusSaglam, DeckCheck) {
  KuralDeste d{};
  EXPECT_EQ(deste_saglam(&d, 1), 1);
  d.cekme[5] = 16;
  EXPECT_EQ(deste_saglam(&d, 0), 1);
  EXPECT_EQ(deste_saglam(&d, 1), 0);
  d.cekme[5] = 0;
  d.atik_sayisi = 40;
  EXPECT_EQ(deste_saglam(&d, 1), 1);
  d.atik_sayisi = 41;
  EXPECT_EQ(deste_saglam(&d, 0), 0);
  EXPECT_EQ(deste_saglam(nullptr, 0), 0);
}

}  // namespace
