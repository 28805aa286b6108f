#pragma once
// What a caller gives to draw one sprite: the record sprite submission takes
// and that lighting entries keep beside their own records.

#include <cstdint>

struct SpriteDrawParams {
    uint32_t sprite;
    float world[16];
    float color[4];
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t flip_x;
    uint8_t flip_y;
    uint8_t unlit;
    uint8_t layer;  // entity layer 0-31, anything else stored as 0
    int32_t draw_mode;
    float size[2];
    int32_t tile_mode;
    float adaptive_stretch;
    int32_t mask_interaction;
    int32_t material;
    int32_t property_block;
    int32_t sort_point;  // 0 bounds centre, 1 transform position, 2 bottom centre
    int32_t occlusion;
    float silhouette_color[4];  // all zero: (1, 1, 1, 0.5)
    int32_t silhouette_material;
};
