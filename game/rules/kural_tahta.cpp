// The six boards (three maps, each in a standard and a shorter variant), built once per process,
// and the board queries.
#include <cstring>
#include <mutex>

#include "game/rules/kural_ic.h"

namespace {

// A fork leaves the ring at baslangic and holds uzunluk squares whose types come from tur.
struct Catal {
  int baslangic, uzunluk;
  int tur[7];
};

// Link fields in an arm template are indexes within the same arm.
struct KolSablonu {
  int tur, sonraki, dal, onceki;  // -1 none, -2 the centre
};

// ilk_kat counts the arm squares on floor 1; later arm squares are on floor 2.
struct Harita {
  int halka;
  const int* halka_turleri;  // null: built from the grid half table
  int ilk_kapi, kapi_araligi;
  int catal_sayisi;
  Catal catal[6];
  int kol_uzunlugu, ilk_kat;
  KolSablonu kol[23];
};

// Each table's length equals the halka of the map that uses it: 28 and 48.
const int klasik_halka[28] = {0, 2, 1, 7, 11, 4, 1, 22, 5, 22, 22, 11, 2, 10,
                              8, 22, 7, 2, 11, 4, 22, 1, 5, 22, 9, 11, 10, 22};
const int macera_halka[48] = {0, 2, 11, 4, 1, 22, 5, 22, 1, 22, 7, 8, 10, 2, 11, 4, 22, 1, 22, 5, 22, 22, 9, 7,
                              10, 2, 11, 4, 22, 5, 1, 22, 1, 22, 8, 7, 10, 2, 11, 4, 1, 22, 22, 5, 22, 22, 7, 9};
// The 88-square ring repeats this half table via i % 44, except square 0 and square 44, the
// bridge.
const int grid_yari[44] = {0, 2, 11, 1, 4, 1, 22, 5, 22, 1, 22, 1, 7, 22, 4, 22, 1, 22, 5, 22, 1, 22,
                           2, 1, 11, 22, 10, 2, 1, 22, 9, 4, 1, 22, 5, 22, 1, 22, 1, 7, 22, 3, 8, 7};

// Four arms are built from each map's one template, starting at gates ilk_kapi + k * kapi_araligi.
const Harita haritalar[3] = {
    {28, klasik_halka, 4, 7, 2,
     {{5, 4, {3, 6, 2, 3}}, {19, 4, {3, 6, 1, 3}}},
     10, 7,
     {{20, 1, -1, -1}, {21, 2, -1, 0}, {21, 3, 5, 1}, {21, 4, -1, 2}, {13, -1, -1, 3},
      {21, 6, -1, 2}, {19, 7, -1, 5}, {21, 8, -1, 6}, {21, 9, -1, 7}, {21, -2, -1, 8}}},
    {48, macera_halka, 2, 12, 4,
     {{3, 6, {3, 6, 2, 3, 1, 3}}, {15, 6, {3, 6, 1, 2, 6, 3}}, {27, 6, {3, 6, 1, 3, 2, 3}},
      {39, 6, {3, 6, 2, 1, 6, 3}}},
     15, 11,
     {{20, 1, -1, -1}, {21, 2, -1, 0}, {21, 3, -1, 1}, {21, 4, -1, 2}, {21, 5, 8, 3},
      {21, 6, -1, 4}, {21, 7, -1, 5}, {13, -1, -1, 6}, {21, 9, -1, 4}, {21, 10, -1, 8},
      {19, 11, -1, 9}, {21, 12, -1, 10}, {21, 13, -1, 11}, {21, 14, -1, 12}, {21, -2, -1, 13}}},
    {88, nullptr, 2, 22, 6,
     {{4, 7, {3, 6, 2, 3, 1, 6, 3}}, {14, 7, {3, 6, 1, 3, 2, 6, 3}}, {31, 7, {3, 6, 2, 3, 1, 6, 3}},
      {48, 7, {3, 6, 1, 3, 2, 6, 3}}, {58, 7, {3, 6, 2, 3, 1, 6, 3}}, {75, 7, {3, 6, 1, 3, 2, 6, 3}}},
     23, 14,
     {{20, 1, -1, -1}, {21, 2, -1, 0}, {21, 3, -1, 1}, {21, 4, 7, 2}, {21, 5, -1, 3},
      {21, 6, -1, 4}, {13, -1, -1, 5}, {21, 8, -1, 3}, {21, 9, 12, 7}, {21, 10, -1, 8},
      {21, 11, -1, 9}, {21, -1, -1, 10}, {21, 13, -1, 8}, {19, 14, -1, 12}, {21, 15, 18, 13},
      {21, 16, -1, 14}, {21, 17, -1, 15}, {13, -1, -1, 16}, {21, 19, -1, 14}, {21, 20, -1, 18},
      {21, 21, -1, 19}, {21, 22, -1, 20}, {21, -2, -1, 21}}},
};

// Built lazily, one board per map and variant; call_once makes the first build race-free and later
// calls read only.
KuralTahta tahtalar[3][2];
std::once_flag tahta_bayragi[3][2];

// Ring squares come first, then fork squares, then the four arms, then the centre. Each part's
// indexes depend on the ones before it.
void tahta_kur(KuralTahta* t, int harita_no, int v) {
  const Harita& h = haritalar[harita_no];
  std::memset(t, 0, sizeof *t);
  // Every slot is reset first, so unused slots beyond kare_sayisi stay empty and unlinked.
  for (int i = 0; i < KURAL_AZAMI_KARE; i++) {
    KuralTahtaKaresi& k = t->kare[i];
    k.tur = KURAL_KARE_BOS;
    k.kat = 0;
    k.kol = k.sira = k.sonraki = k.dal = k.onceki = k.kapi_baglantisi = -1;
  }
  t->halka = h.halka;
  for (int i = 0; i < h.halka; i++) {
    KuralTahtaKaresi& k = t->kare[i];
    int tur;
    if (h.halka_turleri) tur = h.halka_turleri[i];
    else tur = (i == 0) ? 0 : (i == 44 ? KURAL_KARE_KOPRU : grid_yari[i % 44]);
    k.tur = (uint8_t)tur;
    k.sonraki = (i + 1) % h.halka;
    k.onceki = (i - 1 + h.halka) % h.halka;
  }
  int yeni = h.halka;
  for (int c = 0; c < h.catal_sayisi; c++) {
    const Catal& f = h.catal[c];
    int ilk = yeni;
    // The shorter variant drops one square per fork. In the classic map, a fork at 5 with length 4
    // gets squares 28..31, or 28..30 when shorter. Its last square rejoins the ring at (5+4+1)%28
    // = 10 in both variants.
    int adet = f.uzunluk - v;
    t->kare[f.baslangic].dal = ilk;
    int j = 0;
    for (int i = 0; i < f.uzunluk; i++) {
      if (v && i == 2) continue;  // the shorter variant leaves out the third square
      KuralTahtaKaresi& k = t->kare[ilk + j];
      k.tur = (uint8_t)f.tur[i];
      k.sira = j;
      k.onceki = (j == 0) ? f.baslangic : ilk + j - 1;
      k.sonraki = (j == adet - 1) ? (f.baslangic + f.uzunluk + 1) % h.halka : ilk + j + 1;
      j++;
    }
    yeni += adet;
  }
  // For the classic standard board, the forks end at 36, the arms fill 36..75, the centre is 76,
  // and kare_sayisi is 77.
  t->kol_tabani = yeni;
  t->kol_uzunlugu = h.kol_uzunlugu;
  t->merkez = yeni + 4 * h.kol_uzunlugu;
  t->kare_sayisi = t->merkez + 1;
  // Records which arm position leads to the centre, so Kural_GeriKare can step back from the
  // centre.
  for (int j = 0; j < h.kol_uzunlugu; j++)
    if (h.kol[j].sonraki == -2) t->merkez_baglantisi = j;
  // A gate and its arm's first square point to each other only through kapi_baglantisi. For the
  // classic map the gates are 4, 11, 18 and 25.
  for (int k = 0; k < 4; k++) {
    int g = h.ilk_kapi + k * h.kapi_araligi;
    int a0 = t->kol_tabani + k * h.kol_uzunlugu;
    t->kapi[k] = g;
    t->kare[g].kol = k;
    t->kare[g].kapi_baglantisi = a0;
    for (int j = 0; j < h.kol_uzunlugu; j++) {
      const KolSablonu& s = h.kol[j];
      KuralTahtaKaresi& q = t->kare[a0 + j];
      q.tur = (uint8_t)s.tur;
      q.kat = j < h.ilk_kat ? 1 : 2;
      q.kol = k;
      q.sira = j;
      q.sonraki = s.sonraki == -2 ? t->merkez : (s.sonraki < 0 ? -1 : a0 + s.sonraki);
      q.dal = s.dal == -2 ? t->merkez : (s.dal < 0 ? -1 : a0 + s.dal);
      q.onceki = s.onceki < 0 ? -1 : a0 + s.onceki;
    }
    t->kare[a0].kapi_baglantisi = g;
  }
  t->kare[t->merkez].tur = KURAL_KARE_MERKEZ;
  t->kare[t->merkez].kat = 3;
  // sis_azami is the larger count of fog squares on floor 1 or floor 2 of one arm.
  int sis1 = 0, sis2 = 0;
  for (int j = 0; j < h.kol_uzunlugu; j++)
    if (h.kol[j].tur == KURAL_KARE_SISLI) (j < h.ilk_kat ? sis1 : sis2)++;
  t->sis_azami = sis1 > sis2 ? sis1 : sis2;

  // Distances over the undirected next/branch graph; the gate link is not an edge.
  int komsu[KURAL_AZAMI_KARE][4];
  int komsu_sayisi[KURAL_AZAMI_KARE] = {};
  // An edge is added only while both ends have fewer than four neighbours.
  auto kenar = [&](int a, int b) {
    if (b < 0 || a == b) return;
    if (komsu_sayisi[a] >= 4 || komsu_sayisi[b] >= 4) return;
    komsu[a][komsu_sayisi[a]++] = b;
    komsu[b][komsu_sayisi[b]++] = a;
  };
  for (int i = 0; i < t->kare_sayisi; i++) {
    kenar(i, t->kare[i].sonraki);
    kenar(i, t->kare[i].dal);
  }
  // The value 99 marks unreached squares. Since gate links are not edges, ring and fork squares
  // stay 99 away from arm squares.
  std::memset(t->mesafe, 99, sizeof t->mesafe);
  int kuyruk[KURAL_AZAMI_KARE];
  // Runs a breadth-first search from every square to fill one row of the table.
  for (int s = 0; s < t->kare_sayisi; s++) {
    uint8_t* satir = t->mesafe[s];
    int bas = 0, son = 0;
    satir[s] = 0;
    kuyruk[son++] = s;
    while (bas < son) {
      int a = kuyruk[bas++];
      for (int i = 0; i < komsu_sayisi[a]; i++) {
        int b = komsu[a][i];
        if (satir[b] != 99) continue;
        satir[b] = (uint8_t)(satir[a] + 1);
        kuyruk[son++] = b;
      }
    }
  }
}

}  // namespace

