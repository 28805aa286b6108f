// The hex tile world's sheets: ground tiles by kind and height, animated
// water and foam, signs with their highlighted copies, objects, figures with
// their shadow, and the table board. Cell grids, pivots and pixels per unit
// follow the world's build: a tile's top face is a flat-topped hexagon 256 by
// 155 pixels whose centre lies 102 pixels above the cell's bottom, raised by
// the cell's height lift, so neighbouring tiles meet edge to edge.
#include <cmath>
#include <vector>

#include "tools/table_art/table_art.h"

namespace {

// Renders five sprite sheets for the hex tile world and writes them under the root path that
// TableArt_Karo receives: ground and water tiles, plaques, standing objects, figures and a
// table-board texture. Every shape is built from one rasteriser, boya, which takes an inside test
// and a colour function, samples each pixel 4 x 4 and blends by the share of samples inside. The
// ellipse, polygon, rectangle and thick-line helpers are all inside tests fed to it. Later draws
// blend over earlier ones, so each routine paints from the back to the front. Each sheet builder
// places its cells on a fixed grid and pivot.
constexpr int KARE_EN = 272, KARE_BOY = 296;
constexpr float MERKEZ_X = 136.0f, MERKEZ_Y = 194.0f;  // cell centre in a tile cell
constexpr float YARI_EN = 128.0f, YARI_BOY = 77.5f;     // half width and height of the face
// Depth of the tile's side below the cell centre: the side's lower edge is the face outline
// shifted down to MERKEZ_Y + 24, so with no lift a 24-pixel band of side shows.
constexpr float ETEK = 24.0f;                           // side shown below the cell
constexpr float PI = 3.14159265358979f;
// Height lifts in pixels by level (0.09375, 0.25, 0.40625 units at 256 per unit).
const float KALDIRMA[4] = {0.0f, 24.0f, 64.0f, 104.0f};

// Fills the pixels of [x0, x1) x [y0, y1) whose 4 x 4 samples fall inside,
// blending the colour by the share of samples inside.
template <class Icinde, class Renk>
void boya(ArtResim* r, float x0, float y0, float x1, float y1, Icinde icinde, Renk renk) {
    // The box is widened outward to whole pixels (floor of the start, ceil of the end), so a shape
    // whose edge falls mid-pixel still gets its partly covered pixels.
    int ix0 = (int)std::floor(x0), iy0 = (int)std::floor(y0);
    int ix1 = (int)std::ceil(x1), iy1 = (int)std::ceil(y1);
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            int n = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) n += icinde((float)x + (i + 0.5f) * 0.25f, (float)y + (j + 0.5f) * 0.25f);
            // Pixels with no sample inside are left untouched. The others get the colour taken at
            // the pixel centre, blended at n/16: for example 12 of 16 samples inside gives 0.75
            // coverage.
            if (n) TableArt_Karistir(r, x, y, renk((float)x + 0.5f, (float)y + 0.5f), (float)n / 16.0f);
        }
}

template <class Icinde>
void boya_duz(ArtResim* r, float x0, float y0, float x1, float y1, Icinde icinde, ArtRenk renk) {
    // Wraps boya with a colour function that ignores its position, for shapes of one flat colour.
    boya(r, x0, y0, x1, y1, icinde, [&](float, float) { return renk; });
}

void elips(ArtResim* r, float cx, float cy, float rx, float ry, ArtRenk renk) {
    // The box is padded by one pixel on every side, so the rim pixels that are partly covered are
    // still sampled.
    boya_duz(r, cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1,
             [&](float x, float y) {
                 float u = (x - cx) / rx, v = (y - cy) / ry;
                 return u * u + v * v <= 1.0f;
             },
             renk);
}

// A vertical gradient ellipse: lit from above.
void elips_isikli(ArtResim* r, float cx, float cy, float rx, float ry, ArtRenk ust, ArtRenk alt) {
    boya(r, cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1,
         [&](float x, float y) {
             float u = (x - cx) / rx, v = (y - cy) / ry;
             return u * u + v * v <= 1.0f;
         },
         [&](float x, float y) {
             // t runs 0 at the top and 1 at the bottom, and is shifted by up to ±0.25 across the
             // width, then clamped. The gradient therefore runs from the upper left to the lower
             // right. At the centre, t = 0.5 gives an even mix of the two colours.
             float t = TableArt_Kirp((y - (cy - ry)) / (2.0f * ry) + (x - cx) / (4.0f * rx), 0.0f, 1.0f);
             return TableArt_Karisim(ust, alt, t);
         });
}

struct Nokta {
    float x, y;
};

// Even-odd test of a polygon.
bool cokgen_icinde(const std::vector<Nokta>& p, float x, float y) {
    bool ic = false;
    // Ray-crossing test with j trailing i, so every edge, including the closing edge from the last
    // vertex to the first, is checked once. Horizontal edges fail the first comparison, so the
    // division never sees a zero height. An empty list skips the loop and returns false.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) ic = !ic;
    }
    return ic;
}

void cokgen(ArtResim* r, const std::vector<Nokta>& p, ArtRenk renk) {
    // The bounding box starts inverted at ±1e9, so the first vertex sets it. It is then padded by
    // one pixel before rasterising.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Nokta& n : p) {
        x0 = fminf(x0, n.x), y0 = fminf(y0, n.y), x1 = fmaxf(x1, n.x), y1 = fmaxf(y1, n.y);
    }
    boya_duz(r, x0 - 1, y0 - 1, x1 + 1, y1 + 1, [&](float x, float y) { return cokgen_icinde(p, x, y); }, renk);
}

void dikdortgen(ArtResim* r, float x0, float y0, float x1, float y1, ArtRenk renk) {
    // Corners go in the order top-left, top-right, bottom-right, bottom-left, so the even-odd test
    // sees one simple quad.
    cokgen(r, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, renk);
}

// A thick segment with round ends.
void cizgi(ArtResim* r, float ax, float ay, float bx, float by, float kalinlik, ArtRenk renk) {
    float yr = kalinlik * 0.5f;
    float dx = bx - ax, dy = by - ay, uz2 = dx * dx + dy * dy;
    boya_duz(r, fminf(ax, bx) - yr - 1, fminf(ay, by) - yr - 1, fmaxf(ax, bx) + yr + 1, fmaxf(ay, by) + yr + 1,
             [&](float x, float y) {
                 // t is the projection of the sample onto the segment, clamped to 0..1. Samples
                 // past either end therefore measure to the end point, which gives the round caps.
                 // A zero-length segment uses t = 0 and draws a disc of radius kalinlik / 2 at the
                 // first point.
                 float t = uz2 > 0.0f ? TableArt_Kirp(((x - ax) * dx + (y - ay) * dy) / uz2, 0.0f, 1.0f) : 0.0f;
                 float ex = ax + dx * t - x, ey = ay + dy * t - y;
                 return ex * ex + ey * ey <= yr * yr;
             },
             renk);
}

