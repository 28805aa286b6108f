// The rules-program match: request texts, answer reading and the event queue.
#include "game/table/remote/match/yerel_mac.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "game/table/remote/json/js.h"
#include "game/table/remote/process/surec.h"

// YerelMac_Kur rejects any hero byte above 1 before indexing this table, so only these two entries
// are ever read.
const char* const YEREL_KAHRAMAN_ADI[2] = {"nisanci", "dev"};

void YerelMac_HataYaz(YerelMac* m, const char* mesaj) {
  if (!mesaj) mesaj = "Bilinmeyen hata.";
  size_t n = strlen(mesaj);
  if (n > YEREL_HATA_BOYUT - 1) {
    // For example, with YEREL_HATA_BOYUT 192 at most 191 bytes are kept; if byte 191 is a
    // continuation byte (10xxxxxx), n moves back to its lead byte, so the whole partial character
    // is dropped.
    n = YEREL_HATA_BOYUT - 1;
    // Never split a character: step back while the cut lands on a continuation byte.
    while (n > 0 && (static_cast<unsigned char>(mesaj[n]) & 0xC0) == 0x80) n--;
  }
  memcpy(m->hata, mesaj, n);
  m->hata[n] = 0;
}

// Why the system would not run the program, in the player's words.
static const char* acilmama_nedeni(int hata) {
  switch (hata) {
    case EACCES:
    case EPERM: return "çalıştırma izni yok";
    case ENOEXEC: return "çalıştırılabilir bir program değil";
    case ETXTBSY: return "dosya şu an yazılıyor";
    case ENOMEM:
    case EAGAIN: return "bellek ya da süreç sınırı doldu";
    case EMFILE:
    case ENFILE: return "açık dosya sınırı doldu";
    case ENAMETOOLONG: return "yolu çok uzun";
    case ENOTDIR:
    case ELOOP: return "yolu bozuk";
    default: return nullptr;
  }
}

// Starts one run of the rules program; on success it records the request kind in istek, which
// YerelMac_Bak reads to decide what follows the answer.
static int calistir(YerelMac* m, const char* istek, int tur) {
  m->surec = Surec_Baslat(m->program, istek, YEREL_ISTEK_SURE_MS);
  if (!m->surec) {
    // Read at once: Surec_Baslat reports its reason through errno, and the access, stat and
    // snprintf calls below may overwrite it.
    int hata = errno;
    // Name the file, why it did not run and the folder it was looked for
    // in: the player can put it there or mend it.
    const char* ad = strrchr(m->program, '/');
    // Example: program "oyun/kural" gives klasor 5 and dosya "kural", so "%.*s" prints "oyun/";
    // with no slash the folder part prints empty.
    int klasor = ad ? int(ad - m->program) + 1 : 0;
    const char* dosya = ad ? ad + 1 : m->program;
    // Sized past the error buffer so the formatting itself does not cut the text; YerelMac_HataYaz
    // then shortens it at a character boundary.
    char mesaj[YEREL_HATA_BOYUT + 600];
    // A missing file gets its own message; otherwise a directory is named first, then a known
    // errno reason, else the raw errno number.
    if (access(m->program, F_OK) != 0) {
      snprintf(mesaj, sizeof mesaj, "Kural programı \"%s\" bulunamadı; bakılan klasör: %.*s", dosya, klasor, m->program);
    } else {
      struct stat bilgi;
      const char* neden = stat(m->program, &bilgi) == 0 && S_ISDIR(bilgi.st_mode) ? "bir klasör, program değil"
                                                                                 : acilmama_nedeni(hata);
      char kod[32];
      if (!neden) {
        snprintf(kod, sizeof kod, "sistem hatası %d", hata);
        neden = kod;
      }
      snprintf(mesaj, sizeof mesaj, "Kural programı \"%s\" açılamadı: %s; klasör: %.*s", dosya, neden, klasor,
               m->program);
    }
    YerelMac_HataYaz(m, mesaj);
    return 0;
  }
  m->istek = tur;
  return 1;
}

