// The hex tile map text reader, the hex neighbourhood, the variation hash and
// the cover objects.

#include "game/table/karo/karo_harita.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Links one character of a ground row to the ground kind and height level that zemin_satiri copies
// into the cell.
struct ZeminHarfi {
    char harf;
    uint8_t zemin;
    uint8_t yukseklik;
};

// '.' gives kind 0 (ZEMIN_YOK, no cell) and '~' gives water. Several letters share a kind at
// different heights: 'c', 'g' and 'h' are kind 3 at heights 1, 2 and 3. zemin_harfi searches this
// table in order, and any character that is not in it fails the whole row.
const ZeminHarfi ZEMIN_HARFLERI[] = {
    {'.', 0, 0}, {'~', 1, 0}, {'s', 2, 1}, {'c', 3, 1},
    {'g', 3, 2}, {'h', 3, 3}, {'k', 4, 2}, {'K', 4, 3},
};

// Pairs the word written in a "yol" line with the value stored in YolKaresi::tur.
struct KareTuru {
    const char* ad;
    int32_t deger;
};

// Searched in this order; 21 (an unopened square) is never written in a map.
const KareTuru TURLER[] = {
    {"BASLA", 0}, {"ALTIN", 1}, {"KART", 2}, {"KARSILASMA", 3}, {"DUKKAN", 4},
    {"SIGINAK", 5}, {"TUZAK", 6}, {"OLAY", 7}, {"PAZAR", 8}, {"TAPINAK", 9},
    {"KOPRU", 10}, {"KAPI", 11}, {"ZOR_KARSILASMA", 12}, {"HAZINE", 13},
    {"SERT_TUZAK", 14}, {"SUNAK", 15}, {"KAYNAK", 16}, {"KAYIP_TUCCAR", 17},
    {"LANETLI", 18}, {"BEKCI", 19}, {"ESIK", 20}, {"BOS", 22}, {"MERKEZ", 23},
};

// An object's kind is its position in this list. ortu_nesneleri and salla in karo_kare.cpp use
// these positions as bare numbers (3 cam, 4 cam_kucuk, 5 kayalar, 7 cali, 8 kaya), so reordering
// the list changes what they place or sway.
const char* const NESNE_ADLARI[KARO_NESNE_TURU] = {
    "fener", "iskele", "batik", "cam", "cam_kucuk", "kayalar", "harabe", "cali", "kaya",
};

// A name's position here is the slot it fills in figur_karesi.
const char* const FIGUR_ADLARI[KARO_FIGUR_SAYISI] = {"korsan", "dev", "demirci", "avci"};

// Row and column steps for directions 0..5, one table per column parity. Going upper right (1)
// from even column (5,2) gives (5,3), while from odd column (5,3) it gives (4,4), because odd
// columns sit half a cell higher.
const int32_t CIFT[6][2] = {{-1, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};
const int32_t TEK[6][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 0}, {0, -1}, {-1, -1}};

struct Kayma {
    float x, y;
};
// Object offsets of a cover cluster, by cluster size (1..3) and position.
const Kayma KUME[4][3] = {
    {},
    {{0.0f, 0.0f}},
    {{-0.14f, 0.05f}, {0.13f, -0.06f}},
    {{-0.16f, 0.07f}, {0.15f, 0.08f}, {0.01f, -0.09f}},
};

// A physical line longer than SATIR_SINIRI characters is an error, and the reader's buffer holds
// one extra byte for the terminator. Words past KELIME_SINIRI are dropped without an error.
enum { SATIR_SINIRI = 255, KELIME_SINIRI = 8 };

int hata_yaz(KaroHarita* h, int satir_no, const char* mesaj) {
    snprintf(h->hata, sizeof h->hata, "%d. satır: %s", satir_no, mesaj);
    return 0;
}

int bosluk(char c) { return c == ' ' || c == '\t'; }

