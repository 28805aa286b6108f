// Reading a collider component into a shape record, in the shape's own frame:
// offsets and outline points take the signed scale per axis, sizes and radii
// the absolute scale.

#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "render/components/render_components.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// The table order is the collider kind index; ColliderKindOf searches it in reverse.
const int32_t COLLIDER_TYPES[COLLIDER_KIND_COUNT] = {
    KST_TYPE_BOX_COLLIDER2D,  KST_TYPE_CAPSULE_COLLIDER2D, KST_TYPE_CIRCLE_COLLIDER2D,    KST_TYPE_POLYGON_COLLIDER2D,
    KST_TYPE_EDGE_COLLIDER2D, KST_TYPE_TILEMAP_COLLIDER2D, KST_TYPE_COMPOSITE_COLLIDER2D,
};

// Returns -1 for any type that is not one of the seven collider types.
int32_t ColliderKindOf(int32_t type) {
    for (int32_t kind = 0; kind < COLLIDER_KIND_COUNT; kind++)
        if (COLLIDER_TYPES[kind] == type) return kind;
    return -1;
}

// Starts from the component's size. With auto_tiling on and a sprite renderer in a non-zero draw
// mode, it uses the renderer's size if either component is positive. Otherwise it uses the
// sprite's pixels divided by pixels_per_unit, taken as 100 when not positive. For example, 64x32
// pixels at 100 gives 0.64x0.32.
void BoxSize(App* app, Entity entity, const BoxCollider2D* box, float out[2]) {
    out[0] = box->size[0];
    out[1] = box->size[1];
    if (!box->auto_tiling || !app || Entity_GenerationOf(entity) == 0) return;
    const SpriteRenderer* renderer =
        static_cast<const SpriteRenderer*>(Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER));
    if (!renderer || renderer->draw_mode == 0) return;
    if (renderer->size[0] > 0.0f || renderer->size[1] > 0.0f) {
        out[0] = renderer->size[0];
        out[1] = renderer->size[1];
        return;
    }
    const Sprite* sprite = Sprite_Get(app, renderer->sprite);
    if (!sprite) return;
    const float ppu = sprite->pixels_per_unit > 0.0f ? sprite->pixels_per_unit : 100.0f;
    out[0] = sprite->width / ppu;
    out[1] = sprite->height / ppu;
}

// Masked to 0..31. Returns 0 when the world, the layer array or the entity's slot is missing or
// out of range.
static int32_t LayerOf(App* app, Entity entity) {
    if (!app || !app->world || Entity_GenerationOf(entity) == 0) return 0;
    const uint32_t slot = Entity_SlotOf(entity);
    if (slot >= app->world->slot_capacity || !app->world->layers) return 0;
    return app->world->layers[slot] & 31;
}

static void MakeNone(PhysicsShape2D* shape, bool clear_points) {
    shape->kind = SHAPE_NONE;
    shape->extent[0] = shape->extent[1] = 0.0f;
    shape->center[0] = shape->center[1] = 0.0f;
    shape->bound_radius = 0.0f;
    // Passing clear_points as true zeroes the stored vertex count so no stale polygon remains.
    if (clear_points && shape->points) shape->points->count = 0;
}

// Moves the stored vertices about their mean and sets the polygon's extents.
static void FinishPolygon(PhysicsShape2D* shape) {
    ShapePoints2D* p = shape->points;
    float cx = 0.0f, cy = 0.0f;
    for (int32_t k = 0; k < p->count; k++) cx += p->points[k][0], cy += p->points[k][1];
    cx /= float(p->count);
    cy /= float(p->count);
    float ex = 0.0f, ey = 0.0f, reach = 0.0f;
    for (int32_t k = 0; k < p->count; k++) {
        const float x = p->points[k][0] -= cx;
        const float y = p->points[k][1] -= cy;
        ex = fmaxf(ex, fabsf(x));
        ey = fmaxf(ey, fabsf(y));
        reach = fmaxf(reach, sqrtf(x * x + y * y));
    }
    shape->center[0] = cx;
    shape->center[1] = cy;
    shape->extent[0] = ex;
    shape->extent[1] = ey;
    shape->bound_radius = reach;
    shape->kind = SHAPE_POLYGON;
}

