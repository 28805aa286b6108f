#pragma once
// UI quads in render lists: the quads of the UI, the login panel and the
// game's table.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct RenderList;
struct RenderListHold;

// One quad: 21 floats. Origin, edges A and B, uv rectangle, colour, shape
// parameters (x > 0.5 radial fill: y amount, z origin 0-3, w > 0.5 clockwise)
// and the z of the origin, of A and of B.
enum {
    UIQUAD_FLOATS = 21,
    UIQUAD_ORIGIN = 0,
    UIQUAD_EDGE_A = 2,
    UIQUAD_EDGE_B = 4,
    UIQUAD_UV = 6,
    UIQUAD_COLOR = 10,
    UIQUAD_PARAMS = 14,
    UIQUAD_Z = 18,
};
struct UIQuad {
    float f[UIQUAD_FLOATS];
};

struct UIClip {
    float clip_u[4];
    float clip_v[4];
    float clip_soft[4];
};

struct UIQuadOptions {
    int32_t screen;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    const UIClip* clip;
    int32_t has_anchor;
    float anchor[3];
    int32_t anchor_order;
    Entity camera;
    uint8_t stencil_ref;
    uint8_t mask_mode;  // 1-3 become stencil modes 2-4
    int32_t material;
    int32_t property_block;  // stored unchanged
};

void RenderList_AddUIQuadsEx(App* app, RenderList* list, int32_t texture, const UIQuad* quads, int32_t count,
                             const UIQuadOptions* options);
// The same within a caller's run of adds under one hold of the list's lock.
void RenderList_AddUIQuadsHeld(App* app, RenderListHold* hold, int32_t texture, const UIQuad* quads, int32_t count,
                               const UIQuadOptions* options);
void RenderList_AddUIQuads(App* app, RenderList* list, int32_t texture, const UIQuad* quads, int32_t count,
                           int32_t screen, uint32_t sorting_layer, int32_t order_in_layer);
void Render_DrawUIQuads(App* app, int32_t texture, const UIQuad* quads, int32_t count, int32_t order);