// Scales only the colour channels and keeps alpha. saydam does the reverse and replaces only
// alpha.
ArtRenk koyu(ArtRenk c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
ArtRenk saydam(ArtRenk c, float a) { return {c.r, c.g, c.b, a}; }

// Half height of the face at horizontal distance dx from its centre.
float yari_yukseklik(float dx) {
    // Returns -1 at or beyond the side corners, and callers treat a negative result as outside the
    // face.
    if (dx >= YARI_EN) return -1.0f;
    // The factor reaches 1 while dx ≤ 64, giving the flat top and bottom edges of half height
    // 77.5. Beyond that it falls linearly, for example to 38.75 at dx = 96, tracing the slanted
    // edges of the flat-topped hexagon.
    return YARI_BOY * fminf(1.0f, 2.0f * (YARI_EN - dx) / YARI_EN);
}

// ------------------------------------------------------------------ ground tiles

struct Zemin {
    ArtRenk yuz, yuz2, yan;  // face, its second tone, sides
    // Index into KALDIRMA: the face rises by the lift of this level.
    int seviye;
    int doku;                // 0 sand, 1 grass, 2 rock
};

// Plain tiles 0..16: sand (level 1), low grass (1), grass (2), hills (3),
// rock (2) and high rock (3), in several looks each.
Zemin zemin_turu(int n) {
    // Tile index ranges choose the look: 0-2 sand, 3-5 low grass, 6-9 grass, 10-12 hills, 13-14
    // rock. Every index from 15 up gets the high-rock entry.
    if (n < 3) return {TableArt_Hex(0xe6d29a), TableArt_Hex(0xd8c07f), TableArt_Hex(0xb99a5e), 1, 0};
    if (n < 6) return {TableArt_Hex(0x9ccc6a), TableArt_Hex(0x88ba58), TableArt_Hex(0x8a6a44), 1, 1};
    if (n < 10) return {TableArt_Hex(0x7dba55), TableArt_Hex(0x6aa847), TableArt_Hex(0x7a5a3a), 2, 1};
    if (n < 13) return {TableArt_Hex(0x62a048), TableArt_Hex(0x558e3e), TableArt_Hex(0x6b4e33), 3, 1};
    if (n < 15) return {TableArt_Hex(0xa49f95), TableArt_Hex(0x8f8a80), TableArt_Hex(0x6f6a63), 2, 2};
    return {TableArt_Hex(0x96918a), TableArt_Hex(0x7f7a74), TableArt_Hex(0x5f5b56), 3, 2};
}

float gurultu(float x, float y, float olcek, uint32_t tohum) {
    return TableArt_Gurultu(x / olcek, y / olcek, 0, 0, tohum);
}

// One prism-shaped tile: its face, raised by the lift, and the side below.
void zemin_karosu(ArtResim* r, int ox, int oy, int n) {
    Zemin z = zemin_turu(n);
    float lift = KALDIRMA[z.seviye];
    float yuz_y = MERKEZ_Y - lift, alt_y = MERKEZ_Y + ETEK;
    // Each tile number seeds its own noise, so variants of one kind differ. The offsets +3, +5 and
    // +7 keep the face, crack and side noises apart.
    uint32_t tohum = 1000u + (uint32_t)n;
    // Classifies a sample as 1 (face), 2 (side) or 0 (empty). The face test runs first, so the
    // face wins where the raised face overlaps the side.
    auto sinif = [&](float x, float y) {
        float dx = fabsf(x - MERKEZ_X), h = yari_yukseklik(dx);
        if (h < 0.0f) return 0;
        if (fabsf(y - yuz_y) <= h) return 1;
        // The side region lies below the face centre and above the hexagon outline shifted down to
        // alt_y. With level 2 (lift 64), the face centres on row 130 and the side reaches down to
        // row 218 + h.
        if (y > yuz_y && y <= alt_y + h) return 2;
        return 0;
    };
    // Face and side samples are counted separately within one pixel. A pixel on the border gets
    // both blends, the side first and the face over it.
    for (int y = 0; y < KARE_BOY; ++y)
        for (int x = 0; x < KARE_EN; ++x) {
            int yuz = 0, yan = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    int s = sinif((float)x + (i + 0.5f) * 0.25f, (float)y + (j + 0.5f) * 0.25f);
                    yuz += s == 1, yan += s == 2;
                }
            float px = (float)x + 0.5f, py = (float)y + 0.5f;
            if (yan) {
                float dx = px - MERKEZ_X;
                // The three visible side walls get fixed brightness: the left third 0.85, the
                // middle 0.74 and the right third 0.62, with the boundaries at dx = ±64.
                float k = dx < -YARI_EN * 0.5f ? 0.85f : dx > YARI_EN * 0.5f ? 0.62f : 0.74f;
                // Stretching y by 3 before the noise makes the side's variation run in horizontal
                // strata. The result scales the wall tone by 0.9 + 0.2 × noise.
                float serit = gurultu(px, py * 3.0f, 9.0f, tohum + 7);
                ArtRenk c = koyu(z.yan, k * (0.9f + 0.2f * serit));
                if (z.doku == 1) {
                    // a grass lip along the top of the side
                    float h = yari_yukseklik(fabsf(dx));
                    // On grass tiles, side pixels less than 6 rows below the face's lower outline
                    // take the darkened second face tone, so the turf appears to overhang the
                    // soil.
                    if (py - (yuz_y + h) < 6.0f) c = koyu(z.yuz2, 0.8f);
                }
                TableArt_Karistir(r, ox + x, oy + y, c, (float)yan / 16.0f);
            }
            if (yuz) {
                // Two noise scales mixed 60/40 give large patches plus fine grain, and the blend
                // picks between the face's two tones.
                float g = gurultu(px, py, 14.0f, tohum) * 0.6f + gurultu(px, py, 5.0f, tohum + 3) * 0.4f;
                ArtRenk c = TableArt_Karisim(z.yuz, z.yuz2, g);
                // Sand gets scattered single dark pixels where the per-pixel random value falls
                // under 0.05.
                if (z.doku == 0 && TableArt_Rastgele((uint32_t)x, (uint32_t)y, tohum) < 0.05f) c = koyu(c, 0.88f);
                // Halving x makes grass speckles two pixels wide.
                if (z.doku == 1 && TableArt_Rastgele((uint32_t)x / 2, (uint32_t)y, tohum) < 0.06f) c = koyu(c, 0.85f);
                if (z.doku == 2) {
                    // Pixels where the noise passes within 0.03 of 0.5 form thin crack lines along
                    // the noise contours.
                    float catlak = fabsf(gurultu(px, py, 11.0f, tohum + 5) - 0.5f);
                    if (catlak < 0.03f) c = koyu(c, 0.75f);
                }
                // light from the upper left, a darker rim along the face's border
                float dx = px - MERKEZ_X, dy = py - yuz_y;
                // Brightness is 1.04 - 0.04 × (dx/128 + dy/77.5). At the left corner on the centre
                // row this is 1.08, and at the right corner 1.00, so the upper left is lit.
                c = koyu(c, 1.04f - 0.08f * (dx / YARI_EN + dy / YARI_BOY) * 0.5f);
                float h = yari_yukseklik(fabsf(dx));
                // Distance to the face border: the vertical gap to the outline, or 0.6 × the
                // horizontal gap to the side corner, whichever is smaller. Pixels within 2.5 of
                // the border are darkened to draw a rim.
                float kenar = fminf(h - fabsf(dy), (YARI_EN - fabsf(dx)) * 0.6f);
                if (kenar < 2.5f) c = koyu(c, 0.86f);
                TableArt_Karistir(r, ox + x, oy + y, c, (float)yuz / 16.0f);
            }
        }
}

