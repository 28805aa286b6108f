// State record, settings, validator, legal lists, seat views, event filtering and the digest.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/rules/kural_ic.h"
#include "tests/rules/kural_oynatici.h"

namespace {

// This builds variant 0 through the test player. EXPECT_TRUE rather than ASSERT lets a failed
// setup be reported while the record is still returned to the caller.
KuralDurum yeni_durum(int harita = 0, int oyuncu = 2, uint32_t tohum = 7) {
  KuralDurum d;
  EXPECT_TRUE(KuralOynatici_Yeni(&d, harita, 0, oyuncu, tohum));
  return d;
}

// The buffer holds KURAL_LISTE_KAPASITE commands, and the vector takes exactly the count
// Kural_Gecerli returns.
std::vector<KuralKomut> liste(const KuralDurum& d) {
  KuralKomut k[KURAL_LISTE_KAPASITE];
  int n = Kural_Gecerli(&d, k, KURAL_LISTE_KAPASITE);
  return std::vector<KuralKomut>(k, k + n);
}

// The comparison is byte-wise, so every field, including the signed a, b and c, must match.
bool ayni(const KuralKomut& a, const KuralKomut& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The legal list must match in both size and order. Each listed command must also pass
// Kural_GecerliMi, so the list and the single-command check cannot disagree.
void liste_esit(const KuralDurum& d, std::vector<KuralKomut> beklenen) {
  auto l = liste(d);
  ASSERT_EQ(l.size(), beklenen.size());
  for (size_t i = 0; i < l.size(); i++)
    EXPECT_TRUE(ayni(l[i], beklenen[i])) << "entry " << i << ": " << (int)l[i].tur << " " << (int)l[i].oyuncu
                                         << " " << (int)l[i].a << " " << (int)l[i].b << " " << (int)l[i].c;
  for (auto& k : l) EXPECT_EQ(Kural_GecerliMi(&d, &k), 1);
}

}  // namespace

TEST(KuralDurum, DefaultsAndSettingsCopy) {
  KuralAyar a;
  Kural_VarsayilanAyar(&a);
  // The settings are compared as raw memory, so both the values and the field order of the first
  // 14 bytes of KuralAyar are pinned here.
  const uint8_t beklenen[14] = {0x01, 0x01, 0x01, 0x3C, 0x0A, 0x03, 0x08, 0x0C, 0x10, 0x14, 0x03, 0x01, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(&a, beklenen, 14), 0);

  // The stage lengths are given out of order. Kural_Yeni keeps each one at least as large as the
  // one before, so 10, 5, 20, 15 becomes 10, 10, 20, 20.
  a.asama_turu[0] = 10, a.asama_turu[1] = 5, a.asama_turu[2] = 20, a.asama_turu[3] = 15;
  KuralDurum d;
  uint8_t h[2] = {0, 1};
  ASSERT_EQ(Kural_Yeni(&d, &a, 1, 2, h), 1);
  EXPECT_EQ(d.ayar.asama_turu[0], 10);
  EXPECT_EQ(d.ayar.asama_turu[1], 10);
  EXPECT_EQ(d.ayar.asama_turu[2], 20);
  EXPECT_EQ(d.ayar.asama_turu[3], 20);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&d);
  EXPECT_EQ(b[4 + 7], 10);  // state byte 4 + n is settings byte n
}

TEST(KuralDurum, FreshStateFields) {
  KuralDurum d = yeni_durum(0, 4);
  // In a fresh record, 255 (or -1 in signed fields) marks "none" for the winner, the attack
  // target, the response seat and each seat's ice shield. Seats beyond the seat count are all zero
  // bytes.
  EXPECT_EQ(d.surum, 10);
  EXPECT_EQ(d.kazanan, 255);
  EXPECT_EQ((uint8_t)d.saldiri_hedefi, 255);
  EXPECT_EQ((uint8_t)d.karsilik_oyuncusu, 255);
  for (int s = 0; s < 4; s++) EXPECT_EQ((uint8_t)d.oyuncu[s].buz_kalkani, 255);
  for (int s = 4; s < 6; s++) {
    KuralOyuncu bos{};
    EXPECT_EQ(std::memcmp(&d.oyuncu[s], &bos, sizeof bos), 0);
  }
  EXPECT_EQ(Kural_DurumGecerli(&d), 1);
  EXPECT_EQ(Kural_KimOynar(&d), 0);
}

TEST(KuralDurum, EventListOverflowAndWhoActs) {
  KuralOlayListesi l{};
  // This makes 257 additions to a list that keeps 256. The last add is dropped and tasma is set,
  // so the final stored entry is i = 255.
  for (int i = 0; i < 257; i++) ic_olay(&l, KURAL_OLAY_ADIM, 0, 255, i, 0);
  EXPECT_EQ(l.sayi, 256);
  EXPECT_EQ(l.tasma, 1);
  EXPECT_EQ(l.olay[255].a, 255);
  ic_olay(nullptr, 0, 0, 0, 0, 0);  // no list: nothing recorded, no crash

  KuralDurum d = yeni_durum();
  // KimOynar gives -1 for a null record and for a finished match. During a response decision it
  // names karar_oyuncusu, not the turn seat.
  EXPECT_EQ(Kural_KimOynar(nullptr), -1);
  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_KARSILIK;
  d.karar_oyuncusu = 1;
  EXPECT_EQ(Kural_KimOynar(&d), 1);
  d.evre = KURAL_EVRE_BITTI;
  EXPECT_EQ(Kural_KimOynar(&d), -1);
}

