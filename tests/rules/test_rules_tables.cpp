// Data tables and boards against the rules' own tables.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "game/rules/kural.h"

// Hero index 0 is checked in full and index 1 in most fields, both against literal values; the
// last line checks out-of-range lookups.
TEST(KuralVeri, Heroes) {
  const KuralKahraman* a = Kural_Kahraman(0);
  const KuralKahraman* b = Kural_Kahraman(1);
  EXPECT_STREQ(a->ad, "Fırtına Nişancısı");
  EXPECT_STREQ(a->sinif, "Nişancı");
  EXPECT_EQ(a->can, 26);
  EXPECT_EQ(a->zirh, 12);
  EXPECT_EQ(a->nitelik[0], 1);
  EXPECT_EQ(a->nitelik[1], 3);
  EXPECT_EQ(a->nitelik[2], 1);
  EXPECT_EQ(a->hareket_zari, 8);
  EXPECT_EQ(a->silah_zari, 8);
  EXPECT_EQ(a->menzil, 2);
  EXPECT_EQ(a->silah_niteligi, 1);
  EXPECT_STREQ(a->silah, "Çakmaklı tabanca");
  EXPECT_STREQ(a->pasif, "Yağma");
  EXPECT_STREQ(a->yetenek[0].ad, "Çifte Atış");
  EXPECT_EQ(a->yetenek[0].bekleme, 2);
  EXPECT_EQ(a->yetenek[0].bedava, 0);
  EXPECT_STREQ(a->yetenek[1].ad, "Kanca Halat");
  EXPECT_EQ(a->yetenek[1].bekleme, 3);
  EXPECT_EQ(a->yetenek[1].bedava, 1);

  EXPECT_STREQ(b->ad, "Buzul Devi");
  EXPECT_STREQ(b->sinif, "Tank-savaşçı");
  EXPECT_EQ(b->can, 34);
  EXPECT_EQ(b->zirh, 14);
  EXPECT_EQ(b->nitelik[0], 3);
  EXPECT_EQ(b->nitelik[1], 0);
  EXPECT_EQ(b->nitelik[2], 0);
  EXPECT_EQ(b->hareket_zari, 6);
  EXPECT_EQ(b->silah_zari, 10);
  EXPECT_EQ(b->menzil, 1);
  EXPECT_EQ(b->silah_niteligi, 0);
  EXPECT_STREQ(b->silah, "İki elli balta");
  EXPECT_STREQ(b->pasif, "Kalın Post");
  EXPECT_STREQ(b->yetenek[0].ad, "Omuz Darbesi");
  EXPECT_STREQ(b->yetenek[1].ad, "Buz Kalkanı");
  EXPECT_EQ(b->yetenek[1].bekleme, 3);
  EXPECT_EQ(b->yetenek[1].bedava, 1);

  // Indexes 2, -1 and 255 each return the very address of hero 0, so a bad index falls back to the
  // first record instead of returning null.
  for (int bad : {2, -1, 255}) EXPECT_EQ(Kural_Kahraman(bad), a);
}

TEST(KuralVeri, Cards) {
  struct {
    const char* ad;
    int cesit, menzil, deger;
  } beklenen[16] = {
      {"-", 5, 0, 0},           {"Ayak Çelme", 0, 3, 5},     {"Yankesici", 0, 2, 6},
      {"Gizli Tuzak", 0, 0, 5}, {"Lanet Fısıltısı", 0, 0, 4}, {"İlk Yardım", 1, 2, 7},
      {"Kese", 1, 0, 5},        {"Kalkan Sözü", 1, 0, 7},    {"Rüzgâr Arkada", 2, 0, 4},
      {"Yeniden At", 2, 0, 6},  {"Kestirme Patika", 2, 0, 4}, {"Savuştur", 3, 0, 8},
      {"Aynalı Kalkan", 3, 0, 8}, {"Son Anda Kaçış", 3, 0, 7}, {"Kan Kokusu", 4, 0, 6},
      {"Şans Taşı", 5, 0, 5},
  };
  // Entry 0 is the "-" record with zero range and value; it is also what any out-of-range index
  // returns.
  for (int i = 0; i < 16; i++) {
    const KuralKart* k = Kural_Kart(i);
    EXPECT_STREQ(k->ad, beklenen[i].ad);
    EXPECT_EQ(k->cesit, beklenen[i].cesit) << i;
    EXPECT_EQ(k->menzil, beklenen[i].menzil) << i;
    EXPECT_EQ(k->deger, beklenen[i].deger) << i;
  }
  // Compares pointers: 16, one past the last card, and -3 both yield entry 0's record.
  EXPECT_EQ(Kural_Kart(16), Kural_Kart(0));
  EXPECT_EQ(Kural_Kart(-3), Kural_Kart(0));
}