// The memset leaves durum and surec null and the event queue empty before any check, so a failed
// set-up still leaves a record YerelMac_Birak can take.
int YerelMac_Kur(YerelMac* m, const char* program, const char* mod, uint64_t tohum, int32_t koltuk_sayisi,
                 const uint8_t kahraman[6], const uint8_t bot[6], int32_t yerel_koltuk) {
  if (!m) return 0;
  memset(m, 0, sizeof *m);
  m->bekleyen = -1;
  // The length limits keep the strcpy calls below inside program[512] and mod[48]; mod may hold no
  // quote or backslash because it is pasted unescaped into the start request.
  if (!program || !mod || !kahraman || !bot || strlen(program) > 511 || strlen(mod) > 47 ||
      strpbrk(mod, "\"\\")) {
    YerelMac_HataYaz(m, "Kurulum bozuk.");
    return 0;
  }
  // bot[yerel_koltuk] is read only after the range test passes; the local seat may not be a bot.
  if (koltuk_sayisi < 2 || koltuk_sayisi > YEREL_AZAMI_KOLTUK || yerel_koltuk < 0 || yerel_koltuk >= koltuk_sayisi ||
      bot[yerel_koltuk]) {
    YerelMac_HataYaz(m, "Koltuklar bozuk.");
    return 0;
  }
  strcpy(m->program, program);
  strcpy(m->mod, mod);
  m->tohum = tohum;
  m->koltuk_sayisi = koltuk_sayisi;
  m->yerel_koltuk = yerel_koltuk;
  char oyuncular[YEREL_AZAMI_KOLTUK * 48] = "";
  size_t uz = 0;
  for (int i = 0; i < koltuk_sayisi; i++) {
    if (kahraman[i] > 1) {
      YerelMac_HataYaz(m, "Bilinmeyen kahraman.");
      return 0;
    }
    // koltuk_no maps a record index to the seat number used on the wire; here it is the identity.
    m->koltuk_no[i] = i;
    m->kahraman[i] = kahraman[i];
    m->bot[i] = bot[i] ? 1 : 0;
    uz += snprintf(oyuncular + uz, sizeof oyuncular - uz, "%s{\"seat\":%d,\"data\":{\"kahraman\":\"%s\"}}",
                   i ? "," : "", i, YEREL_KAHRAMAN_ADI[kahraman[i]]);
  }
  // Points at the first bot seat, or koltuk_sayisi when there is none. Example: bots at 1 and 3 of
  // 4 seats give 1; sonraki_bot then gives 3, then 4, meaning none.
  m->bot_imleci = koltuk_sayisi;
  for (int i = 0; i < koltuk_sayisi; i++)
    if (m->bot[i]) {
      m->bot_imleci = i;
      break;
    }
  char istek[1024];
  // The seed is written as 16 zero-padded hex digits: 255 becomes "00000000000000ff".
  snprintf(istek, sizeof istek, "{\"op\":\"baslat\",\"seed\":\"%016llx\",\"mode\":\"%s\",\"players\":[%s]}",
           static_cast<unsigned long long>(tohum), m->mod, oyuncular);
  return calistir(m, istek, YEREL_ISTEK_BASLAT);
}

// Requests after the start carry the last state text; without one nothing is sent.
static int durumlu_gonder(YerelMac* m, int tur, const char* op, const char* kuyruk) {
  if (!m->durum) return 0;
  // The state text goes between quotes unescaped; yanit_uygula stores only texts that
  // durum_metni_gecerli accepts, so it holds nothing needing escapes. The 96 bytes cover the fixed
  // wrapper and the short op names used here.
  size_t boy = strlen(m->durum) + strlen(kuyruk) + 96;
  char* istek = static_cast<char*>(malloc(boy));
  if (!istek) {
    YerelMac_HataYaz(m, "Bellek yok.");
    return 0;
  }
  snprintf(istek, boy, "{\"op\":\"%s\",\"state\":\"%s\"%s}", op, m->durum, kuyruk);
  int r = calistir(m, istek, tur);
  free(istek);
  return r;
}

