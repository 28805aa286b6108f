// Mass, centre of mass and rotational inertia of shapes, bodies and single
// colliders.

#include "physics2d/mass/mass.h"

#include <cmath>
#include <cstring>

#include "physics2d/bodies/body_row.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/scratch_shape.h"
#include "physics2d/shapes/shape.h"
#include "world/types/engine_types.h"

static const float kPi = 3.1415927f;

// Vertex k of a placed shape: the first four inline, the rest behind `more`.
static const float* PlacedPoint(const PlacedShape2D* placed, int32_t k) {
    // For k of 4 or more, `more` must be non-null and hold the extra vertices as x,y pairs: k = 5
    // reads more[2] and more[3].
    return k < 4 ? placed->points[k] : placed->more + 2 * (k - 4);
}

// Chooses the case by the vertex count: 1 is a disc of radius r, 2 a capsule, and 3 or more a
// polygon fanned from vertex 0. Any other layout, such as 0 vertices or more than 4 without
// `more`, gives zero mass and inertia at the placed centre. A negative density counts as 0. The
// inertia is taken about the computed centre.
void ShapeMass(const PlacedShape2D* placed, float density, float* mass_out, float center_out[2], float* inertia_out) {
    const float d = density > 0.0f ? density : 0.0f;
    float mass = 0.0f, inertia = 0.0f;
    float center[2] = {placed->center[0], placed->center[1]};
    const float r = placed->radius;
    if (placed->count == 1) {
        // Disc: mass = d·π·r² and inertia = ½·m·r². For r = 0.5 and d = 1 this gives m ≈ 0.785 and
        // I ≈ 0.098.
        mass = d * kPi * r * r;
        center[0] = placed->points[0][0];
        center[1] = placed->points[0][1];
        inertia = 0.5f * mass * r * r;
    } else if (placed->count == 2) {
        const float* p0 = placed->points[0];
        const float* p1 = placed->points[1];
        const float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
        const float length = sqrtf(dx * dx + dy * dy);
        // The two end caps together make one full disc; the middle is a 2r by length rectangle.
        const float caps = d * kPi * r * r;
        const float middle = 2.0f * d * r * length;
        mass = caps + middle;
        center[0] = (p0[0] + p1[0]) / 2.0f;
        center[1] = (p0[1] + p1[1]) / 2.0f;
        const float half = length / 2.0f;
        // 9.424778 is 3π, so 4r/(3π) is a half-disc centroid's distance from the segment end. The
        // first term carries the caps' inertia to the capsule centre; the second is the
        // rectangle's. For r = 0.5, length 2 and d = 1: caps 0.785·(0.125+1+0.424) ≈ 1.216, plus
        // the rectangle 2·5/12 ≈ 0.833, giving I ≈ 2.05.
        inertia = caps * (r * r / 2.0f + half * half + (4.0f * r / 9.424778f) * length) +
                  middle * (length * length + 4.0f * r * r) / 12.0f;
    } else if (placed->count >= 3 && (placed->count <= 4 || placed->more)) {
        const float* p0 = placed->points[0];
        float area = 0.0f, sx = 0.0f, sy = 0.0f, i0 = 0.0f;
        for (int32_t k = 1; k + 1 < placed->count; k++) {
            const float* pk = PlacedPoint(placed, k);
            const float* pn = PlacedPoint(placed, k + 1);
            const float e1x = pk[0] - p0[0], e1y = pk[1] - p0[1];
            const float e2x = pn[0] - p0[0], e2y = pn[1] - p0[1];
            const float cross = e1x * e2y - e1y * e2x;
            area += cross / 2.0f;
            sx += (e1x + e2x) * cross / 6.0f;
            sy += (e1y + e2y) * cross / 6.0f;
            // 0.083333336 is 1/12. i0 sums each fan triangle's second moment about vertex 0.
            i0 += (cross * 0.083333336f) *
                  (e1x * e1x + e1x * e2x + e2x * e2x + e1y * e1y + e1y * e2y + e2y * e2y);
        }
        // A zero or negative signed area (clockwise winding or a degenerate outline) leaves the
        // mass at zero, so only counter-clockwise polygons have mass.
        if (area > 0.0f) {
            mass = d * area;
            const float cx = sx / area, cy = sy / area;
            center[0] = p0[0] + cx;
            center[1] = p0[1] + cy;
            // The parallel-axis rule moves the moment from p0 to the centroid. For a unit square
            // with p0 at its corner, i0 = 2/3, c = (0.5, 0.5) and I = 2/3 − 0.5 = 1/6.
            inertia = d * i0 - mass * (cx * cx + cy * cy);
        }
    }
    if (mass_out) *mass_out = mass;
    if (center_out) center_out[0] = center[0], center_out[1] = center[1];
    if (inertia_out) *inertia_out = inertia;
}

