// The state record: layout checks, default settings, who acts, the validator and event appending.
#include <cstddef>
#include <cstring>

#include "game/rules/kural_ic.h"

// The record is copied byte for byte into views and carried over the wire: pin every offset.
static_assert(sizeof(KuralAyar) == 14);
static_assert(sizeof(KuralKonum) == 8);
// oyuncu starts at 40 and sira at 520, so the seat array spans 480 bytes, six records of 80.
static_assert(sizeof(KuralOyuncu) == 80);
static_assert(offsetof(KuralOyuncu, durum) == 1);
static_assert(offsetof(KuralOyuncu, dondu) == 2);
static_assert(offsetof(KuralOyuncu, seviye) == 3);
static_assert(offsetof(KuralOyuncu, can) == 4);
static_assert(offsetof(KuralOyuncu, tavan_kaybi) == 6);
static_assert(offsetof(KuralOyuncu, altin) == 8);
static_assert(offsetof(KuralOyuncu, tp) == 10);
static_assert(offsetof(KuralOyuncu, konum) == 12);
static_assert(offsetof(KuralOyuncu, el) == 20);
static_assert(offsetof(KuralOyuncu, el_sayisi) == 32);
static_assert(offsetof(KuralOyuncu, esya) == 33);
static_assert(offsetof(KuralOyuncu, bekleme) == 37);
static_assert(offsetof(KuralOyuncu, nitelik_bonusu) == 39);
static_assert(offsetof(KuralOyuncu, siginakta) == 42);
static_assert(offsetof(KuralOyuncu, kalkan_sozu) == 43);
static_assert(offsetof(KuralOyuncu, buz_kalkani) == 44);
static_assert(offsetof(KuralOyuncu, kutsanmis) == 45);
static_assert(offsetof(KuralOyuncu, lanet) == 46);
static_assert(offsetof(KuralOyuncu, tilsim_bekleme) == 47);
static_assert(offsetof(KuralOyuncu, tac) == 48);
static_assert(offsetof(KuralOyuncu, odul) == 56);
static_assert(offsetof(KuralOyuncu, yardim_maskesi) == 72);
static_assert(offsetof(KuralOyuncu, kol_altin) == 74);
static_assert(offsetof(KuralOyuncu, kol_tp) == 76);
static_assert(offsetof(KuralOyuncu, kol_durak) == 78);
// tuzak runs from 1048 to tuzak_sayisi at 1240: 192 bytes, room for sixteen 12-byte traps.
static_assert(sizeof(KuralTuzak) == 12);
static_assert(offsetof(KuralTuzak, sahip) == 8);
// The 40-byte draw pile ends where cekme_sayisi sits. The four piles from 1241 end at 1569, one
// byte before istatistik.
static_assert(sizeof(KuralDeste) == 82);
static_assert(offsetof(KuralDeste, cekme_sayisi) == 40);
static_assert(offsetof(KuralDeste, atik) == 41);
static_assert(offsetof(KuralDeste, atik_sayisi) == 81);
// The statistics block starts at 1570 and its 280 bytes end at bos7's offset, 1850.
static_assert(sizeof(KuralIstatistik) == 280);

// Adds the block's own offset 1570, so every figure below is the field's absolute offset in
// KuralDurum. Example: olum sits 12 bytes into the block, giving 1582.
#define KURAL_OFS(alan, deger) static_assert(offsetof(KuralIstatistik, alan) + 1570 == (deger))
KURAL_OFS(kapi_girisi, 1570);
KURAL_OFS(olum, 1582);
KURAL_OFS(iflas, 1594);
KURAL_OFS(oldurme, 1606);
KURAL_OFS(isabet, 1618);
KURAL_OFS(iska, 1630);
KURAL_OFS(kart_oynandi, 1642);
KURAL_OFS(karsilanan_pislik, 1674);
KURAL_OFS(karsilanmayan_pislik, 1676);
KURAL_OFS(el_siniri_atilan, 1678);
KURAL_OFS(yetenek, 1680);
KURAL_OFS(elenme_turu, 1688);
KURAL_OFS(verilen_hasar, 1700);
KURAL_OFS(alinan_hasar, 1712);
KURAL_OFS(baslangic_gecis, 1748);
KURAL_OFS(baslangic_altin, 1760);
KURAL_OFS(son_saat_disi_olum, 1772);
KURAL_OFS(catal_secimi, 1774);
KURAL_OFS(hazine, 1778);
KURAL_OFS(bekci_dovusu, 1790);
KURAL_OFS(bekci_zaferi, 1802);
KURAL_OFS(ikinci_kat, 1814);
KURAL_OFS(merkez_dovusu, 1826);
KURAL_OFS(merkez_zaferi, 1838);
#undef KURAL_OFS

