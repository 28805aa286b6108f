// The query preamble, the shape numbering, the entity-to-shape and touch
// indexes (built by the first query that needs them after a pass, under the
// world's spinlock), the box of everything queryable, the filter tests and
// the per-thread result lists.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/transform/transform.h"

// Prepares what every 2D query relies on. QueryWorld admits a query only when the world is marked
// ready and the calling job worker owns a scratch slot. Shapes are numbered statics first, then
// movers, then rigid shapes, with triggers flagged by the top bit; ShapeAt and RigidBodyRowOf
// decode that numbering. IndexReady lazily rebuilds the sorted entity-to-shape and touch indexes
// under a spinlock whenever their stored version lags the world's query_index_version, and a touch
// request always brings the shape index up to date as well. The rest supplies the world bounds,
// filter tests, comparators and the per-thread hit and entity lists.
Physics2DState* QueryWorld(App* app, QueryScratch2D** scratch) {
    if (!app || !app->physics2d) return nullptr;
    Physics2DState* w = app->physics2d;
    if (!w->query_index_ready) return nullptr;
    const int32_t worker = Job_CurrentWorker();
    if (worker < 0 || worker >= w->worker_scratch_count || !w->worker_scratch) return nullptr;
    if (scratch) *scratch = &w->worker_scratch[worker];
    return w;
}

ShapeAt2D ShapeAt(const Physics2DState* w, uint32_t index) {
    // Negative counts clamp to zero. With 3 statics and 2 movers, index 4 is mover row 1, index 6
    // is rigid row 1, and TRIGGER_ROW_BIT|2 is trigger row 2.
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    ShapeAt2D at{nullptr, nullptr};
    if (index & TRIGGER_ROW_BIT) {
        const uint32_t row = index & ~TRIGGER_ROW_BIT;
        if (row < uint32_t(w->trigger_count)) at = {&w->trigger_shapes[row], &w->trigger_placed[row]};
    } else if (index < S) {
        at = {&w->static_shapes[index], &w->static_placed[index]};
    } else if (index < S + M) {
        at.row = QueryMoverShape(w, int32_t(index - S));
        at.placed = QueryMoverPlaced(w, int32_t(index - S));
    } else if (index - S - M < uint32_t(w->rigid_shape_count)) {
        at = {&w->rigid_shapes[index - S - M], &w->rigid_placed[index - S - M]};
    }
    return at;
}

int ShapeUsable(App* app, const ShapeAt2D& s) {
    // A null row yields 0 before Entity_IsAlive is reached.
    return s.row && s.placed && s.placed->count > 0 && Entity_IsAlive(app, s.row->entity);
}

int32_t RigidBodyRowOf(const Physics2DState* w, uint32_t index) {
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    // Trigger, static and mover indices have no rigid body row.
    if ((index & TRIGGER_ROW_BIT) || index < S + M || index - S - M >= uint32_t(w->rigid_shape_count)) return -1;
    if (!w->rigid_shape_body || !w->step) return -1;
    const int32_t body = w->rigid_shape_body[index - S - M];
    // A body row outside the step's body table is reported as -1 rather than returned.
    return body >= 0 && body < w->step->body_count ? body : -1;
}

Entity BodyEntityOf(const Physics2DState* w, int32_t body_row) {
    // Accepts -1 and gives 0, so RigidBodyRowOf's result can be passed straight in.
    if (body_row < 0 || !w->step || body_row >= w->step->body_count) return 0;
    return w->step->bodies[body_row].entity;
}

// ---- comparators

int CompareShapeRef(const ShapeRef2D& a, const ShapeRef2D& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    // Ordering by key then shape number keeps each entity's run sorted by shape, which
    // IsOwnShape's binary search depends on.
    return a.shape < b.shape ? -1 : a.shape > b.shape;
}

int CompareTouchRef(const TouchRef2D& a, const TouchRef2D& b) {
    if (a.key != b.key) return a.key < b.key ? -1 : 1;
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.source != b.source) return a.source < b.source ? -1 : 1;
    if (a.point != b.point) return a.point < b.point ? -1 : 1;
    return a.side < b.side ? -1 : a.side > b.side;
}

