// The scalar soft contact constraint: prepare, warm start, solve and relax,
// restitution and store.

#include "physics2d/solver/contact_solver.h"

#include <cmath>

#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/mover/mover_bodies.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"

// Every entry is zero but the pair {1, 0}: a side using it has no inverse mass, so Apply never
// changes it, and Rotate treats it as no turn.
const SolverBody2D kStill = {{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}, {1.0f, 0.0f}, 0.0f, 0.0f, 0.0f};

// A hertz of zero, below zero or NaN gives rigid behaviour: no bias rate, full mass, no impulse
// scale. Example: 30 Hz, damping 10, h = 1/60: omega = 188.50, a1 = 23.142, bias rate 8.145, a2 =
// 72.70, mass scale 0.9864, impulse scale 0.01357.
ContactSoftness SoftnessOf(float hertz, float damping, float h) {
    if (!(hertz > 0.0f)) return {0.0f, 1.0f, 0.0f};
    const float omega = 6.2831855f * hertz;
    const float a1 = 2.0f * damping + h * omega;
    const float a2 = h * omega * a1;
    const float a3 = 1.0f / (1.0f + a2);
    return {omega / a1, a2 * a3, a3};
}

namespace {

float Cross(const float r[2], const float v[2]) { return r[0] * v[1] - r[1] * v[0]; }

// A side of a constraint: the solver body itself, or a private copy whose
// changes are discarded (no solver body, or a side the solver must not write).
struct Side {
    SolverBody2D copy;
    // body may point at this object's own copy, so a Side must not be copied or moved once built.
    // An out-of-range row gets kStill; a side not written gets its values but its changes land in
    // the copy.
    SolverBody2D* body;
    Side(RigidStepState* step, int32_t row, uint8_t writes) {
        if (row >= 0 && row < step->solver_body_count) {
            copy = step->solver_bodies[row];
            body = writes ? &step->solver_bodies[row] : &copy;
        } else {
            copy = kStill;
            body = &copy;
        }
    }
};

// Velocity of the point at offset r: v plus ω × r, which in 2D is (-ω r_y, ω r_x).
void PointVelocity(const SolverBody2D& b, const float r[2], float out[2]) {
    out[0] = b.linear_velocity[0] - b.angular_velocity * r[1];
    out[1] = b.linear_velocity[1] + b.angular_velocity * r[0];
}

// Velocity of b's anchor less a's; its normal part is negative while the points approach, since a
// positive normal impulse pushes b along n and a against it.
void RelativeVelocity(const SolverBody2D& a, const SolverBody2D& b, const ContactConstraintPoint2D& p,
                      float dv[2]) {
    float va[2], vb[2];
    PointVelocity(a, p.anchor_a, va);
    PointVelocity(b, p.anchor_b, vb);
    dv[0] = vb[0] - va[0];
    dv[1] = vb[1] - va[1];
}

// Equal and opposite: a takes -impulse and b +impulse, each axis scaled by its own inverse mass
// and the turn by the inverse inertia times r × impulse.
void Apply(SolverBody2D* a, SolverBody2D* b, const ContactConstraintPoint2D& p, const float impulse[2]) {
    a->linear_velocity[0] -= a->inv_mass_x * impulse[0];
    a->linear_velocity[1] -= a->inv_mass_y * impulse[1];
    a->angular_velocity -= a->inv_inertia * Cross(p.anchor_a, impulse);
    b->linear_velocity[0] += b->inv_mass_x * impulse[0];
    b->linear_velocity[1] += b->inv_mass_y * impulse[1];
    b->angular_velocity += b->inv_inertia * Cross(p.anchor_b, impulse);
}

// The inverse of the inverse mass felt along d. With two bodies of inverse mass 1 per axis, no
// inertia and d = (1, 0), k = 2 and the mass is 0.5. A k of zero, as between two immovable sides,
// gives 0, so impulses stay zero instead of infinite.
float EffectiveMass(const SolverBody2D& a, const SolverBody2D& b, const float ra[2], const float rb[2],
                    const float d[2]) {
    const float ca = Cross(ra, d), cb = Cross(rb, d);
    const float k = a.inv_mass_x * d[0] * d[0] + a.inv_mass_y * d[1] * d[1] + b.inv_mass_x * d[0] * d[0] +
                    b.inv_mass_y * d[1] * d[1] + a.inv_inertia * ca * ca + b.inv_inertia * cb * cb;
    return k > 0.0f ? 1.0f / k : 0.0f;
}

// The radius around the core of a contact's shape; 0 where the side has no placed shape.
float RadiusOf(const Physics2DState* w, uint32_t shape) {
    const PhysicsShape2D* s = ShapeOfIndex(w, shape);
    return s && s->placed && s->placed->radius > 0.0f ? s->placed->radius : 0.0f;
}

// All three inverse terms must be zero; a body free on one axis is not immovable.
bool Immovable(const SolverBody2D& b) { return b.inv_mass_x == 0.0f && b.inv_mass_y == 0.0f && b.inv_inertia == 0.0f; }

// Zero when the slot is out of range or there is no centre table.
void CentreOf(const RigidStepState* step, int32_t slot, float out[2]) {
    out[0] = out[1] = 0.0f;
    if (slot >= 0 && slot < step->body_count && step->body_start_center) {
        out[0] = step->body_start_center[slot][0];
        out[1] = step->body_start_center[slot][1];
    }
}

}  // namespace

