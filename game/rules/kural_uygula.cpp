// Applying commands: dispatch, decisions, the end of an effect chain, turn order, rounds and turn start.
#include <cstring>

#include "game/rules/kural_ic.h"

// Closes a decision or effect chain and does nothing once the match is over. It clears any pending
// decision. If the acting seat is no longer active, for example because it died during the chain,
// the turn passes. Otherwise play returns to the phase the command recorded in donus_evresi.
void ic_zincir_bitir(KuralDurum* d, KuralOlayListesi* l) {
  if (ic_bitti(d)) return;
  d->karar_turu = KURAL_KARAR_YOK;
  d->secenek_sayisi = 0;
  if (d->oyuncu[d->sira].durum != KURAL_AKTIF) {
    ic_sirayi_gecir(d, l);
    return;
  }
  d->evre = d->donus_evresi;
}

// With no options there is nothing to decide, so the chain simply ends. Options beyond
// KURAL_AZAMI_SECENEK are dropped. Unused slots are written as zero, so the whole option array
// depends only on the options given.
void ic_karar_ac(KuralDurum* d, KuralOlayListesi* l, int tur, int oyuncu, const int* secenek, int n) {
  if (ic_bitti(d)) return;
  if (n <= 0) {
    ic_zincir_bitir(d, l);
    return;
  }
  if (n > KURAL_AZAMI_SECENEK) n = KURAL_AZAMI_SECENEK;
  d->karar_turu = (uint8_t)tur;
  d->karar_oyuncusu = (uint8_t)oyuncu;
  d->secenek_sayisi = (uint8_t)n;
  for (int i = 0; i < KURAL_AZAMI_SECENEK; i++) d->secenek[i] = (int16_t)(i < n ? secenek[i] : 0);
  d->evre = KURAL_EVRE_KARAR;
}

// Unlike the other helpers this does not check ic_bitti first. It always sets the winner, clears
// the decision and emits the win event.
void ic_mac_bitir(KuralDurum* d, KuralOlayListesi* l, int kazanan) {
  d->kazanan = (uint8_t)kazanan;
  d->evre = KURAL_EVRE_BITTI;
  d->karar_turu = KURAL_KARAR_YOK;
  d->secenek_sayisi = 0;
  ic_olay(l, KURAL_OLAY_KAZANDI, KURAL_YOK, kazanan, 0, 0);
}

// Round limit: most hit points, then experience, then gold, then the lowest seat.
static void tur_siniri_bitir(KuralDurum* d, KuralOlayListesi* l) {
  int en = -1;
  for (int s = 0; s < d->oyuncu_sayisi; s++) {
    const KuralOyuncu& p = d->oyuncu[s];
    if (p.durum == KURAL_ELENDI) continue;
    if (en < 0) {
      en = s;
      continue;
    }
    const KuralOyuncu& q = d->oyuncu[en];
    // Each comparison is strict, so on a full tie the earlier seat stays ahead. For example, seats
    // 0 and 1 both have 10 hit points but 5 and 7 experience, so seat 1 is chosen.
    if (p.can != q.can ? p.can > q.can : p.tp != q.tp ? p.tp > q.tp : p.altin > q.altin) en = s;
  }
  // If every seat is eliminated, seat 0 is declared the winner.
  if (en < 0) en = 0;
  ic_mac_bitir(d, l, en);
}

// Scans all seats cyclically, starting with bas itself. For n=4 and bas=3 it checks 3, 0, 1 and 2.
// Only eliminated seats are skipped, so a dead hero still gets its turn. Returns -1 when every
// seat is eliminated.
static int sonraki_elenmemis(const KuralDurum* d, int bas) {
  int n = d->oyuncu_sayisi;
  for (int i = 0; i < n; i++) {
    int j = (bas + i) % n;
    if (d->oyuncu[j].durum != KURAL_ELENDI) return j;
  }
  return -1;
}

