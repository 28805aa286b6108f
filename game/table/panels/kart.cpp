/*
 * Draws one card from stacked rectangles and circles, each colour carrying the alpha a. A back
 * gets a frame and concentric circles. A face gets a shaded icon box, an optional icon, a label
 * band on large cards and a name plate. Cards at least 100 high use the large layout, others the
 * small one. The [x0, x1] strip lets a partly covered card fit its icon and name into the
 * uncovered part. Drawing spans layers d to d+4.
 */
#include "game/table/panels/kart.h"

#include <algorithm>

#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"

// Fixed colours by use: the card base, the inner field, the corner squares and rims, the back's
// inner circle and the name plate.
static const float KART_TABAN[4] = {0.06f, 0.06f, 0.08f, 1.0f};
static const float KART_IC[4] = {0.1f, 0.105f, 0.13f, 1.0f};
static const float KART_CIVI[4] = {0.78f, 0.62f, 0.27f, 1.0f};
static const float KART_KUYU[4] = {0.08f, 0.085f, 0.11f, 1.0f};
static const float KART_PLAKA[4] = {0.055f, 0.055f, 0.07f, 1.0f};

// Every colour of a card carries the card's alpha.
static const float* saydam(float out[4], const float renk[4], float a) { return Renk_Saydam(out, renk, a); }
// Darkens by k with Renk_Koyu into a scratch colour, then applies the alpha into out.
static const float* koyu(float out[4], const float renk[4], float k, float a) {
    float t[4];
    return Renk_Saydam(out, Renk_Koyu(t, renk, k), a);
}

