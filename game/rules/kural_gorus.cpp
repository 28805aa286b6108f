// Seat views with hidden information masked, event filtering per seat, and the state digest.
#include <cstring>

#include "game/rules/kural_ic.h"

int Kural_KararGizli(int tur) {
  // Lists the decision types whose options only the deciding seat may see; Kural_Gorus blanks them
  // for everyone else.
  return tur == KURAL_KARAR_KART_SEC || tur == KURAL_KARAR_ZAR_TEKRAR || tur == KURAL_KARAR_KARSILIK ||
                 tur == KURAL_KARAR_EL_DOLU || tur == KURAL_KARAR_SANS_TASI
             ? 1
             : 0;
}

void Kural_Gorus(const KuralDurum* d, int v, KuralDurum* g) {
  if (!d || !g) return;
  // The view starts as a full copy. The steps below erase what seat v must not see. The seed and
  // generator state are cleared so the view cannot replay future draws.
  std::memcpy(g, d, sizeof *g);
  g->tohum = 0;
  g->rastgele = 0;
  int n = g->oyuncu_sayisi > KURAL_AZAMI_OYUNCU ? KURAL_AZAMI_OYUNCU : g->oyuncu_sayisi;
  for (int k = 0; k < n; k++)
    if (k != v) std::memset(g->oyuncu[k].el, KURAL_YOK, KURAL_EL_SINIRI);
  for (int k = 0; k < 4; k++) {
    KuralDeste& s = g->deste[k];
    // Every draw pile is hidden. Discard entries past each pile's count are zeroed, so stale
    // values never reach the view.
    std::memset(s.cekme, KURAL_YOK, KURAL_DESTE_YIGIN);
    int atik = s.atik_sayisi > KURAL_DESTE_YIGIN ? KURAL_DESTE_YIGIN : s.atik_sayisi;
    for (int i = atik; i < KURAL_DESTE_YIGIN; i++) s.atik[i] = 0;
  }
  {
    KuralDeste& s = g->deste[KURAL_DESTE_KART];
    int atik = s.atik_sayisi > KURAL_DESTE_YIGIN ? KURAL_DESTE_YIGIN : s.atik_sayisi;
    for (int i = 0; i < atik; i++)
      if (s.atik[i] == KURAL_KART_GIZLI_TUZAK) s.atik[i] = KURAL_YOK;
  }
  std::memset(&g->istatistik, 0, sizeof g->istatistik);
  int kare_sayisi = Kural_KareSayisi(g);
  for (int i = 0; i < kare_sayisi; i++)
    if (!g->acik[i]) g->kare_turu[i] = KURAL_KARE_SISLI;
  {
    int tn = d->tuzak_sayisi > KURAL_AZAMI_TUZAK ? KURAL_AZAMI_TUZAK : d->tuzak_sayisi;
    int kalan = 0;
    for (int i = 0; i < tn; i++)
      if ((uint8_t)d->tuzak[i].sahip == (uint8_t)v && v >= 0 && v < n) g->tuzak[kalan++] = d->tuzak[i];
    for (int i = kalan; i < KURAL_AZAMI_TUZAK; i++) g->tuzak[i] = KuralTuzak{};
    g->tuzak_sayisi = (uint8_t)kalan;
  }
  int karar_oyuncusu = g->karar_oyuncusu;
  if (v != karar_oyuncusu && Kural_KararGizli(g->karar_turu)) {
    g->secenek_sayisi = 0;
    for (int i = 0; i < KURAL_AZAMI_SECENEK; i++) g->secenek[i] = (int16_t)KURAL_YOK;
  } else {
    // Option slots past the live count are zeroed. With no decision open, every slot is zeroed.
    int baslangic = g->karar_turu == KURAL_KARAR_YOK ? 0 : g->secenek_sayisi;
    if (baslangic > KURAL_AZAMI_SECENEK) baslangic = KURAL_AZAMI_SECENEK;
    for (int i = baslangic; i < KURAL_AZAMI_SECENEK; i++) g->secenek[i] = 0;
  }
  // The luck-stone values are visible only to the seat whose turn it is.
  if (v != g->sira) g->sans_tasi[0] = g->sans_tasi[1] = g->sans_tasi[2] = 0;
  if (v >= 0 && v < n) {
    KuralOyuncu& p = g->oyuncu[v];
    int el = p.el_sayisi > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : p.el_sayisi;
    // Slots past the viewer's own hand count are zeroed.
    for (int i = el; i < KURAL_EL_SINIRI; i++) p.el[i] = 0;
  }
}

