// Shapes on the virtual canvas: rectangles, frames, lines, discs, rings,
// glows and trails, turned into screen quads through the Cizim's scale.

#include <cmath>
#include <cstring>

#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "game/table/kit/kit_ic.h"
#include "render/submit/ui_quads.h"

// The size of each stack batch of line and disc quads in Ciz_Iz. A batch is sent when either one
// fills.
enum { IZ_PARTISI = 128 };

// Above this many screen pixels of radius the small disc's soft edge shows.
static const float BUYUK_DAIRE_ESIGI = 40.0f;

// Only the middle of the disc texture: solid white, so a line needs no texture of its own.
static const float CIZGI_UV[4] = {0.4f, 0.4f, 0.2f, 0.2f};
static const float TAM_DOKU[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The origin is the bottom-left corner in pixels, edge A runs along the width, and edge B runs up
// as -h. With olcek 2, ox 10, oy 0 and a rectangle of (5, 5, 10, 4), the origin is (20, 18), edge
// A is (20, 0) and edge B is (0, -8).
void Kit_Dortgen(UIQuad* q, const Cizim* c, float x, float y, float w, float h, const float uv[4],
                 const float renk[4]) {
    memset(q, 0, sizeof(*q));
    float s = c->olcek;
    q->f[UIQUAD_ORIGIN] = x * s + c->ox;
    q->f[UIQUAD_ORIGIN + 1] = (y + h) * s + c->oy;
    q->f[UIQUAD_EDGE_A] = w * s;
    q->f[UIQUAD_EDGE_B + 1] = -h * s;
    memcpy(&q->f[UIQUAD_UV], uv, 4 * sizeof(float));
    memcpy(&q->f[UIQUAD_COLOR], renk, 4 * sizeof(float));
}

// The large disc is used only when it exists and the radius is over 40 pixels.
uint32_t Kit_DaireDokusu(float piksel) { return g_daire_buyuk && piksel > BUYUK_DAIRE_ESIGI ? g_daire_buyuk : g_daire; }

UIQuad* Ciz_DokuDortgeni(UIQuad* out, const Cizim* c, float x, float y, float w, float h, const float uv[4],
                         const float renk[4]) {
    // On a null argument, `out` is returned unfilled.
    if (!out || !c || !uv || !renk) return out;
    Kit_Dortgen(out, c, x, y, w, h, uv, renk);
    return out;
}

void Ciz_Dortgen(const Cizim* c, float x, float y, float w, float h, const float renk[4], int32_t katman) {
    // Writing !(w > 0) also rejects NaN sizes.
    if (!c || !renk || !(w > 0.0f) || !(h > 0.0f)) return;
    float s = c->olcek;
    Ekran_Dortgen(c->app, x * s + c->ox, y * s + c->oy, w * s, h * s, renk, katman);
}

void Ciz_Cerceve(const Cizim* c, float x, float y, float w, float h, float kalinlik, const float renk[4],
                 int32_t katman) {
    if (!c || !renk || !(w > 0.0f) || !(h > 0.0f) || !(kalinlik > 0.0f)) return;
    float s = c->olcek;
    // The thickness is scaled like every other length.
    Ekran_Cerceve(c->app, x * s + c->ox, y * s + c->oy, w * s, h * s, kalinlik * s, renk, katman);
}

// The line quad from (x1, y1) to (x2, y2); 0 when the line is too short.
static int CizgiDoldur(UIQuad* q, const Cizim* c, float x1, float y1, float x2, float y2, float en,
                       const float renk[4]) {
    float dx = x2 - x1, dy = y2 - y1;
    float uzunluk = std::sqrt(dx * dx + dy * dy);
    if (!(uzunluk >= 0.001f)) return 0;
    // The normal is perpendicular to the line and `en` long. Moving the origin back by half of it
    // centres the quad on the line. For (0,0) to (10,0) with en 2, ny is -2, the origin y is 1,
    // and the quad spans y from 1 to -1.
    float nx = dy / uzunluk * en, ny = -dx / uzunluk * en;
    float s = c->olcek;
    memset(q, 0, sizeof(*q));
    q->f[UIQUAD_ORIGIN] = (x1 - nx * 0.5f) * s + c->ox;
    q->f[UIQUAD_ORIGIN + 1] = (y1 - ny * 0.5f) * s + c->oy;
    q->f[UIQUAD_EDGE_A] = dx * s;
    q->f[UIQUAD_EDGE_A + 1] = dy * s;
    q->f[UIQUAD_EDGE_B] = nx * s;
    q->f[UIQUAD_EDGE_B + 1] = ny * s;
    // The line samples the solid middle of the disc texture, so it has to be submitted with
    // g_daire.
    memcpy(&q->f[UIQUAD_UV], CIZGI_UV, sizeof(CIZGI_UV));
    memcpy(&q->f[UIQUAD_COLOR], renk, 4 * sizeof(float));
    return 1;
}

void Ciz_Cizgi(const Cizim* c, float x1, float y1, float x2, float y2, float en, const float renk[4],
               int32_t katman) {
    // Without g_daire nothing is drawn, because the line quad reads that texture.
    if (!c || !renk || !g_daire || !(en > 0.0f)) return;
    UIQuad q;
    if (CizgiDoldur(&q, c, x1, y1, x2, y2, en, renk)) Render_DrawUIQuads(c->app, (int32_t)g_daire, &q, 1, katman);
}

static void DokuluElips(const Cizim* c, uint32_t doku, float cx, float cy, float rx, float ry, const float renk[4],
                        int32_t katman) {
    // The ellipse is the full texture stretched over the bounding box of the radii.
    if (!c || !renk || !doku || !(rx > 0.0f) || !(ry > 0.0f)) return;
    UIQuad q;
    Kit_Dortgen(&q, c, cx - rx, cy - ry, 2 * rx, 2 * ry, TAM_DOKU, renk);
    Render_DrawUIQuads(c->app, (int32_t)doku, &q, 1, katman);
}

void Ciz_Daire(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman) {
    if (!c) return;
    // The disc texture is chosen by the larger radius in pixels.
    DokuluElips(c, Kit_DaireDokusu((rx > ry ? rx : ry) * c->olcek), cx, cy, rx, ry, renk, katman);
}

void Ciz_Halka(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman) {
    DokuluElips(c, g_halka, cx, cy, rx, ry, renk, katman);
}

void Ciz_Parilti(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4], int32_t katman) {
    DokuluElips(c, g_parilti, cx, cy, rx, ry, renk, katman);
}

