// The table's colour functions: seats, board square kinds and card kinds,
// darkening, fading and mixing.

#include <cstring>

#include "game/table/kit/cizim.h"

// Fills all four channels in place and returns `out`, so a caller can pass the result straight
// into a draw call; alpha is 1 unless given.
static float* Yaz(float out[4], float r, float g, float b, float a = 1.0f) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
    return out;
}

// The grey used for any seat outside the six listed.
static const float DIGER[3] = {0.60f, 0.62f, 0.68f};

float* Renk_Oyuncu(float out[4], int32_t koltuk) {
    static const float koltuklar[6][3] = {
        {0.95f, 0.42f, 0.36f}, {0.36f, 0.64f, 0.97f}, {0.46f, 0.84f, 0.46f},
        {0.97f, 0.80f, 0.30f}, {0.78f, 0.52f, 0.95f}, {0.40f, 0.86f, 0.86f},
    };
    // Only seats 0 to 5 have their own colour; -1, 6 or any other index gets DIGER, always fully
    // opaque.
    const float* r = koltuk >= 0 && koltuk < 6 ? koltuklar[koltuk] : DIGER;
    return Yaz(out, r[0], r[1], r[2]);
}

float* Renk_Kare(float out[4], int32_t tur) {
    static const float kareler[24][3] = {
        {0.96f, 0.80f, 0.32f},  // Başla
        {0.90f, 0.72f, 0.24f},  // Altın
        {0.38f, 0.58f, 0.95f},  // Kart
        {0.88f, 0.36f, 0.32f},  // Karşılaşma
        {0.32f, 0.74f, 0.76f},  // Dükkân
        {0.40f, 0.78f, 0.48f},  // Sığınak
        {0.94f, 0.52f, 0.22f},  // Tuzak
        {0.68f, 0.48f, 0.90f},  // Olay
        {0.62f, 0.72f, 0.36f},  // Pazar
        {0.64f, 0.82f, 0.97f},  // Tapınak
        {0.66f, 0.50f, 0.34f},  // Köprü
        {0.90f, 0.90f, 0.94f},  // Kapı
        {0.72f, 0.20f, 0.22f},  // Zor Karşılaşma
        {1.00f, 0.86f, 0.40f},  // Hazine
        {0.80f, 0.40f, 0.14f},  // Sert Tuzak
        {0.93f, 0.52f, 0.74f},  // Sunak
        {0.38f, 0.86f, 0.90f},  // Kaynak
        {0.30f, 0.62f, 0.64f},  // Kayıp Tüccar
        {0.52f, 0.30f, 0.66f},  // Lanetli Kare
        {0.86f, 0.22f, 0.34f},  // Bekçi
        {0.50f, 0.52f, 0.58f},  // Eşik
        {0.30f, 0.31f, 0.36f},  // Sisli
        {0.30f, 0.31f, 0.36f},  // Boş
        {1.00f, 0.72f, 0.28f},  // Merkez
    };
    // Any kind outside 0..23 gets the same dark grey as the last fog and empty rows.
    if (tur < 0 || tur >= 24) return Yaz(out, 0.30f, 0.31f, 0.36f);
    return Yaz(out, kareler[tur][0], kareler[tur][1], kareler[tur][2]);
}

float* Renk_KartTuru(float out[4], int32_t tur) {
    static const float turler[6][3] = {
        {0.90f, 0.40f, 0.36f}, {0.42f, 0.82f, 0.50f}, {0.40f, 0.64f, 0.96f},
        {0.86f, 0.86f, 0.92f}, {0.94f, 0.58f, 0.24f}, {0.74f, 0.54f, 0.94f},
    };
    // Kinds 0 to 4 index their own row; every other value, negative or 5 and above, shares the
    // sixth row, so tur 7 gives (0.74, 0.54, 0.94).
    const float* r = turler[tur >= 0 && tur < 5 ? tur : 5];
    return Yaz(out, r[0], r[1], r[2]);
}

// Only RGB is scaled and alpha is kept; nothing clamps, so k above 1 brightens past 1.0.
float* Renk_Koyu(float out[4], const float renk[4], float k) {
    return Yaz(out, renk[0] * k, renk[1] * k, renk[2] * k, renk[3]);
}

// Only alpha is scaled; the colour stays as it is.
float* Renk_Saydam(float out[4], const float renk[4], float k) {
    return Yaz(out, renk[0], renk[1], renk[2], renk[3] * k);
}

// Linear mix of every channel, alpha included: t 0 gives a, t 1 gives b, 0.5 halfway; t outside
// 0..1 extrapolates. The result goes through `r` first, so `out` may be the same array as `a` or
// `b`.
float* Renk_Karisim(float out[4], const float a[4], const float b[4], float t) {
    float r[4];
    for (int i = 0; i < 4; i++) r[i] = a[i] + (b[i] - a[i]) * t;
    memcpy(out, r, sizeof(r));
    return out;
}
