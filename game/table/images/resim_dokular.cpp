// Pixels of the table's generated textures.
#include "game/table/images/resim_dokular.h"

#include <algorithm>
#include <cmath>

// Clamps t to the range 0 to 1.
static float kirp(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
// Smoothstep curve: 0 at t = 0, 1 at t = 1, with flat ends; callers clamp t first.
static float yumusak(float t) { return t * t * (3.0f - 2.0f * t); }
// Maps 0..1 to 0..255, rounding to nearest; v must already lie in 0..1.
static uint8_t bayt(float v) { return (uint8_t)(int)(v * 255.0f + 0.5f); }

static void koy(uint8_t* piksel, int en, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Rows run from the top, four bytes per pixel; the size_t cast makes the offset arithmetic
    // wide before the multiply.
    uint8_t* p = piksel + ((size_t)y * en + x) * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// Distance of a pixel centre from the middle of a square texture, in units
// of half its side.
static float uzaklik(int x, int y, float adim) {
    // adim is 2 divided by the side, so centres span about -1 to 1: for a 32-pixel side (0.0625),
    // pixel 0 sits at -0.96875.
    float u = (y + 0.5f) * adim - 1.0f, v = (x + 0.5f) * adim - 1.0f;
    return std::sqrt(v * v + u * u);
}

void Doku_Nokta(uint8_t* piksel) {
    for (int y = 0; y < NOKTA_BOY; y++)
        for (int x = 0; x < NOKTA_EN; x++) {
            float r = uzaklik(x, y, 0.0625f);
            // a climbs from 0 to 1 as r goes from 0.3375 to 0.4625; b climbs as r goes from 0.5575
            // to 0.745.
            float a = kirp((r - 0.3375f) * 8.0f), b = kirp((r - 0.5575f) / 0.1875f);
            float ic = 1.0f - (3.0f - 2.0f * a) * a * a;
            float dis = (1.0f - b * b * (3.0f - 2.0f * b)) * 0.6f;
            uint8_t c = bayt(ic);
            // The colour is the core brightness, so halo pixels are dark; alpha takes the larger
            // of the core and the halo, whose alpha is at most 0.6.
            koy(piksel, NOKTA_EN, x, y, c, c, c, bayt(std::max(ic, dis)));
        }
}

void Doku_Yumusak(uint8_t* piksel) {
    // Distance of a pixel centre from the nearer edge of a 64-pixel side, over 32: pixel 0 gives
    // 0.5/32, pixel 31 gives 31.5/32.
    auto kenar = [](int i) { return kirp(std::min((64 - i) - 0.5f, i + 0.5f) * 0.03125f); };
    for (int y = 0; y < YUMUSAK_BOY; y++)
        for (int x = 0; x < YUMUSAK_EN; x++)
            koy(piksel, YUMUSAK_EN, x, y, 255, 255, 255, bayt(yumusak(kenar(x)) * yumusak(kenar(y))));
}

void Doku_Gecis(uint8_t* piksel) {
    for (int y = 0; y < GECIS_BOY; y++) {
        // Alpha per row with 1/64 steps: row 0 stays almost opaque, and row 63 (63.5/64) is almost
        // clear.
        uint8_t a = bayt(1.0f - yumusak(kirp((y + 0.5f) * 0.015625f)));
        for (int x = 0; x < GECIS_EN; x++) koy(piksel, GECIS_EN, x, y, 255, 255, 255, a);
    }
}

void Doku_Kenar(uint8_t* piksel) {
    for (int y = 0; y < KENAR_BOY; y++)
        for (int x = 0; x < KENAR_EN; x++)
            koy(piksel, KENAR_EN, x, y, 0, 0, 0, bayt(yumusak(kirp((uzaklik(x, y, 0.015625f) - 0.55f) / 0.8f))));
}

void Doku_Yuvarlak(uint8_t* piksel) {
    for (int y = 0; y < YUVARLAK_BOY; y++)
        for (int x = 0; x < YUVARLAK_EN; x++) {
            float dx = x + 0.5f - 64.0f, dy = y + 0.5f - 64.0f;
            float d = std::sqrt(dx * dx + dy * dy);
            // Alpha is 63.5 minus the distance, clamped, so the rim fades over about one pixel.
            koy(piksel, YUVARLAK_EN, x, y, 255, 255, 255, bayt(kirp(63.5f - d)));
        }
}

void Doku_Golge(uint8_t* piksel) {
    for (int y = 0; y < GOLGE_BOY; y++)
        for (int x = 0; x < GOLGE_EN; x++) {
            float r = uzaklik(x, y, 0.03125f);
            // Solid to r = 0.4, fading to clear at r = 1.0.
            koy(piksel, GOLGE_EN, x, y, 255, 255, 255, bayt(1.0f - yumusak(kirp((r - 0.4f) / 0.6f))));
        }
}

// The pedestal: a top face (an ellipse) over a drum (the same ellipse lower
// down joined by a band), outlined one pixel outside.
static float kaide_x(int x) { return (x + 0.5f - 17.0f) * 0.0625f; }

static bool kaide_ust(int x, int y) {
    // The face is centred at column 17, row 6, 16 pixels wide each side and 4.6 tall each side.
    float X = kaide_x(x), Y = (y + 0.5f - 6.0f) / 4.6f;
    return X * X + Y * Y <= 1.0f;
}

static bool kaide_govde(int x, int y) {
    // The range check matches the 34 x 15 texture, so probes of neighbours beyond the edge count
    // as empty.
    if (x < 0 || x > 33 || y < 0 || y > 14) return false;
    if (kaide_ust(x, y)) return true;
    float X = kaide_x(x), Y = (y + 0.5f - 9.0f) / 4.6f;
    if (X * X + Y * Y <= 1.0f) return true;
    // The band fills rows between the two ellipse centres (6 and 9) across the full width.
    return std::fabs(x + 0.5f - 17.0f) <= 16.0f && 6.0f <= y + 0.5f && y + 0.5f <= 9.0f;
}

void Doku_Kaide(uint8_t* piksel) {
    for (int y = 0; y < KAIDE_BOY; y++)
        for (int x = 0; x < KAIDE_EN; x++) {
            // -1 means the pixel stays fully transparent.
            int g = -1;
            if (kaide_ust(x, y)) {
                if (y == 0 || !kaide_ust(x, y - 1)) g = 255;        // top rim
                else if (y == 14 || !kaide_ust(x, y + 1)) g = 179;  // lower rim of the face
                else g = 214;                                       // the face
            } else if (kaide_govde(x, y)) {
                g = 128;  // the drum's side
            } else if (kaide_govde(x - 1, y) || kaide_govde(x + 1, y) || kaide_govde(x, y - 1) ||
                       kaide_govde(x, y + 1)) {
                g = 26;  // outline
            }
            if (g < 0) koy(piksel, KAIDE_EN, x, y, 0, 0, 0, 0);
            else koy(piksel, KAIDE_EN, x, y, (uint8_t)g, (uint8_t)g, (uint8_t)g, 255);
        }
}
