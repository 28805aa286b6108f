// The world's scenery and the squares' seats: a clear zone around every
// square, small pixel-art objects scattered on a jittered grid by region and
// zone, drawn back to front, and a stone plate under every square.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/table/board/yerlesim.h"
#include "game/table/world/dunya.h"
#include "game/table/world/dunya_ic.h"
#include "game/table/world/dunya_palet.h"

// Plate radius in board units: a square with kat 3 gets 0.46 of its width, any other nonzero kat
// gets 0.48 of its shorter side (w 200 and h 150 give 72), and a kat 0 square gets 24 when empty,
// 63 on the ring and 54 otherwise. It returns 0 when either lookup fails, and callers skip such
// squares.
float Dunya_PlakaR(const KuralDurum* g, int32_t kare) {
    const KuralTahtaKaresi* tk = Kural_TahtaKare(g, kare);
    const YerKare* r = Yerlesim_Kare(g, kare);
    if (!tk || !r) return 0.0f;
    if (tk->kat == 3) return 0.46f * r->w;
    if (tk->kat != 0) return 0.48f * std::min(r->w, r->h);
    if (g->kare_turu[kare] == KURAL_KARE_BOS) return 24.0f;
    return Yerlesim_Halkada(g, kare) ? 63.0f : 54.0f;
}

// ---------------------------------------------------------------- plate masks

void Dunya_PlakaMaskeleri(DunyaTaslak* t, const KuralDurum* g) {
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const YerKare* k = Yerlesim_Kare(g, i);
        float r = Dunya_PlakaR(g, i);
        if (!k || !(r > 0.0f)) continue;
        // Board units map to pixels at 3 to 1, and the 36 added units widen the clear zone beyond
        // the plate by 12 pixels: r 54 gives a zone radius of 30 pixels.
        float cx = Dunya_PikselX(k->x), cy = Dunya_PikselY(k->y), pr = (36.0f + r) / 3.0f;
        // The box is clamped to the picture, so a plate near the edge never writes outside
        // bos_alan.
        int r0 = std::max(int(std::floor(cy - pr)), 0), r1 = std::min(int(std::ceil(cy + pr)), DUNYA_BOY - 1);
        int c0 = std::max(int(std::floor(cx - pr)), 0), c1 = std::min(int(std::ceil(cx + pr)), DUNYA_EN - 1);
        for (int row = r0; row <= r1; row++)
            for (int col = c0; col <= c1; col++) {
                float dx = float(col) - cx, dy = float(row) - cy;
                if (std::sqrt(dx * dx + dy * dy) <= pr) t->bos_alan[size_t(row) * DUNYA_EN + size_t(col)] = 1;
            }
    }
}

// ---------------------------------------------------------------- scatter

struct Secim {
    uint8_t tur;
    float sinir;
};
// Per region and zone (beyond the coast, inner, middle): types by rising bound.
struct Liste {
    int n;
    Secim s[3];
};
static const Liste LISTELER[4][3] = {
    {{0, {}}, {3, {{8, 0.05f}, {4, 0.08f}, {3, 0.11f}}}, {3, {{2, 0.09f}, {3, 0.14f}, {4, 0.165f}}}},
    {{2, {{0, 0.62f}, {3, 0.7f}}}, {3, {{0, 0.08f}, {8, 0.12f}, {3, 0.16f}}}, {3, {{0, 0.3f}, {3, 0.36f}, {4, 0.38f}}}},
    {{2, {{1, 0.2f}, {5, 0.3f}}}, {2, {{5, 0.05f}, {8, 0.09f}}}, {2, {{1, 0.13f}, {5, 0.19f}}}},
    {{2, {{4, 0.1f}, {6, 0.14f}}}, {3, {{4, 0.06f}, {8, 0.09f}, {7, 0.1f}}}, {3, {{6, 0.06f}, {4, 0.13f}, {7, 0.155f}}}},
};
enum { BOLGE_OTE = 0, BOLGE_IC = 1, BOLGE_ORTA = 2 };

// No bounds check. The scatter's margins keep y at 30 or more and x from 8 to 2391, so the probes
// at y - 10 and x ± 5 stay inside the buffer.
static bool bos(const DunyaTaslak* t, int x, int y) { return t->bos_alan[size_t(y) * DUNYA_EN + size_t(x)] != 0; }