float ShapeDensity(const PhysicsShape2D* shape) {
    const void* c = shape->component;
    if (!c) return 0.0f;
    float density = 0.0f;
    switch (int32_t(shape->collider_kind)) {
        case COLLIDER_BOX: density = static_cast<const BoxCollider2D*>(c)->density; break;
        case COLLIDER_CAPSULE: density = static_cast<const CapsuleCollider2D*>(c)->density; break;
        case COLLIDER_CIRCLE: density = static_cast<const CircleCollider2D*>(c)->density; break;
        case COLLIDER_POLYGON: density = static_cast<const PolygonCollider2D*>(c)->density; break;
        case COLLIDER_TILEMAP: density = static_cast<const TilemapCollider2D*>(c)->density; break;
        case COLLIDER_COMPOSITE: {
            // Outline segments have no area and so no mass.
            const CompositeCollider2D* composite = static_cast<const CompositeCollider2D*>(c);
            density = composite->outlines_ready ? 0.0f : composite->density;
            break;
        }
        default: break;  // edges never have mass
    }
    // The clamp also covers a density set negative in a component.
    return density > 0.0f ? density : 0.0f;
}

namespace {

struct LocalMass {
    float mass, center[2], inertia;
};

// The shape placed in its body's frame (origin 0, angle 0), and its mass.
LocalMass PlaceLocally(const PhysicsShape2D* shape, const ShapeLocalPose2D* local, float* reach) {
    // The copy points at stack copies of the points, the edge and a zeroed placed record. Whatever
    // BuildShapeSC writes through those pointers therefore lands in locals at the shape's local
    // pose, and the caller's shape keeps its own placement.
    PhysicsShape2D copy = *shape;
    ShapePoints2D points;
    EdgeSegment2D edge;
    PlacedShape2D placed;
    memset(&placed, 0, sizeof placed);
    copy.placed = &placed;
    if (shape->points) {
        points = *shape->points;
        copy.points = &points;
    }
    if (shape->edge) {
        edge = *shape->edge;
        copy.edge = &edge;
    }
    copy.position[0] = local->offset[0];
    copy.position[1] = local->offset[1];
    copy.angle = local->angle;
    float s, c;
    SinCosDeg(local->angle, &s, &c);
    BuildShapeSC(&copy, s, c);
    LocalMass out;
    ShapeMass(&placed, ShapeDensity(shape), &out.mass, out.center, &out.inertia);
    if (reach) {
        for (int32_t k = 0; k < placed.count; k++) {
            const float* p = PlacedPoint(&placed, k);
            *reach = fmaxf(*reach, sqrtf(p[0] * p[0] + p[1] * p[1]) + placed.radius);
        }
    }
    return out;
}

}  // namespace