// Splits a line into at most KELIME_SINIRI words at blanks and tabs; the
// words point into the line copy, which is cut at their ends.
int kelimelere_bol(char* satir, char* kelime[KELIME_SINIRI]) {
    // Once KELIME_SINIRI words are taken, the rest of the line is ignored.
    int n = 0;
    char* p = satir;
    while (*p) {
        while (bosluk(*p)) ++p;
        if (!*p) break;
        if (n == KELIME_SINIRI) break;
        kelime[n++] = p;
        while (*p && !bosluk(*p)) ++p;
        // Writing the terminator over the blank after each word makes every kelime entry a
        // separate string. This changes the caller's buffer.
        if (*p) *p++ = 0;
    }
    return n;
}

// A whole word holding a 32-bit integer with an optional sign.
int tamsayi_oku(const char* s, int32_t* out) {
    // "+12" gives 12. A lone sign fails at the empty check, and any non-digit fails the word.
    int eksi = 0;
    if (*s == '-' || *s == '+') eksi = *s++ == '-';
    if (!*s) return 0;
    int64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return 0;
        v = v * 10 + (*s - '0');
        // Stopping at 2147483648 keeps v small on long digit strings and still admits
        // "-2147483648". The unsigned form of that value is then rejected by the check after the
        // sign.
        if (v > 2147483648LL) return 0;
    }
    if (eksi) v = -v;
    if (v > 2147483647LL) return 0;
    *out = (int32_t)v;
    return 1;
}

// Digits with at most one '.', at least one digit, built digit by digit in
// single precision so every reader of a map gets the same value.
int olcek_oku(const char* s, float* out) {
    // "1.5" traces as v = 1, then 1 + 5 * 0.1f = 1.5. Each further fractional digit weighs a tenth
    // of the one before. ".5" is accepted, a sign is not, and "." alone fails because it has no
    // digit.
    float v = 0.0f, carpan = 0.1f;
    int nokta = 0, rakam = 0;
    for (; *s; ++s) {
        if (*s == '.') {
            if (nokta++) return 0;
        } else if (*s >= '0' && *s <= '9') {
            ++rakam;
            if (nokta) {
                v += (float)(*s - '0') * carpan;
                carpan *= 0.1f;
            } else {
                v = v * 10.0f + (float)(*s - '0');
            }
        } else {
            return 0;
        }
    }
    // The accepted range is above 0 and up to 10: "0" and "10.01" fail, while "10.0" passes.
    if (!rakam || !(v > 0.0f) || v > 10.0f) return 0;
    *out = v;
    return 1;
}

// Gives the index of the exact, case-sensitive match, or -1.
int ad_ara(const char* const* adlar, int n, const char* ad) {
    for (int i = 0; i < n; ++i)
        if (strcmp(adlar[i], ad) == 0) return i;
    return -1;
}

// Linear search; only the table's names match.
int kare_turu_ara(const char* ad, int32_t* deger) {
    for (const KareTuru& t : TURLER)
        if (strcmp(t.ad, ad) == 0) {
            *deger = t.deger;
            return 1;
        }
    return 0;
}

const ZeminHarfi* zemin_harfi(char c) {
    for (const ZeminHarfi& z : ZEMIN_HARFLERI)
        if (z.harf == c) return &z;
    return nullptr;
}

// No bounds check. The row stride is KARO_EN_COK_SUTUN, not h->sutun, so (2,5) is element 2*64+5 =
// 133 whatever the map's width. Callers keep r and q inside the grid.
KaroHucre* hucre_yeri(KaroHarita* h, int32_t r, int32_t q) {
    return &h->hucre[r * KARO_EN_COK_SUTUN + q];
}

// Scans every path square, so each cover cell costs one pass over the path.
int yolun_karesi_mi(const KaroHarita* h, int32_t r, int32_t q) {
    for (int32_t i = 0; i < h->kare_sayisi; ++i)
        if (h->kare[i].r == r && h->kare[i].q == q) return 1;
    return 0;
}

// Like hata_yaz it returns 0, but it names the cell instead of a line.
int hucre_hata(KaroHarita* h, int32_t r, int32_t q, const char* mesaj) {
    snprintf(h->hata, sizeof h->hata, "%s (r %d, q %d)", mesaj, r, q);
    return 0;
}