namespace {

// Opens a decision of the given kind and options on a new match's record.
void karar(KuralDurum& d, int tur, int oyuncu, std::initializer_list<int> secenekler) {
  // Only the phase, the kind, the deciding seat and the options change. Fields such as the target
  // or the roll purpose keep whatever the record already held.
  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = (uint8_t)tur;
  d.karar_oyuncusu = (uint8_t)oyuncu;
  d.secenek_sayisi = 0;
  for (int v : secenekler) d.secenek[d.secenek_sayisi++] = (int16_t)v;
}

// The turn seat's attack on the next seat has hit and waits for the target's answer.
void yanit_karari(KuralDurum& d) {
  // The target wraps around the table: with 3 seats and sira 2, the target is seat 0.
  int hedef = (d.sira + 1) % d.oyuncu_sayisi;
  karar(d, KURAL_KARAR_KARSILIK, hedef, {0, KURAL_KART_SON_ANDA_KACIS, KURAL_KART_KALKAN_SOZU});
  d.saldiri_hedefi = (int8_t)hedef;
  // The attacker is stored as the response seat, with card 0 because the attack is not a card. The
  // roll purpose records an attack on the target.
  d.karsilik_oyuncusu = (int8_t)d.sira;
  d.karsilik_karti = 0;
  d.atis_amaci = KURAL_ATIS_SALDIRI;
  d.atis_konusu = (int16_t)hedef;
}

}  // namespace

TEST(KuralDurum, ValidatorChecksFieldsAgainstEachOther) {
  KuralDurum d = yeni_durum(0, 3);
  KuralDurum yanit = d;
  yanit_karari(yanit);
  // The validator must accept crafted but consistent records. Here that means a response decision,
  // a die-guess decision offering the highest die, and a walk whose movement and remaining steps
  // both sit at the maximum.
  EXPECT_EQ(Kural_DurumGecerli(&yanit), 1);
  KuralDurum zar = d;
  karar(zar, KURAL_KARAR_KESTIRME_ZAR, zar.sira, {KURAL_AZAMI_ZAR, 1});
  EXPECT_EQ(Kural_DurumGecerli(&zar), 1);
  KuralDurum yuru = d;
  yuru.evre = KURAL_EVRE_YURUDU, yuru.hareket = KURAL_AZAMI_HAREKET, yuru.kalan_adim = KURAL_AZAMI_HAREKET;
  EXPECT_EQ(Kural_DurumGecerli(&yuru), 1);
  // A hidden decision in another seat's view shows no options and still passes.
  KuralDurum gorus;
  // The turn seat is not the target, so the response decision is hidden from its view.
  Kural_Gorus(&yanit, yanit.sira, &gorus);
  EXPECT_EQ(gorus.secenek_sayisi, 0);
  EXPECT_EQ(Kural_DurumGecerli(&gorus), 1);

  // Should a record without a target reach the combat code anyway, the attack ends without
  // touching the bytes before the first seat or any seat's gold and hit points.
  KuralDurum bozuk = yanit;
  bozuk.saldiri_hedefi = -1;
  KuralDurum once = bozuk;
  KuralOlayListesi l{};
  ic_karsilik_cevap(&bozuk, &l, bozuk.karar_oyuncusu, 0);
  // The comparison covers every byte before the first seat's record, so no shared field may move.
  EXPECT_EQ(std::memcmp(&bozuk, &once, offsetof(KuralDurum, oyuncu)), 0);
  for (int s = 0; s < 3; s++) {
    EXPECT_EQ(bozuk.oyuncu[s].altin, once.oyuncu[s].altin);
    EXPECT_EQ(bozuk.oyuncu[s].can, once.oyuncu[s].can);
  }
  // The broken answer still closes the decision.
  EXPECT_NE(bozuk.evre, KURAL_EVRE_KARAR);
}