void Dunya_NesneSac(DunyaTaslak* t, const KuralDurum* g, int32_t kapasite) {
    t->nesne_sayisi = 0;
    kapasite = std::min(kapasite, DUNYA_AZAMI_NESNE);
    // 160 rows and 267 columns of 9-pixel cells cover the picture (9 x 267 = 2403, 9 x 160 =
    // 1440), and each cell offers one candidate at a jittered spot inside itself.
    for (int cy = 0; cy < 160; cy++) {
        for (int cx = 0; cx < 267; cx++) {
            // The cell's hash is XORed with a different constant for each use, so the jitter,
            // roll, size and random word of a cell come from different mixed values while staying
            // the same from build to build.
            uint32_t h = uint32_t(cy) * DUNYA_B ^ uint32_t(cx) * DUNYA_A;
            int x = 9 * cx + int(Dunya_U(h ^ 0x4372accfu) * 9.0f);
            int y = 9 * cy + int(Dunya_U(h ^ 0x0e8d5feeu) * 9.0f);
            if (y < 30 || y > 1437 || x < 8 || x > 2391) continue;
            // The foot, a point 10 pixels above it and points 5 pixels to each side must all lie
            // outside the clear zones, so a sprite's body does not reach over a plate.
            if (bos(t, x, y) || bos(t, x, y - 10) || bos(t, x - 5, y) || bos(t, x + 5, y)) continue;
            int C = dunya_sec(t, x, y);
            float G = Dunya_Kiyi(g, x, y);
            int kusak;
            // A positive G puts the spot beyond the coast, where only regions other than 0 get
            // objects.
            if (G > 0.0f) {
                if (C == 0) continue;
                kusak = BOLGE_OTE;
            } else {
                if (C == 0 && !(G <= -40.0f)) continue;  // no object on the beach side of the meadow
                kusak = Dunya_IcAlan(g, x, y) ? BOLGE_IC : BOLGE_ORTA;
            }
            float D = Dunya_F(float(x) / 40.0f, float(y) / 40.0f, 83);
            // Denser noise shrinks the roll and so raises the chance of an object. With U 0.2 and
            // D 0.5 the roll is 0.2 / 1.0 = 0.2, which gives type 0 in region 1's middle zone.
            float a = Dunya_U(h ^ 0xa4c2c62cu) / (D * 1.3f + 0.35f);
            const Liste& l = LISTELER[C][kusak];
            int tur = -1;
            for (int k = 0; k < l.n && tur < 0; k++)
                if (a < l.s[k].sinir) tur = l.s[k].tur;
            // Once capacity is reached, the rest of the grid is still walked but nothing more is
            // kept.
            if (tur < 0 || t->nesne_sayisi >= kapasite) continue;
            Nesne* o = &t->nesneler[t->nesne_sayisi++];
            o->x = int16_t(x);
            o->y = int16_t(y);
            o->tur = uint8_t(tur);
            // U is below 1, so boy runs from 0 to 254.
            o->boy = uint8_t(int(Dunya_U(h ^ 0x6fdd794bu) * 255.0f));
            o->bos[0] = o->bos[1] = 0;
            o->rastgele = Dunya_Karistir(h ^ 0x3af82c6au);
        }
    }
}

// Sorts by foot row, then by column. The jitter stays inside its own 9-pixel cell, so no two
// objects share a position and qsort's instability cannot change the order.
static int nesne_karsilastir(const void* a, const void* b) {
    const Nesne* p = static_cast<const Nesne*>(a);
    const Nesne* q = static_cast<const Nesne*>(b);
    if (p->y != q->y) return p->y < q->y ? -1 : 1;
    if (p->x != q->x) return p->x < q->x ? -1 : 1;
    return 0;
}

// Drawing in rising foot row lets nearer, lower objects overlap the ones behind them.
void Dunya_NesneSirala(DunyaTaslak* t) {
    if (t->nesne_sayisi > 1) qsort(t->nesneler, size_t(t->nesne_sayisi), sizeof(Nesne), nesne_karsilastir);
}

// ---------------------------------------------------------------- sprites

static uint8_t* piksel(DunyaTaslak* t, int col, int row) {
    // Returns null off the picture, so sprites near an edge are clipped instead of written out of
    // range.
    if (col < 0 || col >= DUNYA_EN || row < 0 || row >= DUNYA_BOY) return nullptr;
    return t->resim + (size_t(row) * DUNYA_EN + size_t(col)) * 4;
}
static void yaz(DunyaTaslak* t, int col, int row, const uint8_t rgb[3]) {
    if (uint8_t* p = piksel(t, col, row)) Piksel_Yaz(p, rgb);
}
static void yaz(DunyaTaslak* t, int col, int row, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    yaz(t, col, row, rgb);
}
static void karart(DunyaTaslak* t, int col, int row, float f) {
    if (uint8_t* p = piksel(t, col, row)) {
        const uint8_t rgb[3] = {p[0], p[1], p[2]};
        Piksel_Olcekle(p, rgb, f);
    }
}

