// Hit points, gold, experience and levels, damage, death and return, elimination, the table clock
// with its tribute and last hour.
#include "game/rules/kural_ic.h"

void ic_durum_olayi(KuralOlayListesi* l, int s, int tur, int deger) {
  ic_olay(l, KURAL_OLAY_DURUM, KURAL_YOK, s, tur, deger);
}

// Adds n curse stacks and caps the total at 6. The event carries the new total, not the amount
// added: a seat at 5 given 3 reaches 8, is cut to 6, and reports 6.
void ic_lanet_ekle(KuralDurum* d, KuralOlayListesi* l, int s, int n) {
  KuralOyuncu& p = d->oyuncu[s];
  int yeni = p.lanet + n;
  p.lanet = (uint8_t)(yeni > 6 ? 6 : yeni);
  ic_durum_olayi(l, s, KURAL_DURUM_LANET, p.lanet);
}

// A gain saturates at the int16 limit 32767, and its event reports the requested n. A loss takes
// no more than the seat holds, and its event reports the amount actually taken: with 3 gold and n
// = -5 the seat drops to 0 and the event says -3. karsi goes into the event as the counterpart
// seat.
void ic_altin(KuralDurum* d, KuralOlayListesi* l, int s, int n, int karsi) {
  if (n == 0) return;
  KuralOyuncu& p = d->oyuncu[s];
  if (n > 0) {
    int yeni = p.altin + n;
    p.altin = (int16_t)(yeni > 32767 ? 32767 : yeni);
    // kol_altin counts only gold gained while the seat stands on a lane (serit >= 0). Losses never
    // reduce it, and ic_olum resets it to 0.
    if (p.konum.serit >= 0) p.kol_altin = (int16_t)(p.kol_altin + n);
    ic_olay(l, KURAL_OLAY_ALTIN, karsi, s, n, 0);
    return;
  }
  int kayip = -n < p.altin ? -n : p.altin;
  // Nothing is taken from a seat with zero gold, and no event is raised.
  if (kayip <= 0) return;
  p.altin = (int16_t)(p.altin - kayip);
  ic_olay(l, KURAL_OLAY_ALTIN, karsi, s, -kayip, 0);
}

// Only an active seat heals, and never past its cap. The event reports the real gain: 7 of 10 hit
// points healed by 5 rises by 3 and reports 3.
void ic_iyiles(KuralDurum* d, KuralOlayListesi* l, int s, int n) {
  KuralOyuncu& p = d->oyuncu[s];
  if (p.durum != KURAL_AKTIF || n <= 0) return;
  int eksik = Kural_CanTavani(d, s) - p.can;
  int miktar = n < eksik ? n : eksik;
  if (miktar <= 0) return;
  p.can = (int16_t)(p.can + miktar);
  ic_olay(l, KURAL_OLAY_IYILESME, KURAL_YOK, s, miktar, 0);
}

// Eliminated seats gain nothing, but dead (OLU) seats still do. After the gain the loop climbs as
// many levels as the new total covers. A negative threshold from Kural_SonrakiSeviyeTp means there
// is no further level.
void ic_tp(KuralDurum* d, KuralOlayListesi* l, int s, int n) {
  KuralOyuncu& p = d->oyuncu[s];
  if (n <= 0 || p.durum == KURAL_ELENDI) return;
  p.tp = (int16_t)(p.tp + n);
  if (p.konum.serit >= 0) p.kol_tp = (int16_t)(p.kol_tp + n);
  ic_olay(l, KURAL_OLAY_TP, KURAL_YOK, s, n, 0);
  for (;;) {
    int esik = Kural_SonrakiSeviyeTp(p.seviye);
    if (esik < 0 || p.tp < esik) break;
    p.seviye++;
    ic_olay(l, KURAL_OLAY_SEVIYE, KURAL_YOK, s, p.seviye, 0);
    // Kural_CanTavani grows by 3 per level, so this heal of 3 for each level gained keeps an
    // active seat's missing hit points the same.
    if (p.durum == KURAL_AKTIF) ic_iyiles(d, l, s, 3);
  }
}