// The cover objects of one cell; every variation comes from the hash of the
// cell and a salt, so the same text always gives the same world.
int ortu_nesneleri(KaroHarita* h, int32_t r, int32_t q, const KaroHucre& c) {
    // Salt 1 picks the cluster size, 10+i the kind and 40+i the scale. ortu_ekle uses 20+i and
    // 30+i for the offsets, so with at most three members the salts never collide.
    auto H = [&](uint32_t s) { return KaroHarita_Karma((uint32_t)r, (uint32_t)q, s); };
    auto u = [&](uint32_t s) { return KaroHarita_Kesir(H(s)); };
    // 'a' gives 2 or 3 objects. A member whose fraction is under 0.6 becomes kind 3 with scale
    // 0.62..0.80, otherwise kind 4 with scale 0.85..1.0.
    if (c.ortu == 'a') {
        int32_t n = 2 + (int32_t)(H(1) & 1);
        for (int32_t i = 0; i < n; ++i) {
            int ok = u(10 + i) < 0.6f
                         ? ortu_ekle(h, r, q, 3, 0.62f + (0.80f - 0.62f) * u(40 + i), n, i)
                         : ortu_ekle(h, r, q, 4, 0.85f + (1.0f - 0.85f) * u(40 + i), n, i);
            if (!ok) return 0;
        }
        return 1;
    }
    // 'c' gives 1 or 2 objects of kind 7 with scale 0.8..1.0.
    if (c.ortu == 'c') {
        int32_t n = 1 + (int32_t)(H(1) & 1);
        for (int32_t i = 0; i < n; ++i)
            if (!ortu_ekle(h, r, q, 7, 0.8f + (1.0f - 0.8f) * u(40 + i), n, i)) return 0;
        return 1;
    }
    // ortu_satiri stores only 'a', 'c' or 'k', so only 'k' reaches here. It gives one kind 5 on
    // water, otherwise one kind 8.
    if (c.zemin == ZEMIN_SU) return ortu_ekle(h, r, q, 5, 0.7f + (0.95f - 0.7f) * u(40), 1, 0);
    return ortu_ekle(h, r, q, 8, 0.85f + (1.15f - 0.85f) * u(40), 1, 0);
}

// Checks over the whole map once every line was read (reported at line 0),
// then the cover objects (reported with their cell).
int haritayi_denetle(KaroHarita* h) {
    // KaroHarita_Hucre returns zero outside the grid, so coordinates beyond the rows and columns
    // also fail as "off the board".
    for (int32_t i = 0; i < h->kare_sayisi; ++i)
        if (KaroHarita_Hucre(h, h->kare[i].r, h->kare[i].q).zemin == ZEMIN_YOK)
            return hata_yaz(h, 0, "yol karesi tahtanın dışında");
    for (int32_t i = 0; i < h->nesne_sayisi; ++i)
        if (KaroHarita_Hucre(h, h->nesne[i].r, h->nesne[i].q).zemin == ZEMIN_YOK)
            return hata_yaz(h, 0, "nesne tahtanın dışında");
    // Only the upper bound is checked here, because negatives were refused when read. The default
    // -1 passes as "not given".
    for (int32_t f = 0; f < KARO_FIGUR_SAYISI; ++f)
        if (h->figur_karesi[f] >= h->kare_sayisi) return hata_yaz(h, 0, "figürün karesi yolda yok");
    // Cover objects are appended after the named ones, in row order then column order.
    for (int32_t r = 0; r < h->satir; ++r)
        for (int32_t q = 0; q < h->sutun; ++q) {
            KaroHucre c = *hucre_yeri(h, r, q);
            if (!c.ortu) continue;
            if (c.zemin == ZEMIN_YOK) return hucre_hata(h, r, q, "örtü tahtanın dışında");
            if (c.zemin == ZEMIN_SU && c.ortu != 'k') return hucre_hata(h, r, q, "örtü suda (suda yalnız k)");
            if (yolun_karesi_mi(h, r, q)) return hucre_hata(h, r, q, "örtü yolun karesinde");
            // Stops at the first failure. The objects added so far stay in the record, and hata is
            // set.
            if (!ortu_nesneleri(h, r, q, c)) return 0;
        }
    return 1;
}

