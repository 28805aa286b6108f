// d20 rolls with advantage and rerolls, encounters, guardians and the centre, attacks with their
// responses, dirty cards on their victim, abilities and stealing.
#include "game/rules/kural_ic.h"

// A natural 20 always succeeds and a natural 1 always fails, whatever the total. Otherwise the
// total must reach the target. For example, a natural 1 with total 31 against 10 fails, and a
// natural 20 with total 15 against 25 succeeds.
static bool basarili(int dogal, int toplam, int hedef) {
  if (dogal == 20) return true;
  if (dogal == 1) return false;
  return toplam >= hedef;
}

static void atis_coz(KuralDurum* d, KuralOlayListesi* l, bool basari);
static void saldiri_sonucu(KuralDurum* d, KuralOlayListesi* l, bool isabet);

// Rolls with the stored advantage, records the natural and total results, and logs the roll. A
// failed first roll does not resolve yet: it opens a reroll decision, which ic_zar_tekrar_cevap
// answers. Option 0 accepts the failure. Option 1 is offered only while at most one card has been
// played and the reroll card is in hand. Option 2 is offered only when the charm is owned and its
// cooldown is 0. A success, or any failure after a reroll, goes straight to atis_coz.
static void at(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  const KuralOyuncu& p = d->oyuncu[s];
  int dogal = ic_d20(d, d->atis_avantaj);
  d->atis_dogal = (int16_t)dogal;
  d->atis_toplam = (int16_t)(d->atis_bonusu + dogal);
  // Only the low byte of the target fits the event field.
  ic_olay(l, KURAL_OLAY_D20, s, (uint8_t)(d->atis_hedefi & 0xFF), dogal, d->atis_toplam);
  bool basari = basarili(dogal, d->atis_toplam, d->atis_hedefi);
  if (!basari && !d->atis_tekrar) {
    int secenek[3], n = 0;
    secenek[n++] = 0;
    if (d->oynanan_kart <= 1 && ic_kart_bul(d, s, KURAL_KART_YENIDEN_AT) >= 0) secenek[n++] = 1;
    if (Kural_EsyaVar(d, s, KURAL_ESYA_SANS_TILSIMI) && p.tilsim_bekleme == 0) secenek[n++] = 2;
    ic_karar_ac(d, l, KURAL_KARAR_ZAR_TEKRAR, s, secenek, n);
    return;
  }
  atis_coz(d, l, basari);
}

// Every roll's setup lives in shared state so the result handlers and the reroll path can read it
// back later. Advantage is clamped to -1, 0 or 1. Clearing atis_tekrar lets each new roll offer
// one reroll again.
static void atis_blogu(KuralDurum* d, int amac, int avantaj, int bonus, int hedef, int konu, int cesit, int ek) {
  d->atis_amaci = (uint8_t)amac;
  d->atis_avantaj = (int8_t)(avantaj > 0 ? 1 : (avantaj < 0 ? -1 : 0));
  d->atis_bonusu = (int16_t)bonus;
  d->atis_hedefi = (int16_t)hedef;
  d->atis_dogal = 0;
  d->atis_toplam = 0;
  d->atis_konusu = (int16_t)konu;
  d->atis_cesidi = (int16_t)cesit;
  d->atis_eki = (int16_t)ek;
  d->atis_tekrar = 0;
}

// A blessing is fully consumed, and exactly one curse stack is consumed per roll. When both are
// present they cancel to a plain roll.
void ic_atis_baslat(KuralDurum* d, KuralOlayListesi* l, int amac, int bonus, int hedef, int konu, int cesit, int ek) {
  KuralOyuncu& p = d->oyuncu[d->sira];
  int avantaj = 0;
  if (p.kutsanmis) {
    p.kutsanmis = 0;
    avantaj++;
  }
  if (p.lanet > 0) {
    p.lanet--;
    avantaj--;
  }
  atis_blogu(d, amac, avantaj, bonus, hedef, konu, cesit, ek);
  at(d, l);
}

