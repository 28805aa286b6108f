// The world's ground: hash and value noise, the four regions around the
// ring, the coast with its beach, surf and sea, lava cracks, ice fields and
// the paved patches inside the ring.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/table/board/yerlesim.h"
#include "game/table/world/dunya_ic.h"
#include "game/table/world/dunya_palet.h"

// Pixel count of the world image. Each per-pixel map is sized from it at one byte per pixel, and
// the image at four.
static const size_t PIKSEL = size_t(DUNYA_EN) * DUNYA_BOY;

// Allocates the image, which is left uninitialised, the three zeroed maps, and room for
// DUNYA_AZAMI_NESNE objects. It returns 1 only when all five allocations succeed. On any failure
// it frees whatever was obtained and returns 0. The memset first nulls every pointer, so
// Taslak_Birak only ever frees allocated or null pointers.
int Taslak_Ayir(DunyaTaslak* t) {
    memset(t, 0, sizeof *t);
    t->resim = static_cast<uint8_t*>(malloc(PIKSEL * 4));
    t->yol_sinifi = static_cast<uint8_t*>(calloc(PIKSEL, 1));
    t->yol_uzakligi = static_cast<uint8_t*>(calloc(PIKSEL, 1));
    t->bos_alan = static_cast<uint8_t*>(calloc(PIKSEL, 1));
    t->nesneler = static_cast<Nesne*>(malloc(sizeof(Nesne) * DUNYA_AZAMI_NESNE));
    if (t->resim && t->yol_sinifi && t->yol_uzakligi && t->bos_alan && t->nesneler) return 1;
    Taslak_Birak(t);
    return 0;
}

// Nulls each pointer after freeing it, so a second call frees only null pointers. The object count
// is reset to match the now-missing array.
void Taslak_Birak(DunyaTaslak* t) {
    free(t->resim);
    free(t->yol_sinifi);
    free(t->yol_uzakligi);
    free(t->bos_alan);
    free(t->nesneler);
    t->resim = t->yol_sinifi = t->yol_uzakligi = t->bos_alan = nullptr;
    t->nesneler = nullptr;
    t->nesne_sayisi = 0;
}

// ---------------------------------------------------------------- hash and noise

uint32_t Dunya_Karistir(uint32_t v) {
    // Alternating xor-shifts and odd multiplications spread every input bit across the word, so
    // neighbouring coordinates get unrelated hashes.
    v ^= v >> 13;
    v *= 0x85ebca6bu;
    v ^= v >> 16;
    v *= 0xc2b2ae35u;
    v ^= v >> 15;
    return v;
}

// Keeps the low 24 bits and scales by 2^-24. A float holds every such value exactly, giving a
// result in [0, 1); a masked hash of 8388608 gives 0.5.
float Dunya_U(uint32_t v) { return float(Dunya_Karistir(v) & 0xFFFFFFu) * (1.0f / 16777216.0f); }

// The four corner values of cell (ix, iy) for a seed.
static void koseler(uint32_t ix, uint32_t iy, int32_t tohum, float c[4]) {
    // The seed becomes a salt xored into all four corner hashes, so each seed gets its own
    // lattice. The corners are ordered (ix,iy), (ix+1,iy), (ix,iy+1), (ix+1,iy+1).
    uint32_t s = uint32_t(tohum) * 0xcb1ab31fu;
    c[0] = Dunya_U(ix * DUNYA_A ^ iy * DUNYA_B ^ s);
    c[1] = Dunya_U((ix + 1) * DUNYA_A ^ iy * DUNYA_B ^ s);
    c[2] = Dunya_U(ix * DUNYA_A ^ (iy + 1) * DUNYA_B ^ s);
    c[3] = Dunya_U((ix + 1) * DUNYA_A ^ (iy + 1) * DUNYA_B ^ s);
}

