// Drawing with the table's images: quads of the art slots and of the
// generated textures on the virtual canvas, and the rules that keep pixel
// art at whole screen pixels.
#include <algorithm>
#include <cmath>

#include "game/table/images/resim_ic.h"
#include "game/table/kit/cizim.h"
#include "render/submit/ui_quads.h"

// ---------------------------------------------------------------- pixel sizes

float Piksel_Boyu(const Cizim* c, float x) {
    float s = c->olcek;
    if (3.0f * s < 1.0f) return std::min(3.0f * s, x * s);
    float k = std::floor(x * s + 0.001f);
    return std::min(std::max(k, 1.0f), std::round(3.0f * s));
}

float Piksel_Hizala(const Cizim* c, float v, int dikey) {
    float s = c->olcek;
    if (!(s > 0.0f)) return v;
    float o = dikey ? c->oy : c->ox;
    return (std::round(v * s + o) - o) / s;
}

float Arayuz_SimgeBoyu(const Cizim* c, float en, float boy) {
    float s = c->olcek;
    if (!(s > 0.0f)) return 0.0f;
    float k = std::floor(std::min(en, boy) * s / 24.0f + 0.001f);
    return k >= 1.0f ? 24.0f * k / s : 0.0f;
}

// Screen pixels per art pixel of an interface icon of nominal side `boyut`.
static float simge_katsayisi(float boyut, float s) { return std::max(std::floor(boyut * s / 24.0f + 0.001f), 1.0f); }

float Arayuz_SimgeCizilen(const Cizim* c, float boyut) {
    float s = c->olcek;
    if (!(s > 0.0f)) return boyut;
    return simge_katsayisi(boyut, s) * 24.0f / s;
}

// ---------------------------------------------------------------- helpers

// The set's ids belong to the context it was built for; another context
// draws nothing rather than someone else's textures.
static bool bizim(const Cizim* c) { return c && c->app && c->app == g_resim.app; }

static void tek_dortgen(const Cizim* c, uint32_t doku, float x, float y, float en, float boy, const float uv[4],
                        const float renk[4], int32_t sira) {
    UIQuad q;
    Ciz_DokuDortgeni(&q, c, x, y, en, boy, uv, renk);
    Render_DrawUIQuads(c->app, (int32_t)doku, &q, 1, sira);
}

// A square of side 24 k / s centred on (cx, cy), its corner snapped to a
// screen pixel: where every icon and pixel-art cell lands.
static void simge_yeri(const Cizim* c, float cx, float cy, float k, float* x, float* y, float* kenar) {
    float s = c->olcek;
    *kenar = 24.0f * k / s;
    *x = Piksel_Hizala(c, cx - 12.0f * k / s, 0);
    *y = Piksel_Hizala(c, cy - 12.0f * k / s, 1);
}

// The texture rectangle of a 24 x 24 cell of a slot's sheet, by its real size.
static void hucre_uv(int slot, int hucre, float uv[4]) {
    float W = (float)g_resim.en[slot], H = (float)g_resim.boy[slot];
    uv[0] = (float)((hucre % 6) * 24) / W;
    uv[1] = (float)((hucre / 6) * 24) / H;
    uv[2] = 24.0f / W;
    uv[3] = 24.0f / H;
}

// ---------------------------------------------------------------- art slots

void Resim_Ciz(const Cizim* c, int slot, float x, float y, float en, float boy, const float uv[4],
               const float renk[4], int32_t sira) {
    if (!bizim(c) || !Resim_Var(slot) || !(en > 0.0f) || !(boy > 0.0f)) return;
    if (!Ciz_Gorunur(c, x, y, en, boy)) return;
    tek_dortgen(c, g_resim.doku[slot], x, y, en, boy, uv, renk, sira);
}

void Resim_Piksel(const Cizim* c, int slot, float sx, float sy, float sw, float sh, float x, float y, float k,
                  const float renk[4], int32_t sira) {
    float s = c ? c->olcek : 0.0f;
    if (!(sw > 0.0f) || !(sh > 0.0f) || !(k > 0.0f) || !(s > 0.0f) || !Resim_Var(slot)) return;
    float W = (float)g_resim.en[slot], H = (float)g_resim.boy[slot];
    const float uv[4] = {sx / W, sy / H, sw / W, sh / H};
    Resim_Ciz(c, slot, Piksel_Hizala(c, x, 0), Piksel_Hizala(c, y, 1), sw * k / s, sh * k / s, uv, renk, sira);
}

enum { DOSEME_PARTI = 64 };