// Water: a flat face with ripples that continue across neighbouring cells
// (the pattern repeats every two columns and two rows; `cesit` is the cell's
// column and row parity) and move through six frames.
void su_karosu(ArtResim* r, int ox, int oy, int cesit, int kare) {
    // Bit 1 of cesit adds one column step (192 = three quarters of the face width) and shifts half
    // a row (77.5). Bit 0 adds a full row (155). The four variants are thus the four cells of a
    // 384 x 310 repeat of the hex grid.
    float kx = (float)((cesit >> 1) & 1) * 192.0f, ky = (float)(cesit & 1) * 155.0f - (float)((cesit >> 1) & 1) * 77.5f;
    // Six frames step the phase by 60 degrees, so frame 5 leads back into frame 0 without a jump.
    float faz = (float)kare * 2.0f * PI / 6.0f;
    ArtRenk derin = TableArt_Hex(0x2a6496), sig = TableArt_Hex(0x3b86b8), kopuk = TableArt_Hex(0xa9d4ee);
    auto icinde = [&](float x, float y) {
        float h = yari_yukseklik(fabsf(x - MERKEZ_X));
        // The water shape is the face plus an 8-pixel band below its lower outline, which forms
        // the visible edge.
        return h >= 0.0f && y >= MERKEZ_Y - h && y <= MERKEZ_Y + h + 8.0f;
    };
    boya(r, (float)ox, (float)oy, (float)(ox + KARE_EN), (float)(oy + KARE_BOY),
         [&](float x, float y) { return icinde(x - (float)ox, y - (float)oy); },
         [&](float x, float y) {
             // Positions are taken relative to the face centre and offset by the variant's place
             // in the repeat, so a wave leaving one cell continues in its neighbour.
             float X = x - (float)ox - MERKEZ_X + kx, Y = y - (float)oy - MERKEZ_Y + ky;
             // wavelengths that divide the 384 x 310 pixel repeat
             float kivrim = 1.4f * TableArt_Sin(2.0f * PI * (X / 384.0f - 2.0f * Y / 310.0f));
             float a = TableArt_Sin(2.0f * PI * (3.0f * Y / 310.0f + X / 384.0f) + faz + kivrim);
             float b = TableArt_Sin(2.0f * PI * (X / 384.0f - 2.0f * Y / 310.0f) - faz);
             // With a and b each in -1..1, t stays within 0..1 before it mixes deep and shallow
             // blue.
             float t = 0.5f + 0.25f * a + 0.25f * b;
             ArtRenk c = TableArt_Karisim(derin, sig, t);
             // thin crests where either wave peaks
             float tepe = TableArt_Yumusak(0.88f, 0.98f, a) * 0.5f;
             c = TableArt_Karisim(c, kopuk, tepe);
             float h = yari_yukseklik(fabsf(x - (float)ox - MERKEZ_X));
             if (y - (float)oy > MERKEZ_Y + h) c = koyu(derin, 0.7f);  // the water's edge below the map
             return c;
         });
}

// Foam along one edge of a water cell: 0 the top edge, 1 the upper right,
// 2 the upper left; four frames of surf.
void kopuk_karosu(ArtResim* r, int ox, int oy, int kenar, int kare) {
    Nokta a, b;
    // The three edges are the top edge (x 72 to 200 on row 116.5) and the two upper slanted edges.
    // Any kenar other than 0 or 1 gets the upper-left edge.
    if (kenar == 0) a = {MERKEZ_X - YARI_EN * 0.5f, MERKEZ_Y - YARI_BOY}, b = {MERKEZ_X + YARI_EN * 0.5f, MERKEZ_Y - YARI_BOY};
    else if (kenar == 1) a = {MERKEZ_X + YARI_EN * 0.5f, MERKEZ_Y - YARI_BOY}, b = {MERKEZ_X + YARI_EN, MERKEZ_Y};
    else a = {MERKEZ_X - YARI_EN, MERKEZ_Y}, b = {MERKEZ_X - YARI_EN * 0.5f, MERKEZ_Y - YARI_BOY};
    float dx = b.x - a.x, dy = b.y - a.y, uz = std::sqrt(dx * dx + dy * dy);
    float faz = (float)kare * 2.0f * PI / 4.0f;
    for (int y = 0; y < KARE_BOY; ++y)
        for (int x = 0; x < KARE_EN; ++x) {
            float px = (float)x + 0.5f, py = (float)y + 0.5f;
            float h = yari_yukseklik(fabsf(px - MERKEZ_X));
            if (h < 0.0f || fabsf(py - MERKEZ_Y) > h) continue;
            // Position along the edge as 0..1, the same clamped projection that cizgi uses, so
            // foam beyond the edge ends is measured from the end points.
            float t = TableArt_Kirp(((px - a.x) * dx + (py - a.y) * dy) / (uz * uz), 0.0f, 1.0f);
            float ex = a.x + dx * t - px, ey = a.y + dy * t - py;
            float d = std::sqrt(ex * ex + ey * ey);
            // The band's width swings between 11 and 23 pixels, twice along the edge, and the
            // frame phase makes the swell travel.
            float genislik = 17.0f + 6.0f * TableArt_Sin(t * 2.0f * PI * 2.0f + faz);
            // Full foam near the edge fading to none between 60% and 100% of the local width, for
            // example between 10.2 and 17 pixels when the width is 17.
            float bant = 1.0f - TableArt_Yumusak(genislik * 0.6f, genislik, d);
            // A second, thinner foam line follows about 6 pixels beyond the band (±3 over time),
            // drawn at up to 0.55 strength within 2.5 pixels of its centre line.
            float cizgi_d = fabsf(d - (genislik + 6.0f + 3.0f * TableArt_Sin(faz + t * 6.0f)));
            float ikinci = (1.0f - TableArt_Yumusak(0.0f, 2.5f, cizgi_d)) * 0.55f;
            // The random value is taken per 3 x 3 pixel block, and blocks under 0.25 thin the main
            // band to 75%, which gives a bubbly texture.
            float kabarcik = TableArt_Rastgele((uint32_t)(x / 3), (uint32_t)(y / 3), 50u + (uint32_t)kare) < 0.25f ? 0.75f : 1.0f;
            float alfa = fmaxf(bant * kabarcik, ikinci);
            // Only pixels inside the face are drawn, one sample each with no 4 x 4 coverage, and
            // near-zero alphas are skipped.
            if (alfa > 0.01f) TableArt_Karistir(r, x + ox, y + oy, {0.96f, 0.98f, 1.0f, 0.9f}, alfa);
        }
}

ArtResim karolar() {
    ArtResim r = TableArt_Yeni(8 * KARE_EN, 7 * KARE_BOY);
    // Cells fill the 8-wide sheet row by row: index n goes to column n & 7 and row n >> 3.
    auto yer = [](int n, int* x, int* y) { *x = (n & 7) * KARE_EN, *y = (n >> 3) * KARE_BOY; };
    int x, y;
    // Indices 0-16 are ground tiles, 17-40 are water (variant v, frame k at 17 + 6v + k) and 41-52
    // are foam (edge e, frame k at 41 + 4e + k). For example, water v = 2, frame 3 is index 32, at
    // column 0, row 4.
    for (int n = 0; n < 17; ++n) yer(n, &x, &y), zemin_karosu(&r, x, y, n);
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 6; ++k) yer(17 + 6 * v + k, &x, &y), su_karosu(&r, x, y, v, k);
    for (int e = 0; e < 3; ++e)
        for (int k = 0; k < 4; ++k) yer(41 + 4 * e + k, &x, &y), kopuk_karosu(&r, x, y, e, k);
    return r;
}

