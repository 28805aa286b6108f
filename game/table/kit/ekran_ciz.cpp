// Screen overlay drawing: untextured rectangles, frames, bars and outlined
// texts in window pixels, each one submission to the frame list.

#include <cstring>

#include "game/table/kit/ekran.h"
#include "render/submit/ui_quads.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"

// An axis-aligned rectangle: origin at the bottom-left corner, edge B up.
static void DortgenDoldur(UIQuad* q, float x, float y, float w, float h, const float renk[4]) {
    // Zeroing leaves edge A with no y part and edge B with no x part, so the quad stays
    // axis-aligned.
    memset(q, 0, sizeof(*q));
    q->f[UIQUAD_ORIGIN] = x;
    // With y pointing down, y + h is the bottom edge, and edge B of -h reaches back up to y.
    q->f[UIQUAD_ORIGIN + 1] = y + h;
    q->f[UIQUAD_EDGE_A] = w;
    q->f[UIQUAD_EDGE_B + 1] = -h;
    // The texture rectangle covers the whole texture, from (0, 0) with width and height 1.
    q->f[UIQUAD_UV + 2] = 1.0f;
    q->f[UIQUAD_UV + 3] = 1.0f;
    memcpy(&q->f[UIQUAD_COLOR], renk, 4 * sizeof(float));
}

void Ekran_Dortgen(App* app, float x, float y, float w, float h, const float renk[4], int32_t katman) {
    if (!renk) return;
    UIQuad q;
    DortgenDoldur(&q, x, y, w, h, renk);
    // Texture id 0, one quad.
    Render_DrawUIQuads(app, 0, &q, 1, katman);
}

void Ekran_Cerceve(App* app, float x, float y, float w, float h, float t, const float renk[4], int32_t katman) {
    if (!renk) return;
    UIQuad q[4];
    // The top and bottom strips are w + 2t wide and the sides only h tall, so the corners are
    // covered once. With x = 10, y = 10, w = 100, h = 20 and t = 2, the top strip is (8, 8, 104,
    // 2) and the right one is (110, 10, 2, 20).
    DortgenDoldur(&q[0], x - t, y - t, w + 2 * t, t, renk);
    DortgenDoldur(&q[1], x - t, y + h, w + 2 * t, t, renk);
    DortgenDoldur(&q[2], x - t, y, t, h, renk);
    DortgenDoldur(&q[3], x + w, y, t, h, renk);
    Render_DrawUIQuads(app, 0, q, 4, katman);
}

void Ekran_Cubuk(App* app, float x, float y, float w, float h, float oran, const float zemin[4],
                 const float dolgu[4], int32_t katman) {
    Ekran_Dortgen(app, x, y, w, h, zemin, katman);
    if (!(oran > 0.0f)) return;  // also NaN
    if (oran > 1.0f) oran = 1.0f;
    // The fill width is w * oran, so oran 0.25 on a width of 200 fills 50 pixels.
    Ekran_Dortgen(app, x, y, w * oran, h, dolgu, katman + 1);
}

void Ekran_Yazi(App* app, int32_t font, const char* metin, float x, float y, float boyut, const float renk[4],
                int32_t hiza, float azami_en, int32_t katman) {
    if (!metin || !metin[0] || !renk) return;
    KST_TextDrawSettings s = {};
    s.font = font;
    s.text = metin;
    s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
    s.size = boyut;
    memcpy(s.color, renk, sizeof(s.color));
    s.alignment = hiza;
    s.max_width = azami_en;
    s.line_spacing = 1.0f;
    s.outline_color[0] = 0.03f;
    s.outline_color[1] = 0.03f;
    s.outline_color[2] = 0.04f;
    // The outline takes the text's alpha, so it fades together with the text.
    s.outline_color[3] = renk[3];
    s.outline_width = 0.12f;
    s.order_in_layer = katman;
    const float konum[2] = {x, y};
    Render_DrawTextScreen(app, &s, konum);
}

void Ekran_YaziUstten(App* app, int32_t font, const char* metin, float x, float y, float boyut,
                      const float renk[4], int32_t hiza, float azami_en, int32_t katman) {
    if (!metin || !metin[0]) return;
    TextSize olcu = Font_Measure(app, font, metin, boyut, azami_en, 1.0f);
    // The block's centre is moved down by half the measured height. A height of 40 with y = 100 is
    // centred on 120, which puts its top at 100.
    Ekran_Yazi(app, font, metin, x, y + olcu.height * 0.5f, boyut, renk, hiza, azami_en, katman);
}
