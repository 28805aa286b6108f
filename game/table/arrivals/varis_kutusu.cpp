// The box the camera frames while the seat to act chooses where to walk.
#include "game/table/arrivals/varis_kutusu.h"

#include <cmath>

#include "game/table/board/yerlesim.h"
#include "game/table/figures/figur.h"
#include "game/table/masa.h"

// Starts from the figure's own box, g wide and g tall, with its bottom edge at f->y. Each path
// square's rectangle then widens it. Both the arrival count and each path length are clamped to
// the array capacities, so an oversized count never reads past them.
int Varis_Kutusu(const MasaDurumu* m, float* x0, float* y0, float* x1, float* y1) {
    if (m->varis_sayisi <= 0 || m->yuruyor) return 0;
    // The seat comes from the first arrival alone. A seat outside 0..MASA_KOLTUK-1 returns 0, the
    // same as an empty list.
    int koltuk = m->varislar[0].oyuncu;
    if (koltuk < 0 || koltuk >= MASA_KOLTUK) return 0;
    const Figur* f = &m->figurler[koltuk];
    float g = Tahta_FigurBoyu(m);
    float k[4] = {f->x - g / 2, f->y - g, f->x + g / 2, f->y};
    int n = m->varis_sayisi < MASA_VARIS ? m->varis_sayisi : MASA_VARIS;
    for (int i = 0; i < n; i++) {
        const KuralVaris* v = &m->varislar[i];
        int uzunluk = v->yol_uzunlugu < KURAL_VARIS_YOL ? v->yol_uzunlugu : KURAL_VARIS_YOL;
        for (int j = 0; j < uzunluk; j++) {
            const YerKare* r = Yerlesim_Kare(&m->gorus, v->yol[j]);
            // Null comes back for an unplaced or out-of-range square, and such squares are
            // skipped, so they never pull the box toward the origin.
            if (!r) continue;
            k[0] = fminf(k[0], r->x - r->w / 2);
            k[1] = fminf(k[1], r->y - r->h / 2);
            k[2] = fmaxf(k[2], r->x + r->w / 2);
            k[3] = fmaxf(k[3], r->y + r->h / 2);
        }
    }
    *x0 = k[0];
    *y0 = k[1];
    *x1 = k[2];
    *y1 = k[3];
    return 1;
}