TEST(KuralDurum, ValidatorRefusesOutOfRangeRecords) {
  KuralDurum iyi = yeni_durum(0, 3);
  ASSERT_EQ(Kural_DurumGecerli(&iyi), 1);
  EXPECT_EQ(Kural_DurumGecerli(nullptr), 0);
  // Each entry breaks one thing, and the name is printed when the validator wrongly accepts the
  // result.
  struct Bozma {
    const char* ad;
    void (*f)(KuralDurum&);
  } bozmalar[] = {
      {"version", [](KuralDurum& d) { d.surum = 9; }},
      {"map", [](KuralDurum& d) { d.ayar.harita = 3; }},
      {"seats 1", [](KuralDurum& d) { d.oyuncu_sayisi = 1; }},
      {"seats 7", [](KuralDurum& d) { d.oyuncu_sayisi = 7; }},
      {"hero", [](KuralDurum& d) { d.oyuncu[1].kahraman = 2; }},
      {"status", [](KuralDurum& d) { d.oyuncu[1].durum = 3; }},
      {"level 0", [](KuralDurum& d) { d.oyuncu[0].seviye = 0; }},
      {"level 6", [](KuralDurum& d) { d.oyuncu[0].seviye = 6; }},
      {"lane", [](KuralDurum& d) { d.oyuncu[0].konum.serit = 4; }},
      {"lane -2", [](KuralDurum& d) { d.oyuncu[0].konum.serit = -2; }},
      {"square", [](KuralDurum& d) { d.oyuncu[2].konum.kare = 77; }},
      {"square neg", [](KuralDurum& d) { d.oyuncu[2].konum.kare = -1; }},
      {"hand count", [](KuralDurum& d) { d.oyuncu[0].el_sayisi = 13; }},
      {"hand card", [](KuralDurum& d) { d.oyuncu[0].el[0] = 16; }},
      {"item", [](KuralDurum& d) { d.oyuncu[0].esya[3] = 9; }},
      {"ice shield", [](KuralDurum& d) { d.oyuncu[0].buz_kalkani = 3; }},
      {"curse", [](KuralDurum& d) { d.oyuncu[0].lanet = 7; }},
      {"turn seat", [](KuralDurum& d) { d.sira = 3; }},
      {"first seat", [](KuralDurum& d) { d.ilk_oyuncu = 200; }},
      {"phase", [](KuralDurum& d) { d.evre = 5; }},
      {"winner", [](KuralDurum& d) { d.kazanan = 3; }},
      {"walk direction", [](KuralDurum& d) { d.yurume_yonu = 2; }},
      {"attack target", [](KuralDurum& d) { d.saldiri_hedefi = 5; }},
      {"decision kind", [](KuralDurum& d) { d.karar_turu = 18; }},
      {"decision seat", [](KuralDurum& d) { d.karar_turu = 1, d.karar_oyuncusu = 3; }},
      {"decision seat in phase 2", [](KuralDurum& d) { d.evre = 2, d.karar_oyuncusu = 6; }},
      {"option count", [](KuralDurum& d) { d.secenek_sayisi = 13; }},
      {"resume phase", [](KuralDurum& d) { d.donus_evresi = 2; }},
      {"roll purpose", [](KuralDurum& d) { d.atis_amaci = 8; }},
      {"attack roll subject", [](KuralDurum& d) { d.atis_amaci = 6, d.atis_konusu = 3; }},
      {"response seat", [](KuralDurum& d) { d.karsilik_oyuncusu = 4; }},
      {"response card", [](KuralDurum& d) { d.karsilik_karti = 16; }},
      {"shop item", [](KuralDurum& d) { d.dukkan[1] = 9; }},
      {"luck stone card", [](KuralDurum& d) { d.sans_tasi[0] = 16; }},
      {"square kind", [](KuralDurum& d) { d.kare_turu[10] = 24; }},
      {"trap count", [](KuralDurum& d) { d.tuzak_sayisi = 17; }},
      {"trap square", [](KuralDurum& d) { d.tuzak_sayisi = 1, d.tuzak[0].konum = KuralKonum{-1, 90}; }},
      {"draw count", [](KuralDurum& d) { d.deste[2].cekme_sayisi = 41; }},
      {"discard count", [](KuralDurum& d) { d.deste[0].atik_sayisi = 200; }},
      {"encounter card", [](KuralDurum& d) { d.deste[1].cekme[0] = 7; }},
      {"hard encounter card", [](KuralDurum& d) { d.deste[2].cekme[0] = 3; }},
      {"event card", [](KuralDurum& d) { d.deste[3].cekme[0] = 6; }},
      // Fields that are each in range but disagree with the rest of the record.
      {"movement 13", [](KuralDurum& d) { d.evre = 1, d.hareket = 13; }},
      {"steps above the movement", [](KuralDurum& d) { d.evre = 3, d.hareket = 3, d.kalan_adim = 4; }},
      {"decision without a kind", [](KuralDurum& d) { d.evre = 2, d.karar_oyuncusu = d.sira; }},
      {"decision of a seat out of turn",
       [](KuralDurum& d) { karar(d, KURAL_KARAR_KAPI, (d.sira + 1) % 3, {0, 1}); }},
      {"gate option 2", [](KuralDurum& d) { karar(d, KURAL_KARAR_KAPI, d.sira, {0, 2}); }},
      {"die option 9", [](KuralDurum& d) { karar(d, KURAL_KARAR_KESTIRME_ZAR, d.sira, {9, 1}); }},
      {"fork option off the board", [](KuralDurum& d) { karar(d, KURAL_KARAR_CATAL, d.sira, {1, 223}); }},
      {"shop item 9", [](KuralDurum& d) { karar(d, KURAL_KARAR_DUKKAN, d.sira, {9, 0}); }},
      {"hand-limit card 0", [](KuralDurum& d) { karar(d, KURAL_KARAR_EL_DOLU, d.sira, {0}); }},
      {"response without a target", [](KuralDurum& d) { yanit_karari(d), d.saldiri_hedefi = -1; }},
      {"response by a seat that is not the target",
       [](KuralDurum& d) { yanit_karari(d), d.saldiri_hedefi = (int8_t)((d.sira + 2) % 3); }},
      {"response to an attacker out of turn", [](KuralDurum& d) { yanit_karari(d), d.karsilik_oyuncusu = -1; }},
      {"response card of an attack answer", [](KuralDurum& d) { yanit_karari(d), d.secenek[1] = KURAL_KART_SAVUSTUR; }},
      {"response to a card that is not dirty", [](KuralDurum& d) { yanit_karari(d), d.karsilik_karti = KURAL_KART_KESE; }},
      {"one seat left in a match that goes on",
       [](KuralDurum& d) { d.oyuncu[(d.sira + 1) % 3].durum = d.oyuncu[(d.sira + 2) % 3].durum = KURAL_ELENDI; }},
      {"eliminated seat to act", [](KuralDurum& d) { d.oyuncu[d.sira].durum = KURAL_ELENDI; }},
      {"round at the limit", [](KuralDurum& d) { d.raunt = d.ayar.tur_siniri; }},
      {"attack reroll without a target",
       [](KuralDurum& d) {
         // The reroll claims an attack roll on seat 1 while no target is set.
         karar(d, KURAL_KARAR_ZAR_TEKRAR, d.sira, {0});
         d.atis_amaci = KURAL_ATIS_SALDIRI, d.atis_konusu = 1, d.saldiri_hedefi = -1;
       }},
  };
  for (auto& b : bozmalar) {
    // Every corruption starts again from the good record, so exactly one thing is wrong at a time.
    KuralDurum d = iyi;
    b.f(d);
    EXPECT_EQ(Kural_DurumGecerli(&d), 0) << b.ad;
    // Never applied: every command is rejected and the record stays as it was.
    KuralDurum once = d;
    KuralKomut k{KURAL_KOMUT_ZAR, 0, 0, -1, 0};
    KuralOlayListesi l;
    // As elsewhere in these tests, a return of 1 means refused.
    EXPECT_EQ(Kural_Uygula(&d, &k, &l), 1) << b.ad;
    EXPECT_EQ(std::memcmp(&d, &once, sizeof d), 0) << b.ad;
    // The read-only queries stay in bounds on the crafted record.
    KuralKomut buf[KURAL_LISTE_KAPASITE];
    Kural_Gecerli(&d, buf, KURAL_LISTE_KAPASITE);
    KuralDurum g;
    Kural_Gorus(&d, 0, &g);
    Kural_Ozet(&d);
    KuralVaris v[8];
    Kural_Varislar(&d, v, 8);
  }
  // A seat view (hidden cards read 255) is accepted.
  KuralDurum g;
  Kural_Gorus(&iyi, 1, &g);
  EXPECT_EQ(Kural_DurumGecerli(&g), 1);
}

