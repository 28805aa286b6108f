// STAND-INS for the hex tile world's branch, until the sibling implementations
// land: the game's type registration, the capture harness step and the
// square-kind icon table. Deleted when the branches are merged.

#include <cstdio>
#include <cstdlib>

#include "core/application/application.h"
#include "game/table/capture/cekim.h"
#include "game/table/game_types.h"
#include "game/table/images/resim.h"
#include "game/table/karo/karo_dunya.h"

static const KST_FieldDesc KaroDunya_fields[] = {
    {"adim_sn", FIELD_FLOAT, offsetof(KaroDunya, adim_sn)},
    {"bekleme_sn", FIELD_FLOAT, offsetof(KaroDunya, bekleme_sn)},
};

void KaroDunya_OnAdd__kst(App*, void* record, Entity) { KaroDunya_OnAdd(nullptr, static_cast<KaroDunya*>(record)); }

const KST_TypeDesc KaroDunya_desc = {
    .name = "KaroDunya",
    .size = sizeof(KaroDunya),
    .alignment = alignof(KaroDunya),
    .fields = KaroDunya_fields,
    .field_count = 2,
    .Update = KaroDunya_Update,
    .OnAdd = KaroDunya_OnAdd__kst,
};

void Game_RegisterTypes(App* app) { Type_Register(app, &KaroDunya_desc); }

// The harness step: ready file at frame UX_HAZIR_KARE (default 260), quit once
// "<file>.bitti" exists, or at frame UX_CIKIS.
void Cekim_Kare(App* app, int varsayilan_kare) {
    static int kare = 0;
    const char* hazir = getenv("UX_HAZIR");
    const char* cikis = getenv("UX_CIKIS");
    if (!hazir && !cikis) return;
    ++kare;
    const char* hk = getenv("UX_HAZIR_KARE");
    int r = hk ? atoi(hk) : (varsayilan_kare > 0 ? varsayilan_kare : 260);
    if (hazir) {
        if (kare == r) {
            if (FILE* f = fopen(hazir, "w")) {
                fputs("hazir", f);
                fclose(f);
            }
        } else if (kare > r) {
            char bitti[1100];
            snprintf(bitti, sizeof bitti, "%s.bitti", hazir);
            if (FILE* f = fopen(bitti, "r")) {
                fclose(f);
                Application_Quit(app);
            }
        }
    }
    if (cikis && kare >= atoi(cikis)) Application_Quit(app);
}

int Simge_Kare(int tur) {
    if (tur < 0 || tur > 23) return -1;
    if (tur == 4) return 8;
    if (tur == 8) return 4;
    if (tur == 22) return -1;
    if (tur == 23) return 22;
    return tur;
}