// A new request is allowed only when none is running, the start and every bot hand-over have
// finished, and the match has not ended.
static int gonderilebilir(const YerelMac* m) { return m && !m->surec && m->hazir && !m->bitti; }

int YerelMac_Komut(YerelMac* m, const KuralKomut* komut) {
  if (!gonderilebilir(m) || !komut) return 0;
  char kuyruk[128];
  snprintf(kuyruk, sizeof kuyruk, ",\"seat\":%d,\"command\":{\"tur\":%u,\"a\":%d,\"b\":%d,\"c\":%d}",
           m->koltuk_no[m->yerel_koltuk], static_cast<unsigned>(komut->tur), komut->a, komut->b, komut->c);
  return durumlu_gonder(m, YEREL_ISTEK_KOMUT, "komut", kuyruk);
}

int YerelMac_Sure(YerelMac* m) {
  if (!gonderilebilir(m)) return 0;
  char kuyruk[48];
  snprintf(kuyruk, sizeof kuyruk, ",\"seats\":[%d]", m->koltuk_no[m->yerel_koltuk]);
  return durumlu_gonder(m, YEREL_ISTEK_SURE, "sure", kuyruk);
}

// Inclusive bounds; on failure *cikti is left as it was.
static int aralikta(const JsDeger* d, int64_t alt, int64_t ust, int64_t* cikti) {
  int64_t v;
  if (!Js_Tam(d, &v) || v < alt || v > ust) return 0;
  *cikti = v;
  return 1;
}

// The ranges match the KuralOlay field widths, so the casts below never wrap. A full queue drops
// the event but still returns 1, with tasma set, so the answer stays valid.
int YerelMac_OlayEkle(YerelMac* m, const JsDeger* e) {
  int64_t t, o, h, a, b;
  if (!e || e->tur != JS_NESNE || !aralikta(Js_Al(e, "t"), 0, 255, &t) || !aralikta(Js_Al(e, "o"), -128, 127, &o) ||
      !aralikta(Js_Al(e, "h"), -128, 127, &h) || !aralikta(Js_Al(e, "a"), -32768, 32767, &a) ||
      !aralikta(Js_Al(e, "b"), -32768, 32767, &b))
    return 0;
  if (m->olay_sayisi >= YEREL_OLAY_KAPASITE) {
    m->tasma = 1;
    return 1;
  }
  KuralOlay* ol = &m->olay[m->olay_sayisi++];
  memset(ol, 0, sizeof *ol);
  ol->tur = static_cast<uint8_t>(t);
  ol->o = static_cast<int8_t>(o);
  ol->h = static_cast<int8_t>(h);
  ol->a = static_cast<int16_t>(a);
  ol->b = static_cast<int16_t>(b);
  return 1;
}

int YerelMac_OlaylariAl(YerelMac* m, KuralOlay* cikti, int kapasite) {
  if (!m || !cikti || kapasite <= 0) return 0;
  // Example: 5 queued and kapasite 3 copies the oldest 3 and moves the other 2 to the front; tasma
  // clears only once the queue is empty.
  int n = m->olay_sayisi < kapasite ? m->olay_sayisi : kapasite;
  memcpy(cikti, m->olay, sizeof(KuralOlay) * n);
  memmove(m->olay, m->olay + n, sizeof(KuralOlay) * (m->olay_sayisi - n));
  m->olay_sayisi -= n;
  if (m->olay_sayisi == 0) m->tasma = 0;
  return n;
}

