// Trail states: the path each TrailRenderer's entity travelled, aged by the
// trail clock once a frame. Writers hold the point-list store's lock; the
// readers used while drawing take none.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "render/lines/line_renderer.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// The low 32 bits are the slot that indexes the trail states; the high 32 bits are the generation.
uint32_t SlotOf(Entity e) { return uint32_t(e & 0xFFFFFFFFu); }
uint32_t GenerationOf(Entity e) { return uint32_t(e >> 32); }

// The state for writing, reset when it belonged to another entity; null for
// a handle without generation or when the table cannot grow.
TrailState* TrailOf(TrailStore* t, Entity entity) {
    // Handles whose generation bits are all zero get no state.
    if (entity < (uint64_t(1) << 32)) return nullptr;
    uint32_t index = SlotOf(entity);
    // The table doubles from 64 until it covers the slot. Example: slot 100 grows 64 to 128. The
    // new entries are zeroed, so they start dead with null buffers.
    if (index >= t->capacity) {
        uint64_t capacity = t->capacity > 0 ? uint64_t(t->capacity) * 2 : 64;
        while (capacity <= index) capacity *= 2;
        if (capacity > UINT32_MAX / 2) return nullptr;
        TrailState* states = static_cast<TrailState*>(realloc(t->states, size_t(capacity) * sizeof(TrailState)));
        if (!states) return nullptr;
        memset(states + t->capacity, 0, size_t(capacity - t->capacity) * sizeof(TrailState));
        t->states = states;
        t->capacity = uint32_t(capacity);
    }
    TrailState* s = &t->states[index];
    // A slot reused by another generation is reset but keeps its buffers. The old entity's points
    // disappear, and the new one starts emitting fresh.
    if (!s->alive || s->generation != GenerationOf(entity)) {
        s->alive = 1;
        s->generation = GenerationOf(entity);
        s->start = s->count = 0;
        s->has_last_emitted = s->has_last_frame = 0;
        s->still_time = 0.0f;
    }
    return s;
}

// This read-only lookup takes no lock and never grows or resets. A slot past the table, or of
// another generation, has no trail.
TrailState* FindTrail(App* app, Entity entity) {
    LinePointsStore* store = app ? app->line_points : nullptr;
    if (!store) return nullptr;
    uint32_t index = SlotOf(entity);
    if (index >= store->trails.capacity) return nullptr;
    TrailState* s = &store->trails.states[index];
    return s->alive && s->generation == GenerationOf(entity) ? s : nullptr;
}

int AppendPoint(TrailState* s, const float p[3], float time) {
    // Aging removes points from the front, which leaves a gap before `start`. When the tail
    // reaches the end, the live points first slide to the front. Example: capacity 16, start 10,
    // count 6 slides to start 0 with no growth.
    if (s->start + s->count >= s->capacity) {
        if (s->start > 0) {
            memmove(s->points, s->points + int64_t(s->start) * 3, size_t(s->count) * 3 * sizeof(float));
            memmove(s->times, s->times + s->start, size_t(s->count) * sizeof(float));
            s->start = 0;
        }
        // The buffers grow only when the live points fill them after sliding, doubling from 16.
        if (s->count == s->capacity) {
            int64_t capacity = s->capacity > 0 ? int64_t(s->capacity) * 2 : 16;
            if (capacity > INT32_MAX / 3) return 0;
            float* points = static_cast<float*>(realloc(s->points, size_t(capacity) * 3 * sizeof(float)));
            if (!points) return 0;
            s->points = points;
            float* times = static_cast<float*>(realloc(s->times, size_t(capacity) * sizeof(float)));
            if (!times) return 0;
            s->times = times;
            s->capacity = int32_t(capacity);
        }
    }
    int32_t at = s->start + s->count;
    memcpy(s->points + int64_t(at) * 3, p, 3 * sizeof(float));
    s->times[at] = time;
    s->count++;
    // The newest point becomes the reference for the minimum-distance test in Trails_Update.
    memcpy(s->last_emitted, p, sizeof s->last_emitted);
    s->has_last_emitted = 1;
    return 1;
}