void ic_sirayi_gecir(KuralDurum* d, KuralOlayListesi* l) {
  if (ic_bitti(d) || d->oyuncu_sayisi == 0) return;
  int n = d->oyuncu_sayisi;
  int j = sonraki_elenmemis(d, (d->sira + 1) % n);
  if (j < 0) return;
  // The next seat is at or before the current one, so the order has wrapped and a new round
  // begins. This includes j equal to sira when only the current seat remains.
  if (j <= d->sira) {
    d->raunt = (uint16_t)(d->raunt + 1);
    ic_olay(l, KURAL_OLAY_RAUNT, KURAL_YOK, KURAL_YOK, d->raunt, 0);
    if (d->ayar.saat_acik)
      for (int k = 0; k < 4; k++)
        if (d->ayar.asama_turu[k] == d->raunt) ic_olay(l, KURAL_OLAY_SAAT, KURAL_YOK, KURAL_YOK, k + 1, d->raunt);
    // A round limit of 0 means no limit. Otherwise reaching it ends the match by the standings in
    // tur_siniri_bitir.
    if (d->ayar.tur_siniri != 0 && d->raunt >= d->ayar.tur_siniri) {
      tur_siniri_bitir(d, l);
      return;
    }
    ic_son_saat_turu(d, l);
    if (ic_bitti(d)) return;
    // The last-clock step may have eliminated seat j, so the search restarts from j.
    if (d->oyuncu[j].durum == KURAL_ELENDI) j = sonraki_elenmemis(d, j);
    if (j < 0) return;
  }
  ic_tur_baslat(d, l, j);
}

void ic_tur_baslat(KuralDurum* d, KuralOlayListesi* l, int s) {
  d->eylem_kullanildi = 0;
  d->oynanan_kart = 0;
  d->hareket = 0;
  d->iki_zar = 0;
  d->zar1 = d->zar2 = 0;
  d->hareket_tekrar = 0;
  d->kan_kokusu = 0;
  d->geri_cekildi = 0;
  d->kalan_adim = 0;
  d->yurume_yonu = 0;
  d->ek_saldiri = 0;
  d->saldiri_hedefi = (int8_t)KURAL_YOK;
  d->saldiri_degistirici = 0;
  d->karar_turu = KURAL_KARAR_YOK;
  d->secenek_sayisi = 0;
  d->donus_evresi = KURAL_EVRE_TUR_BASI;
  d->evre = KURAL_EVRE_TUR_BASI;
  d->sira = (uint8_t)s;
  // Counts every turn begun, so a seat together with this counter identifies one particular turn.
  d->baslayan_tur++;
  ic_olay(l, KURAL_OLAY_TUR, s, KURAL_YOK, d->raunt, 0);

  KuralOyuncu& p = d->oyuncu[s];
  p.siginakta = 0;
  p.yardim_maskesi = 0;
  // Any ice shield tied to seat s expires when s starts its turn.
  for (int k = 0; k < d->oyuncu_sayisi; k++)
    if ((uint8_t)d->oyuncu[k].buz_kalkani == s) d->oyuncu[k].buz_kalkani = (int8_t)KURAL_YOK;

  // A dead hero is eliminated under the last clock. Otherwise it comes back at the start square
  // with full hit points.
  if (p.durum == KURAL_OLU) {
    if (ic_son_saat(d)) {
      ic_ele(d, l, s, -1);
      if (!ic_bitti(d)) ic_sirayi_gecir(d, l);
      return;
    }
    p.durum = KURAL_AKTIF;
    p.konum = KuralKonum{-1, 0};
    p.can = (int16_t)Kural_CanTavani(d, s);
    ic_olay(l, KURAL_OLAY_BASLANGICA_DONDU, KURAL_YOK, s, 0, 0);
  }
  // Skill cooldowns and the talisman cooldown drop by one on each of the owner's own turns, never
  // below zero.
  for (int i = 0; i < 2; i++)
    if (p.bekleme[i] > 0) p.bekleme[i]--;
  if (p.tilsim_bekleme > 0) p.tilsim_bekleme--;
  if (Kural_EsyaVar(d, s, KURAL_ESYA_CAN_MUSKASI)) ic_iyiles(d, l, s, 1);
  // ic_harac can end the match or take the hero out of play, which the next two checks handle.
  ic_harac(d, l, s);
  if (ic_bitti(d)) return;
  if (p.durum != KURAL_AKTIF) {
    ic_sirayi_gecir(d, l);
    return;
  }
  // Draws the turn's card. When both the draw and discard piles are empty, ic_deste_cek returns -1
  // and no card is given.
  int c = ic_deste_cek(d, KURAL_DESTE_KART);
  if (c >= 0) ic_kart_al(d, l, s, c);
}