enum Blok { BLOK_YOK, BLOK_ZEMIN, BLOK_ORTU };

// Reader state carried from line to line: the open block, whether ground was closed, whether a
// cover block was opened, and how many cover rows were read.
struct Okuyucu {
    KaroHarita* h;
    Blok blok = BLOK_YOK;
    int zemin_tamam = 0;
    int ortu_goruldu = 0;
    int32_t ortu_satiri = 0;
};

// One line outside a block: a keyword line. Returns the message or null.
const char* anahtar_satiri(Okuyucu* o, char* satir) {
    KaroHarita* h = o->h;
    char* k[KELIME_SINIRI];
    int n = kelimelere_bol(satir, k);
    if (n == 0) return "bilinmeyen satır";
    // Words after "zemin" or "ortu" are ignored.
    if (strcmp(k[0], "zemin") == 0) {
        if (o->zemin_tamam) return "ikinci zemin";
        o->blok = BLOK_ZEMIN;
        return nullptr;
    }
    if (strcmp(k[0], "ortu") == 0) {
        // Cover needs a closed ground block, because the row count and the width come from it.
        if (!o->zemin_tamam) return "örtü zeminden önce";
        if (o->ortu_goruldu) return "ikinci örtü";
        o->ortu_goruldu = 1;
        o->blok = BLOK_ORTU;
        return nullptr;
    }
    if (strcmp(k[0], "yol") == 0) {
        YolKaresi y{};
        // Words after the fourth are ignored. Squares are appended in file order, so a square's
        // index is its step along the path that figures walk.
        if (n < 4 || !tamsayi_oku(k[1], &y.r) || !tamsayi_oku(k[2], &y.q)) return "yol: <r> <q> <TÜR>";
        if (!kare_turu_ara(k[3], &y.tur)) return "bilinmeyen kare türü";
        if (h->kare_sayisi >= KARO_EN_COK_KARE) return "çok kare";
        h->kare[h->kare_sayisi++] = y;
        return nullptr;
    }
    if (strcmp(k[0], "nesne") == 0) {
        HaritaNesnesi ns{};
        if (n < 4 || !tamsayi_oku(k[2], &ns.r) || !tamsayi_oku(k[3], &ns.q))
            return "nesne: <AD> <r> <q> [ölçek]";
        ns.tur = ad_ara(NESNE_ADLARI, KARO_NESNE_TURU, k[1]);
        if (ns.tur < 0) return "bilinmeyen nesne";
        // A missing scale reads as "1", which gives 1.0. The offsets stay 0 from the value
        // initialisation.
        if (!olcek_oku(n >= 5 ? k[4] : "1", &ns.olcek)) return "ölçek 0'dan büyük, en çok 10 olmalı";
        if (h->nesne_sayisi >= KARO_EN_COK_NESNE) return "çok nesne";
        h->nesne[h->nesne_sayisi++] = ns;
        return nullptr;
    }
    if (strcmp(k[0], "figur") == 0) {
        // A figure may be named again, and the last line wins. The upper bound against kare_sayisi
        // is checked only in haritayi_denetle, because "yol" lines may come later.
        int32_t kare = 0;
        if (n < 3 || !tamsayi_oku(k[2], &kare)) return "figur: <AD> <kare>";
        int f = ad_ara(FIGUR_ADLARI, KARO_FIGUR_SAYISI, k[1]);
        if (f < 0) return "bilinmeyen figür";
        if (kare < 0) return "figürün karesi eksi olamaz";
        h->figur_karesi[f] = kare;
        return nullptr;
    }
    return "bilinmeyen satır";
}