void Resim_Doseme(const Cizim* c, int slot, float x0, float y0, float x1, float y1, float karo_en,
                  const float renk[4], int32_t sira) {
    if (!bizim(c) || !Resim_Var(slot) || !(karo_en > 1.0f) || !(x0 < x1) || !(y0 < y1)) return;
    float karo_boy = karo_en / Resim_Oran(slot);
    // Tiles are anchored to the virtual origin, so they do not slide with the
    // rectangle. Whole-number tile indices keep the walk finite far from it.
    double ilk_sutun = std::floor((double)x0 / karo_en), ilk_satir = std::floor((double)y0 / karo_boy);
    UIQuad parti[DOSEME_PARTI];
    int n = 0;
    for (double j = ilk_satir; j * karo_boy < y1; j += 1.0) {
        float v = (float)(j * karo_boy);
        float ust = std::max(y0, v), alt = std::min(y1, v + karo_boy);
        if (!(ust < alt)) continue;
        for (double i = ilk_sutun; i * karo_en < x1; i += 1.0) {
            float u = (float)(i * karo_en);
            float sol = std::max(x0, u), sag = std::min(x1, u + karo_en);
            if (!(sol < sag)) continue;
            const float uv[4] = {(sol - u) / karo_en, (ust - v) / karo_boy, (sag - sol) / karo_en,
                                 (alt - ust) / karo_boy};
            Ciz_DokuDortgeni(&parti[n++], c, sol, ust, sag - sol, alt - ust, uv, renk);
            if (n == DOSEME_PARTI) {
                Render_DrawUIQuads(c->app, (int32_t)g_resim.doku[slot], parti, n, sira);
                n = 0;
            }
        }
    }
    if (n > 0) Render_DrawUIQuads(c->app, (int32_t)g_resim.doku[slot], parti, n, sira);
}

// ---------------------------------------------------------------- icons

void Simge_Ciz(const Cizim* c, int hucre, float cx, float cy, float boyut, const float renk[4], int32_t sira) {
    if (!bizim(c) || hucre < 0 || hucre > 23 || !Resim_Var(RESIM_KARELER) || !(c->olcek > 0.0f)) return;
    // 23, not 24: an icon asked for at 46 units still gets two pixels per art pixel.
    float k = Piksel_Boyu(c, boyut / 23.0f);
    if (!(k > 0.0f)) return;
    float x, y, kenar;
    simge_yeri(c, cx, cy, k, &x, &y, &kenar);
    float uv[4];
    hucre_uv(RESIM_KARELER, hucre, uv);
    Resim_Ciz(c, RESIM_KARELER, x, y, kenar, kenar, uv, renk, sira);
}

int Arayuz_Simge(const Cizim* c, int kod, float cx, float cy, float boyut, const float renk[4], int32_t sira) {
    int slot, hucre;
    if (kod >= 200) {
        slot = RESIM_KARELER;
        hucre = kod - 200;
    } else if (kod >= 100) {
        slot = RESIM_ESYALAR;
        hucre = kod - 100;
    } else {
        slot = RESIM_KARTLAR;
        hucre = kod;
    }
    if (hucre < 0 || hucre > 23 || !Resim_Var(slot) || !c || !(c->olcek > 0.0f)) return 0;
    float x, y, kenar;
    simge_yeri(c, cx, cy, simge_katsayisi(boyut, c->olcek), &x, &y, &kenar);
    float uv[4];
    hucre_uv(slot, hucre, uv);
    Resim_Ciz(c, slot, x, y, kenar, kenar, uv, renk, sira);
    return 1;
}

// ---------------------------------------------------------------- generated textures

enum { NOKTA_PARTI = 128 };

void Resim_Noktalar(const Cizim* c, const float* noktalar, int n, float r, const float renk[4], int32_t sira) {
    if (!bizim(c) || !g_resim.nokta || !noktalar || n <= 0 || !(r > 0.0f)) return;
    // The dot's white core ends at 0.4 of its half side.
    float kenar = 2.0f * r / 0.4f;
    UIQuad parti[NOKTA_PARTI];
    int k = 0;
    for (int i = 0; i < n; i++) {
        Ciz_DokuDortgeni(&parti[k++], c, noktalar[2 * i] - kenar / 2, noktalar[2 * i + 1] - kenar / 2, kenar, kenar,
                         TAM_UV, renk);
        if (k == NOKTA_PARTI || i == n - 1) {
            Render_DrawUIQuads(c->app, (int32_t)g_resim.nokta, parti, k, sira);
            k = 0;
        }
    }
}

