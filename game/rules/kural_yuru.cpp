// Walking square by square, forks and gates, stopping, leaving an arm, the hook slide, being pushed
// back, and the arrival list that turns destinations into walk commands and decision answers.
#include <cstring>

#include "game/rules/kural_ic.h"

// Moves within the current lane and emits a step event. No square effect is applied here.
static void adim_at(KuralDurum* d, KuralOlayListesi* l, int s, int kare) {
  KuralOyuncu& p = d->oyuncu[s];
  p.konum.kare = kare;
  ic_olay(l, KURAL_OLAY_ADIM, s, KURAL_YOK, p.konum.serit, kare);
}

void ic_baslangic_geliri(KuralDurum* d, KuralOlayListesi* l, int s, bool durak) {
  // Stopping on Start pays 11 and passing it pays 8. Both drop by 2 without the merchant ring and
  // are halved late in the game. For example, passing late without the ring pays 8-2=6, halved to
  // 3. A card is also drawn.
  int miktar = durak ? 11 : 8;
  if (!Kural_EsyaVar(d, s, KURAL_ESYA_TUCCAR_YUZUGU)) miktar -= 2;
  if (ic_gec_saat(d)) miktar /= 2;
  d->istatistik.baslangic_gecis[s]++;
  d->istatistik.baslangic_altin[s] = (int16_t)(d->istatistik.baslangic_altin[s] + miktar);
  ic_altin(d, l, s, miktar, KURAL_YOK);
  int c = ic_deste_cek(d, KURAL_DESTE_KART);
  if (c >= 0) ic_kart_al(d, l, s, c);
}

static void kapi_karari(KuralDurum* d, KuralOlayListesi* l, int s) {
  // Option 0 stays on the ring and 1 enters the arm, as ic_kapi_cevap reads them.
  static const int secenek[2] = {0, 1};
  ic_karar_ac(d, l, KURAL_KARAR_KAPI, s, secenek, 2);
}

void ic_yuru(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  const KuralTahta* t = Kural_Tahta(d);
  while (d->kalan_adim > 0) {
    // Walking backward inside an arm. Stepping off the arm's first square leaves through the gate,
    // which zeroes the remaining steps.
    if (p.konum.serit >= 0 && d->yurume_yonu == 1) {
      int g = Kural_GeriKare(d, p.konum);
      if (g < 0) {
        ic_kapidan_cik(d, l, 0);
        break;
      }
      d->kalan_adim--;
      adim_at(d, l, s, g);
      continue;
    }
    const KuralTahtaKaresi& q = t->kare[p.konum.kare];
    // A path end or a guard's block stops the walk early.
    if (q.sonraki < 0 || Kural_BekciEngeli(d, s, p.konum.kare)) break;
    // At a fork the walk pauses for a decision with its remaining steps kept, and ic_catal_cevap
    // resumes it.
    if (q.dal >= 0) {
      int secenek[2] = {q.sonraki, q.dal};
      ic_karar_ac(d, l, KURAL_KARAR_CATAL, s, secenek, 2);
      return;
    }
    int yeni = q.sonraki;
    d->kalan_adim--;
    adim_at(d, l, s, yeni);
    // Inside an arm there is no Start income and there are no gates.
    if (p.konum.serit >= 0) continue;
    // Income is paid only when steps remain after reaching Start, so ending the walk on Start does
    // not count as passing it.
    if (yeni == 0 && d->kalan_adim >= 1) {
      ic_baslangic_geliri(d, l, s, false);
      if (ic_bitti(d) || p.durum != KURAL_AKTIF) {
        ic_zincir_bitir(d, l);
        return;
      }
    }
    // Reaching a gate square always opens the enter-or-not decision, even with no steps left.
    // Declining then continues or ends the walk through ic_yuru.
    if (Kural_KapiKolu(d, yeni) >= 0) {
      kapi_karari(d, l, s);
      return;
    }
  }
  d->kalan_adim = 0;
  ic_dur(d, l);
}