int CompareEntity(Entity a, Entity b) {
    // EntityKey swaps the two 32-bit halves, so entities order by their low half first and then
    // their high half.
    const uint64_t ka = EntityKey(a), kb = EntityKey(b);
    return ka < kb ? -1 : ka > kb;
}

int CompareHitDistance(const RaycastHit2D& a, const RaycastHit2D& b) {
    const bool na = std::isnan(a.distance), nb = std::isnan(b.distance);
    // NaN distances sort after all real ones; equal distances fall back to entity order so results
    // are deterministic.
    if (na != nb) return na ? 1 : -1;
    if (!na && a.distance != b.distance) return a.distance < b.distance ? -1 : 1;
    return CompareEntity(a.entity, b.entity);
}

int CompareHitEntity(const RaycastHit2D& a, const RaycastHit2D& b) {
    if (const int c = CompareEntity(a.entity, b.entity)) return c;
    // Same entity: real distances before NaN, and two NaNs or equal distances compare equal.
    const bool na = std::isnan(a.distance), nb = std::isnan(b.distance);
    if (na != nb) return na ? 1 : -1;
    if (na || a.distance == b.distance) return 0;
    return a.distance < b.distance ? -1 : 1;
}

// ---- the indexes

template <typename T>
static int PushEntry(T** array, int32_t* count, int32_t* capacity, const T& entry) {
    // On a failed grow nothing is written and the count is unchanged.
    if (!GrowArray(array, capacity, *count + 1)) return 0;
    (*array)[(*count)++] = entry;
    return 1;
}

void ShapeIndexBuild(Physics2DState* w) {
    QueryIndexes2D& q = w->query_indexes;
    q.shape_count = 0;
    // PushEntry's result is ignored, so a failed grow leaves a shorter index rather than stopping
    // the build.
    auto add = [&](Entity e, uint32_t index) { PushEntry(&q.shapes, &q.shape_count, &q.shape_capacity, {EntityKey(e), index, 0}); };
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    for (uint32_t i = 0; i < S; i++) add(w->static_shapes[i].entity, i);
    for (uint32_t i = 0; i < M; i++)
        if (const PhysicsShape2D* m = QueryMoverShape(w, int32_t(i))) add(m->entity, S + i);
    for (int32_t i = 0; i < w->rigid_shape_count; i++) {
        const uint32_t index = S + M + uint32_t(i);
        const Entity own = w->rigid_shapes[i].entity;
        add(own, index);
        const Entity body = BodyEntityOf(w, RigidBodyRowOf(w, index));
        // A rigid shape is also listed under its body's entity when that differs, so a body's run
        // includes its child shapes.
        if (body && body != own) add(body, index);
    }
    for (int32_t i = 0; i < w->trigger_count; i++) add(w->trigger_shapes[i].entity, TRIGGER_ROW_BIT | uint32_t(i));
    // Sorting gathers each entity's entries into one contiguous run for Run's lookup.
    std::sort(q.shapes, q.shapes + q.shape_count,
              [](const ShapeRef2D& a, const ShapeRef2D& b) { return CompareShapeRef(a, b) < 0; });
}

template <typename T>
static int32_t Run(const T* entries, int32_t count, uint64_t key, int32_t* first) {
    // lower_bound finds the run start and the loop walks to its end; an absent key gives count 0
    // with first at the insertion point.
    const T* lo = std::lower_bound(entries, entries + count, key, [](const T& e, uint64_t k) { return e.key < k; });
    const T* hi = lo;
    while (hi < entries + count && hi->key == key) hi++;
    *first = int32_t(lo - entries);
    return int32_t(hi - lo);
}

int32_t EntityShapeRun(const Physics2DState* w, Entity e, int32_t* first) {
    return Run(w->query_indexes.shapes, w->query_indexes.shape_count, EntityKey(e), first);
}

int32_t EntityTouchRun(const Physics2DState* w, Entity e, int32_t* first) {
    return Run(w->query_indexes.touches, w->query_indexes.touch_count, EntityKey(e), first);
}

