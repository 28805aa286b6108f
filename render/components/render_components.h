#pragma once
// The records of the renderer's world components: sprite renderers, mesh
// filters and renderers. SpriteMask and SortingGroup live beside the render
// list rows that copy them (render/render_rows.h).

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct SpriteRenderer {
    uint32_t sprite;
    float color[4];
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t flip_x;
    uint8_t flip_y;
    uint8_t unlit;
    int32_t draw_mode;  // 0 simple, 1 sliced, 2 tiled
    float size[2];
    int32_t tile_mode;  // 0 continuous, 1 adaptive
    float adaptive_stretch;
    int32_t mask_interaction;
    int32_t material;
    int32_t property_block;  // set by code, not serialized
    int32_t sort_point;      // 0 bounds centre, 1 transform position, 2 bottom centre
    int32_t occlusion;
    float silhouette_color[4];
    int32_t silhouette_material;
};

struct MeshFilter {
    int32_t mesh;
};

struct MeshRenderer {
    int32_t material;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t property_block;  // set by code, not serialized
};

// The world's directional light for the built-in lit programs; only the first
// active one counts, through its colour, intensity and entity's forward axis.
struct Light {
    int32_t type;  // not read by the renderer
    float color[4];
    float intensity;
};
static_assert(sizeof(Light) == 24, "Light is a 24-byte component");

// OnAdd hooks: the defaults of a new component.
void SpriteRenderer_OnAdd(App* app, void* record, Entity entity);
void SpriteMask_OnAdd(App* app, void* record, Entity entity);
void MeshFilter_OnAdd(App* app, void* record, Entity entity);
void Light_OnAdd(App* app, void* record, Entity entity);