void ic_catal_cevap(KuralDurum* d, KuralOlayListesi* l, int v) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  const KuralTahta* t = Kural_Tahta(d);
  const KuralTahtaKaresi& q = t->kare[p.konum.kare];
  // Only the square's own links can be taken; anything else ends the walk where it is.
  if (v < 0 || v >= t->kare_sayisi || (v != q.sonraki && v != q.dal) || d->kalan_adim == 0) {
    d->kalan_adim = 0;
    ic_dur(d, l);
    return;
  }
  bool disarida = p.konum.serit < 0;
  if (disarida) d->istatistik.catal_secimi[v == q.dal ? 1 : 0]++;
  int onceki_kalan = d->kalan_adim;
  d->kalan_adim--;
  adim_at(d, l, s, v);
  if (disarida) {
    // At least two steps must remain before the fork step for Start to count as passed. This
    // matches the at-least-one check after the decrement in ic_yuru.
    if (v == 0 && onceki_kalan >= 2) {
      ic_baslangic_geliri(d, l, s, false);
      if (ic_bitti(d) || p.durum != KURAL_AKTIF) {
        ic_zincir_bitir(d, l);
        return;
      }
    }
    if (Kural_KapiKolu(d, v) >= 0) {
      kapi_karari(d, l, s);
      return;
    }
  }
  ic_yuru(d, l);
}

void ic_kapi_cevap(KuralDurum* d, KuralOlayListesi* l, int gir) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  int g = Kural_KapiKolu(d, p.konum.kare);
  // Declining, a non-gate square, or already being in an arm all resume the walk.
  if (gir == 0 || g < 0 || p.konum.serit >= 0) {
    ic_yuru(d, l);
    return;
  }
  const KuralTahta* t = Kural_Tahta(d);
  int a0 = t->kare[p.konum.kare].kapi_baglantisi;
  // Entering places the hero on the arm square linked to the gate. Remaining steps are forfeited,
  // and the arm's gold, experience and stop counters start from zero.
  p.konum = KuralKonum{g, a0};
  d->kalan_adim = 0;
  p.kol_altin = 0;
  p.kol_tp = 0;
  p.kol_durak = 0;
  d->istatistik.kapi_girisi[s]++;
  ic_olay(l, KURAL_OLAY_KAPI_GIRIS, s, KURAL_YOK, g, a0);
  ic_dur(d, l);
}

// Opening the square and springing hidden traps: the first two steps of every stop.
static void dur_ac_ve_tuzak(KuralDurum* d, KuralOlayListesi* l, int s) {
  KuralOyuncu& p = d->oyuncu[s];
  const KuralTahta* t = Kural_Tahta(d);
  const KuralTahtaKaresi& q = t->kare[p.konum.kare];
  // Within an arm every stop except the threshold reveals the square and counts toward the exit
  // reward. The stop count is capped at 255.
  if (p.konum.serit >= 0 && q.tur != KURAL_KARE_ESIK) {
    if (!d->acik[p.konum.kare]) {
      d->acik[p.konum.kare] = 1;
      ic_olay(l, KURAL_OLAY_SIS_ACILDI, s, KURAL_YOK, p.konum.serit, p.konum.kare);
    }
    if (p.kol_durak < 255) p.kol_durak++;
    if (q.kat == 2) d->istatistik.ikinci_kat[s]++;
  }
  ic_tuzaklar(d, l, s);
}

void ic_dur(KuralDurum* d, KuralOlayListesi* l) {
  int s = d->sira;
  dur_ac_ve_tuzak(d, l, s);
  // Square effects apply only while the match runs and the hero is still active after traps.
  // Otherwise the chain just ends.
  if (!ic_bitti(d) && d->oyuncu[s].durum == KURAL_AKTIF) ic_kare_etkisi(d, l);
  else ic_zincir_bitir(d, l);
}

void ic_kapidan_cik(KuralDurum* d, KuralOlayListesi* l, int geri_cekilme) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  int k = p.konum.serit;
  // Only arm lanes 0 to 3 can be left. On the ring this does nothing.
  if (k < 0 || k > 3) return;
  int g = Kural_KapiKaresi(d, k);
  int durak = p.kol_durak;
  p.konum = KuralKonum{-1, g};
  p.kol_altin = 0;
  p.kol_tp = 0;
  p.kol_durak = 0;
  d->kalan_adim = 0;
  ic_olay(l, KURAL_OLAY_KAPI_CIKIS, s, geri_cekilme, k, g);
  // Leaving pays 2 experience only when it is not a retreat and the hero stopped in the arm at
  // least once.
  if (!geri_cekilme && durak >= 1) ic_tp(d, l, s, 2);
}

bool ic_kare_etkili(const KuralDurum* d, int s) {
  const KuralOyuncu& p = d->oyuncu[s];
  int tur = Kural_KareTuru(d, p.konum);
  switch (tur) {
    // Gate, threshold and empty squares have no effect. One-time squares have an effect only until
    // this seat has taken their reward.
    case KURAL_KARE_KAPI:
    case KURAL_KARE_ESIK:
    case KURAL_KARE_BOS:
      return false;
    case KURAL_KARE_HAZINE:
    case KURAL_KARE_SUNAK:
    case KURAL_KARE_LANETLI:
    case KURAL_KARE_BEKCI:
    case KURAL_KARE_MERKEZ:
      return !Kural_OdulAlindi(d, s, p.konum.kare);
    default:
      return true;
  }
}