void ic_el_siniri(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  const KuralOyuncu& p = d->oyuncu[s];
  // Only an active hero over the end-of-turn hand size must discard. Options are distinct card
  // ids, so a hand of {3, 3, 7} offers {3, 7}. After each discard, karar_cevapla calls this again,
  // so it repeats until the hand fits and then the turn passes.
  if (p.durum == KURAL_AKTIF && p.el_sayisi > KURAL_EL_TUR_SONU) {
    int secenek[KURAL_AZAMI_SECENEK];
    int n = 0;
    for (int i = 0; i < p.el_sayisi && i < KURAL_EL_SINIRI; i++) {
      bool var = false;
      for (int j = 0; j < n; j++)
        if (secenek[j] == p.el[i]) var = true;
      if (!var) secenek[n++] = p.el[i];
    }
    ic_karar_ac(d, l, KURAL_KARAR_EL_DOLU, s, secenek, n);
    return;
  }
  ic_sirayi_gecir(d, l);
}

static void karar_cevapla(KuralDurum* d, KuralOlayListesi* l, int secim) {
  int tur = d->karar_turu;
  int n = d->secenek_sayisi;
  if (n > KURAL_AZAMI_SECENEK) n = KURAL_AZAMI_SECENEK;
  int secenek[KURAL_AZAMI_SECENEK];
  // The options are copied and the decision is cleared before dispatch. Handlers may open a new
  // decision, which overwrites d->secenek.
  for (int i = 0; i < n; i++) secenek[i] = d->secenek[i];
  d->karar_turu = KURAL_KARAR_YOK;
  d->secenek_sayisi = 0;
  d->evre = d->donus_evresi;
  // An index outside the options counts as value 0.
  int v = (secim >= 0 && secim < n) ? secenek[secim] : 0;
  int s = d->sira;
  int karar_oyuncusu = d->karar_oyuncusu;
  switch (tur) {
    case KURAL_KARAR_KAPI:
      ic_kapi_cevap(d, l, v);
      break;
    case KURAL_KARAR_KESTIRME_ZAR:
      d->hareket = (uint8_t)v;
      if (d->oyuncu[s].durum != KURAL_AKTIF) ic_sirayi_gecir(d, l);
      break;
    case KURAL_KARAR_ZAR_TEKRAR:
      ic_zar_tekrar_cevap(d, l, v);
      break;
    case KURAL_KARAR_KARSILIK:
      ic_karsilik_cevap(d, l, karar_oyuncusu, v);
      break;
    case KURAL_KARAR_SANS_TASI:
      // The luck-stone handler gets the raw index and the copied options rather than a single
      // value.
      ic_sans_tasi_cevap(d, l, secim, secenek, n);
      break;
    case KURAL_KARAR_EL_DOLU: {
      int yuva = ic_kart_bul(d, s, v);
      if (yuva >= 0) ic_kart_at(d, l, s, yuva);
      d->istatistik.el_siniri_atilan++;
      ic_el_siniri(d, l);
      break;
    }
    case KURAL_KARAR_CATAL:
      ic_catal_cevap(d, l, v);
      break;
    default:
      // Every decision kind not named above is a square decision.
      ic_kare_karari(d, l, tur, v, secim, secenek, n);
      break;
  }
}

