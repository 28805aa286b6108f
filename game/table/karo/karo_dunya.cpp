// KaroDunya: the component's state machine and the build of the hex tile
// world from the map text into tilemaps, signs, objects, figures and board.

#include "game/table/karo/karo_dunya.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/file/file.h"
#include "core/log/log.h"
#include "game/table/capture/cekim.h"
#include "game/table/images/resim.h"
#include "game/table/karo/karo_ic.h"
#include "render/components/render_components.h"
#include "render/graphics_settings.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tiles/tile.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

const char* const HARITA_YOLU = "Assets/Data/karo_kiyi.txt";

enum { RESIM_KARO, RESIM_NESNE, RESIM_FIGUR, RESIM_LEVHA, RESIM_MASA, RESIM_SAYISI };
const char* const RESIM_YOLLARI[RESIM_SAYISI] = {
    "Assets/Art/karo/karolar.png", "Assets/Art/karo/nesneler.png", "Assets/Art/karo/figurler.png",
    "Assets/Art/karo/levhalar.png", "Assets/Art/karo/masa.jpg",
};

// The tile and sign sheets: cells of 272 x 296 pixels, eight a row.
constexpr float KARE_EN = 272.0f, KARE_BOY = 296.0f;
// At 256 pixels per unit, a 272-pixel cell is 1.0625 units wide.
constexpr float KARE_PIVOT_Y = 0.344595f, KARE_PPU = 256.0f;
// 888 is three rows of 296 pixels.
constexpr float PARLAK_KAYMA = 888.0f;  // highlighted signs lie this far below the normal ones

const char* const KOPUK_AD[3] = {"Karo Kopuk K", "Karo Kopuk KD", "Karo Kopuk KB"};
// Foam layer k shows the shore towards this neighbour: up, upper right, upper left.
const int32_t KOPUK_YON[3] = {0, 1, 5};
const char* const FIGUR_AD[KARO_FIGUR_SAYISI] = {"Korsan", "Dev", "Demirci", "Avci"};
// First object sprite and number of looks per object kind.
const int32_t NESNE_ILK[KARO_NESNE_TURU] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
// Every kind has one look, so the look picked in nesneleri_yap is always 0.
const int32_t NESNE_CESIT[KARO_NESNE_TURU] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
// Lift per height level, indexed by the level's low two bits.
const float KALDIRMA[4] = {0.0f, 0.09375f, 0.25f, 0.40625f};

uint32_t sprite_yap(App* app, uint32_t doku, float x, float y, float en, float boy, float px, float py, float ppu) {
    Sprite s{};
    s.texture = doku;
    s.x = x;
    s.y = y;
    s.width = en;
    s.height = boy;
    s.pivot_x = px;
    s.pivot_y = py;
    s.pixels_per_unit = ppu;
    // Returns the engine's sprite id for a zero-initialised Sprite with only these fields set.
    return Sprite_Create(app, &s);
}

uint32_t kare_sprite(App* app, uint32_t doku, int32_t hucre, float y_kayma) {
    // Cell n sits at column n & 7, row n >> 3; cell 17 gives x 272, y 592.
    return sprite_yap(app, doku, (float)(hucre & 7) * KARE_EN, (float)(hucre >> 3) * KARE_BOY + y_kayma, KARE_EN,
                      KARE_BOY, 0.5f, KARE_PIVOT_Y, KARE_PPU);
}

Transform* transform_ekle(App* app, Entity e, float x, float y, float z) {
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    // Callers go on when this is null; the entity then lacks a transform.
    if (!t) return nullptr;
    t->position[0] = x;
    t->position[1] = y;
    t->position[2] = z;
    // Scale starts at 1 on all axes; nesneleri_yap may change x and y afterwards.
    t->scale[0] = t->scale[1] = t->scale[2] = 1.0f;
    return t;
}

SpriteRenderer* sprite_ekle(App* app, Entity e, uint32_t sprite, int32_t sort_point) {
    SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(app, e, KST_TYPE_SPRITE_RENDERER));
    if (!s) return nullptr;
    s->sprite = sprite;
    s->sort_point = sort_point;
    return s;
}

Entity adli_varlik(App* app, const char* ad) {
    Entity e = Entity_Create(app);
    Entity_SetName(app, e, ad);
    return e;
}