void ic_kanca(KuralDurum* d, KuralOlayListesi* l, int c) {
  int s = d->sira;
  KuralOyuncu& p = d->oyuncu[s];
  // Moves up to c squares forward and stops early where no forward square exists.
  for (int i = 0; i < c; i++) {
    int kaynak = p.konum.kare;
    int yeni = Kural_IleriAdim(d, s, kaynak);
    if (yeni < 0) break;
    // Leaving Start pays like passing it; the first step only leaves where the hero already stood.
    if (kaynak == 0 && p.konum.serit < 0 && i > 0) {
      ic_baslangic_geliri(d, l, s, false);
      if (ic_bitti(d) || p.durum != KURAL_AKTIF) break;
    }
    adim_at(d, l, s, yeni);
  }
  if (ic_bitti(d)) return;
  if (p.durum == KURAL_AKTIF) dur_ac_ve_tuzak(d, l, s);
  if (ic_bitti(d) || p.durum != KURAL_AKTIF) {
    ic_zincir_bitir(d, l);
    return;
  }
  // A guard square's effect cannot be declined. Any other square with an effect offers the
  // take-or-skip decision.
  if (Kural_BekciEngeli(d, s, p.konum.kare)) {
    ic_kare_etkisi(d, l);
  } else if (ic_kare_etkili(d, s)) {
    static const int secenek[2] = {0, 1};
    ic_karar_ac(d, l, KURAL_KARAR_KANCA, s, secenek, 2);
  } else {
    ic_zincir_bitir(d, l);
  }
}

// Pushes back up to n squares within the lane without applying any square effect. One event
// reports only the final position.
void ic_geri_it(KuralDurum* d, KuralOlayListesi* l, int s, int n) {
  KuralOyuncu& p = d->oyuncu[s];
  for (int i = 0; i < n; i++) {
    int g = Kural_GeriKare(d, p.konum);
    if (g < 0) break;
    p.konum.kare = g;
  }
  ic_olay(l, KURAL_OLAY_ITILDI, KURAL_YOK, s, p.konum.serit, p.konum.kare);
}

// ---------------------------------------------------------------------------------------------
// Arrival list

namespace {

// Search context for the arrival list. It holds the output and its capacity, the fixed start,
// direction, roll and lane, and yol, the path being extended.
struct Kesif {
  const KuralDurum* d;
  const KuralTahta* t;
  KuralVaris* liste;
  int kapasite;
  int sayi;
  int oyuncu, baslangic, yon, zar, serit;
  int yol[KURAL_VARIS_YOL];
};

// Keeps one entry per destination with the fewest steps. For example, a square reached in 3 and in
// 5 steps keeps the 3-step path. A new destination is dropped once capacity is reached.
void kaydet(Kesif& k, const int* yol, int uzunluk, int adim) {
  if (uzunluk < 1) return;
  int hedef = yol[uzunluk - 1];
  for (int i = 0; i < k.sayi; i++) {
    KuralVaris& v = k.liste[i];
    if (v.yol[v.yol_uzunlugu - 1] != hedef) continue;
    if (adim < v.adim) {
      std::memset(v.yol, 0, sizeof v.yol);
      std::memcpy(v.yol, yol, sizeof(int) * uzunluk);
      v.yol_uzunlugu = uzunluk;
      v.adim = adim;
    }
    return;
  }
  if (k.sayi >= k.kapasite) return;
  KuralVaris& v = k.liste[k.sayi++];
  std::memset(&v, 0, sizeof v);
  v.oyuncu = k.oyuncu;
  v.baslangic = k.baslangic;
  v.yon = k.yon;
  v.yol_uzunlugu = uzunluk;
  v.adim = adim;
  std::memcpy(v.yol, yol, sizeof(int) * uzunluk);
}

void kesfet(Kesif& k, int kare, int kalan, int uzunluk) {
  // Every square passed is recorded as a possible destination, with the steps used so far as its
  // step count.
  if (uzunluk > 0) kaydet(k, k.yol, uzunluk, k.zar - kalan);
  if (kalan <= 0) return;
  if (k.serit >= 0 && k.yon == 1) {
    int g = Kural_GeriKare(k.d, KuralKonum{k.serit, kare});
    if (g < 0) {
      // Walking out of the arm's first square: the path ends on the gate's ring square.
      if (uzunluk < KURAL_VARIS_YOL) {
        k.yol[uzunluk] = Kural_KapiKaresi(k.d, k.serit);
        kaydet(k, k.yol, uzunluk + 1, k.zar - kalan + 1);
      }
      return;
    }
    if (uzunluk >= KURAL_VARIS_YOL) return;
    k.yol[uzunluk] = g;
    kesfet(k, g, kalan - 1, uzunluk + 1);
    return;
  }
  const KuralTahtaKaresi& q = k.t->kare[kare];
  if (q.sonraki < 0 || Kural_BekciEngeli(k.d, k.oyuncu, kare)) return;
  int hedefler[2] = {q.sonraki, q.dal};
  int hedef_sayisi = q.dal >= 0 ? 2 : 1;
  for (int i = 0; i < hedef_sayisi; i++) {
    if (uzunluk >= KURAL_VARIS_YOL) return;
    int yeni = hedefler[i];
    k.yol[uzunluk] = yeni;
    // A gate square on the ring is recorded twice at the same step count. One entry stops on it,
    // and the other enters the arm to the linked square, which costs no further step. The search
    // then also continues past the gate.
    if (k.serit < 0 && Kural_KapiKolu(k.d, yeni) >= 0) {
      kaydet(k, k.yol, uzunluk + 1, k.zar - (kalan - 1));
      if (uzunluk + 1 < KURAL_VARIS_YOL) {
        k.yol[uzunluk + 1] = k.t->kare[yeni].kapi_baglantisi;
        kaydet(k, k.yol, uzunluk + 2, k.zar - (kalan - 1));
      }
      k.yol[uzunluk] = yeni;
    }
    kesfet(k, yeni, kalan - 1, uzunluk + 1);
  }
}

}  // namespace