// The cap below 1 keeps son times s under son before dithering.
static float sinirla(float v) { return std::min(std::max(v, 0.0f), 0.999f); }
// Light from the upper left.
static float golge(float dx, float dy, float R) { return sinirla(-(dx + dy) / R * 0.55f + 0.5f); }

// An ellipse centred on column x and row `orta` over the box rows r0..r1 and
// columns c0..c1: filled pixels from the palette by the shading, the ring
// just outside it in the outline colour.
static void elips(DunyaTaslak* t, int x, int orta, int r0, int r1, int c0, int c1, float rx, float ry,
                  const uint8_t (*palet)[3], int son, const uint8_t cizgi[3], bool lav) {
    for (int row = r0; row <= r1; row++)
        for (int col = c0; col <= c1; col++) {
            float dx = float(col - x), dy = float(row - orta);
            if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0f) {
                // The lava palette shades by dx - dy, which brightens it toward the lower left.
                // Other ellipses use golge: dx = dy = -3 with R 6 gives 1.05, capped to 0.999.
                float s = lav ? sinirla(-(dx - dy) / (rx + 1.0f) * 0.55f + 0.5f) : golge(dx, dy, rx + 1.0f);
                yaz(t, col, row, palet[std::min(Dunya_Titret(float(son) * s, col, row), son)]);
            } else if ((dx * dx) / ((rx + 1.0f) * (rx + 1.0f)) + (dy * dy) / ((ry + 1.0f) * (ry + 1.0f)) <= 1.0f) {
                yaz(t, col, row, cizgi);
            }
        }
}

// The pine's three tiers widening downwards, grown by g for the outline.
static bool cam_ici(float dx, float dy, float hw, float ht, float g) {
    if (dy > -2.0f && dy <= 0.5f + g && std::fabs(dx) <= 1.0f + g) return true;
    if (dy < -ht - g || dy > g - 2.0f) return false;
    float e = (ht - 2.0f) / 3.0f;
    int f = int(std::min((ht + dy) / e, 2.0f));
    float q = std::min((ht + dy - float(f) * e * 0.85f) / (e * 1.25f), 1.0f);
    return std::fabs(dx) <= (float(f + 1) * 0.55f / 3.0f + 0.45f) * hw * q + g;
}

static void golge_cizgisi(DunyaTaslak* t, int x, int y, int n) {
    // Darkens a one-pixel line to the right of the foot that alternates between two rows.
    for (int k = -n; k <= n + 2; k++) karart(t, x + 2 + k, y + (k & 1), 0.68f);
}

static void cam(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    float hw = 2.5f * v + 5.0f, ht = 8.0f * v + 16.0f;
    int n = int(hw);
    golge_cizgisi(t, x, y, n);
    const uint8_t(*palet)[3] = o->tur == 0 ? CAM : KARLI;
    const uint8_t CIZGI[3] = {14, 28, 22};
    for (int row = y - int(ht) - 2; row <= y + 2; row++)
        for (int col = x - n - 2; col <= x + n + 2; col++) {
            float dx = float(col - x), dy = float(row - y);
            if (cam_ici(dx, dy, hw, ht, 0.0f)) {
                // dy counts only a quarter as much as dx, so the light comes mainly from the left.
                float s = sinirla(-(0.25f * dy + dx) / (1.0f + hw) * 0.55f + 0.5f);
                yaz(t, col, row, palet[std::min(Dunya_Titret(2.0f * s, col, row), 2)]);
            } else if (cam_ici(dx, dy, hw, ht, 1.0f)) {
                yaz(t, col, row, CIZGI);
            }
        }
    // The trunk pixels are written last, over the foliage and its outline.
    yaz(t, x, y - 1, 86, 58, 36);
    yaz(t, x, y, 86, 58, 36);
}