void RigidMass(const PhysicsShape2D* shapes, const ShapeLocalPose2D* locals, PhysicsBody2D* body) {
    Rigidbody2D* r = body->rigidbody;
    if (!r) return;
    // The first 64 shapes keep their mass for the inertia pass. Later shapes are placed again
    // there, so more shapes only cost time.
    enum { KEPT = 64 };
    LocalMass kept[KEPT];
    float total = 0.0f, sum_x = 0.0f, sum_y = 0.0f, reach = 0.0f;
    for (int32_t i = 0; i < body->shape_count; i++) {
        if (shapes[i].kind == SHAPE_NONE) continue;
        const LocalMass m = PlaceLocally(&shapes[i], &locals[i], &reach);
        if (i < KEPT) kept[i] = m;
        total += m.mass;
        sum_x += m.mass * m.center[0];
        sum_y += m.mass * m.center[1];
    }
    float g[2] = {0.0f, 0.0f};
    // The mass-weighted mean of the shape centres. Without any mass the centre stays at the body
    // origin.
    if (total > 0.0f) g[0] = sum_x / total, g[1] = sum_y / total;
    float inertia = 0.0f;
    for (int32_t i = 0; i < body->shape_count; i++) {
        if (shapes[i].kind == SHAPE_NONE) continue;
        const LocalMass m = i < KEPT ? kept[i] : PlaceLocally(&shapes[i], &locals[i], nullptr);
        const float dx = m.center[0] - g[0], dy = m.center[1] - g[1];
        inertia += m.inertia + m.mass * (dx * dx + dy * dy);
    }
    if (r->use_auto_mass) {
        // Auto mass with nothing massive gives total 1 and inertia 0, which keeps 1/total below
        // finite and blocks rotation.
        if (total <= 0.0f) total = 1.0f, inertia = 0.0f;
    } else {
        // A manual mass is kept at no less than 0.0001. The inertia is scaled to it, so the shapes
        // keep their spread: shapes of total 2 and inertia 0.5 with a mass of 4 give an inertia of
        // 1.0.
        const float fixed = r->mass > 0.0001f ? r->mass : 0.0001f;
        inertia = total > 0.0f ? inertia * (fixed / total) : 0.0f;
        total = fixed;
    }
    if (r->custom_center_of_mass) {
        // This runs after the mass override, so the shift to the custom centre uses the final
        // total.
        const float dx = r->center_of_mass[0] - g[0], dy = r->center_of_mass[1] - g[1];
        inertia += total * (dx * dx + dy * dy);
        g[0] = r->center_of_mass[0];
        g[1] = r->center_of_mass[1];
    }
    if (r->custom_inertia) inertia = r->inertia > 0.0f ? r->inertia : 0.0f;
    // Only values that are not customised are written back, so the component shows what was
    // computed.
    if (r->use_auto_mass) r->mass = total;
    if (!r->custom_center_of_mass) r->center_of_mass[0] = g[0], r->center_of_mass[1] = g[1];
    if (!r->custom_inertia) r->inertia = inertia;

    body->mass = total;
    body->inertia = inertia;
    body->local_center[0] = g[0];
    body->local_center[1] = g[1];
    // reach is measured from the body origin; adding the centre's own distance from the origin
    // makes it a bound around the centre of mass.
    body->max_extent = reach + sqrtf(g[0] * g[0] + g[1] * g[1]);
    float smallest = 0.0f;
    bool any = false;
    for (int32_t i = 0; i < body->shape_count; i++) {
        const PhysicsShape2D& shape = shapes[i];
        if (shape.kind == SHAPE_NONE || shape.is_trigger) continue;
        // Triggers are skipped. Round shapes count their radius and others the smaller extent;
        // with no shape left the result is 0.
        const float e = shape.kind == SHAPE_CAPSULE || shape.kind == SHAPE_CIRCLE
                            ? shape.extent[0]
                            : fminf(shape.extent[0], shape.extent[1]);
        smallest = any ? fminf(smallest, e) : e;
        any = true;
    }
    body->min_extent = smallest;
    if (body->kinematic) {
        body->inv_mass[0] = body->inv_mass[1] = 0.0f;
        body->inv_inertia = 0.0f;
    } else {
        // total is positive here: at least 0.0001 when set by hand, or 1 when auto found no mass.
        // Each frozen axis gets an inverse mass of 0.
        body->inv_mass[0] = r->freeze_position_x ? 0.0f : 1.0f / total;
        body->inv_mass[1] = r->freeze_position_y ? 0.0f : 1.0f / total;
        body->inv_inertia = r->freeze_rotation || inertia <= 0.0f ? 0.0f : 1.0f / inertia;
    }
    r->inverse_mass[0] = body->inv_mass[0];
    r->inverse_mass[1] = body->inv_mass[1];
    r->inverse_inertia = body->inv_inertia;
    float s, c;
    SinCosDeg(body->angle, &s, &c);
    // The local centre is turned by the body angle and moved by its position.
    r->world_center_of_mass[0] = c * g[0] - s * g[1] + body->position[0];
    r->world_center_of_mass[1] = s * g[0] + c * g[1] + body->position[1];
}