// Seat 0's hand holds card 6 in slots 0 and 2, yet only slot 0 is listed. A duplicate card
// therefore appears once, under its first slot. Card 11 in slot 3 produces no entry.
TEST(KuralGecerli, StartingPositionLists) {
  for (int harita = 0; harita < 3; harita++) {
    KuralDurum d = yeni_durum(harita, 2, 3);
    d.oyuncu[0].kahraman = 0;
    d.oyuncu[1].kahraman = 1;
    KuralOynatici_ElVer(&d, 0, {6, 1, 6, 11, 14});
    liste_esit(d, {{0, 0, 0, -1, 0},
                   {2, 0, 0, 0, 0},
                   {2, 0, 0, 1, 0},
                   {2, 0, 1, 1, 0},
                   {2, 0, 4, -1, 0},
                   {3, 0, 1, -1, 0},
                   {4, 0, 0, 1, 0}});
    // After walking: end turn first, then the same cards and attacks, then the hook (1 to 3 squares).
    d.evre = KURAL_EVRE_YURUDU;
    // Kind 8 replaces kind 0 at the head of the list. The three hook entries differ only in c,
    // from 1 to 3.
    liste_esit(d, {{8, 0, 0, -1, 0},
                   {2, 0, 0, 0, 0},
                   {2, 0, 0, 1, 0},
                   {2, 0, 1, 1, 0},
                   {2, 0, 4, -1, 0},
                   {3, 0, 1, -1, 0},
                   {4, 0, 0, 1, 0},
                   {4, 0, 1, -1, 1},
                   {4, 0, 1, -1, 2},
                   {4, 0, 1, -1, 3}});
    // The action spent: no attack, no Çifte Atış, no Kan Kokusu; the free hook stays.
    d.eylem_kullanildi = 1;
    d.geri_cekildi = 1;  // and after a retreat no hook either
    liste_esit(d, {{8, 0, 0, -1, 0}, {2, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 0, 1, 1, 0}});
    // Two cards played: no card at all.
    d.oynanan_kart = 2;
    liste_esit(d, {{8, 0, 0, -1, 0}});
  }
}