void kart_ciz(const Cizim* c, const KartGorunumu* g, float x, float y, float w, float h, int d, float a,
              int icerik, float x0, float x1) {
    float r[4];
    // Large cards put a 70-high icon box below a 22-unit label band; small cards fill the card
    // with the box, less a 6 margin.
    bool buyuk = h >= 100;
    Ciz_Dortgen(c, x + 3, y + 5, w, h, saydam(r, RENK_KOYU, 0.45f * a), d);
    Ciz_Dortgen(c, x, y, w, h, saydam(r, KART_TABAN, a), d);
    // A card under 10 wide is only a sliver, so only the shadow and base are drawn.
    if (w < 10) return;
    Ciz_Dortgen(c, x + 2, y + 2, w - 4, h - 4, koyu(r, g->renk, 0.85f, a), d + 1);
    Ciz_Dortgen(c, x + 4, y + 4, w - 8, h - 8, saydam(r, KART_IC, a), d + 1);
    float s = buyuk ? 3.0f : 2.0f;
    saydam(r, KART_CIVI, a);
    Ciz_Dortgen(c, x + 2, y + 2, s, s, r, d + 3);
    Ciz_Dortgen(c, x + w - 2 - s, y + 2, s, s, r, d + 3);
    Ciz_Dortgen(c, x + 2, y + h - 2 - s, s, s, r, d + 3);
    Ciz_Dortgen(c, x + w - 2 - s, y + h - 2 - s, s, s, r, d + 3);

    if (g->arka) {
        Ciz_Cerceve(c, x + 8, y + 8, w - 16, h - 16, 1, koyu(r, g->renk, 0.6f, a), d + 2);
        // The circles are drawn only on backs wider than 24.
        if (w > 24) {
            float cx = x + w / 2, cy = y + h / 2, rad = 0.24f * std::min(w, h);
            Ciz_Daire(c, cx, cy, rad, rad, koyu(r, g->renk, 0.7f, a), d + 2);
            Ciz_Daire(c, cx, cy, 0.72f * rad, 0.72f * rad, saydam(r, KART_KUYU, a), d + 3);
            Ciz_Daire(c, cx, cy, 0.3f * rad, 0.3f * rad, saydam(r, g->renk, a), d + 4);
        }
        return;
    }

    float bx = buyuk ? x + 8 : x + 6, by = buyuk ? y + 22 : y + 6;
    float bw = buyuk ? w - 16 : w - 12, bh = buyuk ? 70 : h - 12;
    Ciz_Dortgen(c, bx, by, bw, bh, koyu(r, g->renk, 0.26f, a), d + 2);
    // Three stepped shades (0.26, 0.37, 0.48), the inner two only in boxes wider than 30.
    if (bw > 30) {
        float i1 = buyuk ? 8.0f : 5.0f, i2 = buyuk ? 16.0f : 10.0f;
        Ciz_Dortgen(c, bx + i1, by + i1, bw - 2 * i1, bh - 2 * i1, koyu(r, g->renk, 0.37f, a), d + 2);
        Ciz_Dortgen(c, bx + i2, by + i2, bw - 2 * i2, bh - 2 * i2, koyu(r, g->renk, 0.48f, a), d + 2);
    }
    Ciz_Cerceve(c, bx, by, bw, bh, 1, koyu(r, KART_CIVI, 0.8f, a), d + 3);
    // icerik 0 stops after the frame: no icon, label or name.
    if (!icerik) return;

    // With the default strip 0..1000000 this is true; a neighbour covering the card narrows it.
    bool butun = x1 - x0 >= w - 1;
    if (g->simge >= 0) {
        float beyaz[4] = {1, 1, 1, a};
        if (butun) {
            Arayuz_Simge(c, g->simge, bx + bw / 2, by + bh / 2, buyuk ? 48.0f : 40.0f, beyaz, d + 3);
        } else {
            // A partly covered icon is centred in the visible overlap and sized by
            // Arayuz_SimgeBoyu to its width, capped at 48; a size of 0 skips it.
            float sol = std::max(x0, x), sag = std::min(bx + bw, x1);
            float boy = Arayuz_SimgeBoyu(c, sag - sol, 48.0f);
            if (boy > 0) Arayuz_Simge(c, g->simge, (sol + sag) / 2, by + bh / 2, boy, beyaz, d + 3);
        }
    }
    // Small cards stop here, with no label, plate or name.
    if (!buyuk) return;

    if (butun && g->etiket && g->etiket[0]) {
        float karisik[4];
        Renk_Karisim(karisik, g->renk, RENK_YAZI, 0.35f);
        Ciz_Yazi(c, 1, g->etiket, x + w / 2, y + 13, 10, saydam(r, karisik, a), CIZ_ORTAYA, 0, d + 4);
        float yarim = Ciz_YaziEni(c, 1, g->etiket, 10) / 2;
        // Rules run from x+9 to 5 units short of the label. With w=100 and a 40-wide label: 50 -
        // 25 - 9 = 16 each, drawn only when wider than 3.
        float bosluk = (x + w / 2) - (yarim + 5) - (x + 9);
        if (bosluk > 3) {
            koyu(r, g->renk, 0.8f, a);
            Ciz_Dortgen(c, x + 9, y + 13, bosluk, 1, r, d + 3);
            Ciz_Dortgen(c, x + w / 2 + yarim + 5, y + 13, bosluk, 1, r, d + 3);
        }
    }

    // The plate runs from 5 below the box to 7 above the card bottom: h=140 gives p=y+97, q=36.
    float p = by + bh + 5, q = y + h - 7 - p;
    Ciz_Dortgen(c, x + 6, p, w - 12, q, saydam(r, KART_PLAKA, a), d + 2);
    saydam(r, KART_CIVI, 0.8f * a);
    Ciz_Dortgen(c, x + 6, p, w - 12, 1, r, d + 3);
    Ciz_Dortgen(c, x + 6, p + q - 1, w - 12, 1, r, d + 3);

    if (!g->ad || !g->ad[0]) return;
    saydam(r, RENK_YAZI, a);
    if (butun) {
        Ciz_Yazi(c, 1, g->ad, x + w / 2, p + q / 2, 11.5f, r, CIZ_ORTAYA, w - 14, d + 4);
        return;
    }
    float sol = std::max(x + 6, x0), sag = std::min(x + w - 6, x1), en = sag - sol;
    if (en < 44) return;  // too narrow a strip for a readable name
    // A partly covered name tries 10.5 then 9, drawing the first size whose wrapped height fits
    // the plate less 4; if neither fits, no name is drawn.
    for (float boy : {10.5f, 9.0f}) {
        if (Ciz_YaziBoyu(c, 1, g->ad, boy, en - 4) <= q - 4) {
            Ciz_Yazi(c, 1, g->ad, sol + en / 2, p + q / 2, boy, r, CIZ_ORTAYA, en - 4, d + 4);
            return;
        }
    }
}