// Nine slices: corners show the texture's quarters, edges and middle stretch
// its centre line. Slices without area are skipped; rows outermost.
static void dokuz_parca(const Cizim* c, uint32_t doku, float x, float y, float en, float boy, float e,
                        const float renk[4], int32_t sira) {
    const float kon[3] = {0.0f, e, en - e}, gen[3] = {e, en - 2 * e, e};
    const float kony[3] = {0.0f, e, boy - e}, yuk[3] = {e, boy - 2 * e, e};
    const float uv0[3] = {0.0f, 0.5f, 0.5f}, uvb[3] = {0.5f, 0.0f, 0.5f};
    UIQuad q[9];
    int n = 0;
    for (int j = 0; j < 3; j++) {
        if (!(yuk[j] > 0.0f)) continue;
        for (int i = 0; i < 3; i++) {
            if (!(gen[i] > 0.0f)) continue;
            const float uv[4] = {uv0[i], uv0[j], uvb[i], uvb[j]};
            Ciz_DokuDortgeni(&q[n++], c, x + kon[i], y + kony[j], gen[i], yuk[j], uv, renk);
        }
    }
    if (n > 0) Render_DrawUIQuads(c->app, (int32_t)doku, q, n, sira);
}

void Resim_Yumusak(const Cizim* c, float x, float y, float en, float boy, float kose, const float renk[4],
                   int32_t sira) {
    if (!bizim(c) || !g_resim.yumusak || !(en > 0.0f) || !(boy > 0.0f)) return;
    // A negative corner would widen the middle past the box; it means none.
    float e = std::min(std::min(en, boy) / 2.0f, std::max(kose, 0.0f));
    dokuz_parca(c, g_resim.yumusak, x, y, en, boy, e, renk, sira);
}

void Resim_YuvarlakKutu(const Cizim* c, float x, float y, float en, float boy, float yaricap, const float renk[4],
                        int32_t sira) {
    if (!bizim(c) || !g_resim.yuvarlak || !(en > 0.0f) || !(boy > 0.0f)) return;
    if (!Ciz_Gorunur(c, x, y, en, boy)) return;
    float e = std::min(std::min(en, boy) / 2.0f, std::max(yaricap, 0.0f));
    dokuz_parca(c, g_resim.yuvarlak, x, y, en, boy, e, renk, sira);
}

static void tam_doku(const Cizim* c, uint32_t doku, float x, float y, float en, float boy, const float renk[4],
                     int32_t sira) {
    if (!bizim(c) || !doku || !(en > 0.0f) || !(boy > 0.0f)) return;
    tek_dortgen(c, doku, x, y, en, boy, TAM_UV, renk, sira);
}

void Resim_YumusakDaire(const Cizim* c, float cx, float cy, float r, const float renk[4], int32_t sira) {
    tam_doku(c, g_resim.golge, cx - r, cy - r, 2 * r, 2 * r, renk, sira);
}

void Resim_YumusakElips(const Cizim* c, float cx, float cy, float rx, float ry, const float renk[4],
                        int32_t sira) {
    tam_doku(c, g_resim.golge, cx - rx, cy - ry, 2 * rx, 2 * ry, renk, sira);
}

void Resim_Gecis(const Cizim* c, float x, float y, float en, float boy, const float renk[4], int32_t sira) {
    tam_doku(c, g_resim.gecis, x, y, en, boy, renk, sira);
}

void Resim_Kaide(const Cizim* c, float x, float y, float k, const float renk[4], int32_t sira) {
    float s = c ? c->olcek : 0.0f;
    if (!bizim(c) || !g_resim.kaide || !(k > 0.0f) || !(s > 0.0f)) return;
    // The anchor is the centre line of the pedestal's top face.
    float en = 34.0f * k / s, boy = 15.0f * k / s;
    float x0 = Piksel_Hizala(c, x - en / 2, 0), y0 = Piksel_Hizala(c, y - 6.0f * k / s, 1);
    if (!Ciz_Gorunur(c, x0, y0, en, boy)) return;
    tek_dortgen(c, g_resim.kaide, x0, y0, en, boy, TAM_UV, renk, sira);
}

void Resim_KenarGolgesi(App* app, float en, float boy, float guc, int32_t sira) {
    Cizim ekran{};
    ekran.app = app;
    ekran.olcek = 1.0f;
    const float renk[4] = {1.0f, 1.0f, 1.0f, guc};
    tam_doku(&ekran, g_resim.kenar, 0.0f, 0.0f, en, boy, renk, sira);
}
