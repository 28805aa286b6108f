// Rays and line casts: the ray is clipped to the box of everything
// queryable, walked in segments through the broad-phase grids, and each
// candidate is tested exactly (circle, capsule, convex polygon).

#include <algorithm>
#include <cmath>

#include "core/app.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/queries/query_walk.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// Slab clipping. *exit is read as the travel cap and written back as the clipped end. t0 starts at
// 0, so any part behind the origin is cut. For example, o (0,0), d (1,0), box [2,-1,5,1] and exit
// 10 give x entry 2 and exit 5; y is parallel with the origin inside, so the result is enter 2,
// exit 5.
int ClipRay(const float o[2], const float d[2], const float box[4], float* enter, float* exit) {
    float t0 = 0.0f, t1 = *exit;
    for (int axis = 0; axis < 2; axis++) {
        if (d[axis] != 0.0f) {
            const float a = (box[axis] - o[axis]) / d[axis], b = (box[axis + 2] - o[axis]) / d[axis];
            t0 = std::max(t0, std::min(a, b));
            t1 = std::min(t1, std::max(a, b));
        } else if (o[axis] < box[axis] || o[axis] > box[axis + 2]) {
            return 0;
        }
    }
    // Written negated so that NaN bounds also fail.
    if (!(t0 <= t1)) return 0;
    *enter = t0;
    *exit = t1;
    return 1;
}

// d must be unit length, since b is used as the projection of m on d. It returns 2 when the origin
// is inside or on the circle.
static int RayCircle(const float o[2], const float d[2], const float k[2], float r, float max, float* t_out,
              float normal[2]) {
    const float m[2] = {o[0] - k[0], o[1] - k[1]};
    if (m[0] * m[0] + m[1] * m[1] - r * r <= 0.0f) return 2;
    const float b = m[0] * d[0] + m[1] * d[1];
    // The origin is outside and the ray points away from the center, so it can't reach the circle.
    if (b >= 0.0f) return 0;
    const float p[2] = {m[0] - d[0] * b, m[1] - d[1] * b};
    // p is the offset from the center to the ray line's closest point, and h is r² minus its
    // squared distance. For o (0,0), d (1,0), k (5,0), r 1: b = -5, p = (0,0), h = 1, so t = 4 and
    // the normal is (-1,0).
    const float h = r * r - (p[0] * p[0] + p[1] * p[1]);
    if (h < 0.0f) return 0;
    const float t = -b - sqrtf(h);
    if (t < 0.0f || t > max) return 0;
    float n[2] = {o[0] + d[0] * t - k[0], o[1] + d[1] * t - k[1]};
    const float len = sqrtf(n[0] * n[0] + n[1] * n[1]);
    if (len > 0.0f) {
        normal[0] = n[0] / len;
        normal[1] = n[1] / len;
    } else {
        // A hit exactly at the center has no radial direction, so the normal falls back to facing
        // back along the ray.
        normal[0] = -d[0];
        normal[1] = -d[1];
    }
    *t_out = t;
    return 1;
}

// best and have are used only when all is 0. exit holds the clipped end of the ray.
struct RayState {
    App* app;
    const Physics2DState* world;
    QueryScratch2D* scratch;
    float origin[2];
    float direction[2];
    float exit;
    int all;
    RaycastHit2D best;
    int have;
};

static void RecordHit(RayState* v, Entity e, float t, const float n[2]) {
    RaycastHit2D hit{};
    hit.entity = e;
    // A ray hit has no shape body, so its centroid is the hit point itself.
    hit.point[0] = hit.centroid[0] = v->origin[0] + v->direction[0] * t;
    hit.point[1] = hit.centroid[1] = v->origin[1] + v->direction[1] * t;
    hit.normal[0] = n[0];
    hit.normal[1] = n[1];
    hit.distance = t;
    if (v->all) {
        HitListPush(v->scratch, hit);
    } else if (!v->have || t < v->best.distance || (t == v->best.distance && EntityKey(e) < EntityKey(v->best.entity))) {
        v->best = hit;
        v->have = 1;
    }
}

enum { RAY_MISS = 0, RAY_HIT = 1, RAY_INSIDE = 2 };