// One convex piece; a mirroring scale reverses the vertices so they stay
// counter-clockwise, and each shared-edge bit follows its edge.
static void ReadPiece(PhysicsShape2D* shape, const ConvexPiece* piece, const float offset[2], float sx, float sy) {
    // piece_flags is set raw first, so the early empty returns keep the piece's original flags.
    const int32_t n = piece->count;
    shape->piece_flags = piece->edge_flags;
    if (n < 1) return MakeNone(shape, true);
    // Only the first eight vertices are used; any further ones are dropped.
    const int32_t m = n < 8 ? n : 8;
    float v[8][2];
    for (int32_t k = 0; k < m; k++) {
        v[k][0] = (piece->points[k][0] + offset[0]) * sx;
        v[k][1] = (piece->points[k][1] + offset[1]) * sy;
    }
    if (n <= 2 || !shape->points) return MakeNone(shape, true);
    ShapePoints2D* p = shape->points;
    // When both scales share a sign there is no mirroring. The flags are masked to the m low bits,
    // for example 0xF for four vertices.
    if ((sx < 0.0f) == (sy < 0.0f)) {
        memcpy(p->points, v, sizeof(float) * 2 * size_t(m));
        shape->piece_flags = uint8_t(piece->edge_flags & ((1u << m) - 1u));
    } else {
        // Taking edge j as the one from vertex j to j+1, new edge k joins old vertices m-1-k and
        // m-2-k, which is old edge m-2-k mod m. For example, with m=4, k=0 takes old edge 2 and
        // k=3 takes old edge 3.
        uint8_t flags = 0;
        for (int32_t k = 0; k < m; k++) {
            p->points[k][0] = v[m - 1 - k][0];
            p->points[k][1] = v[m - 1 - k][1];
            const int32_t from = ((m - 2 - k) % m + m) % m;
            if (piece->edge_flags & (1u << from)) flags |= uint8_t(1u << k);
        }
        shape->piece_flags = flags;
    }
    p->count = m;
    FinishPolygon(shape);
}

// Positive when o, a, b turn counter-clockwise, zero when they are collinear.
static float Cross(const float o[2], const float a[2], const float b[2]) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// A mover's polygon: the convex hull of the first eight outline points.
static void ReadHull(App* app, PhysicsShape2D* shape, const PolygonCollider2D* polygon, float sx, float sy) {
    // Outline points are three floats apart; only the first two of each are read. Only the first
    // eight points enter the hull.
    int32_t count = 0;
    const float* outline = LinePoints_Get(app, polygon->points, &count);
    if (!outline || count <= 0) return MakeNone(shape, true);
    const int32_t n = count < 8 ? count : 8;
    float pts[8][2];
    for (int32_t k = 0; k < n; k++) {
        pts[k][0] = (outline[k * 3] + polygon->offset[0]) * sx;
        pts[k][1] = (outline[k * 3 + 1] + polygon->offset[1]) * sy;
    }
    if (!shape->points) return MakeNone(shape, false);
    if (n < 3) return MakeNone(shape, true);
    // Sorting by x, then y, orders the points for the two monotone chains built below.
    for (int32_t i = 1; i < n; i++) {  // stable insertion sort by x, then y
        float key[2] = {pts[i][0], pts[i][1]};
        int32_t j = i - 1;
        while (j >= 0 && (pts[j][0] > key[0] || (pts[j][0] == key[0] && pts[j][1] > key[1]))) {
            pts[j + 1][0] = pts[j][0], pts[j + 1][1] = pts[j][1];
            j--;
        }
        pts[j + 1][0] = key[0], pts[j + 1][1] = key[1];
    }
    // The lower and upper chains together hold at most 2n+1 points, which is 17 for eight inputs.
    float chain[17][2];
    int32_t h = 0;
    // Popping on a cross product of zero or less drops clockwise and collinear points, leaving a
    // counter-clockwise hull with no collinear vertices.
    for (int32_t i = 0; i < n; i++) {
        while (h >= 2 && Cross(chain[h - 2], chain[h - 1], pts[i]) <= 0.0f) h--;
        chain[h][0] = pts[i][0], chain[h][1] = pts[i][1], h++;
    }
    const int32_t lower = h;
    for (int32_t i = n - 2; i >= 0; i--) {
        while (h > lower && Cross(chain[h - 2], chain[h - 1], pts[i]) <= 0.0f) h--;
        chain[h][0] = pts[i][0], chain[h][1] = pts[i][1], h++;
    }
    h--;  // the closing point repeats the first
    if (h > 8) h = 8;
    ShapePoints2D* p = shape->points;
    // Collinear or repeated inputs leave two points or fewer, and that becomes an empty shape.
    if (h <= 2) return MakeNone(shape, true);
    memcpy(p->points, chain, sizeof(float) * 2 * size_t(h));
    p->count = h;
    FinishPolygon(shape);
}

