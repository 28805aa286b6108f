// Square effects, shops, square decisions, hidden traps and event cards.
#include <cstring>

#include "game/rules/kural_ic.h"

// Squares whose reward is taken once per seat. Once marked with ic_odul_isaretle, landing there
// again only ends the chain.
static bool bir_kerelik(int tur) {
  return tur == KURAL_KARE_HAZINE || tur == KURAL_KARE_SUNAK || tur == KURAL_KARE_LANETLI ||
         tur == KURAL_KARE_BEKCI || tur == KURAL_KARE_MERKEZ;
}

void ic_odul_isaretle(KuralDurum* d, int s, int kare) {
  int n = Kural_OdulNumarasi(d, kare);
  if (n < 0 || n >= 128) return;
  // Rewards are numbered 0..127 across two 64-bit words: reward 70 sets bit 6 of word 1.
  d->oyuncu[s].odul[n >> 6] |= 1ull << (n & 63);
}

int ic_nadir_esya(KuralDurum* d, int s) {
  static const int nadir[4] = {KURAL_ESYA_USTA_ISI_SILAH, KURAL_ESYA_ZINCIR_GOMLEK, KURAL_ESYA_TUCCAR_YUZUGU,
                               KURAL_ESYA_GEZGIN_CIZMESI};
  int aday[4], n = 0;
  for (int i = 0; i < 4; i++)
    if (!Kural_EsyaVar(d, s, nadir[i])) aday[n++] = nadir[i];
  // Returns 0 when the seat owns all four rare items. With a single candidate, no random number is
  // drawn.
  if (n == 0) return 0;
  if (n == 1) return aday[0];
  return aday[ic_sinirli(d, n)];
}

// True when the seat still lacks at least one of the four rare items that ic_nadir_esya draws
// from.
static bool nadir_aday_var(const KuralDurum* d, int s) {
  return !Kural_EsyaVar(d, s, KURAL_ESYA_USTA_ISI_SILAH) || !Kural_EsyaVar(d, s, KURAL_ESYA_ZINCIR_GOMLEK) ||
         !Kural_EsyaVar(d, s, KURAL_ESYA_TUCCAR_YUZUGU) || !Kural_EsyaVar(d, s, KURAL_ESYA_GEZGIN_CIZMESI);
}

static void dukkan(KuralDurum* d, KuralOlayListesi* l, int s, bool yalniz_nadir) {
  uint8_t aday[8];
  int n = 0;
  for (int e = 1; e <= 8; e++) {
    if (yalniz_nadir && !Kural_Esya(e)->nadir) continue;
    if (!Kural_EsyaVar(d, s, e)) aday[n++] = (uint8_t)e;
  }
  // The shuffle draws from the state's generator, so the offer is part of the deterministic state.
  ic_karistir(d, aday, n);
  int secenek[4], sayi = 0;
  for (int i = 0; i < 3; i++) {
    d->dukkan[i] = i < n ? aday[i] : 0;
    // d->dukkan shows up to three items even when some are unaffordable, but only affordable ones
    // become options.
    if (i < n && d->oyuncu[s].altin >= Kural_EsyaFiyati(d, s, aday[i])) secenek[sayi++] = aday[i];
  }
  if (sayi == 0) {
    // Nothing to buy: the shop closes at once and shows no offer.
    std::memset(d->dukkan, 0, sizeof d->dukkan);
    ic_zincir_bitir(d, l);
    return;
  }
  // Value 0 is always added as the way to leave the shop.
  secenek[sayi++] = 0;
  ic_karar_ac(d, l, KURAL_KARAR_DUKKAN, s, secenek, sayi);
}

static void hazine_odulu(KuralDurum* d, KuralOlayListesi* l, int s) {
  const KuralTahtaKaresi* q = Kural_TahtaKare(d, d->oyuncu[s].konum.kare);
  ic_kart_cek(d, l, s, 2);
  // A treasure on floor 2 pays 8 gold, anywhere else 5, on top of two cards.
  ic_altin(d, l, s, (q && q->kat == 2) ? 8 : 5, KURAL_YOK);
}

