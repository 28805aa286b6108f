// Shape casts: a circle, box or capsule moved along a line reports the first
// shape it would hit; every shape of an entity moved along a line reports
// every entity it would hit, under a contact filter.

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/queries/query_shape.h"
#include "physics2d/queries/query_walk.h"
#include "physics2d/world/physics_world.h"

// translation is the whole travel vector and length is its size, so a sweep fraction f maps to
// distance length * f.
struct CastState {
    const Physics2DState* world;
    const PlacedShape2D* query;
    float translation[2];
    float length;
    float direction[2];
    RaycastHit2D best;
    int have;
};

// Unit direction and world-clipped travel of a shape cast from `placed`; 0
// when the direction or distance is unusable or the world is empty or missed.
static int CastTravel(const Physics2DState* w, const PlacedShape2D& placed, const float direction[2], float distance,
                      float unit[2], float* travel) {
    // Rejects a null, non-finite or zero-length direction, a negative or NaN distance, and an
    // empty world.
    if (!direction || !Finite2(direction)) return 0;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
    float box[4];
    if (!(length > 0.0f) || !(length < INFINITY) || !(distance >= 0.0f) || !WorldBounds(w, box)) return 0;
    unit[0] = direction[0] / length;
    unit[1] = direction[1] / length;
    const float* b = placed.bounds;
    // The world box is grown by the shape's larger bounds side plus 0.001. A shape 2 wide and 1
    // tall gets a margin of 2.001, so a shape whose center lies outside the world box can still
    // reach it.
    const float margin = std::max(b[2] - b[0], b[3] - b[1]) + 0.001f;
    const float grown[4] = {box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin};
    float enter = 0.0f;
    *travel = distance;
    // Clips a ray from the shape's center, with *travel as cap and result. The entry point is
    // discarded because the walk always starts at travel 0.
    return ClipRay(placed.center, unit, grown, &enter, travel);
}

// The hit point and normal of `query` moved by `offset` against `target`; the
// normal points from the target toward the cast shape.
static void CastContact(const PlacedShape2D& query, const float offset[2], const PlacedShape2D& target, int overlap,
                        const float direction[2], float point[2], float normal[2], float centroid[2]) {
    // Moves the cast shape to where the contact happens, and reports its center there as the
    // centroid.
    MovedShape2D moved;
    MoveShape(query, offset, &moved);
    centroid[0] = moved.placed.center[0];
    centroid[1] = moved.placed.center[1];
    // An overlap at the start has no single contact, so the centroid serves as the point and the
    // normal faces back along the cast.
    if (overlap) {
        point[0] = centroid[0];
        point[1] = centroid[1];
        normal[0] = -direction[0];
        normal[1] = -direction[1];
        return;
    }
    float on_query[2], on_target[2] = {0.0f, 0.0f}, n[2] = {0.0f, 0.0f};
    CoreDistance(moved.placed, target, on_query, on_target);
    Separation(moved.placed, target, n);
    // The point is the target's core point moved back along n by the target's radius, and the
    // normal is -n.
    point[0] = on_target[0] - target.radius * n[0];
    point[1] = on_target[1] - target.radius * n[1];
    normal[0] = -n[0];
    normal[1] = -n[1];
}

// sep < 0 is an overlap at the start, which counts (at f 0) only with queries_start_in_colliders.
// sep exactly 0 is touching and counts at f 0 without a sweep. sep > 0 needs Sweep to return the
// hit fraction f.
static int CastVisit(void* state, uint32_t, const ShapeAt2D& shape) {
    CastState* v = static_cast<CastState*>(state);
    const PlacedShape2D& target = *shape.placed;
    float n[2];
    const float sep = Separation(*v->query, target, n);
    float f = 0.0f;
    const int overlap = sep < 0.0f;
    if (overlap) {
        if (!v->world->queries_start_in_colliders) return 1;
    } else if (sep > 0.0f && !Sweep(*v->query, v->translation, target, 0.0f, &f, n)) {
        return 1;
    }
    // With length 10 and f 0.3, the hit lies at distance 3.
    const float distance = v->length * f;
    const Entity e = shape.row->entity;
    // The current best is kept when it is nearer, or equally near with a key no larger, so ties go
    // to the smaller EntityKey.
    if (v->have && (v->best.distance < distance ||
                    (v->best.distance == distance && EntityKey(v->best.entity) <= EntityKey(e))))
        return 1;
    const float offset[2] = {v->translation[0] * f, v->translation[1] * f};
    RaycastHit2D hit{};
    hit.entity = e;
    hit.distance = distance;
    CastContact(*v->query, offset, target, overlap, v->direction, hit.point, hit.normal, hit.centroid);
    v->best = hit;
    v->have = 1;
    return 1;
}

