// Texts on the virtual canvas: outlined and plain texts, measuring, and
// shortening a text with an ellipsis until it fits.

#include <cstring>

#include "game/table/kit/cizim.h"
#include "game/table/kit/ekran.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"

static const char UC_NOKTA[] = "\xE2\x80\xA6";  // "…"
enum { UC_NOKTA_BAYT = 3 };

static int32_t Yazi(const Cizim* c, int kalin) { return kalin ? c->yazi_kalin : c->yazi; }

static float Olcekli(const Cizim* c, float azami_en) { return azami_en > 0.0f ? azami_en * c->olcek : 0.0f; }

void Ciz_Yazi(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut, const float renk[4],
              int32_t hiza, float azami_en, int32_t katman) {
    if (!c || !metin || !metin[0]) return;
    float s = c->olcek;
    Ekran_Yazi(c->app, Yazi(c, kalin), metin, x * s + c->ox, y * s + c->oy, boyut * s, renk, hiza,
               Olcekli(c, azami_en), katman);
}

void Ciz_YaziUstten(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, float azami_en, int32_t katman) {
    if (!c || !metin || !metin[0]) return;
    float s = c->olcek;
    Ekran_YaziUstten(c->app, Yazi(c, kalin), metin, x * s + c->ox, y * s + c->oy, boyut * s, renk, hiza,
                     Olcekli(c, azami_en), katman);
}

void Ciz_YaziHatsiz(const Cizim* c, int kalin, const char* metin, float x, float y, float boyut,
                    const float renk[4], int32_t hiza, int32_t katman) {
    if (!c || !metin || !metin[0] || !renk) return;
    KST_TextDrawSettings t = {};
    t.font = Yazi(c, kalin);
    t.text = metin;
    t.transform[0] = t.transform[5] = t.transform[10] = t.transform[15] = 1.0f;
    t.size = boyut * c->olcek;
    memcpy(t.color, renk, sizeof(t.color));
    t.alignment = hiza;
    t.line_spacing = 1.0f;
    t.order_in_layer = katman;
    const float konum[2] = {x * c->olcek + c->ox, y * c->olcek + c->oy};
    Render_DrawTextScreen(c->app, &t, konum);
}

static TextSize Olc(const Cizim* c, int kalin, const char* metin, float boyut, float azami_en) {
    if (!c || !metin || !metin[0] || !(c->olcek > 0.0f)) return TextSize{0.0f, 0.0f};
    TextSize t = Font_Measure(c->app, Yazi(c, kalin), metin, boyut * c->olcek, Olcekli(c, azami_en), 1.0f);
    t.width /= c->olcek;
    t.height /= c->olcek;
    return t;
}

float Ciz_YaziEni(const Cizim* c, int kalin, const char* metin, float boyut) {
    return Olc(c, kalin, metin, boyut, 0.0f).width;
}

float Ciz_YaziBoyu(const Cizim* c, int kalin, const char* metin, float boyut, float azami_en) {
    return Olc(c, kalin, metin, boyut, azami_en).height;
}

static int32_t OncekiHarfBasi(const char* metin, int32_t i) {
    do i--;
    while (i > 0 && ((unsigned char)metin[i] & 0xC0) == 0x80);
    return i;
}

void Ciz_Sigdir(const Cizim* c, int kalin, char* metin, int32_t boyut_bayt, float boyut, float azami_en) {
    if (!c || !metin || boyut_bayt <= UC_NOKTA_BAYT) return;
    // A buffer that lost its terminator still ends inside itself.
    int32_t govde = (int32_t)strnlen(metin, (size_t)boyut_bayt);
    if (govde == boyut_bayt) metin[--govde] = 0;
    // The ellipsis and the terminator must still fit after the cut.
    const int32_t en_son_kesim = boyut_bayt - UC_NOKTA_BAYT - 1;
    while (govde > 0 && Ciz_YaziEni(c, kalin, metin, boyut) > azami_en) {
        int32_t kesim = OncekiHarfBasi(metin, govde);
        while (kesim > en_son_kesim) kesim = OncekiHarfBasi(metin, kesim);
        memcpy(metin + kesim, UC_NOKTA, sizeof(UC_NOKTA));
        govde = kesim;
    }
}
