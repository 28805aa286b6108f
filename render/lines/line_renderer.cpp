// LineRenderer and TrailRenderer records: field tables, defaults, hooks, the
// calls that read and edit a line's points, and polyline simplification.

#include "render/lines/line_renderer.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/app.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// The fields from `width` to `material`, shared by both records.
template <typename R>
void RibbonDefaults(R* r) {
    // Only unlit, width, colour and texture scales are set. Corner and cap vertex counts,
    // alignment, texture mode and the rest keep the record's existing values.
    r->unlit = 1;
    r->width = MinMaxCurve_Constant(1.0f);
    r->width_multiplier = 1.0f;
    r->color = MinMaxGradient_Color(1, 1, 1, 1);
    r->texture_scale = 1.0f;
    r->texture_scale_y = 1.0f;
}

// Offsets are taken per record type because the two layouts differ before `width`. The fields
// still serialize under the same names in both tables.
#define RIBBON_FIELDS(R)                                                       \
    {"width", FIELD_MINMAX_CURVE, offsetof(R, width)},                         \
    {"width_multiplier", FIELD_FLOAT, offsetof(R, width_multiplier)},          \
    {"color", FIELD_MINMAX_GRADIENT, offsetof(R, color)},                      \
    {"corner_vertices", FIELD_INT, offsetof(R, corner_vertices)},              \
    {"end_cap_vertices", FIELD_INT, offsetof(R, end_cap_vertices)},            \
    {"alignment", FIELD_INT, offsetof(R, alignment)},                          \
    {"texture_mode", FIELD_INT, offsetof(R, texture_mode)},                    \
    {"texture_scale", FIELD_FLOAT, offsetof(R, texture_scale)},                \
    {"texture_scale_y", FIELD_FLOAT, offsetof(R, texture_scale_y)},            \
    {"sprite", FIELD_SPRITE, offsetof(R, sprite)},                             \
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(R, sorting_layer)},        \
    {"order_in_layer", FIELD_INT, offsetof(R, order_in_layer)},                \
    {"mask_interaction", FIELD_INT, offsetof(R, mask_interaction)},            \
    {"material", FIELD_MATERIAL, offsetof(R, material)}

const KST_FieldDesc line_renderer_fields[] = {
    {"positions", FIELD_LINE_POINTS, offsetof(LineRenderer, positions)},
    {"loop", FIELD_BOOL, offsetof(LineRenderer, loop)},
    {"use_world_space", FIELD_BOOL, offsetof(LineRenderer, use_world_space)},
    {"unlit", FIELD_BOOL, offsetof(LineRenderer, unlit)},
    RIBBON_FIELDS(LineRenderer),
};

const KST_FieldDesc trail_renderer_fields[] = {
    {"time", FIELD_FLOAT, offsetof(TrailRenderer, time)},
    {"min_vertex_distance", FIELD_FLOAT, offsetof(TrailRenderer, min_vertex_distance)},
    {"autodestruct", FIELD_BOOL, offsetof(TrailRenderer, autodestruct)},
    {"emitting", FIELD_BOOL, offsetof(TrailRenderer, emitting)},
    {"unlit", FIELD_BOOL, offsetof(TrailRenderer, unlit)},
    RIBBON_FIELDS(TrailRenderer),
};

// This gives the array length as a compile-time int32 for the type descriptors.
template <typename T, int N>
constexpr int32_t Count(const T (&)[N]) { return N; }

// Null when there is no world or the entity has no LineRenderer.
LineRenderer* LineOf(App* app, Entity entity) {
    if (!app || !app->world) return nullptr;
    return static_cast<LineRenderer*>(Component_Get(app, entity, KST_TYPE_LINE_RENDERER));
}