static int CastQuery(App* app, const QueryShape2D& q, const float direction[2], float distance, uint32_t mask,
                     RaycastHit2D* out) {
    QueryScratch2D* sc = nullptr;
    const Physics2DState* w = QueryWorld(app, &sc);
    CastState v{};
    float travel = 0.0f;
    if (!w || !CastTravel(w, q.placed, direction, distance, v.direction, &travel)) return 0;
    v.world = w;
    v.query = &q.placed;
    // With no travel, translation stays zero from v{} and only shapes overlapping or touching the
    // start can be hit.
    if (travel <= 0.0f) {
        v.length = 1.0f;
        travel = 0.0f;
    } else {
        v.translation[0] = v.direction[0] * travel;
        v.translation[1] = v.direction[1] * travel;
        v.length = travel;
    }
    // Using the query's bounds as the base makes each swept box cover the whole shape, not just
    // its center.
    WalkSegments(app, w, sc, v.direction, q.placed.bounds, 0.0f, travel, mask, w->queries_hit_triggers, &v.have,
                 &v.best.distance, CastVisit, &v);
    if (!v.have) return 0;
    if (out) {
        *out = v.best;
        // The fraction is taken against the requested distance, not the world-clipped travel.
        out->fraction = HitFraction(v.best.distance, distance);
    }
    return 1;
}

int Physics2D_CircleCast(App* app, const float origin[2], float radius, const float direction[2], float distance,
                         uint32_t mask, RaycastHit2D* hit) {
    QueryShape2D q;
    // q is built on this stack frame and passed by reference, so q.shape.placed keeps pointing at
    // q.placed through the whole cast.
    return origin && QueryCircle(&q, origin, radius) && CastQuery(app, q, direction, distance, mask, hit);
}

int Physics2D_BoxCast(App* app, const float origin[2], const float size[2], float angle, const float direction[2],
                      float distance, uint32_t mask, RaycastHit2D* hit) {
    QueryShape2D q;
    return origin && size && QueryBox(&q, origin, size, angle) && CastQuery(app, q, direction, distance, mask, hit);
}

int Physics2D_CapsuleCast(App* app, const float origin[2], const float size[2], int32_t capsule_direction, float angle,
                          const float direction[2], float distance, uint32_t mask, RaycastHit2D* hit) {
    QueryShape2D q;
    return origin && size && QueryCapsule(&q, origin, size, capsule_direction, angle) &&
           CastQuery(app, q, direction, distance, mask, hit);
}

// ---- the collider cast

struct ColliderCastState {
    App* app;
    const Physics2DState* world;
    QueryScratch2D* scratch;
    // The first and count of this entity's rows in query_indexes.shapes, which the loop below
    // reads.
    OwnShapes2D own;
    const PlacedShape2D* cast;
    float translation[2];
    float direction[2];
    float length;
    const ContactFilter2D* filter;
};

