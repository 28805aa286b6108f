// STAND-IN until the drawing kit's implementation (branch g35b) is merged:
// the two kit calls the table images use. The lead deletes this file when
// merging.
#include "game/table/kit/cizim.h"
#include "render/render.h"
#include "render/submit/ui_quads.h"

UIQuad* Ciz_DokuDortgeni(UIQuad* out, const Cizim* c, float x, float y, float w, float h, const float uv[4],
                         const float renk[4]) {
    UIQuad q{};
    float s = c->olcek;
    q.f[UIQUAD_ORIGIN] = x * s + c->ox;
    q.f[UIQUAD_ORIGIN + 1] = (y + h) * s + c->oy;
    q.f[UIQUAD_EDGE_A] = w * s;
    q.f[UIQUAD_EDGE_B + 1] = -h * s;
    for (int i = 0; i < 4; i++) {
        q.f[UIQUAD_UV + i] = uv[i];
        q.f[UIQUAD_COLOR + i] = renk[i];
    }
    *out = q;
    return out;
}

int Ciz_Gorunur(const Cizim* c, float x, float y, float w, float h) {
    float s = c->olcek;
    float px = x * s + c->ox, py = y * s + c->oy;
    return px + w * s >= 0.0f && py + h * s >= 0.0f && px <= (float)Screen_Width(c->app) &&
           py <= (float)Screen_Height(c->app);
}