// One tilemap layer: a hexagon grid with the YXZ swizzle at the origin, one
// draw entry per tile so the hex rows sort among the sprites.
Entity karo_katmani(App* app, const char* ad, float z) {
    Entity e = adli_varlik(app, ad);
    transform_ekle(app, e, 0.0f, 0.0f, z);
    if (Grid* g = static_cast<Grid*>(Component_Add(app, e, KST_TYPE_GRID))) {
        g->cell_size[0] = KARO_HUCRE_Y;
        g->cell_size[1] = 1.0f;
        g->cell_size[2] = 0.0f;
        g->cell_gap[0] = g->cell_gap[1] = g->cell_gap[2] = 0.0f;
        g->cell_layout = 1;
        g->cell_swizzle = 2;
    }
    if (Tilemap* t = static_cast<Tilemap*>(Component_Add(app, e, KST_TYPE_TILEMAP)))
        t->tile_anchor[0] = t->tile_anchor[1] = t->tile_anchor[2] = 0.0f;
    if (TilemapRenderer* r = static_cast<TilemapRenderer*>(Component_Add(app, e, KST_TYPE_TILEMAP_RENDERER)))
        r->mode = 1;
    return e;
}

int32_t animasyonlu_karo(App* app, const uint32_t* kareler, int32_t sayi, float hiz_min, float hiz_max) {
    int32_t karo = Tile_Create(app);
    Tile* t = Tile_Get(app, karo);
    // 0 tells the caller there is no usable tile.
    if (!t) return 0;
    // Holds at most 8 frames, so sayi must not exceed 8; callers pass 6 or 4.
    int32_t sprite[8];
    for (int32_t i = 0; i < sayi; ++i) sprite[i] = (int32_t)kareler[i];
    t->kind = TILE_ANIMATED;
    t->collider_type = 0;
    t->sprite = sprite[0];
    t->speed_min = hiz_min;
    t->speed_max = hiz_max;
    Tile_SetFrames(app, karo, sprite, sayi);
    Tile_Changed(app, karo);
    return karo;
}

// The map text, read and checked; 0 after the level-2 message.
int haritayi_yukle(App* app, KaroHarita* harita) {
    // The text is released right after parsing, whatever the result.
    char* metin = Asset_LoadText(app, HARITA_YOLU, nullptr);
    if (!metin) {
        KST_Log(2, "KaroDunya: harita okunamadı: %s", HARITA_YOLU);
        return 0;
    }
    int tamam = KaroHarita_Oku(harita, metin);
    KST_FreeFile(metin);
    if (!tamam) {
        KST_Log(2, "KaroDunya: harita: %s", harita->hata);
        return 0;
    }
    // The mover needs at least two path squares.
    if (harita->kare_sayisi < 2) {
        KST_Log(2, "KaroDunya: haritada yol yok");
        return 0;
    }
    return 1;
}

// The five sheets; every bad one is named before the build gives up.
int resimleri_yukle(App* app, uint32_t doku[RESIM_SAYISI], int* masa_en, int* masa_boy) {
    // The loop continues past failures so that each bad sheet gets its own message.
    int hepsi = 1;
    for (int i = 0; i < RESIM_SAYISI; ++i) {
        doku[i] = Texture_Load(app, RESIM_YOLLARI[i]);
        int en = 0, boy = 0;
        // A sheet smaller than 2 pixels on either side is rejected like a missing one.
        if (!doku[i] || !Texture_Size(app, doku[i], &en, &boy) || en < 2 || boy < 2) {
            KST_Log(2, "KaroDunya: resim okunamadı: %s", RESIM_YOLLARI[i]);
            hepsi = 0;
            continue;
        }
        // Only the table image's size is kept, for its full-image sprite.
        if (i == RESIM_MASA) *masa_en = en, *masa_boy = boy;
    }
    return hepsi;
}

void karolari_yap(App* app, KaroDunya* d, uint32_t doku) {
    // 53 cells: 0 to 16 plain tiles, 17 to 40 water (4 tiles of 6 frames), 41 to 52 foam (3 tiles
    // of 4 frames).
    uint32_t sprite[53];
    for (int32_t n = 0; n < 53; ++n) sprite[n] = kare_sprite(app, doku, n, 0.0f);
    for (int32_t i = 0; i < KARO_DUZ_KARO; ++i) {
        int32_t karo = Tile_Create(app);
        if (Tile* t = Tile_Get(app, karo)) {
            t->sprite = (int32_t)sprite[i];
            t->collider_type = 0;
            Tile_Changed(app, karo);
        }
        d->duz_karo[i] = karo;
    }
    // Water tile i takes cells 17 + 6i onward; i = 3 takes 35 to 40.
    for (int32_t i = 0; i < KARO_SU_KARO; ++i) d->su_karosu[i] = animasyonlu_karo(app, &sprite[17 + 6 * i], 6, 2.8f, 2.8f);
    for (int32_t i = 0; i < KARO_KOPUK_KARO; ++i)
        d->kopuk_karosu[i] = animasyonlu_karo(app, &sprite[41 + 4 * i], 4, 2.0f, 3.0f);
}