// Skips the entity's own shapes, then applies the optional filter's trigger, layer and depth tests
// before any geometry is checked. Its return value is HitListPush's, which decides whether the box
// visit continues.
static int CastAllVisit(void* state, uint32_t index, const ShapeAt2D& shape) {
    ColliderCastState* v = static_cast<ColliderCastState*>(state);
    const Entity e = shape.row->entity;
    if (IsOwnShape(v->world, v->own, index, e)) return 1;
    const ContactFilter2D* f = v->filter;
    if (f && (!FilterTrigger(v->world, f, shape.row->is_trigger) || !FilterLayer(f, shape.row->layer) ||
              !FilterDepth(v->app, f, e)))
        return 1;
    const PlacedShape2D& target = *shape.placed;
    float n[2];
    float fraction = 0.0f;
    const float sep = Separation(*v->cast, target, n);
    const int overlap = sep < 0.0f;
    if (overlap) {
        if (!v->world->queries_start_in_colliders) {
            // Not starting in colliders, an overlapped entity gets a -1 marker, which
            // FinishAllHits drops along with the entity when the marker is first in that entity's
            // run.
            RaycastHit2D marker{};
            marker.entity = e;
            marker.distance = -1.0f;
            return HitListPush(v->scratch, marker);
        }
    } else if (sep > 0.0f && (!(v->length > 0.0f) || !Sweep(*v->cast, v->translation, target, 0.0f, &fraction, n))) {
        return 1;
    }
    RaycastHit2D hit{};
    hit.entity = e;
    hit.distance = v->length * fraction;
    const float offset[2] = {v->translation[0] * fraction, v->translation[1] * fraction};
    CastContact(*v->cast, offset, target, overlap, v->direction, hit.point, hit.normal, hit.centroid);
    // The normal-angle filter needs the computed contact normal, so it runs last.
    if (f && !FilterNormalAngle(f, hit.normal)) return 1;
    return HitListPush(v->scratch, hit);
}

int32_t Physics2D_ColliderCast(App* app, Entity entity, const float direction[2], float distance,
                               const ContactFilter2D* filter, RaycastHit2D* hits, int32_t max_hits) {
    QueryScratch2D* sc = nullptr;
    Physics2DState* w = QueryWorld(app, &sc);
    if (!w || !direction || !Finite2(direction)) return 0;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
    if (!(length > 0.0f) || !(length < INFINITY) || !(distance >= 0.0f)) return 0;
    // The shape index must be built before OwnShapesOf and the loop read query_indexes.shapes.
    IndexReady(w, app, INDEX_SHAPES);
    ColliderCastState v{};
    if (!OwnShapesOf(w, entity, &v.own)) return 0;
    float box[4];
    if (!WorldBounds(w, box)) return 0;
    // The list is reset once for all own shapes, so hits from every own shape gather together and
    // FinishAllHits merges them per entity.
    sc->hit_count = 0;
    v.app = app;
    v.world = w;
    v.scratch = sc;
    v.filter = filter;
    // Without a filter layer mask, every layer passes.
    const uint32_t mask = filter && filter->use_layer_mask ? filter->layer_mask : 0xFFFFFFFFu;
    const int triggers = filter ? filter->use_triggers != 0 : w->queries_hit_triggers != 0;
    for (int32_t k = 0; k < v.own.count; k++) {
        const ShapeAt2D own = ShapeAt(w, w->query_indexes.shapes[v.own.first + k].shape);
        if (!own.placed || own.placed->count <= 0) continue;
        float travel = 0.0f;
        // When CastTravel fails, for instance because the shape's ray misses the grown world box,
        // the walk still runs at travel 0 to find overlaps at the start.
        if (!CastTravel(w, *own.placed, direction, distance, v.direction, &travel) || travel < 0.0f) travel = 0.0f;
        // The unit direction is set again here because a failed CastTravel may return before
        // writing it.
        v.direction[0] = direction[0] / length;
        v.direction[1] = direction[1] / length;
        v.cast = own.placed;
        v.length = travel;
        v.translation[0] = v.direction[0] * travel;
        v.translation[1] = v.direction[1] * travel;
        WalkSegments(app, w, sc, v.direction, own.placed->bounds, 0.0f, travel, mask, triggers, nullptr, nullptr,
                     CastAllVisit, &v);
    }
    // drop_negative is 1 so entities marked as overlapped at the start are removed.
    return FinishAllHits(sc, hits, max_hits, distance, 1);
}