// Lines first, discs after, so the round joints cover the line ends.
static void IzGonder(const Cizim* c, uint32_t disk, UIQuad* cizgiler, int32_t* cs, UIQuad* diskler, int32_t* ds,
                     int32_t katman) {
    // Within one layer, the lines are submitted before the discs.
    if (*cs > 0) Render_DrawUIQuads(c->app, (int32_t)g_daire, cizgiler, *cs, katman);
    if (*ds > 0) Render_DrawUIQuads(c->app, (int32_t)disk, diskler, *ds, katman);
    *cs = *ds = 0;
}

void Ciz_Iz(const Cizim* c, const float* noktalar, int32_t sayi, float en, const float renk[4], int32_t katman) {
    if (!c || !noktalar || !renk || sayi < 2 || !(en > 0.0f) || !g_daire) return;
    // One disc texture serves the whole trail, chosen by its half width in pixels.
    uint32_t disk = Kit_DaireDokusu(en * 0.5f * c->olcek);
    UIQuad cizgiler[IZ_PARTISI], diskler[IZ_PARTISI];
    int32_t cs = 0, ds = 0;
    float r = en * 0.5f;
    for (int32_t i = 0; i < sayi; i++) {
        float x = noktalar[2 * i], y = noktalar[2 * i + 1];
        // Each segment runs from the previous point. A segment too short to draw is skipped, but
        // the point still gets its disc.
        if (i > 0 && CizgiDoldur(&cizgiler[cs], c, noktalar[2 * i - 2], noktalar[2 * i - 1], x, y, en, renk)) cs++;
        Kit_Dortgen(&diskler[ds++], c, x - r, y - r, en, en, TAM_DOKU, renk);
        // Every point adds a disc and at most one line, so the disc count always reaches the limit
        // first. Segments read the previous point from `noktalar`, so the trail stays joined
        // across batches.
        if (cs == IZ_PARTISI || ds == IZ_PARTISI) IzGonder(c, disk, cizgiler, &cs, diskler, &ds, katman);
    }
    // The last partial batch is sent; empty lists are skipped.
    IzGonder(c, disk, cizgiler, &cs, diskler, &ds, katman);
}