// Value noise through a memory of the last cell: neighbouring pixels mostly
// fall in the same cell, whose corners then need no hashing. The result is
// the same number either way.
// floor without a library call: truncate, then step down for negatives.
// From 2^23 up every float is whole and is its own floor.
static inline float taban(float v) {
    // The test is negated so that NaN is also returned unchanged. Trace for -1.5: truncation gives
    // -1, which is above -1.5, so the result steps down to -2.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    float t = float(int32_t(v));
    return t > v ? t - 1.0f : t;
}

static float gurultu_b(GurultuHucresi* h, float x, float y, int32_t tohum) {
    float fx = taban(x), fy = taban(y);
    uint32_t ix = uint32_t(int32_t(fx)), iy = uint32_t(int32_t(fy));
    float tx = x - fx, ty = y - fy;
    // Smoothstep weights 3t²−2t³ give zero slope at the cell edges, so cells join without creases.
    // For example, tx=0.25 gives ux=0.15625.
    float ux = tx * tx * (3.0f - 2.0f * tx), uy = ty * ty * (3.0f - 2.0f * ty);
    // The memory is reused only for the same cell and seed. The var flag keeps a zero-initialised
    // memory from passing as a real cell (0,0).
    if (!h->var || h->ix != ix || h->iy != iy || h->tohum != tohum) {
        koseler(ix, iy, tohum, h->c);
        h->ix = ix;
        h->iy = iy;
        h->tohum = tohum;
        h->var = 1;
    }
    float c00 = h->c[0], c10 = h->c[1], c01 = h->c[2], c11 = h->c[3];
    // Rearranged bilinear blend. At ux=uy=0 it yields c00, at ux=1, uy=0 it yields c10, and at
    // ux=uy=1 the terms cancel to c11. The result therefore stays inside the corners' [0,1) range.
    return ((c11 + ((c00 - c10) - c01)) * ux) * uy + (((c10 - c00) * ux + c00) + (c01 - c00) * uy);
}

// A one-shot sample with a fresh memory, so the corners are hashed on every call.
float gurultu(float x, float y, int32_t tohum) {
    GurultuHucresi h{};
    return gurultu_b(&h, x, y, tohum);
}

// Three octaves at frequencies 1, 2.7 and 7.1 with weights summing to 1.0, so the sum stays in
// [0,1). Each octave has its own cell memory and seed offset, because the scaled coordinates fall
// in different cells.
float Dunya_FB(GurultuBellegi* b, float x, float y, int32_t tohum) {
    float a = 0.58f * gurultu_b(&b->oktav[0], x, y, tohum);
    float c = 0.29f * gurultu_b(&b->oktav[1], 2.7f * x, 2.7f * y, tohum + 1);
    float d = 0.13f * gurultu_b(&b->oktav[2], 7.1f * x, 7.1f * y, tohum + 2);
    return a + c + d;
}

float Dunya_F(float x, float y, int32_t tohum) {
    GurultuBellegi b{};
    return Dunya_FB(&b, x, y, tohum);
}

// A 4x4 ordered-dither matrix holding each of 0..15 once, which spreads the thresholds evenly over
// each 4x4 tile.
static const uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Rounds v up when its fraction exceeds this pixel's threshold (n+0.5)/16. For v=1.3, only
// thresholds with n≤4 lie below 0.3, so 5 of 16 pixels get 2 and the rest get 1. A tile therefore
// averages close to v.
int Dunya_Titret(float v, int col, int row) {
    float f = taban(v);
    float esik = (float(BAYER[row & 3][col & 3]) + 0.5f) / 16.0f;
    return int(f) + (v - f > esik ? 1 : 0);
}

// A pixel's random number with salt k.
static float piksel_u(int col, int row, uint32_t k) {
    // A per-pixel hash in [0,1). The salt k keeps independent random choices at the same pixel
    // uncorrelated.
    return Dunya_U(uint32_t(col) * DUNYA_A ^ uint32_t(row) * DUNYA_B ^ k);
}

