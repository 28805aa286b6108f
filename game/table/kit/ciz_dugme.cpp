// Interaction on the virtual canvas: hit tests, the one-click-per-frame rule,
// visibility, the frame's tip text and buttons.

#include <cstdio>
#include <cstring>

#include "game/table/kit/cizim.h"
#include "render/render.h"

// Half-open test in virtual units, with no scaling because fare_x and fare_y are already virtual.
// For x = 100 and w = 50, a pointer at 100 is inside and one at 150 is not, so two buttons that
// share an edge never both count as under the pointer.
int Ciz_Ustunde(const Cizim* c, float x, float y, float w, float h) {
    if (!c) return 0;
    return c->fare_x >= x && c->fare_x < x + w && c->fare_y >= y && c->fare_y < y + h;
}

// Only the first widget that asks in a frame while the pointer is inside gets 1. Setting
// tik_alindi makes every later caller in that frame get 0, so the order of calls decides which of
// two overlapping widgets wins.
int Ciz_Tiklandi(Cizim* c, float x, float y, float w, float h) {
    if (!c || !c->tik || c->tik_alindi || !Ciz_Ustunde(c, x, y, w, h)) return 0;
    c->tik_alindi = 1;
    return 1;
}

// The rectangle is mapped to pixels and compared with the window, edges included. With olcek 2, ox
// 0, x = -30 and w = 20, px is -60 and the right edge is -20, which is below 0, so the result is
// 0.
int Ciz_Gorunur(const Cizim* c, float x, float y, float w, float h) {
    if (!c) return 0;
    float s = c->olcek;
    float px = x * s + c->ox, py = y * s + c->oy;
    return px + w * s >= 0.0f && py + h * s >= 0.0f && px <= (float)Screen_Width(c->app) &&
           py <= (float)Screen_Height(c->app);
}

void Ciz_Ipucu(const Cizim* c, const char* metin) {
    if (!c || !metin || !c->ipucu) return;
    // The copy is capped at CIZ_IPUCU_BOYU - 1 bytes to leave room for the terminator. The cap can
    // split a UTF-8 character, which Metin_Kes then drops.
    size_t n = strnlen(metin, CIZ_IPUCU_BOYU - 1);
    memcpy(c->ipucu, metin, n);
    c->ipucu[n] = 0;
    Metin_Kes(c->ipucu);
}

// Colours of primary buttons, normal and under the pointer, and the light frame drawn around a
// button under the pointer.
static const float DUGME_BIRINCIL_USTU[4] = {0.38f, 0.52f, 0.80f, 1.0f};
static const float DUGME_BIRINCIL[4] = {0.30f, 0.42f, 0.66f, 1.0f};
static const float DUGME_USTU_CERCEVE[4] = {0.93f, 0.93f, 0.95f, 0.55f};

int Ciz_Dugme(Cizim* c, float x, float y, float w, float h, const char* etiket, int etkin, int birincil,
              const char* ipucu, int32_t katman) {
    if (!c) return 0;
    int ustunde = Ciz_Ustunde(c, x, y, w, h);
    float dolgu[4];
    const float* taban = birincil ? DUGME_BIRINCIL : RENK_DUGME;
    // The hover colour is used only for an enabled button.
    if (etkin && ustunde) taban = birincil ? DUGME_BIRINCIL_USTU : RENK_DUGME_USTU;
    // The colour is copied so that dimming a disabled button does not change the shared palette.
    memcpy(dolgu, taban, sizeof(dolgu));
    if (!etkin) dolgu[3] = 0.45f;
    Ciz_Dortgen(c, x, y, w, h, dolgu, katman);
    // The fill, frame and label go to layers katman, katman + 1 and katman + 2, so they always
    // draw in that order.
    if (etkin && ustunde) Ciz_Cerceve(c, x, y, w, h, 1.5f, DUGME_USTU_CERCEVE, katman + 1);
    if (etiket && etiket[0]) {
        // A label that would wrap past the button's height is shortened to
        // one line instead of hanging out of it, keeping what tells it apart.
        float sar = w > 10.0f ? w - 10.0f : 0.0f;
        char kisa[128];
        // The label is shortened only when it wraps taller than the button but fits as a single
        // line. A label too tall even on one line is drawn as it is.
        if (sar > 0.0f && Ciz_YaziBoyu(c, 1, etiket, 14.0f, sar) > h &&
            Ciz_YaziBoyu(c, 1, etiket, 14.0f, 0.0f) <= h) {
            // The copy holds at most 127 bytes. Metin_Kes drops a character split by that cap
            // before the label is shortened to the wrap width.
            snprintf(kisa, sizeof kisa, "%s", etiket);
            Metin_Kes(kisa);
            Ciz_SigdirSecenek(c, 1, kisa, sizeof kisa, 14.0f, sar);
            etiket = kisa;
        }
        Ciz_Yazi(c, 1, etiket, x + w * 0.5f, y + h * 0.5f, 14.0f, etkin ? RENK_YAZI : RENK_SOLUK, CIZ_ORTAYA, sar,
                 katman + 2);
    }
    // A disabled button still explains itself.
    if (ustunde && ipucu) Ciz_Ipucu(c, ipucu);
    // A disabled button returns 0 without calling Ciz_Tiklandi, so it leaves the click for a later
    // widget.
    return etkin ? Ciz_Tiklandi(c, x, y, w, h) : 0;
}