TEST(KuralVeri, Items) {
  struct {
    const char* ad;
    int yuva, nadir, fiyat;
  } beklenen[9] = {
      {"-", 0, 0, 0},           {"Bileği Taşı", 0, 0, 6},   {"Usta İşi Silah", 0, 1, 11},
      {"Deri Yelek", 1, 0, 5},  {"Zincir Gömlek", 1, 1, 11}, {"Şans Tılsımı", 2, 0, 6},
      {"Can Muskası", 2, 0, 7}, {"Tüccar Yüzüğü", 2, 1, 10}, {"Gezgin Çizmesi", 2, 1, 10},
  };
  for (int i = 0; i < 9; i++) {
    const KuralEsya* e = Kural_Esya(i);
    EXPECT_STREQ(e->ad, beklenen[i].ad);
    EXPECT_EQ(e->yuva, beklenen[i].yuva) << i;
    EXPECT_EQ(e->nadir, beklenen[i].nadir) << i;
    EXPECT_EQ(e->fiyat, beklenen[i].fiyat) << i;
  }
  // As with cards, index 9, one past the last item, falls back to entry 0.
  EXPECT_EQ(Kural_Esya(9), Kural_Esya(0));
}

TEST(KuralVeri, EncountersEventsAndNames) {
  // name, kind, attribute, difficulty, die, dice, gold, TP, cards, gold lost, curse
  struct {
    const char* ad;
    int v[10];
  } beklenen[14] = {
      {"Kurt Sürüsü", {0, 0, 11, 6, 1, 3, 2, 0, 0, 0}},
      {"Yol Kesen Haydut", {0, 0, 12, 6, 1, 4, 2, 0, 0, 0}},
      {"Dev Örümcek", {0, 0, 12, 8, 1, 5, 2, 0, 0, 0}},
      {"Çöken Köprü", {1, 1, 12, 6, 1, 2, 2, 0, 0, 0}},
      {"Kaya Yığını", {1, 0, 12, 6, 1, 2, 2, 0, 0, 0}},
      {"Bilmece Taşı", {1, 2, 12, 0, 0, 0, 2, 1, 2, 0}},
      {"Lanetli Sandık", {1, 2, 13, 0, 0, 6, 2, 0, 0, 2}},
      {"Mağara Trolü", {0, 0, 14, 6, 2, 6, 4, 0, 0, 0}},
      {"Gölge Avcısı", {0, 0, 15, 6, 2, 7, 4, 1, 0, 0}},
      {"Kadim Muhafız", {0, 0, 13, 6, 2, 6, 4, 0, 0, 0}},
      {"Çöken Tavan", {1, 1, 14, 6, 2, 5, 4, 0, 0, 0}},
      {"Mühürlü Kapı", {1, 2, 14, 6, 1, 8, 4, 1, 0, 0}},
      {"Kolun Bekçisi", {0, 0, 15, 8, 2, 8, 6, 0, 0, 0}},
      {"Merkezin Canavarı", {0, 0, 20, 8, 4, 10, 8, 0, 0, 0}},
  };
  for (int i = 0; i < 14; i++) {
    const KuralKarsilasma* k = Kural_Karsilasma(i);
    EXPECT_STREQ(k->ad, beklenen[i].ad);
    // The ten fields are packed in the legend's order. The attribute is taken only when cesit is 1
    // and read as 0 otherwise, so kind-0 rows expect 0 there whatever the record holds; "Kaya
    // Yığını" is kind 1 with attribute 0.
    int v[10] = {k->cesit, k->cesit == 1 ? k->nitelik : 0, k->zorluk, k->hasar_zari, k->hasar_sayisi,
                 k->altin, k->tp, k->kart, k->altin_cezasi, k->lanet_cezasi};
    // Streaming i and j makes a failure name both the entry and the field.
    for (int j = 0; j < 10; j++) EXPECT_EQ(v[j], beklenen[i].v[j]) << i << " field " << j;
  }
  EXPECT_EQ(Kural_Karsilasma(14), Kural_Karsilasma(0));

  const char* olaylar[6] = {"Festival", "Fırtına", "Göç", "Haydut Baskını", "Bereket", "Kâhin Görüşü"};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(Kural_OlayKarti(i)->ad, olaylar[i]);
  EXPECT_EQ(Kural_OlayKarti(6), Kural_OlayKarti(0));

  const char* kareler[24] = {"Başla", "Altın", "Kart", "Karşılaşma", "Dükkân", "Sığınak", "Tuzak", "Olay",
                             "Pazar", "Tapınak", "Köprü", "Kapı", "Zor Karşılaşma", "Hazine", "Sert Tuzak",
                             "Sunak", "Kaynak", "Kayıp Tüccar", "Lanetli Kare", "Bekçi", "Eşik", "Sisli",
                             "Boş", "Merkez"};
  for (int i = 0; i < 24; i++) EXPECT_STREQ(Kural_KareAdi(i), kareler[i]);
  // Square names behave unlike the data tables: an out-of-range index gives "?" rather than entry
  // 0.
  EXPECT_STREQ(Kural_KareAdi(24), "?");
  EXPECT_STREQ(Kural_KareAdi(-1), "?");
  EXPECT_STREQ(Kural_NitelikAdi(0), "Güç");
  EXPECT_STREQ(Kural_NitelikAdi(1), "Çeviklik");
  EXPECT_STREQ(Kural_NitelikAdi(2), "Akıl");
  EXPECT_STREQ(Kural_NitelikAdi(3), "?");
  // Level 1 needs 4 TP and level 4 needs 22; both 5 and 0 give -1, so -1 covers "no next level" as
  // well as a bad level.
  EXPECT_EQ(Kural_SonrakiSeviyeTp(1), 4);
  EXPECT_EQ(Kural_SonrakiSeviyeTp(4), 22);
  EXPECT_EQ(Kural_SonrakiSeviyeTp(5), -1);
  EXPECT_EQ(Kural_SonrakiSeviyeTp(0), -1);
}

