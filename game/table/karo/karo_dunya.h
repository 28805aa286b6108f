#pragma once
// KaroDunya: the game's component that builds the hex tile map into engine
// tilemaps, signs, objects and figures, then plays a small self-running scene
// on it every frame.

#include <cstdint>
#include "game/table/karo/karo_harita.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;

enum {
    KARO_DUZ_KARO = 17,    // plain ground tiles by kind and height
    KARO_SU_KARO = 4,      // animated water tiles
    KARO_KOPUK_KARO = 3,   // animated foam tiles, one per foam layer
    KARO_SIMGE = 24,       // sign icons
};

// States of the component.
enum {
    KARO_KURULMADI = 0,
    KARO_KAROLAR_BEKLENIYOR = 1,  // built; its tilemaps appear after the phase
    KARO_CALISIYOR = 2,
    KARO_BOZUK = -1,              // failed for good, never retried
};

struct KaroFigur {
    Entity varlik;       // 0: the figure has no start square and takes no part
    Entity golge;
    int32_t kare;        // index of a path square
    int32_t kalan_adim;
    int32_t yon;         // +1 or -1 along the path
    float ilerleme;      // hop progress 0..1
    float carpma;        // landing bump timer, seconds
};

struct KaroDunya {
    float adim_sn;       // seconds per hop (reflected)
    float bekleme_sn;    // seconds between two turns (reflected)
    int32_t durum;
    KaroHarita harita;
    Entity zemin_katmani;
    Entity kopuk_katmani[3];
    Entity levha[KARO_EN_COK_KARE];    // one sign per path square
    Entity nesne[KARO_EN_COK_NESNE];   // one entity per map object
    Entity masa_tahtasi;
    int32_t duz_karo[KARO_DUZ_KARO];
    int32_t su_karosu[KARO_SU_KARO];
    int32_t kopuk_karosu[KARO_KOPUK_KARO];
    int32_t levha_sprite[KARO_SIMGE];        // 0 until the icon is first used
    int32_t levha_parlak_sprite[KARO_SIMGE];
    KaroFigur figur[KARO_FIGUR_SAYISI];      // korsan, dev, demirci, avci
    int32_t sira;        // the figure whose turn it is
    float bekleme;       // seconds until the mover rolls
    float sinir[4];      // land bounds: min x, min y, max x, max y
    uint64_t rastgele;
    float saat;          // seconds since the world started running
    float parlama[KARO_EN_COK_KARE];  // flash timers per path square
    // camera
    int32_t kamera_kipi;     // 0 whole land, 1 follow, 2 sweep
    uint8_t elle;            // manual control (wheel or drag)
    float kamera_merkez[2];
    float kamera_boy;
    float elle_merkez[2];
    float elle_boy;
    float tarama;            // sweep position 0..1
    int32_t tarama_yon;      // +1 or -1
};

// Defined with the game's type registration (type 93), together with its
// field table and the OnAdd wrapper below.
extern const KST_TypeDesc KaroDunya_desc;
void KaroDunya_OnAdd__kst(App* app, void* record, Entity entity);

// Sets the defaults adim_sn 0.3 and bekleme_sn 0.7; app may be null.
void KaroDunya_OnAdd(App* app, KaroDunya* dunya);
// The Update hook: runs every component of the batch, then one capture step.
void KaroDunya_Update(App* app, const PhaseBatch* batch);