// An unknown map falls back to map 0, and any nonzero variant means the shorter board.
const KuralTahta* Kural_TahtaSec(int harita, int varyant) {
  if (harita < 0 || harita > 2) harita = 0;
  int v = varyant != 0 ? 1 : 0;
  std::call_once(tahta_bayragi[harita][v], [=] { tahta_kur(&tahtalar[harita][v], harita, v); });
  return &tahtalar[harita][v];
}

const KuralTahta* Kural_Tahta(const KuralDurum* d) {
  if (!d) return Kural_TahtaSec(0, 0);
  return Kural_TahtaSec(d->ayar.harita, d->ayar.tahta_varyant);
}

const KuralTahtaKaresi* Kural_TahtaKare(const KuralDurum* d, int kare) {
  const KuralTahta* t = Kural_Tahta(d);
  if (kare < 0 || kare >= t->kare_sayisi) return nullptr;
  return &t->kare[kare];
}

int Kural_KareSayisi(const KuralDurum* d) { return Kural_Tahta(d)->kare_sayisi; }
int Kural_HalkaSayisi(const KuralDurum* d) { return Kural_Tahta(d)->halka; }
int Kural_MerkezKaresi(const KuralDurum* d) { return Kural_Tahta(d)->merkez; }

int Kural_KapiKaresi(const KuralDurum* d, int kapi) {
  if (kapi < 0 || kapi > 3) return -1;
  return Kural_Tahta(d)->kapi[kapi];
}