// Pins the whole record to the size that views and the wire assume.
static_assert(sizeof(KuralDurum) == KURAL_DURUM_BOYUT);
static_assert(offsetof(KuralDurum, ayar) == 4);
static_assert(offsetof(KuralDurum, tohum) == 20);
static_assert(offsetof(KuralDurum, rastgele) == 24);
static_assert(offsetof(KuralDurum, oyuncu_sayisi) == 32);
static_assert(offsetof(KuralDurum, oyuncu) == 40);
static_assert(offsetof(KuralDurum, sira) == 520);
static_assert(offsetof(KuralDurum, ilk_oyuncu) == 521);
static_assert(offsetof(KuralDurum, raunt) == 522);
static_assert(offsetof(KuralDurum, baslayan_tur) == 524);
static_assert(offsetof(KuralDurum, evre) == 528);
static_assert(offsetof(KuralDurum, kazanan) == 529);
static_assert(offsetof(KuralDurum, eylem_kullanildi) == 530);
static_assert(offsetof(KuralDurum, oynanan_kart) == 531);
static_assert(offsetof(KuralDurum, hareket) == 532);
static_assert(offsetof(KuralDurum, iki_zar) == 533);
static_assert(offsetof(KuralDurum, zar1) == 534);
static_assert(offsetof(KuralDurum, zar2) == 535);
static_assert(offsetof(KuralDurum, hareket_tekrar) == 536);
static_assert(offsetof(KuralDurum, kan_kokusu) == 537);
static_assert(offsetof(KuralDurum, geri_cekildi) == 538);
static_assert(offsetof(KuralDurum, kalan_adim) == 539);
static_assert(offsetof(KuralDurum, yurume_yonu) == 540);
static_assert(offsetof(KuralDurum, ek_saldiri) == 541);
static_assert(offsetof(KuralDurum, saldiri_hedefi) == 542);
static_assert(offsetof(KuralDurum, saldiri_degistirici) == 543);
static_assert(offsetof(KuralDurum, karar_turu) == 544);
static_assert(offsetof(KuralDurum, karar_oyuncusu) == 545);
static_assert(offsetof(KuralDurum, secenek_sayisi) == 546);
static_assert(offsetof(KuralDurum, secenek) == 548);
static_assert(offsetof(KuralDurum, donus_evresi) == 572);
static_assert(offsetof(KuralDurum, atis_amaci) == 574);
static_assert(offsetof(KuralDurum, atis_avantaj) == 575);
static_assert(offsetof(KuralDurum, atis_bonusu) == 576);
static_assert(offsetof(KuralDurum, atis_hedefi) == 578);
static_assert(offsetof(KuralDurum, atis_dogal) == 580);
static_assert(offsetof(KuralDurum, atis_toplam) == 582);
static_assert(offsetof(KuralDurum, atis_konusu) == 584);
static_assert(offsetof(KuralDurum, atis_cesidi) == 586);
static_assert(offsetof(KuralDurum, atis_eki) == 588);
static_assert(offsetof(KuralDurum, atis_tekrar) == 590);
static_assert(offsetof(KuralDurum, karsilik_oyuncusu) == 592);
static_assert(offsetof(KuralDurum, karsilik_karti) == 593);
static_assert(offsetof(KuralDurum, dukkan) == 594);
static_assert(offsetof(KuralDurum, sans_tasi) == 597);
static_assert(offsetof(KuralDurum, kare_turu) == 600);
static_assert(offsetof(KuralDurum, acik) == 823);
static_assert(offsetof(KuralDurum, tuzak) == 1048);
static_assert(offsetof(KuralDurum, tuzak_sayisi) == 1240);
static_assert(offsetof(KuralDurum, deste) == 1241);
static_assert(offsetof(KuralDurum, istatistik) == 1570);
static_assert(offsetof(KuralDurum, bos7) == 1850);