const char* zemin_satiri(Okuyucu* o, const char* satir, int32_t uzunluk) {
    KaroHarita* h = o->h;
    // "son" must be the whole trimmed line.
    if (strcmp(satir, "son") == 0) {
        if (h->satir == 0) return "zemin boş";
        o->blok = BLOK_YOK;
        o->zemin_tamam = 1;
        return nullptr;
    }
    if (h->satir >= KARO_EN_COK_SATIR) return "zeminde çok satır";
    // The first row fixes the width, and every later row must match it.
    if (h->satir == 0) {
        if (uzunluk > KARO_EN_COK_SUTUN) return "zeminde çok sütun";
        h->sutun = uzunluk;
    } else if (uzunluk != h->sutun) {
        return "zeminin satırları aynı uzunlukta değil";
    }
    int32_t r = h->satir;
    for (int32_t q = 0; q < uzunluk; ++q) {
        const ZeminHarfi* z = zemin_harfi(satir[q]);
        if (!z) return "bilinmeyen zemin harfi";
        *hucre_yeri(h, r, q) = KaroHucre{z->zemin, z->yukseklik, 0};
    }
    h->satir = r + 1;
    return nullptr;
}

const char* ortu_satiri(Okuyucu* o, const char* satir, int32_t uzunluk) {
    KaroHarita* h = o->h;
    if (strcmp(satir, "son") == 0) {
        // The cover block must have exactly as many rows as the ground.
        if (o->ortu_satiri < h->satir) return "örtünün satırları zeminden az";
        o->blok = BLOK_YOK;
        return nullptr;
    }
    if (o->ortu_satiri >= h->satir) return "örtüde zeminden çok satır";
    if (uzunluk != h->sutun) return "örtünün satırı zeminle aynı uzunlukta değil";
    for (int32_t q = 0; q < uzunluk; ++q) {
        char c = satir[q];
        if (c != '.' && c != 'a' && c != 'c' && c != 'k') return "bilinmeyen örtü harfi";
        hucre_yeri(h, o->ortu_satiri, q)->ortu = c == '.' ? 0 : (uint8_t)c;
    }
    ++o->ortu_satiri;
    return nullptr;
}

}  // namespace

int KaroHarita_Oku(KaroHarita* h, const char* metin) {
    // The record is cleared and the figures are reset before any check, so even a failed read
    // leaves a cleared record with only hata set.
    memset(h, 0, sizeof *h);
    for (int32_t& f : h->figur_karesi) f = -1;
    if (!metin) return hata_yaz(h, 0, "metin yok");
    if (!*metin) return hata_yaz(h, 0, "zemin yok");

    Okuyucu o{h};
    int satir_no = 0;
    const char* p = metin;
    char satir[SATIR_SINIRI + 1];
    while (*p) {
        const char* bas = p;
        while (*p && *p != '\r' && *p != '\n') ++p;
        size_t uzunluk = (size_t)(p - bas);
        if (*p == '\r') {
            ++p;
            if (*p == '\n') ++p;  // CR LF is one break
        } else if (*p == '\n') {
            ++p;
        }
        // Every physical line is counted, blank and comment lines too, so messages match the
        // text's own line numbers.
        ++satir_no;
        // The length is checked before trimming, so trailing blanks count towards the limit.
        if (uzunluk > SATIR_SINIRI) return hata_yaz(h, satir_no, "satır çok uzun");
        while (uzunluk > 0 && bosluk(bas[uzunluk - 1])) --uzunluk;
        // Only a '#' in the first column starts a comment, and it is skipped inside a block as
        // well.
        if (uzunluk == 0 || bas[0] == '#') continue;
        // The line is copied because metin is const and kelimelere_bol writes terminators into its
        // input.
        memcpy(satir, bas, uzunluk);
        satir[uzunluk] = 0;

        const char* mesaj = nullptr;
        switch (o.blok) {
        case BLOK_YOK: mesaj = anahtar_satiri(&o, satir); break;
        case BLOK_ZEMIN: mesaj = zemin_satiri(&o, satir, (int32_t)uzunluk); break;
        case BLOK_ORTU: mesaj = ortu_satiri(&o, satir, (int32_t)uzunluk); break;
        }
        if (mesaj) return hata_yaz(h, satir_no, mesaj);
    }
    if (o.blok == BLOK_ZEMIN) return hata_yaz(h, satir_no, "zemin \"son\" ile bitmedi");
    if (o.blok == BLOK_ORTU) return hata_yaz(h, satir_no, "örtü \"son\" ile bitmedi");
    if (!o.zemin_tamam) return hata_yaz(h, satir_no, "zemin yok");
    // The whole-map checks run only after the last line, so "yol", "nesne" and "figur" lines may
    // stand before or after the blocks.
    return haritayi_denetle(h);
}

