// STAND-IN until the remote match's turn clock lands: no remote match runs
// yet, so no turn clock shows. The lead deletes this file when merging.
#include "game/table/placeholder_g37.h"
#include "game/table/masa.h"

int masa_uzak_kalan(const MasaDurumu* masa) {
    (void)masa;
    return -1;
}

// STAND-INS until the figures land: no figure walks and figures keep their
// resting size, so the arrival trail and the strip's status can be drawn.
#include "game/table/figures/figur.h"

float Tahta_AdimPayi(const Figur* figur) {
    (void)figur;
    return 0.0f;
}
int Tahta_Yuruyor(const MasaDurumu* masa, int koltuk) {
    (void)masa;
    (void)koltuk;
    return 0;
}
float Tahta_FigurBoyu(const MasaDurumu* masa) {
    (void)masa;
    return 76.0f;
}
int masa_zar_donuyor(const MasaDurumu* m) {
    return (m->zar_yuz > 0 && m->zar_yasi < 0.32f) || (m->d20 > 0 && m->d20_yasi < 0.32f);
}