int Kural_Varislar(const KuralDurum* d, KuralVaris* liste, int kapasite) {
  // Only a rolled, unmoved turn has arrivals. Each direction is searched only if a walk that way
  // is legal.
  if (!d || !liste || kapasite <= 0 || d->evre != KURAL_EVRE_ATILDI) return 0;
  if (!ic_oyuncu_mu(d, d->sira)) return 0;
  Kesif k{};
  k.d = d;
  k.t = Kural_Tahta(d);
  k.liste = liste;
  k.kapasite = kapasite;
  k.oyuncu = d->sira;
  const KuralOyuncu& p = d->oyuncu[d->sira];
  if (p.konum.kare < 0 || p.konum.kare >= k.t->kare_sayisi) return 0;
  k.baslangic = p.konum.kare;
  k.serit = p.konum.serit;
  k.zar = d->hareket;
  for (int yon = 0; yon < 2; yon++) {
    KuralKomut yuru{KURAL_KOMUT_YURU, (int8_t)d->sira, (int8_t)yon, (int8_t)-1, 0};
    if (!Kural_GecerliMi(d, &yuru)) continue;
    k.yon = yon;
    kesfet(k, p.konum.kare, d->hareket, 0);
  }
  return k.sayi;
}

// Turns a chosen arrival into the index of the pending fork or gate option, or -1. While the hero
// is still at the start, the target is the path's first square. Otherwise it is the square after
// the hero's current one.
int Kural_VarisSecimi(const KuralDurum* d, const KuralVaris* v) {
  if (!d || !v || d->evre != KURAL_EVRE_KARAR) return -1;
  if (d->karar_oyuncusu != v->oyuncu || !ic_oyuncu_mu(d, v->oyuncu)) return -1;
  if (v->yol_uzunlugu < 1 || v->yol_uzunlugu > KURAL_VARIS_YOL) return -1;
  if (d->karar_turu != KURAL_KARAR_KAPI && d->karar_turu != KURAL_KARAR_CATAL) return -1;
  int b = d->oyuncu[v->oyuncu].konum.kare;
  int hedef = -1;
  if (b == v->baslangic) {
    hedef = v->yol[0];
  } else {
    int i = 0;
    while (i < v->yol_uzunlugu && v->yol[i] != b) i++;
    if (i >= v->yol_uzunlugu - 1) return -1;
    hedef = v->yol[i + 1];
  }
  // For a gate decision, the target becomes 1 when it is the gate's linked arm square (enter), and
  // 0 otherwise.
  if (d->karar_turu == KURAL_KARAR_KAPI) {
    const KuralTahtaKaresi* q = Kural_TahtaKare(d, b);
    hedef = (q && hedef == q->kapi_baglantisi) ? 1 : 0;
  }
  int n = d->secenek_sayisi > KURAL_AZAMI_SECENEK ? KURAL_AZAMI_SECENEK : d->secenek_sayisi;
  for (int i = 0; i < n; i++)
    if (d->secenek[i] == hedef) return i;
  return -1;
}