// ------------------------------------------------------------------ signs

// Colours of the 24 sign icons (the square-kind cells).
const uint32_t LEVHA_RENK[24] = {
    0x3f9b4f, 0xd9a520, 0x3d6fc4, 0xc0392b, 0x2e8b8b, 0x3a9d8f, 0x8e3b8e, 0x7b52c7,
    0xb8743a, 0xe8dcb8, 0x8b5a2b, 0x6d7a86, 0x8f1d1d, 0xc99a1a, 0x5a1020, 0xa77ad6,
    0x2aa7c9, 0xd9782a, 0x4a2560, 0x56708a, 0x4f5d6b, 0x777777, 0xb8860b, 0x9a9a9a,
};

// The icon of a sign in the unit square (u, v in -1..1, v down).
bool simge_icinde(int simge, float u, float v) {
    auto cember = [](float u, float v, float cx, float cy, float rr) {
        return (u - cx) * (u - cx) + (v - cy) * (v - cy) <= rr * rr;
    };
    auto kutu = [](float u, float v, float x0, float y0, float x1, float y1) {
        return u >= x0 && u <= x1 && v >= y0 && v <= y1;
    };
    auto ucgen = [](float u, float v, float x0, float y0, float x1, float y1, float x2, float y2) {
        // Edge sign functions of the triangle. A point is inside unless the signs disagree, so
        // either winding works and points on an edge count as inside.
        float d1 = (u - x1) * (y0 - y1) - (x0 - x1) * (v - y1);
        float d2 = (u - x2) * (y1 - y2) - (x1 - x2) * (v - y2);
        float d3 = (u - x0) * (y2 - y0) - (x2 - x0) * (v - y0);
        bool eksi = d1 < 0 || d2 < 0 || d3 < 0, arti = d1 > 0 || d2 > 0 || d3 > 0;
        return !(eksi && arti);
    };
    // Capsule test: the distance from the point to the segment is at most k, the same rule that
    // cizgi uses.
    auto serit = [](float u, float v, float ax, float ay, float bx, float by, float k) {
        float dx = bx - ax, dy = by - ay;
        float t = TableArt_Kirp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        float ex = ax + dx * t - u, ey = ay + dy * t - v;
        return ex * ex + ey * ey <= k * k;
    };
    switch (simge) {
    case 0: return kutu(u, v, -0.55f, -0.8f, -0.4f, 0.8f) || ucgen(u, v, -0.4f, -0.8f, 0.6f, -0.45f, -0.4f, -0.1f);
    // A disc of radius 0.75 with the ring between 0.38 and 0.5 cut away, leaving an outer ring and
    // a centre disc.
    case 1: return cember(u, v, 0, 0, 0.75f) && !(cember(u, v, 0, 0, 0.5f) && !cember(u, v, 0, 0, 0.38f));
    case 2: return (kutu(u, v, -0.5f, -0.8f, 0.5f, 0.8f) && !kutu(u, v, -0.32f, -0.6f, 0.32f, 0.6f)) ||
                   cember(u, v, 0, 0, 0.22f);
    case 3: return serit(u, v, -0.7f, -0.7f, 0.7f, 0.7f, 0.14f) || serit(u, v, 0.7f, -0.7f, -0.7f, 0.7f, 0.14f);
    case 4: return ucgen(u, v, -0.85f, -0.1f, 0.0f, -0.8f, 0.85f, -0.1f) || kutu(u, v, -0.65f, -0.1f, -0.45f, 0.8f) ||
                   kutu(u, v, 0.45f, -0.1f, 0.65f, 0.8f);
    case 5: return ucgen(u, v, -0.8f, -0.05f, 0.0f, -0.8f, 0.8f, -0.05f) ||
                   (kutu(u, v, -0.6f, -0.05f, 0.6f, 0.8f) && !kutu(u, v, -0.18f, 0.3f, 0.18f, 0.8f));
    case 6: return ucgen(u, v, -0.9f, 0.7f, -0.55f, -0.5f, -0.2f, 0.7f) || ucgen(u, v, -0.35f, 0.7f, 0.0f, -0.8f, 0.35f, 0.7f) ||
                   ucgen(u, v, 0.2f, 0.7f, 0.55f, -0.5f, 0.9f, 0.7f);
    case 7: return kutu(u, v, -0.14f, -0.8f, 0.14f, 0.3f) || cember(u, v, 0, 0.62f, 0.17f);
    case 8: return cember(u, v, 0, 0.2f, 0.62f) || kutu(u, v, -0.25f, -0.75f, 0.25f, -0.3f);
    case 9: return ucgen(u, v, -0.85f, -0.35f, 0.0f, -0.85f, 0.85f, -0.35f) || kutu(u, v, -0.7f, -0.3f, -0.45f, 0.65f) ||
                   kutu(u, v, -0.12f, -0.3f, 0.12f, 0.65f) || kutu(u, v, 0.45f, -0.3f, 0.7f, 0.65f) ||
                   kutu(u, v, -0.85f, 0.65f, 0.85f, 0.85f);
    case 10: return (cember(u, v, 0, 0.5f, 0.85f) && !cember(u, v, 0, 0.5f, 0.55f) && v <= 0.5f) ||
                    kutu(u, v, -0.9f, 0.4f, 0.9f, 0.6f);
    case 11: return ((kutu(u, v, -0.55f, -0.3f, 0.55f, 0.85f) || cember(u, v, 0, -0.3f, 0.55f)) &&
                     !(kutu(u, v, -0.3f, -0.2f, 0.3f, 0.85f) || cember(u, v, 0, -0.2f, 0.3f))) ||
                    cember(u, v, 0.17f, 0.35f, 0.08f);
    case 12: return (cember(u, v, 0, -0.15f, 0.68f) && !cember(u, v, -0.27f, -0.2f, 0.18f) &&
                     !cember(u, v, 0.27f, -0.2f, 0.18f)) ||
                    kutu(u, v, -0.35f, 0.4f, 0.35f, 0.8f);
    // A box topped by the upper half of a disc, whose top is trimmed by a larger disc centred
    // lower down.
    case 13: return kutu(u, v, -0.75f, -0.2f, 0.75f, 0.7f) || (cember(u, v, 0, -0.2f, 0.75f) && v <= -0.2f && cember(u, v, 0, 0.5f, 1.2f));
    case 14: return ucgen(u, v, -0.9f, 0.8f, -0.45f, -0.9f, 0.0f, 0.8f) || ucgen(u, v, 0.0f, 0.8f, 0.45f, -0.9f, 0.9f, 0.8f);
    case 15: return ucgen(u, v, -0.7f, 0.8f, -0.5f, 0.2f, 0.7f, 0.8f) || ucgen(u, v, 0.7f, 0.8f, 0.5f, 0.2f, -0.5f, 0.2f) ||
                    cember(u, v, 0, -0.2f, 0.3f) || ucgen(u, v, -0.3f, -0.2f, 0.0f, -0.9f, 0.3f, -0.2f);
    case 16: return cember(u, v, 0, 0.25f, 0.55f) || ucgen(u, v, -0.48f, 0.0f, 0.0f, -0.85f, 0.48f, 0.0f);
    case 17: return ucgen(u, v, 0.0f, -0.85f, 0.7f, 0.0f, -0.7f, 0.0f) || ucgen(u, v, 0.0f, 0.85f, 0.7f, 0.0f, -0.7f, 0.0f);
    // A disc minus an offset disc, which leaves a crescent open to the upper right.
    case 18: return cember(u, v, 0, 0, 0.75f) && !cember(u, v, 0.35f, -0.2f, 0.62f);
    case 19: return kutu(u, v, -0.65f, -0.75f, 0.65f, 0.1f) || ucgen(u, v, -0.65f, 0.1f, 0.0f, 0.85f, 0.65f, 0.1f);
    case 20: return kutu(u, v, -0.8f, 0.4f, 0.8f, 0.8f) || kutu(u, v, -0.3f, -0.1f, 0.8f, 0.4f) || kutu(u, v, 0.2f, -0.6f, 0.8f, -0.1f);
    case 21: return cember(u, v, 0, 0, 0.7f) && !cember(u, v, 0, 0, 0.45f);
    case 22: {
        // a five-pointed star
        float ax[10], ay[10];
        for (int i = 0; i < 10; ++i) {
            // Ten vertices alternate between radius 0.9 (points) and 0.38 (notches), starting
            // straight up since v points down. The same even-odd test as cokgen_icinde then fills
            // the star.
            float a = -PI * 0.5f + (float)i * PI / 5.0f, rr = (i & 1) ? 0.38f : 0.9f;
            ax[i] = TableArt_Cos(a) * rr, ay[i] = TableArt_Sin(a) * rr;
        }
        bool ic = false;
        for (int i = 0, j = 9; i < 10; j = i++)
            if ((ay[i] > v) != (ay[j] > v) && u < (ax[j] - ax[i]) * (v - ay[i]) / (ay[j] - ay[i]) + ax[i]) ic = !ic;
        return ic;
    }
    // Every other index, including 23 and any value outside 0..22, draws a small disc of radius
    // 0.2.
    default: return cember(u, v, 0, 0, 0.2f);
    }
}