KaroHucre KaroHarita_Hucre(const KaroHarita* h, int32_t r, int32_t q) {
    if (r < 0 || r >= h->satir || q < 0 || q >= h->sutun) return KaroHucre{0, 0, 0};
    return h->hucre[r * KARO_EN_COK_SUTUN + q];
}

KaroKonum KaroHarita_Komsu(int32_t r, int32_t q, int32_t yon) {
    // Parity comes from q & 1, so with two's complement a negative odd column also uses TEK.
    const int32_t(*t)[2] = (q & 1) ? TEK : CIFT;
    // Directions wrap both ways: -1 becomes 5 and 7 becomes 1.
    yon = ((yon % 6) + 6) % 6;
    return KaroKonum{r + t[yon][0], q + t[yon][1]};
}

int32_t KaroHarita_Yon(int32_t r1, int32_t q1, int32_t r2, int32_t q2) {
    // Returns -1 for the same cell and for any cell that is not adjacent.
    for (int32_t d = 0; d < 6; ++d) {
        KaroKonum k = KaroHarita_Komsu(r1, q1, d);
        if (k.r == r2 && k.q == q2) return d;
    }
    return -1;
}

void KaroHarita_MotorHucre(const KaroHarita* h, int32_t r, int32_t q, int32_t hucre[3]) {
    // Reverses the row order: with 10 rows, r 0 becomes 9 and r 9 becomes 0.
    hucre[0] = h->satir - 1 - r;
    hucre[1] = q;
    hucre[2] = 0;
}

const char* KaroHarita_NesneAdi(int32_t tur) {
    return tur >= 0 && tur < KARO_NESNE_TURU ? NESNE_ADLARI[tur] : nullptr;
}

// Unsigned multiplication wraps in a defined way, so the same inputs give the same value
// everywhere. Negative r and q enter through the cast.
uint32_t KaroHarita_Karma(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = (a * 73856093u) ^ (b * 19349663u) ^ (c * 83492791u);
    h ^= h >> 13;
    h *= 1540483477u;
    return h ^ (h >> 15);
}

// Only the low 16 bits count: 0 gives 0.0 and 0xFFFF gives 1.0, both ends included.
float KaroHarita_Kesir(uint32_t karma) { return (float)(karma & 0xFFFFu) / 65535.0f; }

int ortu_ekle(KaroHarita* h, int32_t r, int32_t q, int32_t tur, float olcek, int32_t kume, int32_t sira) {
    if (h->nesne_sayisi >= KARO_EN_COK_NESNE) return hucre_hata(h, r, q, "çok nesne (örtüyle)");
    // A cluster size or position outside KUME falls back to a single object at the centre instead
    // of indexing past the table.
    if (kume < 1 || kume > 3 || sira < 0 || sira >= kume) kume = 1, sira = 0;
    auto u = [&](uint32_t s) { return KaroHarita_Kesir(KaroHarita_Karma((uint32_t)r, (uint32_t)q, s)); };
    HaritaNesnesi& n = h->nesne[h->nesne_sayisi++];
    n.tur = tur;
    n.r = r;
    n.q = q;
    n.olcek = olcek;
    // The fraction shifted by -0.5 jitters x by up to ±0.03 and y by up to ±0.02 around the
    // cluster slot. For the first of two members, x is -0.14 ± 0.03.
    n.kayma_x = KUME[kume][sira].x + (u(20 + (uint32_t)sira) - 0.5f) * 0.06f;
    n.kayma_y = KUME[kume][sira].y + (u(30 + (uint32_t)sira) - 0.5f) * 0.04f;
    return 1;
}
