#pragma once
// GIEmitter2D (component type 89): a shape that emits light into 2D global
// illumination, and the render-list entry that carries one.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct RenderList;
struct SpriteDrawParams;

enum GIEmitterShape : int32_t {
    GI_EMITTER_SPRITE = 0,  // the SpriteRenderer's sprite
    GI_EMITTER_CIRCLE = 1,
    // any other value: a rectangle
};

struct GIEmitter2D {
    int32_t shape;
    float color[4];
    float intensity;           // negative acts as 0
    uint8_t use_sprite_color;  // sprite shape: times the renderer's and the texels' colour
    float alpha_cutoff;        // sprite shape: texels at or below it emit nothing
    float size[2];             // circle: diameter size[0]; rectangle: width, height
    float offset[2];           // centre of the circle or rectangle, local units
};

void GIEmitter2D_OnAdd(App* app, void* record, Entity entity);

// Appends an emitter with its world matrix and, for a sprite emitter, the
// sprite it draws. Nothing for a null list, record or matrix; any thread.
void RenderList_AddGIEmitter2D(RenderList* list, const GIEmitter2D* emitter, const float* world,
                               const SpriteDrawParams* sprite);
