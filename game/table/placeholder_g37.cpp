// STAND-IN until the remote match's turn clock lands: no remote match runs
// yet, so no turn clock shows. The lead deletes this file when merging.
#include "game/table/placeholder_g37.h"
#include "game/table/masa.h"

int masa_uzak_kalan(const MasaDurumu* masa) {
    (void)masa;
    return -1;
}


// STAND-IN until the card flights are drawn: they only age.
#include "game/table/frame/oyun_karesi.h"

void Panel_KartUcuslari(MasaDurumu* m, OyunKaresi* k) {
    for (KartUcusu& u : m->kart_ucuslari) {
        if (!u.etkin) continue;
        u.zaman += k->dt;
        if (u.zaman >= 0.5f || u.koltuk_no < 0 || u.koltuk_no >= m->gorus.oyuncu_sayisi) u.etkin = 0;
    }
}
