// Match objects of the platform's match service, read with the game's own
// JSON reader. A refused object changes nothing the table holds.
#include "game/table/remote/site/site_oku.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/table/remote/json/js.h"
#include "game/table/remote/match/yerel_mac.h"

// Copies a text into a field, cut so no UTF-8 sequence is split.
static void kes_kopyala(char* hedef, size_t boyut, const char* metin) {
  size_t n = metin ? strlen(metin) : 0;
  // When the text is longer than the field, the cut starts at boyut - 1 bytes and then steps back
  // over UTF-8 continuation bytes (10xxxxxx), so a split character is dropped whole. For example,
  // with boyut 4 and the bytes 'a','a',0xC3,0xA7, n becomes 3, and because byte 3 is 0xA7 it steps
  // back to 2, giving "aa". The field must hold at least one byte.
  if (n > boyut - 1) {
    n = boyut - 1;
    while (n > 0 && (static_cast<unsigned char>(metin[n]) & 0xC0) == 0x80) n--;
  }
  // A null or empty text copies nothing, and the field becomes "".
  if (n) memcpy(hedef, metin, n);
  hedef[n] = 0;
}

static int aralikta(const JsDeger* d, int64_t en_az, int64_t en_cok, int64_t* cikti) {
  int64_t v;
  if (!Js_Tam(d, &v) || v < en_az || v > en_cok) return 0;
  *cikti = v;
  return 1;
}

// Reads the player's "data"."kahraman" text and maps it to 0 or 1; any other text, or no text,
// gives -1.
static int kahraman_oku(const JsDeger* oyuncu) {
  const char* ad = Js_Metin(Js_Al(Js_Al(oyuncu, "data"), "kahraman"));
  if (!ad) return -1;
  if (strcmp(ad, "nisanci") == 0) return 0;
  if (strcmp(ad, "dev") == 0) return 1;
  return -1;
}

// The players array into the room; 0 with the error text set.
static int oyuncular_oku(SiteOda* oda, YerelMac* mac, const JsDeger* dizi) {
  // A missing or non-array "players" fails the whole read.
  if (!dizi || dizi->tur != JS_DIZI) {
    YerelMac_HataYaz(mac, "Maçın oyuncuları okunamadı.");
    return 0;
  }
  for (const JsDeger* o = dizi->ilk; o; o = o->sonraki) {
    int64_t koltuk, kimlik;
    // A player is refused when eight are already held, when its seat is not an integer in 0..255,
    // when its id is not an integer, or when its seat is already taken. Players read before the
    // refusal stay only in the fresh room that SiteOku_Mac discards.
    if (oda->oyuncu_sayisi >= SITE_AZAMI_OYUNCU || !aralikta(Js_Al(o, "seat"), 0, 255, &koltuk) ||
        !Js_Tam(Js_Al(o, "id"), &kimlik) || SiteOku_Koltuk(oda, int32_t(koltuk)) >= 0) {
      YerelMac_HataYaz(mac, "Maçın oyuncuları okunamadı.");
      return 0;
    }
    SiteOyuncu* p = &oda->oyuncular[oda->oyuncu_sayisi++];
    p->koltuk = int32_t(koltuk);
    p->kimlik = kimlik;
    // A missing name becomes "", and a long one is cut to fit ad's 48 bytes.
    kes_kopyala(p->ad, sizeof p->ad, Js_Metin(Js_Al(o, "name")));
    p->kahraman = kahraman_oku(o);
    p->hazir = uint8_t(Js_Dogru(Js_Al(o, "ready")));
    p->ayrildi = uint8_t(Js_Dogru(Js_Al(o, "left")));
    p->uzakta = uint8_t(Js_Dogru(Js_Al(o, "away")));
    int64_t derece;
    // A place outside 1..8, or no place, is stored as 0.
    p->derece = aralikta(Js_Al(o, "place"), 1, 8, &derece) ? int32_t(derece) : 0;
  }
  // Sorting by seat number makes index i the i-th seat in order. mac_durumu_oku and
  // SiteOku_Koltuk's callers use that index as the match's seat index. Seat numbers are unique
  // here, so the order is total.
  std::sort(oda->oyuncular, oda->oyuncular + oda->oyuncu_sayisi,
            [](const SiteOyuncu& a, const SiteOyuncu& b) { return a.koltuk < b.koltuk; });
  // An empty list is only refused for a running match; open, finished and closed rooms may have no
  // players.
  if (oda->oyuncu_sayisi == 0 && oda->durum == SITE_SURUYOR) {
    YerelMac_HataYaz(mac, "Maçın oyuncuları bozuk.");
    return 0;
  }
  return 1;
}

