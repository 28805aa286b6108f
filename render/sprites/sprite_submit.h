#pragma once
// Sprite submission into render lists: single sprites in any draw mode,
// batches, screen-space sprites, and caller-owned rows drawn by reference.

#include <cstdint>

#include "render/render_rows.h"
#include "render/sprites/sprite_params.h"

struct App;
struct RenderList;

// The silhouette colour an entry draws with (all zero given: the default
// (1, 1, 1, 0.5)); 1 when it needs its own silhouette row.
int SilhouetteColor(const float given[4], int32_t material, float color[4]);

struct SpriteBatchParams {
    SpriteDrawParams base;        // the world matrix is unused; the colour is the batch colour
    const float* matrices;        // count world matrices, required
    const float* colors;          // count rgba colours, or null
    const uint32_t* sprites;      // count sprite ids, or null
    const uint8_t* flips;         // bit 0 flip x, bit 1 flip y; or null
    int32_t count;
    int32_t separate_entries;     // 0: one entry per run of one texture and form
};

void RenderList_AddSprite(App* app, RenderList* list, const SpriteDrawParams* params);
void RenderList_AddSpriteBatch(App* app, RenderList* list, const SpriteBatchParams* params);
void RenderList_AddSprites(App* app, RenderList* list, uint32_t sprite, const float* matrices, const float* colors,
                           int32_t count, uint32_t sorting_layer, int32_t order_in_layer);
void RenderList_AddSpriteScreen(App* app, RenderList* list, uint32_t sprite, const float position[2],
                                const float scale[2], const float color[4], uint32_t sorting_layer,
                                int32_t order_in_layer);
void RenderList_AddSpriteScreenEx(App* app, RenderList* list, const SpriteDrawParams* params,
                                  const float position[2], const float scale[2]);
void RenderList_AddSpriteQuadsRef(RenderList* list, int32_t texture, const SpriteInstance* rows, int32_t count,
                                  const float center[3], float radius, uint32_t sorting_layer,
                                  int32_t order_in_layer, const float* sort_point, int32_t order);
void RenderList_AddSpriteQuadsRefEx(RenderList* list, int32_t texture, const SpriteInstance* rows, int32_t count,
                                    const float center[3], float radius, uint32_t sorting_layer,
                                    int32_t order_in_layer, const float* sort_point, int32_t order, int unlit);
void RenderList_AddSpriteQuadsRefFlags(RenderList* list, int32_t texture, const SpriteInstance* rows,
                                       int32_t count, const float center[3], float radius,
                                       uint32_t sorting_layer, int32_t order_in_layer, const float* sort_point,
                                       int32_t order, uint32_t flags);

void Render_DrawSprite(App* app, const SpriteDrawParams* params);
void Render_DrawSprites(App* app, uint32_t sprite, const float* matrices, const float* colors, int32_t count,
                        uint32_t sorting_layer, int32_t order_in_layer);
void Render_DrawSpriteBatch(App* app, const SpriteBatchParams* params);
void Render_DrawSpriteScreenEx(App* app, const SpriteDrawParams* params, const float position[2],
                               const float scale[2]);
// The point a submitted sprite sorts at.
void Render_SpriteSortPoint(float out[3], App* app, const SpriteDrawParams* params);