void sinirlari_bul(KaroDunya* d) {
    const KaroHarita* h = &d->harita;
    float* s = d->sinir;
    // Bounds start inverted so the first land cell sets them; with no land cell they stay at plus
    // and minus 1e9, and the table centre comes out at 0.
    s[0] = s[1] = 1e9f;
    s[2] = s[3] = -1e9f;
    for (int32_t r = 0; r < h->satir; ++r)
        for (int32_t q = 0; q < h->sutun; ++q) {
            if (KaroHarita_Hucre(h, r, q).zemin == ZEMIN_YOK) continue;
            float x, c;
            karo_hucre_merkezi(h, r, q, &x, &c);
            float kaldir = karo_kaldirma(h, r, q);
            s[0] = fminf(s[0], x - 0.5f);
            s[2] = fmaxf(s[2], x + 0.5f);
            // The bottom edge reaches 0.08 further down than the top margin above the lifted
            // centre.
            s[1] = fminf(s[1], c - 0.3027345f - 0.08f);
            s[3] = fmaxf(s[3], c + kaldir + 0.3027345f);
        }
}

void levhalari_yap(App* app, KaroDunya* d, uint32_t doku) {
    const KaroHarita* h = &d->harita;
    for (int32_t j = 0; j < h->kare_sayisi; ++j) {
        int32_t simge = karo_levha_simgesi(h->kare[j].tur);
        // Each icon's normal and highlighted sprites are made once, on first use.
        if (!d->levha_sprite[simge]) {
            d->levha_sprite[simge] = (int32_t)kare_sprite(app, doku, simge, 0.0f);
            d->levha_parlak_sprite[simge] = (int32_t)kare_sprite(app, doku, simge, PARLAK_KAYMA);
        }
        KaroNokta n = kare_ustu(h, j);
        float y = n.y - KARO_TEPE;
        Entity e = adli_varlik(app, "Levha");
        // z is chosen so that y + z equals the cell's base minus 0.004, whatever y is.
        transform_ekle(app, e, n.x, y, (n.taban - 0.004f) - y);
        sprite_ekle(app, e, (uint32_t)d->levha_sprite[simge], 1);
        d->levha[j] = e;
    }
}

void nesneleri_yap(App* app, KaroDunya* d, uint32_t doku) {
    uint32_t sprite[KARO_NESNE_TURU];
    for (int32_t i = 0; i < KARO_NESNE_TURU; ++i)
        sprite[i] = sprite_yap(app, doku, (float)(i & 3) * 576.0f, (float)(i >> 2) * 640.0f, 576.0f, 640.0f, 0.5f,
                               0.2f, 360.0f);
    const KaroHarita* h = &d->harita;
    for (int32_t i = 0; i < h->nesne_sayisi; ++i) {
        const HaritaNesnesi& n = h->nesne[i];
        float x, c;
        karo_hucre_merkezi(h, n.r, n.q, &x, &c);
        float y = n.kayma_y + c + karo_kaldirma(h, n.r, n.q);
        Entity e = adli_varlik(app, KaroHarita_NesneAdi(n.tur));
        // Here y + z equals the unlifted centre minus 0.008, plus one hundredth of the vertical
        // offset.
        Transform* t = transform_ekle(app, e, x + n.kayma_x, y, (n.kayma_y * 0.01f + (c - 0.008f)) - y);
        // A scale of zero or below means 1.
        float olcek = n.olcek > 0.0f ? n.olcek : 1.0f;
        if (t) t->scale[0] = t->scale[1] = olcek;
        // The look depends on the cell and the object's index, so it is the same on every build.
        uint32_t bak = KaroHarita_Karma((uint32_t)n.r, (uint32_t)n.q, 1000u + (uint32_t)i) % (uint32_t)NESNE_CESIT[n.tur];
        sprite_ekle(app, e, sprite[NESNE_ILK[n.tur] + (int32_t)bak], 1);
        d->nesne[i] = e;
    }
}