// A plaque lying on the tile's face: its rim, its top with the icon, and for
// the highlighted copy a golden ring.
void levha(ArtResim* r, int ox, int oy, int simge, bool parlak) {
    // The plaque is centred on the face centre. Its 72 x 43 radii are close to the face's 128 :
    // 77.5 aspect, so it reads as lying flat on the tile.
    float cx = (float)ox + MERKEZ_X, cy = (float)oy + MERKEZ_Y;
    const float rx = 72.0f, ry = 43.0f;
    ArtRenk renk = TableArt_Hex(LEVHA_RENK[simge]);
    // The highlighted copy first gets two golden glow ellipses behind everything, and its body
    // colour is lifted 25% towards white.
    if (parlak) {
        elips(r, cx, cy + 3.0f, rx + 22.0f, ry + 15.0f, {1.0f, 0.84f, 0.3f, 0.45f});
        elips(r, cx, cy + 3.0f, rx + 12.0f, ry + 8.0f, {1.0f, 0.88f, 0.35f, 0.9f});
        renk = TableArt_Karisim(renk, {1, 1, 1, 1}, 0.25f);
    }
    // The layers go back to front: a ground shadow 7 pixels down, a darker copy 5 pixels down that
    // shows as the plaque's thickness, the lit top, a translucent groove, and the lit inner panel.
    elips(r, cx, cy + 7.0f, rx, ry, {0.0f, 0.0f, 0.0f, 0.35f});  // shadow on the ground
    elips(r, cx, cy + 5.0f, rx, ry, koyu(renk, 0.55f));           // the plaque's edge
    elips_isikli(r, cx, cy, rx, ry, TableArt_Karisim(renk, {1, 1, 1, 1}, 0.2f), koyu(renk, 0.85f));
    elips(r, cx, cy, rx - 6.0f, ry - 4.0f, saydam(koyu(renk, 0.7f), 0.35f));
    elips_isikli(r, cx, cy, rx - 9.0f, ry - 6.0f, TableArt_Karisim(renk, {1, 1, 1, 1}, 0.15f), renk);
    // Icons 9 and 23 use dark ink; all the others use near-white.
    ArtRenk simge_renk = simge == 9 || simge == 23 ? ArtRenk{0.2f, 0.17f, 0.12f, 1.0f} : ArtRenk{1.0f, 0.98f, 0.92f, 1.0f};
    // Icon coordinates span ±44 by ±27 pixels, so the unit square is squashed to the plaque's
    // perspective.
    auto ic = [&](float x, float y) { return simge_icinde(simge, (x - cx) / 44.0f, (y - cy) / 27.0f); };
    // The icon is drawn twice. First comes a translucent black copy shifted 2 pixels down: both
    // the box and the test move by 2. Then the icon is drawn in its ink over that shadow.
    boya_duz(r, cx - 46, cy - 29 + 2, cx + 46, cy + 29 + 2, [&](float x, float y) { return ic(x, y - 2.0f); },
             {0.0f, 0.0f, 0.0f, 0.35f});
    boya_duz(r, cx - 46, cy - 29, cx + 46, cy + 29, ic, simge_renk);
}

ArtResim levhalar() {
    ArtResim r = TableArt_Yeni(8 * KARE_EN, 6 * KARE_BOY);
    for (int s = 0; s < 24; ++s) {
        // Eight icons per row over three rows. The highlighted copy sits 888 pixels (three tile
        // cells) lower, so icon s = 10 lands in column 2, row 1, with its highlighted copy in row
        // 4.
        int x = (s & 7) * KARE_EN, y = (s >> 3) * KARE_BOY;
        levha(&r, x, y, s, false);
        levha(&r, x, y + 888, s, true);
    }
    return r;
}

// ------------------------------------------------------------------ objects

// Objects stand on (288, 512) of their 576 x 640 cell (pivot 0.5, 0.2).
constexpr float NESNE_X = 288.0f, NESNE_Y = 512.0f;

// A translucent dark-green ground shadow, drawn first so the object covers it.
void golge(ArtResim* r, float cx, float cy, float rx, float ry) { elips(r, cx, cy, rx, ry, {0.05f, 0.1f, 0.05f, 0.3f}); }

