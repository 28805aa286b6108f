// The game's compact JSON reader: one pass, values and strings in 64 KiB
// arena blocks, strict syntax, exact 64-bit integers.
#include "game/table/remote/json/js.h"

#include <cstdlib>
#include <cstring>

// Data bytes in a normal block.
static constexpr uint64_t BLOK_VERI = 65536;
// Every value takes a fixed 64-byte slot, so allocations stay multiples of 32 as ayir expects.
static constexpr uint64_t DEGER_YUVASI = 64;
// String allocations are rounded up to this many bytes.
static constexpr uint64_t METIN_HIZASI = 32;
static_assert(sizeof(JsDeger) <= DEGER_YUVASI, "a value must fit its arena slot");

// Header before each arena block. Blocks link newest to oldest through onceki, and Js_Birak frees
// them along that chain.
struct JsBlok {
  JsBlok* onceki;
  uint64_t kullanilan;
  uint64_t kapasite;
  uint64_t bos;  // keeps the data area 32-byte aligned
  // data area follows
};

// The data area starts right after the 32-byte header.
static char* blok_veri(JsBlok* b) { return (char*)(b + 1); }

// Takes `boyut` bytes (a multiple of 32) from the newest block, or from a
// new one; a need beyond a normal block gets a block of exactly its size.
static void* ayir(JsBelge* belge, uint64_t boyut) {
  JsBlok* b = belge->blok;
  // Only the newest block is tried; leftover room in older blocks is never used again. A failed
  // malloc returns null and leaves the chain unchanged.
  if (!b || b->kapasite - b->kullanilan < boyut) {
    // Example: a 100000-byte string gets a block of exactly 100000 bytes, which has no room left,
    // so the next value opens a fresh 64 KiB block.
    uint64_t kapasite = boyut > BLOK_VERI ? boyut : BLOK_VERI;
    JsBlok* yeni = (JsBlok*)malloc(sizeof(JsBlok) + kapasite);
    if (!yeni) return nullptr;
    yeni->onceki = b;
    yeni->kullanilan = 0;
    yeni->kapasite = kapasite;
    belge->blok = b = yeni;
  }
  void* p = blok_veri(b) + b->kullanilan;
  b->kullanilan += boyut;
  return p;
}

static JsDeger* deger_yap(JsBelge* belge, int tur) {
  JsDeger* d = (JsDeger*)ayir(belge, DEGER_YUVASI);
  if (!d) return nullptr;
  // Zeroing leaves ad, sonraki, ilk and the payload empty until the caller fills them.
  memset(d, 0, sizeof(*d));
  d->tur = tur;
  return d;
}

// Parse cursor: the input position, the document that receives the allocations and the current
// container depth.
struct Okuyucu {
  const char* p;
  JsBelge* belge;
  int derinlik;
};

// Only the four JSON whitespace characters are skipped.
static void bosluk_atla(Okuyucu* o) {
  while (*o->p == ' ' || *o->p == '\t' || *o->p == '\n' || *o->p == '\r') o->p++;
}

