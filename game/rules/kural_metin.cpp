// Turkish texts that depend on a state or a seat view: seat names, event log lines, command
// labels, the pending decision's question and options, and the table-clock lines.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/rules/kural_ic.h"

// ---------------------------------------------------------------------------------------------
// Sized formatted print that never leaves half a UTF-8 character at the cut

// Drops a trailing UTF-8 sequence that the cut left incomplete (the text is n bytes long).
static void utf8_kes(char* metin, int n) {
  // Walks back over continuation bytes (10xxxxxx) to the last lead byte, takes the sequence length
  // from that byte, and cuts before it when fewer bytes survived. Example: n=5 with metin[4]=0xC4
  // (a 2-byte lead) gives var=1<2, so metin[4] becomes 0. If only continuation bytes remain, the
  // text just ends at n.
  int i = n;
  while (i > 0 && ((unsigned char)metin[i - 1] & 0xC0) == 0x80) i--;
  if (i == 0) {
    metin[n] = 0;
    return;
  }
  unsigned char bas = (unsigned char)metin[i - 1];
  int uzunluk = bas < 0x80 ? 1 : bas >= 0xF0 ? 4 : bas >= 0xE0 ? 3 : bas >= 0xC0 ? 2 : 1;
  int var = n - (i - 1);
  metin[var < uzunluk ? i - 1 : n] = 0;
}

static void yaz_va(char* metin, int boyut, const char* bicim, va_list ap) {
  // vsnprintf returns the full length it wanted to write. A value of boyut or more means the text
  // was cut at boyut-1 bytes, so that end is checked for a split character. A formatting error
  // leaves the text empty.
  int n = std::vsnprintf(metin, (size_t)boyut, bicim, ap);
  if (n < 0) {
    metin[0] = 0;
    return;
  }
  if (n >= boyut) utf8_kes(metin, boyut - 1);
}

void Kural_MetinYaz(char* metin, int boyut, const char* bicim, ...) {
  if (!metin || boyut <= 0) return;
  // Cleared first so that a failed format still leaves a valid empty string.
  metin[0] = 0;
  va_list ap;
  va_start(ap, bicim);
  yaz_va(metin, boyut, bicim, ap);
  va_end(ap);
}

void Kural_MetinEkle(char* metin, int boyut, const char* bicim, ...) {
  if (!metin || boyut <= 0) return;
  // Appends after the existing text. strnlen is bounded by boyut, and an already full buffer (n ≥
  // boyut-1, e.g. 9 bytes in a 10-byte buffer) is left untouched.
  int n = (int)strnlen(metin, (size_t)boyut);
  if (n >= boyut - 1) return;
  va_list ap;
  va_start(ap, bicim);
  yaz_va(metin + n, boyut - n, bicim, ap);
  va_end(ap);
}

#define yaz Kural_MetinYaz
#define ekle Kural_MetinEkle

static constexpr const char* GIZLI_KART = "gizli bir kart";

static bool koltuk(const KuralDurum* d, int s) {
  // A seat must be below both the live player count and the array size, and d must be non-null.
  return d && s >= 0 && s < d->oyuncu_sayisi && s < KURAL_AZAMI_OYUNCU;
}

// KURAL_YOK stands for a card whose identity is hidden in the text.
static const char* kart_adi(int kart) { return kart == KURAL_YOK ? GIZLI_KART : Kural_Kart(kart)->ad; }

// ---------------------------------------------------------------------------------------------
// Seat names

const char* Kural_OyuncuAdi(const KuralDurum* d, int s, char* metin, int boyut) {
  // Without a buffer the result is a literal empty string, not metin. An invalid seat writes "?".
  if (!metin || boyut <= 0) return "";
  if (!koltuk(d, s)) {
    yaz(metin, boyut, "?");
    return metin;
  }
  int kahraman = d->oyuncu[s].kahraman;
  bool ikiz = false;
  // When another seat plays the same hero, the 1-based seat number is added: seat 2 gives "Ad
  // (3)".
  for (int k = 0; k < d->oyuncu_sayisi && k < KURAL_AZAMI_OYUNCU; k++)
    if (k != s && d->oyuncu[k].kahraman == kahraman) ikiz = true;
  const char* ad = Kural_Kahraman(kahraman)->ad;
  if (ikiz)
    yaz(metin, boyut, "%s (%d)", ad, s + 1);
  else
    yaz(metin, boyut, "%s", ad);
  return metin;
}