// v is the option value from the reroll decision. Option 1 spends the card, and any other nonzero
// value puts the charm on a cooldown of 5. The reroll then reuses the stored advantage, bonus and
// target. Because atis_tekrar is set first, a second failure resolves without a new offer.
void ic_zar_tekrar_cevap(KuralDurum* d, KuralOlayListesi* l, int v) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  if (v == 0) {
    atis_coz(d, l, false);
    return;
  }
  d->atis_tekrar = 1;
  if (v == 1) {
    int yuva = ic_kart_bul(d, s, KURAL_KART_YENIDEN_AT);
    // The card leaves the hand only if it is still there, but the play counters and the event
    // happen either way.
    if (yuva >= 0) {
      ic_el_cikar(d, s, yuva);
      ic_atige_koy(d, KURAL_DESTE_KART, KURAL_KART_YENIDEN_AT);
    }
    d->oynanan_kart++;
    d->istatistik.kart_oynandi[KURAL_KART_YENIDEN_AT]++;
    ic_olay(l, KURAL_OLAY_KART_OYNA, s, KURAL_YOK, KURAL_KART_YENIDEN_AT, 0);
  } else {
    p.tilsim_bekleme = 5;
    ic_durum_olayi(l, s, KURAL_DURUM_TILSIM, 0);
  }
  at(d, l);
}

// ---------------------------------------------------------------------------------------------
// Encounters, guardian and centre

void ic_karsilasma(KuralDurum* d, KuralOlayListesi* l, int seviye) {
  // Level 0 draws from the normal deck, and any other level draws from the hard deck. An empty
  // deck (negative draw) ends the chain with no roll. The target is raised by 3 at level 2, and by
  // 2 at level 0 during late hours. For example, a difficulty of 12 becomes 15 at level 2. Kind 1
  // is a test using an attribute; every other kind is a fight using the attack bonus. The value 2
  // in the event marks the start; the result handler logs 1 for a win or 0 for a loss.
  int s = d->sira;
  int e = ic_deste_cek(d, seviye == 0 ? KURAL_DESTE_KARSILASMA : KURAL_DESTE_ZOR);
  if (e < 0) {
    ic_zincir_bitir(d, l);
    return;
  }
  if (e > 13) e = seviye == 0 ? 0 : 7;  // a hidden card of a view: read as the deck's first
  const KuralKarsilasma* k = Kural_Karsilasma(e);
  int hedef = k->zorluk;
  if (seviye == 2) hedef += 3;
  if (seviye == 0 && ic_gec_saat(d)) hedef += 2;
  int bonus = k->cesit == 1 ? Kural_Nitelik(d, s, k->nitelik) : Kural_SaldiriEki(d, s);
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, e, 2);
  ic_atis_baslat(d, l, k->cesit == 1 ? KURAL_ATIS_SINAV : KURAL_ATIS_DOVUS, bonus, hedef, e, seviye, 0);
}

static void karsilasma_sonucu(KuralDurum* d, KuralOlayListesi* l, bool kazandi) {
  int s = d->sira;
  int e = d->atis_konusu;
  int seviye = d->atis_cesidi;
  const KuralKarsilasma* k = Kural_Karsilasma(e);
  // The level kept in atis_cesidi decides which discard pile takes the card back. It must match
  // the deck the card was drawn from in ic_karsilasma.
  ic_atige_koy(d, seviye != 0 ? KURAL_DESTE_ZOR : KURAL_DESTE_KARSILASMA, e);
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, e, kazandi ? 1 : 0);
  if (kazandi) {
    // Level 2 gives 3 extra gold and 2 extra TP on a win, and one extra damage die on a loss.
    ic_altin(d, l, s, k->altin + (seviye == 2 ? 3 : 0), KURAL_YOK);
    ic_tp(d, l, s, k->tp + (seviye == 2 ? 2 : 0));
    ic_kart_cek(d, l, s, k->kart);
  } else {
    if (k->altin_cezasi) ic_altin(d, l, s, -k->altin_cezasi, KURAL_YOK);
    if (k->lanet_cezasi) ic_lanet_ekle(d, l, s, k->lanet_cezasi);
    if (k->hasar_sayisi)
      ic_hasar(d, l, s, ic_zarlar(d, k->hasar_sayisi + (seviye == 2 ? 1 : 0), k->hasar_zari), KAYNAK_TAHTA, false);
  }
  ic_zincir_bitir(d, l);
}

