// Hands, playing cards, the luck stone, items gained and items and cards sold.
#include "game/rules/kural_ic.h"

// A full hand (el_sayisi at KURAL_EL_SINIRI) does not take the card: it goes to ic_atige_koy for
// the card deck, no draw event is logged, and the caller is not told. Otherwise the card is
// appended at slot el_sayisi.
void ic_kart_al(KuralDurum* d, KuralOlayListesi* l, int s, int kart) {
  KuralOyuncu& p = d->oyuncu[s];
  if (p.el_sayisi >= KURAL_EL_SINIRI) {
    ic_atige_koy(d, KURAL_DESTE_KART, kart);
    return;
  }
  p.el[p.el_sayisi++] = (uint8_t)kart;
  ic_olay(l, KURAL_OLAY_KART_CEK, s, KURAL_YOK, kart, 0);
}

// Stops as soon as ic_deste_cek returns a negative value, so fewer than n cards may arrive. Each
// card goes through ic_kart_al, so cards beyond the hand limit are set aside there.
void ic_kart_cek(KuralDurum* d, KuralOlayListesi* l, int s, int n) {
  for (int i = 0; i < n; i++) {
    int c = ic_deste_cek(d, KURAL_DESTE_KART);
    if (c < 0) return;
    ic_kart_al(d, l, s, c);
  }
}

// Returns the first slot holding kart, or -1 for a non-seat or a missing card. The loop is bounded
// by both the count and KURAL_EL_SINIRI, so a count above the limit never reads past el.
int ic_kart_bul(const KuralDurum* d, int s, int kart) {
  if (!ic_oyuncu_mu(d, s)) return -1;
  const KuralOyuncu& p = d->oyuncu[s];
  for (int i = 0; i < p.el_sayisi && i < KURAL_EL_SINIRI; i++)
    if (p.el[i] == kart) return i;
  return -1;
}

// Shifts every later card down one so the hand stays contiguous, then zeroes the freed last slot.
// Example: [5,9,3] with yuva 0 becomes [9,3], and el[2]=0. An out-of-range slot changes nothing.
void ic_el_cikar(KuralDurum* d, int s, int yuva) {
  KuralOyuncu& p = d->oyuncu[s];
  if (yuva < 0 || yuva >= p.el_sayisi || yuva >= KURAL_EL_SINIRI) return;
  for (int i = yuva + 1; i < p.el_sayisi; i++) p.el[i - 1] = p.el[i];
  p.el_sayisi--;
  p.el[p.el_sayisi] = 0;
}

void ic_kart_at(KuralDurum* d, KuralOlayListesi* l, int s, int yuva) {
  KuralOyuncu& p = d->oyuncu[s];
  if (yuva < 0 || yuva >= p.el_sayisi || yuva >= KURAL_EL_SINIRI) return;
  // The card is read before removal because ic_el_cikar shifts the slots.
  int kart = p.el[yuva];
  ic_el_cikar(d, s, yuva);
  ic_atige_koy(d, KURAL_DESTE_KART, kart);
  ic_olay(l, KURAL_OLAY_KART_AT, s, KURAL_YOK, kart, 0);
}

// Uses strict < on deger, so a tie keeps the earliest slot. An empty hand gives -1.
int ic_en_dusuk_kart(const KuralDurum* d, int s) {
  const KuralOyuncu& p = d->oyuncu[s];
  int en = -1;
  for (int i = 0; i < p.el_sayisi && i < KURAL_EL_SINIRI; i++)
    if (en < 0 || Kural_Kart(p.el[i])->deger < Kural_Kart(p.el[en])->deger) en = i;
  return en;
}

// A new movement die with the seat's movement sides (hero die on the outer track, 4 inside).
void ic_hareket_zari(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  const KuralOyuncu& p = d->oyuncu[s];
  int yuz = p.konum.serit < 0 ? Kural_Kahraman(p.kahraman)->hareket_zari : 4;
  // The roll is stored as uint8_t in d->hareket. The event carries the die size as a and the
  // result as b.
  d->hareket = (uint8_t)ic_zar(d, yuz);
  ic_olay(l, KURAL_OLAY_ZAR, s, KURAL_YOK, yuz, d->hareket);
}