// The room's own members; 0 with the error text set.
static int oda_oku(SiteOda* oda, YerelMac* mac, const JsDeger* kok) {
  // Both "status" (text) and "id" (integer) are required; everything else below is optional.
  const char* durum = Js_Metin(Js_Al(kok, "status"));
  if (!durum || !Js_Tam(Js_Al(kok, "id"), &oda->mac_kimligi)) {
    YerelMac_HataYaz(mac, "Maç okunamadı.");
    return 0;
  }
  // Any status text other than the three known ones is stored as SITE_KAPALI, which site_mac's
  // mac_oku then reports as a closed room.
  oda->durum = strcmp(durum, "open") == 0     ? SITE_ACIK
               : strcmp(durum, "active") == 0 ? SITE_SURUYOR
               : strcmp(durum, "done") == 0   ? SITE_BITTI
                                              : SITE_KAPALI;
  // The results of these reads are ignored, so a missing version or host does not fail the read.
  Js_Tam(Js_Al(kok, "ver"), &oda->surum);
  Js_Tam(Js_Al(kok, "host"), &oda->kurucu);
  int64_t v;
  // A maxPlayers value outside 2..8 falls back to 2. A mySeat value outside 0..255 gives -1,
  // meaning this user has no seat.
  oda->azami_oyuncu = aralikta(Js_Al(kok, "maxPlayers"), 2, 8, &v) ? int32_t(v) : 2;
  oda->koltugum = aralikta(Js_Al(kok, "mySeat"), 0, 255, &v) ? int32_t(v) : -1;
  oda->siram = uint8_t(Js_Dogru(Js_Al(kok, "myTurn")));
  kes_kopyala(oda->kod, sizeof oda->kod, Js_Metin(Js_Al(kok, "code")));
  kes_kopyala(oda->kip, sizeof oda->kip, Js_Metin(Js_Al(kok, "mode")));
  kes_kopyala(oda->bitis, sizeof oda->bitis, Js_Metin(Js_Al(Js_Al(kok, "result"), "reason")));
  return oyuncular_oku(oda, mac, Js_Al(kok, "players"));
}

// The match state into the match part; 0 with the error text set and the
// seats put back as they were.
static int mac_durumu_oku(const SiteOda* oda, YerelMac* mac, const JsDeger* kok) {
  // The seat fields are written before the view is checked, so they are saved here and geri_al
  // restores them on every failure path.
  int32_t eski_sayi = mac->koltuk_sayisi, eski_yerel = mac->yerel_koltuk;
  int32_t eski_no[YEREL_AZAMI_KOLTUK];
  memcpy(eski_no, mac->koltuk_no, sizeof eski_no);
  auto geri_al = [&](const char* mesaj) {
    if (mesaj) YerelMac_HataYaz(mac, mesaj);
    mac->koltuk_sayisi = eski_sayi;
    mac->yerel_koltuk = eski_yerel;
    memcpy(mac->koltuk_no, eski_no, sizeof eski_no);
    return 0;
  };

  // A running match needs 2..YEREL_AZAMI_KOLTUK players, and this user's seat must be one of them.
  // Its index in seat order becomes the local seat.
  if (oda->oyuncu_sayisi < 2 || oda->oyuncu_sayisi > YEREL_AZAMI_KOLTUK)
    return geri_al("Maçın oyuncuları bozuk.");
  int yerel = SiteOku_Koltuk(oda, oda->koltugum);
  if (oda->koltugum < 0 || yerel < 0) return geri_al("Bu maçta koltuğun yok.");
  mac->koltuk_sayisi = oda->oyuncu_sayisi;
  mac->yerel_koltuk = yerel;
  // koltuk_no maps each seat index to its seat number; slots past the player count are 0.
  for (int i = 0; i < YEREL_AZAMI_KOLTUK; i++)
    mac->koltuk_no[i] = i < oda->oyuncu_sayisi ? oda->oyuncular[i].koltuk : 0;

  // The view is large: read it into the heap, store it only when all is well.
  KuralDurum* gorus = static_cast<KuralDurum*>(malloc(sizeof(KuralDurum)));
  if (!gorus) return geri_al("Bellek yok.");
  int32_t gorus_koltugu = 0;
  // geri_al(nullptr) only restores the seats and writes no text of its own.
  if (!YerelMac_GorusOku(mac, Js_Al(kok, "view"), gorus, &gorus_koltugu)) {
    free(gorus);
    return geri_al(nullptr);
  }
  const JsDeger* bekleyen = Js_Al(kok, "waiting");
  // "waiting" must be an array. Its first element, when present, must be a seat number in 0..255.
  // For an empty array the lowest seat stays the default: with seats 3 and 5 and "waiting":[], ilk
  // is 3.
  int64_t ilk = oda->oyuncular[0].koltuk;
  if (!bekleyen || bekleyen->tur != JS_DIZI || (bekleyen->ilk && !aralikta(bekleyen->ilk, 0, 255, &ilk))) {
    free(gorus);
    return geri_al("Bekleyen koltuk okunamadı.");
  }
  // For a finished match there is no waiting seat (-1), and sira takes each player's final place
  // in seat order; otherwise sira is all zeros.
  int bitti = oda->durum == SITE_BITTI;
  // The view is copied into the match part only after every check passed, so a failed read keeps
  // the previous view.
  mac->gorus = *gorus;
  free(gorus);
  mac->gorus_koltugu = gorus_koltugu;
  mac->bekleyen = bitti ? -1 : int32_t(ilk);
  mac->saniye = 0;
  mac->bitti = uint8_t(bitti);
  for (int i = 0; i < YEREL_AZAMI_KOLTUK; i++)
    mac->sira[i] = bitti && i < oda->oyuncu_sayisi ? oda->oyuncular[i].derece : 0;
  // hazir is what SiteMac_Komut and the clock and away queries require before acting.
  mac->hazir = 1;
  return 1;
}