// ---------------------------------------------------------------------------------------------
// Event log lines

static int asama_harac(int asama) { return asama <= 1 ? 1 : asama == 2 ? 2 : 3; }

static void saat_olayi(const KuralDurum* d, int asama, char* metin, int boyut) {
  switch (asama) {
    case 1:
      // The stage-1 text depends on harac_kurali: rule 0 takes health when gold is missing, any
      // other rule goes through selling and then bankruptcy.
      if (d->ayar.harac_kurali == 0)
        yaz(metin, boyut, "Masa Saati: Haraç başladı (sıra başı %d altın; yoksa %d can).", asama_harac(1), 2);
      else
        yaz(metin, boyut, "Masa Saati: Haraç başladı (sıra başı %d altın; yoksa satış, sonra iflas).",
            asama_harac(1));
      break;
    case 2:
      yaz(metin, boyut, "Masa Saati: Başla geliri yarıya indi, Haraç %d altın.", asama_harac(2));
      break;
    case 3:
      yaz(metin, boyut, "Masa Saati: Haraç %d altın, sığınaklar yarı yeniler.", asama_harac(3));
      break;
    default:
      // Every stage above 3 shows the last-hour line, with "(artar)" when damage grows each round.
      yaz(metin, boyut, "Masa Saati: Son Saat! Tur başı herkese %d hasar%s, geri dönüş yok.",
          d->ayar.son_saat_hasari, d->ayar.son_saat_artisi ? " (artar)" : "");
      break;
  }
}

static void durum_olayi(const char* h, int a, int b, char* metin, int boyut) {
  // The meaning of b depends on the status: for LANET, b 0 means the curse lifted; for SUNAK, b is
  // the attribute that grew.
  switch (a) {
    case KURAL_DURUM_KUTSANDI:
      yaz(metin, boyut, "%s %s.", h, "kutsandı (sonraki atışı avantajlı)");
      break;
    case KURAL_DURUM_LANET:
      if (b == 0)
        yaz(metin, boyut, "%s: lanet kalktı.", h);
      else
        yaz(metin, boyut, "%s %s.", h, "lanetli");
      break;
    case KURAL_DURUM_SIGINAK:
      yaz(metin, boyut, "%s %s.", h, "sığınakta (sıra başına dek saldırı almaz)");
      break;
    case KURAL_DURUM_KALKAN_SOZU:
      yaz(metin, boyut, "%s %s.", h, "Kalkan Sözü aldı");
      break;
    case KURAL_DURUM_BUZ_KALKANI:
      yaz(metin, boyut, "%s Buz Kalkanı aldı (ZS %+d).", h, 3);
      break;
    case KURAL_DURUM_KAN_KOKUSU:
      yaz(metin, boyut, "%s %s.", h, "kan kokusu aldı");
      break;
    case KURAL_DURUM_SUNAK:
      yaz(metin, boyut, "%s sunakta güçlendi: %+d %s.", h, 1, Kural_NitelikAdi(b));
      break;
    case KURAL_DURUM_TILSIM:
      yaz(metin, boyut, "%s %s.", h, "Şans Tılsımı'nı kullandı");
      break;
    case KURAL_DURUM_TAC:
      yaz(metin, boyut, "%s %s.", h, "taç kazandı (artık Haraç ödemez)");
      break;
    default:
      yaz(metin, boyut, "%s %s.", h, "?");
      break;
  }
}

