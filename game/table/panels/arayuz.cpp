/*
 * Panels record the rectangles they cover in a fixed per-table list, and pointer tests against
 * that list tell whether a point falls on a panel, so board input can be skipped there.
 */
#include "game/table/panels/arayuz.h"

#include "game/table/masa.h"

void Arayuz_Alan(MasaDurumu* m, float x, float y, float w, float h) {
    if (m->arayuz_sayisi < 0) m->arayuz_sayisi = 0;
    if (m->arayuz_sayisi >= MASA_ARAYUZ_ALANI) return;  // a full frame drops the rest
    float* r = m->arayuz_alanlari[m->arayuz_sayisi++];
    r[0] = x, r[1] = y, r[2] = w, r[3] = h;
}

int Arayuz_Ustunde(const MasaDurumu* m, float x, float y) {
    // A count beyond capacity is clamped, so the loop never reads past the array.
    int n = m->arayuz_sayisi < MASA_ARAYUZ_ALANI ? m->arayuz_sayisi : MASA_ARAYUZ_ALANI;
    for (int i = 0; i < n; i++) {
        const float* r = m->arayuz_alanlari[i];
        if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]) return 1;
    }
    return 0;
}