TEST(KuralTahta, SummaryOfEveryBoard) {
  struct {
    int harita, varyant, kare, halka, taban, merkez, kapi[4], uzunluk, baglanti, sis;
  } beklenen[6] = {
      {0, 0, 77, 28, 36, 76, {4, 11, 18, 25}, 10, 9, 4},    {0, 1, 75, 28, 34, 74, {4, 11, 18, 25}, 10, 9, 4},
      {1, 0, 133, 48, 72, 132, {2, 14, 26, 38}, 15, 14, 8}, {1, 1, 129, 48, 68, 128, {2, 14, 26, 38}, 15, 14, 8},
      {2, 0, 223, 88, 130, 222, {2, 24, 46, 68}, 23, 22, 11}, {2, 1, 217, 88, 124, 216, {2, 24, 46, 68}, 23, 22, 11},
  };
  for (auto& b : beklenen) {
    // Labels failures with harita*2+varyant, which is the table row; map 1 variant 1 gives 3.
    SCOPED_TRACE(b.harita * 2 + b.varyant);
    const KuralTahta* t = Kural_TahtaSec(b.harita, b.varyant);
    EXPECT_EQ(t->kare_sayisi, b.kare);
    EXPECT_EQ(t->halka, b.halka);
    EXPECT_EQ(t->kol_tabani, b.taban);
    EXPECT_EQ(t->merkez, b.merkez);
    EXPECT_EQ(t->kol_uzunlugu, b.uzunluk);
    EXPECT_EQ(t->merkez_baglantisi, b.baglanti);
    EXPECT_EQ(t->sis_azami, b.sis);
    EXPECT_EQ(t->kare[0].tur, KURAL_KARE_BASLA);
    EXPECT_EQ(t->kare[t->merkez].tur, KURAL_KARE_MERKEZ);
    EXPECT_EQ(t->kare[t->merkez].kat, 3);
    for (int g = 0; g < 4; g++) {
      // Arms lie back to back from kol_tabani, each kol_uzunlugu squares long; on board 0/0, arm 2
      // starts at 36+2*10=56.
      int a0 = b.taban + g * b.uzunluk;
      EXPECT_EQ(t->kapi[g], b.kapi[g]);
      // The gate link runs both ways: the gate square belongs to arm g and points at the arm's
      // first square, which points back.
      EXPECT_EQ(t->kare[b.kapi[g]].kol, g);
      EXPECT_EQ(t->kare[b.kapi[g]].kapi_baglantisi, a0);
      EXPECT_EQ(t->kare[a0].kapi_baglantisi, b.kapi[g]);
      EXPECT_EQ(t->kare[a0].tur, KURAL_KARE_ESIK);
      // The square merkez_baglantisi steps into the arm leads to the centre; on board 0/0 that is
      // 36+9, the arm's last square.
      EXPECT_EQ(t->kare[a0 + b.baglanti].sonraki, b.merkez);
      // Every arm has exactly one guardian on the way to the centre and ends at the centre.
      int bekci = 0;
      for (int j = 0; j < b.uzunluk; j++) bekci += t->kare[a0 + j].tur == KURAL_KARE_BEKCI;
      EXPECT_EQ(bekci, 1);
      EXPECT_EQ(t->mesafe[b.kapi[g]][a0], 99);  // the gate link is not an edge
    }
    // The ring wraps and every square reaches Start's ring or the centre's arms symmetrically.
    EXPECT_EQ(t->mesafe[0][b.halka - 1], 1);
    // ASSERT stops at the first asymmetric pair, so a broken matrix of up to 223 by 223 entries
    // reports once instead of flooding.
    for (int a = 0; a < t->kare_sayisi; a++)
      for (int c = 0; c < t->kare_sayisi; c++) ASSERT_EQ(t->mesafe[a][c], t->mesafe[c][a]);
  }
}

