#pragma once
// The Tilemap component: one layer of tiles owning one cell store, placed on
// the lattice of the Grid found on its entity or an ancestor; and the
// TilemapRenderer that makes the layer visible.

#include <cstdint>

struct App;
struct Grid;

struct Tilemap {
    uint32_t cells;               // cell store handle, 0 = none yet
    float color[4];
    float tile_anchor[3];
    int32_t orientation;          // 0-6
    float orientation_offset[3];
    float orientation_rotation[3];
    float orientation_scale[3];
    float animation_frame_rate;
};

struct TilemapRenderer {
    int32_t sort_order;         // 0 x and y up, 1 x down, 2 y down, 3 both down
    int32_t mode;               // 0 chunk batches, 1 one entry per tile
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t mask_interaction;   // 0-2
    int32_t material;           // 0 = the default sprite material
    uint32_t property_block;    // set by code, not serialized
    int32_t occlusion;          // 0-3
};

void Tilemap_OnAdd(App* app, void* record, uint64_t entity);
void Tilemap_OnRemove(App* app, void* record, uint64_t entity);
// Frees the component's cell store and sets `cells` to 0.
void Tilemap_ReleaseCells(App* app, Tilemap* tilemap);

// The first Grid on the entity or up its parents; null when none.
const Grid* Tilemap_LayoutGrid(App* app, uint64_t entity);
// How the tile plane is turned: identity, one of five fixed turns, or (6) the
// layer's own offset, rotation and scale.
float* Tilemap_OrientationMatrix(float out[16], const Tilemap* tilemap);

// Cell conversions on the layout grid (the default lattice when none) and the
// entity's own world matrix; neither the orientation nor cell matrices apply.
void Tilemap_CellToLocal(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Tilemap_CellToWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Tilemap_GetCellCenterLocal(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Tilemap_GetCellCenterWorld(float out[3], App* app, uint64_t entity, const int32_t cell[3]);
void Tilemap_LocalToCell(int32_t out[3], App* app, uint64_t entity, const float local[3]);
void Tilemap_WorldToCell(int32_t out[3], App* app, uint64_t entity, const float world[3]);