// The guardian fight uses the difficulty of encounter entry 12, with the attack bonus and no extra
// target modifiers.
void ic_bekci(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  d->istatistik.bekci_dovusu[s]++;
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, 12, 2);
  ic_atis_baslat(d, l, KURAL_ATIS_BEKCI, Kural_SaldiriEki(d, s), Kural_Karsilasma(12)->zorluk, 12, 0, 0);
}

// Gives a rare item when ic_nadir_esya returns a positive one; otherwise it gives 5 gold instead.
static void nadir_ya_da_altin(KuralDurum* d, KuralOlayListesi* l, int s) {
  int e = ic_nadir_esya(d, s);
  if (e > 0) ic_esya_kazan(d, l, s, e);
  else ic_altin(d, l, s, 5, KURAL_YOK);
}

// A win marks this square's reward for the player, so Kural_BekciEngeli stops blocking them here.
// A loss deals 2d8 damage, then pushes the player back one square only if the game goes on and the
// player is still active.
static void bekci_sonucu(KuralDurum* d, KuralOlayListesi* l, bool kazandi) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, 12, kazandi ? 1 : 0);
  if (kazandi) {
    ic_odul_isaretle(d, s, p.konum.kare);
    d->istatistik.bekci_zaferi[s]++;
    nadir_ya_da_altin(d, l, s);
    ic_altin(d, l, s, 8, KURAL_YOK);
    ic_tp(d, l, s, 6);
  } else {
    ic_hasar(d, l, s, ic_zarlar(d, 2, 8), KAYNAK_TAHTA, false);
    if (!ic_bitti(d) && p.durum == KURAL_AKTIF) ic_geri_it(d, l, s, 1);
  }
  ic_zincir_bitir(d, l);
}

// The centre fight uses encounter entry 13's difficulty in the same way.
void ic_merkez(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  d->istatistik.merkez_dovusu[s]++;
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, 13, 2);
  ic_atis_baslat(d, l, KURAL_ATIS_MERKEZ, Kural_SaldiriEki(d, s), Kural_Karsilasma(13)->zorluk, 13, 0, 0);
}

// A win gives two rare-item-or-gold rewards, 10 gold and 8 TP. It also grants the crown once, and
// only to an active player. A loss deals 4d8 damage.
static void merkez_sonucu(KuralDurum* d, KuralOlayListesi* l, bool kazandi) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  ic_olay(l, KURAL_OLAY_KARSILASMA, s, KURAL_YOK, 13, kazandi ? 1 : 0);
  if (kazandi) {
    ic_odul_isaretle(d, s, p.konum.kare);
    d->istatistik.merkez_zaferi[s]++;
    nadir_ya_da_altin(d, l, s);
    nadir_ya_da_altin(d, l, s);
    ic_altin(d, l, s, 10, KURAL_YOK);
    ic_tp(d, l, s, 8);
    if (p.durum == KURAL_AKTIF && !p.tac) {
      p.tac = 1;
      ic_durum_olayi(l, s, KURAL_DURUM_TAC, 0);
    }
  } else {
    ic_hasar(d, l, s, ic_zarlar(d, 4, 8), KAYNAK_TAHTA, false);
  }
  ic_zincir_bitir(d, l);
}

