// Hard-edged pixel-art drawing for the table art generator.
#include "tools/table_art/piksel.h"

#include <algorithm>
#include <cmath>

// Returns before drawing when either radius is zero or negative. The scan box reaches one pixel
// past the rounded extent on each side, and each pixel centre is then tested in coordinates
// divided by the radii. For cx = 12 and rx = 5, the columns scanned run from 6 to 18.
void Piksel_Elips(ArtResim* r, float cx, float cy, float rx, float ry, ArtRenk renk) {
    if (rx <= 0 || ry <= 0) return;
    int x0 = (int)std::floor(cx - rx) - 1, x1 = (int)std::ceil(cx + rx) + 1;
    int y0 = (int)std::floor(cy - ry) - 1, y1 = (int)std::ceil(cy + ry) + 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.0f) TableArt_Koy(r, x, y, renk);
        }
}

void Piksel_Daire(ArtResim* r, float cx, float cy, float yaricap, ArtRenk renk) {
    Piksel_Elips(r, cx, cy, yaricap, yaricap, renk);
}

// Both corners are inclusive and are never swapped, so x0 > x1 or y0 > y1 draws nothing.
void Piksel_Dortgen(ArtResim* r, int x0, int y0, int x1, int y1, ArtRenk renk) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) TableArt_Koy(r, x, y, renk);
}

// Fewer than three points return without drawing. Only the points' bounding box is scanned. A
// pixel is filled when a ray from its centre towards +x crosses the outline an odd number of
// times.
void Piksel_Cokgen(ArtResim* r, const float* p, int n, ArtRenk renk) {
    if (n < 3) return;
    float miny = p[1], maxy = p[1], minx = p[0], maxx = p[0];
    for (int i = 1; i < n; i++) {
        minx = std::min(minx, p[2 * i]);
        maxx = std::max(maxx, p[2 * i]);
        miny = std::min(miny, p[2 * i + 1]);
        maxy = std::max(maxy, p[2 * i + 1]);
    }
    for (int y = (int)std::floor(miny); y <= (int)std::ceil(maxy); y++)
        for (int x = (int)std::floor(minx); x <= (int)std::ceil(maxx); x++) {
            float px = x + 0.5f, py = y + 0.5f;
            bool ic = false;
            for (int i = 0, j = n - 1; i < n; j = i++) {
                float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
                // The side test skips horizontal edges, so yj - yi is never zero in the division.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) ic = !ic;
            }
            if (ic) TableArt_Koy(r, x, y, renk);
        }
}

// Each pixel centre is projected onto the segment, and t is clamped to 0..1 so the ends become
// half-discs. The pixel is set when its distance to that point is at most en / 2. When both ends
// coincide (l2 = 0), t stays 0 and a disc of radius en / 2 is drawn.
void Piksel_Cizgi(ArtResim* r, float x0, float y0, float x1, float y1, float en, ArtRenk renk) {
    float h = en / 2;
    int ax = (int)std::floor(std::min(x0, x1) - h) - 1, bx = (int)std::ceil(std::max(x0, x1) + h) + 1;
    int ay = (int)std::floor(std::min(y0, y1) - h) - 1, by = (int)std::ceil(std::max(y0, y1) + h) + 1;
    float dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    for (int y = ay; y <= by; y++)
        for (int x = ax; x <= bx; x++) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            float t = l2 > 0 ? TableArt_Kirp((px * dx + py * dy) / l2, 0, 1) : 0;
            float qx = px - t * dx, qy = py - t * dy;
            if (qx * qx + qy * qy <= h * h) TableArt_Koy(r, x, y, renk);
        }
}

void Piksel_Halka(ArtResim* r, float cx, float cy, float ic, float dis, ArtRenk renk) {
    int x0 = (int)std::floor(cx - dis) - 1, x1 = (int)std::ceil(cx + dis) + 1;
    int y0 = (int)std::floor(cy - dis) - 1, y1 = (int)std::ceil(cy + dis) + 1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d2 = dx * dx + dy * dy;
            if (d2 <= dis * dis && d2 > ic * ic) TableArt_Koy(r, x, y, renk);
        }
}

void Piksel_Sil(ArtResim* r, float cx, float cy, float yaricap) {
    Piksel_Daire(r, cx, cy, yaricap, {0, 0, 0, 0});
}

// Pixels are four interleaved channels in row-major order. Column x swaps with en - 1 - x for
// every x below en / 2, so an odd width keeps its middle column in place.
void Piksel_Ayna(ArtResim* r) {
    for (int y = 0; y < r->boy; y++)
        for (int x = 0; x < r->en / 2; x++)
            for (int k = 0; k < 4; k++)
                std::swap(r->piksel[((size_t)y * r->en + x) * 4 + k],
                          r->piksel[((size_t)y * r->en + (r->en - 1 - x)) * 4 + k]);
}

static bool dolu(const ArtResim* r, int x, int y) { return TableArt_Al(r, x, y).a > 0.5f; }

void Piksel_Egim(ArtResim* r, float isik, float golge) {
    // Neighbours are read from this copy, so pixels already changed in this pass do not affect
    // later tests.
    ArtResim eski = *r;
    for (int y = 0; y < r->boy; y++)
        for (int x = 0; x < r->en; x++) {
            if (!dolu(&eski, x, y)) continue;
            ArtRenk c = TableArt_Al(&eski, x, y);
            // The light test comes first, so a pixel that is open both above and below is lit, not
            // darkened.
            if (!dolu(&eski, x, y - 1) || !dolu(&eski, x - 1, y)) c = Piksel_Acik(c, isik);
            else if (!dolu(&eski, x, y + 1) || !dolu(&eski, x + 1, y)) c = Piksel_Koyu(c, golge);
            TableArt_Koy(r, x, y, c);
        }
}

void Piksel_AnaHat(ArtResim* r, ArtRenk renk) {
    // Tests read the copy, so new outline pixels do not grow the outline further. Only the four
    // side neighbours count, so an empty pixel that touches the shape only at a corner stays
    // empty.
    ArtResim eski = *r;
    for (int y = 0; y < r->boy; y++)
        for (int x = 0; x < r->en; x++) {
            if (dolu(&eski, x, y)) continue;
            if (dolu(&eski, x - 1, y) || dolu(&eski, x + 1, y) || dolu(&eski, x, y - 1) || dolu(&eski, x, y + 1))
                TableArt_Koy(r, x, y, renk);
        }
}

ArtRenk Piksel_Acik(ArtRenk c, float t) {
    // Moves each channel a fraction t of the way towards 1 and keeps alpha; 0.5 with t = 0.28
    // becomes 0.64.
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}

// Scales each channel by 1 - t and keeps alpha; 0.5 with t = 0.3 becomes 0.35.
ArtRenk Piksel_Koyu(ArtRenk c, float t) { return {c.r * (1 - t), c.g * (1 - t), c.b * (1 - t), c.a}; }
