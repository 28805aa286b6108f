// UI-quad adders: one UIInstance per quad and one entry per call.

#include "render/submit/ui_quads.h"

#include <cmath>
#include <cstring>
#include <mutex>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/memory/zero_record.h"
#include "render/render.h"
#include "render/renderer.h"

namespace {
// Zeroed clip rows, used when the options carry no clip.
const UIClip kNoClip = {};

// A row's uv, colour, shape and clip: everything after its corner rows.
inline void StyleRow(const float* q, const UIClip* clip, UIInstance* r) {
    memcpy(r->uv, q + UIQUAD_UV, sizeof r->uv);
    memcpy(r->color, q + UIQUAD_COLOR, sizeof r->color);
    memset(r->outline_color, 0, sizeof r->outline_color);
    memcpy(r->params, q + UIQUAD_PARAMS, sizeof r->params);
    memcpy(r->clip_u, clip->clip_u, sizeof r->clip_u);
    memcpy(r->clip_v, clip->clip_v, sizeof r->clip_v);
    memcpy(r->clip_soft, clip->clip_soft, sizeof r->clip_soft);
}

// Writes count rows and one entry covering them. A null list, quads or options, or a non-positive
// count, adds nothing. RenderListAddLock guards the adds and works with the caller's hold when one
// is given.
void AddUIQuads(RenderList* list, RenderListHold* hold, int32_t texture, const UIQuad* quads, int32_t count,
                const UIQuadOptions* o) {
    if (!list || !quads || count <= 0 || !o) return;
    RenderListAddLock lock(list, hold);
    RenderArray& instances = list->arrays[RENDER_LIST_UI_INSTANCES];
    UIInstance* rows = static_cast<UIInstance*>(RenderList_Reserve(list, RENDER_LIST_UI_INSTANCES, count));
    DrawEntry* e = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
    // If either reservation fails, nothing is counted.
    if (!rows || !e) return;
    // Every float of a row is written once (no clearing first), the clip
    // rows are chosen once per call, and the bounds use plain comparisons:
    // the bounds start finite-or-infinite and never NaN, so a NaN corner is
    // skipped just as fmin/fmax would skip it.
    const UIClip* clip = o->clip ? o->clip : &kNoClip;
    // These are bounds per axis for x, y and z; the fourth element is never read.
    float lo[4], hi[4];
#if defined(__SSE2__)
    // The three axes across the lanes: each lane takes the scalar steps in
    // their order, and min/max keep the bound on a NaN corner as the
    // comparisons below do.
    __m128 low = _mm_set1_ps(INFINITY), high = _mm_set1_ps(-INFINITY);
    for (int32_t i = 0; i < count; i++) {
        const float* q = quads[i].f;
        UIInstance& r = rows[i];
        // Each vector holds x, y, z and a zero lane, with the z values taken from UIQUAD_Z + 0, 1
        // and 2 of the quad.
        __m128 origin = _mm_setr_ps(q[0], q[1], q[18], 0.0f), a = _mm_setr_ps(q[2], q[3], q[19], 0.0f),
               b = _mm_setr_ps(q[4], q[5], q[20], 0.0f);
        const __m128 along_a = _mm_add_ps(origin, a);
        const __m128 corners[4] = {origin, along_a, _mm_add_ps(origin, b), _mm_add_ps(along_a, b)};
        for (const __m128& v : corners) {
            low = _mm_min_ps(v, low);
            high = _mm_max_ps(v, high);
        }
        __m128 zero = _mm_setzero_ps();
        // Transposing the rows A, B, 0, origin gives c0 = (A.x, B.x, 0, origin.x), with c1 for y
        // and c2 for z, the same layout the scalar path writes. The fourth result, all zero, lands
        // in origin and is dropped.
        _MM_TRANSPOSE4_PS(a, b, zero, origin);
        _mm_storeu_ps(r.c0, a);
        _mm_storeu_ps(r.c1, b);
        _mm_storeu_ps(r.c2, zero);
        StyleRow(q, clip, &r);
    }
    _mm_storeu_ps(lo, low);
    _mm_storeu_ps(hi, high);
#else
    for (int k = 0; k < 3; k++) lo[k] = INFINITY, hi[k] = -INFINITY;
    for (int32_t i = 0; i < count; i++) {
        const float* q = quads[i].f;
        UIInstance& r = rows[i];
        const float origin[3] = {q[0], q[1], q[18]}, a[3] = {q[2], q[3], q[19]}, b[3] = {q[4], q[5], q[20]};
        float* c[3] = {r.c0, r.c1, r.c2};
        for (int k = 0; k < 3; k++) {
            // Row k maps a local point (s, t, 0, 1) to origin + s * A + t * B on axis k. For
            // example, origin (10, 20), A (30, 0) and B (0, 5) give c0 = (30, 0, 0, 10), so local
            // (1, 1) lands at x 40 and y 25.
            c[k][0] = a[k];
            c[k][1] = b[k];
            c[k][2] = 0;
            c[k][3] = origin[k];
            const float corners[4] = {origin[k], origin[k] + a[k], origin[k] + b[k], origin[k] + a[k] + b[k]};
            for (float v : corners) {
                lo[k] = v < lo[k] ? v : lo[k];
                hi[k] = v > hi[k] ? v : hi[k];
            }
        }
        StyleRow(q, clip, &r);
    }
#endif
    ZeroRecord(e);
    // The sphere encloses the axis-aligned box, with its centre at the box's middle and a radius
    // of half the diagonal. A box from (0, 0, 0) to (30, 40, 0) gives centre (15, 20, 0) and
    // radius 25.
    float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    for (int k = 0; k < 3; k++) e->sphere_center[k] = (lo[k] + hi[k]) * 0.5f;
    e->sphere_radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    // A world-space anchor moves the centre onto the anchor and grows the radius by the anchor's
    // distance from the old centre, so the sphere still holds the box. With the box above and
    // anchor (15, 20, 10), the radius becomes 35. An anchor order below 0 or above
    // DRAW_ENTRY_MAX_ORDER becomes the maximum.
    if (o->has_anchor && !o->screen) {
        e->has_order = 1;
        e->order = o->anchor_order < 0 || o->anchor_order > DRAW_ENTRY_MAX_ORDER ? uint16_t(DRAW_ENTRY_MAX_ORDER)
                                                                                 : uint16_t(o->anchor_order);
        float ax = o->anchor[0] - e->sphere_center[0], ay = o->anchor[1] - e->sphere_center[1],
              az = o->anchor[2] - e->sphere_center[2];
        e->sphere_radius += std::sqrt(ax * ax + ay * ay + az * az);
        memcpy(e->sphere_center, o->anchor, sizeof e->sphere_center);
    }
    e->kind = DRAW_ENTRY_UI_QUADS;
    e->screen = o->screen != 0;
    // Without a mask mode of 1 to 3, a nonzero stencil_ref still gives stencil mode 1.
    e->stencil_mode = o->mask_mode >= 1 && o->mask_mode <= 3 ? uint8_t(o->mask_mode + 1) : (o->stencil_ref ? 1 : 0);
    e->stencil_ref = o->stencil_ref;
    // first is read before the instance count is advanced below.
    e->first = instances.count;
    e->count = count;
    e->texture = texture;
    e->material = o->material;
    e->property_block = o->property_block;
    e->sorting_layer = int32_t(o->sorting_layer);
    e->order_in_layer = o->order_in_layer;
    e->camera = o->camera;
    instances.count += count;
    list->arrays[RENDER_LIST_ENTRIES].count++;
}

}  // namespace