// A segment from a to b of radius r as a capsule about its midpoint, with its neighbours.
static void SetSegment(PhysicsShape2D* shape, const float a[2], const float b[2], const float previous[2],
                       const float next[2], bool has_previous, bool has_next, float r) {
    // Points are stored relative to the midpoint, and extent[1] is half the segment's length. For
    // example, a=(0,0), b=(4,0) gives center (2,0), a=(-2,0) and half-length 2. shape->edge must
    // not be null.
    const float c[2] = {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f};
    EdgeSegment2D* s = shape->edge;
    s->a[0] = a[0] - c[0], s->a[1] = a[1] - c[1];
    s->b[0] = b[0] - c[0], s->b[1] = b[1] - c[1];
    s->previous[0] = previous[0] - c[0], s->previous[1] = previous[1] - c[1];
    s->next[0] = next[0] - c[0], s->next[1] = next[1] - c[1];
    s->has_previous = has_previous;
    s->has_next = has_next;
    const float length = sqrtf(s->a[0] * s->a[0] + s->a[1] * s->a[1]);
    shape->center[0] = c[0];
    shape->center[1] = c[1];
    shape->extent[0] = r;
    shape->extent[1] = length;
    shape->bound_radius = r + length;
    shape->kind = SHAPE_CAPSULE;
}

// Segment `piece` of an edge chain, as a capsule with its neighbours.
static void ReadSegment(App* app, PhysicsShape2D* shape, const EdgeCollider2D* edge, float sx, float sy, float reach) {
    int32_t n = 0;
    const float* chain = shape->edge ? LinePoints_Get(app, edge->points, &n) : nullptr;
    const int32_t i = shape->piece;
    if (!chain || i < 0 || i + 1 >= n) return MakeNone(shape, false);
    const float* o = edge->offset;
    auto at = [&](const float* p, float out[2]) {
        out[0] = (p[0] + o[0]) * sx;
        out[1] = (p[1] + o[1]) * sy;
    };
    float a[2], b[2], previous[2] = {0, 0}, next[2] = {0, 0};
    at(&chain[i * 3], a);
    at(&chain[(i + 1) * 3], b);
    const bool has_previous = i >= 1 || edge->use_adjacent_start_point;
    if (i >= 1)
        at(&chain[(i - 1) * 3], previous);
    else if (has_previous)
        at(edge->adjacent_start_point, previous);
    const bool has_next = i + 2 < n || edge->use_adjacent_end_point;
    if (i + 2 < n)
        at(&chain[(i + 2) * 3], next);
    else if (has_next)
        at(edge->adjacent_end_point, next);
    // The radius takes the larger absolute scale, so a mirrored or uneven scale still gives a
    // non-negative radius.
    SetSegment(shape, a, b, previous, next, has_previous, has_next, fabsf(edge->edge_radius) * reach);
}

// Composite outline segment: both neighbours present, all four points moved
// by the composite's offset.
static void ReadOutline(PhysicsShape2D* shape, const CompositeCollider2D* composite, const OutlineSegment2D* segment,
                        float sx, float sy, float reach) {
    // Without edge storage the shape becomes empty and its points are cleared.
    if (!shape->edge) return MakeNone(shape, true);
    const float* o = composite->offset;
    auto at = [&](const float* p, float out[2]) {
        out[0] = (p[0] + o[0]) * sx;
        out[1] = (p[1] + o[1]) * sy;
    };
    float a[2], b[2], previous[2], next[2];
    at(segment->start, a);
    at(segment->end, b);
    at(segment->previous, previous);
    at(segment->next, next);
    SetSegment(shape, a, b, previous, next, true, true, fabsf(composite->edge_radius) * reach);
}

// The members every collider kind shares, found at the same names.
template <typename T>
static void ReadCommon(PhysicsShape2D* shape, const T* c) {
    shape->is_trigger = c->is_trigger;
    shape->used_by_effector = c->used_by_effector;
    shape->material = c->material;
}

