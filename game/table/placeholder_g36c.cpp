// STAND-IN (branch g36c): the painted target box the square marks call, until
// the painted board lands. The lead deletes this file when merging.
#include "game/table/board_draw/boyali.h"
#include "game/table/kit/cizim.h"

void Boyali_Hedef(const Cizim* c, float cx, float cy, float w, float h, const float renk[4], float buyume,
                  float saydamlik) {
    float r[4];
    Ciz_Cerceve(c, cx - w / 2 - buyume, cy - h / 2 - buyume, w + 2 * buyume, h + 2 * buyume, 4,
                Renk_Saydam(r, renk, saydamlik), 9);
}
