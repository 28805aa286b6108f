#pragma once
// The hex tile map text: its record, its reader and the hex arithmetic every
// part of the hex tile world shares. Plain code over one record, no engine
// calls, so the reader can be tested and fuzzed on its own.
//
// Cells are addressed by row r (0 = first ground line) and column q (0 = first
// character); odd columns sit half a cell higher than their even neighbours.

#include <cstdint>

enum {
    KARO_EN_COK_SATIR = 40,
    KARO_EN_COK_SUTUN = 64,
    KARO_EN_COK_KARE = 160,
    KARO_EN_COK_NESNE = 256,
    KARO_FIGUR_SAYISI = 4,
    KARO_NESNE_TURU = 9,
};

// Ground kinds of a cell.
enum { ZEMIN_YOK = 0, ZEMIN_SU = 1 };

struct KaroHucre {
    uint8_t zemin;   // ground kind 0..4 (0 = no cell, 1 = water)
    uint8_t yukseklik;  // height level 0..3
    uint8_t ortu;    // cover letter 'a', 'c', 'k', or 0
};

struct YolKaresi {
    int32_t r;
    int32_t q;
    int32_t tur;     // square kind 0..23 (21 never occurs)
};

struct HaritaNesnesi {
    int32_t tur;     // index into the object names (fener .. kaya)
    int32_t r;
    int32_t q;
    float olcek;
    float kayma_x;   // world units; 0 for objects named in the text
    float kayma_y;
};

struct KaroHarita {
    int32_t satir;
    int32_t sutun;
    KaroHucre hucre[KARO_EN_COK_SATIR * KARO_EN_COK_SUTUN];  // row-major, 64 a row
    int32_t kare_sayisi;
    YolKaresi kare[KARO_EN_COK_KARE];       // file order: a square's index is its position
    int32_t nesne_sayisi;
    HaritaNesnesi nesne[KARO_EN_COK_NESNE];
    int32_t figur_karesi[KARO_FIGUR_SAYISI];  // korsan, dev, demirci, avci; -1 = not given
    char hata[160];                         // message of the last failed read
};

struct KaroKonum {
    int32_t r;
    int32_t q;
};

// 1 when the text is a valid map and the record is filled; 0 with `hata` set.
// The text may be null.
int KaroHarita_Oku(KaroHarita* harita, const char* metin);
// The cell's bytes; all zero outside the map.
KaroHucre KaroHarita_Hucre(const KaroHarita* harita, int32_t r, int32_t q);
// Neighbour in direction 0..5 (up, upper right, lower right, down, lower
// left, upper left); no bounds check.
KaroKonum KaroHarita_Komsu(int32_t r, int32_t q, int32_t yon);
// The direction from the first cell to its neighbour the second, else -1.
int32_t KaroHarita_Yon(int32_t r1, int32_t q1, int32_t r2, int32_t q2);
// The tilemap cell of a map cell: (rows - 1 - r, q, 0).
void KaroHarita_MotorHucre(const KaroHarita* harita, int32_t r, int32_t q, int32_t hucre[3]);
// Object kind name, null outside 0..8.
const char* KaroHarita_NesneAdi(int32_t tur);
// The hash behind every deterministic variation of the world.
uint32_t KaroHarita_Karma(uint32_t a, uint32_t b, uint32_t c);
// The fraction 0..1 of a hash.
float KaroHarita_Kesir(uint32_t karma);
// Appends one cover object of a cluster; 0 with the error text (naming the
// cell) when the object table is full.
int ortu_ekle(KaroHarita* harita, int32_t r, int32_t q, int32_t tur, float olcek,
              int32_t kume, int32_t sira);
