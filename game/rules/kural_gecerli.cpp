// Legal commands, the legality check, decisions that pass by themselves, and small rule queries.
// Everything here reads a state or a seat view and guards every index it takes from the record.
#include "game/rules/kural_ic.h"

static bool seat_ok(const KuralDurum* d, int s) {
  // Checks the seat against both the live seat count and the array size.
  return d && s >= 0 && s < d->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU;
}

int Kural_EsyaVar(const KuralDurum* d, int s, int esya) {
  if (!seat_ok(d, s)) return 0;
  const KuralOyuncu& p = d->oyuncu[s];
  for (int i = 0; i < 4; i++)
    if (p.esya[i] == esya) return 1;
  return 0;
}

// Cap = 3 per level + the hero's base - tavan_kaybi - 3, never below 1. At level 1 with a base of
// 10 and no loss, that is 10.
int Kural_CanTavani(const KuralDurum* d, int s) {
  if (!seat_ok(d, s)) return 0;
  const KuralOyuncu& p = d->oyuncu[s];
  int t = 3 * p.seviye + Kural_Kahraman(p.kahraman)->can - p.tavan_kaybi - 3;
  return t < 1 ? 1 : t;
}

// Leather vest +1, chain shirt +2, and +3 while buz_kalkani holds any seat.
int Kural_ZirhSinifi(const KuralDurum* d, int s) {
  if (!seat_ok(d, s)) return 0;
  const KuralOyuncu& p = d->oyuncu[s];
  int z = Kural_Kahraman(p.kahraman)->zirh;
  if (Kural_EsyaVar(d, s, KURAL_ESYA_DERI_YELEK)) z += 1;
  if (Kural_EsyaVar(d, s, KURAL_ESYA_ZINCIR_GOMLEK)) z += 2;
  if ((uint8_t)p.buz_kalkani != KURAL_YOK) z += 3;
  return z;
}

// Only attributes 0 to 2 exist. The value is the hero's base plus altar bonuses.
int Kural_Nitelik(const KuralDurum* d, int s, int n) {
  if (!seat_ok(d, s) || n < 0 || n > 2) return 0;
  const KuralOyuncu& p = d->oyuncu[s];
  return Kural_Kahraman(p.kahraman)->nitelik[n] + p.nitelik_bonusu[n];
}

int Kural_SaldiriEki(const KuralDurum* d, int s) {
  if (!seat_ok(d, s)) return 0;
  // A weapon attribute index above 2 gives no attribute bonus; only the master-work weapon's +1
  // can then apply.
  int n = Kural_Kahraman(d->oyuncu[s].kahraman)->silah_niteligi;
  int e = n <= 2 ? Kural_Nitelik(d, s, n) : 0;
  if (Kural_EsyaVar(d, s, KURAL_ESYA_USTA_ISI_SILAH)) e += 1;
  return e;
}

int Kural_YetenekHazir(const KuralDurum* d, int s, int y) {
  if (!seat_ok(d, s) || y < 0 || y > 1) return 0;
  return d->oyuncu[s].bekleme[y] == 0 ? 1 : 0;
}

// Ability 0 drops by one turn from level 2, ability 1 from level 4. The result never goes below 1.
int Kural_YetenekBeklemesi(const KuralDurum* d, int s, int y) {
  if (!seat_ok(d, s) || y < 0 || y > 1) return 0;
  const KuralOyuncu& p = d->oyuncu[s];
  int b = Kural_Kahraman(p.kahraman)->yetenek[y].bekleme;
  if (p.seviye >= (y == 0 ? 2 : 4)) b -= 1;
  return b < 1 ? 1 : b;
}

// The merchant's ring takes 1 off, but no price goes below 1.
int Kural_EsyaFiyati(const KuralDurum* d, int s, int esya) {
  int f = Kural_Esya(esya)->fiyat;
  if (Kural_EsyaVar(d, s, KURAL_ESYA_TUCCAR_YUZUGU)) f -= 1;
  return f < 1 ? 1 : f;
}

// Dead (OLU) seats count as alive here; only eliminated seats are excluded.
int Kural_HayattaSayisi(const KuralDurum* d) {
  if (!d) return 0;
  int n = 0;
  for (int s = 0; s < d->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU; s++)
    if (d->oyuncu[s].durum != KURAL_ELENDI) n++;
  return n;
}

