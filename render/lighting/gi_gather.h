#pragma once
// The global-illumination scene of a view: occluders and emitters gathered
// into the renderer's GI instance rows and batches.

#include <cstdint>

struct App;
struct Renderer;
struct RenderView;
struct ViewInfo;
struct GIEmitter2D;
struct SpriteInstance;

// Gathers the view's occluders (its shadow casters) and emitters; light
// preparation calls it when the view has a global light.
void GatherGIDraws(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info);

// Adds one emitter's instance: circles and rectangles as quads, sprite
// emitters as their sprite (`sprite` null or 0: nothing) with its flips and,
// with use_sprite_color, `sprite_color`. Nothing when it emits no light.
void GIEmitterAdd(App* app, Renderer* renderer, const GIEmitter2D* emitter, const float* world,
                  const uint32_t* sprite, int flip_x, int flip_y, const float* sprite_color);

// Appends an instance, extending the last batch when the program and texture
// match and it follows that batch; drops it when the arrays cannot grow.
void GIDrawAdd(Renderer* renderer, int32_t program, int32_t texture, const SpriteInstance* instance);