// Returns 1 for a rejected command, 0 for an applied one, and 2 when the match has ended. The
// event list is emptied first, so a rejected command leaves no events.
int Kural_Uygula(KuralDurum* d, const KuralKomut* k, KuralOlayListesi* l) {
  if (l) {
    l->sayi = 0;
    l->tasma = 0;
  }
  if (!d || !k) return 1;
  if (d->evre == KURAL_EVRE_BITTI || k->tur > KURAL_KOMUT_TUR_BITIR) return 1;
  if (!Kural_DurumGecerli(d)) return 1;
  if (!Kural_GecerliMi(d, k)) return 1;

  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  switch (k->tur) {
    case KURAL_KOMUT_ZAR: {
      // Each action records in donus_evresi the phase play returns to once any decision it opens
      // is answered.
      d->donus_evresi = KURAL_EVRE_ATILDI;
      // Outside an arm the hero's own movement die is used. Inside an arm a four-sided die is
      // rolled.
      int yuz = p.konum.serit < 0 ? Kural_Kahraman(p.kahraman)->hareket_zari : 4;
      if (!d->iki_zar) {
        d->hareket = (uint8_t)ic_zar(d, yuz);
        ic_olay(l, KURAL_OLAY_ZAR, s, KURAL_YOK, yuz, d->hareket);
        ic_zincir_bitir(d, l);
      } else {
        int z1 = ic_zar(d, yuz), z2 = ic_zar(d, yuz);
        d->zar1 = (uint8_t)z1;
        d->zar2 = (uint8_t)z2;
        ic_olay(l, KURAL_OLAY_ZAR, s, KURAL_YOK, yuz, z1);
        ic_olay(l, KURAL_OLAY_ZAR, s, KURAL_YOK, yuz, z2);
        int secenek[2] = {z1, z2};
        ic_karar_ac(d, l, KURAL_KARAR_KESTIRME_ZAR, s, secenek, 2);
      }
      break;
    }
    case KURAL_KOMUT_YURU: {
      d->donus_evresi = KURAL_EVRE_YURUDU;
      int adim = d->hareket;
      // A step count from 1 up to the roll walks fewer squares. Any other value walks the full
      // roll.
      if (k->b > 0 && k->b <= d->hareket) adim = k->b;
      d->kalan_adim = (uint8_t)adim;
      d->yurume_yonu = (uint8_t)k->a;
      ic_yuru(d, l);
      break;
    }
    case KURAL_KOMUT_KART:
      d->donus_evresi = d->evre;
      ic_kart_oyna(d, l, k->a, k->b, k->c);
      break;
    case KURAL_KOMUT_SALDIR:
      d->donus_evresi = d->evre;
      ic_saldiri_baslat(d, l, k->a, 0, 1, 0);
      break;
    case KURAL_KOMUT_YETENEK:
      d->donus_evresi = d->evre;
      ic_yetenek(d, l, k->a, k->b, k->c);
      break;
    case KURAL_KOMUT_ZAR_TEKRAR:
      d->hareket_tekrar = 1;
      ic_hareket_zari(d, l);
      break;
    case KURAL_KOMUT_GERI_CEKIL: {
      d->donus_evresi = KURAL_EVRE_YURUDU;
      // Retreating costs half the gold and experience gathered in the arm, rounded down. For
      // example, 7 gold costs 3, and 5 experience costs 2. Experience below 2 costs nothing. The
      // retreat flag passed to ic_kapidan_cik withholds the exit reward.
      if (p.kol_altin > 0) ic_altin(d, l, s, -(p.kol_altin / 2), KURAL_YOK);
      if (p.kol_tp >= 2) {
        int kayip = p.kol_tp / 2;
        p.tp = (int16_t)(p.tp - kayip);
        ic_olay(l, KURAL_OLAY_TP, KURAL_YOK, s, -kayip, 0);
      }
      ic_kapidan_cik(d, l, 1);
      d->eylem_kullanildi = 1;
      d->geri_cekildi = 1;
      ic_zincir_bitir(d, l);
      break;
    }
    case KURAL_KOMUT_SEC:
      karar_cevapla(d, l, k->a);
      break;
    case KURAL_KOMUT_TUR_BITIR:
      d->donus_evresi = KURAL_EVRE_YURUDU;
      ic_el_siniri(d, l);
      break;
  }
  // A handler may leave the phase at KARAR without any open decision. In that case play goes back
  // to the recorded return phase.
  if (d->evre == KURAL_EVRE_KARAR && d->karar_turu == KURAL_KARAR_YOK) d->evre = d->donus_evresi;
  return d->evre == KURAL_EVRE_BITTI ? 2 : 0;
}
