// Contact manifolds of shape pairs and the per-contact rules on top of them.

#include "physics2d/mover/mover2d.h"
#include "physics2d/narrowphase/manifold.h"

#include <cmath>

#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

namespace {

float Dot(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// Packs the feature index on the first shape and the one on the second into one id, so a point can
// be matched with last step's point of the same id. With indices below 256 the two cannot collide,
// e.g. (2, 5) gives 65536 + 512 + 5 = 66053.
uint32_t FeatureId(int32_t on_a, int32_t on_b) { return 65536u + 256u * uint32_t(on_a) + uint32_t(on_b); }

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Closest points of segments p1-p2 and q1-q2 as parameters on each; exactly
// 0 or 1 at an end, a segment of squared length up to 1e-12 counts as a point.
void ClosestSegmentParameters(const float p1[2], const float p2[2], const float q1[2], const float q2[2], float* f1,
                              float* f2) {
    const float d1[2] = {p2[0] - p1[0], p2[1] - p1[1]};
    const float d2[2] = {q2[0] - q1[0], q2[1] - q1[1]};
    const float r[2] = {p1[0] - q1[0], p1[1] - q1[1]};
    // a and e are the squared lengths of the two segments; f and c (below) are the offset between
    // their start points projected on each segment's direction.
    const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    float s = 0.0f, t = 0.0f;
    // Both segments are points, so the closest points are simply their starts.
    if (a <= 1e-12f && e <= 1e-12f) {
        s = t = 0.0f;
    } else if (a <= 1e-12f) {
        // Only the first segment is a point: it is projected onto the second and the parameter
        // clamped.
        t = Clamp01(f / e);
    } else {
        const float c = Dot(d1, r);
        if (e <= 1e-12f) {
            // Only the second segment is a point: it is projected onto the first and the parameter
            // clamped.
            s = Clamp01(-c / a);
        } else {
            const float b = Dot(d1, d2);
            const float denominator = a * e - b * b;
            // Parallel segments give a zero denominator, so s starts at 0 and the clamping of t
            // below moves it. For p (0,0)-(1,0) and q (2,1)-(3,1), b = 1 and c = f = -2, so t = -2
            // clamps to 0 and s becomes 1, giving closest points (1,0) and (2,1).
            s = denominator != 0.0f ? Clamp01((b * f - c * e) / denominator) : 0.0f;
            // t is the point on the second segment closest to the point at s on the first; when t
            // leaves 0..1 it is clamped and s is recomputed against that end.
            t = (b * s + f) / e;
            if (t < 0.0f) {
                t = 0.0f;
                s = Clamp01(-c / a);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = Clamp01((b - c) / a);
            }
        }
    }
    *f1 = s;
    *f2 = t;
}

// A side's material: the placed shape's, or the shape record's when it does not fit there.
int MaterialIdOf(const PhysicsShape2D& s) {
    // A placed material of 65535 falls back to the shape record's material.
    return int(s.placed && s.placed->material != 65535 ? s.placed->material : s.material);
}

// Linear and angular motion bound of one side of a contact.
void SideMotion(const Physics2DState* w, int32_t slot, float v[2], float* angular) {
    // Zeroed first so every early return reports a side with no motion.
    v[0] = v[1] = *angular = 0.0f;
    // Slots below -1 name movers: -2 is mover 0, -3 is mover 1 and so on. -1 and out-of-range
    // slots fall through to the body path, which rejects negative slots.
    if (slot < -1 && -2 - slot < w->mover_count) {
        const PhysicsShape2D& s = w->movers.shapes[-2 - slot];
        const Mover2D* m = static_cast<const Mover2D*>(s.mover);
        // A non-finite velocity leaves the linear bound at zero instead of spreading NaN into the
        // margin.
        if (std::isfinite(m->velocity[0]) && std::isfinite(m->velocity[1])) v[0] = m->velocity[0], v[1] = m->velocity[1];
        const float turn = fabsf(m->angular_velocity / 57.29578f);
        // Bounds the speed of the shape's farthest point: the centre's distance from the origin
        // plus the bound radius, times the turn rate in radians (57.29578 degrees per radian). A
        // centre at (3,4) with radius 1 turning at 90 gives (5 + 1) * 1.5708, about 9.42.
        if (std::isfinite(turn)) *angular = (sqrtf(s.center[0] * s.center[0] + s.center[1] * s.center[1]) + s.bound_radius) * turn;
        return;
    }
    const RigidStepState* step = w->step;
    if (slot < 0 || !step || !step->body_motion || slot >= step->body_motion_capacity) return;
    // Bodies need a step record with a motion array and a slot inside its capacity, otherwise the
    // side counts as still; the angular bound is angular speed times max_extent.
    const BodyMotion2D& m = step->body_motion[slot];
    v[0] = m.linear_velocity[0];
    v[1] = m.linear_velocity[1];
    *angular = fabsf(m.angular_velocity) * m.max_extent;
}

// The neighbour data is two extra points reached through more: more[0..1] belongs with the first
// end and more[2..3] with the second, as NeighbourRejects reads them.
bool SegmentWithNeighbours(const PlacedShape2D& s) { return s.count == 2 && s.more; }

void ApplyPlatformSides(const PhysicsShape2D& s, const float normal[2], Contact2D* c) {
    // Nothing changes without a platform, or when side friction and side bounce are both allowed.
    if (!s.has_platform || (s.platform_side_friction && s.platform_side_bounce) || !s.placed) return;
    float sine, cosine;
    SinCosDeg(s.placed->surface_angle, &sine, &cosine);
    // The surface direction at surface_angle is compared with the normal in either sign. Only
    // normals within the side arc, with |cos| at least platform_side_arc_cos, count as side
    // contacts and lose the friction or bounce the platform disallows.
    if (fabsf(cosine * normal[0] + sine * normal[1]) < s.platform_side_arc_cos) return;
    if (!s.platform_side_friction) c->friction = 0.0f;
    if (!s.platform_side_bounce) c->restitution = 0.0f;
}

void ApplySurface(const Physics2DState* w, const PhysicsShape2D& a, const PhysicsShape2D& b, Contact2D* c) {
    const PhysicsShape2D* e = nullptr;
    const PhysicsShape2D* o = nullptr;
    // A shape applies its surface only when its surface_mask has the bit for the other shape's
    // layer, taken modulo 32; when both qualify, a wins.
    if (a.has_surface && (uint32_t(a.surface_mask) >> (b.layer & 31) & 1u)) {
        e = &a, o = &b;
    } else if (b.has_surface && (uint32_t(b.surface_mask) >> (a.layer & 31) & 1u)) {
        e = &b, o = &a;
    } else {
        return;
    }
    c->surface_driven = 1;
    // The speed varies per pair and tick through EffectorVariation, scaled by
    // surface_speed_variation.
    const float u = EffectorVariation(o->entity, e->entity, w->tick_count);
    c->surface_speed = e->surface_effector_speed + u * e->surface_speed_variation;
    c->surface_force_scale = e->surface_effector_force_scale;
    // Mode 1 keeps the combined friction; otherwise friction is zeroed and the mode is 2 when
    // contact force is used and 0 when it is not.
    if (e->surface_use_friction) {
        c->surface_mode = 1;
    } else {
        c->friction = 0.0f;
        c->surface_mode = e->surface_use_contact_force ? 2 : 0;
    }
    if (!e->surface_use_bounce) c->restitution = 0.0f;
}

void CarryImpulses(ContactPoint2D* point, const ContactPoint2D old[2], int32_t old_count) {
    // Every point starts with zero impulses and zero totals. Only the per-step impulses of an old
    // point with the same id are copied, so a new feature starts from rest.
    point->normal_impulse = point->tangent_impulse = 0.0f;
    point->total_normal_impulse = point->total_tangent_impulse = 0.0f;
    for (int32_t k = 0; k < old_count && k < 2; k++) {
        if (old[k].id != point->id) continue;
        point->normal_impulse = old[k].normal_impulse;
        point->tangent_impulse = old[k].tangent_impulse;
        return;
    }
}

}  // namespace

int PolygonManifold(const PlacedShape2D& a, const PlacedShape2D& b, float m, float slop, Manifold2D* out) {
    out->point_count = 0;
    const float R = a.radius + b.radius;
    float normals_a[8][2], normals_b[8][2];
    const int32_t na = EdgeNormals(a, normals_a), nb = EdgeNormals(b, normals_b);
    int32_t ia, ib;
    // sa and sb are the largest separations of the other core along each side's edge normals, with
    // ia and ib the edges that give them.
    const float sa = MaxSeparationN(a, normals_a, na, b, &ia);
    const float sb = MaxSeparationN(b, normals_b, nb, a, &ib);
    // Apart on either axis by more than the rounded radii plus the margin means no contact; the
    // negated test also rejects NaN.
    if (!(sa - R <= m) || !(sb - R <= m)) return 0;
    // b becomes the reference shape only when its separation beats a's by more than a tenth of the
    // slop, so near-equal axes keep choosing a from step to step.
    const bool flip = sb > sa + 0.1f * slop;
    const PlacedShape2D& P = flip ? b : a;
    const PlacedShape2D& Q = flip ? a : b;
    const float (*nq)[2] = flip ? normals_a : normals_b;
    const int32_t n_p = flip ? nb : na, n_q = flip ? na : nb;
    const int32_t i1 = flip ? ib : ia, i2 = (i1 + 1) % n_p;
    const float rP = P.radius, rQ = Q.radius;
    const float* P1 = ShapeVertex(P, i1);
    const float* P2 = ShapeVertex(P, i2);
    const float e[2] = {P2[0] - P1[0], P2[1] - P1[1]};
    const float L = sqrtf(Dot(e, e));
    // A zero-length or NaN reference edge yields no contact.
    if (!(L > 0.0f)) return 0;
    const float t[2] = {e[0] / L, e[1] / L};
    // n is the right-hand perpendicular of the reference edge, the same convention as EdgeNormal.
    const float n[2] = {t[1], -t[0]};
    const float s = flip ? sb : sa;
    int32_t j1 = -1;
    float lowest = 0.0f;
    // The incident edge is the edge of Q whose normal is most opposed to n; zero normals of
    // degenerate edges are skipped.
    for (int32_t j = 0; j < n_q; j++) {
        if (nq[j][0] == 0.0f && nq[j][1] == 0.0f) continue;
        const float d = Dot(nq[j], n);
        if (j1 < 0 || d < lowest) j1 = j, lowest = d;
    }
    if (j1 < 0) return 0;
    const int32_t j2 = (j1 + 1) % n_q;
    float q1[2] = {ShapeVertex(Q, j1)[0], ShapeVertex(Q, j1)[1]};
    float q2[2] = {ShapeVertex(Q, j2)[0], ShapeVertex(Q, j2)[1]};
    // When flipped, sign turns n round so the manifold normal still points from a to b.
    const float sign = flip ? -1.0f : 1.0f;
    // Ids always list a's feature first, whatever the flip.
    auto id_of = [&](int32_t on_p, int32_t on_q) { return flip ? FeatureId(on_q, on_p) : FeatureId(on_p, on_q); };

    // When clearly separated, the closest features may be two corners. If both closest parameters
    // are segment ends, a single point is built along the line between those corners instead of
    // clipping.
    if (s > 0.1f * slop) {
        float f1, f2;
        ClosestSegmentParameters(P1, P2, q1, q2, &f1, &f2);
        if ((f1 == 0.0f || f1 == 1.0f) && (f2 == 0.0f || f2 == 1.0f)) {
            const float p1[2] = {P1[0] + f1 * e[0], P1[1] + f1 * e[1]};
            const float p2[2] = {q1[0] + f2 * (q2[0] - q1[0]), q1[1] + f2 * (q2[1] - q1[1])};
            const float dv[2] = {p2[0] - p1[0], p2[1] - p1[1]};
            const float d = sqrtf(Dot(dv, dv));
            if (!(d - R <= m)) return 0;
            float normal[2] = {n[0], n[1]};
            // Coincident corners keep the reference normal.
            if (d > 1e-9f) normal[0] = dv[0] / d, normal[1] = dv[1] / d;
            ManifoldPoint2D& point = out->points[0];
            // The point lies midway between the two rounded surfaces along the chosen normal.
            point.position[0] = ((p1[0] + rP * normal[0]) + (p2[0] - rQ * normal[0])) * 0.5f;
            point.position[1] = ((p1[1] + rP * normal[1]) + (p2[1] - rQ * normal[1])) * 0.5f;
            point.separation = d - R;
            // The id uses the vertex actually reached: the second end of an edge when its
            // parameter is 1.
            point.id = id_of(f1 == 1.0f ? i2 : i1, f2 == 1.0f ? j2 : j1);
            out->normal[0] = sign * normal[0];
            out->normal[1] = sign * normal[1];
            out->point_count = 1;
            return 1;
        }
    }

    // Clip the incident edge to the reference edge's extent.
    const float a0 = (q1[0] - P1[0]) * t[0] + (q1[1] - P1[1]) * t[1];
    // a0 (above) and b0 are the positions of the incident vertices along the reference edge
    // measured from P1; the edge itself covers 0..L.
    const float b0 = (q2[0] - P1[0]) * t[0] + (q2[1] - P1[1]) * t[1];
    auto towards = [](float v[2], const float to[2], float f) {
        v[0] = v[0] + f * (to[0] - v[0]);
        v[1] = v[1] + f * (to[1] - v[1]);
    };
    if (a0 < 0.0f) {
        if (b0 < 0.0f) return 0;
        // q1 lies before P1 and is moved to the crossing at 0. For a0 = -1 and b0 = 3 the factor
        // is 0.25, putting q1 at 0; if b0 also exceeds L, q2 is then pulled back by (b0 - L) / b0,
        // measured from the moved q1, which lands it at L.
        towards(q1, q2, a0 / (a0 - b0));
        if (b0 > L) towards(q2, q1, (b0 - L) / b0);
    } else if (b0 < 0.0f) {
        towards(q2, q1, b0 / (b0 - a0));
        if (a0 > L) towards(q1, q2, (a0 - L) / a0);
    } else {
        // Both vertices lie past the far end, so the edges do not face each other.
        if (a0 > L && b0 > L) return 0;
        if (a0 > L) {
            towards(q1, q2, (a0 - L) / (a0 - b0));
        } else if (b0 > L) {
            towards(q2, q1, (b0 - L) / (b0 - a0));
        }
    }
    const float* clipped[2] = {q1, q2};
    // The clipped first incident vertex is paired with the reference edge's far end and the second
    // with its near end.
    const uint32_t ids[2] = {id_of(i2, j1), id_of(i1, j2)};
    for (int k = 0; k < 2; k++) {
        const float* v = clipped[k];
        // d is the clipped vertex's distance from the reference edge's line along n; vertices
        // beyond R plus the margin are dropped, so zero to two points remain.
        const float d = (v[0] - P1[0]) * n[0] + (v[1] - P1[1]) * n[1];
        if (!(d - R <= m)) continue;
        ManifoldPoint2D& point = out->points[out->point_count++];
        // Midway between the point on P's surface (d - rP back along n) and the point on Q's
        // surface (rQ back along n).
        point.position[0] = ((v[0] - n[0] * (d - rP)) + (v[0] - n[0] * rQ)) * 0.5f;
        point.position[1] = ((v[1] - n[1] * (d - rP)) + (v[1] - n[1] * rQ)) * 0.5f;
        point.separation = d - R;
        point.id = ids[k];
    }
    out->normal[0] = sign * n[0];
    out->normal[1] = sign * n[1];
    // The normal is written even when every point was dropped.
    return out->point_count > 0;
}

// d is the cosine between the normal and the segment direction; the result is 1 only when the
// normal leans towards one end by more than 1e-4.
static int GhostDirection(const PlacedShape2D& s, const float nrm[2], float* d, float e[2], float* L) {
    e[0] = s.points[1][0] - s.points[0][0];
    e[1] = s.points[1][1] - s.points[0][1];
    *L = sqrtf(Dot(e, e));
    if (!(*L > 1e-12f)) return 0;
    *d = Dot(nrm, e) / *L;
    return fabsf(*d) > 1e-4f;
}

static int NeighbourRejects(const PlacedShape2D& s, const float nrm[2], float d) {
    // A positive d leans towards the second end, so that end and its neighbour at more + 2 are
    // tested; otherwise the first end and more.
    const float* end = d > 0.0f ? s.points[1] : s.points[0];
    const float* neighbour = d > 0.0f ? s.more + 2 : s.more;
    const float g[2] = {neighbour[0] - end[0], neighbour[1] - end[1]};
    const float length = sqrtf(Dot(g, g));
    if (!(length > 1e-12f)) return 0;
    // Rejects when the direction from the end to its neighbour leans along the normal by more than
    // 1e-4, that is, the neighbour lies on the normal's side.
    return Dot(g, nrm) / length > 1e-4f;
}

int EdgeGhostRejectsAt(const PlacedShape2D& s, const float nrm[2], const Manifold2D& manifold, float tolerance) {
    float d, e[2], L;
    if (!SegmentWithNeighbours(s) || !GhostDirection(s, nrm, &d, e, &L)) return 0;
    for (int32_t k = 0; k < manifold.point_count; k++) {
        const float* p = manifold.points[k].position;
        // along is the point's projection onto the segment measured from the first end, where 0..L
        // is the segment.
        const float along = ((p[0] - s.points[0][0]) * e[0] + (p[1] - s.points[0][1]) * e[1]) / L;
        // Every point must lie within tolerance of the end the normal leans towards, otherwise the
        // contact is kept. With L = 4, tolerance 0.02 and d > 0, a point at 3.99 passes and one at
        // 3.5 keeps the contact.
        if (d > 0.0f ? !(along >= L - tolerance) : !(along <= tolerance)) return 0;
    }
    return NeighbourRejects(s, nrm, d);
}

int EdgeGhostRejects(const PlacedShape2D& s, const float nrm[2]) {
    float d, e[2], L;
    if (!SegmentWithNeighbours(s) || !GhostDirection(s, nrm, &d, e, &L)) return 0;
    return NeighbourRejects(s, nrm, d);
}

int PolyInternalRejects(const PlacedShape2D& s, uint8_t bits, const float nrm[2]) {
    const int32_t n = s.count;
    // Each bit marks one edge by index, so only polygons of 3 to 8 vertices are tested.
    if (bits == 0 || n <= 2 || n > 8) return 0;
    int32_t g = 0;
    float most = Dot(ShapeVertex(s, 0), nrm);
    // g becomes the vertex farthest along the normal; the first such vertex wins ties.
    for (int32_t k = 1; k < n; k++) {
        const float p = Dot(ShapeVertex(s, k), nrm);
        if (p > most) most = p, g = k;
    }
    // The two edges meeting at g are edge g, from g to g + 1, and edge l, from g - 1 to g.
    const int32_t l = (g + n - 1) % n;
    auto unit_normal = [&](int32_t i, float out[2]) {
        const float* a = ShapeVertex(s, i);
        const float* b = ShapeVertex(s, (i + 1) % n);
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float length = sqrtf(dx * dx + dy * dy);
        out[0] = out[1] = 0.0f;
        if (length > 1e-12f) out[0] = dy / length, out[1] = -dx / length;
    };
    float ng[2], nl[2];
    unit_normal(g, ng);
    unit_normal(l, nl);
    const float kg = Dot(ng, nrm), kl = Dot(nl, nrm);
    const bool bit_g = (bits >> g) & 1u, bit_l = (bits >> l) & 1u;
    // A normal matching an edge's own normal to within 1e-6 is decided by that edge's bit alone.
    if (kg >= 0.999999f) return bit_g;
    if (kl >= 0.999999f) return bit_l;
    // Otherwise the contact is dropped when either shared edge at g faces the normal by more than
    // 1e-4.
    return (bit_g && kg > 1e-4f) || (bit_l && kl > 1e-4f);
}

void CombineMaterials(const Physics2DState* w, const PhysicsShape2D& a, const PhysicsShape2D& b, float* friction,
                      float* restitution) {
    CombineMaterialIds(w, MaterialIdOf(a), MaterialIdOf(b), friction, restitution);
}

void NarrowOne(Physics2DState* w, Contact2D* c, float dt) {
    // Saves last step's touching flag before clearing it.
    c->was_touching = c->touching;
    c->touching = 0;
    const uint8_t fresh = c->fresh;
    const int32_t old_count = c->point_count;
    // The old points are copied before points and point_count are overwritten, so CarryImpulses
    // can still match them by id.
    const ContactPoint2D old[2] = {c->points[0], c->points[1]};
    c->point_count = 0;

    const PhysicsShape2D* sa = ShapeOfIndex(w, c->shape_a);
    const PhysicsShape2D* sb = ShapeOfIndex(w, c->shape_b);
    const PlacedShape2D* A = sa ? sa->placed : nullptr;
    const PlacedShape2D* B = sb ? sb->placed : nullptr;

    float va[2], vb[2], wa, wb;
    SideMotion(w, c->body_a, va, &wa);
    SideMotion(w, c->body_b, vb, &wb);
    const float dv[2] = {va[0] - vb[0], va[1] - vb[1]};
    // The speculative margin covers the relative linear speed plus both rotation bounds over the
    // step, plus four slops. Relative speed 2, wa = 1, wb = 0 and dt = 0.02 give 0.06 + 4 * slop.
    const float m = (sqrtf(Dot(dv, dv)) + wa + wb) * dt + 4.0f * w->linear_slop;

    Manifold2D manifold{};
    // Up is the normal if nothing collides; c->normal keeps its old value in that case.
    manifold.normal[1] = 1.0f;
    // The comparisons treat bounds as min x, min y, max x, max y, and the box test is widened by
    // the margin on every side.
    if (A && B && A->count > 0 && B->count > 0 && B->bounds[2] > A->bounds[0] - m && B->bounds[0] < A->bounds[2] + m &&
        B->bounds[3] > A->bounds[1] - m && B->bounds[1] < A->bounds[3] + m) {
        if (B->count == 1) {
            // CollidePoint's normal points from the shape towards the point, here from A to B.
            CollidePoint(*A, B->points[0], B->radius, m, &manifold);
        } else if (A->count == 1) {
            if (CollidePoint(*B, A->points[0], A->radius, m, &manifold)) {
                // With A as the point the normal came out from B to A, so it is negated.
                manifold.normal[0] = -manifold.normal[0];
                manifold.normal[1] = -manifold.normal[1];
            }
        } else {
            PolygonManifold(*A, *B, m, w->linear_slop, &manifold);
        }
        const float tolerance = 2.0f * w->linear_slop;
        const float flipped[2] = {-manifold.normal[0], -manifold.normal[1]};
        // Each side's ghost test gets the normal pointing away from it, towards the other shape.
        if (manifold.point_count > 0 && (EdgeGhostRejectsAt(*A, manifold.normal, manifold, tolerance) ||
                                         EdgeGhostRejectsAt(*B, flipped, manifold, tolerance)))
            manifold.point_count = 0;
        // Shared-edge filtering runs only when the world reports shared edges.
        if (manifold.point_count > 0 && w->shared_edges_present &&
            (PolyInternalRejects(*A, sa->piece_flags, manifold.normal) ||
             PolyInternalRejects(*B, sb->piece_flags, flipped)))
            manifold.point_count = 0;
    }
    if (manifold.point_count > 0) {
        c->normal[0] = manifold.normal[0];
        c->normal[1] = manifold.normal[1];
    }
    c->point_count = manifold.point_count;

    // Defaults stand when either shape cannot be found.
    c->friction = 0.4f;
    c->restitution = 0.0f;
    if (sa && sb) {
        CombineMaterials(w, *sa, *sb, &c->friction, &c->restitution);
        if (w->has_platforms) {
            // The platform rules see c->normal, which is last step's normal when this step found
            // no points.
            ApplyPlatformSides(*sa, c->normal, c);
            ApplyPlatformSides(*sb, c->normal, c);
        }
    }
    // Cleared each step so surface data stands only when ApplySurface sets it again.
    c->surface_driven = 0;
    if (sa && sb && w->has_surface_effectors) ApplySurface(w, *sa, *sb, c);

    // The smallest separation over the new points goes to the one-way test.
    float smallest = 3.4e38f;
    for (int32_t k = 0; k < manifold.point_count; k++) {
        ContactPoint2D& point = c->points[k];
        point.position[0] = manifold.points[k].position[0];
        point.position[1] = manifold.points[k].position[1];
        point.separation = manifold.points[k].separation;
        point.id = manifold.points[k].id;
        CarryImpulses(&point, old, old_count);
        smallest = fminf(smallest, point.separation);
    }

    const bool one_way = A && B && (A->one_way || B->one_way);
    // The one-way decision is made only for a fresh contact, or one that had no points last step
    // and is not disabled; any other one-way pair with points keeps its disabled value.
    if (manifold.point_count == 0 || !one_way) {
        c->disabled = 0;
    } else if (fresh || (old_count == 0 && !c->disabled)) {
        c->disabled = uint8_t(OneWayPassSide(w, c, 0, smallest) || OneWayPassSide(w, c, 1, smallest));
    }
    // The fresh flag is used once, on the contact's first refresh.
    c->fresh = 0;
}