// The upper bound of 0.999 keeps n*v below n, so the dithered index can reach n at most, which
// callers then clamp.
static float kare01(float v) { return std::min(std::max(v, 0.0f), 0.999f); }

// ---------------------------------------------------------------- coordinates

static float tahta_x(int col) { return (float(col) + 0.5f) * 3.0f - 3600.0f; }
// Pixel centre to board units at 3 units per pixel. The offsets 3600 and 2160 put board 0 between
// pixel columns 1199 and 1200.
static float tahta_y(int row) { return (float(row) + 0.5f) * 3.0f - 2160.0f; }
// The exact inverse of tahta_x and tahta_y, so Dunya_PikselX(tahta_x(c)) returns c.
float Dunya_PikselX(float x) { return (x + 3600.0f) / 3.0f - 0.5f; }
float Dunya_PikselY(float y) { return (y + 2160.0f) / 3.0f - 0.5f; }

static float kiyi(GurultuBellegi* b, const YerOlcu* o, int col, int row) {
    float iz_x = o ? o->iz_x : 0.0f, iz_y = o ? o->iz_y : 0.0f;
    // A signed distance to a rounded rectangle with half-size (iz+250) and corner radius 420:
    // negative inside, zero on the coast, positive at sea. On the x axis with |x| = iz_x+250, ax
    // is 420 and k is 0. The noise shifts the coast by up to ±210 units.
    float ax = std::fabs(tahta_x(col)) - (250.0f + iz_x - 420.0f);
    float ay = std::fabs(tahta_y(row)) - (250.0f + iz_y - 420.0f);
    float mx = std::max(ax, 0.0f), my = std::max(ay, 0.0f);
    float k = std::sqrt(mx * mx + my * my) + std::min(std::max(ax, ay), 0.0f) - 420.0f;
    return k + (Dunya_FB(b, float(col) / 60.0f, float(row) / 60.0f, 5) - 0.5f) * 420.0f;
}

// A standalone coast value with a fresh noise memory. Cell memories never change results, so it
// matches what zemin_boya paints.
float Dunya_Kiyi(const KuralDurum* g, int col, int row) {
    GurultuBellegi b{};
    return kiyi(&b, Yerlesim_Olcu(g), col, row);
}

// One noise memory per use of the ground paint.
struct ZeminBellegi {
    // One memory per noise use. Each use samples its own scale and seed, and sharing a memory
    // would evict the cached cell on almost every pixel.
    GurultuBellegi golge, kiyi, dalga, buz, lav, tas;
};

static bool ic_alanda(const YerOlcu* o, int col, int row) {
    // Strictly inside the ic_x/ic_y box shrunk by a 40-unit margin. Without measurements there is
    // no inner area.
    return o && std::fabs(tahta_x(col)) < o->ic_x - 40.0f && std::fabs(tahta_y(row)) < o->ic_y - 40.0f;
}

int Dunya_IcAlan(const KuralDurum* g, int col, int row) { return ic_alanda(Yerlesim_Olcu(g), col, row); }

// ---------------------------------------------------------------- regions