void cam(ArtResim* r, float ox, float oy, float olcek) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    golge(r, x + 10, y, 110 * olcek, 34 * olcek);
    dikdortgen(r, x - 16 * olcek, y - 90 * olcek, x + 16 * olcek, y + 4, TableArt_Hex(0x6b4628));
    ArtRenk koyu_yesil = TableArt_Hex(0x245c32), yesil = TableArt_Hex(0x2f7a3e), acik = TableArt_Hex(0x4a9a50);
    for (int k = 0; k < 4; ++k) {
        // Each of the four tiers sits 95 × olcek higher than the one below and is 30 × olcek
        // narrower. The bottom tier has a half width of 150 and the top tier 60. Each tier reaches
        // 170 × olcek above its base.
        float taban = y - (70.0f + 95.0f * (float)k) * olcek, yari = (150.0f - 30.0f * (float)k) * olcek;
        float tepe = taban - 170.0f * olcek;
        // Each tier is a dark quad whose fourth vertex dips 18 × olcek below the base, giving a
        // pointed lower fringe. Two lighter triangles on the left side are drawn over it as
        // highlights.
        cokgen(r, {{x - yari, taban}, {x, tepe}, {x + yari, taban}, {x, taban + 18 * olcek}}, koyu_yesil);
        cokgen(r, {{x - yari * 0.9f, taban - 8 * olcek}, {x, tepe + 6}, {x + yari * 0.2f, taban - 4 * olcek}}, yesil);
        cokgen(r, {{x - yari * 0.55f, taban - 30 * olcek}, {x - 4, tepe + 20}, {x - yari * 0.1f, taban - 40 * olcek}}, acik);
    }
}

void cali(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    golge(r, x + 6, y, 120, 30);
    ArtRenk a = TableArt_Hex(0x3d7a34), b = TableArt_Hex(0x52983f), c = TableArt_Hex(0x6db34f);
    elips_isikli(r, x - 55, y - 45, 70, 55, b, a);
    elips_isikli(r, x + 55, y - 45, 70, 55, b, a);
    elips_isikli(r, x, y - 80, 80, 65, c, a);
    for (int i = 0; i < 7; ++i) {
        // Seven berries, 27 pixels apart from x - 80. Each is lifted by 30 × a random value keyed
        // by its index, so they scatter over the bush.
        float bx = x - 80 + 27.0f * (float)i, by = y - 60 - 30.0f * TableArt_Rastgele((uint32_t)i, 3, 77);
        elips(r, bx, by, 7, 7, TableArt_Hex(0xd04a5a));
    }
}

void kaya(ArtResim* r, float ox, float oy, float cx, float cy, float olcek) {
    float x = ox + cx, y = oy + cy;
    golge(r, x + 8, y, 105 * olcek, 28 * olcek);
    ArtRenk koyu_gri = TableArt_Hex(0x6d6a66), gri = TableArt_Hex(0x8f8b85), acik = TableArt_Hex(0xb5b0a8);
    // Three layers: the dark hull, a mid-grey upper face that shares the hull's top vertices, and
    // a light facet at the summit.
    cokgen(r, {{x - 100 * olcek, y}, {x - 80 * olcek, y - 70 * olcek}, {x - 20 * olcek, y - 115 * olcek},
               {x + 60 * olcek, y - 100 * olcek}, {x + 100 * olcek, y - 40 * olcek}, {x + 95 * olcek, y}},
           koyu_gri);
    cokgen(r, {{x - 80 * olcek, y - 70 * olcek}, {x - 20 * olcek, y - 115 * olcek}, {x + 60 * olcek, y - 100 * olcek},
               {x + 20 * olcek, y - 55 * olcek}, {x - 50 * olcek, y - 40 * olcek}},
           gri);
    cokgen(r, {{x - 20 * olcek, y - 115 * olcek}, {x + 30 * olcek, y - 105 * olcek}, {x - 10 * olcek, y - 80 * olcek}}, acik);
}

void kayalar(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    elips(r, x, y - 5, 190, 45, {0.85f, 0.93f, 1.0f, 0.55f});  // surf around the rocks
    // The rocks are drawn in order of increasing foot row (512, 520, 532), so the nearer, lower
    // ones cover the farther ones.
    kaya(r, ox, oy, NESNE_X - 80, NESNE_Y, 0.8f);
    kaya(r, ox, oy, NESNE_X + 70, NESNE_Y + 8, 1.0f);
    kaya(r, ox, oy, NESNE_X - 5, NESNE_Y + 20, 0.55f);
}

void fener(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    golge(r, x + 20, y, 120, 30);
    dikdortgen(r, x - 95, y - 40, x + 95, y + 8, TableArt_Hex(0x8a8580));
    dikdortgen(r, x - 95, y - 52, x + 95, y - 38, TableArt_Hex(0xa8a39c));
    ArtRenk beyaz = TableArt_Hex(0xf2eee6), kirmizi = TableArt_Hex(0xc23b32);
    for (int k = 0; k < 5; ++k) {
        // Five bands, each 66 pixels tall, whose half widths shrink by 6 per band from 62, so the
        // tower tapers. Odd bands are red. Each band gets a 15% black quad over its right side as
        // shade.
        float y0 = y - 52 - 66.0f * (float)k, y1 = y0 - 66.0f;
        float w0 = 62.0f - 6.0f * (float)k, w1 = w0 - 6.0f;
        cokgen(r, {{x - w0, y0}, {x - w1, y1}, {x + w1, y1}, {x + w0, y0}}, (k & 1) ? kirmizi : beyaz);
        cokgen(r, {{x + w0 * 0.35f, y0}, {x + w1 * 0.35f, y1}, {x + w1, y1}, {x + w0, y0}}, saydam({0, 0, 0, 1}, 0.15f));
    }
    // The top of the tower: the 52-pixel plinth plus five 66-pixel bands above the foot.
    float ust = y - 52 - 330;
    dikdortgen(r, x - 48, ust - 14, x + 48, ust + 2, TableArt_Hex(0x3b3b3b));
    elips(r, x, ust - 45, 70, 40, {1.0f, 0.93f, 0.5f, 0.35f});
    dikdortgen(r, x - 34, ust - 70, x + 34, ust - 14, TableArt_Hex(0xffe27a));
    // Three dark mullions, 22 pixels apart, divide the lit lantern room.
    for (int i = -1; i <= 1; ++i) dikdortgen(r, x + 22.0f * (float)i - 3, ust - 70, x + 22.0f * (float)i + 3, ust - 14, TableArt_Hex(0x3b3b3b));
    cokgen(r, {{x - 44, ust - 70}, {x, ust - 118}, {x + 44, ust - 70}}, kirmizi);
}

void iskele(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    ArtRenk tahta = TableArt_Hex(0x9a6b3f), koyu_tahta = TableArt_Hex(0x6e4a2a);
    for (int i = 0; i < 4; ++i) {
        // Four posts, 126 pixels apart, from x - 190 to x + 188, each with a surf ellipse at its
        // foot on row y + 30.
        float px = x - 190 + 126.0f * (float)i;
        dikdortgen(r, px - 10, y - 120, px + 10, y + 30, koyu_tahta);
        elips(r, px, y + 30, 22, 7, {0.85f, 0.93f, 1.0f, 0.6f});
    }
    cokgen(r, {{x - 230, y - 110}, {x - 170, y - 170}, {x + 230, y - 170}, {x + 170, y - 110}}, tahta);
    cokgen(r, {{x - 230, y - 110}, {x + 170, y - 110}, {x + 170, y - 92}, {x - 230, y - 92}}, koyu_tahta);
    for (int i = 0; i < 12; ++i) {
        float t = (float)i / 12.0f;
        // Twelve plank seams cross the deck parallelogram, each slanting 60 pixels left from its
        // back edge to its front edge.
        float ax = x - 230 + 400 * t + 60, bx = ax - 60;
        cizgi(r, ax, y - 170, bx, y - 110, 2.0f, koyu(tahta, 0.7f));
    }
    dikdortgen(r, x + 150, y - 200, x + 160, y - 130, koyu_tahta);
    elips(r, x + 155, y - 202, 9, 9, TableArt_Hex(0xe8d36a));
}