TEST(KuralTahta, KlasikForksArmsAndDistances) {
  const KuralTahta* t = Kural_TahtaSec(0, 0);
  // Square 5 forks into 28, the first square after the 28-square ring.
  EXPECT_EQ(t->kare[5].dal, 28);
  const int catal_turu[4] = {3, 6, 2, 3};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(t->kare[28 + i].tur, catal_turu[i]);
    EXPECT_EQ(t->kare[28 + i].sira, i);
    // Each fork square links back to the previous one, and the first links back to the ring square
    // that forks.
    EXPECT_EQ(t->kare[28 + i].onceki, i == 0 ? 5 : 28 + i - 1);
  }
  EXPECT_EQ(t->kare[31].sonraki, 10);
  EXPECT_EQ(t->kare[19].dal, 32);
  EXPECT_EQ(t->kare[35].sonraki, 24);

  // Variant 1 has kol_tabani 34 against 36, and its first fork is three squares (28 to 30) that
  // rejoin at 10.
  const KuralTahta* k = Kural_TahtaSec(0, 1);
  EXPECT_EQ(k->kare[5].dal, 28);
  EXPECT_EQ(k->kare[28].tur, 3);
  EXPECT_EQ(k->kare[29].tur, 6);
  EXPECT_EQ(k->kare[30].tur, 3);
  EXPECT_EQ(k->kare[30].sonraki, 10);

  // Expected raw type numbers of the 28 ring squares of board 0/0, in ring order.
  const int ring[28] = {0, 2, 1, 7, 11, 4, 1, 22, 5, 22, 22, 11, 2, 10, 8, 22, 7, 2, 11, 4, 22, 1, 5, 22, 9, 11, 10, 22};
  for (int i = 0; i < 28; i++) EXPECT_EQ(t->kare[i].tur, ring[i]) << i;

  const int gates[4] = {4, 11, 18, 25};
  for (int g = 0; g < 4; g++) {
    // Same arm layout as the summary test: base 36, length 10.
    int a0 = 36 + 10 * g;
    EXPECT_EQ(t->kare[gates[g]].kapi_baglantisi, a0);
    EXPECT_EQ(t->kare[a0].kat, 1);
    EXPECT_EQ(t->kare[a0 + 9].sonraki, 76);
    EXPECT_EQ(t->kare[a0 + 4].tur, KURAL_KARE_HAZINE);
    // The treasure square at index 4 has no next square, so it is a dead end off the arm's branch.
    EXPECT_EQ(t->kare[a0 + 4].sonraki, -1);
    // Index 2 branches to index 5; IleriAdim on such a square returns -2 in the query test.
    EXPECT_EQ(t->kare[a0 + 2].dal, a0 + 5);
    for (int j = 7; j <= 9; j++) EXPECT_EQ(t->kare[a0 + j].kat, 2);
    EXPECT_EQ(t->kare[a0 + 6].kat, 1);
    EXPECT_EQ(t->mesafe[76][a0], 8);
    // Index 3 of every arm is 99 from all ring squares; 99 is the same no-path value used for gate
    // links.
    for (int r = 0; r < 28; r++) EXPECT_EQ(t->mesafe[r][a0 + 3], 99);
  }
  EXPECT_EQ(t->mesafe[0][27], 1);
  // 14 is half of the 28 ring squares.
  EXPECT_EQ(t->mesafe[0][14], 14);
  EXPECT_EQ(t->mesafe[5][10], 5);   // along the ring or through the fork: both 5
  EXPECT_EQ(t->mesafe[28][31], 3);
  // From gate 4 to fork square 28 is two steps, through square 5.
  EXPECT_EQ(t->mesafe[4][28], 2);
}