bool HasTrail(App* app, Entity entity) {
    // Without a world, no entity counts as having a trail.
    return app->world && Component_Get(app, entity, KST_TYPE_TRAIL_RENDERER) != nullptr;
}

float Distance3(const float* a, const float* b) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

}  // namespace

int32_t TrailRenderer_PositionCount(App* app, Entity entity) {
    TrailState* s = FindTrail(app, entity);
    return s ? s->count : 0;
}

int32_t TrailRenderer_GetPositions(App* app, Entity entity, float* out, int32_t capacity) {
    TrailState* s = FindTrail(app, entity);
    if (!s) return 0;
    if (out && capacity > 0 && s->count > 0) {
        int32_t n = s->count < capacity ? s->count : capacity;
        memcpy(out, s->points + int64_t(s->start) * 3, size_t(n) * 3 * sizeof(float));
    }
    // The full count is returned even when fewer points fit in `out`.
    return s->count;
}

int TrailRenderer_SetPosition(App* app, Entity entity, int32_t index, const float point[3]) {
    LinePointsStore* store = app ? LinePoints_Store(app) : nullptr;
    if (!store || !point || !HasTrail(app, entity)) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    // The existence check must come before TrailOf, which would otherwise create or reset a state.
    // Only a trail already present for this entity can be edited.
    bool existed = FindTrail(app, entity) != nullptr;
    TrailState* s = TrailOf(&store->trails, entity);
    if (!s || !existed) return 0;
    if (index < 0 || index >= s->count) return 0;
    memcpy(s->points + int64_t(s->start + index) * 3, point, 3 * sizeof(float));
    // Editing the newest point moves the distance reference with it.
    if (index == s->count - 1) memcpy(s->last_emitted, point, sizeof s->last_emitted);
    return 1;
}

int32_t TrailRenderer_AddPositions(App* app, Entity entity, const float* points, int32_t count) {
    LinePointsStore* store = app ? LinePoints_Store(app) : nullptr;
    if (!store || !HasTrail(app, entity) || !points || count <= 0) return 0;
    std::lock_guard<std::mutex> lock(store->mutex);
    TrailState* s = TrailOf(&store->trails, entity);
    if (!s) return 0;
    // Added points carry the current trail clock, so they age out together with the points emitted
    // this frame.
    float now = float(store->trails.clock);
    int32_t added = 0;
    while (added < count && AppendPoint(s, points + int64_t(added) * 3, now)) added++;
    return added;
}

int TrailRenderer_AddPosition(App* app, Entity entity, const float point[3]) {
    return TrailRenderer_AddPositions(app, entity, point, 1);
}

void TrailRenderer_Clear(App* app, Entity entity) {
    LinePointsStore* store = app ? LinePoints_Store(app) : nullptr;
    if (!store || !HasTrail(app, entity)) return;
    std::lock_guard<std::mutex> lock(store->mutex);
    TrailState* s = TrailOf(&store->trails, entity);
    if (!s) return;
    // Only the points and the emission reference are cleared. still_time and the last frame
    // position carry on, so autodestruct timing is unaffected.
    s->start = s->count = 0;
    s->has_last_emitted = 0;
}

const float* Trails_Points(App* app, Entity entity, int32_t* count) {
    TrailState* s = FindTrail(app, entity);
    if (count) *count = s ? s->count : 0;
    return s && s->count > 0 ? s->points + int64_t(s->start) * 3 : nullptr;
}

void Trails_Removed(App* app, Entity entity) {
    LinePointsStore* store = app ? app->line_points : nullptr;
    if (!store) return;
    std::lock_guard<std::mutex> lock(store->mutex);
    TrailState* s = FindTrail(app, entity);
    if (!s) return;
    s->alive = 0;
    s->start = s->count = 0;
    s->has_last_emitted = 0;
}