void batik(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    elips(r, x, y - 10, 220, 50, {0.85f, 0.93f, 1.0f, 0.5f});
    ArtRenk govde = TableArt_Hex(0x5e3b22), acik = TableArt_Hex(0x7e5533);
    cokgen(r, {{x - 200, y - 20}, {x - 170, y - 120}, {x + 60, y - 150}, {x + 190, y - 60}, {x + 170, y - 10}}, govde);
    cokgen(r, {{x - 170, y - 120}, {x + 60, y - 150}, {x + 40, y - 120}, {x - 150, y - 95}}, acik);
    // Five ribs, 60 pixels apart, whose upper ends rise 8 pixels per step towards the bow.
    for (int i = 0; i < 5; ++i) cizgi(r, x - 150 + 60.0f * (float)i, y - 100 - 8.0f * (float)i, x - 140 + 60.0f * (float)i, y - 25, 4.0f, koyu(govde, 0.6f));
    cizgi(r, x - 20, y - 140, x + 70, y - 380, 14.0f, TableArt_Hex(0x4a2f1b));
    cokgen(r, {{x + 62, y - 360}, {x + 150, y - 300}, {x + 120, y - 250}, {x + 40, y - 300}}, TableArt_Hex(0xd8d0bc));
    cizgi(r, x + 10, y - 260, x + 130, y - 230, 8.0f, TableArt_Hex(0x4a2f1b));
}

void harabe(ArtResim* r, float ox, float oy) {
    float x = ox + NESNE_X, y = oy + NESNE_Y;
    golge(r, x + 10, y, 200, 40);
    ArtRenk tas = TableArt_Hex(0xc9bfa8), koyu_tas = TableArt_Hex(0x9d937d), yosun = TableArt_Hex(0x6f9a4a);
    dikdortgen(r, x - 190, y - 40, x + 190, y + 6, koyu_tas);
    dikdortgen(r, x - 190, y - 56, x + 190, y - 38, tas);
    // The column heights in pixels above the 56-pixel plinth top, for the four columns placed 95
    // pixels apart from x - 140.
    const float boy[4] = {300, 210, 120, 250};
    for (int i = 0; i < 4; ++i) {
        float cx = x - 140 + 95.0f * (float)i;
        dikdortgen(r, cx - 26, y - 56 - boy[i], cx + 26, y - 56, tas);
        dikdortgen(r, cx + 10, y - 56 - boy[i], cx + 26, y - 56, koyu_tas);
        // Three mortar lines at a quarter, a half and three quarters of each column's height. The
        // lighter left part and the darker right part of each column share the same joints.
        for (int k = 1; k < 4; ++k) dikdortgen(r, cx - 26, y - 56 - boy[i] * (float)k / 4.0f - 2, cx + 26, y - 56 - boy[i] * (float)k / 4.0f + 2, koyu_tas);
        dikdortgen(r, cx - 34, y - 70 - boy[i], cx + 34, y - 56 - boy[i], tas);
        elips(r, cx - 10, y - 60 - boy[i] * 0.3f, 14, 9, saydam(yosun, 0.8f));
    }
    cokgen(r, {{x - 174, y - 370}, {x + 90, y - 280}, {x + 84, y - 262}, {x - 174, y - 352}}, tas);
    kaya(r, ox, oy, NESNE_X + 150, NESNE_Y + 10, 0.4f);
}

ArtResim nesneler() {
    ArtResim r = TableArt_Yeni(4 * 576, 3 * 640);
    // Objects fill the four-wide sheet row by row. The nine objects use cells 0-8 of the 12.
    auto yer = [](int i, float* x, float* y) { *x = (float)((i & 3) * 576), *y = (float)((i >> 2) * 640); };
    float x, y;
    yer(0, &x, &y), fener(&r, x, y);
    yer(1, &x, &y), iskele(&r, x, y);
    yer(2, &x, &y), batik(&r, x, y);
    yer(3, &x, &y), cam(&r, x, y, 1.0f);
    yer(4, &x, &y), cam(&r, x, y, 0.7f);
    yer(5, &x, &y), kayalar(&r, x, y);
    yer(6, &x, &y), harabe(&r, x, y);
    yer(7, &x, &y), cali(&r, x, y);
    yer(8, &x, &y), kaya(&r, x, y, NESNE_X, NESNE_Y, 1.0f);
    return r;
}

// ------------------------------------------------------------------ figures

// Figures stand on (256, 600) of their 512 x 640 cell (pivot 0.5, 0.0625).
struct FigurRenk {
    uint32_t govde, ust, bas, sapka;
};