// Treats points[0] and points[1] as the segment ends. An origin within r of the segment counts as
// inside; otherwise the nearest of the two end circles and the two side lines offset by r wins.
static int RayCapsule(const RayState* v, const PlacedShape2D& s, float* t_out, float n_out[2]) {
    const float* o = v->origin;
    const float* d = v->direction;
    const float* p0 = s.points[0];
    const float* p1 = s.points[1];
    const float r = s.radius;
    const float axis[2] = {p1[0] - p0[0], p1[1] - p0[1]};
    const float len2 = axis[0] * axis[0] + axis[1] * axis[1];
    float u = 0.0f;
    if (len2 > 0.0f) u = std::clamp(((o[0] - p0[0]) * axis[0] + (o[1] - p0[1]) * axis[1]) / len2, 0.0f, 1.0f);
    const float near[2] = {p0[0] + axis[0] * u - o[0], p0[1] + axis[1] * u - o[1]};
    if (near[0] * near[0] + near[1] * near[1] <= r * r) return RAY_INSIDE;
    float best = 3.4e38f, normal[2] = {0.0f, 0.0f};
    for (const float* end : {p0, p1}) {
        float t, n[2];
        if (RayCircle(o, d, end, r, v->exit, &t, n) == RAY_HIT && t < 3.4e38f && t < best) {
            best = t;
            normal[0] = n[0];
            normal[1] = n[1];
        }
    }
    if (len2 > 0.0f) {
        const float length = sqrtf(len2);
        const float ax[2] = {axis[0] / length, axis[1] / length};
        for (float sign : {1.0f, -1.0f}) {
            const float n[2] = {ax[1] * sign, -ax[0] * sign};
            const float den = n[0] * d[0] + n[1] * d[1];
            // Only a side the ray moves against (den < 0) can be entered from outside.
            if (!(den < 0.0f)) continue;
            const float base[2] = {p0[0] + r * n[0], p0[1] + r * n[1]};
            const float t = (n[0] * (base[0] - o[0]) + n[1] * (base[1] - o[1])) / den;
            if (!(t >= 0.0f && t <= v->exit && t < best)) continue;
            const float along = (o[0] + d[0] * t - base[0]) * ax[0] + (o[1] + d[1] * t - base[1]) * ax[1];
            // A side hit beyond either end of the segment is left for the end circles.
            if (along < 0.0f || along > length) continue;
            best = t;
            normal[0] = n[0];
            normal[1] = n[1];
        }
    }
    // best still at 3.4e38 means nothing hit within exit.
    if (!(best <= v->exit)) return RAY_MISS;
    *t_out = best;
    n_out[0] = normal[0];
    n_out[1] = normal[1];
    return RAY_HIT;
}

// Clips the interval [0, exit] against each edge's half-plane, where n is the edge's normal (dy,
// -dx). lower is the latest entry and takes the normal of the edge that set it; upper is the
// earliest exit.
static int RayPolygon(const RayState* v, const PlacedShape2D& s, float* t_out, float n_out[2]) {
    float lower = 0.0f, upper = v->exit, normal[2] = {0.0f, 0.0f};
    bool inside = true;
    for (int32_t i = 0; i < s.count; i++) {
        const float* a = ShapeVertex(s, i);
        const float* b = ShapeVertex(s, (i + 1) % s.count);
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float length = sqrtf(dx * dx + dy * dy);
        // Zero-length edges have no normal and are skipped.
        if (!(length > 0.0f)) continue;
        const float n[2] = {dy / length, -dx / length};
        const float num = n[0] * (a[0] - v->origin[0]) + n[1] * (a[1] - v->origin[1]);
        const float den = n[0] * v->direction[0] + n[1] * v->direction[1];
        // num < 0 puts the origin on the side n points to, outside this edge, so the origin can't
        // be inside the polygon.
        if (num < 0.0f) {
            // Parallel to an edge while outside it, the ray can never cross into the polygon.
            if (den == 0.0f) return RAY_MISS;
            inside = false;
        } else if (den == 0.0f) {
            // Parallel while inside the edge, the edge puts no limit on t.
            continue;
        }
        if (den < 0.0f) {
            const float t = num / den;
            if (t > lower) {
                lower = t;
                normal[0] = n[0];
                normal[1] = n[1];
            }
        } else if (den > 0.0f) {
            upper = std::min(upper, num / den);
        }
        if (upper < lower) return RAY_MISS;
    }
    if (inside) return RAY_INSIDE;
    // No edge raised lower above its start of 0, so there is no entry point to report.
    if (normal[0] == 0.0f && normal[1] == 0.0f) return RAY_MISS;
    *t_out = lower;
    n_out[0] = normal[0];
    n_out[1] = normal[1];
    return RAY_HIT;
}