static void hazine_bitir(KuralDurum* d, int s) {
  int kare = d->oyuncu[s].konum.kare;
  ic_odul_isaretle(d, s, kare);
  const KuralTahtaKaresi* q = Kural_TahtaKare(d, kare);
  // Only treasure squares count toward the treasure stat.
  if (q && q->tur == KURAL_KARE_HAZINE) d->istatistik.hazine[s]++;
}

static void olay_karti(KuralDurum* d, KuralOlayListesi* l, int s) {
  int kart = ic_deste_cek(d, KURAL_DESTE_OLAY);
  // With the event deck empty, the chain ends with no effect.
  if (kart < 0) {
    ic_zincir_bitir(d, l);
    return;
  }
  // The card goes to the discard pile as soon as it is drawn, before its effect.
  ic_atige_koy(d, KURAL_DESTE_OLAY, kart);
  ic_olay(l, KURAL_OLAY_OLAY_KARTI, s, KURAL_YOK, kart, 0);
  int n = d->oyuncu_sayisi;
  auto acik_hedef = [&](int k) { return d->oyuncu[k].durum == KURAL_AKTIF && !d->oyuncu[k].siginakta; };
  switch (kart) {
    case 0:
      for (int k = 0; k < n; k++)
        if (d->oyuncu[k].durum == KURAL_AKTIF) ic_altin(d, l, k, 3, KURAL_YOK);
      break;
    case 1:
      for (int k = 0; k < n && !ic_bitti(d); k++)
        if (acik_hedef(k)) ic_hasar(d, l, k, ic_zar(d, 4), KAYNAK_TAHTA, false);
      break;
    case 2:
      for (int i = 0; i < n; i++) {
        // Draws go round the table starting from the seat that landed.
        int k = (s + i) % n;
        if (d->oyuncu[k].durum == KURAL_AKTIF) ic_kart_cek(d, l, k, 1);
      }
      break;
    case 3: {
      int m = 0;
      for (int k = 0; k < n; k++)
        if (acik_hedef(k) && d->oyuncu[k].altin > m) m = d->oyuncu[k].altin;
      if (m > 0)
        for (int k = 0; k < n; k++)
          if (acik_hedef(k) && d->oyuncu[k].altin == m) ic_altin(d, l, k, -4, KURAL_YOK);
      break;
    }
    case 4:
      for (int k = 0; k < n; k++)
        if (d->oyuncu[k].durum == KURAL_AKTIF) ic_iyiles(d, l, k, 3);
      break;
    case 5:
      ic_kart_cek(d, l, s, 1);
      ic_tp(d, l, s, 1);
      break;
    default:
      break;
  }
  ic_zincir_bitir(d, l);
}