// Out-of-range squares give 99, the same as unreachable ones.
int Kural_KareMesafesi(const KuralDurum* d, int a, int b) {
  const KuralTahta* t = Kural_Tahta(d);
  if (a < 0 || b < 0 || a >= t->kare_sayisi || b >= t->kare_sayisi) return 99;
  return t->mesafe[a][b];
}

// The type comes from the state's own square types, not from the board template.
int Kural_KareTuru(const KuralDurum* d, KuralKonum konum) {
  if (!d || konum.kare < 0) return KURAL_KARE_BOS;
  if (konum.kare >= Kural_Tahta(d)->kare_sayisi) return KURAL_KARE_BOS;
  return d->kare_turu[konum.kare];
}

// From the centre, the previous square depends on the lane (0..3). It is that arm's square linked
// to the centre.
int Kural_GeriKare(const KuralDurum* d, KuralKonum konum) {
  const KuralTahta* t = Kural_Tahta(d);
  if (konum.kare < 0 || konum.kare >= t->kare_sayisi) return -1;
  if (konum.kare == t->merkez) {
    if (konum.serit < 0 || konum.serit > 3) return -1;
    return t->kol_tabani + konum.serit * t->kol_uzunlugu + t->merkez_baglantisi;
  }
  return t->kare[konum.kare].onceki;
}

