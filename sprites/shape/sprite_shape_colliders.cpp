// The collider outline of a sprite shape and its bake into the entity's
// polygon and edge colliders.

#include "sprites/shape/shape_update.h"

#include <algorithm>
#include <cstdlib>

#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// Returns the collider point count n, using the geometry's open or closed rule but collider_detail
// steps. With no buffer it only counts; otherwise it writes min(n, capacity) points moved by
// collider_offset along PathNormal and still returns n, so callers clamp the result. A failed
// scratch allocation returns 0.
int32_t SpriteShape_ColliderPoints(const SplinePoint* points, int32_t count, const SpriteShapeController* c,
                                   Vec2f* out, int32_t capacity) {
    if (!c || !points || count < 2) return 0;
    int closed = !c->open_ended && count != 2;
    int32_t steps = std::clamp(c->collider_detail, 1, 64);
    int32_t n = SpriteShape_Tessellate(points, count, closed, steps, nullptr, nullptr, nullptr, 0);
    if (!out || capacity <= 0) return n;
    Vec2f* line = static_cast<Vec2f*>(malloc(size_t(n) * sizeof(Vec2f)));
    if (!line) return 0;
    SpriteShape_Tessellate(points, count, closed, steps, line, nullptr, nullptr, n);
    for (int32_t k = 0; k < n && k < capacity; k++) {
        Vec2f normal = PathNormal(line, n, closed, k);
        out[k] = {line[k].x + c->collider_offset * normal.x, line[k].y + c->collider_offset * normal.y};
    }
    free(line);
    return n;
}

// Rewrites whichever of the entity's polygon and edge colliders exist, each only when force is set
// or its points differ from what row recorded at the last bake. Returns 0 on allocation failure
// without touching either collider; a spline of fewer than two points writes both with zero
// points.
int SpriteShape_BakeCollider(App* app, Entity entity, const SpriteShapeController* c, SpriteShapeCacheRow* row,
                             int force) {
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Get(app, entity, KST_TYPE_EDGE_COLLIDER2D));
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(Component_Get(app, entity, KST_TYPE_POLYGON_COLLIDER2D));
    bool write_edge = edge && (force || edge->points != row->edge_points);
    bool write_polygon = polygon && (force || polygon->points != row->polygon_points);
    if (!write_edge && !write_polygon) return 1;
    const int32_t capacity = Spline_PointCount(app, c->spline);
    // At least one slot is allocated so an empty spline still gets a buffer, and the copied count
    // is clamped to the slots that exist.
    SplinePoint* spline = static_cast<SplinePoint*>(malloc(size_t(std::max(capacity, 1)) * sizeof(SplinePoint)));
    if (!spline) return 0;
    int32_t count = std::min(Spline_Get(app, c->spline, spline, capacity), capacity);
    float* xy = nullptr;  // x, y pairs, one spare pair to close the edge chain
    int32_t n = 0;
    if (count >= 2) {
        n = SpriteShape_ColliderPoints(spline, count, c, nullptr, 0);
        xy = static_cast<float*>(malloc(size_t(n + 1) * 2 * sizeof(float)));
        if (xy) n = std::min(n, SpriteShape_ColliderPoints(spline, count, c, reinterpret_cast<Vec2f*>(xy), n));
        // No outline either way when its points cannot be had.
        if (!xy || n == 0) {
            free(xy);
            free(spline);
            return 0;
        }
    }
    free(spline);
    // The polygon is written before the closing pair is appended, so it gets n points and no
    // repeat.
    if (write_polygon) {
        PolygonCollider2D_SetPoints(app, polygon, xy, n);
        row->polygon_points = polygon->points;
    }
    if (write_edge) {
        // This matches ColliderPoints' closed rule when count is at least 2; for n = 40 the chain
        // gets 41 points, the last equal to the first.
        bool closed = count >= 3 && !c->open_ended;
        int32_t edge_count = n;
        if (closed && n > 0) {
            xy[size_t(n) * 2] = xy[0];
            xy[size_t(n) * 2 + 1] = xy[1];
            edge_count = n + 1;
        }
        EdgeCollider2D_SetPoints(app, edge, xy, edge_count);
        row->edge_points = edge->points;
    }
    free(xy);
    return 1;
}