// Applies the current seat's square. Branches that open a decision, start a roll or call another
// handler return early and do not end the chain here. Every other branch falls through to
// ic_zincir_bitir.
void ic_kare_etkisi(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  int kare = p.konum.kare;
  int k = Kural_KareTuru(d, p.konum);
  const KuralTahtaKaresi* q = Kural_TahtaKare(d, kare);
  int kat = q ? q->kat : 0;
  int tavan = Kural_CanTavani(d, s);
  if (k != KURAL_KARE_KAPI && k != KURAL_KARE_ESIK && k != KURAL_KARE_BOS)
    ic_olay(l, KURAL_OLAY_KARE, s, KURAL_YOK, k, 0);
  if (bir_kerelik(k) && Kural_OdulAlindi(d, s, kare)) {
    ic_zincir_bitir(d, l);
    return;
  }
  switch (k) {
    case KURAL_KARE_BASLA:
      ic_baslangic_geliri(d, l, s, true);
      break;
    case KURAL_KARE_ALTIN:
      ic_altin(d, l, s, ic_zar(d, 4) + 2, KURAL_YOK);
      break;
    case KURAL_KARE_KART: {
      int c1 = ic_deste_cek(d, KURAL_DESTE_KART);
      // The second card is drawn only if the first one was. With just one card it is taken
      // directly; with none, nothing happens.
      int c2 = c1 >= 0 ? ic_deste_cek(d, KURAL_DESTE_KART) : -1;
      if (c2 >= 0) {
        int secenek[2] = {c1, c2};
        ic_karar_ac(d, l, KURAL_KARAR_KART_SEC, s, secenek, 2);
        return;
      }
      if (c1 >= 0) ic_kart_al(d, l, s, c1);
      break;
    }
    case KURAL_KARE_KARSILASMA:
      ic_karsilasma(d, l, 0);
      return;
    case KURAL_KARE_DUKKAN:
      dukkan(d, l, s, false);
      return;
    case KURAL_KARE_SIGINAK:
      // The shelter heals half the cap, or a quarter from clock stage 3: a cap of 14 heals 7, or
      // 3.
      ic_iyiles(d, l, s, Kural_SaatAsamasi(d) >= 3 ? tavan / 4 : tavan / 2);
      p.siginakta = 1;
      ic_durum_olayi(l, s, KURAL_DURUM_SIGINAK, 0);
      break;
    case KURAL_KARE_TUZAK:
      // The trap roll adds attribute 1 and is made against 12.
      ic_atis_baslat(d, l, KURAL_ATIS_TUZAK, Kural_Nitelik(d, s, 1), 12, 0, 0, 0);
      return;
    case KURAL_KARE_OLAY:
      olay_karti(d, l, s);
      return;
    case KURAL_KARE_PAZAR: {
      const KuralDeste& kd = d->deste[KURAL_DESTE_KART];
      if (p.altin >= 3 && kd.cekme_sayisi + kd.atik_sayisi > 0) {
        static const int secenek[2] = {0, 1};
        ic_karar_ac(d, l, KURAL_KARAR_PAZAR, s, secenek, 2);
        return;
      }
      break;
    }
    case KURAL_KARE_TAPINAK:
      if (p.altin >= 4) {
        // Option 1 blesses, 2 lifts the curse (offered only to cursed seats), and 0 declines.
        static const int lanetli[3] = {1, 2, 0};
        static const int temiz[2] = {1, 0};
        if (p.lanet > 0) ic_karar_ac(d, l, KURAL_KARAR_TAPINAK, s, lanetli, 3);
        else ic_karar_ac(d, l, KURAL_KARAR_TAPINAK, s, temiz, 2);
        return;
      }
      break;
    case KURAL_KARE_KOPRU:
      if (p.altin >= 2) {
        static const int secenek[2] = {0, 1};
        ic_karar_ac(d, l, KURAL_KARAR_KOPRU, s, secenek, 2);
        return;
      }
      // A seat with fewer than 2 gold cannot pay and takes d4.
      ic_hasar(d, l, s, ic_zar(d, 4), KAYNAK_TAHTA, false);
      break;
    case KURAL_KARE_ZOR_KARSILASMA:
      ic_karsilasma(d, l, kat == 2 ? 2 : 1);
      return;
    case KURAL_KARE_HAZINE: {
      int e = ic_nadir_esya(d, s);
      if (e > 0) {
        int secenek[2] = {e, 0};
        ic_karar_ac(d, l, KURAL_KARAR_HAZINE, s, secenek, 2);
        return;
      }
      hazine_odulu(d, l, s);
      hazine_bitir(d, s);
      break;
    }
    case KURAL_KARE_SERT_TUZAK:
      // A hard trap is rolled against 17 on floor 2, against 14 elsewhere.
      ic_atis_baslat(d, l, KURAL_ATIS_SERT_TUZAK, Kural_Nitelik(d, s, 1), kat == 2 ? 17 : 14, 0, 0, 0);
      return;
    case KURAL_KARE_SUNAK:
      // Options 0 to 2 pick an attribute and -1 declines. Seats with a cap under 4 are not offered
      // the altar.
      if (tavan >= 4) {
        static const int secenek[4] = {0, 1, 2, -1};
        ic_karar_ac(d, l, KURAL_KARAR_SUNAK, s, secenek, 4);
        return;
      }
      break;
    case KURAL_KARE_KAYNAK:
      // Heals by the whole cap, so the seat returns to full.
      ic_iyiles(d, l, s, tavan);
      break;
    case KURAL_KARE_KAYIP_TUCCAR:
      dukkan(d, l, s, true);
      return;
    case KURAL_KARE_LANETLI:
      if (nadir_aday_var(d, s)) {
        static const int secenek[2] = {0, 1};
        ic_karar_ac(d, l, KURAL_KARAR_LANETLI, s, secenek, 2);
        return;
      }
      break;
    case KURAL_KARE_BEKCI:
      ic_bekci(d, l);
      return;
    case KURAL_KARE_MERKEZ:
      ic_merkez(d, l);
      return;
    default:
      break;
  }
  ic_zincir_bitir(d, l);
}