int Kural_Mesafe(const KuralDurum* d, int a, int b) {
  if (!d || a < 0 || a >= d->oyuncu_sayisi || a >= KURAL_AZAMI_OYUNCU) return 99;
  // The unsigned cast turns a negative b into a huge value, so it falls into the 99 "out of reach"
  // answer with the other invalid seats.
  if ((unsigned)b >= d->oyuncu_sayisi || b >= KURAL_AZAMI_OYUNCU) return 99;
  return Kural_KareMesafesi(d, d->oyuncu[a].konum.kare, d->oyuncu[b].konum.kare);
}

// ---------------------------------------------------------------------------------------------
// The legal list

namespace {

// Writes into the caller's array. Anything past kapasite is dropped silently, so sayi never
// exceeds kapasite.
struct Liste {
  KuralKomut* k;
  int kapasite;
  int sayi;
};

// tur is the raw command number used throughout this file. The three arguments are narrowed to
// int8_t.
void ekle(Liste& l, int tur, int oyuncu, int a, int b, int c) {
  if (l.sayi >= l.kapasite) return;
  l.k[l.sayi++] = KuralKomut{(uint8_t)tur, (int8_t)oyuncu, (int8_t)a, (int8_t)b, (int8_t)c};
}

// A target must be another seat that is active and not in a shelter.
bool hedef_ok(const KuralDurum* d, int me, int k) {
  return k >= 0 && k < d->oyuncu_sayisi && k != me && d->oyuncu[k].durum == KURAL_AKTIF && !d->oyuncu[k].siginakta;
}

bool menzilde(const KuralDurum* d, int me, int k, int menzil) {
  // A range of 0 means any distance.
  return menzil == 0 || Kural_Mesafe(d, me, k) <= menzil;
}

void kartlar(const KuralDurum* d, Liste& l, int me) {
  // At most two cards are played per turn.
  if (d->oynanan_kart >= 2) return;
  const KuralOyuncu& p = d->oyuncu[me];
  // Most cards can be played only at turn start or after walking. The two reroll cards need a
  // fresh roll (ATILDI), and the shortcut needs turn start.
  bool ana = d->evre == KURAL_EVRE_TUR_BASI || d->evre == KURAL_EVRE_YURUDU;
  int n = d->oyuncu_sayisi;
  int el = p.el_sayisi > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : p.el_sayisi;
  for (int i = 0; i < el; i++) {
    int c = p.el[i];
    bool once = false;
    for (int j = 0; j < i; j++)
      if (p.el[j] == c) once = true;
    // When a card appears more than once, only its first slot is offered. Kural_GecerliMi remaps a
    // command's slot to that first copy before matching.
    if (once || c < 1 || c > 15) continue;
    int menzil = Kural_Kart(c)->menzil;
    switch (c) {
      case KURAL_KART_AYAK_CELME:
      case KURAL_KART_LANET_FISILTISI:
        if (ana)
          for (int k = 0; k < n; k++)
            if (hedef_ok(d, me, k) && menzilde(d, me, k, menzil)) ekle(l, 2, me, i, k, 0);
        break;
      case KURAL_KART_YANKESICI:
        if (ana)
          for (int k = 0; k < n; k++)
            if (hedef_ok(d, me, k) && menzilde(d, me, k, menzil) && d->oyuncu[k].altin > 0) ekle(l, 2, me, i, k, 0);
        break;
      case KURAL_KART_GIZLI_TUZAK: {
        if (!ana) break;
        bool var = false;
        int tn = d->tuzak_sayisi > KURAL_AZAMI_TUZAK ? KURAL_AZAMI_TUZAK : d->tuzak_sayisi;
        for (int t = 0; t < tn; t++)
          if ((uint8_t)d->tuzak[t].sahip == me && d->tuzak[t].konum.kare == p.konum.kare) var = true;
        if (!var) ekle(l, 2, me, i, -1, 0);
        break;
      }
      case KURAL_KART_ILK_YARDIM:
        if (ana)
          for (int k = 0; k < n; k++)
            if (d->oyuncu[k].durum == KURAL_AKTIF && menzilde(d, me, k, menzil) &&
                d->oyuncu[k].can < Kural_CanTavani(d, k))
              ekle(l, 2, me, i, k, 0);
        break;
      case KURAL_KART_KESE:
        if (ana)
          for (int k = 0; k < n; k++)
            if (d->oyuncu[k].durum == KURAL_AKTIF) ekle(l, 2, me, i, k, 0);
        break;
      case KURAL_KART_KALKAN_SOZU:
        if (ana)
          for (int k = 0; k < n; k++)
            if (d->oyuncu[k].durum == KURAL_AKTIF && !d->oyuncu[k].kalkan_sozu) ekle(l, 2, me, i, k, 0);
        break;
      case KURAL_KART_RUZGAR_ARKADA:
        if (d->evre == KURAL_EVRE_ATILDI) {
          ekle(l, 2, me, i, -1, 0);
          // Two variants of the same card, told apart by c = 0 and c = 1.
          ekle(l, 2, me, i, -1, 1);
        }
        break;
      case KURAL_KART_YENIDEN_AT:
        if (d->evre == KURAL_EVRE_ATILDI) ekle(l, 2, me, i, -1, 0);
        break;
      case KURAL_KART_KESTIRME_PATIKA:
        if (d->evre == KURAL_EVRE_TUR_BASI && !d->iki_zar) ekle(l, 2, me, i, -1, 0);
        break;
      case KURAL_KART_KAN_KOKUSU:
        if (ana && !d->eylem_kullanildi && !d->kan_kokusu) ekle(l, 2, me, i, -1, 0);
        break;
      case KURAL_KART_SANS_TASI: {
        const KuralDeste& kd = d->deste[KURAL_DESTE_KART];
        // The luck stone needs at least one card in the draw pile or the discard pile.
        if (ana && kd.cekme_sayisi + kd.atik_sayisi > 0) ekle(l, 2, me, i, -1, 0);
        break;
      }
      default:
        break;
    }
  }
}

void saldirilar_ve_yetenekler(const KuralDurum* d, Liste& l, int me) {
  const KuralOyuncu& p = d->oyuncu[me];
  const KuralKahraman* h = Kural_Kahraman(p.kahraman);
  int n = d->oyuncu_sayisi;
  // An attack needs the action to be unused and a target within the hero's own range.
  if (!d->eylem_kullanildi)
    for (int k = 0; k < n; k++)
      if (hedef_ok(d, me, k) && Kural_Mesafe(d, me, k) <= h->menzil) ekle(l, 3, me, k, -1, 0);
  int kahraman = p.kahraman == 1 ? 1 : 0;
  for (int y = 0; y < 2; y++) {
    if (p.bekleme[y] != 0) continue;
    // Only an ability marked bedava can be used after the action has been spent.
    if (!h->yetenek[y].bedava && d->eylem_kullanildi) continue;
    // Hero 1 uses cases 2 and 3; every other hero uses cases 0 and 1.
    switch (2 * kahraman + y) {
      case 0:
        for (int k = 0; k < n; k++)
          if (hedef_ok(d, me, k) && Kural_Mesafe(d, me, k) <= h->menzil) ekle(l, 4, me, 0, k, 0);
        break;
      case 1: {
        if (d->evre != KURAL_EVRE_YURUDU || d->geri_cekildi) break;
        int r = Kural_KancaMenzili(d, me);
        // One command for each square count from 1 up to the hook's range.
        for (int c = 1; c <= r; c++) ekle(l, 4, me, 1, -1, c);
        break;
      }
      case 2:
        for (int k = 0; k < n; k++)
          if (hedef_ok(d, me, k) && Kural_Mesafe(d, me, k) == 0) ekle(l, 4, me, 0, k, 0);
        break;
      case 3:
        // There is no k != me check, so the caster can shield itself. A seat already holding an
        // ice shield is skipped.
        for (int k = 0; k < n; k++)
          if (d->oyuncu[k].durum == KURAL_AKTIF && Kural_Mesafe(d, me, k) < 3 &&
              (uint8_t)d->oyuncu[k].buz_kalkani == KURAL_YOK)
            ekle(l, 4, me, 1, k, 0);
        break;
    }
  }
}

}  // namespace

