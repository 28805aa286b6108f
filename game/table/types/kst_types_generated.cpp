// Registration of the game's component types: descriptors, reflected fields
// and the hook wrappers the world calls.
#include <cstddef>
#include <cstdio>

#include "game/table/capture/cekim.h"
#include "game/table/game_types.h"
#include "game/table/images/resim.h"
#include "game/table/kit/cizim.h"
#include "game/table/karo/karo_dunya.h"
#include "game/table/masa.h"
#include "game/table/world/dunya.h"
#include "world/components/component.h"

// The scene-settable members come first in their records, so their offsets
// never move when the rest of a record grows.
static_assert(offsetof(Cekim, varsayilan_kare) == 0);
static_assert(offsetof(KaroDunya, adim_sn) == 0 && offsetof(KaroDunya, bekleme_sn) == 4);
static_assert(offsetof(Masa, bot_bekleme) == 0);

static const KST_FieldDesc Cekim_fields[] = {
    {"varsayilan_kare", FIELD_INT, offsetof(Cekim, varsayilan_kare)},
};
static const KST_FieldDesc KaroDunya_fields[] = {
    {"adim_sn", FIELD_FLOAT, offsetof(KaroDunya, adim_sn)},
    {"bekleme_sn", FIELD_FLOAT, offsetof(KaroDunya, bekleme_sn)},
};
static const KST_FieldDesc Masa_fields[] = {
    {"bot_bekleme", FIELD_FLOAT, offsetof(Masa, bot_bekleme)},
};

void KaroDunya_OnAdd__kst(App*, void* record, Entity) { KaroDunya_OnAdd(nullptr, static_cast<KaroDunya*>(record)); }
void Masa_OnAdd__kst(App*, void* record, Entity) { Masa_OnAdd(nullptr, static_cast<Masa*>(record)); }
// The drawing kit's and the images' textures belong to one engine context:
// once its last table goes they are forgotten, so a later context in the same
// process (perhaps at the same address) makes its own instead of drawing with
// stale ids.
void Masa_OnRemove__kst(App* app, void* record, Entity) {
    Masa_OnRemove(nullptr, static_cast<Masa*>(record));
    if (Component_Count(app, MASA_TIPI) <= 1) {
        Ciz_Birak(app);
        Resim_Birak(app);
        Dunya_Birak(app);
    }
}

const KST_TypeDesc Cekim_desc = {
    .name = "Cekim",
    .size = sizeof(Cekim),
    .alignment = alignof(Cekim),
    .fields = Cekim_fields,
    .field_count = 1,
    .Update = Cekim_Update,
};

const KST_TypeDesc KaroDunya_desc = {
    .name = "KaroDunya",
    .size = sizeof(KaroDunya),
    .alignment = alignof(KaroDunya),
    .fields = KaroDunya_fields,
    .field_count = 2,
    .Update = KaroDunya_Update,
    .OnAdd = KaroDunya_OnAdd__kst,
};

const KST_TypeDesc Masa_desc = {
    .name = "Masa",
    .size = sizeof(Masa),
    .alignment = alignof(Masa),
    .fields = Masa_fields,
    .field_count = 1,
    .Update = Masa_Update,
    .OnAdd = Masa_OnAdd__kst,
    .OnRemove = Masa_OnRemove__kst,
};

void Game_RegisterTypes(App* app) {
    struct Kayit {
        const KST_TypeDesc* desc;
        int32_t beklenen;
    };
    const Kayit kayitlar[] = {
        {&Cekim_desc, CEKIM_TIPI},
        {&KaroDunya_desc, KARODUNYA_TIPI},
        {&Masa_desc, MASA_TIPI},
    };
    for (const Kayit& k : kayitlar) {
        if (Type_Register(app, k.desc) != k.beklenen)
            fprintf(stderr, "[Game] '%s' tipi beklenen numarayla kaydedilemedi.\n", k.desc->name);
    }
}