void ic_kart_oyna(KuralDurum* d, KuralOlayListesi* l, int yuva, int hedef, int arguman) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  // An out-of-range slot plays nothing but still closes the chain.
  if (yuva < 0 || yuva >= p.el_sayisi) {
    ic_zincir_bitir(d, l);
    return;
  }
  int kart = p.el[yuva];
  // Looks the card up again by value, so the first copy of a duplicate card is removed. The hand
  // loses one copy of kart either way.
  yuva = ic_kart_bul(d, s, kart);
  ic_el_cikar(d, s, yuva);
  ic_atige_koy(d, KURAL_DESTE_KART, kart);
  d->oynanan_kart++;
  // The per-card statistic is indexed only for ids below KURAL_KART_SAYISI; oynanan_kart counts
  // every play.
  if (kart < KURAL_KART_SAYISI) d->istatistik.kart_oynandi[kart]++;
  ic_olay(l, KURAL_OLAY_KART_OYNA, s, hedef, kart, arguman);
  switch (kart) {
    case KURAL_KART_AYAK_CELME:
    case KURAL_KART_YANKESICI:
    case KURAL_KART_LANET_FISILTISI:
      // With a seat as target these cards hand off to ic_pislik_ac and return without
      // ic_zincir_bitir. With no valid target the card is still spent and the chain ends below.
      if (ic_oyuncu_mu(d, hedef)) {
        ic_pislik_ac(d, l, s, hedef, kart);
        return;
      }
      break;
    case KURAL_KART_GIZLI_TUZAK:
      ic_tuzak_kur(d, l, s);
      break;
    case KURAL_KART_ILK_YARDIM:
      if (ic_oyuncu_mu(d, hedef)) {
        ic_iyiles(d, l, hedef, ic_zarlar(d, 2, 4));
        ic_yardim_tp(d, l, s, hedef);
      }
      break;
    case KURAL_KART_KESE:
      // Playing on oneself gives 4 gold. Playing on another seat gives that seat 6, with s passed
      // as the source, and calls ic_yardim_tp.
      if (hedef == s) {
        ic_altin(d, l, s, 4, KURAL_YOK);
      } else if (ic_oyuncu_mu(d, hedef)) {
        ic_altin(d, l, hedef, 6, s);
        ic_yardim_tp(d, l, s, hedef);
      }
      break;
    case KURAL_KART_KALKAN_SOZU:
      if (ic_oyuncu_mu(d, hedef)) {
        d->oyuncu[hedef].kalkan_sozu = 1;
        ic_durum_olayi(l, hedef, KURAL_DURUM_KALKAN_SOZU, s);
        ic_yardim_tp(d, l, s, hedef);
      }
      break;
    case KURAL_KART_RUZGAR_ARKADA:
      // arguman 0 adds 2 steps. Any other value removes 2 but never goes below 1: 5→3, 4→2, 3→1,
      // 2→1.
      if (arguman == 0) d->hareket = (uint8_t)(d->hareket + 2);
      else d->hareket = (uint8_t)(d->hareket > 3 ? d->hareket - 2 : 1);
      break;
    case KURAL_KART_YENIDEN_AT:
      ic_hareket_zari(d, l);
      break;
    case KURAL_KART_KESTIRME_PATIKA:
      d->iki_zar = 1;
      break;
    case KURAL_KART_KAN_KOKUSU:
      d->kan_kokusu = 1;
      ic_durum_olayi(l, s, KURAL_DURUM_KAN_KOKUSU, 0);
      break;
    case KURAL_KART_SANS_TASI: {
      int secenek[3], n = 0;
      // Draws up to three options. With none, nothing happens. With one, that card goes straight
      // to the hand. With two or more, they are copied to sans_tasi (unused slots 0) and a
      // decision opens; the early return leaves the chain open until ic_sans_tasi_cevap closes it.
      while (n < 3) {
        int c = ic_deste_cek(d, KURAL_DESTE_KART);
        if (c < 0) break;
        secenek[n++] = c;
      }
      if (n == 1) ic_kart_al(d, l, s, secenek[0]);
      if (n >= 2) {
        for (int i = 0; i < 3; i++) d->sans_tasi[i] = (uint8_t)(i < n ? secenek[i] : 0);
        ic_karar_ac(d, l, KURAL_KARAR_SANS_TASI, s, secenek, n);
        return;
      }
      break;
    }
    default:
      break;
  }
  ic_zincir_bitir(d, l);
}