// Returns the number of commands written, at most kapasite. A seat count above the array size
// gives an empty list.
int Kural_Gecerli(const KuralDurum* d, KuralKomut* komutlar, int kapasite) {
  if (!d || !komutlar || kapasite < 1) return 0;
  if (d->oyuncu_sayisi > KURAL_AZAMI_OYUNCU) return 0;
  Liste l{komutlar, kapasite, 0};
  int me = d->sira;
  switch (d->evre) {
    case KURAL_EVRE_KARAR: {
      int n = d->secenek_sayisi > KURAL_AZAMI_SECENEK ? KURAL_AZAMI_SECENEK : d->secenek_sayisi;
      // Decision commands belong to karar_oyuncusu, who may differ from the seat whose turn it is.
      for (int i = 0; i < n; i++) ekle(l, 7, d->karar_oyuncusu, i, -1, 0);
      return l.sayi;
    }
    case KURAL_EVRE_ATILDI: {
      if (!seat_ok(d, me)) return 0;
      const KuralOyuncu& p = d->oyuncu[me];
      bool iceride = p.konum.serit >= 0;
      int m = d->hareket;
      for (int yon = 0; yon < 2; yon++) {
        // Direction 0 is offered off a lane, or on one when Kural_IleriVar allows. Direction 1 is
        // offered only on a lane.
        bool sun = yon == 0 ? (!iceride || Kural_IleriVar(d, me)) : iceride;
        if (!sun) continue;
        ekle(l, 1, me, yon, -1, 0);
        // b = -1 walks the full roll. Each value 1..m-1 is a shorter stop, capped at 127 to fit
        // int8_t: a roll of 4 gives b = -1, 1, 2, 3.
        for (int s = 1; s < m && s <= 127; s++) ekle(l, 1, me, yon, s, 0);
      }
      // Each slot holding the boots gives its own command, but only before the roll has been
      // repeated.
      if (!d->hareket_tekrar)
        for (int k = 0; k < 4; k++)
          if (p.esya[k] == KURAL_ESYA_GEZGIN_CIZMESI) ekle(l, 5, me, k, -1, 0);
      kartlar(d, l, me);
      return l.sayi;
    }
    case KURAL_EVRE_TUR_BASI:
      if (!seat_ok(d, me)) return 0;
      ekle(l, 0, me, 0, -1, 0);
      if (!d->eylem_kullanildi && d->oyuncu[me].konum.serit >= 0) ekle(l, 6, me, 0, -1, 0);
      kartlar(d, l, me);
      saldirilar_ve_yetenekler(d, l, me);
      return l.sayi;
    case KURAL_EVRE_YURUDU:
      if (!seat_ok(d, me)) return 0;
      ekle(l, 8, me, 0, -1, 0);
      kartlar(d, l, me);
      saldirilar_ve_yetenekler(d, l, me);
      return l.sayi;
    default:
      return 0;
  }
}