// Only arm squares and the centre have reward numbers. For example, on the classic map arm 2
// square 3 is 2*10+3 = 23, and the centre is 40.
int Kural_OdulNumarasi(const KuralDurum* d, int kare) {
  const KuralTahta* t = Kural_Tahta(d);
  if (kare < 0 || kare >= t->kare_sayisi) return -1;
  if (kare == t->merkez) return 4 * t->kol_uzunlugu;
  if (kare < t->kol_tabani) return -1;
  const KuralTahtaKaresi& k = t->kare[kare];
  return k.kol * t->kol_uzunlugu + k.sira;
}

// Reward bit n sits in word n>>6 at bit n&63, and numbers above 127 count as not taken.
int Kural_OdulAlindi(const KuralDurum* d, int oyuncu, int kare) {
  if (!d || oyuncu < 0 || oyuncu >= KURAL_AZAMI_OYUNCU) return 0;
  int n = Kural_OdulNumarasi(d, kare);
  if (n < 0 || n >= 128) return 0;
  return (d->oyuncu[oyuncu].odul[n >> 6] >> (n & 63)) & 1 ? 1 : 0;
}

int Kural_BekciEngeli(const KuralDurum* d, int oyuncu, int kare) {
  const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
  if (!k || k->tur != KURAL_KARE_BEKCI) return 0;
  return Kural_OdulAlindi(d, oyuncu, kare) ? 0 : 1;
}

// Returns -1 when there is no forward square or a guardian blocks, -2 when the square branches and
// a choice is needed, and otherwise the next square.
int Kural_IleriAdim(const KuralDurum* d, int oyuncu, int kare) {
  const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
  if (!k || k->sonraki < 0 || Kural_BekciEngeli(d, oyuncu, kare)) return -1;
  if (k->dal >= 0) return -2;
  return k->sonraki;
}

// Unlike Kural_IleriAdim, a branching square still counts as having a way forward.
int Kural_IleriVar(const KuralDurum* d, int oyuncu) {
  if (!d || oyuncu < 0 || oyuncu >= KURAL_AZAMI_OYUNCU) return 0;
  int kare = d->oyuncu[oyuncu].konum.kare;
  const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
  if (!k || k->sonraki < 0) return 0;
  return Kural_BekciEngeli(d, oyuncu, kare) ? 0 : 1;
}

// Only ring squares can be gates.
int Kural_KapiKolu(const KuralDurum* d, int kare) {
  const KuralTahta* t = Kural_Tahta(d);
  if (kare < 0 || kare >= t->halka) return -1;
  for (int g = 0; g < 4; g++)
    if (t->kapi[g] == kare) return g;
  return -1;
}

// The range counts forward steps that need no choice, up to 3. It stops at a branch, a guardian
// block or the end of a path.
int Kural_KancaMenzili(const KuralDurum* d, int oyuncu) {
  if (!d || oyuncu < 0 || oyuncu >= KURAL_AZAMI_OYUNCU) return 0;
  int kare = d->oyuncu[oyuncu].konum.kare;
  int n = 0;
  while (n < 3) {
    int s = Kural_IleriAdim(d, oyuncu, kare);
    if (s < 0) break;
    kare = s;
    n++;
  }
  return n;
}
