// The round token: a seat drawn as a rimmed disc with the hero's emblem or
// initial, squashed by the bounce and swelling as it hops.
#include <cmath>

#include "game/table/figures/kahraman.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"

static const float SOLUK_TON[4] = {0.4f, 0.4f, 0.42f, 1.0f};
static const float PUL_KENAR[4] = {0.06f, 0.05f, 0.05f, 1.0f};
static const float BEYAZ_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
static const float GOLGE[4] = {0.03f, 0.03f, 0.04f, 1.0f};

// Clamps v to a..b.
static float sinirla(float v, float a, float b) { return v < a ? a : v > b ? b : v; }

void Pul_Ciz(const Cizim* c, int pul, const char* harf, float x, float y, float g, const float renk[4], float dusuk,
             float parilti, float ziplama, float sekme, int32_t katman) {
    if (!c || !(g > 0.0f)) return;
    float r = g / 2;
    float hop = ziplama > 0.0f ? ziplama : 0.0f;
    dusuk = sinirla(dusuk, 0.0f, 1.0f);
    // The bounce squashes the disc: sx = 1 + o and sy = 1 - o, so o 0.2 gives a disc 1.2 wide and
    // 0.8 tall. A positive bounce also widens the shadow.
    float o = sinirla(sekme, -0.3f, 0.3f);
    // The hop relative to size, capped at 0.6. It widens the shadow by up to 15% and fades it
    // toward 0.24 opacity.
    float kalkis = fminf(hop / g, 0.6f);
    float b = 1 - 0.45f * dusuk;
    float ton[4], t[4], u[4];
    Renk_Karisim(ton, renk, SOLUK_TON, 0.75f * dusuk);

    if (parilti > 0.0f) Ciz_Parilti(c, x, y - r, g, g, Renk_Saydam(t, ton, 0.6f * parilti), 15);

    // The shadow slides right and down as the hop grows.
    float a = 0.12f * r + 0.5f * hop;
    Resim_YumusakDaire(c, x + 0.6f * a, y - r + a, 1.16f * r * (1 + 0.25f * kalkis + 0.5f * fmaxf(o, 0.0f)),
                       Renk_Saydam(t, GOLGE, 0.6f * (1 - kalkis)), 16);

    // The disc swells with the hop: a hop equal to g gives 1.38 r.
    float v = (1 + 0.38f * hop / g) * r;
    // The centre rises by the hop, and a positive bounce pushes it down by o * v.
    float cy = y - r - hop + o * v;
    float sx = 1 + o, sy = 1 - o;
    // Every disc layer goes through this helper, so all of them share the squash.
    auto elips = [&](float ex, float ey, float R, const float* renk_, int32_t k) {
        Ciz_Daire(c, ex, ey, R * sx, R * sy, renk_, k);
    };
    elips(x, cy, v, Renk_Saydam(t, PUL_KENAR, 0.92f), katman);
    elips(x, cy, 0.96f * v, Renk_Koyu(t, ton, 0.7f), katman + 1);
    elips(x - 0.045f * v * sx, cy - 0.055f * v * sy, 0.9f * 0.96f * v,
          Renk_Karisim(t, ton, BEYAZ_, 0.16f + 0.22f * fminf(parilti, 1.0f)), katman + 1);
    float f = 0.81f * v;
    elips(x, cy, 0.845f * v, Renk_Saydam(t, PUL_KENAR, 0.55f), katman + 2);
    elips(x, cy, f, Renk_Koyu(t, ton, 0.34f), katman + 2);
    Renk_Saydam(u, Renk_Karisim(t, ton, BEYAZ_, 0.25f), 0.45f * b);
    Ciz_Parilti(c, x, cy - 0.12f * f * sy, 1.05f * f * sx, 1.05f * f * sy, u, katman + 2);

    if (pul >= 0 && Resim_Var(pul)) {
        // b dims the image or initial of a down hero to 0.55.
        const float soluk[4] = {b, b, b, 1.0f};
        Resim_Ciz(c, pul, x - f * sx, cy - f * sy, 2 * f * sx, 2 * f * sy, TAM_UV, soluk, katman + 3);
    } else if (harf && harf[0]) {
        Renk_Koyu(u, Renk_Karisim(t, ton, BEYAZ_, 0.7f), b);
        Ciz_Yazi(c, 1, harf, x, cy + 0.03f * v * sy, 0.95f * v * sy, u, CIZ_ORTAYA, 0.0f, katman + 3);
    }

    Ciz_Parilti(c, x - 0.3f * v * sx, cy - 0.38f * v * sy, 0.55f * v * sx, 0.36f * v * sy,
                Renk_Saydam(t, BEYAZ_, 0.16f * b), katman + 4);
}