// Every branch ends the chain except an accepted hook, which runs the new square's effect in its
// place.
void ic_kare_karari(KuralDurum* d, KuralOlayListesi* l, int tur, int v, int secim, const int* secenek, int n) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  switch (tur) {
    case KURAL_KARAR_KART_SEC: {
      // The card not chosen goes to the discard pile.
      int diger = (secim == 0 && n > 1) ? secenek[1] : secenek[0];
      ic_kart_al(d, l, s, v);
      ic_atige_koy(d, KURAL_DESTE_KART, diger);
      break;
    }
    case KURAL_KARAR_DUKKAN:
      if (v > 0) {
        ic_altin(d, l, s, -Kural_EsyaFiyati(d, s, v), KURAL_YOK);
        ic_esya_kazan(d, l, s, v);
      }
      // The shown offer is cleared whether or not anything was bought.
      std::memset(d->dukkan, 0, sizeof d->dukkan);
      break;
    case KURAL_KARAR_TUZAK:
      if (v == 1) ic_altin(d, l, s, -3, KURAL_YOK);
      else ic_hasar(d, l, s, ic_zar(d, 6), KAYNAK_TAHTA, true);
      break;
    case KURAL_KARAR_KOPRU:
      if (v == 1) ic_altin(d, l, s, -2, KURAL_YOK);
      else ic_hasar(d, l, s, ic_zar(d, 4), KAYNAK_TAHTA, false);
      break;
    case KURAL_KARAR_TAPINAK:
      if (v != 0) {
        ic_altin(d, l, s, -4, KURAL_YOK);
        if (v == 1) {
          p.kutsanmis = 1;
          ic_durum_olayi(l, s, KURAL_DURUM_KUTSANDI, 0);
        } else if (v == 2) {
          p.lanet = 0;
          ic_durum_olayi(l, s, KURAL_DURUM_LANET, 0);
        }
        ic_tp(d, l, s, 1);
      }
      break;
    case KURAL_KARAR_PAZAR:
      if (v != 0) {
        ic_altin(d, l, s, -3, KURAL_YOK);
        ic_kart_cek(d, l, s, 1);
      }
      break;
    case KURAL_KARAR_SUNAK:
      if (v >= 0 && v <= 2) {
        p.nitelik_bonusu[v]++;
        p.tavan_kaybi = (int16_t)(p.tavan_kaybi + 2);
        int tavan = Kural_CanTavani(d, s);
        // The cap falls by 2, and current hit points are cut to the new cap. The reward is marked
        // only when an attribute is taken, so a seat that declines may come back.
        if (p.can > tavan) p.can = (int16_t)tavan;
        ic_odul_isaretle(d, s, p.konum.kare);
        ic_durum_olayi(l, s, KURAL_DURUM_SUNAK, v);
      }
      break;
    case KURAL_KARAR_LANETLI:
      if (v != 0) {
        // Accepting gives 3 curse stacks and a rare item. Declining leaves the square unmarked.
        ic_lanet_ekle(d, l, s, 3);
        ic_esya_kazan(d, l, s, ic_nadir_esya(d, s));
        ic_odul_isaretle(d, s, p.konum.kare);
      }
      break;
    case KURAL_KARAR_KANCA:
      if (v != 0) {
        ic_kare_etkisi(d, l);
        return;
      }
      break;
    case KURAL_KARAR_HAZINE:
      if (v >= 1) ic_esya_kazan(d, l, s, v);
      else hazine_odulu(d, l, s);
      // The treasure is marked whichever reward was chosen.
      hazine_bitir(d, s);
      break;
    default:
      break;
  }
  ic_zincir_bitir(d, l);
}