int YerelMac_GorusOku(YerelMac* m, const JsDeger* nesne, KuralDurum* gorus, int32_t* koltuk) {
  const char* hex = Js_Metin(Js_Al(nesne, "gorus"));
  int64_t surum, boy, oyuncu;
  if (!hex || !Js_Tam(Js_Al(nesne, "surum"), &surum) || !Js_Tam(Js_Al(nesne, "boy"), &boy) ||
      !Js_Tam(Js_Al(nesne, "oyuncu"), &oyuncu)) {
    YerelMac_HataYaz(m, "Görüş okunamadı.");
    return 0;
  }
  char mesaj[YEREL_HATA_BOYUT];
  if (surum > KURAL_SURUM) {
    snprintf(mesaj, sizeof mesaj, "Oyunu güncelle: bu maç daha yeni kurallarla (sürüm %lld) oynanıyor.",
             static_cast<long long>(surum));
    YerelMac_HataYaz(m, mesaj);
    return 0;
  }
  if (surum < KURAL_SURUM) {
    snprintf(mesaj, sizeof mesaj, "Bu maç eski kurallarla (sürüm %lld) sürüyor; bu oyun sürüm %d ile oynar.",
             static_cast<long long>(surum), KURAL_SURUM);
    YerelMac_HataYaz(m, mesaj);
    return 0;
  }
  if (boy != KURAL_DURUM_BOYUT) {
    YerelMac_HataYaz(m, "Oyunu güncelle: maçın biçimi bu oyunla uyuşmuyor.");
    return 0;
  }
  // Any seat in range is accepted here, not only the local one; the caller keeps the seat in
  // gorus_koltugu.
  if (strlen(hex) != 2 * static_cast<size_t>(KURAL_DURUM_BOYUT) || oyuncu < 0 || oyuncu >= m->koltuk_sayisi) {
    YerelMac_HataYaz(m, "Görüş bozuk.");
    return 0;
  }
  // High nibble first: "a5" becomes 0xA5. A bad digit returns with gorus partly written, so the
  // caller decodes into a scratch copy.
  uint8_t* bayt = reinterpret_cast<uint8_t*>(gorus);
  for (int i = 0; i < KURAL_DURUM_BOYUT; i++) {
    int yuksek = Js_Onaltilik(hex[2 * i]), dusuk = Js_Onaltilik(hex[2 * i + 1]);
    if (yuksek < 0 || dusuk < 0) {
      YerelMac_HataYaz(m, "Görüş bozuk.");
      return 0;
    }
    bayt[i] = static_cast<uint8_t>(yuksek << 4 | dusuk);
  }
  *koltuk = static_cast<int32_t>(oyuncu);
  return 1;
}