// The chain shirt halves trap damage first, rounding up (7 becomes 4, 1 stays 1). Hero 1 then
// takes 1 off any damage not from the clock, or 2 above level 4, but never less than 1. So a trap
// for 7 on a level-5 hero 1 wearing the shirt does 2.
void ic_hasar(KuralDurum* d, KuralOlayListesi* l, int s, int n, int kaynak, bool tuzak) {
  KuralOyuncu& p = d->oyuncu[s];
  if (ic_bitti(d) || p.durum != KURAL_AKTIF || n <= 0) return;
  if (tuzak && Kural_EsyaVar(d, s, KURAL_ESYA_ZINCIR_GOMLEK)) n = (n + 1) / 2;
  if (p.kahraman == 1 && kaynak != KAYNAK_SAAT) {
    n -= p.seviye > 4 ? 2 : 1;
    if (n < 1) n = 1;
  }
  p.can = (int16_t)(p.can - n);
  // Stats index 0 is damage from a seat, 1 from the board, 2 from the clock.
  int tur = kaynak >= 0 ? 0 : (kaynak == KAYNAK_TAHTA ? 1 : 2);
  d->istatistik.alinan_hasar[s][tur] = (int16_t)(d->istatistik.alinan_hasar[s][tur] + n);
  // Damage a seat deals to itself, or from a source outside the seat array, is not credited as
  // damage dealt.
  if (kaynak >= 0 && kaynak != s && kaynak < KURAL_AZAMI_OYUNCU)
    d->istatistik.verilen_hasar[kaynak] = (int16_t)(d->istatistik.verilen_hasar[kaynak] + n);
  ic_olay(l, KURAL_OLAY_HASAR, kaynak >= 0 ? kaynak : KURAL_YOK, s, n, 0);
  // A negative source is passed on as the killer. ic_olum turns it into "no killer", so board and
  // clock deaths award no experience.
  if (p.can <= 0) ic_olum(d, l, s, kaynak, 0);
}

static void buz_kalkanlarini_kaldir(KuralDurum* d, int s) {
  // The uint8_t cast makes the comparison against the seat number s match how buz_kalkani stores
  // KURAL_YOK.
  for (int k = 0; k < d->oyuncu_sayisi; k++)
    if ((uint8_t)d->oyuncu[k].buz_kalkani == s) d->oyuncu[k].buz_kalkani = (int8_t)KURAL_YOK;
}