void ic_tuzak_sonucu(KuralDurum* d, KuralOlayListesi* l, bool basari) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  if (!basari) {
    if (d->atis_amaci == KURAL_ATIS_TUZAK) {
      // A failed normal trap with more than 2 gold offers a choice: pay (option 1, 3 gold) or take
      // d6. Seats with 2 gold or less take the d6 directly. A hard trap deals 2d6, or 3d6 on floor
      // 2.
      if (p.altin > 2) {
        static const int secenek[2] = {0, 1};
        ic_karar_ac(d, l, KURAL_KARAR_TUZAK, s, secenek, 2);
        return;
      }
      ic_hasar(d, l, s, ic_zar(d, 6), KAYNAK_TAHTA, true);
    } else {
      const KuralTahtaKaresi* q = Kural_TahtaKare(d, p.konum.kare);
      int zar = (q && q->kat == 2) ? 3 : 2;
      ic_hasar(d, l, s, ic_zarlar(d, zar, 6), KAYNAK_TAHTA, true);
    }
  }
  ic_zincir_bitir(d, l);
}

// Springs every trap on the seat's square that the seat does not own. Only the square number is
// compared, not the lane.
void ic_tuzaklar(KuralDurum* d, KuralOlayListesi* l, int s) {
  KuralOyuncu& p = d->oyuncu[s];
  if (d->tuzak_sayisi > KURAL_AZAMI_TUZAK) d->tuzak_sayisi = KURAL_AZAMI_TUZAK;
  int i = 0;
  while (i < d->tuzak_sayisi) {
    // Stops once the seat is no longer active, for example killed by an earlier trap, or once the
    // match is over.
    if (ic_bitti(d) || p.durum != KURAL_AKTIF) return;
    KuralTuzak z = d->tuzak[i];
    int sahip = ic_seat_byte(z.sahip);
    if (sahip == s || z.konum.kare != p.konum.kare) {
      i++;
      continue;
    }
    // Removal shifts later traps down and keeps their order, so i is not advanced: the next trap
    // now sits at i.
    for (int j = i + 1; j < d->tuzak_sayisi; j++) d->tuzak[j - 1] = d->tuzak[j];
    d->tuzak_sayisi--;
    d->tuzak[d->tuzak_sayisi] = KuralTuzak{};
    ic_olay(l, KURAL_OLAY_TUZAGA_DUSTU, z.sahip, s, p.konum.serit, p.konum.kare);
    // The damage is credited to the owner while the owner is still in the match. Otherwise it
    // counts as board damage.
    int kaynak = (ic_oyuncu_mu(d, sahip) && d->oyuncu[sahip].durum != KURAL_ELENDI) ? sahip : KAYNAK_TAHTA;
    ic_hasar(d, l, s, ic_zar(d, 8), kaynak, true);
  }
}

void ic_tuzak_kur(KuralDurum* d, KuralOlayListesi* l, int s) {
  if (d->tuzak_sayisi > KURAL_AZAMI_TUZAK) d->tuzak_sayisi = KURAL_AZAMI_TUZAK;
  // With the list full, the oldest trap (slot 0) is dropped to make room at the end.
  if (d->tuzak_sayisi == KURAL_AZAMI_TUZAK) {
    for (int j = 1; j < KURAL_AZAMI_TUZAK; j++) d->tuzak[j - 1] = d->tuzak[j];
    d->tuzak_sayisi--;
  }
  KuralTuzak& z = d->tuzak[d->tuzak_sayisi++];
  z = KuralTuzak{};
  z.konum = d->oyuncu[s].konum;
  z.sahip = (int8_t)s;
  ic_olay(l, KURAL_OLAY_TUZAK_KURULDU, s, KURAL_YOK, z.konum.serit, z.konum.kare);
}
