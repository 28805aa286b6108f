// STAND-IN until the remote match's turn clock lands: no remote match runs
// yet, so no turn clock shows. The lead deletes this file when merging.
#include "game/table/placeholder_g37.h"
#include "game/table/masa.h"

int masa_uzak_kalan(const MasaDurumu* masa) {
    (void)masa;
    return -1;
}

