// The table component's add and remove hooks.
#include <cstdlib>

#include "game/table/game_types.h"
#include "game/table/lobby/lobi.h"
#include "game/table/masa.h"
#include "game/table/match/mac.h"

void Masa_OnAdd(App*, Masa* masa) { masa->bot_bekleme = 0.45f; }

void Masa_OnRemove(App*, Masa* bilesen) {
    MasaDurumu* m = &bilesen->masa;
    if (m->mac) {
        // The site match is owned by site_maci and released once, below.
        if (m->mac != m->site_maci) {
            YerelMac_Birak(m->mac);
            free(m->mac);
        }
        m->mac = nullptr;
    }
    if (m->site_maci) {
        SiteMac_Birak(m->site_maci);
        free(m->site_maci);
        m->site_maci = nullptr;
    }
    free(m->giris_paneli);
    m->giris_paneli = nullptr;
}