static void TouchIndexBuild(Physics2DState* w) {
    QueryIndexes2D& q = w->query_indexes;
    q.touch_count = 0;
    auto add = [&](Entity e, int32_t source, int32_t point, uint8_t kind, uint8_t side) {
        // Zero entities never enter the index.
        if (!e) return;
        PushEntry(&q.touches, &q.touch_count, &q.touch_capacity,
                  {EntityKey(e), source, int16_t(point), kind, side});
    };
    // an entity and, when another entity's body stands for it, that body too
    auto add_with_body = [&](Entity e, int32_t source, int32_t point, uint8_t kind, uint8_t side) {
        add(e, source, point, kind, side);
        const Entity body = ContactBodyOf(w, e);
        if (body && body != e) add(body, source, point, kind, side);
    };
    if (w->step) {
        const ContactTable2D& table = w->step->contact_table;
        for (int32_t c = 0; c < table.count; c++) {
            const Contact2D& k = table.contacts[c];
            // Only touching, enabled, non-stale contacts count; side 0 is entity_a and side 1 is
            // entity_b, each also filed under its body entity when different.
            if (!k.touching || k.disabled || k.stale) continue;
            add(k.entity_a, c, 0, TOUCH_CONTACT, 0);
            const Entity body_a = BodyEntityOf(w, k.body_a);
            if (body_a && body_a != k.entity_a) add(body_a, c, 0, TOUCH_CONTACT, 0);
            add(k.entity_b, c, 0, TOUCH_CONTACT, 1);
            const Entity body_b = BodyEntityOf(w, k.body_b);
            if (body_b && body_b != k.entity_b) add(body_b, c, 0, TOUCH_CONTACT, 1);
        }
    }
    for (int32_t m = 0; m < w->mover_count; m++) {
        const PhysicsShape2D* mover = QueryMoverShape(w, m);
        Entity touched[4];
        float normals[4][2];
        const int32_t n = mover ? QueryMoverContacts(w, m, touched, normals) : 0;
        for (int32_t j = 0; j < n; j++) {
            add(mover->entity, m, j, TOUCH_MOVER, 0);
            add_with_body(touched[j], m, j, TOUCH_MOVER, 1);
        }
    }
    // The low bit of trigger_set_current picks which of the two overlap sets is read.
    const TriggerOverlapSet2D& set = w->trigger_sets[w->trigger_set_current & 1];
    for (int32_t t = 0; t < set.trigger_count; t++) {
        for (int32_t j = 0; j < set.count[t]; j++) {
            add_with_body(set.triggers[t], t, j, TOUCH_TRIGGER, 0);
            // Each trigger's partners lie in others starting at first[t], count[t] of them.
            add_with_body(set.others[set.first[t] + j], t, j, TOUCH_TRIGGER, 1);
        }
    }
    std::sort(q.touches, q.touches + q.touch_count,
              [](const TouchRef2D& a, const TouchRef2D& b) { return CompareTouchRef(a, b) < 0; });
}

using Version = std::atomic_ref<uint64_t>;
using Word = std::atomic_ref<int32_t>;

static void Lock(int32_t* word) {
    Word lock(*word);
    // Test-and-test-and-set: after a failed exchange the thread spins on cheap relaxed loads until
    // the word reads free.
    while (lock.exchange(1, std::memory_order_acquire))
        while (lock.load(std::memory_order_relaxed)) {
        }
}

static void EnsureShapes(Physics2DState* w) {
    QueryIndexes2D& q = w->query_indexes;
    // A relaxed load is enough because the caller holds the lock.
    if (Version(q.shape_version).load(std::memory_order_relaxed) == w->query_index_version) return;
    ShapeIndexBuild(w);
    Word(q.builds).fetch_add(1, std::memory_order_relaxed);
    // The release store publishes the finished index before the version that lets IndexReady's
    // acquire fast path skip the lock.
    Version(q.shape_version).store(w->query_index_version, std::memory_order_release);
}