void Dunya_Bolgeler(DunyaTaslak* t, const KuralDurum* g) {
    // Cleared first, so a board without ring squares leaves every block in region 0.
    memset(t->bolge, 0, sizeof t->bolge);
    int n = Kural_HalkaSayisi(g);
    if (n < 1) return;
    for (int r = 0; r < DUNYA_BOLGE_SATIR; r++) {
        for (int c = 0; c < DUNYA_BOLGE_SUTUN; c++) {
            // One sample per 12-pixel block, taken at the block's first pixel. Two noise fields
            // move the point by up to ±350 board units, so region borders wander instead of
            // following straight bisectors between squares.
            float gx = float(12 * c) / 90.0f, gy = float(12 * r) / 90.0f;
            float px = (float(12 * c) + 0.5f) * 3.0f - 3600.0f + (Dunya_F(gx, gy, 11) - 0.5f) * 700.0f;
            float py = (float(12 * r) + 0.5f) * 3.0f - 2160.0f + (Dunya_F(gx, gy, 12) - 0.5f) * 700.0f;
            int en_yakin = -1;
            float en_iyi = 0.0f;
            for (int k = 0; k < n; k++) {
                const YerKare* y = Yerlesim_Kare(g, k);
                if (!y) continue;
                float dx = y->x - px, dy = y->y - py, d = dx * dx + dy * dy;
                // The strict comparison means a tie keeps the lower square index.
                if (en_yakin < 0 || d < en_iyi) {
                    en_yakin = k;
                    en_iyi = d;
                }
            }
            // Splits squares 0..n-1 into four equal runs. With n=40, squares 0–9 give region 0,
            // 10–19 give 1, and 30–39 give 3.
            t->bolge[r][c] = uint8_t(en_yakin < 0 ? 0 : en_yakin * 4 / n);
        }
    }
}

int dunya_sec(const DunyaTaslak* t, int col, int row) {
    uint32_t h = uint32_t(col) * DUNYA_A ^ uint32_t(row) * DUNYA_B;
    // Jitters the lookup by up to about ±5 pixels per axis using per-pixel hashes, which makes the
    // 12-pixel block edges ragged. It then clamps to the grid on both sides.
    int r = row + int((Dunya_U(h ^ 0x744b64aau) - 0.5f) * 10.0f);
    int c = col + int((Dunya_U(h ^ 0xa930b18bu) - 0.5f) * 10.0f);
    r = std::max(r, 0);
    c = std::max(c, 0);
    return t->bolge[std::min(r / 12, DUNYA_BOLGE_SATIR - 1)][std::min(c / 12, DUNYA_BOLGE_SUTUN - 1)];
}

// ---------------------------------------------------------------- ground paint

// Beyond the coast: beach, surf and sea in the meadow; forest, snow with
// ice fields and volcanic ground with lava cracks in the others.
static void kiyi_otesi(ZeminBellegi* b, uint8_t* p, int col, int row, int C, float E, float H, float G, float L) {
    switch (C) {
        case 0:
            // Bands by distance from the coast: beach below 70 units, broken surf up to 110, then
            // sea.
            if (G < 70.0f) {
                Piksel_Yaz(p, KUM[std::min(Dunya_Titret(2.0f * H, col, row), 2)]);
            } else if (G < 110.0f && piksel_u(col, row, 0x983bb0c1u) < 0.35f) {
                Piksel_Yaz(p, 190, 220, 232);
            } else if (std::fabs(Dunya_FB(&b->dalga, float(col) / 14.0f, float(row) / 14.0f, 33) - 0.5f) < 0.012f) {
                Piksel_Yaz(p, 44, 96, 136);
            } else {
                // L grows to 1 at 500 units offshore, raising d and moving the index 2-d towards
                // DENIZ[0].
                int d = std::min(Dunya_Titret(2.0f * kare01(0.4f * E + 0.8f * L), col, row), 2);
                Piksel_Yaz(p, DENIZ[2 - d]);
            }
            break;
        case 1:
            Piksel_Yaz(p, ZEMIN[1][std::min(Dunya_Titret(3.0f * kare01(0.75f * E), col, row), 3)]);
            break;
        case 2:
            // Ice fields cover the areas where a broad noise field exceeds 0.6.
            if (Dunya_FB(&b->buz, float(col) / 40.0f, float(row) / 40.0f, 43) > 0.6f)
                Piksel_Yaz(p, BUZ[std::min(Dunya_Titret(2.0f * H, col, row), 2)]);
            else
                Piksel_Yaz(p, ZEMIN[2][std::min(Dunya_Titret(3.0f * kare01(0.6f * E + 0.4f), col, row), 3)]);
            break;
        default: {
            float K = std::fabs(Dunya_FB(&b->lav, float(col) / 70.0f, float(row) / 70.0f, 41) - 0.5f);
            // Cracks are thin bands around noise value 0.5. Their half-width grows with L, from
            // 0.011 at the coast to 0.033 at 500 units out. Near the coast, therefore, only the
            // two inner colour bands appear.
            if (K < (L + 0.5f) * 0.022f) {
                if (K < 0.009f)
                    Piksel_Yaz(p, 255, 198, 88);
                else if (K < 0.016f)
                    Piksel_Yaz(p, 238, 118, 38);
                else
                    Piksel_Yaz(p, 196, 58, 30);
            } else {
                Piksel_Yaz(p, ZEMIN[3][std::min(Dunya_Titret(3.0f * kare01(0.7f * E), col, row), 3)]);
            }
            break;
        }
    }
}

