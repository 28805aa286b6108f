// STAND-IN (branch g36c): the board layout queries and the painted target box
// the figures and the camera call, until their own implementations land. The
// lead deletes this file when merging.
#include <cmath>

#include "game/table/board/yerlesim.h"
#include "game/table/board_draw/boyali.h"
#include "game/table/kit/cizim.h"

// Squares in rows of sixteen, 200 units apart: enough to place and walk figures.
static YerKare g_kare;

const YerKare* Yerlesim_Kare(const KuralDurum* d, int kare) {
    if (kare < 0 || kare >= Kural_KareSayisi(d)) return nullptr;
    g_kare = YerKare{float(kare % 16) * 200.0f - 1500.0f, float(kare / 16) * 200.0f - 1400.0f, 180.0f, 180.0f};
    return &g_kare;
}

int Yerlesim_SeritNoktasi(const KuralDurum*, int, int, float, float*, float*) { return 0; }

void Yerlesim_Sinirlar(const KuralDurum* d, float* x, float* y, float* w, float* h) {
    int n = Kural_KareSayisi(d);
    *x = -1590.0f;
    *y = -1490.0f;
    *w = 15 * 200.0f + 180.0f;
    *h = float((n + 15) / 16 - 1) * 200.0f + 180.0f;
}

void Boyali_Hedef(const Cizim* c, float cx, float cy, float w, float h, const float renk[4], float buyume,
                  float saydamlik) {
    float r[4];
    Ciz_Cerceve(c, cx - w / 2 - buyume, cy - h / 2 - buyume, w + 2 * buyume, h + 2 * buyume, 4,
                Renk_Saydam(r, renk, saydamlik), 9);
}