int SiteOku_Mac(SiteOda* oda, YerelMac* mac, const char* metin) {
  if (!oda || !mac) return 0;
  JsBelge belge{};
  if (!metin || !Js_Oku(&belge, metin)) {
    YerelMac_HataYaz(mac, "Sitenin yanıtı bozuk.");
    return 0;
  }
  // Read into a fresh room: the caller's changes only when all is well.
  SiteOda* yeni = static_cast<SiteOda*>(calloc(1, sizeof(SiteOda)));
  // On every return path the parsed document is released, and the fresh room is freed once it
  // exists.
  if (!yeni) {
    YerelMac_HataYaz(mac, "Bellek yok.");
    Js_Birak(&belge);
    return 0;
  }
  int sonuc = oda_oku(yeni, mac, belge.kok);
  if (sonuc) {
    const JsDeger* gorus = Js_Al(belge.kok, "view");
    // A match state is read for an active room, or for a finished one whose "view" is an object.
    // For example, "done" with no view gives SITE_OKU_ODA, while "active" gives SITE_OKU_MAC or 0.
    int oyun = yeni->durum == SITE_SURUYOR || (yeni->durum == SITE_BITTI && gorus && gorus->tur == JS_NESNE);
    sonuc = !oyun ? SITE_OKU_ODA : mac_durumu_oku(yeni, mac, belge.kok) ? SITE_OKU_MAC : 0;
  }
  // Only a full success replaces the caller's room. A failure in mac_durumu_oku has already put
  // the match part's seats back.
  if (sonuc) *oda = *yeni;
  free(yeni);
  Js_Birak(&belge);
  return sonuc;
}

// The scan is bounded by both the count and the array size, so an out-of-range count never reads
// past the eight entries.
int SiteOku_Koltuk(const SiteOda* oda, int32_t koltuk) {
  if (!oda) return -1;
  for (int i = 0; i < oda->oyuncu_sayisi && i < SITE_AZAMI_OYUNCU; i++)
    if (oda->oyuncular[i].koltuk == koltuk) return i;
  return -1;
}

// The parsed root goes to YerelMac_OlayEkle, whose result is returned; the document is released
// either way.
int SiteOku_Olay(YerelMac* mac, const char* metin) {
  if (!mac || !metin) return 0;
  JsBelge belge{};
  if (!Js_Oku(&belge, metin)) return 0;
  int sonuc = YerelMac_OlayEkle(mac, belge.kok);
  Js_Birak(&belge);
  return sonuc;
}