// Inside the ring: paved patches of 6 x 3 stones with moss, else darker ground.
static void ic_alan(ZeminBellegi* b, uint8_t* p, int col, int row, int C, float E) {
    // Patches where noise exceeds 0.68. Mortar lies on every third row and every sixth column,
    // with alternate stone rows shifted by 3 pixels.
    if (Dunya_FB(&b->tas, float(col) / 34.0f, float(row) / 34.0f, 51) > 0.68f) {
        if (row % 3 == 0 || (col + 3 * ((row / 3) % 2)) % 6 == 0) {
            Piksel_Yaz(p, 46, 46, 54);
        } else if (piksel_u(col, row, 0x0c87156bu) < 0.12f) {
            Piksel_Olcekle(p, ZEMIN[C][1], 0.9f);
        } else {
            // One hash per 6x3 block, so every pixel of the block picks the same TAS entry among
            // 1..3.
            uint32_t h = uint32_t(col / 6) * DUNYA_A ^ uint32_t(row / 3) * DUNYA_B ^ 0x416c624cu;
            Piksel_Yaz(p, TAS[1 + int(Dunya_U(h) * 2.99f)]);
        }
        return;
    }
    int i = std::min(Dunya_Titret(3.0f * kare01(0.8f * E), col, row), 3);
    // Plain inner ground is darkened, and region 2 more strongly than the rest.
    Piksel_Olcekle(p, ZEMIN[C][i], C == 2 ? 0.78f : 0.82f);
}

void zemin_boya(DunyaTaslak* t, const KuralDurum* g) {
    const YerOlcu* o = Yerlesim_Olcu(g);
    // dunya_sec reads t->bolge, so Dunya_Bolgeler must run first. A single memory across the
    // row-major walk lets neighbouring pixels reuse cells.
    ZeminBellegi b{};
    for (int row = 0; row < DUNYA_BOY; row++) {
        uint8_t* p = t->resim + size_t(row) * DUNYA_EN * 4;
        for (int col = 0; col < DUNYA_EN; col++, p += 4) {
            int C = dunya_sec(t, col, row);
            float E = Dunya_FB(&b.golge, float(col) / 26.0f, float(row) / 26.0f, C + 3);
            float H = kare01(E);
            float G = kiyi(&b.kiyi, o, col, row);
            float L = std::min(G / 500.0f, 1.0f);
            if (G > 0.0f) {
                kiyi_otesi(&b, p, col, row, C, E, H, G, L);
            } else if (!ic_alanda(o, col, row)) {
                // A region-specific salt, so the 1.8% speckles fall on different pixels in each
                // region.
                uint32_t tuz = uint32_t(C + 7) * 0xcb1ab31fu;
                if (piksel_u(col, row, tuz) < 0.018f)
                    Piksel_Yaz(p, ZEMIN[C][3]);
                else
                    Piksel_Yaz(p, ZEMIN[C][std::min(Dunya_Titret(3.0f * H, col, row), 3)]);
            } else {
                ic_alan(&b, p, col, row, C, E);
            }
        }
    }
}