// Does nothing unless the seat is active and the match is still running. Otherwise it records the
// death and pays the killer 4 experience, then clears the seat's statuses and lane tallies. After
// that the seat is either eliminated or sent off the board as dead.
void ic_olum(KuralDurum* d, KuralOlayListesi* l, int s, int katil, int iflas) {
  KuralOyuncu& p = d->oyuncu[s];
  if (ic_bitti(d) || p.durum != KURAL_AKTIF) return;
  // A killer that is not a valid seat, or is the victim itself, counts as no killer.
  if (!ic_oyuncu_mu(d, katil) || katil == s) katil = -1;
  p.can = 0;
  ic_olay(l, KURAL_OLAY_OLDU, katil >= 0 ? katil : KURAL_YOK, s, iflas, 0);
  KuralIstatistik& st = d->istatistik;
  st.olum[s]++;
  if (iflas) st.iflas[s]++;
  // Read once here, because the same answer decides both the stat below and elimination.
  bool son_saat = ic_son_saat(d);
  if (!son_saat) st.son_saat_disi_olum++;
  if (katil >= 0) {
    st.oldurme[katil]++;
    ic_tp(d, l, katil, 4);
  }
  p.kutsanmis = 0;
  p.lanet = 0;
  p.siginakta = 0;
  p.kol_altin = 0;
  p.kol_tp = 0;
  p.kol_durak = 0;
  p.buz_kalkani = (int8_t)KURAL_YOK;
  // dondu is set only on the return path below, so a seat's second death always eliminates it.
  // Deaths in the last hour, or with olumde_donus off, eliminate at once.
  if (p.dondu || !d->ayar.olumde_donus || son_saat) {
    ic_ele(d, l, s, katil);
    return;
  }
  // Read before the loss is added: a seat whose cap was 16 gains 4 more tavan_kaybi.
  int tavan = Kural_CanTavani(d, s);
  p.durum = KURAL_OLU;
  p.dondu = 1;
  p.tavan_kaybi = (int16_t)(p.tavan_kaybi + tavan / 4);

  // The cheapest of armour and trinkets is lost (the weapon never); the killer may take it.
  int en = -1;
  // Slot 0 is never scanned. A tie in price keeps the lower slot, because the comparison is
  // strict.
  for (int i = 1; i < 4; i++)
    if (p.esya[i] != 0 && (en < 0 || Kural_Esya(p.esya[i])->fiyat < Kural_Esya(p.esya[en])->fiyat)) en = i;
  if (en >= 0) {
    int e = p.esya[en];
    p.esya[en] = 0;
    ic_olay(l, KURAL_OLAY_ESYA_KAYBETTI, katil >= 0 ? katil : KURAL_YOK, s, e, 0);
    if (katil >= 0 && d->oyuncu[katil].durum != KURAL_ELENDI) {
      KuralOyuncu& k = d->oyuncu[katil];
      int yuva = -1;
      int tur = Kural_Esya(e)->yuva;
      // Armour fits only slot 1. A trinket tries slot 2, then slot 3. Any other slot type leaves
      // yuva at -1, which pays gold instead.
      if (tur == KURAL_YUVA_ZIRH) yuva = k.esya[1] == 0 ? 1 : -1;
      else if (tur == KURAL_YUVA_TILSIM) yuva = k.esya[2] == 0 ? 2 : (k.esya[3] == 0 ? 3 : -1);
      // If the killer already owns the item or has no free slot, it gets half the price, rounded
      // down: a 5-gold item pays 2.
      if (Kural_EsyaVar(d, katil, e) || yuva < 0) {
        ic_altin(d, l, katil, Kural_Esya(e)->fiyat / 2, KURAL_YOK);
      } else {
        k.esya[yuva] = (uint8_t)e;
        ic_olay(l, KURAL_OLAY_ESYA_KAZANDI, KURAL_YOK, katil, e, 0);
      }
    }
  }
  // The dead seat keeps at most 5 gold: 12 gold loses 7.
  if (p.altin > 5) ic_altin(d, l, s, -(p.altin - 5), KURAL_YOK);
  while (p.el_sayisi > 2) ic_kart_at(d, l, s, ic_en_dusuk_kart(d, s));
  p.bekleme[0] = p.bekleme[1] = 0;
  p.tilsim_bekleme = 0;
  // A lane of -1 takes the seat off the board, so the lane tallies in ic_altin and ic_tp stop
  // growing.
  p.konum = KuralKonum{-1, 0};
  buz_kalkanlarini_kaldir(d, s);
}

// Unlike ic_olum, this does not check the match state or the seat's status. Dead (OLU) seats still
// count as remaining below, so the match ends only when exactly one seat is not eliminated. If
// none remain, nothing ends here.
void ic_ele(KuralDurum* d, KuralOlayListesi* l, int s, int katil) {
  KuralOyuncu& p = d->oyuncu[s];
  p.durum = KURAL_ELENDI;
  p.can = 0;
  d->istatistik.elenme_turu[s] = (int16_t)d->raunt;
  // The hand goes to the discard pile silently: the elimination event says it all.
  for (int i = 0; i < p.el_sayisi && i < KURAL_EL_SINIRI; i++) ic_atige_koy(d, KURAL_DESTE_KART, p.el[i]);
  for (int i = 0; i < KURAL_EL_SINIRI; i++) p.el[i] = 0;
  p.el_sayisi = 0;
  buz_kalkanlarini_kaldir(d, s);
  ic_olay(l, KURAL_OLAY_ELENDI, ic_oyuncu_mu(d, katil) ? katil : KURAL_YOK, s, 0, 0);
  int kalan = 0, son = -1;
  for (int k = 0; k < d->oyuncu_sayisi; k++)
    if (d->oyuncu[k].durum != KURAL_ELENDI) kalan++, son = k;
  if (kalan == 1) ic_mac_bitir(d, l, son);
}

// ---------------------------------------------------------------------------------------------
// Table clock

int Kural_SaatAsamasi(const KuralDurum* d) {
  // The stage is the number of asama_turu thresholds the round has reached, from 0 to 4, counted
  // from the front. With thresholds {10,20,30,40}, round 25 is stage 2.
  if (!d || !d->ayar.saat_acik) return 0;
  int r = d->raunt;
  int asama = 0;
  while (asama < 4 && r >= d->ayar.asama_turu[asama]) asama++;
  return asama;
}