int IndexReady(Physics2DState* w, App*, int which) {
    QueryIndexes2D& q = w->query_indexes;
    Version version(which == INDEX_TOUCHES ? q.touch_version : q.shape_version);
    // Fast path without the lock once the requested index matches the world's version.
    if (version.load(std::memory_order_acquire) == w->query_index_version) return 1;
    Lock(&q.lock);
    EnsureShapes(w);
    // Re-checked under the lock, since another thread may have built it while this one waited.
    if (which == INDEX_TOUCHES && Version(q.touch_version).load(std::memory_order_relaxed) != w->query_index_version) {
        TouchIndexBuild(w);
        Word(q.builds).fetch_add(1, std::memory_order_relaxed);
        Version(q.touch_version).store(w->query_index_version, std::memory_order_release);
    }
    // The release store unlocks and makes the rebuilt arrays visible to the next locker.
    Word(q.lock).store(0, std::memory_order_release);
    return 1;
}

void QueryIndexes_Free(QueryIndexes2D* q) {
    free(q->shapes);
    free(q->touches);
    q->shapes = nullptr;
    q->touches = nullptr;
    q->shape_count = q->shape_capacity = q->touch_count = q->touch_capacity = 0;
    // Counts, capacities and both versions return to zero along with the freed arrays.
    q->shape_version = q->touch_version = 0;
}

// ---- the world box

static void Widen(float box[4], const float b[4], int* any) {
    if (!*any) {
        // Boxes are min x, min y, max x, max y; the first box is copied outright, later ones are
        // merged as a union.
        memcpy(box, b, sizeof(float[4]));
    } else {
        box[0] = std::min(box[0], b[0]);
        box[1] = std::min(box[1], b[1]);
        box[2] = std::max(box[2], b[2]);
        box[3] = std::max(box[3], b[3]);
    }
    *any = 1;
}

static void WidenByGrid(const ShapeGrid2D& g, float box[4], int* any) {
    for (int level = 0; level < GRID_LEVELS; level++) {
        // Levels absent from the mask or holding nothing add no area.
        if (!(g.level_mask & (1u << level)) || !g.level_count[level]) continue;
        const float size = g.level_size[level], margin = g.level_margin[level];
        // The occupied cell range becomes world space padded by the margin: size 2, margin 0.5 and
        // cells 1 to 3 give 1.5 to 8.5.
        const float b[4] = {float(g.level_min_cell[level][0]) * size - margin,
                            float(g.level_min_cell[level][1]) * size - margin,
                            float(g.level_max_cell[level][0] + 1) * size + margin,
                            float(g.level_max_cell[level][1] + 1) * size + margin};
        Widen(box, b, any);
    }
}

int WorldBounds(const Physics2DState* w, float box[4]) {
    int any = 0;
    memset(box, 0, sizeof(float[4]));
    // Statics contribute their precomputed bounds, movers and rigid shapes their grids' occupied
    // cells.
    if (w->static_count >= 1) Widen(box, w->statics_bounds, &any);
    if (w->mover_count > 0 && w->mover_grid.count > 0) WidenByGrid(w->mover_grid, box, &any);
    if (w->rigid_shape_count > 0 && w->body_grid.count > 0) WidenByGrid(w->body_grid, box, &any);
    // Trigger shapes widen the box only when queries can hit them.
    if (w->queries_hit_triggers)
        for (int32_t i = 0; i < w->trigger_count; i++)
            if (w->trigger_placed[i].count > 0) Widen(box, w->trigger_placed[i].bounds, &any);
    // With nothing queryable the box is all zeros and the result 0.
    if (!any) memset(box, 0, sizeof(float[4]));
    return any;
}

// ---- filters

ContactFilter2D* ContactFilter2D_NoFilter(ContactFilter2D* out) {
    if (!out) return out;
    // Zeroing clears every use flag; the ranges below are then set to accept any value.
    memset(out, 0, sizeof *out);
    out->use_triggers = 1;
    out->layer_mask = 0xFFFFFFFFu;
    out->min_depth = -INFINITY;
    out->max_depth = INFINITY;
    out->min_normal_angle = 0.0f;
    out->max_normal_angle = 360.0f;
    return out;
}

int FilterTrigger(const Physics2DState* w, const ContactFilter2D* f, int is_trigger) {
    if (!is_trigger) return 1;
    // Non-trigger shapes always pass; trigger shapes follow use_triggers, or the world default
    // when the filter is null.
    return f ? f->use_triggers != 0 : w->queries_hit_triggers != 0;
}

