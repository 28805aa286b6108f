#pragma once
// The Tilemap component: one layer of tiles owning one cell store, placed on
// the lattice of the Grid found on its entity or an ancestor.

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

void Tilemap_OnAdd(App* app, void* record, uint64_t entity);
void Tilemap_OnRemove(App* app, void* record, uint64_t entity);
// Frees the component's cell store and sets `cells` to 0.
void Tilemap_ReleaseCells(App* app, Tilemap* tilemap);