TEST(KuralGecerli, RolledDecisionAndArmLists) {
  KuralDurum d = yeni_durum(0, 3, 5);
  d.oyuncu[0].kahraman = 1;
  // With 5 movement points, the walks listed use b = -1 and 1 to 4. Kind 5 then names slot 2,
  // which was just given an item. Cards 10 and 6, in slots 2 and 3, yield no entry.
  KuralOynatici_ElVer(&d, 0, {8, 9, 10, 6});
  d.evre = KURAL_EVRE_ATILDI;
  d.hareket = 5;
  d.oyuncu[0].esya[2] = KURAL_ESYA_GEZGIN_CIZMESI;
  liste_esit(d, {{1, 0, 0, -1, 0},
                 {1, 0, 0, 1, 0},
                 {1, 0, 0, 2, 0},
                 {1, 0, 0, 3, 0},
                 {1, 0, 0, 4, 0},
                 {5, 0, 2, -1, 0},
                 {2, 0, 0, -1, 0},
                 {2, 0, 0, -1, 1},
                 {2, 0, 1, -1, 0}});
  // After a movement repeat with 1 point left, the partial walks and the item entry drop out,
  // while the card entries stay.
  d.hareket_tekrar = 1;
  d.hareket = 1;
  liste_esit(d, {{1, 0, 0, -1, 0}, {2, 0, 0, -1, 0}, {2, 0, 0, -1, 1}, {2, 0, 1, -1, 0}});
  // A walk with b = 9 while 5 points remain is the whole-roll walk.
  d.hareket = 5;
  KuralKomut uzun{1, 0, 0, 9, 0};
  // The walk with b = 9 is accepted even though the list above never offers it.
  EXPECT_EQ(Kural_GecerliMi(&d, &uzun), 1);

  // Inside an arm at a dead end (the treasure): only walks back.
  d.oyuncu[0].konum = KuralKonum{0, 40};
  d.hareket = 2;
  d.oynanan_kart = 2;
  d.hareket_tekrar = 1;
  // Because two cards have already been played, the walks back are the only commands left.
  liste_esit(d, {{1, 0, 1, -1, 0}, {1, 0, 1, 1, 0}});

  // Inside at turn start: roll, then retreat.
  d.evre = KURAL_EVRE_TUR_BASI;
  d.oyuncu[1].konum = KuralKonum{-1, 0};
  d.oyuncu[2].konum = KuralKonum{-1, 0};
  liste_esit(d, {{0, 0, 0, -1, 0}, {6, 0, 0, -1, 0}, {4, 0, 1, 0, 0}});  // Buz Kalkanı on itself

  // A decision of seat 2 with three options.
  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_SUNAK;
  d.karar_oyuncusu = 2;
  d.secenek_sayisi = 3;
  liste_esit(d, {{7, 2, 0, -1, 0}, {7, 2, 1, -1, 0}, {7, 2, 2, -1, 0}});
  d.secenek_sayisi = 0;
  EXPECT_TRUE(liste(d).empty());
}

TEST(KuralGecerli, BadCommandsAreRefusedWithoutHarm) {
  KuralDurum d = yeni_durum(1, 4, 9);
  KuralOynatici_ElVer(&d, 0, {6, 15, 6});
  KuralKomut k[KURAL_LISTE_KAPASITE];
  // A capacity of 1 stores only the first entry, the roll. Capacity 0 and a null record both
  // return 0.
  EXPECT_EQ(Kural_Gecerli(&d, k, 1), 1);
  EXPECT_EQ(k[0].tur, 0);
  EXPECT_EQ(Kural_Gecerli(&d, k, 0), 0);
  EXPECT_EQ(Kural_Gecerli(nullptr, k, 96), 0);

  KuralKomut kese2{2, 0, 2, 1, 0};  // slot 2 maps to the first Kese, slot 0
  EXPECT_EQ(Kural_GecerliMi(&d, &kese2), 1);
  // Each bad command breaks one field. They include unknown kinds 9 and 255, seats 1, 6, -1 and
  // 127, card slots 5, -1 and 127, a b of 6 or -128, and kinds 1, 5, 6, 7 and 8 that this
  // turn-start state refuses.
  const KuralKomut kotu[] = {
      {9, 0, 0, -1, 0},   {255, 0, 0, -1, 0}, {0, 1, 0, -1, 0},  {0, 6, 0, -1, 0},   {0, -1, 0, -1, 0},
      {0, 127, 0, -1, 0}, {2, 0, 5, 1, 0},    {2, 0, -1, 1, 0},  {2, 0, 127, 1, 0},  {2, 0, 0, 6, 0},
      {3, 0, 7, -1, 0},   {4, 0, 2, 1, 0},    {4, 0, 0, -128, 0}, {7, 0, 0, -1, 0},  {8, 0, 0, -1, 0},
      {1, 0, 0, -1, 0},   {5, 0, 0, -1, 0},   {6, 0, 0, -1, 0},
  };
  for (const KuralKomut& c : kotu) {
    EXPECT_EQ(Kural_GecerliMi(&d, &c), 0) << (int)c.tur << " " << (int)c.oyuncu << " " << (int)c.a;
    KuralDurum once = d;
    KuralOlayListesi l;
    // The count is preset to 99, so the check below proves that a refused command empties the
    // event list rather than leaving it as it was.
    l.sayi = 99;
    EXPECT_EQ(Kural_Uygula(&d, &c, &l), 1);
    EXPECT_EQ(l.sayi, 0);
    EXPECT_EQ(std::memcmp(&d, &once, sizeof d), 0);
  }
  EXPECT_EQ(Kural_GecerliMi(nullptr, &kese2), 0);
  // A null record is refused with the same return of 1.
  EXPECT_EQ(Kural_Uygula(nullptr, &kese2, nullptr), 1);
  d.evre = KURAL_EVRE_BITTI;
  KuralKomut zar{0, 0, 0, -1, 0};
  EXPECT_EQ(Kural_GecerliMi(&d, &zar), 0);
  // Once the phase is finished, nothing is legal and the list is empty.
  EXPECT_EQ(Kural_Gecerli(&d, k, 96), 0);
}