// ---- one collider at a pose ----

int Physics2D_ColliderMass(int32_t type, const void* component, const float position[2], float rotation,
                           const float scale[2], float* mass, float center[2], float* inertia) {
    const float origin[2] = {position ? position[0] : 0.0f, position ? position[1] : 0.0f};
    const float unit[2] = {1.0f, 1.0f};
    const float* sc = scale ? scale : unit;
    const int32_t kind = ColliderKindOf(type);
    int32_t pieces = 0;
    // Only kinds from box through circle count as one piece, and polygons count their pieces.
    // Other kinds, or a null component, have no pieces and take the zero-mass return.
    if (component && kind >= COLLIDER_BOX && kind <= COLLIDER_CIRCLE) pieces = 1;
    if (component && kind == COLLIDER_POLYGON) {
        const PolygonCollider2D* polygon = static_cast<const PolygonCollider2D*>(component);
        pieces = polygon->pieces ? polygon->piece_count : 0;
    }
    // As for a body: the first pieces keep their mass for the inertia pass,
    // any further piece is built again there; nothing is allocated.
    enum { KEPT = 64 };
    LocalMass kept[KEPT];
    auto piece_mass = [&](int32_t i) {
        LocalMass m = {};
        ScratchShape scratch(uint32_t(kind), component, i, origin, rotation);
        // A piece whose build fails keeps zero mass and is skipped in both passes.
        if (scratch.Build(sc)) ShapeMass(&scratch.placed, ShapeDensity(&scratch.shape), &m.mass, m.center, &m.inertia);
        return m;
    };
    float total = 0.0f, sum_x = 0.0f, sum_y = 0.0f;
    for (int32_t i = 0; i < pieces; i++) {
        const LocalMass m = piece_mass(i);
        if (i < KEPT) kept[i] = m;
        if (!(m.mass > 0.0f)) continue;
        total += m.mass;
        sum_x += m.mass * m.center[0];
        sum_y += m.mass * m.center[1];
    }
    // Returns 0 with the centre at the given position when nothing has mass. Pieces with a
    // negative or NaN mass are skipped as well.
    if (!(total > 0.0f)) {
        if (mass) *mass = total;
        if (center) center[0] = origin[0], center[1] = origin[1];
        if (inertia) *inertia = 0.0f;
        return 0;
    }
    // The centre is in world coordinates at the given pose, and the inertia is about that centre.
    const float g[2] = {sum_x / total, sum_y / total};
    float about = 0.0f;
    for (int32_t i = 0; i < pieces; i++) {
        const LocalMass m = i < KEPT ? kept[i] : piece_mass(i);
        if (!(m.mass > 0.0f)) continue;
        const float dx = m.center[0] - g[0], dy = m.center[1] - g[1];
        about += m.inertia + m.mass * (dx * dx + dy * dy);
    }
    if (mass) *mass = total;
    if (center) center[0] = g[0], center[1] = g[1];
    if (inertia) *inertia = about;
    return 1;
}
