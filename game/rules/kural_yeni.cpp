// New match and the seeded random numbers (splitmix64 spreads the seed, PCG32 draws).
#include <cstring>

#include "game/rules/kural_ic.h"

uint64_t ic_splitmix64(uint64_t x) {
  uint64_t z = x + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// This is a PCG32 step. The 64-bit linear congruential state advances, while the output comes from
// the old state: an xorshift, then a rotation by its top five bits. Masking the left shift with 31
// keeps it in range when the rotation is 0.
uint32_t ic_cek(KuralDurum* d) {
  uint64_t s = d->rastgele;
  d->rastgele = s * 6364136223846793005ull + 1442695040888963407ull;
  uint32_t x = (uint32_t)(((s >> 18) ^ s) >> 27);
  uint32_t r = (uint32_t)(s >> 59);
  return (x >> r) | (x << ((32 - r) & 31));
}

// Maps a 32-bit draw into 0 to n-1 by taking the high half of the product. For n=6, a draw of
// 0x80000000 gives 3. A non-positive n returns 0 without drawing.
int ic_sinirli(KuralDurum* d, int n) {
  if (n <= 0) return 0;
  return (int)(((uint64_t)ic_cek(d) * (uint64_t)n) >> 32);
}

// A die with fewer than two faces returns 1 without consuming a draw. The same holds for
// ic_zarlar, which then returns the dice count.
int ic_zar(KuralDurum* d, int n) {
  if (n < 2) return 1;
  return ic_sinirli(d, n) + 1;
}

int ic_zarlar(KuralDurum* d, int sayi, int n) {
  if (sayi <= 0) return 0;
  if (n < 2) return sayi;
  int t = 0;
  for (int i = 0; i < sayi; i++) t += ic_sinirli(d, n) + 1;
  return t;
}

// Advantage keeps the higher of two d20 rolls and disadvantage the lower. Either way two draws are
// used, against one without.
int ic_d20(KuralDurum* d, int avantaj) {
  if (avantaj == 0) return ic_sinirli(d, 20) + 1;
  int x = ic_sinirli(d, 20) + 1;
  int y = ic_sinirli(d, 20) + 1;
  if (avantaj > 0) return x > y ? x : y;
  return x < y ? x : y;
}

void ic_karistir(KuralDurum* d, uint8_t* dizi, int n) {
  if (n < 2) return;
  // A Fisher–Yates shuffle from the end: each slot i-1 swaps with a slot chosen from 0 to i-1.
  for (int i = n; i >= 2; i--) {
    int j = ic_sinirli(d, i);
    uint8_t t = dizi[i - 1];
    dizi[i - 1] = dizi[j];
    dizi[j] = t;
  }
}

int ic_deste_cek(KuralDurum* d, int no) {
  KuralDeste& s = d->deste[no];
  // Counts are clamped to the pile size before they are used as indices.
  if (s.cekme_sayisi > KURAL_DESTE_YIGIN) s.cekme_sayisi = KURAL_DESTE_YIGIN;
  if (s.atik_sayisi > KURAL_DESTE_YIGIN) s.atik_sayisi = KURAL_DESTE_YIGIN;
  // When the draw pile is empty, the discard pile becomes the draw pile and is shuffled. The
  // result is -1 only when both piles are empty.
  if (s.cekme_sayisi == 0) {
    if (s.atik_sayisi == 0) return -1;
    std::memcpy(s.cekme, s.atik, s.atik_sayisi);
    s.cekme_sayisi = s.atik_sayisi;
    std::memset(s.atik, 0, sizeof s.atik);
    s.atik_sayisi = 0;
    ic_karistir(d, s.cekme, s.cekme_sayisi);
  }
  int kart = s.cekme[--s.cekme_sayisi];
  s.cekme[s.cekme_sayisi] = 0;  // unused entries stay zero
  return kart;
}

void ic_atige_koy(KuralDurum* d, int no, int kart) {
  KuralDeste& s = d->deste[no];
  // A discard into a full pile is dropped.
  if (s.atik_sayisi >= KURAL_DESTE_YIGIN) return;
  s.atik[s.atik_sayisi++] = (uint8_t)kart;
}

static int yeni_mac(KuralDurum* d, const KuralAyar* ayar, uint32_t tohum, uint64_t rastgele, int n,
                    const uint8_t* kahramanlar) {
  // Invalid input returns 0 before d is cleared, so a refused call leaves the state untouched.
  if (!d || !kahramanlar || n < 2 || n > KURAL_AZAMI_OYUNCU) return 0;
  if (ayar && ayar->harita > 2) return 0;
  for (int s = 0; s < n; s++)
    if (kahramanlar[s] > 1) return 0;

  std::memset(d, 0, sizeof *d);
  d->surum = KURAL_SURUM;
  if (ayar) d->ayar = *ayar;
  else Kural_VarsayilanAyar(&d->ayar);
  // Stage rounds are forced to be non-decreasing. For example, {5, 3, 8, 2} becomes {5, 5, 8, 8}.
  for (int i = 1; i < 4; i++)
    if (d->ayar.asama_turu[i] < d->ayar.asama_turu[i - 1]) d->ayar.asama_turu[i] = d->ayar.asama_turu[i - 1];
  d->tohum = tohum;
  d->rastgele = rastgele;
  d->oyuncu_sayisi = (uint8_t)n;
  d->kazanan = KURAL_YOK;
  d->raunt = 1;
  d->saldiri_hedefi = (int8_t)KURAL_YOK;
  d->karsilik_oyuncusu = (int8_t)KURAL_YOK;
  for (int s = 0; s < n; s++) {
    KuralOyuncu& p = d->oyuncu[s];
    p.kahraman = kahramanlar[s];
    p.durum = KURAL_AKTIF;
    p.seviye = 1;
    p.can = (int16_t)Kural_CanTavani(d, s);
    p.konum = KuralKonum{-1, 0};
    p.altin = d->ayar.baslangic_altin;
    p.buz_kalkani = (int8_t)KURAL_YOK;
  }

  // Decks in ascending order, then shuffled.
  {
    KuralDeste& k = d->deste[KURAL_DESTE_KART];
    // Each deck holds every id twice: the card deck has 30 cards, and the encounter,
    // hard-encounter and event decks hold ids 0–6, 7–11 and 0–5.
    for (int c = 1; c <= 15; c++) k.cekme[k.cekme_sayisi++] = (uint8_t)c, k.cekme[k.cekme_sayisi++] = (uint8_t)c;
    ic_karistir(d, k.cekme, k.cekme_sayisi);
    KuralDeste& e = d->deste[KURAL_DESTE_KARSILASMA];
    for (int c = 0; c <= 6; c++) e.cekme[e.cekme_sayisi++] = (uint8_t)c, e.cekme[e.cekme_sayisi++] = (uint8_t)c;
    ic_karistir(d, e.cekme, e.cekme_sayisi);
    KuralDeste& z = d->deste[KURAL_DESTE_ZOR];
    for (int c = 7; c <= 11; c++) z.cekme[z.cekme_sayisi++] = (uint8_t)c, z.cekme[z.cekme_sayisi++] = (uint8_t)c;
    ic_karistir(d, z.cekme, z.cekme_sayisi);
    KuralDeste& o = d->deste[KURAL_DESTE_OLAY];
    for (int c = 0; c <= 5; c++) o.cekme[o.cekme_sayisi++] = (uint8_t)c, o.cekme[o.cekme_sayisi++] = (uint8_t)c;
    ic_karistir(d, o.cekme, o.cekme_sayisi);
  }

  // Square kinds, then the hidden kinds of the fog squares, arm by arm.
  const KuralTahta* t = Kural_Tahta(d);
  for (int i = 0; i < t->kare_sayisi; i++) {
    d->kare_turu[i] = t->kare[i].tur;
    d->acik[i] = t->kare[i].tur == KURAL_KARE_SISLI ? 0 : 1;
  }
  static const uint8_t blok[8] = {12, 12, 13, 14, 15, 16, 17, 18};
  // The pool is twice the fog maximum, rounded up to a multiple of the 8-entry block and capped at
  // 56. For example, a maximum of 10 gives 20, which rounds up to 24. Every block repeats the same
  // kind mix.
  int havuz_boyu = ((2 * t->sis_azami + 8 - 1) / 8) * 8;
  if (havuz_boyu > 56) havuz_boyu = 56;
  for (int k = 0; k < 4; k++) {
    uint8_t havuz[2][56];
    for (int f = 0; f < 2; f++)
      for (int i = 0; i < havuz_boyu; i++) havuz[f][i] = blok[i % 8];
    ic_karistir(d, havuz[0], havuz_boyu);
    ic_karistir(d, havuz[1], havuz_boyu);
    int kullanilan[2] = {0, 0};
    int a0 = t->kol_tabani + k * t->kol_uzunlugu;
    for (int j = 0; j < t->kol_uzunlugu; j++) {
      const KuralTahtaKaresi& q = t->kare[a0 + j];
      if (q.tur != KURAL_KARE_SISLI) continue;
      // Second-floor fog squares draw from their own pool. The pools are reshuffled for each arm.
      int f = q.kat == 2 ? 1 : 0;
      // Once a pool runs out, any remaining fog squares keep the fog kind.
      if (kullanilan[f] < havuz_boyu) d->kare_turu[a0 + j] = havuz[f][kullanilan[f]++];
    }
  }

  // Starting hands.
  for (int s = 0; s < n; s++) {
    for (int i = 0; i < d->ayar.baslangic_el; i++) {
      int c = ic_deste_cek(d, KURAL_DESTE_KART);
      if (c < 0) break;
      KuralOyuncu& p = d->oyuncu[s];
      // Cards beyond the hand limit go straight to the discard pile.
      if (p.el_sayisi >= KURAL_EL_SINIRI) ic_atige_koy(d, KURAL_DESTE_KART, c);
      else p.el[p.el_sayisi++] = (uint8_t)c;
    }
  }

  // No event list is passed during setup, so no events from it are recorded.
  ic_son_saat_turu(d, nullptr);
  if (!ic_bitti(d)) {
    int ilk = 5;
    for (int s = 0; s < 5; s++)
      if (s < n && d->oyuncu[s].durum != KURAL_ELENDI) {
        ilk = s;
        break;
      }
    d->ilk_oyuncu = (uint8_t)ilk;
    ic_tur_baslat(d, nullptr, ilk);
  }
  return 1;
}

int Kural_Yeni(KuralDurum* d, const KuralAyar* ayar, uint32_t tohum, int n, const uint8_t* kahramanlar) {
  // The 32-bit seed is stored as given and, spread by splitmix64, seeds the generator.
  return yeni_mac(d, ayar, tohum, ic_splitmix64(tohum), n, kahramanlar);
}

int Kural_YeniGenis(KuralDurum* d, const KuralAyar* ayar, uint64_t tohum, int n, const uint8_t* kahramanlar) {
  // Only the low 32 bits are stored as the seed, while all 64 bits, mixed with a constant, seed
  // the generator.
  return yeni_mac(d, ayar, (uint32_t)tohum, ic_splitmix64(tohum ^ 0xD1B54A32D192ED03ull), n, kahramanlar);
}
