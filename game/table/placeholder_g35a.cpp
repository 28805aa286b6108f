// Stand-ins for the hex tile world's hooks until its own code lands beside
// this folder; the lead deletes this file when merging.
#include "game/table/karo/karo_dunya.h"

void KaroDunya_OnAdd(App*, KaroDunya* dunya) {
    dunya->adim_sn = 0.3f;
    dunya->bekleme_sn = 0.7f;
}
void KaroDunya_Update(App*, const PhaseBatch*) {}
