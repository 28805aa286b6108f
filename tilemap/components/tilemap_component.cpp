// The Tilemap and TilemapRenderer records, their serialized fields and hooks,
// the layout-grid search, the orientation matrix and the cell conversions.
// The layer owns its cell store: freed with the component, deep-copied with
// the entity.

#include "tilemap/components/tilemap_component.h"

#include <cstddef>
#include <cstring>

#include "tilemap/cells/cell_matrix.h"
#include "tilemap/grid/grid.h"
#include "world/components/component.h"
#include "world/transform/transform.h"

#include "tilemap/tilemap.h"
#include "world/types/engine_types.h"

// Wipes the whole record, then sets the nonzero defaults: white color, anchor centred in x and y,
// unit orientation scale and a frame rate of 1.
void Tilemap_OnAdd(App*, void* record, uint64_t) {
    Tilemap* t = static_cast<Tilemap*>(record);
    *t = Tilemap{};
    t->color[0] = t->color[1] = t->color[2] = t->color[3] = 1.0f;
    t->tile_anchor[0] = t->tile_anchor[1] = 0.5f;
    t->orientation_scale[0] = t->orientation_scale[1] = t->orientation_scale[2] = 1.0f;
    t->animation_frame_rate = 1.0f;
}

// Frees the store named by `cells`, then zeroes the field so the record no longer refers to the
// freed store.
void Tilemap_ReleaseCells(App* app, Tilemap* tilemap) {
    if (!tilemap) return;
    TilemapCells_Free(app, int32_t(tilemap->cells));
    tilemap->cells = 0;
}

void Tilemap_OnRemove(App* app, void* record, uint64_t) { Tilemap_ReleaseCells(app, static_cast<Tilemap*>(record)); }

// Each entry pairs a serialized name with its field kind and its offset in the record.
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

// The field count is taken from the array's size, so adding an entry updates it; the add and
// remove hooks set defaults and free the cell store.
const KST_TypeDesc tilemap_desc = {
    "Tilemap", sizeof(Tilemap), alignof(Tilemap), 0, 0, 0, 0, tilemap_fields,
    int32_t(sizeof tilemap_fields / sizeof tilemap_fields[0]), nullptr, nullptr, nullptr,
    Tilemap_OnAdd, Tilemap_OnRemove,
};

static const KST_FieldDesc tilemap_renderer_fields[] = {
    {"sort_order", FIELD_INT, offsetof(TilemapRenderer, sort_order)},
    {"mode", FIELD_INT, offsetof(TilemapRenderer, mode)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(TilemapRenderer, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(TilemapRenderer, order_in_layer)},
    {"mask_interaction", FIELD_INT, offsetof(TilemapRenderer, mask_interaction)},
    {"material", FIELD_MATERIAL, offsetof(TilemapRenderer, material)},
    {"occlusion", FIELD_INT, offsetof(TilemapRenderer, occlusion)},
};

// All fields start at 0, so the type needs no hooks.
const KST_TypeDesc tilemap_renderer_desc = {
    "TilemapRenderer", sizeof(TilemapRenderer), alignof(TilemapRenderer), 0, 0, 0, 0, tilemap_renderer_fields,
    int32_t(sizeof tilemap_renderer_fields / sizeof tilemap_renderer_fields[0]),
};

// ---- layout grid and orientation ----

const Grid* Tilemap_LayoutGrid(App* app, uint64_t entity) {
    // Searches the entity itself first, then its parents, and stops at the first entity that is
    // not alive; the nearest Grid wins.
    for (Entity e = entity; Entity_IsAlive(app, e); e = Transform_GetParent(app, e)) {
        if (const void* grid = Component_Get(app, e, KST_TYPE_GRID)) return static_cast<const Grid*>(grid);
    }
    return nullptr;
}

// The fixed turns of orientations 1 to 5, Euler degrees (x, y, z).
static const float kEuler[5][3] = {{90, 0, 0}, {180, 0, 90}, {0, 90, 90}, {90, 90, 0}, {0, 90, 0}};

// Orientations 1 to 5 rotate only, with no offset and unit scale; 6 uses the record's own offset,
// rotation and scale; any other value, and a null tilemap, gives the identity.
float* Tilemap_OrientationMatrix(float out[16], const Tilemap* tilemap) {
    static const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    int32_t o = tilemap ? tilemap->orientation : 0;
    if (o >= 1 && o <= 5)
        float4x4_trs(out, zero, kEuler[o - 1], one);
    else if (o == 6)
        float4x4_trs(out, tilemap->orientation_offset, tilemap->orientation_rotation, tilemap->orientation_scale);
    else
        memcpy(out, kIdentity4, sizeof kIdentity4);
    return out;
}

// ---- conversions ----

static const Grid* GridOrDefault(App* app, uint64_t entity) {
    // Without a Grid anywhere up the hierarchy, conversions use kDefaultGrid.
    const Grid* grid = Tilemap_LayoutGrid(app, entity);
    return grid ? grid : &kDefaultGrid;
}

// A dead entity gets the identity, so world results equal local ones.
static void EntityWorld(float m[16], App* app, uint64_t entity) {
    if (Entity_IsAlive(app, entity))
        Transform_WorldMatrix(m, app, entity);
    else
        memcpy(m, kIdentity4, sizeof kIdentity4);
}

void Tilemap_CellToLocal(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    Grid_CellToLocal(out, GridOrDefault(app, entity), cell);
}

void Tilemap_CellToWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    float local[3], m[16];
    Tilemap_CellToLocal(local, app, entity, cell);
    EntityWorld(m, app, entity);
    Grid_TransformPoint(out, m, local);
}

// Without a Tilemap component the anchor is (0.5, 0.5, 0); cell (2, 3, 0) is then interpolated at
// (2.5, 3.5, 0).
void Tilemap_GetCellCenterLocal(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    const Tilemap* tilemap =
        Entity_IsAlive(app, entity) ? static_cast<const Tilemap*>(Component_Get(app, entity, KST_TYPE_TILEMAP)) : nullptr;
    const float anchor[3] = {tilemap ? tilemap->tile_anchor[0] : 0.5f, tilemap ? tilemap->tile_anchor[1] : 0.5f,
                             tilemap ? tilemap->tile_anchor[2] : 0.0f};
    const float at[3] = {float(cell[0]) + anchor[0], float(cell[1]) + anchor[1], float(cell[2]) + anchor[2]};
    Grid_CellToLocalInterpolated(out, GridOrDefault(app, entity), at);
}

void Tilemap_GetCellCenterWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]) {
    float local[3], m[16];
    Tilemap_GetCellCenterLocal(local, app, entity, cell);
    EntityWorld(m, app, entity);
    Grid_TransformPoint(out, m, local);
}

void Tilemap_LocalToCell(int32_t out[3], App* app, uint64_t entity, const float local[3]) {
    Grid_LocalToCell(out, GridOrDefault(app, entity), local);
}

// Goes from world to local space through the inverse of the entity's world matrix, then from local
// space to a cell.
void Tilemap_WorldToCell(int32_t out[3], App* app, uint64_t entity, const float world[3]) {
    float m[16], inverse[16], local[3];
    EntityWorld(m, app, entity);
    Grid_InverseAffine(inverse, m);
    Grid_TransformPoint(local, inverse, world);
    Grid_LocalToCell(out, GridOrDefault(app, entity), local);
}
