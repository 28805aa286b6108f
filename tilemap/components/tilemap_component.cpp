// The Tilemap component's record, serialized fields and hooks. The layer owns
// its cell store: freed with the component, deep-copied with the entity.

#include "tilemap/components/tilemap_component.h"

#include <cstddef>

#include "tilemap/tilemap.h"
#include "world/types/engine_types.h"

void Tilemap_OnAdd(App*, void* record, uint64_t) {
    Tilemap* t = static_cast<Tilemap*>(record);
    *t = Tilemap{};
    t->color[0] = t->color[1] = t->color[2] = t->color[3] = 1.0f;
    t->tile_anchor[0] = t->tile_anchor[1] = 0.5f;
    t->orientation_scale[0] = t->orientation_scale[1] = t->orientation_scale[2] = 1.0f;
    t->animation_frame_rate = 1.0f;
}

void Tilemap_ReleaseCells(App* app, Tilemap* tilemap) {
    if (!tilemap) return;
    TilemapCells_Free(app, int32_t(tilemap->cells));
    tilemap->cells = 0;
}

void Tilemap_OnRemove(App* app, void* record, uint64_t) { Tilemap_ReleaseCells(app, static_cast<Tilemap*>(record)); }

static const KST_FieldDesc tilemap_fields[] = {
    {"cells", FIELD_TILEMAP_CELLS, offsetof(Tilemap, cells)},
    {"color", FIELD_COLOR, offsetof(Tilemap, color)},
    {"tile_anchor", FIELD_FLOAT3, offsetof(Tilemap, tile_anchor)},
    {"orientation", FIELD_INT, offsetof(Tilemap, orientation)},
    {"orientation_offset", FIELD_FLOAT3, offsetof(Tilemap, orientation_offset)},
    {"orientation_rotation", FIELD_FLOAT3, offsetof(Tilemap, orientation_rotation)},
    {"orientation_scale", FIELD_FLOAT3, offsetof(Tilemap, orientation_scale)},
    {"animation_frame_rate", FIELD_FLOAT, offsetof(Tilemap, animation_frame_rate)},
};

const KST_TypeDesc tilemap_desc = {
    "Tilemap", sizeof(Tilemap), alignof(Tilemap), 0, 0, 0, 0, tilemap_fields,
    int32_t(sizeof tilemap_fields / sizeof tilemap_fields[0]), nullptr, nullptr, nullptr,
    Tilemap_OnAdd, Tilemap_OnRemove,
};