// Anchors are measured from each body's centre at the start of the step, taking the mover's centre
// where MoverCentre supplies one; the returned pointer is the table entry that was read.
Contact2D* PrepOne(Physics2DState* w, const ContactRef2D* ref, ContactConstraint2D* c) {
    RigidStepState* step = w->step;
    Contact2D* contact = &step->contact_table.contacts[ref->contact];
    c->solver_a = ref->solver_a;
    c->solver_b = ref->solver_b;
    c->contact = ref->contact;
    c->writes_a = ref->writes_a;
    c->writes_b = ref->writes_b;
    c->normal[0] = contact->normal[0];
    c->normal[1] = contact->normal[1];
    c->friction = contact->friction;
    c->restitution = contact->restitution;
    c->point_count = contact->point_count > 2 ? 2 : contact->point_count;
    c->surface_driven = contact->surface_driven;
    c->surface_mode = contact->surface_mode;
    c->surface_speed = contact->surface_driven ? contact->surface_speed : 0.0f;
    c->surface_force_scale = contact->surface_driven ? contact->surface_force_scale : 0.0f;
    c->normal_impulse_limit = MoverPushLimit(w, ref, c->point_count);
    c->radius_a = RadiusOf(w, contact->shape_a);
    c->radius_b = RadiusOf(w, contact->shape_b);
    const SolverBody2D& a = ref->solver_a >= 0 ? step->solver_bodies[ref->solver_a] : kStill;
    const SolverBody2D& b = ref->solver_b >= 0 ? step->solver_bodies[ref->solver_b] : kStill;
    // One immovable side is enough to pick the static softness in SolveOne and in the lanes.
    c->static_side = Immovable(a) || Immovable(b);
    float centre_a[2], centre_b[2];
    if (!MoverCentre(w, ref->body_a, centre_a)) CentreOf(step, ref->body_a, centre_a);
    if (!MoverCentre(w, ref->body_b, centre_b)) CentreOf(step, ref->body_b, centre_b);
    const float* n = c->normal;
    // The tangent is the normal turned a quarter clockwise: n = (0, 1) gives t = (1, 0).
    const float t[2] = {n[1], -n[0]};
    for (int32_t i = 0; i < c->point_count; i++) {
        const ContactPoint2D& cp = contact->points[i];
        ContactConstraintPoint2D& p = c->points[i];
        p.anchor_a[0] = cp.position[0] - centre_a[0];
        p.anchor_a[1] = cp.position[1] - centre_a[1];
        p.anchor_b[0] = cp.position[0] - centre_b[0];
        p.anchor_b[1] = cp.position[1] - centre_b[1];
        const float d[2] = {p.anchor_b[0] - p.anchor_a[0], p.anchor_b[1] - p.anchor_a[1]};
        // The separation less the anchors' present gap along n, so SolveOne, adding the gap back
        // as bodies move, recovers cp.separation before any motion. Example: gap (0.02, 0), n =
        // (1, 0) and separation -0.01 give -0.03.
        p.base_separation = cp.separation - (d[0] * n[0] + d[1] * n[1]);
        p.normal_mass = EffectiveMass(a, b, p.anchor_a, p.anchor_b, n);
        p.tangent_mass = EffectiveMass(a, b, p.anchor_a, p.anchor_b, t);
        // The stored impulses seed the accumulated ones for the warm start.
        p.normal_impulse = cp.normal_impulse;
        p.tangent_impulse = cp.tangent_impulse;
        p.max_normal_impulse = 0.0f;
        p.total_normal_impulse = p.total_tangent_impulse = 0.0f;
        float dv[2];
        RelativeVelocity(a, b, p, dv);
        p.relative_velocity = dv[0] * n[0] + dv[1] * n[1];
        if (i == 0 && step->any_event_wanted) {
            contact->relative_velocity[0] = dv[0];
            contact->relative_velocity[1] = dv[1];
        }
    }
    return contact;
}