TEST(KuralGecerli, QueriesAndSelfPassingDecisions) {
  KuralDurum d = yeni_durum(0, 2, 1);
  d.oyuncu[0].kahraman = 0;
  d.oyuncu[1].kahraman = 1;
  d.oyuncu[1].can = 34;
  // For hero 1, the cap reads 34 on the fresh record and 46 at level 5. A ceiling loss of 100
  // still leaves 1. Seat 2 does not exist in a 2-seat match and gets 0.
  EXPECT_EQ(Kural_CanTavani(&d, 1), 34);
  d.oyuncu[1].seviye = 5;
  EXPECT_EQ(Kural_CanTavani(&d, 1), 46);
  d.oyuncu[1].tavan_kaybi = 100;
  EXPECT_EQ(Kural_CanTavani(&d, 1), 1);
  EXPECT_EQ(Kural_CanTavani(&d, 2), 0);
  d.oyuncu[0].esya[1] = KURAL_ESYA_ZINCIR_GOMLEK;
  d.oyuncu[0].buz_kalkani = 1;
  EXPECT_EQ(Kural_ZirhSinifi(&d, 0), 17);
  EXPECT_EQ(Kural_Nitelik(&d, 0, 1), 3);
  EXPECT_EQ(Kural_Nitelik(&d, 0, 3), 0);
  d.oyuncu[0].esya[0] = KURAL_ESYA_USTA_ISI_SILAH;
  EXPECT_EQ(Kural_SaldiriEki(&d, 0), 4);
  // 99 is returned both for seat 2, which is absent here, and for seat -1.
  EXPECT_EQ(Kural_Mesafe(&d, 0, 2), 99);
  EXPECT_EQ(Kural_Mesafe(&d, 0, -1), 99);
  EXPECT_EQ(Kural_Mesafe(&d, 0, 1), 0);
  EXPECT_EQ(Kural_HayattaSayisi(&d), 2);
  d.oyuncu[1].durum = KURAL_OLU;
  // A seat whose status is KURAL_OLU still counts toward HayattaSayisi.
  EXPECT_EQ(Kural_HayattaSayisi(&d), 2);
  EXPECT_EQ(Kural_YetenekHazir(&d, 0, 2), 0);

  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_KARSILIK;
  d.karar_oyuncusu = 1;
  d.secenek_sayisi = 1;
  d.secenek[0] = 0;
  // The output is filled with 99s so the checks show exactly what KendiGecer writes.
  KuralKomut out{99, 99, 99, 99, 99};
  ASSERT_EQ(Kural_KendiGecer(&d, &out), 1);
  // With a single pass option, the result is kind 7 for the deciding seat choosing option 0.
  KuralKomut beklenen{7, 1, 0, -1, 0};
  EXPECT_TRUE(ayni(out, beklenen));
  d.secenek_sayisi = 2;
  d.secenek[1] = 13;
  KuralKomut dokunulmadi = out;
  // A second option makes the decision a real choice, so it returns 0 and leaves the output
  // unchanged. An altar decision and a null record also return 0.
  EXPECT_EQ(Kural_KendiGecer(&d, &out), 0);
  EXPECT_TRUE(ayni(out, dokunulmadi));
  d.secenek_sayisi = 1;
  d.karar_turu = KURAL_KARAR_SUNAK;
  EXPECT_EQ(Kural_KendiGecer(&d, &out), 0);
  EXPECT_EQ(Kural_KendiGecer(nullptr, &out), 0);
}

// ---------------------------------------------------------------------------------------------
// Seat views

// The view as the masking rules describe it, built field by field from the state.
static KuralDurum beklenen_gorus(const KuralDurum& d, int v) {
  KuralDurum g = d;
  // The view clears both the seed and the generator state.
  g.tohum = 0;
  g.rastgele = 0;
  for (int k = 0; k < d.oyuncu_sayisi; k++) {
    // Other seats' hands read 255 in all 12 slots. The viewer's own slots past its card count are
    // zeroed. With v = -1 no seat matches, so every hand is hidden.
    if (k != v) std::memset(g.oyuncu[k].el, 255, 12);
    else
      for (int i = d.oyuncu[k].el_sayisi; i < 12; i++) g.oyuncu[k].el[i] = 0;
  }
  for (int k = 0; k < 4; k++) {
    // Draw piles read 255 throughout, and discard slots past the count are zeroed. In deck 0,
    // discarded card 3 also reads 255.
    std::memset(g.deste[k].cekme, 255, 40);
    for (int i = d.deste[k].atik_sayisi; i < 40; i++) g.deste[k].atik[i] = 0;
    if (k == 0)
      for (int i = 0; i < d.deste[0].atik_sayisi; i++)
        if (g.deste[0].atik[i] == 3) g.deste[0].atik[i] = 255;
  }
  std::memset(&g.istatistik, 0, sizeof g.istatistik);
  // Squares not yet opened show kind 21.
  for (int i = 0; i < Kural_KareSayisi(&d); i++)
    if (!d.acik[i]) g.kare_turu[i] = 21;
  int n = 0;
  // Only the viewer's traps remain, moved to the front in their original order. The rest of the
  // array is zeroed, and a viewer of -1 keeps none.
  std::memset(g.tuzak, 0, sizeof g.tuzak);
  for (int i = 0; i < d.tuzak_sayisi; i++)
    if (d.tuzak[i].sahip == v) g.tuzak[n++] = d.tuzak[i];
  g.tuzak_sayisi = (uint8_t)n;
  // A hidden decision shows other seats a count of 0 and 255 in all 12 options. Otherwise, options
  // past the count are zeroed, and all of them are zeroed when no decision kind is set.
  if (v != d.karar_oyuncusu && Kural_KararGizli(d.karar_turu)) {
    g.secenek_sayisi = 0;
    for (int i = 0; i < 12; i++) g.secenek[i] = 255;
  } else {
    for (int i = d.karar_turu ? d.secenek_sayisi : 0; i < 12; i++) g.secenek[i] = 0;
  }
  // Only the turn seat sees the 3 luck-stone bytes.
  if (v != d.sira) std::memset(g.sans_tasi, 0, 3);
  return g;
}