// A command is five bytes: kind, seat and three small arguments, in the order Bot_Sec's default
// command fills them.
static_assert(sizeof(KuralKomut) == 5);
static_assert(sizeof(KuralOlay) == 8);
static_assert(offsetof(KuralOlay, a) == 4);
static_assert(offsetof(KuralOlay, b) == 6);
static_assert(offsetof(KuralOlayListesi, tasma) == 4);
static_assert(offsetof(KuralOlayListesi, olay) == 6);

void Kural_VarsayilanAyar(KuralAyar* ayar) {
  if (!ayar) return;
  // The copy length follows this table, and the settings are overwritten whole; a null pointer is
  // ignored.
  static const uint8_t varsayilan[KURAL_AYAR_BOYUT] = {1, 1, 1, 60, 10, 3, 8, 12, 16, 20, 3, 1, 0, 0};
  std::memcpy(ayar, varsayilan, sizeof varsayilan);
}

int Kural_KimOynar(const KuralDurum* d) {
  // A finished match, or a null one, has nobody to act. During a decision the deciding seat
  // answers, which for a response is not the seat whose turn it is.
  if (!d || d->evre == KURAL_EVRE_BITTI) return -1;
  if (d->evre == KURAL_EVRE_KARAR) return d->karar_oyuncusu;
  return d->sira;
}

void ic_olay(KuralOlayListesi* l, int tur, int o, int h, int a, int b) {
  if (!l) return;
  // A full list, or a corrupt negative count, drops the event and only raises the overflow flag,
  // leaving the count unchanged.
  if (l->sayi < 0 || l->sayi >= KURAL_AZAMI_OLAY) {
    l->tasma = 1;
    return;
  }
  KuralOlay* e = &l->olay[l->sayi++];
  *e = KuralOlay{};
  e->tur = (uint8_t)tur;
  e->o = (int8_t)o;
  e->h = (int8_t)h;
  e->a = (int16_t)a;
  e->b = (int16_t)b;
}

// Seat bytes that may read "none": valid when a seat of the match or 255.
static bool gecerli_koltuk_ya_da_yok(const KuralDurum* d, int8_t v) {
  // The byte is read unsigned, so -1 reads as 255 and matches KURAL_YOK.
  uint8_t u = (uint8_t)v;
  return u == KURAL_YOK || u < d->oyuncu_sayisi;
}

// Card byte of a hand or pile: in range, or 255 (hidden in a seat view).
static bool gecerli_kart(int v, int en_az, int en_cok) { return v == KURAL_YOK || (v >= en_az && v <= en_cok); }

// Option values a decision of each kind can offer (a card, an item, a die face, a square...).
static bool gecerli_secenek(const KuralDurum* d, int tur, int v, int kare_sayisi) {
  switch (tur) {
    case KURAL_KARAR_KAPI:
    case KURAL_KARAR_TUZAK:
    case KURAL_KARAR_KOPRU:
    case KURAL_KARAR_PAZAR:
    case KURAL_KARAR_LANETLI:
    case KURAL_KARAR_KANCA: return v == 0 || v == 1;
    case KURAL_KARAR_KESTIRME_ZAR: return v >= 1 && v <= KURAL_AZAMI_ZAR;
    case KURAL_KARAR_KART_SEC:
    case KURAL_KARAR_EL_DOLU:
    case KURAL_KARAR_SANS_TASI: return v >= 1 && v <= 15;
    case KURAL_KARAR_DUKKAN:
    case KURAL_KARAR_HAZINE: return v >= 0 && v < KURAL_ESYA_SAYISI;
    case KURAL_KARAR_TAPINAK:
    case KURAL_KARAR_ZAR_TEKRAR: return v >= 0 && v <= 2;
    case KURAL_KARAR_SUNAK: return v >= -1 && v <= 2;
    case KURAL_KARAR_KARSILIK:
      // Answering an attack (no card recorded) offers the two answers to an attack; answering a
      // played card offers the two others.
      if (d->karsilik_karti == 0)
        return v == 0 || v == KURAL_KART_SON_ANDA_KACIS || v == KURAL_KART_KALKAN_SOZU;
      return v == 0 || v == KURAL_KART_SAVUSTUR || v == KURAL_KART_AYNALI_KALKAN;
    case KURAL_KARAR_CATAL: return v >= 0 && v < kare_sayisi;
    default: return false;
  }
}