// Prepares the overflow colour only: k counts from contact_colour_start[24], and each constraint
// lands at the same position p in overflow_constraints.
void PrepJob_Run(void* job, int32_t first, int32_t end, int32_t) {
    Physics2DState* w = static_cast<PrepJob*>(job)->world;
    RigidStepState* step = w->step;
    for (int32_t k = first; k < end; k++) {
        const int32_t p = step->contact_colour_start[24] + k;
        PrepOne(w, &step->contact_refs[step->contact_order[p]], &step->overflow_constraints[p]);
    }
}

void WarmStartOne(RigidStepState* step, const ContactConstraint2D* c) {
    Side a(step, c->solver_a, c->writes_a), b(step, c->solver_b, c->writes_b);
    const float* n = c->normal;
    const float t[2] = {n[1], -n[0]};
    for (int32_t i = 0; i < c->point_count; i++) {
        const ContactConstraintPoint2D& p = c->points[i];
        const float impulse[2] = {p.normal_impulse * n[0] + p.tangent_impulse * t[0],
                                  p.normal_impulse * n[1] + p.tangent_impulse * t[1]};
        Apply(a.body, b.body, p, impulse);
    }
}

static void Rotate(const float q[2], const float r[2], float out[2]) {
    out[0] = q[0] * r[0] - q[1] * r[1];
    out[1] = q[1] * r[0] + q[0] * r[1];
}

// The normal pass covers all points before the friction pass, so each friction bound uses the
// normal impulse just updated.
void SolveOne(RigidStepState* step, ContactConstraint2D* c, const SolverContext2D* x, int use_bias) {
    Side a(step, c->solver_a, c->writes_a), b(step, c->solver_b, c->writes_b);
    SolverBody2D* A = a.body;
    SolverBody2D* B = b.body;
    const ContactSoftness& soft = c->static_side ? x->static_softness : x->contact_softness;
    const float* n = c->normal;
    const float t[2] = {n[1], -n[0]};
    for (int32_t i = 0; i < c->point_count; i++) {
        ContactConstraintPoint2D& p = c->points[i];
        float qa[2], qb[2];
        Rotate(A->delta_rotation, p.anchor_a, qa);
        Rotate(B->delta_rotation, p.anchor_b, qb);
        const float d[2] = {(B->delta_position[0] - A->delta_position[0]) + (qb[0] - qa[0]),
                            (B->delta_position[1] - A->delta_position[1]) + (qb[1] - qa[1])};
        // The anchors turn whole with their bodies, but a side's radius stays
        // along the normal: take back what turning it would have added.
        const float rounding =
            c->radius_a * (A->delta_rotation[0] - 1.0f) + c->radius_b * (B->delta_rotation[0] - 1.0f);
        // The rounding term shrinks as a side turns: radius 0.5 turned 60 degrees gives 0.5 * (0.5
        // - 1) = -0.25.
        const float s = (d[0] * n[0] + d[1] * n[1] + p.base_separation) + rounding;
        float bias = 0.0f, mass_scale = 1.0f, impulse_scale = 0.0f;
        // A gap lets the approach speed close it in exactly one step (bias s / h), unsoftened. An
        // overlap gets a soft push only with use_bias, capped at push_speed: bias rate 8.145 and s
        // = -0.01 give -0.0815. In relax passes the bias is zero and the mass unscaled.
        if (s > 0.0f) {
            bias = s * x->inv_h;
        } else if (use_bias) {
            bias = fmaxf(soft.bias_rate * s, -x->push_speed);
            mass_scale = soft.mass_scale;
            impulse_scale = soft.impulse_scale;
        }
        float dv[2];
        RelativeVelocity(*A, *B, p, dv);
        const float vn = dv[0] * n[0] + dv[1] * n[1];
        const float impulse = -p.normal_mass * mass_scale * (vn + bias) - impulse_scale * p.normal_impulse;
        // The accumulated impulse stays between 0 and normal_impulse_limit; only the change is
        // applied, and max_normal_impulse keeps the largest single increase, which RestituteOne
        // requires to be non-zero.
        const float updated = fminf(fmaxf(p.normal_impulse + impulse, 0.0f), c->normal_impulse_limit);
        const float delta = updated - p.normal_impulse;
        p.normal_impulse = updated;
        p.max_normal_impulse = fmaxf(p.max_normal_impulse, delta);
        const float P[2] = {delta * n[0], delta * n[1]};
        Apply(A, B, p, P);
    }
    for (int32_t i = 0; i < c->point_count; i++) {
        ContactConstraintPoint2D& p = c->points[i];
        float dv[2];
        RelativeVelocity(*A, *B, p, dv);
        const float vt = dv[0] * t[0] + dv[1] * t[1];
        float impulse, bound;
        if (!c->surface_driven) {
            impulse = -p.tangent_mass * vt;
            bound = c->friction * p.normal_impulse;
        } else {
            // A surface drive aims the tangent speed at surface_speed; mode 1 bounds it like
            // friction, mode 2 by the normal impulse, any other mode by 3.4e38, which in practice
            // means no bound.
            impulse = -p.tangent_mass * (vt - c->surface_speed) * c->surface_force_scale;
            bound = c->surface_mode == 1 ? c->friction * p.normal_impulse
                    : c->surface_mode == 2 ? p.normal_impulse
                                            : 3.4e38f;
        }
        const float updated = fminf(fmaxf(p.tangent_impulse + impulse, -bound), bound);
        const float delta = updated - p.tangent_impulse;
        p.tangent_impulse = updated;
        const float P[2] = {delta * t[0], delta * t[1]};
        Apply(A, B, p, P);
    }
    // Totals gather only in relax passes, one addition per pass.
    if (!use_bias && x->totals) {
        for (int32_t i = 0; i < c->point_count; i++) {
            c->points[i].total_normal_impulse += c->points[i].normal_impulse;
            c->points[i].total_tangent_impulse += c->points[i].tangent_impulse;
        }
    }
}

