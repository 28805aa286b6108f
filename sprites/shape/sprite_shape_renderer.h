#pragma once
// SpriteShapeRenderer: how the renderer draws an entity's sprite shape. The
// shape is drawn while the entity's SpriteShapeController is enabled.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct SpriteShapeRenderer {
    float color[4];
    uint8_t unlit;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t mask_interaction;  // 1 visible inside masks, 2 outside, else none
    int32_t material;
    int32_t property_block;    // set by code, not serialized
    int32_t occlusion;         // 1 occluder, 3 occludee without silhouette, else none
};
static_assert(sizeof(SpriteShapeRenderer) == 44, "the record's size is part of the type's description");

void SpriteShapeRenderer_OnAdd(App* app, void* record, Entity entity);