float Dist2(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Squared distance of p from the segment a-b.
float SegmentDist2(const float* p, const float* a, const float* b) {
    float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // A zero-length segment, or a NaN length, falls back to the distance from a.
    if (!(dd > 0.0f)) return Dist2(p, a);
    float u = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / dd;
    // Clamping u to [0, 1] measures points beyond an end to that endpoint. Example: p = (2,1,0), a
    // = origin, b = (1,0,0) gives u = 2, clamped to 1, so q = b and the result is 1 + 1 = 2.
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    float q[3] = {a[0] + u * d[0], a[1] + u * d[1], a[2] + u * d[2]};
    return Dist2(p, q);
}

}  // namespace

void LineRenderer_OnAdd(App* app, void* record, Entity) {
    LineRenderer* l = static_cast<LineRenderer*>(record);
    // A new line starts with two points, from the origin one unit along z. Without an app it gets
    // no list (handle 0).
    const float points[6] = {0, 0, 0, 0, 0, 1};
    l->positions = app ? LinePoints_Create(app, points, 2) : 0;
    l->use_world_space = 1;
    RibbonDefaults(l);
}

void LineRenderer_OnRemove(App* app, void* record, Entity) {
    LineRenderer* l = static_cast<LineRenderer*>(record);
    // Freeing returns the row to the store's free stack. Zeroing the handle keeps a second remove
    // from touching a row that may already be reused.
    if (l->positions != 0) LinePoints_Free(app, l->positions);
    l->positions = 0;
}

void TrailRenderer_OnAdd(App*, void* record, Entity) {
    TrailRenderer* t = static_cast<TrailRenderer*>(record);
    // A new trail keeps points for 5 seconds and emits once it has moved 0.1 units.
    t->time = 5.0f;
    t->min_vertex_distance = 0.1f;
    t->emitting = 1;
    RibbonDefaults(t);
}

// The trail state is only marked dead, and its buffers stay in the store for the slot's next user.
void TrailRenderer_OnRemove(App* app, void*, Entity entity) { Trails_Removed(app, entity); }

const KST_TypeDesc line_renderer_desc = {
    "LineRenderer", sizeof(LineRenderer), alignof(LineRenderer), 0, 0, 0, 0,
    line_renderer_fields, Count(line_renderer_fields), nullptr, nullptr, nullptr,
    LineRenderer_OnAdd, LineRenderer_OnRemove, nullptr, nullptr,
};
const KST_TypeDesc trail_renderer_desc = {
    "TrailRenderer", sizeof(TrailRenderer), alignof(TrailRenderer), 0, 0, 0, 0,
    trail_renderer_fields, Count(trail_renderer_fields), nullptr, nullptr, nullptr,
    TrailRenderer_OnAdd, TrailRenderer_OnRemove, nullptr, nullptr,
};

int32_t LineRenderer_PositionCount(App* app, Entity entity) {
    LineRenderer* l = LineOf(app, entity);
    if (!l || l->positions == 0) return 0;
    int32_t count = 0;
    // LinePoints_Get sets count to 0 for a bad handle, so a stale handle reads as an empty line.
    LinePoints_Get(app, l->positions, &count);
    return count;
}

int LineRenderer_SetPositions(App* app, Entity entity, const float* points, int32_t count) {
    LineRenderer* l = LineOf(app, entity);
    if (!l) return 0;
    // With no list yet, one is created, and the call succeeds only if a handle came back.
    if (l->positions == 0) {
        l->positions = LinePoints_Create(app, points, count);
        return l->positions != 0;
    }
    return LinePoints_Set(app, l->positions, points, count);
}

int LineRenderer_SetPosition(App* app, Entity entity, int32_t index, const float point[3]) {
    LineRenderer* l = LineOf(app, entity);
    LinePointsStore* store = l && point ? LinePoints_Store(app) : nullptr;
    if (!store) return 0;
    // The lock is held across the liveness check and the write, so the row cannot be freed or
    // regrown in between.
    std::lock_guard<std::mutex> lock(store->mutex);
    LinePoints h = l->positions;
    if (h < 1 || h > store->rows_used || !store->rows[h - 1].alive) return 0;
    LinePointsRow& row = store->rows[h - 1];
    // Only an existing point can be replaced; the list cannot be extended here.
    if (index < 0 || index >= row.count) return 0;
    memcpy(row.points + int64_t(index) * 3, point, 3 * sizeof(float));
    // A new revision marks caches keyed on this list as stale, the same as a full Set.
    row.revision = ++store->revision_counter;
    return 1;
}