static void agac(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    float rx = 2.0f * v + 5.0f, ry = 0.9f * rx;
    int n = int(rx), m = int(ry);
    golge_cizgisi(t, x, y, n);
    for (int k = 3; k >= 0; k--) yaz(t, x, y - k, 92, 62, 38);
    const uint8_t CIZGI[3] = {22, 46, 28};
    // The crown sits above a 4-pixel trunk: it is centred m + 3 rows up, and its box spans rows y
    // - 2m - 4 to y - 2.
    elips(t, x, y - m - 3, y - 2 * m - 4, y - 2, x - n - 1, x + n + 1, rx, ry, YAPRAK, 3, CIZGI, false);
}

static void cali(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    float rx = 1.5f * v + 3.0f, ry = 2.2f + v;
    const uint8_t CIZGI[3] = {24, 48, 28};
    elips(t, x, y - int(ry), y - 7, y + 1, x - 6, x + 6, rx, ry, CALI, 2, CIZGI, false);
}

static void kaya_golgesi(DunyaTaslak* t, int x, int y, int n) {
    for (int col = x - n + 1; col <= x + n + 2; col++) karart(t, col, y + 1, 0.72f);
}

static void kaya(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    float rx = 2.5f * v + 2.5f, ry = 1.8f + 1.6f * v;
    int n = int(rx), m = int(ry);
    kaya_golgesi(t, x, y, n);
    const uint8_t CIZGI[3] = {30, 30, 36};
    // Type 4 uses KAYA and type 5 uses BUZ.
    elips(t, x, y - m, y - 2 * m - 2, y + 1, x - n - 2, x + n + 2, rx, ry, o->tur == 4 ? KAYA : BUZ, 2, CIZGI, false);
}

static void kuru_agac(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    // The trunk is 9 to 14 pixels tall, and M is its middle row.
    int h = int(6.0f * v) + 9, T = y - h, M = y - h / 2;
    const uint8_t GOVDE[3] = {70, 52, 44}, KOYU[3] = {20, 14, 14};
    for (int col = x + 1; col <= x + 4; col++) karart(t, col, y + 1, 0.72f);
    for (int row = T; row <= y; row++) {
        yaz(t, x - 1, row, KOYU);
        yaz(t, x, row, GOVDE);
        yaz(t, x + 1, row, KOYU);
    }
    // The right branch leaves the trunk at its middle, the left one at its top.
    const int dallar[8][2] = {{x + 1, M - 1}, {x - 1, T + 1}, {x + 2, M - 2}, {x - 2, T},
                              {x + 3, M - 3}, {x - 3, T - 1}, {x + 4, M - 4}, {x - 4, T - 2}};
    for (const auto& d : dallar) {
        yaz(t, d[0], d[1], GOVDE);
        yaz(t, d[0], d[1] + 1, KOYU);
    }
}

static void lav_golu(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    float rx = 3.0f * v + 4.0f, ry = 2.0f + 1.5f * v;
    const uint8_t CIZGI[3] = {24, 16, 16};
    elips(t, x, y, y - 5, y + 5, x - 9, x + 9, rx, ry, LAV, 2, CIZGI, true);
}

static void dikili_tas(DunyaTaslak* t, const Nesne* o, float v) {
    int x = o->x, y = o->y;
    kaya_golgesi(t, x, y, int(2.5f * v + 2.5f));
    int T = y - int(6.0f * v) - 5;
    const uint8_t CIZGI[3] = {46, 46, 54};
    for (int row = T; row <= y + 1; row++) {
        yaz(t, x - 3, row, CIZGI);
        for (int col = x - 2; col <= x + 3; col++) {
            // The top edge is ragged by one pixel.
            int kenar = int((uint32_t(col) + o->rastgele) % 2u);
            // The lighter left columns, the mid-tone centre and the darker right columns shade the
            // stone as lit from the left.
            if (col <= x + 2 && row <= y && row > T + kenar) {
                if (col < x)
                    yaz(t, col, row, 142, 144, 152);
                else if (col == x)
                    yaz(t, col, row, 116, 118, 128);
                else
                    yaz(t, col, row, 92, 94, 104);
            } else if (row == T || row == y + 1 || col == x + 3) {
                yaz(t, col, row, CIZGI);
            }
        }
    }
}

void Dunya_NesneCiz(DunyaTaslak* t) {
    for (int i = 0; i < t->nesne_sayisi; i++) {
        const Nesne* o = &t->nesneler[i];
        float v = float(o->boy) / 255.0f;
        // Types 0 and 1 share the pine and 4 and 5 share the rock; type 8 and any higher value
        // draw the standing stone.
        switch (o->tur) {
            case 0:
            case 1: cam(t, o, v); break;
            case 2: agac(t, o, v); break;
            case 3: cali(t, o, v); break;
            case 4:
            case 5: kaya(t, o, v); break;
            case 6: kuru_agac(t, o, v); break;
            case 7: lav_golu(t, o, v); break;
            default: dikili_tas(t, o, v); break;
        }
    }
}