// Sends the resolved roll to the handler for its purpose. Each handler finishes by ending the
// chain, and an unknown purpose just ends it.
static void atis_coz(KuralDurum* d, KuralOlayListesi* l, bool basari) {
  switch (d->atis_amaci) {
    case KURAL_ATIS_SALDIRI:
      saldiri_sonucu(d, l, basari);
      break;
    case KURAL_ATIS_DOVUS:
    case KURAL_ATIS_SINAV:
      karsilasma_sonucu(d, l, basari);
      break;
    case KURAL_ATIS_TUZAK:
    case KURAL_ATIS_SERT_TUZAK:
      ic_tuzak_sonucu(d, l, basari);
      break;
    case KURAL_ATIS_BEKCI:
      bekci_sonucu(d, l, basari);
      break;
    case KURAL_ATIS_MERKEZ:
      merkez_sonucu(d, l, basari);
      break;
    default:
      ic_zincir_bitir(d, l);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Attacks

bool ic_hedeflenebilir(const KuralDurum* d, int s, int k) {
  // A valid target is another seat that is active and not in a shelter.
  return ic_oyuncu_mu(d, k) && k != s && d->oyuncu[k].durum == KURAL_AKTIF && !d->oyuncu[k].siginakta;
}

// Blood scent is consumed by the next attack. It adds 2 damage, carried in atis_cesidi, and raises
// the advantage by one step. Advantage works out as follows: blessed and cursed gives 1 with scent
// and 0 without; blessed only gives 1; cursed only gives 0 with scent and -1 without; neither
// gives 1 with scent and 0 without. The target number is the defender's armour class, and the push
// flag rides in atis_eki.
static void tek_saldiri(KuralDurum* d, KuralOlayListesi* l, int itme) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  int t = ic_seat_byte(d->saldiri_hedefi);
  int hasar_bonusu = 0;
  bool koku = d->kan_kokusu != 0;
  if (koku) {
    d->kan_kokusu = 0;
    hasar_bonusu = 2;
  }
  int avantaj;
  if (p.kutsanmis) {
    p.kutsanmis = 0;
    if (p.lanet > 0) {
      p.lanet--;
      avantaj = koku ? 1 : 0;
    } else {
      avantaj = 1;
    }
  } else if (p.lanet > 0) {
    p.lanet--;
    avantaj = koku ? 0 : -1;
  } else {
    avantaj = koku ? 1 : 0;
  }
  atis_blogu(d, KURAL_ATIS_SALDIRI, avantaj, Kural_SaldiriEki(d, s) + d->saldiri_degistirici,
             Kural_ZirhSinifi(d, t), t, hasar_bonusu, itme);
  at(d, l);
}

// Runs after every attack. An extra attack is spent whenever one remains, but it repeats only if
// the same target is still valid and within the hero's range. Follow-up attacks never push. Once
// the attacks stop, the counters reset and the chain ends.
static void sonraki_saldiri(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  int t = ic_seat_byte(d->saldiri_hedefi);
  if (!ic_bitti(d) && d->ek_saldiri > 0 && d->oyuncu[s].durum == KURAL_AKTIF) {
    d->ek_saldiri--;
    if (ic_hedeflenebilir(d, s, t) && Kural_Mesafe(d, s, t) <= Kural_Kahraman(d->oyuncu[s].kahraman)->menzil) {
      tek_saldiri(d, l, 0);
      return;
    }
  }
  d->ek_saldiri = 0;
  d->saldiri_degistirici = 0;
  ic_zincir_bitir(d, l);
}

// The amount is clamped to the victim's gold, so asking for 3 from a victim with 2 moves 2. A
// victim with no gold produces no events. Each side gets its own gold event, with the other seat
// as the second party.
void ic_cal(KuralDurum* d, KuralOlayListesi* l, int hirsiz, int kurban, int n) {
  if (!ic_oyuncu_mu(d, hirsiz) || !ic_oyuncu_mu(d, kurban)) return;
  KuralOyuncu& a = d->oyuncu[hirsiz];
  KuralOyuncu& b = d->oyuncu[kurban];
  if (n > b.altin) n = b.altin;
  if (n <= 0) return;
  b.altin = (int16_t)(b.altin - n);
  ic_olay(l, KURAL_OLAY_ALTIN, hirsiz, kurban, -n, 0);
  a.altin = (int16_t)(a.altin + n);
  ic_olay(l, KURAL_OLAY_ALTIN, kurban, hirsiz, n, 0);
  // Counted here once: the theft does not go through the generic gain.
  if (a.konum.serit >= 0) a.kol_altin = (int16_t)(a.kol_altin + n);
}

// Rolls two weapon dice on a natural 20 and one otherwise. Hero 0 steals gold on every hit, 3
// above level 4 and 2 otherwise, even when a shield promise blocks the damage. The promise is used
// up by this one hit. Damage is dice plus attribute plus the scent bonus plus item bonuses. For
// example, a die of 5, attribute 3, scent 2 and both items gives 5+3+2+1+2=13.
static void isabet(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  int t = ic_seat_byte(d->saldiri_hedefi);
  // An attack without a seat to hit ends (only a crafted record gets here).
  if (!ic_oyuncu_mu(d, t)) {
    d->ek_saldiri = 0;
    sonraki_saldiri(d, l);
    return;
  }
  const KuralKahraman* h = Kural_Kahraman(d->oyuncu[s].kahraman);
  d->istatistik.isabet[s]++;
  int zar = ic_zarlar(d, d->atis_dogal == 20 ? 2 : 1, h->silah_zari);
  ic_tp(d, l, s, 1);
  if (d->oyuncu[s].kahraman == 0) ic_cal(d, l, s, t, d->oyuncu[s].seviye > 4 ? 3 : 2);
  KuralOyuncu& hp = d->oyuncu[t];
  if (hp.kalkan_sozu) {
    hp.kalkan_sozu = 0;
    ic_olay(l, KURAL_OLAY_KORUNDU, t, s, 4, 0);
  } else {
    int hasar = zar + Kural_Nitelik(d, s, h->silah_niteligi) + d->atis_cesidi;
    if (Kural_EsyaVar(d, s, KURAL_ESYA_BILEGI_TASI)) hasar += 1;
    if (Kural_EsyaVar(d, s, KURAL_ESYA_USTA_ISI_SILAH)) hasar += 2;
    ic_hasar(d, l, t, hasar, s, false);
  }
  // The push of 2 squares needs the attack's push flag and a target that survived as active.
  if (d->atis_eki && ic_aktif(d, t)) ic_geri_it(d, l, t, 2);
  sonraki_saldiri(d, l);
}

// A miss is counted and moves on to the next attack. A hit against an existing shield promise
// applies at once with no response. Otherwise the target gets a response decision listing only the
// cards it holds. Setting karsilik_karti to 0 tells ic_karsilik_cevap this is an attack.
static void saldiri_sonucu(KuralDurum* d, KuralOlayListesi* l, bool vurdu) {
  int s = d->sira;
  int t = ic_seat_byte(d->saldiri_hedefi);
  if (!ic_oyuncu_mu(d, t)) {
    d->ek_saldiri = 0;
    sonraki_saldiri(d, l);
    return;
  }
  ic_olay(l, KURAL_OLAY_SALDIRI, s, t, vurdu ? 1 : 0, d->atis_toplam);
  if (!vurdu) {
    d->istatistik.iska[s]++;
    sonraki_saldiri(d, l);
    return;
  }
  const KuralOyuncu& hp = d->oyuncu[t];
  if (hp.kalkan_sozu) {
    isabet(d, l);
    return;
  }
  int secenek[3], n = 0;
  secenek[n++] = 0;
  if (ic_kart_bul(d, t, KURAL_KART_SON_ANDA_KACIS) >= 0) secenek[n++] = KURAL_KART_SON_ANDA_KACIS;
  if (ic_kart_bul(d, t, KURAL_KART_KALKAN_SOZU) >= 0) secenek[n++] = KURAL_KART_KALKAN_SOZU;
  d->karsilik_oyuncusu = (int8_t)s;
  d->karsilik_karti = 0;
  ic_karar_ac(d, l, KURAL_KARAR_KARSILIK, t, secenek, n);
}

// sayi is the total number of attacks, so 2 leaves one extra in ek_saldiri. Starting an attack
// uses the turn's action.
void ic_saldiri_baslat(KuralDurum* d, KuralOlayListesi* l, int hedef, int degistirici, int sayi, int itme) {
  d->saldiri_hedefi = (int8_t)hedef;
  d->saldiri_degistirici = (int8_t)degistirici;
  d->eylem_kullanildi = 1;
  d->ek_saldiri = (uint8_t)(sayi - 1);
  tek_saldiri(d, l, itme);
}

// Dirty card effect on its victim v, played by c.
static void pislik_etkisi(KuralDurum* d, KuralOlayListesi* l, int c, int v, int kart) {
  if (!ic_aktif(d, v)) return;
  switch (kart) {
    case KURAL_KART_AYAK_CELME:
      ic_geri_it(d, l, v, d->oyuncu[v].konum.serit >= 0 ? 1 : 3);
      break;
    case KURAL_KART_YANKESICI:
      if (ic_oyuncu_mu(d, c)) ic_cal(d, l, c, v, ic_zar(d, 4) + 1);
      break;
    case KURAL_KART_LANET_FISILTISI:
      ic_lanet_ekle(d, l, v, 2);
      break;
    default:
      break;
  }
}

// The dirty card's effect is deferred until its target answers through ic_karsilik_cevap. The
// player and the card are stored for that answer.
void ic_pislik_ac(KuralDurum* d, KuralOlayListesi* l, int s, int hedef, int kart) {
  int secenek[3], n = 0;
  secenek[n++] = 0;
  if (ic_kart_bul(d, hedef, KURAL_KART_SAVUSTUR) >= 0) secenek[n++] = KURAL_KART_SAVUSTUR;
  if (ic_kart_bul(d, hedef, KURAL_KART_AYNALI_KALKAN) >= 0) secenek[n++] = KURAL_KART_AYNALI_KALKAN;
  d->karsilik_oyuncusu = (int8_t)s;
  d->karsilik_karti = (uint8_t)kart;
  ic_karar_ac(d, l, KURAL_KARAR_KARSILIK, hedef, secenek, n);
}

// The responder r gives up card v as an answer.
static void karsilik_karti_at(KuralDurum* d, KuralOlayListesi* l, int r, int karsi, int v) {
  int yuva = ic_kart_bul(d, r, v);
  if (yuva >= 0) {
    ic_el_cikar(d, r, yuva);
    ic_atige_koy(d, KURAL_DESTE_KART, v);
  }
  if (v >= 0 && v < KURAL_KART_SAYISI) d->istatistik.kart_oynandi[v]++;
  ic_olay(l, KURAL_OLAY_KARSILIK, r, karsi, v, 0);
}

// When karsilik_karti is 0 the call answers an attack; otherwise it answers that dirty card. The
// shield promise sets its flag so that isabet consumes it and blocks the damage. The last-moment
// escape forces the attacker to reroll at disadvantage with the stored bonus and target, and that
// result is final. For a dirty card, the deflect card cancels the effect, while the mirror shield
// turns it back on its player c, with r now the caster, so r steals from c.
void ic_karsilik_cevap(KuralDurum* d, KuralOlayListesi* l, int r, int v) {
  int kart = d->karsilik_karti;
  int c = ic_seat_byte(d->karsilik_oyuncusu);
  if (kart == 0) {
    // Answering an attack.
    if (v == 0) {
      isabet(d, l);
      return;
    }
    karsilik_karti_at(d, l, r, c, v);
    if (v == KURAL_KART_KALKAN_SOZU) {
      d->oyuncu[r].kalkan_sozu = 1;
      isabet(d, l);
      return;
    }
    if (v == KURAL_KART_SON_ANDA_KACIS) {
      int s = d->sira;
      int t = ic_seat_byte(d->saldiri_hedefi);
      int dogal = ic_d20(d, -1);
      d->atis_dogal = (int16_t)dogal;
      d->atis_toplam = (int16_t)(d->atis_bonusu + dogal);
      ic_olay(l, KURAL_OLAY_D20, s, (uint8_t)(d->atis_hedefi & 0xFF), dogal, d->atis_toplam);
      bool vurdu = basarili(dogal, d->atis_toplam, d->atis_hedefi);
      ic_olay(l, KURAL_OLAY_SALDIRI, s, t, vurdu ? 1 : 0, d->atis_toplam);
      if (vurdu) {
        isabet(d, l);
      } else {
        d->istatistik.iska[s]++;
        sonraki_saldiri(d, l);
      }
      return;
    }
    isabet(d, l);
    return;
  }
  // Answering a dirty card.
  d->karsilik_karti = 0;
  // karsilik_karti is cleared before any effect, so a later decision is not read as a dirty-card
  // answer.
  if (v == 0) {
    pislik_etkisi(d, l, c, r, kart);
    d->istatistik.karsilanmayan_pislik++;
  } else {
    karsilik_karti_at(d, l, r, c, v);
    d->istatistik.karsilanan_pislik++;
    if (v == KURAL_KART_SAVUSTUR) ic_olay(l, KURAL_OLAY_KORUNDU, r, c, 2, 0);
    else if (v == KURAL_KART_AYNALI_KALKAN) pislik_etkisi(d, l, r, c, kart);
  }
  ic_zincir_bitir(d, l);
}

// A giver earns 1 TP at most once per receiver, tracked as bit alan of its mask. For example,
// helping seat 2 sets bit value 4.
void ic_yardim_tp(KuralDurum* d, KuralOlayListesi* l, int veren, int alan) {
  if (veren == alan || !ic_oyuncu_mu(d, alan)) return;
  KuralOyuncu& p = d->oyuncu[veren];
  if (p.yardim_maskesi & (1u << alan)) return;
  p.yardim_maskesi = (uint8_t)(p.yardim_maskesi | (1u << alan));
  ic_tp(d, l, veren, 1);
}

// Any nonzero ability index is treated as 1. The cooldown is set before the effect, and only
// non-free abilities use the action. Statistics slots 0-1 belong to hero 0 and 2-3 to every other
// hero. Hero 0's first ability makes two attacks at -2, and its second is the hook with arguman.
// For other heroes, the first ability is one pushing attack. The second gives the target an ice
// shield holding the caster's seat and ends the chain.
void ic_yetenek(KuralDurum* d, KuralOlayListesi* l, int yetenek, int hedef, int arguman) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  const KuralKahraman* h = Kural_Kahraman(p.kahraman);
  yetenek = yetenek ? 1 : 0;
  p.bekleme[yetenek] = (uint8_t)Kural_YetenekBeklemesi(d, s, yetenek);
  if (!h->yetenek[yetenek].bedava) d->eylem_kullanildi = 1;
  d->istatistik.yetenek[2 * (p.kahraman ? 1 : 0) + yetenek]++;
  ic_olay(l, KURAL_OLAY_YETENEK, s, hedef, yetenek, arguman);
  if (p.kahraman == 0) {
    if (yetenek == 0) ic_saldiri_baslat(d, l, hedef, -2, 2, 0);
    else ic_kanca(d, l, arguman);
  } else {
    if (yetenek == 0) {
      ic_saldiri_baslat(d, l, hedef, 0, 1, 1);
    } else {
      if (ic_oyuncu_mu(d, hedef)) {
        d->oyuncu[hedef].buz_kalkani = (int8_t)s;
        ic_durum_olayi(l, hedef, KURAL_DURUM_BUZ_KALKANI, s);
        ic_yardim_tp(d, l, s, hedef);
      }
      ic_zincir_bitir(d, l);
    }
  }
}
