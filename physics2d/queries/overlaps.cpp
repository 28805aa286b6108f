// Overlap queries: the distinct entities whose shapes overlap a point, a
// circle, a box, a capsule, an area or the shapes of an entity, in key order.

#include <cmath>

#include "core/app.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/queries/query_shape.h"
#include "physics2d/queries/query_walk.h"
#include "physics2d/world/physics_world.h"

// Answers overlap queries by building a placed query shape, walking the broadphase over that
// shape's bounding box, and pushing the entity of each candidate whose separation from the query
// shape is negative into the calling thread's entity list. OverlapState carries the world, the
// scratch, the current query shape and, for collider overlaps, the caller's own shapes and filter
// into the visit callbacks. EntityListFinish then sorts by entity key, drops duplicates and copies
// at most capacity entries, so the returned count is of distinct entities and may exceed capacity.
// A collider overlap repeats the walk once per own shape into one shared list, so an entity hit by
// several shapes appears once.
struct OverlapState {
    App* app;
    const Physics2DState* world;
    QueryScratch2D* scratch;
    const PlacedShape2D* query;
    const OwnShapes2D* own;  // collider overlaps only
    const ContactFilter2D* filter;
};

static int OverlapVisit(void* state, uint32_t, const ShapeAt2D& shape) {
    OverlapState* v = static_cast<OverlapState*>(state);
    float n[2];
    // Touching shapes (separation exactly zero) and a NaN separation both fail the strict test, so
    // only real overlap is reported; a miss returns 1, the same value a successful push returns.
    if (!(Separation(*v->query, *shape.placed, n) < 0.0f)) return 1;
    return EntityListPush(v->scratch, shape.row->entity);
}

static int32_t OverlapQuery(App* app, const QueryShape2D& q, uint32_t mask, Entity* out, int32_t capacity) {
    QueryScratch2D* sc = nullptr;
    const Physics2DState* w = QueryWorld(app, &sc);
    if (!w) return 0;
    // The scratch belongs to the calling thread and is reused by every query it runs, so the list
    // starts empty here.
    sc->entity_count = 0;
    OverlapState v{app, w, sc, &q.placed, nullptr, nullptr};
    // Trigger shapes take part only when the world's queries_hit_triggers setting allows them.
    VisitBox(app, w, sc, q.placed.bounds, mask, w->queries_hit_triggers, OverlapVisit, &v);
    return EntityListFinish(sc, out, capacity);
}

int32_t Physics2D_OverlapPoint(App* app, const float point[2], uint32_t mask, Entity* out, int32_t capacity) {
    QueryShape2D q;
    // A point is tested as a circle of radius zero; a null point or a shape QueryCircle rejects
    // returns 0 and leaves out untouched.
    return point && QueryCircle(&q, point, 0.0f) ? OverlapQuery(app, q, mask, out, capacity) : 0;
}

int32_t Physics2D_OverlapCircle(App* app, const float center[2], float radius, uint32_t mask, Entity* out,
                                int32_t capacity) {
    QueryShape2D q;
    return center && QueryCircle(&q, center, radius) ? OverlapQuery(app, q, mask, out, capacity) : 0;
}

int32_t Physics2D_OverlapBox(App* app, const float center[2], const float size[2], float angle, uint32_t mask,
                             Entity* out, int32_t capacity) {
    QueryShape2D q;
    return center && size && QueryBox(&q, center, size, angle) ? OverlapQuery(app, q, mask, out, capacity) : 0;
}

int32_t Physics2D_OverlapCapsule(App* app, const float center[2], const float size[2], int32_t capsule_direction,
                                 float angle, uint32_t mask, Entity* out, int32_t capacity) {
    QueryShape2D q;
    return center && size && QueryCapsule(&q, center, size, capsule_direction, angle)
               ? OverlapQuery(app, q, mask, out, capacity)
               : 0;
}

int32_t Physics2D_OverlapArea(App* app, const float a[2], const float b[2], uint32_t mask, Entity* out,
                              int32_t capacity) {
    if (!a || !b) return 0;
    // The two corners become a centre and a size: corners (0,0) and (4,2) give centre (2,1) and
    // size (4,2), an unrotated box.
    const float center[2] = {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
    const float size[2] = {b[0] - a[0], b[1] - a[1]};
    QueryShape2D q;
    return QueryBox(&q, center, size, 0.0f) ? OverlapQuery(app, q, mask, out, capacity) : 0;
}

static int OverlapSelfVisit(void* state, uint32_t index, const ShapeAt2D& shape) {
    OverlapState* v = static_cast<OverlapState*>(state);
    const Entity e = shape.row->entity;
    // A shape of the querying entity, of its rigid body, or listed in its index run is skipped, so
    // a collider never reports itself.
    if (IsOwnShape(v->world, *v->own, index, e)) return 1;
    float n[2];
    if (!(Separation(*v->query, *shape.placed, n) < 0.0f)) return 1;
    const ContactFilter2D* f = v->filter;
    // The filter is applied per candidate after the overlap test; a null filter skips all three
    // checks.
    if (f && (!FilterTrigger(v->world, f, shape.row->is_trigger) || !FilterLayer(f, shape.row->layer) ||
              !FilterDepth(v->app, f, e)))
        return 1;
    return EntityListPush(v->scratch, e);
}

int32_t Physics2D_OverlapCollider(App* app, Entity entity, const ContactFilter2D* filter, Entity* out,
                                  int32_t capacity) {
    QueryScratch2D* sc = nullptr;
    Physics2DState* w = QueryWorld(app, &sc);
    if (!w) return 0;
    // OwnShapesOf reads the entity-to-shape index, so it must be current before the lookup.
    IndexReady(w, app, INDEX_SHAPES);
    OwnShapes2D own;
    // An entity with no indexed shapes gives 0 before the scratch list is touched.
    if (!OwnShapesOf(w, entity, &own)) return 0;
    sc->entity_count = 0;
    // Without a filter, or with use_layer_mask off, every layer bit is set.
    const uint32_t mask = filter && filter->use_layer_mask ? filter->layer_mask : 0xFFFFFFFFu;
    // The filter's use_triggers overrides the world setting; only a null filter falls back to it.
    const int triggers = filter ? filter->use_triggers != 0 : w->queries_hit_triggers != 0;
    OverlapState v{app, w, sc, nullptr, &own, filter};
    for (int32_t k = 0; k < own.count; k++) {
        // The run holds shape numbers in the world numbering, decoded back to a row and placed
        // shape.
        const ShapeAt2D shape = ShapeAt(w, w->query_indexes.shapes[own.first + k].shape);
        // Empty or unplaced own shapes have no bounds to walk.
        if (!shape.placed || shape.placed->count <= 0) continue;
        v.query = shape.placed;
        VisitBox(app, w, sc, shape.placed->bounds, mask, triggers, OverlapSelfVisit, &v);
    }
    return EntityListFinish(sc, out, capacity);
}
