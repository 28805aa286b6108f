/*
 * Ages and draws the card flights kept in m->kart_ucuslari. Each active flight advances by the
 * frame's dt. It gets its start point once, on its first drawable frame, through baslangic. It
 * then travels on an eased arc to the top of its hero's figure as given by Panel_FigurTepesi. A
 * flight is switched off at UCUS_SURESI or when its seat leaves the view.
 */
#include "game/table/panels/kart_ucusu.h"

#include <algorithm>
#include <cmath>

#include "game/table/frame/oyun_karesi.h"
#include "game/table/masa.h"
#include "game/table/panels/kart.h"
#include "game/table/panels/koltuk.h"
#include "game/table/panels/panel_ic.h"

static constexpr float UCUS_SURESI = 0.5f;

// Where a flight starts: a seat whose hand is not shown here flies from its
// panel; the shown hand flies from the ability cards, from where a card just
// left it (at full size), or from the middle of the hand.
static void baslangic(MasaDurumu* m, const OyunKaresi* k, KartUcusu* u) {
    if (u->koltuk_no != m->el_koltugu || !k->el_acik) {
        Koltuk_Yeri(u->koltuk_no, &u->x, &u->y);
        u->x += 30, u->y += 30;
    } else if (u->yetenekten) {
        u->x = 128, u->y = 632;
    } else {
        const ElIzi& iz = m->el_izleri[u->koltuk_no];
        float gecen = Panel_Zaman(k) - iz.cikis_zamani;
        // The hand's exit trace is used only when recorded and under 1 s old; elden then makes the
        // card start at hand size.
        if (iz.izlendi && gecen >= 0 && gecen < 1) {
            u->x = iz.cikis_x, u->y = iz.cikis_y;
            u->elden = 1;
        } else {
            u->x = 630, u->y = 632;
        }
    }
    u->yerlesti = 1;
}

void Panel_KartUcuslari(MasaDurumu* m, OyunKaresi* k) {
    for (KartUcusu& u : m->kart_ucuslari) {
        if (!u.etkin) continue;
        u.zaman += k->dt;
        if (u.zaman >= UCUS_SURESI || u.koltuk_no < 0 || u.koltuk_no >= m->gorus.oyuncu_sayisi ||
            u.koltuk_no >= MASA_KOLTUK) {
            u.etkin = 0;
            continue;
        }
        float hx, hy;
        // Negative time delays a flight: it ages but is neither placed nor drawn. An unknown
        // figure top also postpones it.
        if (u.zaman < 0 || !Panel_FigurTepesi(m, k, u.koltuk_no, &hx, &hy)) continue;
        if (!u.yerlesti) baslangic(m, k, &u);

        // v runs 0..1 over the 0.5 s flight; e is a cubic ease-out (v=0.5 gives 0.875). The arc
        // rises up to 80 at e=0.5, and alpha falls from 1 at v=0.75 to 0 at v=1.
        float v = 2 * u.zaman, e = 1 - std::pow(1 - std::min(v, 1.0f), 3.0f);
        float px = u.x + (hx - u.x) * e, py = u.y + (hy - u.y) * e - 80 * std::sin(float(M_PI) * e);
        float alfa = v < 0.75f ? 1.0f : 4 * (1 - v);
        float w = 60, h = 84;
        if (u.elden) {
            // Cards leaving the hand shrink from 100x140 to 60x84 over the first 40% of the
            // flight.
            float z = std::pow(1 - std::min(2.5f * v, 1.0f), 3.0f);
            w = std::floor(60 + 40 * z);
            h = std::floor(84 + 56 * z);
        }
        KartGorunumu g{};
        g.simge = u.kapali ? -1 : u.simge;
        g.arka = u.kapali;
        std::copy(u.renk, u.renk + 4, g.renk);
        kart_ciz(&k->ekran, &g, std::floor(px - w / 2), std::floor(py - h / 2), w, h, 170, alfa, 1, 0, 1000000);
    }
}