TEST(KuralGorus, ViewsMaskEverySeatsSecretsAcrossManyStates) {
  int durum_sayisi = 0;
  for (int harita = 0; harita < 3; harita++) {
    KuralDurum d;
    ASSERT_TRUE(KuralOynatici_Yeni(&d, harita, 0, 4, 100 + harita));
    // One 4-seat match is played per map. After every command, each viewer from -1 to the last
    // seat is compared byte for byte with the field-by-field model.
    KuralOynatici_Oyna(&d, 5 + harita, nullptr, 100000, [&](const KuralDurum& s, const KuralKomut&, const KuralOlayListesi&) {
      durum_sayisi++;
      ASSERT_EQ(Kural_DurumGecerli(&s), 1);
      for (int v = -1; v < s.oyuncu_sayisi; v++) {
        KuralDurum g;
        Kural_Gorus(&s, v, &g);
        KuralDurum b = beklenen_gorus(s, v);
        ASSERT_EQ(std::memcmp(&g, &b, sizeof g), 0) << "viewer " << v;
        for (int k = 0; k < s.oyuncu_sayisi; k++) {
          if (k == v) continue;
          for (int i = 0; i < 12; i++) ASSERT_EQ(g.oyuncu[k].el[i], 255);
        }
        ASSERT_EQ(Kural_DurumGecerli(&g), 1);
        // Queries on the view agree with the state where nothing is hidden.
        ASSERT_EQ(Kural_KimOynar(&g), Kural_KimOynar(&s));
      }
    });
  }
  EXPECT_GT(durum_sayisi, 500);
}

TEST(KuralGorus, EdgeCases) {
  KuralDurum d = yeni_durum(0, 4, 11);
  d.tuzak_sayisi = 3;
  // Seat 2 owns the traps at squares 3 and 5. It must see both in that order, while seat 1, which
  // owns none, sees zero.
  d.tuzak[0].sahip = 2, d.tuzak[0].konum = KuralKonum{-1, 3};
  d.tuzak[1].sahip = 0, d.tuzak[1].konum = KuralKonum{-1, 4};
  d.tuzak[2].sahip = 2, d.tuzak[2].konum = KuralKonum{-1, 5};
  KuralDurum g;
  Kural_Gorus(&d, 2, &g);
  EXPECT_EQ(g.tuzak_sayisi, 2);
  EXPECT_EQ(g.tuzak[0].konum.kare, 3);
  EXPECT_EQ(g.tuzak[1].konum.kare, 5);
  Kural_Gorus(&d, 1, &g);
  EXPECT_EQ(g.tuzak_sayisi, 0);

  d.evre = KURAL_EVRE_KARAR;
  d.karar_turu = KURAL_KARAR_KARSILIK;
  d.karar_oyuncusu = 3;
  d.secenek_sayisi = 2;
  d.secenek[0] = 0, d.secenek[1] = 13;
  Kural_Gorus(&d, 3, &g);
  EXPECT_EQ(g.secenek_sayisi, 2);
  EXPECT_EQ(g.secenek[1], 13);
  // The response decision stays hidden from seat 0. The shop decision is not hidden, so seat 0
  // sees both of its options.
  Kural_Gorus(&d, 0, &g);
  EXPECT_EQ(g.secenek_sayisi, 0);
  for (int i = 0; i < 12; i++) EXPECT_EQ(g.secenek[i], 255);
  d.karar_turu = KURAL_KARAR_DUKKAN;
  Kural_Gorus(&d, 0, &g);
  EXPECT_EQ(g.secenek_sayisi, 2);
  EXPECT_EQ(g.secenek[1], 13);

  d.sans_tasi[0] = 4;
  Kural_Gorus(&d, d.sira, &g);
  EXPECT_EQ(g.sans_tasi[0], 4);
  Kural_Gorus(&d, (d.sira + 1) % 4, &g);
  // The luck stone is visible to the turn seat only.
  EXPECT_EQ(g.sans_tasi[0], 0);
  // A null record or a null output must simply be ignored.
  Kural_Gorus(nullptr, 0, &g);
  Kural_Gorus(&d, 0, nullptr);
}