void figurleri_yap(App* app, KaroDunya* d, uint32_t doku) {
    // The shadow cell lies at x 2048, past the four 512-pixel figure cells.
    uint32_t golge = sprite_yap(app, doku, 2048.0f, 0.0f, 512.0f, 640.0f, 0.5f, 0.0625f, 400.0f);
    const KaroHarita* h = &d->harita;
    for (int32_t f = 0; f < KARO_FIGUR_SAYISI; ++f) {
        int32_t s = h->figur_karesi[f];
        // A figure with no valid start square is skipped, and its varlik stays 0 from the clear in
        // kur, which keeps it out of turns.
        if (s < 0 || s >= h->kare_sayisi) continue;
        KaroFigur& fg = d->figur[f];
        fg.kare = s;
        fg.yon = 1;
        KaroNokta n = kare_ustu(h, s);
        fg.golge = adli_varlik(app, "Figur Golge");
        transform_ekle(app, fg.golge, n.x, n.y, (n.taban - 0.01f) - n.y);
        if (SpriteRenderer* r = sprite_ekle(app, fg.golge, golge, 1)) r->color[3] = 0.8f;
        fg.varlik = adli_varlik(app, FIGUR_AD[f]);
        uint32_t sprite = sprite_yap(app, doku, (float)f * 512.0f, 0.0f, 512.0f, 640.0f, 0.5f, 0.0625f, 400.0f);
        // The figure's y + z is 0.002 below its shadow's, so the two always sort in the same
        // order.
        transform_ekle(app, fg.varlik, n.x, n.y, (n.taban - 0.012f) - n.y);
        sprite_ekle(app, fg.varlik, sprite, 1);
    }
}

void masa_tahtasi_yap(App* app, KaroDunya* d, uint32_t doku, int en, int boy) {
    uint32_t sprite = sprite_yap(app, doku, 0.0f, 0.0f, (float)en, (float)boy, 0.5f, 0.5f, 256.0f);
    Entity e = adli_varlik(app, "Masa Tahtasi");
    // The table is centred on the land bounds, so sinirlari_bul must run first.
    transform_ekle(app, e, (d->sinir[0] + d->sinir[2]) * 0.5f, (d->sinir[1] + d->sinir[3]) * 0.5f, 0.0f);
    if (SpriteRenderer* r = sprite_ekle(app, e, sprite, 0)) {
        r->order_in_layer = -100;
        r->draw_mode = 2;
        r->size[0] = 60.0f;
        r->size[1] = 36.0f;
    }
    d->masa_tahtasi = e;
}

// An environment switch read as an integer in [0, ust], else the default.
int32_t ortam_sayisi(const char* ad, int32_t ust, int32_t varsayilan) {
    const char* v = getenv(ad);
    // An unset or empty variable gives the default.
    if (!v || !*v) return varsayilan;
    char* son = nullptr;
    long n = strtol(v, &son, 10);
    // Text that does not start with a number, or is out of range, gives the default; trailing
    // characters after a number are ignored, so "2x" reads as 2.
    if (son == v || n < 0 || n > ust) return varsayilan;
    return (int32_t)n;
}

void ilk_sirayi_sec(KaroDunya* d) {
    int32_t v = ortam_sayisi("QND_KARO_SIRA", 3, 0);
    // Fallback when none of the three checked figures exists; for v = 0, figures 0, 1 and 2 are
    // tried and 3 is taken otherwise.
    d->sira = (v + 3) % 4;
    for (int32_t i = 0; i < 3; ++i)
        if (d->figur[(v + i) % 4].varlik) {
            d->sira = (v + i) % 4;
            break;
        }
}