// Legality is decided by rebuilding the legal list and looking for a match. A command that would
// not fit in KURAL_LISTE_KAPASITE entries is never accepted.
int Kural_GecerliMi(const KuralDurum* d, const KuralKomut* komut) {
  if (!d || !komut || d->evre == KURAL_EVRE_BITTI || komut->tur > KURAL_KOMUT_TUR_BITIR) return 0;
  KuralKomut k = *komut;
  if (k.tur == KURAL_KOMUT_KART) {
    int me = d->sira;
    if (!seat_ok(d, me)) return 0;
    const KuralOyuncu& p = d->oyuncu[me];
    int el = p.el_sayisi > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : p.el_sayisi;
    if (k.a < 0 || k.a >= el) return 0;
    // Duplicate cards are listed only under their first slot, so the slot is mapped to that slot
    // before comparing.
    int ilk = ic_kart_bul(d, me, p.el[(int)k.a]);
    k.a = (int8_t)ilk;
  }
  // Any stop value outside 1..hareket-1 is treated as the full walk (-1).
  if (k.tur == KURAL_KOMUT_YURU && !(k.b >= 1 && k.b <= d->hareket - 1)) k.b = -1;
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  int n = Kural_Gecerli(d, liste, KURAL_LISTE_KAPASITE);
  for (int i = 0; i < n; i++) {
    const KuralKomut& e = liste[i];
    if (e.tur != k.tur || e.oyuncu != k.oyuncu) continue;
    switch (k.tur) {
      case KURAL_KOMUT_KART:
      case KURAL_KOMUT_YETENEK:
        if (e.a == k.a && e.b == k.b && e.c == k.c) return 1;
        break;
      case KURAL_KOMUT_YURU:
        if (e.a == k.a && e.b == k.b) return 1;
        break;
      case KURAL_KOMUT_SALDIR:
      case KURAL_KOMUT_ZAR_TEKRAR:
      case KURAL_KOMUT_SEC:
        if (e.a == k.a) return 1;
        break;
      // Other command types match on type and seat alone.
      default:
        return 1;
    }
  }
  return 0;
}

// Fills out and returns 1 only for a reroll or counter decision that has exactly one option, whose
// value is 0, and exactly one legal command.
int Kural_KendiGecer(const KuralDurum* d, KuralKomut* out) {
  if (!d || !out) return 0;
  if (d->evre != KURAL_EVRE_KARAR || d->secenek_sayisi != 1) return 0;
  if (d->karar_turu != KURAL_KARAR_ZAR_TEKRAR && d->karar_turu != KURAL_KARAR_KARSILIK) return 0;
  if (d->secenek[0] != 0) return 0;
  KuralKomut liste[KURAL_LISTE_KAPASITE];
  if (Kural_Gecerli(d, liste, KURAL_LISTE_KAPASITE) != 1) return 0;
  *out = liste[0];
  return 1;
}