TEST(KuralTahta, MaceraAndGridRings) {
  const KuralTahta* m = Kural_TahtaSec(1, 0);
  const int macera[48] = {0, 2, 11, 4, 1, 22, 5, 22, 1, 22, 7, 8, 10, 2, 11, 4, 22, 1, 22, 5, 22, 22, 9, 7,
                          10, 2, 11, 4, 22, 5, 1, 22, 1, 22, 8, 7, 10, 2, 11, 4, 1, 22, 22, 5, 22, 22, 7, 9};
  for (int i = 0; i < 48; i++) EXPECT_EQ(m->kare[i].tur, macera[i]) << i;
  EXPECT_EQ(m->kare[3].dal, 48);
  EXPECT_EQ(m->kare[53].sonraki, 10);
  const KuralTahta* g = Kural_TahtaSec(2, 0);
  EXPECT_EQ(g->kare[0].tur, KURAL_KARE_BASLA);
  EXPECT_EQ(g->kare[44].tur, KURAL_KARE_KOPRU);
  EXPECT_EQ(g->kare[45].tur, 2);
  EXPECT_EQ(g->kare[87].tur, 7);
  // The grid's fork squares run from 88 in blocks of 7: square 4 opens the first block, whose last
  // square, 94, rejoins at 12.
  EXPECT_EQ(g->kare[4].dal, 88);
  EXPECT_EQ(g->kare[94].sonraki, 12);
  // 88+6*7=130 is kol_tabani, so the block from 123 to 129 is the last one, and 129 rejoins at 83.
  EXPECT_EQ(g->kare[75].dal, 88 + 5 * 7);
  EXPECT_EQ(g->kare[88 + 6 * 7 - 1].sonraki, 83);
}