int FilterLayer(const ContactFilter2D* f, int32_t layer) {
    if (!f || !f->use_layer_mask) return 1;
    // Layers outside 0 to 31 fail once the mask is in use.
    return layer >= 0 && layer < 32 && (f->layer_mask >> layer & 1u);
}

int FilterDepth(App* app, const ContactFilter2D* f, Entity other) {
    if (!f || !f->use_depth) return 1;
    float z = 0.0f;
    // A dead entity or one without a world transform is treated as depth 0; otherwise element 14
    // of its world transform is read.
    if (Entity_IsAlive(app, other))
        if (const float* m = Transform_WorldOf(app, Entity_SlotOf(other))) z = m[14];
    const bool inside = f->min_depth <= z && z <= f->max_depth;
    // use_outside_depth inverts the test: with range 0 to 10 and depth 5 the shape passes normally
    // and fails with the flag set.
    return inside != (f->use_outside_depth != 0);
}

int FilterNormalAngle(const ContactFilter2D* f, const float n[2]) {
    if (!f || !f->use_normal_angle) return 1;
    // Radians to degrees, folded into 0 to 360: normal (0,-1) gives -90, then 270.
    float a = atan2f(n[1], n[0]) * 57.295776f;
    if (a < 0.0f) a += 360.0f;
    // A maximum above 360 lets the range wrap: min 350 and max 370 accept 5 degrees because 365 is
    // inside.
    const bool inside = (f->min_normal_angle <= a && a <= f->max_normal_angle) ||
                        (f->max_normal_angle > 360.0f && f->min_normal_angle <= a + 360.0f &&
                         a + 360.0f <= f->max_normal_angle);
    return inside != (f->use_outside_normal_angle != 0);
}

// ---- result lists

int HitListPush(QueryScratch2D* sc, const RaycastHit2D& hit) {
    return PushEntry(&sc->hits, &sc->hit_count, &sc->hit_capacity, hit);
}

int EntityListPush(QueryScratch2D* sc, Entity e) {
    return PushEntry(&sc->entities, &sc->entity_count, &sc->entity_capacity, uint64_t(e));
}

int32_t EntityListFinish(QueryScratch2D* sc, Entity* out, int32_t capacity) {
    Entity* list = sc->entities;
    std::sort(list, list + sc->entity_count, [](Entity a, Entity b) { return CompareEntity(a, b) < 0; });
    // Sorting by key puts duplicates side by side, so unique keeps one of each; the scratch count
    // is trimmed to match.
    const int32_t distinct = int32_t(std::unique(list, list + sc->entity_count) - list);
    sc->entity_count = distinct;
    // Only min(distinct, capacity) entries are copied, but the full distinct count is returned.
    if (out && capacity > 0 && distinct > 0) memcpy(out, list, sizeof(Entity) * size_t(std::min(distinct, capacity)));
    return distinct;
}

// ---- own shapes

int OwnShapesOf(const Physics2DState* w, Entity e, OwnShapes2D* out) {
    out->entity = e;
    // All fields are written even when the entity has no shapes; body_row becomes the first rigid
    // body row found in the run.
    out->body_row = -1;
    out->count = EntityShapeRun(w, e, &out->first);
    for (int32_t k = 0; k < out->count && out->body_row < 0; k++)
        out->body_row = RigidBodyRowOf(w, w->query_indexes.shapes[out->first + k].shape);
    return out->count > 0;
}

int IsOwnShape(const Physics2DState* w, const OwnShapes2D& own, uint32_t index, Entity e) {
    // A shape is own if it has the querying entity, belongs to the same rigid body row, or its
    // number lies in the entity's run.
    if (e == own.entity) return 1;
    if (own.body_row >= 0 && RigidBodyRowOf(w, index) == own.body_row) return 1;
    const ShapeRef2D* run = w->query_indexes.shapes + own.first;
    // The comparator looks only at shape numbers, which is sound because the run shares one key
    // and is sorted by shape.
    return std::binary_search(run, run + own.count, ShapeRef2D{run->key, index, 0},
                              [](const ShapeRef2D& a, const ShapeRef2D& b) { return a.shape < b.shape; });
}