// horizontal is reset on every read. A missing component counts as an out-of-range kind, which
// clears the layer, trigger, one-way and material members as well as the geometry.
void ReadCollider(App* app, PhysicsShape2D* shape, const float scale[2]) {
    const float sx = scale[0], sy = scale[1];
    const float ax = fabsf(sx), ay = fabsf(sy);
    shape->horizontal = 0;
    const void* component = shape->component;
    const int32_t kind = component ? int32_t(shape->collider_kind) : int32_t(COLLIDER_KIND_COUNT);
    if (kind < COLLIDER_BOX || kind >= COLLIDER_KIND_COUNT) {
        shape->layer = 0;
        shape->is_trigger = 0;
        shape->one_way = 0;
        shape->material = 0;
        return MakeNone(shape, false);
    }
    shape->layer = LayerOf(app, shape->entity);
    switch (kind) {
        case COLLIDER_BOX: {
            const BoxCollider2D* box = static_cast<const BoxCollider2D*>(component);
            ReadCommon(shape, box);
            float size[2];
            BoxSize(app, shape->entity, box, size);
            // For example, size (2,1) with scale (-3,2) gives extents (3,1), and offset (1,0)
            // gives center (-3,0).
            shape->extent[0] = fabsf(size[0]) * 0.5f * ax;
            shape->extent[1] = fabsf(size[1]) * 0.5f * ay;
            shape->center[0] = box->offset[0] * sx;
            shape->center[1] = box->offset[1] * sy;
            shape->bound_radius = sqrtf(shape->extent[0] * shape->extent[0] + shape->extent[1] * shape->extent[1]);
            shape->kind = SHAPE_BOX;
            return;
        }
        case COLLIDER_CAPSULE: {
            const CapsuleCollider2D* capsule = static_cast<const CapsuleCollider2D*>(component);
            ReadCommon(shape, capsule);
            // Direction 0 is vertical, with the radius being half the width. half is clamped at 0,
            // so a capsule wider than it is tall keeps only its radius. For example, w=1, h=3
            // gives r=0.5 and half 1.
            const float w = fabsf(capsule->size[0]) * ax, h = fabsf(capsule->size[1]) * ay;
            float r, half;
            if (capsule->direction == 0) {
                r = w / 2.0f;
                half = h / 2.0f - r;
            } else {
                r = h / 2.0f;
                half = w / 2.0f - r;
                shape->horizontal = 1;
            }
            if (half < 0.0f) half = 0.0f;
            shape->extent[0] = r;
            shape->extent[1] = half;
            shape->center[0] = capsule->offset[0] * sx;
            shape->center[1] = capsule->offset[1] * sy;
            shape->bound_radius = r + half;
            shape->kind = SHAPE_CAPSULE;
            return;
        }
        case COLLIDER_CIRCLE: {
            const CircleCollider2D* circle = static_cast<const CircleCollider2D*>(component);
            ReadCommon(shape, circle);
            // The larger absolute scale is used so the circle stays round under uneven scaling.
            const float r = fabsf(circle->radius) * fmaxf(ax, ay);
            shape->extent[0] = shape->extent[1] = r;
            shape->center[0] = circle->offset[0] * sx;
            shape->center[1] = circle->offset[1] * sy;
            shape->bound_radius = r;
            shape->kind = SHAPE_CIRCLE;
            return;
        }
        case COLLIDER_POLYGON: {
            const PolygonCollider2D* polygon = static_cast<const PolygonCollider2D*>(component);
            ReadCommon(shape, polygon);
            // A mover reads the hull of its outline instead of the stored convex pieces.
            if (shape->mover) return ReadHull(app, shape, polygon, sx, sy);
            if (!polygon->pieces || shape->piece < 0 || shape->piece >= polygon->piece_count) {
                shape->piece_flags = 0;
                return MakeNone(shape, true);
            }
            return ReadPiece(shape, &polygon->pieces[shape->piece], polygon->offset, sx, sy);
        }
        case COLLIDER_TILEMAP: {
            const TilemapCollider2D* tilemap = static_cast<const TilemapCollider2D*>(component);
            ReadCommon(shape, tilemap);
            if (!tilemap->slots || shape->piece < 0 || shape->piece >= tilemap->slot_count) {
                shape->piece_flags = 0;
                return MakeNone(shape, true);
            }
            return ReadPiece(shape, &tilemap->slots[shape->piece], tilemap->offset, sx, sy);
        }
        case COLLIDER_COMPOSITE: {
            const CompositeCollider2D* composite = static_cast<const CompositeCollider2D*>(component);
            ReadCommon(shape, composite);
            // When outlines are ready the piece index selects an outline segment; otherwise it
            // selects a convex piece. Both are bounded by shape_count.
            const bool inside = shape->piece >= 0 && uint32_t(shape->piece) < composite->shape_count;
            if (composite->outlines_ready) {
                if (!inside || !composite->segments) return MakeNone(shape, true);
                return ReadOutline(shape, composite, &composite->segments[shape->piece], sx, sy, fmaxf(ax, ay));
            }
            if (!inside || !composite->pieces) return MakeNone(shape, true);
            return ReadPiece(shape, &composite->pieces[shape->piece], composite->offset, sx, sy);
        }
        // Every in-range kind not handled above reaches this branch, and it is read as an edge
        // collider.
        default: {
            const EdgeCollider2D* edge = static_cast<const EdgeCollider2D*>(component);
            ReadCommon(shape, edge);
            return ReadSegment(app, shape, edge, sx, sy, fmaxf(ax, ay));
        }
    }
}