TEST(KuralTahta, QueriesAndBadIndexes) {
  // A zeroed state keeps harita and varyant at 0, so every query below reads board 0/0.
  KuralDurum d{};
  d.surum = KURAL_SURUM;
  d.oyuncu_sayisi = 2;
  // A null state is read as board 0/0.
  EXPECT_EQ(Kural_KareSayisi(nullptr), 77);
  EXPECT_EQ(Kural_KapiKaresi(&d, 4), -1);
  EXPECT_EQ(Kural_KapiKaresi(&d, -1), -1);
  EXPECT_EQ(Kural_KapiKaresi(&d, 3), 25);
  // 77 is one past the last square, so the distance is the no-path value 99.
  EXPECT_EQ(Kural_KareMesafesi(&d, 0, 77), 99);
  EXPECT_EQ(Kural_KareMesafesi(&d, -1, 3), 99);
  EXPECT_EQ(Kural_TahtaKare(&d, 77), nullptr);
  EXPECT_EQ(Kural_TahtaKare(&d, -1), nullptr);
  // Stepping back from the centre on lane 2 gives 65 = 36+2*10+9, the last square of arm 2; lanes
  // 4 and -1 give -1.
  EXPECT_EQ(Kural_GeriKare(&d, KuralKonum{2, 76}), 65);
  EXPECT_EQ(Kural_GeriKare(&d, KuralKonum{4, 76}), -1);
  EXPECT_EQ(Kural_GeriKare(&d, KuralKonum{-1, 76}), -1);
  EXPECT_EQ(Kural_KapiKolu(&d, 11), 1);
  // 36 is an arm square, not a gate, so it belongs to no arm.
  EXPECT_EQ(Kural_KapiKolu(&d, 36), -1);
  // The reward number is the square minus kol_tabani: 47 gives 11, and the centre 76 gives 40.
  // Ring square 5 has none.
  EXPECT_EQ(Kural_OdulNumarasi(&d, 76), 40);
  EXPECT_EQ(Kural_OdulNumarasi(&d, 47), 11);
  EXPECT_EQ(Kural_OdulNumarasi(&d, 5), -1);
  d.kare_turu[12] = 9;
  // KareTuru reads the state's own kare_turu array, so the value set here wins over the board
  // table.
  EXPECT_EQ(Kural_KareTuru(&d, KuralKonum{-1, 12}), 9);
  EXPECT_EQ(Kural_KareTuru(&d, KuralKonum{-1, -1}), KURAL_KARE_BOS);
  EXPECT_EQ(Kural_KareTuru(&d, KuralKonum{-1, 77}), KURAL_KARE_BOS);
  EXPECT_EQ(Kural_KareTuru(nullptr, KuralKonum{-1, 3}), KURAL_KARE_BOS);
  d.ayar.harita = 7;  // read as klasik
  EXPECT_EQ(Kural_KareSayisi(&d), 77);
  d.ayar.harita = 2;
  d.ayar.tahta_varyant = 9;
  // With variant 9 on map 2 the count is 217, the same as board 2 variant 1.
  EXPECT_EQ(Kural_KareSayisi(&d), 217);

  // A guardian blocks forward steps until its reward bit is set.
  d.ayar.harita = 0;
  d.ayar.tahta_varyant = 0;
  d.oyuncu[0].konum = KuralKonum{0, 42};  // arm 0 index 6: the guardian
  EXPECT_EQ(Kural_BekciEngeli(&d, 0, 42), 1);
  EXPECT_EQ(Kural_IleriVar(&d, 0), 0);
  EXPECT_EQ(Kural_KancaMenzili(&d, 0), 0);
  // Bit 6 matches the guardian's index 42-36 within arm 0. Once it is set, forward steps open and
  // the hook reaches 3.
  d.oyuncu[0].odul[0] |= 1ull << 6;
  EXPECT_EQ(Kural_IleriVar(&d, 0), 1);
  EXPECT_EQ(Kural_KancaMenzili(&d, 0), 3);
  d.oyuncu[0].konum = KuralKonum{0, 38};  // index 2: a fork inside the arm
  // Square 38 is arm index 2, the in-arm fork, so the forward step is -2 and the hook range drops
  // to 0.
  EXPECT_EQ(Kural_IleriAdim(&d, 0, 38), -2);
  EXPECT_EQ(Kural_KancaMenzili(&d, 0), 0);
}

TEST(KuralTahta, BuiltOnceFromManyThreads) {
  std::vector<std::thread> th;
  const KuralTahta* gorulen[8][6] = {};
  for (int i = 0; i < 8; i++)
    th.emplace_back([&, i] {
      // Each thread asks for all six boards in a rotated order (b+i)%6, so first builds race on
      // different boards; k/2 is the map and k%2 the variant.
      for (int b = 0; b < 6; b++) gorulen[i][b] = Kural_TahtaSec((b + i) % 6 / 2, (b + i) % 2);
    });
  for (auto& x : th) x.join();
  for (int i = 0; i < 8; i++)
    for (int b = 0; b < 6; b++) {
      int k = (b + i) % 6;
      // Every thread and the later call must get the same address, so each board exists once.
      EXPECT_EQ(gorulen[i][b], Kural_TahtaSec(k / 2, k % 2));
      EXPECT_EQ(gorulen[i][b]->kare_sayisi, Kural_TahtaSec(k / 2, k % 2)->kare_sayisi);
    }
}