// ---------------------------------------------------------------- plates

void Dunya_Plakalar(DunyaTaslak* t, const KuralDurum* g) {
    int n = Kural_KareSayisi(g);
    for (int i = 0; i < n; i++) {
        const YerKare* k = Yerlesim_Kare(g, i);
        float r = Dunya_PlakaR(g, i);
        if (!k || !(r > 0.0f)) continue;
        float cx = Dunya_PikselX(k->x), cy = Dunya_PikselY(k->y), pr = r / 3.0f;
        // The box reaches 3 pixels past the plate so the drop shadow fits.
        for (int row = int(cy - pr - 3.0f); row <= int(cy + pr + 3.0f); row++)
            for (int col = int(cx - pr - 3.0f); col <= int(cx + pr + 3.0f); col++) {
                float gx = float(col) - cx, gy = float(row) - cy;
                float d = std::sqrt(gx * gx + gy * gy);
                if (d > pr + 0.5f) {
                    // Drop shadow on the lower right.
                    if (d < pr + 2.5f && gx + gy > -0.4f * pr) karart(t, col + 1, row + 1, 0.86f);
                    continue;
                }
                // From the outside in: a one-pixel dark rim, then a bevel 1.5 pixels wide, then
                // the fill.
                if (d > pr - 1.0f) {
                    yaz(t, col, row, PLAKA[0]);
                    continue;
                }
                // u is about 1 at the upper left edge (gx = gy = -0.7 pr gives about 0.99, so
                // PLAKA[3]) and about -1 at the lower right.
                float u = -(gx + gy) / (1.41f * pr);
                if (d > pr - 2.5f) {
                    yaz(t, col, row, u > 0.25f ? PLAKA[3] : u < -0.25f ? PLAKA[1] : PLAKA[2]);
                    continue;
                }
                uint32_t h = uint32_t(row) * DUNYA_B ^ uint32_t(col) * DUNYA_A ^ 0x5467ad99u;
                // A gentle tilt plus a per-pixel speckle of ±0.125 picks rows 1 to 3 after
                // dithering.
                float w = sinirla(u * 0.18f + 0.45f + (Dunya_U(h) - 0.5f) * 0.25f);
                yaz(t, col, row, PLAKA[1 + std::min(Dunya_Titret(2.0f * w, col, row), 2)]);
            }
    }
}

// ---------------------------------------------------------------- build

void Dunya_Uret(DunyaTaslak* t, const KuralDurum* g) {
    // The order matters: the masks must exist before the scatter reads them, the sort must come
    // before drawing, and the plates go last so they cover any sprite that reaches over them.
    Dunya_Bolgeler(t, g);
    zemin_boya(t, g);
    yollar_kur(t, g);
    Dunya_YolBoya(t);
    Dunya_PlakaMaskeleri(t, g);
    Dunya_NesneSac(t, g, DUNYA_AZAMI_NESNE);
    Dunya_NesneSirala(t);
    Dunya_NesneCiz(t);
    Dunya_Plakalar(t, g);
}

void Dunya_TasDiski(uint8_t rgba[22 * 22 * 4]) {
    for (int row = 0; row < 22; row++)
        for (int col = 0; col < 22; col++) {
            uint8_t* p = rgba + (row * 22 + col) * 4;
            // Pixel centres sit at +0.5 around the disc's centre at 11, so the disc is symmetric
            // across its 22 pixels.
            float dx = float(col) + 0.5f - 11.0f, dy = float(row) + 0.5f - 11.0f;
            // 14.805 is 1.41 x 10.5, the plates' shading scale applied at the disc's radius.
            float d = std::sqrt(dx * dx + dy * dy), u = -(dx + dy) / 14.805f;
            int e;
            if (d > 10.5f) {
                p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            if (d > 9.5f)
                e = 71;  // rim
            else if (d > 8.3f)
                e = u > 0.2f ? 255 : u < -0.3f ? 158 : 209;  // bevel
            else if (dy < -2.625f && dx < -2.625f && d > 4.725f && d < 8.3f)
                e = 247;  // highlight
            else
                e = int(std::min(u * 0.1f + 0.86f, 1.0f) * 255.0f);
            p[0] = p[1] = p[2] = uint8_t(e);
            p[3] = 255;
        }
}