void Trails_Update(App* app, float delta_time) {
    if (!app) return;
    // A negative delta does not move the clock back.
    double step = delta_time > 0.0f ? double(delta_time) : 0.0;
    int32_t active = app->world ? Component_ActiveCount(app, KST_TYPE_TRAIL_RENDERER) : 0;
    if (active <= 0) {
        // The clock advances even with no active trails, so the timestamps of points added later
        // stay on one timeline.
        if (app->line_points) app->line_points->trails.clock += step;
        return;
    }
    LinePointsStore* store = LinePoints_Store(app);
    if (!store) return;
    TrailStore& t = store->trails;
    t.clock += step;
    float now = float(t.clock);
    // The destroy list is refilled on every update.
    t.destroy_count = 0;
    {
        std::lock_guard<std::mutex> lock(store->mutex);
        const TrailRenderer* trails = static_cast<const TrailRenderer*>(Component_Items(app, KST_TYPE_TRAIL_RENDERER));
        const Entity* entities = Component_Entities(app, KST_TYPE_TRAIL_RENDERER);
        for (int32_t i = 0; trails && entities && i < active; i++) {
            const TrailRenderer& c = trails[i];
            TrailState* s = TrailOf(&t, entities[i]);
            if (!s) continue;
            float world[16];
            Transform_WorldMatrix(world, app, entities[i]);
            // Elements 12 to 14 of the world matrix are the emitter position for this frame.
            const float* emitter = world + 12;
            // A negative time counts as 0, which ages out every point and stops emission.
            float life = c.time < 0.0f ? 0.0f : c.time;
            // Points age out from the oldest end. Example: life 5 and now 12 drop a point stamped
            // 6.5, because 5.5 > 5, and keep one stamped 7.5.
            while (s->count > 0 && double(now) - double(s->times[s->start]) > double(life)) {
                s->start++;
                s->count--;
            }
            // Resetting start once the trail is empty lets the next append begin at the buffer's
            // front.
            if (s->count == 0) s->start = 0;
            if (c.emitting && life > 0.0f) {
                float min_distance = c.min_vertex_distance > 0.0f ? c.min_vertex_distance : 0.0f;
                float moved = s->has_last_emitted ? Distance3(emitter, s->last_emitted) : 0.0f;
                // The first point after a reset or clear is always emitted. After that, the
                // emitter must move at least min_vertex_distance and more than 1e-6, so a still
                // emitter adds nothing even with a zero minimum.
                if (!s->has_last_emitted || (moved >= min_distance && moved > 1e-6f)) AppendPoint(s, emitter, now);
            }
            // still_time grows only while the emitter stays within 1e-6 of last frame's position;
            // any movement resets it.
            if (s->has_last_frame && Distance3(emitter, s->last_frame) <= 1e-6f) s->still_time += delta_time;
            else s->still_time = 0.0f;
            memcpy(s->last_frame, emitter, sizeof s->last_frame);
            s->has_last_frame = 1;
            // An autodestruct trail is queued once it has stood still for at least its lifetime
            // and every point has aged out.
            if (c.autodestruct && s->still_time >= life && s->count == 0) {
                if (t.destroy_count == t.destroy_capacity) {
                    int32_t capacity = t.destroy_capacity > 0 ? t.destroy_capacity * 2 : 64;
                    Entity* list = static_cast<Entity*>(realloc(t.destroy_list, size_t(capacity) * sizeof(Entity)));
                    // If the list cannot grow, this entity is skipped and checked again next
                    // frame.
                    if (!list) continue;
                    t.destroy_list = list;
                    t.destroy_capacity = capacity;
                }
                t.destroy_list[t.destroy_count++] = entities[i];
            }
        }
    }
    // Destruction re-enters the store through the OnRemove hook, so it runs
    // after the lock is released.
    for (int32_t i = 0; i < t.destroy_count; i++) Entity_Destroy(app, t.destroy_list[i]);
    // Clearing the count after destruction leaves the list empty until the next update.
    t.destroy_count = 0;
}