int32_t LineRenderer_GetPositions(App* app, Entity entity, float* out, int32_t capacity) {
    LineRenderer* l = LineOf(app, entity);
    if (!l) return 0;
    int32_t count = 0;
    const float* points = LinePoints_Get(app, l->positions, &count);
    // At most `capacity` points are copied, but the full count is returned, so a caller can detect
    // truncation and retry.
    if (out && capacity > 0 && points) {
        int32_t n = count < capacity ? count : capacity;
        memcpy(out, points, size_t(n) * 3 * sizeof(float));
    }
    return count;
}

int32_t SimplifyPoints(const float* points, int32_t n, float tolerance, float* out) {
    if (n <= 0) return 0;
    std::vector<uint8_t> keep;
    std::vector<int32_t> stack;
    // With two or fewer points, or no positive tolerance, there is nothing to drop. memmove copies
    // through even when out overlaps points.
    bool simplify = n > 2 && tolerance > 0.0f;
    if (simplify) {
        keep.assign(size_t(n), 0);
        stack.reserve(size_t(n) * 2);
    }
    if (!simplify) {
        if (out != points) memmove(out, points, size_t(n) * 3 * sizeof(float));
        return n;
    }
    float tolerance2 = tolerance * tolerance;
    // The ends are always kept. The stack holds (a, b) index pairs, pushed a then b and popped b
    // then a.
    keep[0] = keep[size_t(n - 1)] = 1;
    stack.push_back(0);
    stack.push_back(n - 1);
    while (!stack.empty()) {
        int32_t b = stack.back();
        stack.pop_back();
        int32_t a = stack.back();
        stack.pop_back();
        // Adjacent indices have no interior point to test.
        if (b <= a + 1) continue;
        float best = -1.0f;
        int32_t h = -1;
        for (int32_t i = a + 1; i < b; i++) {
            float d = SegmentDist2(points + i * 3, points + a * 3, points + b * 3);
            if (d > best) {
                best = d;
                h = i;
            }
        }
        // Squared distance is compared with squared tolerance, so no square root is needed.
        // Example: (0,0,0), (1,0.05,0), (2,0,0) at tolerance 0.1 gives 0.0025, which is under
        // 0.01, so the middle point is dropped and 2 remain.
        if (h >= 0 && best > tolerance2) {
            keep[size_t(h)] = 1;
            stack.push_back(a);
            stack.push_back(h);
            stack.push_back(h);
            stack.push_back(b);
        }
    }
    int32_t written = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!keep[size_t(i)]) continue;
        // Kept points only move towards the front, so in-place is safe.
        memmove(out + written * 3, points + i * 3, 3 * sizeof(float));
        written++;
    }
    return written;
}

int32_t LinePoints_Simplify(App* app, const float* points, int32_t count, float tolerance, float* out) {
    // Unlike SimplifyPoints, a null app, input or output yields 0.
    if (!app || !points || !out || count <= 0) return 0;
    return SimplifyPoints(points, count, tolerance, out);
}

int32_t LineRenderer_Simplify(App* app, Entity entity, float tolerance) {
    LineRenderer* l = LineOf(app, entity);
    if (!l) return 0;
    int32_t n = 0;
    const float* points = LinePoints_Get(app, l->positions, &n);
    if (!points || n <= 0) return 0;
    // Simplification goes into a scratch copy because `points` is the store's own buffer, which
    // LinePoints_Set writes into. If the allocation fails, the line is left unchanged and its
    // count is returned.
    float* copy = static_cast<float*>(malloc(size_t(n) * 3 * sizeof(float)));
    if (!copy) return n;
    int32_t result = SimplifyPoints(points, n, tolerance, copy);
    // Setting only when points were dropped avoids taking a new revision for an unchanged line.
    if (result != n) LinePoints_Set(app, l->positions, copy, result);
    free(copy);
    return result;
}