// Dispatches on point count: 1 is a circle, 2 a capsule, anything else a polygon. It always
// returns 1, so the walk goes on. A start inside a shape counts only with
// queries_start_in_colliders, at distance 0 with the normal facing back along the ray.
static int RayVisit(void* state, uint32_t, const ShapeAt2D& shape) {
    RayState* v = static_cast<RayState*>(state);
    const PlacedShape2D& s = *shape.placed;
    const Entity e = shape.row->entity;
    float t = 0.0f, n[2] = {0.0f, 0.0f};
    int result;
    if (s.count == 1) result = RayCircle(v->origin, v->direction, s.points[0], s.radius, v->exit, &t, n);
    else if (s.count == 2) result = RayCapsule(v, s, &t, n);
    else result = RayPolygon(v, s, &t, n);
    if (result == RAY_INSIDE) {
        if (!v->world->queries_start_in_colliders) return 1;
        t = 0.0f;
        n[0] = -v->direction[0];
        n[1] = -v->direction[1];
    } else if (result != RAY_HIT) {
        return 1;
    }
    RecordHit(v, e, t, n);
    return 1;
}

static int32_t RayQuery(App* app, const float origin[2], const float direction[2], float distance, uint32_t mask,
                 RaycastHit2D* out, int32_t max_hits, int all) {
    QueryScratch2D* sc = nullptr;
    Physics2DState* w = QueryWorld(app, &sc);
    if (!w || !origin || !direction || !Finite2(origin) || !Finite2(direction)) return 0;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1]);
    float box[4];
    if (!(length > 0.0f) || !(length < INFINITY) || !(distance >= 0.0f) || !WorldBounds(w, box)) return 0;
    // The direction is normalized here, so callers may pass any finite nonzero vector. exit starts
    // as the requested distance.
    RayState v{app, w, sc, {origin[0], origin[1]}, {direction[0] / length, direction[1] / length}, distance, all, {}, 0};
    // The world bounds are grown by 0.001 so shapes lying on the world box edge still fall inside
    // the clip.
    const float grown[4] = {box[0] - 0.001f, box[1] - 0.001f, box[2] + 0.001f, box[3] + 0.001f};
    float t0 = 0.0f;
    // Cuts exit to where the ray leaves the grown world box, and sets t0 to where it enters. A ray
    // that misses the box returns 0.
    if (!ClipRay(v.origin, v.direction, grown, &t0, &v.exit)) return 0;
    sc->hit_count = 0;
    // A zero-size box at the origin, so the swept boxes cover only the ray line itself.
    const float base[4] = {v.origin[0], v.origin[1], v.origin[0], v.origin[1]};
    // have is passed only in single-hit mode, so an all-hits walk never stops early.
    WalkSegments(app, w, sc, v.direction, base, t0, v.exit, mask, w->queries_hit_triggers,
                 all ? nullptr : &v.have, &v.best.distance, RayVisit, &v);
    // Fractions are measured against the requested distance, not the clipped travel.
    if (all) return FinishAllHits(sc, out, max_hits, distance, 0);
    if (!v.have) return 0;
    if (out) {
        *out = v.best;
        out->fraction = HitFraction(v.best.distance, distance);
    }
    return 1;
}

int Physics2D_Raycast(App* app, const float origin[2], const float direction[2], float distance, uint32_t mask,
                      RaycastHit2D* hit) {
    return RayQuery(app, origin, direction, distance, mask, hit, 1, 0);
}

int32_t Physics2D_RaycastAll(App* app, const float origin[2], const float direction[2], float distance,
                             uint32_t mask, RaycastHit2D* hits, int32_t max_hits) {
    return RayQuery(app, origin, direction, distance, mask, hits, max_hits, 1);
}

int Physics2D_Linecast(App* app, const float start[2], const float end[2], uint32_t mask, RaycastHit2D* hit) {
    if (!start || !end) return 0;
    // d need not be unit length; RayQuery normalizes it. Start (1,1) and end (4,5) give d (3,4)
    // and distance 5.
    const float d[2] = {end[0] - start[0], end[1] - start[1]};
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
    if (length > 0.0f) return RayQuery(app, start, d, length, mask, hit, 1, 0);
    const float x[2] = {1.0f, 0.0f};
    // A zero-length line uses the all-hits path along +x with distance 0, so only hits at travel 0
    // can be found, and the count is reduced to 0 or 1.
    return RayQuery(app, start, x, 0.0f, mask, hit, 1, 1) != 0;
}

int32_t Physics2D_LinecastAll(App* app, const float start[2], const float end[2], uint32_t mask,
                              RaycastHit2D* hits, int32_t max_hits) {
    if (!start || !end) return 0;
    const float d[2] = {end[0] - start[0], end[1] - start[1]};
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1]);
    const float x[2] = {1.0f, 0.0f};
    // A zero-length line uses +x with distance 0, as in Physics2D_Linecast.
    return RayQuery(app, start, length > 0.0f ? d : x, length, mask, hits, max_hits, 1);
}