TEST(KuralGorus, EventFiltering) {
  KuralOlay e{KURAL_OLAY_TUZAK_KURULDU, 0, (int8_t)255, 0, -1, 4};
  KuralOlay c;
  // The trap-setting event reaches seat 0 only, not seat 1 or the spectator view of -1.
  EXPECT_EQ(Kural_OlayGorunur(&e, 0, &c), 1);
  EXPECT_EQ(Kural_OlayGorunur(&e, 1, &c), 0);
  EXPECT_EQ(Kural_OlayGorunur(&e, -1, &c), 0);
  e = KuralOlay{KURAL_OLAY_KART_CEK, 0, (int8_t)255, 0, 7, 0};
  // A drawn card reads 255 for others but keeps its value 7 for seat 0.
  EXPECT_EQ(Kural_OlayGorunur(&e, 1, &c), 1);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(Kural_OlayGorunur(&e, 0, &c), 1);
  EXPECT_EQ(c.a, 7);
  e = KuralOlay{KURAL_OLAY_KART_OYNA, 0, 1, 0, 3, 5};
  // For seat 1, playing card 3 hides h and a and zeroes b. Card 6 is shown as played.
  EXPECT_EQ(Kural_OlayGorunur(&e, 1, &c), 1);
  EXPECT_EQ((uint8_t)c.h, 255);
  EXPECT_EQ(c.a, 255);
  EXPECT_EQ(c.b, 0);
  e.a = 6;
  EXPECT_EQ(Kural_OlayGorunur(&e, 1, &c), 1);
  EXPECT_EQ(c.a, 6);
  EXPECT_EQ(Kural_OlayGorunur(nullptr, 1, &c), 0);
  EXPECT_EQ(Kural_OlayGorunur(&e, 1, nullptr), 0);
  // Decision kinds 3, 12, 13, 14 and 15 are hidden, and kinds 1, 4 and 17 are not.
  EXPECT_EQ(Kural_KararGizli(3) + Kural_KararGizli(12) + Kural_KararGizli(13) + Kural_KararGizli(14) +
                Kural_KararGizli(15),
            5);
  EXPECT_EQ(Kural_KararGizli(4) + Kural_KararGizli(1) + Kural_KararGizli(17), 0);
}

// Which bytes the digest must see, from the record's field list.
static bool anlamli(const KuralDurum& d, int o) {
  // Seats start at offset 40 with 80 bytes each, ending at 520. Hand bytes count only below
  // el_sayisi. Options take 2 bytes each from offset 548, up to secenek_sayisi. Offsets outside
  // these ranges, such as 18, 19, 547 and 573, are ignored.
  if (o <= 17 || (o >= 20 && o <= 32)) return true;
  if (o >= 40 && o < 520) {
    int s = (o - 40) / 80, p = (o - 40) % 80;
    if (s >= d.oyuncu_sayisi) return false;
    if (p <= 19 || p == 32 || (p >= 33 && p <= 48) || (p >= 56 && p <= 72) || (p >= 74 && p <= 78)) return true;
    if (p >= 20 && p < 32) return p - 20 < d.oyuncu[s].el_sayisi;
    return false;
  }
  if (o >= 520 && o <= 546) return true;
  if (o >= 548 && o < 572) return (o - 548) / 2 < d.secenek_sayisi;
  if (o == 572 || (o >= 574 && o <= 590) || (o >= 592 && o <= 1045)) return true;
  // Traps take 12 bytes each from offset 1048, and only the first 9 bytes of each trap below
  // tuzak_sayisi count.
  if (o >= 1048 && o < 1240) return (o - 1048) / 12 < d.tuzak_sayisi && (o - 1048) % 12 < 9;
  if (o == 1240) return true;
  if (o >= 1241 && o < 1569) {
    // Each deck has 82 bytes: 40 draw slots, the draw count at 40, 40 discard slots from 41, and
    // the discard count at 81. For example, offset 1241 + 82 + 45 is deck 1, discard slot 4, which
    // counts only when atik_sayisi is above 4.
    int k = (o - 1241) / 82, p = (o - 1241) % 82;
    if (p == 40 || p == 81) return true;
    if (p < 40) return p < d.deste[k].cekme_sayisi;
    return p - 41 < d.deste[k].atik_sayisi;
  }
  return o >= 1570 && o <= 1849;
}

TEST(KuralOzet, SeesEveryMeaningfulByteAndNothingElse) {
  KuralDurum d;
  ASSERT_TRUE(KuralOynatici_Yeni(&d, 0, 0, 3, 21));
  // Forty commands into a 3-seat match, two traps owned by seats 1 and 2 are added, so the trap
  // ranges hold live entries.
  KuralOynatici_Oyna(&d, 3, nullptr, 40);
  d.tuzak_sayisi = 2;
  d.tuzak[0].sahip = 1;
  d.tuzak[1].sahip = 2;
  KuralDurum kopya = d;
  uint64_t ozet = Kural_Ozet(&d);
  // A copy gives the same digest, so the digest depends on content and not on where the record
  // sits.
  EXPECT_EQ(Kural_Ozet(&kopya), ozet);
  for (int o = 0; o < KURAL_DURUM_BOYUT; o++) {
    KuralDurum x = d;
    // Flipping the low bit of each byte in turn must change the digest exactly at the offsets
    // anlamli marks.
    reinterpret_cast<uint8_t*>(&x)[o] ^= 0x01;
    // Counts change what the digest visits; judge them by the original record.
    bool degisti = Kural_Ozet(&x) != ozet;
    EXPECT_EQ(degisti, anlamli(d, o)) << "offset " << o;
  }
  KuralDurum g;
  Kural_Gorus(&d, 0, &g);
  // Seat 0's view drops the traps of seats 1 and 2, setting tuzak_sayisi to 0, so its digest must
  // differ.
  EXPECT_NE(Kural_Ozet(&g), ozet);
}