// State 0: everything is made here, or nothing when the map or a sheet is bad.
int kur(App* app, KaroDunya* d) {
    // Clears every field from durum onward, leaving adim_sn and bekleme_sn from OnAdd, so this
    // relies on durum following those two fields.
    memset(reinterpret_cast<char*>(d) + offsetof(KaroDunya, durum), 0, sizeof(KaroDunya) - offsetof(KaroDunya, durum));
    // Both loads happen before any entity is made, so a failure leaves no half-built world.
    if (!haritayi_yukle(app, &d->harita)) return 0;
    uint32_t doku[RESIM_SAYISI] = {};
    int masa_en = 0, masa_boy = 0;
    if (!resimleri_yukle(app, doku, &masa_en, &masa_boy)) return 0;

    karolari_yap(app, d, doku[RESIM_KARO]);
    d->zemin_katmani = karo_katmani(app, "Karo Zemin", 0.0f);
    for (int32_t k = 0; k < 3; ++k) d->kopuk_katmani[k] = karo_katmani(app, KOPUK_AD[k], -0.002f);
    // The bounds must exist before the table board is placed.
    sinirlari_bul(d);
    levhalari_yap(app, d, doku[RESIM_LEVHA]);
    nesneleri_yap(app, d, doku[RESIM_NESNE]);
    figurleri_yap(app, d, doku[RESIM_FIGUR]);
    masa_tahtasi_yap(app, d, doku[RESIM_MASA], masa_en, masa_boy);
    // Every placed thing keeps y + z at its cell's unlifted y minus a little,
    // so sorting along (0, 1, 1) draws the hex rows back to front.
    Render_SetSortMode(app, 3, 0.0f, 1.0f, 1.0f);
    d->rastgele = 0;
    // Packs the characters' bytes into the seed, the last character in the lowest byte.
    for (const char* c = "QUENDRA1"; *c; ++c) d->rastgele = (d->rastgele << 8) | (uint8_t)*c;
    ilk_sirayi_sec(d);
    d->bekleme = 0.9f;
    d->tarama_yon = 1;
    // Camera mode 0 to 2 from the environment, 1 when unset.
    d->kamera_kipi = ortam_sayisi("QND_KARO_KAMERA", 2, 1);
    KST_Log(0, "KaroDunya: %dx%d harita, %d yol karesi, %d nesne", d->harita.satir, d->harita.sutun,
            d->harita.kare_sayisi, d->harita.nesne_sayisi);
    return 1;
}

int32_t zemin_karosu(const KaroDunya* d, int32_t r, int32_t q, KaroHucre h) {
    // The same cell always gets the same hash, so the ground choice is stable.
    uint32_t k = KaroHarita_Karma((uint32_t)r, (uint32_t)q, 7);
    switch (h.zemin) {
    // Water picks by column and row parity: r = 3, q = 2 gives index 1.
    case 1: return d->su_karosu[(q & 1) * 2 + (r & 1)];
    case 2: return d->duz_karo[k % 3];
    case 3:
        // Kind 3 by height: below 2 uses tiles 3 to 5, height 2 uses 6 to 9, higher uses 10 to 12.
        if (h.yukseklik < 2) return d->duz_karo[3 + k % 3];
        if (h.yukseklik == 2) return d->duz_karo[6 + (k & 3)];
        return d->duz_karo[10 + k % 3];
    // Every other kind uses 13 or 14 below height 3, and 15 or 16 otherwise; all indices stay
    // under 17.
    default: return d->duz_karo[h.yukseklik < 3 ? 13 + (k & 1) : 15 + (k & 1)];
    }
}

// The engine's centre of a cell must be the one everything else was placed by.
void merkezi_denetle(App* app, const KaroDunya* d, int32_t r, int32_t q, const int32_t hucre[3]) {
    float motor[3];
    Tilemap_GetCellCenterWorld(motor, app, d->zemin_katmani, hucre);
    float x, y;
    karo_hucre_merkezi(&d->harita, r, q, &x, &y);
    // A gap over 0.001 on either axis only logs a level-1 warning; nothing is corrected.
    if (fabsf(motor[0] - x) > 0.001f || fabsf(motor[1] - y) > 0.001f)
        KST_Log(1, "KaroDunya: hücre (%d,%d) motorda (%.3f,%.3f), hesapta (%.3f,%.3f)", r, q, motor[0], motor[1], x,
                y);
}