// Returns 0 when seat v must not see the event at all. Otherwise it returns 1 with *cikti holding
// the event, masked where needed. Trap placement is seen only by its owner. Others see a card draw
// without the card, and a hidden-trap play without its target, card or b.
int Kural_OlayGorunur(const KuralOlay* olay, int v, KuralOlay* cikti) {
  if (!olay || !cikti) return 0;
  *cikti = *olay;
  int o = ic_seat_byte(olay->o);
  bool kendi = o >= 0 && o == v;
  switch (olay->tur) {
    case KURAL_OLAY_TUZAK_KURULDU:
      return kendi ? 1 : 0;
    case KURAL_OLAY_KART_CEK:
      if (!kendi) cikti->a = KURAL_YOK;
      return 1;
    case KURAL_OLAY_KART_OYNA:
      if (olay->a == KURAL_KART_GIZLI_TUZAK && !kendi) {
        cikti->h = (int8_t)KURAL_YOK;
        cikti->a = KURAL_YOK;
        cikti->b = 0;
      }
      return 1;
    default:
      return 1;
  }
}

namespace {

struct Ozet {
  // Each byte is XORed into the hash, which is then multiplied by the 64-bit FNV prime.
  uint64_t h = 0x14650FB0739D0383ull;
  void bayt(uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  void aralik(const uint8_t* p, int bas, int son) {  // bytes bas..son inclusive
    for (int i = bas; i <= son; i++) bayt(p[i]);
  }
};

}  // namespace

uint64_t Kural_Ozet(const KuralDurum* d) {
  // The digest hashes chosen fixed byte ranges of the state's memory. Bytes outside them, and
  // array entries past each live count, are skipped. Any change to KuralDurum's layout must be
  // matched in these offsets.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(d);
  Ozet z;
  z.aralik(b, 0, 17);
  z.aralik(b, 20, 31);
  z.bayt(b[32]);
  int n = d->oyuncu_sayisi > KURAL_AZAMI_OYUNCU ? KURAL_AZAMI_OYUNCU : d->oyuncu_sayisi;
  for (int s = 0; s < n; s++) {
    const uint8_t* p = b + 40 + 80 * s;
    z.aralik(p, 0, 19);
    z.bayt(p[32]);
    // Each byte used as a count is capped at its array's limit before it bounds a loop, so only
    // the live part of each array is hashed.
    int el = p[32] > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : p[32];
    for (int i = 0; i < el; i++) z.bayt(p[20 + i]);
    z.aralik(p, 33, 48);
    z.aralik(p, 56, 72);
    z.aralik(p, 74, 78);
  }
  z.aralik(b, 520, 545);
  z.bayt(b[546]);
  int sec = b[546] > KURAL_AZAMI_SECENEK ? KURAL_AZAMI_SECENEK : b[546];
  for (int i = 0; i < sec; i++) z.aralik(b, 548 + 2 * i, 549 + 2 * i);
  z.bayt(b[572]);
  z.aralik(b, 574, 590);
  z.aralik(b, 592, 599);
  z.aralik(b, 600, 822);
  z.aralik(b, 823, 1045);
  z.bayt(b[1240]);
  int tn = b[1240] > KURAL_AZAMI_TUZAK ? KURAL_AZAMI_TUZAK : b[1240];
  for (int i = 0; i < tn; i++) z.aralik(b, 1048 + 12 * i, 1048 + 12 * i + 8);
  for (int k = 0; k < 4; k++) {
    const uint8_t* s = b + 1241 + 82 * k;
    int cek = s[40] > KURAL_DESTE_YIGIN ? KURAL_DESTE_YIGIN : s[40];
    int atik = s[81] > KURAL_DESTE_YIGIN ? KURAL_DESTE_YIGIN : s[81];
    z.bayt(s[40]);
    z.bayt(s[81]);
    for (int i = 0; i < cek; i++) z.bayt(s[i]);
    for (int i = 0; i < atik; i++) z.bayt(s[41 + i]);
  }
  z.aralik(b, 1570, 1849);
  return z.h;
}