void ic_sans_tasi_cevap(KuralDurum* d, KuralOlayListesi* l, int secim, const int* secenek, int n) {
  int s = d->sira;
  // An out-of-range secim takes no card, so every option goes back.
  if (secim >= 0 && secim < n) ic_kart_al(d, l, s, secenek[secim]);
  KuralDeste& k = d->deste[KURAL_DESTE_KART];
  // Unchosen options are appended to cekme from the last index down, so secenek[0] is appended
  // last. Cards that would exceed KURAL_DESTE_YIGIN are not put back.
  for (int i = n - 1; i >= 0; i--) {
    if (i == secim) continue;
    if (k.cekme_sayisi >= KURAL_DESTE_YIGIN) continue;
    k.cekme[k.cekme_sayisi++] = (uint8_t)secenek[i];
  }
  d->sans_tasi[0] = d->sans_tasi[1] = d->sans_tasi[2] = 0;
  ic_zincir_bitir(d, l);
}

void ic_esya_kazan(KuralDurum* d, KuralOlayListesi* l, int s, int v) {
  // Only item ids 1..8 are accepted, and an item the seat already holds is ignored.
  if (v < 1 || v > 8 || Kural_EsyaVar(d, s, v)) return;
  KuralOyuncu& p = d->oyuncu[s];
  int yuva_turu = Kural_Esya(v)->yuva;
  int yuva;
  // Weapons always use slot 0 and armour slot 1. Other items take slot 2, then slot 3, and when
  // both are full they replace the cheaper of the two, with slot 2 on a tie.
  if (yuva_turu == KURAL_YUVA_SILAH) yuva = 0;
  else if (yuva_turu == KURAL_YUVA_ZIRH) yuva = 1;
  else if (p.esya[2] == 0) yuva = 2;
  else if (p.esya[3] == 0) yuva = 3;
  else yuva = Kural_Esya(p.esya[3])->fiyat < Kural_Esya(p.esya[2])->fiyat ? 3 : 2;
  int eski = p.esya[yuva];
  if (eski != 0) {
    p.esya[yuva] = 0;
    ic_olay(l, KURAL_OLAY_ESYA_KAYBETTI, KURAL_YOK, s, eski, 0);
    // A displaced item refunds half its price, rounded down (price 5 gives 2).
    ic_altin(d, l, s, Kural_Esya(eski)->fiyat / 2, KURAL_YOK);
  }
  p.esya[yuva] = (uint8_t)v;
  ic_olay(l, KURAL_OLAY_ESYA_KAZANDI, KURAL_YOK, s, v, 0);
}

bool ic_sat(KuralDurum* d, KuralOlayListesi* l, int s, int m) {
  KuralOyuncu& p = d->oyuncu[s];
  // Raises gold until m can be paid. Each pass sells the cheapest held item for half its price.
  // Only when no item is left are the lowest-value cards discarded for 1 gold each.
  while (p.altin < m) {
    int en = -1;
    for (int i = 0; i < 4; i++)
      if (p.esya[i] != 0 && (en < 0 || Kural_Esya(p.esya[i])->fiyat < Kural_Esya(p.esya[en])->fiyat)) en = i;
    if (en >= 0) {
      int e = p.esya[en];
      p.esya[en] = 0;
      ic_olay(l, KURAL_OLAY_ESYA_KAYBETTI, KURAL_YOK, s, e, 0);
      ic_altin(d, l, s, Kural_Esya(e)->fiyat / 2, KURAL_YOK);
      continue;
    }
    while (p.altin < m) {
      // Out of cards and still short: gold is set to 0 and false is returned. Example: altin 1, m
      // 4, no items, two cards → 2, 3, then the hand is empty, so gold goes to 0 and the result is
      // false.
      if (p.el_sayisi == 0) {
        ic_altin(d, l, s, -p.altin, KURAL_YOK);
        return false;
      }
      ic_kart_at(d, l, s, ic_en_dusuk_kart(d, s));
      ic_altin(d, l, s, 1, KURAL_YOK);
    }
  }
  // The debt is paid only on success.
  ic_altin(d, l, s, -m, KURAL_YOK);
  return true;
}