// A pending decision checked against the rest of the turn: who answers it, the values it offers
// and, for an attack, a target the combat code can index.
static bool gecerli_karar(const KuralDurum* d, int kare_sayisi) {
  int n = d->oyuncu_sayisi;
  int tur = d->karar_turu;
  // No pending kind means the decision phase has nothing to answer, which is invalid.
  if (tur == KURAL_KARAR_YOK) return false;
  // Every decision but a response belongs to the seat whose turn it is.
  if (tur != KURAL_KARAR_KARSILIK && d->karar_oyuncusu != d->sira) return false;
  // A seat view hides some options (count 0); whatever is shown must fit the kind.
  for (int i = 0; i < d->secenek_sayisi; i++)
    if (!gecerli_secenek(d, tur, d->secenek[i], kare_sayisi)) return false;
  // Read unsigned, so a "none" target of -1 becomes 255 and fails hedef < n.
  int hedef = (uint8_t)d->saldiri_hedefi;
  bool hedef_var = hedef < n && hedef != d->sira;
  // Rerolling an attack roll needs a real target other than the seat in turn, and it must be the
  // roll's subject.
  if (tur == KURAL_KARAR_ZAR_TEKRAR && d->atis_amaci == KURAL_ATIS_SALDIRI &&
      (!hedef_var || d->atis_konusu != hedef))
    return false;
  if (tur == KURAL_KARAR_KARSILIK) {
    int karsi = (uint8_t)d->karsilik_oyuncusu;
    if (karsi >= n) return false;
    if (d->karsilik_karti == 0) {
      // Answering an attack: the attacker has the turn and the answering seat is its target.
      if (!hedef_var || karsi != d->sira || d->karar_oyuncusu != hedef) return false;
    } else if (d->karsilik_karti != KURAL_KART_AYAK_CELME && d->karsilik_karti != KURAL_KART_YANKESICI &&
               d->karsilik_karti != KURAL_KART_LANET_FISILTISI) {
      return false;
    }
  }
  return true;
}