// Only digits, ASCII letters, space and colon pass; an empty text passes too.
static int durum_metni_gecerli(const char* s) {
  for (; *s; s++)
    if (!((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || *s == ' ' || *s == ':'))
      return 0;
  return 1;
}

// 1 when the event reaches the local seat: no "to", or the local number among its integers.
static int bize_mi(const YerelMac* m, const JsDeger* kime) {
  // Non-integer entries in the array are skipped; a non-array "to" is refused by the caller first.
  if (!kime) return 1;
  for (const JsDeger* d = kime->ilk; d; d = d->sonraki) {
    int64_t v;
    if (Js_Tam(d, &v) && v == m->koltuk_no[m->yerel_koltuk]) return 1;
  }
  return 0;
}

// The order of checks matters: a non-boolean "ok" is a broken answer, a false one carries the
// program's own error text (a missing text stores the default message). Every later check runs
// before the record changes, except that events are queued as they are read; yanit_oku removes
// them again on failure.
static int yanit_uygula(YerelMac* m, const JsDeger* kok) {
  const JsDeger* ok = Js_Al(kok, "ok");
  if (!ok || ok->tur != JS_MANTIK) {
    YerelMac_HataYaz(m, "Kural programının yanıtı bozuk.");
    return YEREL_BOZUK;
  }
  if (!ok->tamsayi) {
    YerelMac_HataYaz(m, Js_Metin(Js_Al(kok, "error")));
    return YEREL_REDDETTI;
  }
  const char* durum = Js_Metin(Js_Al(kok, "state"));
  if (!durum || !durum_metni_gecerli(durum)) {
    YerelMac_HataYaz(m, "Maçın durumu bozuk.");
    return YEREL_BOZUK;
  }
  char ad[16];
  // Views are keyed by the decimal wire number of the local seat: seat 2 looks up "2".
  snprintf(ad, sizeof ad, "%d", m->koltuk_no[m->yerel_koltuk]);
  // The decoded view waits on the heap: the record's own copy changes only at the end.
  KuralDurum* gorus = static_cast<KuralDurum*>(malloc(sizeof(KuralDurum)));
  if (!gorus) {
    YerelMac_HataYaz(m, "Bellek yok.");
    return YEREL_BOZUK;
  }
  int32_t gorus_koltugu = 0;
  int sonuc = YEREL_BOZUK;
  const JsDeger* bekleyen_dizi = Js_Al(kok, "waiting");
  const JsDeger* son = Js_Al(Js_Al(kok, "end"), "places");
  const JsDeger* olaylar = Js_Al(kok, "events");
  int64_t bekleyen = -1, saniye = 0;
  int32_t sira[YEREL_AZAMI_KOLTUK] = {};
  char* yeni_durum = nullptr;
  if (!YerelMac_GorusOku(m, Js_Al(Js_Al(kok, "views"), ad), gorus, &gorus_koltugu)) goto bitir;
  // The first element of "waiting", if any, is the seat to act; an empty array keeps bekleyen at
  // -1.
  if (!bekleyen_dizi || bekleyen_dizi->tur != JS_DIZI ||
      (bekleyen_dizi->ilk && !aralikta(bekleyen_dizi->ilk, 0, m->koltuk_sayisi - 1, &bekleyen)) ||
      !aralikta(Js_Al(kok, "seconds"), 0, 2147483647, &saniye)) {
    YerelMac_HataYaz(m, "Bekleyen koltuk okunamadı.");
    goto bitir;
  }
  // "end" must be present exactly when nobody is waiting.
  if ((son != nullptr) != (bekleyen_dizi->ilk == nullptr)) {
    YerelMac_HataYaz(m, "Maçın durumu tutarsız.");
    goto bitir;
  }
  if (son) {
    // Places must be a permutation of 1..koltuk_sayisi; the extra slot lets index koltuk_sayisi be
    // used. With 3 seats, 1,3,2 passes but 1,1,3 fails at the second 1.
    uint8_t kullanildi[YEREL_AZAMI_KOLTUK + 1] = {};
    for (int i = 0; i < m->koltuk_sayisi; i++) {
      char no[16];
      snprintf(no, sizeof no, "%d", m->koltuk_no[i]);
      int64_t yer;
      if (!aralikta(Js_Al(son, no), 1, m->koltuk_sayisi, &yer) || kullanildi[yer]) {
        YerelMac_HataYaz(m, "Maçın sonucu okunamadı.");
        goto bitir;
      }
      kullanildi[yer] = 1;
      sira[i] = static_cast<int32_t>(yer);
    }
  }
  if (!olaylar || olaylar->tur != JS_DIZI) {
    YerelMac_HataYaz(m, "Olaylar okunamadı.");
    goto bitir;
  }
  // Events for other seats are skipped without their "e" being checked.
  for (const JsDeger* o = olaylar->ilk; o; o = o->sonraki) {
    const JsDeger* kime = Js_Al(o, "to");
    if ((kime && kime->tur != JS_DIZI) || (bize_mi(m, kime) && !YerelMac_OlayEkle(m, Js_Al(o, "e")))) {
      YerelMac_HataYaz(m, "Olaylar okunamadı.");
      goto bitir;
    }
  }
  // The last step that can fail; everything after it only assigns, so the record is updated whole.
  yeni_durum = strdup(durum);
  if (!yeni_durum) {
    YerelMac_HataYaz(m, "Bellek yok.");
    goto bitir;
  }
  free(m->durum);
  m->durum = yeni_durum;
  m->gorus = *gorus;
  m->gorus_koltugu = gorus_koltugu;
  m->bekleyen = static_cast<int32_t>(bekleyen);
  m->saniye = static_cast<int32_t>(saniye);
  m->bitti = son ? 1 : 0;
  memcpy(m->sira, sira, sizeof sira);
  sonuc = YEREL_YENI;
bitir:
  free(gorus);
  return sonuc;
}

// The queue length and overflow flag are saved first; restoring them on failure drops every event
// this answer added.
int yanit_oku(YerelMac* m, const char* yanit) {
  // Events queued by a failed answer are dropped again: it is applied whole or not at all.
  int32_t olay_sayisi = m->olay_sayisi;
  uint8_t tasma = m->tasma;
  JsBelge belge = {};
  int sonuc;
  if (!yanit || !Js_Oku(&belge, yanit)) {
    YerelMac_HataYaz(m, "Kural programının yanıtı bozuk.");
    sonuc = YEREL_BOZUK;
  } else {
    sonuc = yanit_uygula(m, belge.kok);
  }
  Js_Birak(&belge);
  if (sonuc != YEREL_YENI) {
    m->olay_sayisi = olay_sayisi;
    m->tasma = tasma;
  }
  return sonuc;
}

static void istegi_kapat(YerelMac* m) {
  Surec_Kapat(m->surec);
  m->surec = nullptr;
  m->istek = YEREL_ISTEK_YOK;
}

static int sonraki_bot(const YerelMac* m, int i) {
  for (i++; i < m->koltuk_sayisi; i++)
    if (m->bot[i]) return i;
  return m->koltuk_sayisi;
}

// Polls once. Command and time-out answers pass straight through; a start or hand-over answer that
// is not YEREL_YENI becomes YEREL_BOZUK. After a good answer each remaining bot seat is handed
// over by its own "ayril" request, one per call, with YEREL_BEKLIYOR returned meanwhile; hazir is
// set only when none is left or the match has ended.
int YerelMac_Bak(YerelMac* m) {
  if (!m || !m->surec) return YEREL_BOSTA;
  int durum = Surec_Bak(m->surec);
  if (durum == SUREC_CALISIYOR) return YEREL_BEKLIYOR;
  int sonuc;
  if (durum == SUREC_BITTI) {
    sonuc = yanit_oku(m, Surec_Cikti(m->surec));
  } else {
    YerelMac_HataYaz(m, "Kural programı yanıt vermedi.");
    sonuc = YEREL_BOZUK;
  }
  int tur = m->istek;
  istegi_kapat(m);
  if (tur == YEREL_ISTEK_KOMUT || tur == YEREL_ISTEK_SURE) return sonuc;
  // A refused start or hand-over leaves no match to play.
  if (sonuc != YEREL_YENI) return YEREL_BOZUK;
  // The start answer does not advance the cursor, because YerelMac_Kur already set it to the first
  // bot; each hand-over answer moves it to the next bot.
  if (tur == YEREL_ISTEK_AYRIL) m->bot_imleci = sonraki_bot(m, m->bot_imleci);
  if (m->bot_imleci < m->koltuk_sayisi && !m->bitti) {
    char kuyruk[32];
    snprintf(kuyruk, sizeof kuyruk, ",\"seat\":%d", m->koltuk_no[m->bot_imleci]);
    return durumlu_gonder(m, YEREL_ISTEK_AYRIL, "ayril", kuyruk) ? YEREL_BEKLIYOR : YEREL_BOZUK;
  }
  m->hazir = 1;
  return YEREL_YENI;
}

void YerelMac_Birak(YerelMac* m) {
  if (!m) return;
  if (m->surec) istegi_kapat(m);
  // durum is set to null after freeing, so a later call does not free it again.
  free(m->durum);
  m->durum = nullptr;
}