int Js_Onaltilik(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits after "\u"; -1 when one is invalid.
static long dort_hane(const char* p) {
  long v = 0;
  for (int i = 0; i < 4; i++) {
    int h = Js_Onaltilik(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Writes a code point as 1 to 4 UTF-8 bytes and returns the position after them. Callers reach at
// most 0x10FFFF, the top of a surrogate pair.
static char* utf8_yaz(char* q, unsigned long kod) {
  if (kod < 0x80) {
    *q++ = (char)kod;
  } else if (kod < 0x800) {
    *q++ = (char)(0xC0 | (kod >> 6));
    *q++ = (char)(0x80 | (kod & 0x3F));
  } else if (kod < 0x10000) {
    *q++ = (char)(0xE0 | (kod >> 12));
    *q++ = (char)(0x80 | ((kod >> 6) & 0x3F));
    *q++ = (char)(0x80 | (kod & 0x3F));
  } else {
    *q++ = (char)(0xF0 | (kod >> 18));
    *q++ = (char)(0x80 | ((kod >> 12) & 0x3F));
    *q++ = (char)(0x80 | ((kod >> 6) & 0x3F));
    *q++ = (char)(0x80 | (kod & 0x3F));
  }
  return q;
}

// Reads a string; the cursor stands after its opening quote. Null on failure.
static const char* metin_oku(Okuyucu* o) {
  const char* p = o->p;
  // Pre-scan for the size: decoding never makes a string longer than its raw form.
  const char* son = p;
  // kacis records that any backslash was seen; denetim records any raw byte below 32.
  bool kacis = false, denetim = false;
  while (*son != '"') {
    unsigned char c = (unsigned char)*son;
    if (c == 0) return nullptr;
    if (c < 32) denetim = true;
    // A backslash skips the next byte, so an escaped quote does not end the scan; input that ends
    // after a backslash fails.
    if (c == '\\') {
      kacis = true;
      son++;
      if (*son == 0) return nullptr;
    }
    son++;
  }
  uint64_t ham = (uint64_t)(son - p);
  // Example: 40 raw bytes plus the terminator need 41, rounded up to 64.
  uint64_t gerek = (ham + 1 + METIN_HIZASI - 1) / METIN_HIZASI * METIN_HIZASI;
  char* bas = (char*)ayir(o->belge, gerek);
  if (!bas) return nullptr;
  // Most strings hold no escape: copied whole.
  if (!kacis) {
    // Raw control characters are rejected, as strict JSON requires.
    if (denetim) return nullptr;
    memcpy(bas, p, ham);
    bas[ham] = 0;
    o->p = son + 1;
    return bas;
  }
  char* q = bas;
  while (*p != '"') {
    unsigned char c = (unsigned char)*p;
    if (c < 32) return nullptr;
    if (c != '\\') {
      *q++ = (char)c;
      p++;
      continue;
    }
    p++;
    char e = *p++;
    switch (e) {
      case '"': *q++ = '"'; break;
      case '\\': *q++ = '\\'; break;
      case '/': *q++ = '/'; break;
      case 'b': *q++ = '\b'; break;
      case 'f': *q++ = '\f'; break;
      case 'n': *q++ = '\n'; break;
      case 'r': *q++ = '\r'; break;
      case 't': *q++ = '\t'; break;
      case 'u': {
        long kod = dort_hane(p);
        if (kod < 0) return nullptr;
        p += 4;
        if (kod == 0 || (kod >= 0xDC00 && kod <= 0xDFFF)) {
          *q++ = '?';
        } else if (kod >= 0xD800 && kod <= 0xDBFF) {
          long alt = (p[0] == '\\' && p[1] == 'u') ? dort_hane(p + 2) : -1;
          if (alt >= 0xDC00 && alt <= 0xDFFF) {
            q = utf8_yaz(q, 0x10000 + (((unsigned long)kod - 0xD800) << 10) + ((unsigned long)alt - 0xDC00));
            p += 6;
          } else {
            *q++ = '?';
          }
        } else {
          q = utf8_yaz(q, (unsigned long)kod);
        }
        break;
      }
      // Any other escape letter fails the whole read.
      default: return nullptr;
    }
  }
  *q = 0;
  o->p = p + 1;
  return bas;
}

// Parses a number in place, keeping only its integer part in tamsayi and setting tam only for
// exact integers; returns 0 on bad syntax.
static int sayi_oku(Okuyucu* o, JsDeger* d) {
  const char* p = o->p;
  int eksi = 0;
  if (*p == '-') {
    eksi = 1;
    p++;
  }
  if (*p < '0' || *p > '9') return 0;
  // The magnitude is gathered as unsigned so INT64_MIN stays exact.
  uint64_t mutlak = 0, sinir = eksi ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  int tasti = 0;
  // A leading zero must stand alone: 0 reads, 012 fails.
  if (*p == '0') {
    p++;
    if (*p >= '0' && *p <= '9') return 0;
  } else {
    while (*p >= '0' && *p <= '9') {
      unsigned h = (unsigned)(*p - '0');
      // The bound is checked before multiplying. Once it trips, later digits are still consumed
      // but mutlak stops growing. For example, 9223372036854775808 overflows, while
      // -9223372036854775808 just fits.
      if (mutlak > (sinir - h) / 10) tasti = 1;
      else mutlak = mutlak * 10 + h;
      p++;
    }
  }
  // A fraction or exponent is validated but not converted, so 1.5e3 keeps 1 with tam = 0.
  int kesirli = 0;
  if (*p == '.') {
    p++;
    if (*p < '0' || *p > '9') return 0;
    while (*p >= '0' && *p <= '9') p++;
    kesirli = 1;
  }
  if (*p == 'e' || *p == 'E') {
    p++;
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return 0;
    while (*p >= '0' && *p <= '9') p++;
    kesirli = 1;
  }
  // Unsigned negation wraps to the two's-complement pattern, so a magnitude of 2^63 with a minus
  // sign becomes INT64_MIN.
  d->tamsayi = eksi ? (int64_t)(0 - mutlak) : (int64_t)mutlak;
  d->tam = !kesirli && !tasti;
  o->p = p;
  return 1;
}

static JsDeger* deger_oku(Okuyucu* o);

static JsDeger* kap_oku(Okuyucu* o, int nesne) {
  // Each nested container adds one to the depth. Past JS_AZAMI_DERINLIK the read fails, which
  // bounds the recursion between deger_oku and kap_oku.
  if (++o->derinlik > JS_AZAMI_DERINLIK) return nullptr;
  JsDeger* kap = deger_yap(o->belge, nesne ? JS_NESNE : JS_DIZI);
  if (!kap) return nullptr;
  char kapanis = nesne ? '}' : ']';
  o->p++;
  bosluk_atla(o);
  if (*o->p == kapanis) {
    o->p++;
    o->derinlik--;
    return kap;
  }
  JsDeger* son = nullptr;
  for (;;) {
    // Member names go through the same string reader. Duplicate names are all kept in order, and
    // Js_Al returns the first.
    const char* ad = nullptr;
    if (nesne) {
      if (*o->p != '"') return nullptr;
      o->p++;
      ad = metin_oku(o);
      if (!ad) return nullptr;
      bosluk_atla(o);
      if (*o->p != ':') return nullptr;
      o->p++;
    }
    JsDeger* d = deger_oku(o);
    if (!d) return nullptr;
    d->ad = ad;
    // Appending through the last member keeps source order.
    if (son) son->sonraki = d;
    else kap->ilk = d;
    son = d;
    bosluk_atla(o);
    // A trailing comma fails, because the loop then needs a name quote or a value and finds the
    // closing bracket.
    if (*o->p == ',') {
      o->p++;
      continue;
    }
    if (*o->p != kapanis) return nullptr;
    o->p++;
    o->derinlik--;
    return kap;
  }
}

// One value with the whitespace before it.
static JsDeger* deger_oku(Okuyucu* o) {
  bosluk_atla(o);
  char c = *o->p;
  if (c == '{' || c == '[') return kap_oku(o, c == '{');
  if (c == '"') {
    JsDeger* d = deger_yap(o->belge, JS_METIN);
    if (!d) return nullptr;
    o->p++;
    d->metin = metin_oku(o);
    return d->metin ? d : nullptr;
  }
  // Keywords match by prefix only: in "trueX" true is read and the X is left for the caller, which
  // then fails on it.
  if ((c == 't' && strncmp(o->p, "true", 4) == 0) || (c == 'f' && strncmp(o->p, "false", 5) == 0)) {
    JsDeger* d = deger_yap(o->belge, JS_MANTIK);
    if (!d) return nullptr;
    d->tamsayi = c == 't';
    o->p += c == 't' ? 4 : 5;
    return d;
  }
  if (c == 'n' && strncmp(o->p, "null", 4) == 0) {
    o->p += 4;
    return deger_yap(o->belge, JS_NULL);
  }
  // Anything else is tried as a number.
  JsDeger* d = deger_yap(o->belge, JS_SAYI);
  if (!d) return nullptr;
  return sayi_oku(o, d) ? d : nullptr;
}

// Frees every block, newest first, and empties the document for reuse; every value and string
// taken from it becomes invalid.
void Js_Birak(JsBelge* belge) {
  if (!belge) return;
  JsBlok* b = belge->blok;
  while (b) {
    JsBlok* onceki = b->onceki;
    free(b);
    b = onceki;
  }
  belge->blok = nullptr;
  belge->kok = nullptr;
}

// Any earlier tree is released first, even when the new text is null. The result is 1, with kok
// set, only when one value and its trailing whitespace use up the whole text; on failure the
// document is left empty.
int Js_Oku(JsBelge* belge, const char* metin) {
  if (!belge) return 0;
  Js_Birak(belge);
  if (!metin) return 0;
  Okuyucu o{metin, belge, 0};
  JsDeger* kok = deger_oku(&o);
  if (kok) bosluk_atla(&o);
  if (!kok || *o.p != 0) {
    Js_Birak(belge);
    return 0;
  }
  belge->kok = kok;
  return 1;
}

// Searches the object's members in source order and returns the first match; returns null for a
// non-object or a null name.
const JsDeger* Js_Al(const JsDeger* d, const char* ad) {
  if (!d || !ad || d->tur != JS_NESNE) return nullptr;
  for (const JsDeger* u = d->ilk; u; u = u->sonraki)
    if (u->ad && strcmp(u->ad, ad) == 0) return u;
  return nullptr;
}

const char* Js_Metin(const JsDeger* d) { return d && d->tur == JS_METIN ? d->metin : nullptr; }

// Only exact integers succeed; a fraction, an exponent or an overflow returns 0 and leaves cikti
// untouched.
int Js_Tam(const JsDeger* d, int64_t* cikti) {
  if (!d || d->tur != JS_SAYI || !d->tam) return 0;
  if (cikti) *cikti = d->tamsayi;
  return 1;
}

// True for true and for any number whose integer part is nonzero; 0.5 counts as false, since only
// the integer part is kept.
int Js_Dogru(const JsDeger* d) {
  return d && (d->tur == JS_MANTIK || d->tur == JS_SAYI) && d->tamsayi != 0;
}