void figur(ArtResim* r, int f) {
    // Figure f stands in cell f of the sheet, at the centre column 256 and the foot row 600: 40
    // pixels, or 0.0625 of the 640 height, above the cell bottom.
    float x = (float)(f * 512) + 256.0f, y = 600.0f;
    const FigurRenk renk[4] = {
        {0xb0302a, 0x7a1e1a, 0xe8b48a, 0x1e1e24},  // korsan: red coat, black hat
        {0x6b7d5a, 0x4c5a3f, 0xb9a58a, 0x5a4632},  // dev: big, grey-green
        {0x7a5236, 0x553722, 0xd9a47c, 0x3a3a3a},  // demirci: leather apron
        {0x3f7a3a, 0x2b5628, 0xe0b08a, 0x2b5628},  // avci: green hood
    };
    const FigurRenk& c = renk[f];
    // Only figure 1 is scaled up, by 1.18. Its hat, beard and weapon offsets use fixed pixel
    // sizes, and only its body, base and head use olcek.
    float olcek = f == 1 ? 1.18f : 1.0f;
    float w = 78.0f * olcek, h = 200.0f * olcek;
    // base disc
    elips(r, x, y - 6, 92 * olcek, 30 * olcek, koyu(TableArt_Hex(c.ust), 0.7f));
    elips_isikli(r, x, y - 14, 92 * olcek, 30 * olcek, TableArt_Hex(c.govde), TableArt_Hex(c.ust));
    // body
    cokgen(r, {{x - w, y - 14}, {x - w * 0.55f, y - 14 - h}, {x + w * 0.55f, y - 14 - h}, {x + w, y - 14}}, TableArt_Hex(c.govde));
    cokgen(r, {{x + w * 0.3f, y - 14}, {x + w * 0.2f, y - 14 - h}, {x + w * 0.55f, y - 14 - h}, {x + w, y - 14}},
           koyu(TableArt_Hex(c.govde), 0.78f));
    cokgen(r, {{x - w * 0.7f, y - 14 - h * 0.35f}, {x + w * 0.7f, y - 14 - h * 0.35f}, {x + w * 0.66f, y - 14 - h * 0.42f},
               {x - w * 0.66f, y - 14 - h * 0.42f}},
           TableArt_Hex(c.ust));
    // head
    float bas_y = y - 14 - h - 52 * olcek;
    // The head centre sits 52 × olcek above the body top. Its 52 x 54 radii overlap the shoulders
    // slightly.
    elips_isikli(r, x, bas_y, 52 * olcek, 54 * olcek, TableArt_Hex(c.bas), koyu(TableArt_Hex(c.bas), 0.8f));
    elips(r, x - 18 * olcek, bas_y - 4, 6 * olcek, 8 * olcek, TableArt_Hex(0x222222));
    elips(r, x + 18 * olcek, bas_y - 4, 6 * olcek, 8 * olcek, TableArt_Hex(0x222222));
    ArtRenk sapka = TableArt_Hex(c.sapka);
    if (f == 0) {
        // tricorne hat and a sabre
        cokgen(r, {{x - 80, bas_y - 30}, {x, bas_y - 110}, {x + 80, bas_y - 30}, {x, bas_y - 50}}, sapka);
        elips(r, x, bas_y - 80, 10, 10, TableArt_Hex(0xf0f0f0));
        cizgi(r, x + w * 0.9f, y - 120, x + w * 0.9f + 70, y - 250, 9, TableArt_Hex(0xd0d4da));
        cizgi(r, x + w * 0.8f, y - 110, x + w * 1.05f, y - 125, 12, TableArt_Hex(0xc9a227));
    } else if (f == 1) {
        // a giant's club and a beard
        cokgen(r, {{x - 40, bas_y + 20}, {x + 40, bas_y + 20}, {x, bas_y + 75}}, sapka);
        // The club slants up and out from the body's left edge, with a round knob at its top end.
        cizgi(r, x - w * 0.95f, y - 60, x - w * 0.95f - 40, y - 300, 26, TableArt_Hex(0x7a5a3a));
        elips(r, x - w * 0.95f - 42, y - 300, 30, 30, TableArt_Hex(0x6a4a2e));
    } else if (f == 2) {
        // cap and hammer
        elips(r, x, bas_y - 36, 50, 24, sapka);
        cizgi(r, x + w * 0.85f, y - 80, x + w * 0.85f + 30, y - 240, 10, TableArt_Hex(0x7a5a3a));
        dikdortgen(r, x + w * 0.85f + 5, y - 270, x + w * 0.85f + 65, y - 232, TableArt_Hex(0x5a5e66));
        dikdortgen(r, x - w * 0.35f, y - 14 - h * 0.8f, x + w * 0.35f, y - 30, saydam(TableArt_Hex(0x3a2618), 0.85f));
    } else {
        // hood and bow
        cokgen(r, {{x - 62, bas_y + 10}, {x - 50, bas_y - 50}, {x, bas_y - 85}, {x + 50, bas_y - 50}, {x + 62, bas_y + 10},
                   {x + 40, bas_y - 30}, {x - 40, bas_y - 30}},
               sapka);
        for (int i = 0; i < 12; ++i) {
            float t0 = (float)i / 12.0f, t1 = (float)(i + 1) / 12.0f;
            // Twelve segments of an elliptic arc with angles from -1.1 to 1.1 radians form the
            // bow. The arc's centre is at x - w - 60, so the middle of the bow reaches x - w and
            // its tips reach about ±107 rows.
            float a0 = (t0 - 0.5f) * 2.2f, a1 = (t1 - 0.5f) * 2.2f;
            cizgi(r, x - w - 20 + 60 * TableArt_Cos(a0) - 40, y - 160 + 120 * TableArt_Sin(a0), x - w - 20 + 60 * TableArt_Cos(a1) - 40,
                  y - 160 + 120 * TableArt_Sin(a1), 8, TableArt_Hex(0x8a5a2a));
        }
        cizgi(r, x - w - 40, y - 160 - 112, x - w - 40, y - 160 + 112, 2, TableArt_Hex(0xeeeeee));
    }
}

ArtResim figurler() {
    ArtResim r = TableArt_Yeni(5 * 512, 640);
    for (int f = 0; f < 4; ++f) figur(&r, f);
    // the shadow under a figure, at x 2048
    float cx = 2048.0f + 256.0f, cy = 600.0f;
    // The fifth cell holds a soft shadow ellipse with radii 110 by 36 at the same foot point. Its
    // box is padded 10 and 14 pixels beyond the radii.
    boya(&r, cx - 120, cy - 50, cx + 120, cy + 50,
         [&](float x, float y) {
             float u = (x - cx) / 110.0f, v = (y - cy) / 36.0f;
             return u * u + v * v <= 1.0f;
         },
         [&](float x, float y) {
             float u = (x - cx) / 110.0f, v = (y - cy) / 36.0f;
             // Alpha falls from 0.55 at the centre to 0.22 at the rim (0.55 × 0.4), and the inside
             // test cuts it off beyond that.
             return ArtRenk{0.0f, 0.02f, 0.05f, 0.55f * (1.0f - 0.6f * (u * u + v * v))};
         });
    return r;
}

// ------------------------------------------------------------------ table board

// Dark planks that repeat seamlessly: the board is tiled far past the land.
ArtResim masa() {
    const int N = 512;
    ArtResim r = TableArt_Yeni(N, N);
    ArtRenk a = TableArt_Hex(0x4a3526), b = TableArt_Hex(0x5e4430), ek = TableArt_Hex(0x2c1f16);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Each plank is 64 rows tall, giving eight planks in the 512 square. The plank index
            // shifts and seeds the noise so neighbouring planks differ.
            int tahta = y / 64;
            float px = (float)x, py = (float)y;
            // Grain is stretched along x (64 pixels per noise unit across, 6 down). The arguments
            // 8 and 64 equal 512 / 64 and 512 / 8, the number of noise units across the width at
            // each scale.
            float damar = TableArt_Gurultu(px / 64.0f, py / 6.0f + (float)tahta * 13.0f, 8, 0, 300u + (uint32_t)tahta);
            float ince = TableArt_Gurultu(px / 8.0f, py / 2.0f, 64, 0, 400u + (uint32_t)tahta);
            ArtRenk c = TableArt_Karisim(a, b, damar * 0.8f + ince * 0.2f);
            c = koyu(c, 0.9f + 0.1f * TableArt_Rastgele((uint32_t)tahta, 0, 9));
            // The first two rows of every plank are painted the dark seam colour.
            if (y % 64 < 2) c = ek;
            int kesik = (int)(TableArt_Rastgele((uint32_t)tahta, 1, 9) * (float)N);
            // Each plank gets one butt joint, 2 pixels wide, at a random column. The double modulo
            // keeps the difference non-negative for columns left of the joint.
            if (((x - kesik) % N + N) % N < 2) c = ek;
            TableArt_Koy(&r, x, y, c);
        }
    return r;
}

}  // namespace

int TableArt_Karo(const char* kok) {
    // All five images are built before any file is written.
    ArtResim k = karolar(), n = nesneler(), f = figurler(), l = levhalar(), m = masa();
    // The && chain stops at the first write that fails. The result is 1 only when all four PNGs
    // and the JPEG, written at quality 90, succeed.
    return TableArt_PngYaz(kok, "Assets/Art/karo/karolar.png", &k) && TableArt_PngYaz(kok, "Assets/Art/karo/nesneler.png", &n) &&
           TableArt_PngYaz(kok, "Assets/Art/karo/figurler.png", &f) && TableArt_PngYaz(kok, "Assets/Art/karo/levhalar.png", &l) &&
           TableArt_JpgYaz(kok, "Assets/Art/karo/masa.jpg", &m, 90);
}