// Stage 4, reached at asama_turu[3], is the last hour.
bool ic_son_saat(const KuralDurum* d) { return Kural_SaatAsamasi(d) >= 4; }
bool ic_gec_saat(const KuralDurum* d) { return Kural_SaatAsamasi(d) >= 2; }

int Kural_SonSaateKalan(const KuralDurum* d) {
  // With the clock off this reports 1000. With it on, it counts down to asama_turu[3] and stays at
  // 0 from then on.
  if (!d || !d->ayar.saat_acik) return 1000;
  int kalan = d->ayar.asama_turu[3] - d->raunt;
  return kalan > 0 ? kalan : 0;
}

int Kural_Harac(const KuralDurum* d) {
  // Tribute rises 0, 1, 2, 3 over the first four stages and stays at 3 in the last hour.
  static const int harac[5] = {0, 1, 2, 3, 3};
  return harac[Kural_SaatAsamasi(d)];
}

int Kural_SonSaatHasari(const KuralDurum* d) {
  if (!d) return 0;
  // Before asama_turu[3] this gives the base damage alone. Three rounds past it, with an increase
  // of 2 and a base of 4, it gives 3*2+4 = 10. The clock switch is not consulted here.
  int fark = d->raunt - d->ayar.asama_turu[3];
  if (fark < 0) fark = 0;
  return fark * d->ayar.son_saat_artisi + d->ayar.son_saat_hasari;
}

void ic_harac(KuralDurum* d, KuralOlayListesi* l, int s) {
  KuralOyuncu& p = d->oyuncu[s];
  // Seats holding the crown (tac) and seats that are not active pay nothing.
  if (p.durum != KURAL_AKTIF || p.tac) return;
  int miktar = Kural_Harac(d);
  if (miktar <= 0) return;
  // A seat short of the full amount pays nothing in gold. With harac_kurali it must raise the sum
  // through ic_sat or die bankrupt (iflas 1). Without it, it takes 2 clock damage instead.
  if (p.altin >= miktar) {
    ic_altin(d, l, s, -miktar, KURAL_YOK);
    return;
  }
  if (d->ayar.harac_kurali) {
    if (!ic_sat(d, l, s, miktar)) ic_olum(d, l, s, -1, 1);
  } else {
    ic_hasar(d, l, s, 2, KAYNAK_SAAT, false);
  }
}

// Runs only in the last hour. Damage is computed once, before anyone is hit. The loop stops as
// soon as a death ends the match, so seats later in the order escape that round.
void ic_son_saat_turu(KuralDurum* d, KuralOlayListesi* l) {
  if (!ic_son_saat(d)) return;
  int sira[KURAL_AZAMI_OYUNCU], n = 0;
  for (int s = 0; s < d->oyuncu_sayisi; s++)
    if (d->oyuncu[s].durum != KURAL_ELENDI) sira[n++] = s;
  // Stable insertion sort, weakest first: hit points, then experience, then gold.
  auto zayif = [&](int a, int b) {
    const KuralOyuncu& p = d->oyuncu[a];
    const KuralOyuncu& q = d->oyuncu[b];
    if (p.can != q.can) return p.can < q.can;
    if (p.tp != q.tp) return p.tp < q.tp;
    return p.altin < q.altin;
  };
  // Insertion sort only shifts when a seat is strictly weaker, so tied seats keep their seat
  // order.
  for (int i = 1; i < n; i++) {
    int x = sira[i], j = i;
    while (j > 0 && zayif(x, sira[j - 1])) {
      sira[j] = sira[j - 1];
      j--;
    }
    sira[j] = x;
  }
  int hasar = Kural_SonSaatHasari(d);
  for (int i = 0; i < n && !ic_bitti(d); i++) {
    int s = sira[i];
    // In the last hour, dead seats waiting to return are eliminated outright instead of being
    // damaged.
    if (d->oyuncu[s].durum == KURAL_OLU) ic_ele(d, l, s, -1);
    else if (d->oyuncu[s].durum == KURAL_AKTIF) ic_hasar(d, l, s, hasar, KAYNAK_SAAT, false);
  }
}