void Kural_OlayMetni(const KuralDurum* d, const KuralOlay* e, char* metin, int boyut) {
  if (!metin || boyut <= 0) return;
  // Cleared before the null checks, so every early return leaves an empty line.
  metin[0] = 0;
  if (!d || !e) return;
  char on[48], hn[48];
  // The actor comes through ic_seat_byte, and the target byte is read signed. Invalid seats render
  // as "?", so missing actors or targets still format.
  int o = ic_seat_byte(e->o);
  int h = e->h;  // signed: 255 reads -1
  Kural_OyuncuAdi(d, o, on, sizeof on);
  Kural_OyuncuAdi(d, h, hn, sizeof hn);
  int a = e->a, b = e->b;
  // Events that happen to a seat, such as damage, gold or items, name h, because they are logged
  // with KURAL_YOK as actor and the seat as target.
  switch (e->tur) {
    case KURAL_OLAY_TUR:
      yaz(metin, boyut, "Sıra: %s.", on);
      break;
    case KURAL_OLAY_RAUNT:
      yaz(metin, boyut, "%d. tur.", a);
      break;
    case KURAL_OLAY_SAAT:
      saat_olayi(d, a, metin, boyut);
      break;
    case KURAL_OLAY_ZAR:
      // a is the die size and b the result: d6 showing 4 gives "X d6 attı: 4."
      yaz(metin, boyut, "%s d%d attı: %d.", on, a, b);
      break;
    case KURAL_OLAY_D20:
      // Here h carries the required total, not a seat. A natural 20 is marked critical and a
      // natural 1 is marked too.
      yaz(metin, boyut, "%s d20: %d (toplam %d, gereken %d)%s.", on, a, b, (int)e->h,
          a == 20 ? ", kritik" : a == 1 ? ", doğal 1" : "");
      break;
    case KURAL_OLAY_ADIM:
      yaz(metin, boyut, "%s ilerledi.", on);
      break;
    case KURAL_OLAY_KAPI_GIRIS:
      // The gate index becomes a letter: a=2 prints 'C'. In the exit line, h 1 means a retreat
      // rather than a normal exit.
      yaz(metin, boyut, "%s %c kapısından içeri girdi.", on, (char)('A' + a));
      break;
    case KURAL_OLAY_KAPI_CIKIS:
      yaz(metin, boyut, "%s %c kapısından %s.", on, (char)('A' + a), h == 1 ? "geri çekildi" : "çıktı");
      break;
    case KURAL_OLAY_KARE:
      yaz(metin, boyut, "%s: %s.", on, Kural_KareAdi(a));
      break;
    case KURAL_OLAY_SIS_ACILDI:
      // The square kind is looked up in the current state at the time of rendering, from the
      // position held in a and b.
      yaz(metin, boyut, "Sis dağıldı: %s.", Kural_KareAdi(Kural_KareTuru(d, KuralKonum{a, b})));
      break;
    case KURAL_OLAY_KART_CEK:
      yaz(metin, boyut, "%s kart aldı: %s.", on, kart_adi(a));
      break;
    case KURAL_OLAY_KART_OYNA:
      // A hidden card (KURAL_YOK) is not named. The target is shown only when h is a seat other
      // than the player.
      if (a == KURAL_YOK)
        yaz(metin, boyut, "%s bir kart oynadı.", on);
      else if (h < 0 || h == o)
        yaz(metin, boyut, "%s %s oynadı.", on, Kural_Kart(a)->ad);
      else
        yaz(metin, boyut, "%s %s oynadı → %s.", on, Kural_Kart(a)->ad, hn);
      break;
    case KURAL_OLAY_KART_AT:
      yaz(metin, boyut, "%s %s attı.", on, kart_adi(a));
      break;
    case KURAL_OLAY_KARSILIK:
      yaz(metin, boyut, "%s karşılık verdi: %s.", on, kart_adi(a));
      break;
    case KURAL_OLAY_KORUNDU:
      yaz(metin, boyut, "%s korundu (%s).", on, a == 2 ? "Savuştur" : "Kalkan Sözü");
      break;
    case KURAL_OLAY_SALDIRI:
      yaz(metin, boyut, "%s saldırdı → %s: %s.", on, hn, a != 0 ? "isabet" : "ıska");
      break;
    case KURAL_OLAY_YETENEK: {
      // a 1 picks the hero's second ability and any other value the first; an invalid actor gives
      // "?".
      const char* ad = koltuk(d, o) ? Kural_Kahraman(d->oyuncu[o].kahraman)->yetenek[a == 1 ? 1 : 0].ad : "?";
      yaz(metin, boyut, "%s: %s.", on, ad);
      break;
    }
    case KURAL_OLAY_HASAR:
      yaz(metin, boyut, "%s %d hasar aldı.", hn, a);
      break;
    case KURAL_OLAY_IYILESME:
      yaz(metin, boyut, "%s %d can yeniledi.", hn, a);
      break;
    case KURAL_OLAY_ALTIN:
      yaz(metin, boyut, "%s %+d altın.", hn, a);
      break;
    case KURAL_OLAY_TP:
      yaz(metin, boyut, "%s %+d TP.", hn, a);
      break;
    case KURAL_OLAY_SEVIYE:
      yaz(metin, boyut, "%s %d. seviyeye çıktı!", hn, a);
      break;
    case KURAL_OLAY_ESYA_KAZANDI:
      yaz(metin, boyut, "%s %s aldı.", hn, Kural_Esya(a)->ad);
      break;
    case KURAL_OLAY_ESYA_KAYBETTI:
      yaz(metin, boyut, "%s %s kaybetti.", hn, Kural_Esya(a)->ad);
      break;
    case KURAL_OLAY_KARSILASMA:
      // b 2 marks the start of an encounter; otherwise b says won (non-zero) or lost.
      if (b == 2)
        yaz(metin, boyut, "%s karşılaştı: %s.", on, Kural_Karsilasma(a)->ad);
      else
        yaz(metin, boyut, "%s: %s %s.", Kural_Karsilasma(a)->ad, on, b != 0 ? "kazandı" : "kaybetti");
      break;
    case KURAL_OLAY_OLAY_KARTI: {
      char aciklama[160];
      Kural_OlayKartiAciklama(a, aciklama, sizeof aciklama);
      yaz(metin, boyut, "Olay: %s. %s", Kural_OlayKarti(a)->ad, aciklama);
      break;
    }
    case KURAL_OLAY_ITILDI:
      yaz(metin, boyut, "%s geri itildi.", hn);
      break;
    case KURAL_OLAY_DURUM:
      durum_olayi(hn, a, b, metin, boyut);
      break;
    case KURAL_OLAY_TUZAK_KURULDU:
      yaz(metin, boyut, "%s gizli bir tuzak kurdu.", on);
      break;
    case KURAL_OLAY_TUZAGA_DUSTU:
      yaz(metin, boyut, "%s gizli bir tuzağa düştü!", hn);
      break;
    case KURAL_OLAY_OLDU:
      // A non-zero a means the seat went bankrupt rather than died.
      yaz(metin, boyut, "%s %s.", hn, a != 0 ? "iflas etti" : "öldü");
      break;
    case KURAL_OLAY_BASLANGICA_DONDU:
      yaz(metin, boyut, "%s Başla'da geri döndü (yaralı).", hn);
      break;
    case KURAL_OLAY_ELENDI:
      yaz(metin, boyut, "%s elendi.", hn);
      break;
    case KURAL_OLAY_KAZANDI:
      yaz(metin, boyut, "%s kazandı!", hn);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Command labels

// A card or ability label with its target: none, the player on turn, or another seat.
static void hedefli_etiket(const KuralDurum* d, const char* ad, int hedef, int sira, char* metin, int boyut) {
  char bn[48];
  if (hedef < 0)
    yaz(metin, boyut, "%s", ad);
  else if (hedef == sira)
    yaz(metin, boyut, "%s (kendine)", ad);
  else
    yaz(metin, boyut, "%s → %s", ad, Kural_OyuncuAdi(d, hedef, bn, sizeof bn));
}

// Labels are built for the seat on turn. When that seat is invalid, hero 0 is used so ability
// names still resolve.
void Kural_KomutMetni(const KuralDurum* d, const KuralKomut* k, char* metin, int boyut) {
  if (!metin || boyut <= 0) return;
  metin[0] = 0;
  if (!d || !k) return;
  int t = d->sira;
  bool t_koltuk = koltuk(d, t);
  const KuralOyuncu* p = t_koltuk ? &d->oyuncu[t] : nullptr;
  const KuralKahraman* kahraman = Kural_Kahraman(p ? p->kahraman : 0);
  char bn[48];
  switch (k->tur) {
    case KURAL_KOMUT_ZAR:
      yaz(metin, boyut, "Zar at");
      break;
    case KURAL_KOMUT_YURU: {
      // On the outer track the label is plain walking; inside, a non-zero a means toward the gate
      // and zero means deeper.
      bool iceride = p && p->konum.serit >= 0;
      yaz(metin, boyut, "%s", !iceride ? "Yürü" : k->a != 0 ? "Kapıya doğru yürü" : "Derine yürü");
      // A step count appears only for a partial move: with hareket 5, b 3 adds " (3 adım)", while
      // b 5 or 0 adds nothing.
      if (k->b > 0 && k->b < d->hareket && (int)std::strlen(metin) < boyut - 1) ekle(metin, boyut, " (%d adım)", k->b);
      break;
    }
    case KURAL_KOMUT_KART: {
      // The hand index is checked against the count clamped to KURAL_EL_SINIRI, and an invalid
      // index shows "-".
      int el = p ? (p->el_sayisi > KURAL_EL_SINIRI ? KURAL_EL_SINIRI : p->el_sayisi) : 0;
      bool gecerli = k->a >= 0 && k->a < el;
      int kart = gecerli ? p->el[(int)k->a] : 0;
      const char* ad = !gecerli ? "-" : kart_adi(kart);
      // This card shows its step change instead of a target: c 0 shows +2, any other c shows -2.
      if (gecerli && kart == KURAL_KART_RUZGAR_ARKADA)
        yaz(metin, boyut, "%s (%+d)", ad, k->c != 0 ? -2 : 2);
      else
        hedefli_etiket(d, ad, k->b, t, metin, boyut);
      break;
    }
    case KURAL_KOMUT_SALDIR:
      yaz(metin, boyut, "Saldır → %s", Kural_OyuncuAdi(d, k->a, bn, sizeof bn));
      break;
    case KURAL_KOMUT_YETENEK: {
      // Only 0 and 1 name an ability; a positive c shows a square count instead of a target.
      const char* ad = (k->a == 0 || k->a == 1) ? kahraman->yetenek[(int)k->a].ad : "?";
      if (k->c > 0)
        yaz(metin, boyut, "%s (%d kare)", ad, k->c);
      else
        hedefli_etiket(d, ad, k->b, t, metin, boyut);
      break;
    }
    case KURAL_KOMUT_ZAR_TEKRAR: {
      // a is an item slot from 0 to 3, and the label names the item in it.
      const char* ad = (p && k->a >= 0 && k->a <= 3) ? Kural_Esya(p->esya[(int)k->a])->ad : "?";
      yaz(metin, boyut, "%s: zarı yeniden at", ad);
      break;
    }
    case KURAL_KOMUT_GERI_CEKIL:
      yaz(metin, boyut, "Geri Çekil (kazancın yarısı gider)");
      break;
    case KURAL_KOMUT_SEC:
      // a is the option index of the open decision.
      Kural_SecenekMetni(d, k->a, metin, boyut);
      break;
    case KURAL_KOMUT_TUR_BITIR:
      yaz(metin, boyut, "Sırayı bitir");
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Decisions

const char* Kural_KararSorusu(const KuralDurum* d) {
  if (!d || d->evre != KURAL_EVRE_KARAR) return "";
  // The array is indexed by karar_turu-1, so entries must follow the decision types starting from
  // 1. The fork type never reads it, because its question depends on where the deciding seat
  // stands.
  static const char* const sorular[17] = {
      "Kapıdan içeri girecek misin?",
      "Kestirme Patika: hangi zarı tutacaksın?",
      "Hangi kartı alacaksın?",
      "Dükkân: bir eşya alacak mısın?",
      "Tuzağa yakalandın: hasar mı, altın mı?",
      "Köprü: geçiş ücretini ödeyecek misin?",
      "Tapınak: bağış yapacak mısın?",
      "Pazar: bir kart alacak mısın?",
      "Sunak: kalıcı güç, can tavanı bedeliyle",
      "Lanetli kare: laneti alıp eşyayı alacak mısın?",
      "Kanca Halat: yeni karenin etkisi uygulansın mı?",
      "Atış tutmadı: yeniden atacak mısın?",
      "Hedef alındın: karşılık verecek misin?",
      "Elin dolu: bir kart at",
      "Şans Taşı: bir kart seç",
      "Hazine: hangisini alacaksın?",
      "",
  };
  int tur = d->karar_turu;
  if (tur < 1 || tur > KURAL_KARAR_CATAL) return "";
  if (tur == KURAL_KARAR_CATAL) {
    int s = d->karar_oyuncusu;
    bool iceride = koltuk(d, s) && d->oyuncu[s].konum.serit >= 0;
    return iceride ? "Kolun çatalı: hangi dala gideceksin?" : "Yol ayrımı: hangi şeritten gideceksin?";
  }
  return sorular[tur - 1];
}

// Branch type of an arm square: what lies behind it within 24 squares (3 guardian, 2 centre,
// 1 treasure, 0 nothing of note), read from the board's own kinds.
static int dal_turu(const KuralDurum* d, int kare, int derinlik) {
  const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
  // The depth counter ends the search after 24 squares, even when board links loop.
  if (!k || derinlik >= 24) return 0;
  if (k->tur == KURAL_KARE_BEKCI) return 3;
  if (k->tur == KURAL_KARE_MERKEZ) return 2;
  int en = k->tur == KURAL_KARE_HAZINE ? 1 : 0;
  if (k->sonraki >= 0) {
    int x = dal_turu(d, k->sonraki, derinlik + 1);
    if (x > en) en = x;
  }
  // The side branch is searched only while no guardian has been found, since nothing ranks above
  // 3.
  if (k->dal >= 0 && en < 3) {
    int x = dal_turu(d, k->dal, derinlik + 1);
    if (x > en) en = x;
  }
  return en;
}

// Follows sonraki for at most 12 squares, storing each index, and stops early at an invalid
// square.
static int yol_izle(const KuralDurum* d, int kare, int* yol) {
  int n = 0;
  while (n < 12) {
    const KuralTahtaKaresi* k = Kural_TahtaKare(d, kare);
    if (!k) break;
    yol[n++] = kare;
    kare = k->sonraki;
  }
  return n;
}

static void catal_metni(const KuralDurum* d, int n, char* metin, int boyut) {
  int s = d->karar_oyuncusu;
  int v = d->secenek[n];
  // Inside, each option is named by the most notable thing behind it. On the outer track the
  // squares of its lane are listed instead.
  if (koltuk(d, s) && d->oyuncu[s].konum.serit >= 0) {
    static const char* const adlar[4] = {"Yan dal", "Hazine dalı", "Merkeze", "Bekçi dalı"};
    yaz(metin, boyut, "%s", adlar[dal_turu(d, v, 0)]);
    return;
  }
  int bu[12], obur[12];
  int bn = yol_izle(d, v, bu);
  // The other option is taken as 1-n, so this assumes a choice between options 0 and 1.
  int obur_secenek = 1 - n;
  int on = (obur_secenek >= 0 && obur_secenek < d->secenek_sayisi && obur_secenek < KURAL_AZAMI_SECENEK)
               ? yol_izle(d, d->secenek[obur_secenek], obur)
               : 0;
  yaz(metin, boyut, "%s:", n == 0 ? "Yol" : "Yaban");
  if ((int)std::strlen(metin) >= boyut - 1 || bn == 0) return;
  // Lists square kinds only until the first square the other path also reaches, showing what
  // differs before the lanes meet. Example: [10,11,12,30] against [20,21,30] lists 10, 11 and 12
  // as "Yol: A, B, C".
  for (int i = 0; i < bn; i++) {
    bool ortak = false;
    for (int j = 0; j < on; j++)
      if (obur[j] == bu[i]) ortak = true;
    if (ortak) break;
    // Appending stops once the buffer is full.
    if ((int)std::strlen(metin) >= boyut - 1) break;
    ekle(metin, boyut, "%s %s", i == 0 ? "" : ",", Kural_KareAdi(d->kare_turu[bu[i]]));
  }
}

void Kural_SecenekMetni(const KuralDurum* d, int n, char* metin, int boyut) {
  if (!metin || boyut <= 0) return;
  metin[0] = 0;
  if (!d || d->evre != KURAL_EVRE_KARAR) return;
  // The option index is bounded by both the live option count and KURAL_AZAMI_SECENEK. The value's
  // meaning depends on karar_turu.
  int sayi = d->secenek_sayisi > KURAL_AZAMI_SECENEK ? KURAL_AZAMI_SECENEK : d->secenek_sayisi;
  if (n < 0 || n >= sayi) return;
  int v = d->secenek[n];
  int t = d->sira;
  switch (d->karar_turu) {
    case KURAL_KARAR_KAPI:
      yaz(metin, boyut, "%s", v != 0 ? "İçeri gir" : "Geç");
      break;
    case KURAL_KARAR_KESTIRME_ZAR:
      yaz(metin, boyut, "%d adım", v);
      break;
    case KURAL_KARAR_KART_SEC:
    case KURAL_KARAR_EL_DOLU:
    case KURAL_KARAR_SANS_TASI:
      yaz(metin, boyut, "%s", kart_adi(v));
      break;
    case KURAL_KARAR_DUKKAN:
      if (v == 0)
        yaz(metin, boyut, "Geç");
      else
        yaz(metin, boyut, "%s (%d altın)", Kural_Esya(v)->ad, Kural_EsyaFiyati(d, t, v));
      break;
    case KURAL_KARAR_TUZAK:
      if (v != 0)
        yaz(metin, boyut, "%d altın öde", 3);
      else
        yaz(metin, boyut, "1d%d hasar al", 6);
      break;
    case KURAL_KARAR_KOPRU:
      if (v != 0)
        yaz(metin, boyut, "%d altın öde", 2);
      else
        yaz(metin, boyut, "1d%d hasar al", 4);
      break;
    case KURAL_KARAR_TAPINAK:
      if (v == 1)
        yaz(metin, boyut, "Kutsama (%d altın)", 4);
      else if (v == 2)
        yaz(metin, boyut, "Laneti kaldır (%d altın)", 4);
      else
        yaz(metin, boyut, "Geç");
      break;
    case KURAL_KARAR_PAZAR:
      if (v == 0)
        yaz(metin, boyut, "Geç");
      else
        yaz(metin, boyut, "%d altına %d kart al", 3, 1);
      break;
    case KURAL_KARAR_SUNAK:
      // A negative value means skipping; any other value is the attribute to raise.
      if (v < 0)
        yaz(metin, boyut, "Geç");
      else
        yaz(metin, boyut, "%+d %s (can tavanı %+d)", 1, Kural_NitelikAdi(v), -2);
      break;
    case KURAL_KARAR_LANETLI:
      yaz(metin, boyut, "%s", v != 0 ? "Laneti al, nadir eşya kazan" : "Geç");
      break;
    case KURAL_KARAR_KANCA:
      yaz(metin, boyut, "%s", v != 0 ? "Karenin etkisini uygula" : "Atla");
      break;
    case KURAL_KARAR_ZAR_TEKRAR:
      yaz(metin, boyut, "%s",
          v == 1 ? "Yeniden At kartıyla yeniden at" : v == 2 ? "Şans Tılsımı'yla yeniden at" : "Kabul et");
      break;
    case KURAL_KARAR_KARSILIK:
      if (v == 0)
        yaz(metin, boyut, "Geç");
      else
        yaz(metin, boyut, "%s", kart_adi(v));
      break;
    case KURAL_KARAR_HAZINE:
      // Values below 1 stand for cards and gold: 8 gold when the current square's kat is 2,
      // otherwise 5.
      if (v < 1) {
        const KuralTahtaKaresi* k = koltuk(d, t) ? Kural_TahtaKare(d, d->oyuncu[t].konum.kare) : nullptr;
        yaz(metin, boyut, "%d kart ve %d altın", 2, (k && k->kat == 2) ? 8 : 5);
      } else {
        yaz(metin, boyut, "%s", Kural_Esya(v)->ad);
      }
      break;
    case KURAL_KARAR_CATAL:
      catal_metni(d, n, metin, boyut);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Table clock

// The last-hour flag is returned even without a buffer.
static int saat_satiri(const KuralDurum* d, char* metin, int boyut, bool uzun) {
  // Only a usable buffer is cleared; the return value is computed either way.
  if (metin && boyut > 0) metin[0] = 0;
  if (!d) return 0;
  if (!d->ayar.saat_acik) {
    yaz(metin, boyut, "%s", uzun ? "Masa Saati kapalı" : "Saat kapalı");
    return 0;
  }
  // asama_turu holds the round at which each stage begins: tur[0] for tribute, tur[1] for halved
  // income, and so on up to the last hour at tur[3].
  const uint8_t* tur = d->ayar.asama_turu;
  int asama = Kural_SaatAsamasi(d);
  switch (asama) {
    case 0:
      yaz(metin, boyut, uzun ? "Masa Saati: Haraç %d. turda başlar" : "Haraç %d. turda başlar", tur[0]);
      break;
    case 1:
      yaz(metin, boyut, uzun ? "Haraç %d altın · %d. turda Başla geliri yarıya iner" : "Haraç %d · %d. tur: gelir yarı",
          1, tur[1]);
      break;
    case 2:
      yaz(metin, boyut, uzun ? "Haraç %d altın, gelir yarı · %d. turda Haraç %d" : "Haraç %d · %d. tur: Haraç %d", 2,
          tur[2], 3);
      break;
    case 3:
      yaz(metin, boyut, uzun ? "Haraç %d altın · Son Saat %d. turda" : "Haraç %d · Son Saat %d. tur", 3, tur[3]);
      break;
    default: {
      int fark = d->raunt - tur[3];
      if (fark < 0) fark = 0;
      // Damage for the next round is the number of rounds past tur[3], floored at 0, times the
      // increase, plus the base and one more increase. Example: base 2, increase 1, round 12,
      // tur[3] 10 gives 2+2+1=5.
      int hasar = fark * d->ayar.son_saat_artisi + d->ayar.son_saat_hasari + d->ayar.son_saat_artisi;
      yaz(metin, boyut,
          uzun ? "Son Saat: gelecek tur herkese %d hasar, geri dönüş yok" : "Son Saat: gelecek tur %d hasar", hasar);
      break;
    }
  }
  // Returns 1 only when Kural_SaatAsamasi reports stage 4.
  return asama == 4 ? 1 : 0;
}

// The long and the short line share one builder and differ only in wording.
int Kural_SaatDurumu(const KuralDurum* d, char* metin, int boyut) { return saat_satiri(d, metin, boyut, true); }
int Kural_SaatKisa(const KuralDurum* d, char* metin, int boyut) { return saat_satiri(d, metin, boyut, false); }