void RenderList_AddUIQuadsEx(App*, RenderList* list, int32_t texture, const UIQuad* quads, int32_t count,
                             const UIQuadOptions* options) {
    AddUIQuads(list, nullptr, texture, quads, count, options);
}

// A null hold adds nothing; the list is taken from the hold.
void RenderList_AddUIQuadsHeld(App*, RenderListHold* hold, int32_t texture, const UIQuad* quads, int32_t count,
                               const UIQuadOptions* options) {
    if (hold) AddUIQuads(hold->list, hold, texture, quads, count, options);
}

// The options start zeroed, so there is no clip, anchor, stencil, material or property block.
void RenderList_AddUIQuads(App* app, RenderList* list, int32_t texture, const UIQuad* quads, int32_t count,
                           int32_t screen, uint32_t sorting_layer, int32_t order_in_layer) {
    UIQuadOptions o = {};
    o.screen = screen;
    o.sorting_layer = sorting_layer;
    o.order_in_layer = order_in_layer;
    RenderList_AddUIQuadsEx(app, list, texture, quads, count, &o);
}

// Adds screen-space quads on sorting layer 0, with order used as the order in layer. A null frame
// list adds nothing.
void Render_DrawUIQuads(App* app, int32_t texture, const UIQuad* quads, int32_t count, int32_t order) {
    RenderList* list = Render_FrameList(app);
    if (!list) return;
    UIQuadOptions o = {};
    o.screen = 1;
    o.order_in_layer = order;
    RenderList_AddUIQuadsEx(app, list, texture, quads, count, &o);
}