// State 1: the layers exist once the phase that made them has ended.
int karolari_yerlestir(App* app, KaroDunya* d) {
    Tilemap* zemin = static_cast<Tilemap*>(Component_Get(app, d->zemin_katmani, KST_TYPE_TILEMAP));
    Tilemap* kopuk[3];
    for (int32_t k = 0; k < 3; ++k) kopuk[k] = static_cast<Tilemap*>(Component_Get(app, d->kopuk_katmani[k], KST_TYPE_TILEMAP));
    // 0 makes the caller try again next frame, until all four layers have tilemaps.
    if (!zemin || !kopuk[0] || !kopuk[1] || !kopuk[2]) return 0;
    const KaroHarita* h = &d->harita;
    int denetlendi[2] = {0, 0};
    for (int32_t r = 0; r < h->satir; ++r)
        for (int32_t q = 0; q < h->sutun; ++q) {
            KaroHucre c = KaroHarita_Hucre(h, r, q);
            if (c.zemin == ZEMIN_YOK) continue;
            int32_t hucre[3];
            KaroHarita_MotorHucre(h, r, q, hucre);
            Tilemap_SetTile(app, zemin, hucre, zemin_karosu(d, r, q, c));
            // Only the first land cell of an even column and of an odd column is checked, since
            // odd columns are the ones shifted half a cell.
            if (!denetlendi[q & 1]) {
                denetlendi[q & 1] = 1;
                merkezi_denetle(app, d, r, q, hucre);
            }
            // Foam is laid only on water cells.
            if (c.zemin != ZEMIN_SU) continue;
            for (int32_t k = 0; k < 3; ++k) {
                KaroKonum n = KaroHarita_Komsu(r, q, KOPUK_YON[k]);
                // Foam layer k gets its tile where the neighbour in direction KOPUK_YON[k] has a
                // ground kind above water.
                if (KaroHarita_Hucre(h, n.r, n.q).zemin > ZEMIN_SU) Tilemap_SetTile(app, kopuk[k], hucre, d->kopuk_karosu[k]);
            }
        }
    return 1;
}

}  // namespace

void karo_hucre_merkezi(const KaroHarita* h, int32_t r, int32_t q, float* x, float* y) {
    *x = KARO_SUTUN_X * (float)q;
    *y = ((float)(h->satir - 1 - r) + ((q & 1) ? 0.5f : 0.0f)) * KARO_HUCRE_Y;
}

float karo_kaldirma(const KaroHarita* h, int32_t r, int32_t q) {
    uint8_t seviye = KaroHarita_Hucre(h, r, q).yukseklik;
    return KALDIRMA[seviye & 3];
}

KaroNokta kare_ustu(const KaroHarita* h, int32_t kare) {
    // An empty path gives the origin; other indices are clamped into range.
    if (h->kare_sayisi <= 0) return KaroNokta{0.0f, 0.0f, 0.0f};
    if (kare < 0) kare = 0;
    if (kare >= h->kare_sayisi) kare = h->kare_sayisi - 1;
    const YolKaresi& k = h->kare[kare];
    float x, c;
    karo_hucre_merkezi(h, k.r, k.q, &x, &c);
    // The second value is the lifted top including KARO_TEPE; the third is the unlifted centre y,
    // used by callers as the base.
    return KaroNokta{x, c + karo_kaldirma(h, k.r, k.q) + KARO_TEPE, c};
}

int32_t karo_levha_simgesi(int32_t tur) {
    int32_t simge = Simge_Kare(tur);
    // Any icon outside 0 to 23 falls back to 23, so levha_sprite indexing stays in bounds.
    return simge < 0 || simge > 23 ? 23 : simge;
}

void KaroDunya_OnAdd(App*, KaroDunya* d) {
    // Only the two reflected timings are set here; kur clears the rest.
    d->adim_sn = 0.3f;
    d->bekleme_sn = 0.7f;
}

void KaroDunya_Update(App* app, const PhaseBatch* batch) {
    for (int32_t i = batch->first; i < batch->end; ++i) {
        // Records lie back to back, each sizeof(KaroDunya) bytes long.
        KaroDunya* d = reinterpret_cast<KaroDunya*>(static_cast<char*>(batch->components) + (size_t)i * sizeof(KaroDunya));
        if (d->durum == KARO_KURULMADI) {
            // A failed build moves to KARO_BOZUK and is never retried.
            d->durum = kur(app, d) ? KARO_KAROLAR_BEKLENIYOR : KARO_BOZUK;
        } else if (d->durum == KARO_KAROLAR_BEKLENIYOR) {
            if (karolari_yerlestir(app, d)) {
                d->durum = KARO_CALISIYOR;
                // The first running frame already takes its step.
                KaroDunya_Kare(app, d, batch->delta_time);
            }
        } else if (d->durum == KARO_CALISIYOR) {
            KaroDunya_Kare(app, d, batch->delta_time);
        }
    }
    // One capture step per batch, whatever the components' states.
    Cekim_Kare(app, 0);
}