int Kural_DurumGecerli(const KuralDurum* d) {
  if (!d) return 0;
  // Checked before Kural_Tahta is called with this state, since the board is chosen by harita.
  if (d->surum != KURAL_SURUM) return 0;
  if (d->ayar.harita > 2) return 0;
  int n = d->oyuncu_sayisi;
  if (n < 2 || n > KURAL_AZAMI_OYUNCU) return 0;
  const KuralTahta* t = Kural_Tahta(d);
  // Per-seat bounds: each index and id that other code uses on a seat is kept inside its table.
  for (int s = 0; s < n; s++) {
    const KuralOyuncu& p = d->oyuncu[s];
    if (p.kahraman > 1 || p.durum > KURAL_ELENDI || p.seviye < 1 || p.seviye > 5) return 0;
    if (p.konum.serit < -1 || p.konum.serit > 3) return 0;
    if (p.konum.kare < 0 || p.konum.kare >= t->kare_sayisi) return 0;
    if (p.el_sayisi > KURAL_EL_SINIRI) return 0;
    for (int i = 0; i < p.el_sayisi; i++)
      if (!gecerli_kart(p.el[i], 1, 15)) return 0;
    for (int i = 0; i < 4; i++)
      if (p.esya[i] >= KURAL_ESYA_SAYISI) return 0;
    if (!gecerli_koltuk_ya_da_yok(d, p.buz_kalkani)) return 0;
    if (p.lanet > 6) return 0;
  }
  // These bytes are compared unsigned against the seat count.
  if (d->sira >= n || d->ilk_oyuncu >= n) return 0;
  if (d->evre > KURAL_EVRE_BITTI) return 0;
  if (d->kazanan != KURAL_YOK && d->kazanan >= n) return 0;
  if (d->yurume_yonu > 1) return 0;
  if (!gecerli_koltuk_ya_da_yok(d, d->saldiri_hedefi)) return 0;
  if (d->karar_turu > KURAL_KARAR_CATAL) return 0;
  if (d->karar_turu != KURAL_KARAR_YOK && d->karar_oyuncusu >= n) return 0;
  if (d->secenek_sayisi > KURAL_AZAMI_SECENEK) return 0;
  if (d->evre == KURAL_EVRE_KARAR && d->karar_oyuncusu >= n) return 0;
  if (d->donus_evresi != KURAL_EVRE_TUR_BASI && d->donus_evresi != KURAL_EVRE_ATILDI &&
      d->donus_evresi != KURAL_EVRE_YURUDU)
    return 0;
  // Movement comes from one die plus at most two "Rüzgâr Arkada" cards; the steps left of a walk
  // never exceed the movement it started with. The bot looks ahead that far.
  if (d->hareket > KURAL_AZAMI_HAREKET || d->kalan_adim > d->hareket) return 0;
  // A pending decision is checked in full only in the decision phase.
  if (d->evre == KURAL_EVRE_KARAR && !gecerli_karar(d, t->kare_sayisi)) return 0;
  if (d->evre != KURAL_EVRE_BITTI) {
    // A match goes on only while two seats are left, the seat to act among them, and ends when
    // the round number reaches the limit.
    if (Kural_HayattaSayisi(d) < 2 || d->oyuncu[Kural_KimOynar(d)].durum == KURAL_ELENDI) return 0;
    if (d->ayar.tur_siniri != 0 && d->raunt >= d->ayar.tur_siniri) return 0;
  }
  if (d->atis_amaci > KURAL_ATIS_MERKEZ) return 0;
  if (d->atis_amaci == KURAL_ATIS_SALDIRI && (d->atis_konusu < 0 || d->atis_konusu >= n)) return 0;
  if (!gecerli_koltuk_ya_da_yok(d, d->karsilik_oyuncusu)) return 0;
  if (d->karsilik_karti >= KURAL_KART_SAYISI) return 0;
  // Three shop items and three chance stones; an empty chance slot holds 0.
  for (int i = 0; i < 3; i++) {
    if (d->dukkan[i] >= KURAL_ESYA_SAYISI) return 0;
    if (d->sans_tasi[i] != 0 && !gecerli_kart(d->sans_tasi[i], 1, 15)) return 0;
  }
  for (int i = 0; i < t->kare_sayisi; i++)
    if (d->kare_turu[i] >= KURAL_KARE_TUR_SAYISI) return 0;
  if (d->tuzak_sayisi > KURAL_AZAMI_TUZAK) return 0;
  for (int i = 0; i < d->tuzak_sayisi; i++) {
    const KuralTuzak& z = d->tuzak[i];
    if (z.konum.serit < -1 || z.konum.serit > 3 || z.konum.kare < 0 || z.konum.kare >= t->kare_sayisi)
      return 0;
  }
  // Each of the four piles has its own card id range; pile 0 uses the 1..15 ids of hand cards. A
  // hidden card (255) passes in every pile.
  static const int en_az[4] = {1, 0, 7, 0};
  static const int en_cok[4] = {15, 6, 11, 5};
  for (int k = 0; k < 4; k++) {
    const KuralDeste& s = d->deste[k];
    if (s.cekme_sayisi > KURAL_DESTE_YIGIN || s.atik_sayisi > KURAL_DESTE_YIGIN) return 0;
    for (int i = 0; i < s.cekme_sayisi; i++)
      if (!gecerli_kart(s.cekme[i], en_az[k], en_cok[k])) return 0;
    for (int i = 0; i < s.atik_sayisi; i++)
      if (!gecerli_kart(s.atik[i], en_az[k], en_cok[k])) return 0;
  }
  // Every check passed; any earlier failure has already returned 0.
  return 1;
}