void RestituteOne(RigidStepState* step, ContactConstraint2D* c, const SolverContext2D* x) {
    if (c->restitution == 0.0f) return;
    Side a(step, c->solver_a, c->writes_a), b(step, c->solver_b, c->writes_b);
    const float* n = c->normal;
    for (int32_t i = 0; i < c->point_count; i++) {
        ContactConstraintPoint2D& p = c->points[i];
        // Only points that approached at prepare time at bounce_threshold or faster (NaN fails the
        // test) and took some normal impulse bounce.
        if (!(p.relative_velocity <= -x->bounce_threshold) || p.max_normal_impulse == 0.0f) continue;
        float dv[2];
        RelativeVelocity(*a.body, *b.body, p, dv);
        const float vn = dv[0] * n[0] + dv[1] * n[1];
        // Drives the normal speed to -restitution times the prepared one: -4 with restitution 0.5
        // aims at 2.
        const float impulse = -p.normal_mass * (vn + c->restitution * p.relative_velocity);
        const float updated = fminf(fmaxf(p.normal_impulse + impulse, 0.0f), c->normal_impulse_limit);
        const float delta = updated - p.normal_impulse;
        p.normal_impulse = updated;
        p.max_normal_impulse = fmaxf(p.max_normal_impulse, delta);
        p.total_normal_impulse += delta;
        const float P[2] = {delta * n[0], delta * n[1]};
        Apply(a.body, b.body, p, P);
    }
}

// Writes the accumulated impulses back to the contact, where PrepOne reads them to warm start.
void StoreOne(RigidStepState* step, const ContactConstraint2D* c, float linear_slop, int totals) {
    Contact2D& contact = step->contact_table.contacts[c->contact];
    bool touching = false;
    for (int32_t i = 0; i < c->point_count; i++) {
        const ContactConstraintPoint2D& p = c->points[i];
        ContactPoint2D& cp = contact.points[i];
        cp.normal_impulse = p.normal_impulse;
        cp.tangent_impulse = p.tangent_impulse;
        if (totals) {
            cp.total_normal_impulse = p.total_normal_impulse;
            cp.total_tangent_impulse = p.total_tangent_impulse;
        }
        const float pushed = totals ? p.total_normal_impulse : p.normal_impulse;
        // A point counts as touching with a positive normal impulse (its step total when totals is
        // set) or a separation within linear_slop.
        touching = touching || pushed > 0.0f || cp.separation <= linear_slop;
    }
    contact.touching = touching;
}
