// Warm start and soft velocity solve of one joint row per call, for all nine
// kinds. Every constraint computes an impulse from its velocity error, a
// bias from its position error and the row's soft terms, accumulates it in
// the row (clamped where the kind has limits) and applies the change to the
// two solver bodies. A side the row must not write is a private copy.

#include <cmath>

#include "physics2d/bodies/step_record.h"
#include "physics2d/joints/joint_step.h"
#include "physics2d/joints/joints.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/solver/contact_solver.h"

namespace {

// Runs the velocity phase of the joint solver over solver bodies whose positions are tracked as
// deltas from the start of the step. JointWarmStart reapplies a row's accumulated impulses before
// the iterations, and JointSolve then dispatches each row by kind. Every routine first takes its
// two sides through TakeSides, then updates the accumulated impulses kept in the JointRow, which
// JointsFinish later reads. use_bias chooses whether position error feeds the update with the
// row's soft terms or the velocity is solved rigidly. Slider and wheel rows share the frame built
// by AxisFrameOf, and hinge and fixed rows share JointPoint for the anchor constraint.
constexpr float kDegrees = 57.29578f;
// Terms picked whenever a constraint runs without bias and without a spring.
constexpr ContactSoftness kRigid = {0.0f, 1.0f, 0.0f};

float Cross(const float a[2], const float b[2]) { return a[0] * b[1] - a[1] * b[0]; }
float Dot(const float a[2], const float b[2]) { return a[0] * b[0] + a[1] * b[1]; }

// v turned by the rotation q (cosine, sine).
void Turn(const float q[2], const float v[2], float out[2]) {
    // Complex multiplication by (cos, sin): q = (0, 1) turns (1, 0) into (0, 1).
    const float x = q[0] * v[0] - q[1] * v[1], y = q[1] * v[0] + q[0] * v[1];
    out[0] = x, out[1] = y;
}

// Velocity of a body's point at arm r: v + w x r.
void PointVelocity(const SolverBody2D* b, const float r[2], float out[2]) {
    // In 2D, w x r is (-w r[1], w r[0]); w = 2 at r = (0, 1) adds (-2, 0).
    out[0] = b->linear_velocity[0] - b->angular_velocity * r[1];
    out[1] = b->linear_velocity[1] + b->angular_velocity * r[0];
}

// A limit or motor bound that is not positive (or NaN) counts as 0.
float NonNegative(float v) { return v > 0.0f ? v : 0.0f; }
float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// Scales an accumulated pair down to `limit` when it is longer.
void LimitLength(float v[2], float limit) {
    // Squares are compared so the root is taken only when scaling is needed. (3, 4) with limit 2.5
    // becomes (1.5, 2), and limit 0 zeroes any nonzero pair.
    const float length2 = v[0] * v[0] + v[1] * v[1];
    if (length2 > limit * limit) {
        const float s = limit / sqrtf(length2);
        v[0] *= s, v[1] *= s;
    }
}

// a and b may point at copy_a and copy_b inside the same struct, so a Sides value must stay where
// it was filled.
struct Sides {
    SolverBody2D* a;
    SolverBody2D* b;
    SolverBody2D copy_a, copy_b;
};

// A side the row writes is used in place and needs a valid solver index. Otherwise the side is a
// copy, or kStill for a negative index, and whatever the solve does to it is dropped on return.
void TakeSides(RigidStepState* step, const JointRow& row, Sides* s) {
    if (row.write_a) {
        s->a = &step->solver_bodies[row.solver_a];
    } else {
        s->copy_a = row.solver_a >= 0 ? step->solver_bodies[row.solver_a] : kStill;
        s->a = &s->copy_a;
    }
    if (row.write_b) {
        s->b = &step->solver_bodies[row.solver_b];
    } else {
        s->copy_b = row.solver_b >= 0 ? step->solver_bodies[row.solver_b] : kStill;
        s->b = &s->copy_b;
    }
}

// Applies the impulse P at the arms: A takes -P, B takes +P.
void ApplyPair(SolverBody2D* A, SolverBody2D* B, const float ra[2], const float rb[2], const float P[2]) {
    // Linear response uses separate x and y inverse masses, so an axis with zero inverse mass does
    // not move.
    A->linear_velocity[0] -= A->inv_mass_x * P[0];
    A->linear_velocity[1] -= A->inv_mass_y * P[1];
    A->angular_velocity -= A->inv_inertia * Cross(ra, P);
    B->linear_velocity[0] += B->inv_mass_x * P[0];
    B->linear_velocity[1] += B->inv_mass_y * P[1];
    B->angular_velocity += B->inv_inertia * Cross(rb, P);
}

// The terms of a limit: ahead of it the bodies may close the gap within
// one sub-step; at or past it soft with bias, rigid without.
struct LimitTerms {
    float bias, mass_scale, impulse_scale;
};
LimitTerms LimitTermsOf(float error, float inv_h, const ContactSoftness& soft, int use_bias) {
    // Example: error 0.01 with inv_h 240 gives bias 2.4, so no positive impulse arises until the
    // bodies close faster than 2.4 per unit time.
    if (error > 0.0f) return {error * inv_h, 1.0f, 0.0f};
    if (use_bias) return {soft.bias_rate * error, soft.mass_scale, soft.impulse_scale};
    return {0.0f, 1.0f, 0.0f};
}

// The current relative angle error.
float AngleError(const JointRow& row, const SolverBody2D* A, const SolverBody2D* B) {
    // Angles come from the delta rotations as (cos, sin) pairs, so the result is in radians,
    // relative to the step start plus angle_offset, and it is not wrapped.
    return row.angle_offset + Atan2Rad(B->delta_rotation[1], B->delta_rotation[0]) -
           Atan2Rad(A->delta_rotation[1], A->delta_rotation[0]);
}

// Current anchor arms and, when asked for (two arcs), the relative angle error.
struct Arms {
    float ra[2], rb[2];
    float theta;
};
Arms ArmsOf(const JointRow& row, const SolverBody2D* A, const SolverBody2D* B, bool with_angle) {
    Arms m;
    // The stored arms r_a and r_b are turned by each body's rotation since the step began.
    Turn(A->delta_rotation, row.r_a, m.ra);
    Turn(B->delta_rotation, row.r_b, m.rb);
    m.theta = with_angle ? AngleError(row, A, B) : 0.0f;
    return m;
}

// The current separation of the anchors: (dpB - dpA) + delta_center + (RB - RA).
void Separation(const JointRow& row, const SolverBody2D* A, const SolverBody2D* B, const Arms& m, float out[2]) {
    // Zero when both anchors coincide.
    for (int k = 0; k < 2; k++)
        out[k] = B->delta_position[k] - A->delta_position[k] + row.delta_center[k] + m.rb[k] - m.ra[k];
}

// K^-1 v of the 2 x 2 point mass matrix at the arms; 0 when K is singular.
void SolvePointMass(const SolverBody2D* A, const SolverBody2D* B, const float ra[2], const float rb[2],
                    const float v[2], float out[2]) {
    // K uses per-axis inverse masses. When both sides are static every term is 0, det is 0 and the
    // returned impulse is 0.
    const float ia = A->inv_inertia, ib = B->inv_inertia;
    const float k11 = A->inv_mass_x + B->inv_mass_x + ia * ra[1] * ra[1] + ib * rb[1] * rb[1];
    const float k12 = -ia * ra[0] * ra[1] - ib * rb[0] * rb[1];
    const float k22 = A->inv_mass_y + B->inv_mass_y + ia * ra[0] * ra[0] + ib * rb[0] * rb[0];
    const float det = k11 * k22 - k12 * k12;
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    out[0] = inv * (k22 * v[0] - k12 * v[1]);
    out[1] = inv * (-k12 * v[0] + k11 * v[1]);
}

// Relative velocity of B's anchor against A's.
void RelativeVelocity(const SolverBody2D* A, const SolverBody2D* B, const float ra[2], const float rb[2], float out[2]) {
    float va[2], vb[2];
    PointVelocity(A, ra, va);
    PointVelocity(B, rb, vb);
    out[0] = vb[0] - va[0], out[1] = vb[1] - va[1];
}

void ApplyAngular(SolverBody2D* A, SolverBody2D* B, float delta) {
    // A takes -delta and B +delta, matching ApplyPair's signs.
    A->angular_velocity -= A->inv_inertia * delta;
    B->angular_velocity += B->inv_inertia * delta;
}

// A scalar soft update of an accumulated angular impulse (no clamp) with
// velocity error wB - wA.
void SoftAngle(JointRow& row, float* accumulated, SolverBody2D* A, SolverBody2D* B, float error,
               const ContactSoftness& terms) {
    const float cdot = B->angular_velocity - A->angular_velocity;
    // With mass_scale 1 and no bias or relaxation, axial_mass 2 and wB - wA = 0.5 give lambda =
    // -1, which brings the two spins together.
    const float lambda = -row.axial_mass * terms.mass_scale * (cdot + terms.bias_rate * error) -
                         terms.impulse_scale * *accumulated;
    *accumulated += lambda;
    ApplyAngular(A, B, lambda);
}

// Runs the motor, the lower limit, the upper limit and then the anchor point, each seeing the
// velocities the previous one left.
void SolveHinge(RigidStepState* step, JointRow& row, float h, float inv_h, int use_bias) {
    const HingeJoint2D* k = static_cast<const HingeJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    const Arms m = ArmsOf(row, A, B, k->use_limits != 0);
    if (k->use_motor) {
        // The motor torque is bounded by max torque times h, and motor_speed is divided by
        // kDegrees to radians per second. A max torque of 50 at h = 1/60 allows at most 0.833
        // accumulated.
        const float most = NonNegative(k->max_motor_torque) * h;
        const float lambda = -row.axial_mass * ((B->angular_velocity - A->angular_velocity) - k->motor_speed / kDegrees);
        const float old = row.motor_impulse;
        row.motor_impulse = Clamp(old + lambda, -most, most);
        ApplyAngular(A, B, row.motor_impulse - old);
    }
    if (k->use_limits) {
        // Limits given in either order work: lower 30 and upper -10 give lo = -10 and hi = 30
        // degrees, held here in radians.
        const float lo = (k->lower_angle < k->upper_angle ? k->lower_angle : k->upper_angle) / kDegrees;
        const float hi = (k->lower_angle < k->upper_angle ? k->upper_angle : k->lower_angle) / kDegrees;
        {
            const LimitTerms t = LimitTermsOf(m.theta - lo, inv_h, row.joint_soft, use_bias);
            const float cdot = B->angular_velocity - A->angular_velocity;
            // The lower limit's impulse stays non-negative and raises B's spin relative to A's.
            const float lambda = -row.axial_mass * t.mass_scale * (cdot + t.bias) - t.impulse_scale * row.lower_impulse;
            const float old = row.lower_impulse;
            row.lower_impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
            ApplyAngular(A, B, row.lower_impulse - old);
        }
        {
            const LimitTerms t = LimitTermsOf(hi - m.theta, inv_h, row.joint_soft, use_bias);
            // The upper limit measures velocity as A minus B and applies old minus new, so its
            // non-negative impulse slows B relative to A.
            const float cdot = A->angular_velocity - B->angular_velocity;
            const float lambda = -row.axial_mass * t.mass_scale * (cdot + t.bias) - t.impulse_scale * row.upper_impulse;
            const float old = row.upper_impulse;
            row.upper_impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
            ApplyAngular(A, B, old - row.upper_impulse);
        }
    }
    // The point constraint gets the joint softness even when use_bias is 0; JointPoint then falls
    // back to rigid terms.
    JointPoint(&row, A, B, m.ra, m.rb, row.joint_soft, use_bias);
}

void SolveFixed(RigidStepState* step, JointRow& row, int use_bias) {
    Sides s;
    TakeSides(step, row, &s);
    // A spring makes the joint biased, with spring softness, even when use_bias is 0; otherwise it
    // uses joint softness with bias, or rigid terms without.
    const bool biased = row.spring_on || use_bias;
    const Arms m = ArmsOf(row, s.a, s.b, biased);
    const ContactSoftness terms = row.spring_on ? row.spring_soft : use_bias ? row.joint_soft : kRigid;
    // The angle and the point receive the same terms and bias flag, so both halves relax the same
    // way.
    SoftAngle(row, &row.angular_impulse, s.a, s.b, biased ? m.theta : 0.0f, terms);
    JointPoint(&row, s.a, s.b, m.ra, m.rb, terms, biased);
}

void SolveDistance(RigidStepState* step, JointRow& row, float inv_h, int use_bias) {
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    const Arms m = ArmsOf(row, A, B, false);
    float u[2];
    Separation(row, A, B, m, u);
    const float length = sqrtf(u[0] * u[0] + u[1] * u[1]);
    float n[2] = {1.0f, 0.0f};
    // Coincident anchors fall back to +x, so the solve still has a direction.
    if (length > 1e-9f) n[0] = u[0] / length, n[1] = u[1] / length;
    float vr[2];
    RelativeVelocity(A, B, m.ra, m.rb, vr);
    const float cdot = Dot(n, vr);
    // Only a distance joint with max_distance_only acts as a rope; springs hold their length both
    // ways.
    const bool slack_only =
        row.kind == JOINT_DISTANCE && static_cast<const DistanceJoint2D*>(row.component)->max_distance_only;
    if (slack_only) {
        // error is the length still allowed. At row.length 2 and length 1.5 it is 0.5, letting the
        // bodies separate at up to 0.5 * inv_h before the rope pulls.
        const LimitTerms t = LimitTermsOf(row.length - length, inv_h, row.joint_soft, use_bias);
        const float lambda = -row.axial_mass * t.mass_scale * (t.bias - cdot) - t.impulse_scale * row.upper_impulse;
        const float old = row.upper_impulse;
        row.upper_impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
        const float delta = row.upper_impulse - old;
        // The rope impulse only pulls: A moves toward B and B toward A.
        const float P[2] = {-delta * n[0], -delta * n[1]};
        ApplyPair(A, B, m.ra, m.rb, P);
        return;
    }
    const bool biased = row.spring_on || use_bias;
    const ContactSoftness terms = row.spring_on ? row.spring_soft : use_bias ? row.joint_soft : kRigid;
    // A stretched joint (length above row.length) gets a positive bias, so the impulse pulls the
    // anchors together; a compressed one pushes them apart.
    const float bias = biased ? terms.bias_rate * (length - row.length) : 0.0f;
    const float lambda = -row.axial_mass * terms.mass_scale * (cdot + bias) - terms.impulse_scale * row.axial_impulse;
    // Unlike the rope's, this accumulated impulse is not clamped and may change sign.
    row.axial_impulse += lambda;
    const float P[2] = {lambda * n[0], lambda * n[1]};
    ApplyPair(A, B, m.ra, m.rb, P);
}

// An axial change along the frame's axis: first takes -delta, second +delta.
void ApplyAxial(AxisFrame2D& f, float delta, const float axis[2], float lever1, float lever2) {
    SolverBody2D *F = f.first, *S = f.second;
    F->linear_velocity[0] -= F->inv_mass_x * delta * axis[0];
    F->linear_velocity[1] -= F->inv_mass_y * delta * axis[1];
    F->angular_velocity -= F->inv_inertia * lever1 * delta;
    S->linear_velocity[0] += S->inv_mass_x * delta * axis[0];
    S->linear_velocity[1] += S->inv_mass_y * delta * axis[1];
    S->angular_velocity += S->inv_inertia * lever2 * delta;
}

// Velocity error along an axis: axis . (v_second - v_first) + lever2 w_second - lever1 w_first.
float AxialVelocity(const AxisFrame2D& f, const float axis[2], float lever1, float lever2) {
    const float dv[2] = {f.second->linear_velocity[0] - f.first->linear_velocity[0],
                         f.second->linear_velocity[1] - f.first->linear_velocity[1]};
    return Dot(axis, dv) + lever2 * f.second->angular_velocity - lever1 * f.first->angular_velocity;
}

float AxialMassOf(const AxisFrame2D& f, const float axis[2], float lever1, float lever2) {
    const SolverBody2D *F = f.first, *S = f.second;
    const float k = (F->inv_mass_x + S->inv_mass_x) * axis[0] * axis[0] +
                    (F->inv_mass_y + S->inv_mass_y) * axis[1] * axis[1] + F->inv_inertia * lever1 * lever1 +
                    S->inv_inertia * lever2 * lever2;
    // 0 when nothing on either side can move along the axis, which makes every lambda that uses it
    // 0.
    return k > 0.0f ? 1.0f / k : 0.0f;
}

// Runs the motor, the lower and upper translation limits, and then the block for the across-axis
// direction and the angle. motor_speed is used as is, with no unit conversion.
void SolveSlider(RigidStepState* step, JointRow& row, float h, float inv_h, int use_bias) {
    const SliderJoint2D* k = static_cast<const SliderJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    AxisFrame2D f;
    AxisFrameOf(&row, s.a, s.b, &f);
    const float mass = AxialMassOf(f, f.a, f.a1, f.a2);
    if (k->use_motor) {
        // The force bound is max force times h; the motor has no softness terms.
        const float most = NonNegative(k->max_motor_force) * h;
        const float lambda = mass * (k->motor_speed - AxialVelocity(f, f.a, f.a1, f.a2));
        const float old = row.motor_impulse;
        row.motor_impulse = Clamp(old + lambda, -most, most);
        ApplyAxial(f, row.motor_impulse - old, f.a, f.a1, f.a2);
    }
    if (k->use_limits) {
        const float lo = k->lower_translation < k->upper_translation ? k->lower_translation : k->upper_translation;
        const float hi = k->lower_translation < k->upper_translation ? k->upper_translation : k->lower_translation;
        // x is the current translation along the axis; lo and hi are sorted as for the hinge.
        const float x = Dot(f.d, f.a);
        {
            const LimitTerms t = LimitTermsOf(x - lo, inv_h, row.joint_soft, use_bias);
            const float cdot = AxialVelocity(f, f.a, f.a1, f.a2);
            const float lambda = -mass * t.mass_scale * (cdot + t.bias) - t.impulse_scale * row.lower_impulse;
            const float old = row.lower_impulse;
            row.lower_impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
            ApplyAxial(f, row.lower_impulse - old, f.a, f.a1, f.a2);
        }
        {
            const LimitTerms t = LimitTermsOf(hi - x, inv_h, row.joint_soft, use_bias);
            const float cdot = AxialVelocity(f, f.a, f.a1, f.a2);
            // The upper limit uses (bias - cdot) and applies old minus new, so it resists travel
            // past hi.
            const float lambda = -mass * t.mass_scale * (t.bias - cdot) - t.impulse_scale * row.upper_impulse;
            const float old = row.upper_impulse;
            row.upper_impulse = old + lambda > 0.0f ? old + lambda : 0.0f;
            ApplyAxial(f, old - row.upper_impulse, f.a, f.a1, f.a2);
        }
    }
    // Across the axis and the angle as one block.
    SolverBody2D *A = s.a, *B = s.b;
    const ContactSoftness terms = use_bias ? row.joint_soft : kRigid;
    // The biased errors are the offset across the axis and the angle error; without bias both are
    // 0.
    const float e[2] = {use_bias ? Dot(f.d, f.p) : 0.0f, use_bias ? AngleError(row, A, B) : 0.0f};
    const float ia = A->inv_inertia, ib = B->inv_inertia;
    const float k11 = (A->inv_mass_x + B->inv_mass_x) * f.p[0] * f.p[0] + (A->inv_mass_y + B->inv_mass_y) * f.p[1] * f.p[1] +
                      ia * f.s1 * f.s1 + ib * f.s2 * f.s2;
    const float k12 = ia * f.s1 + ib * f.s2;
    // When neither side can turn, k22 becomes 1, so det stays k11 and the across part still
    // solves; the angular lambda is then multiplied by zero inertia and has no effect.
    const float k22 = ia + ib != 0.0f ? ia + ib : 1.0f;
    const float det = k11 * k22 - k12 * k12;
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    const float dv[2] = {B->linear_velocity[0] - A->linear_velocity[0], B->linear_velocity[1] - A->linear_velocity[1]};
    const float rhs[2] = {Dot(f.p, dv) + f.s2 * B->angular_velocity - f.s1 * A->angular_velocity + terms.bias_rate * e[0],
                          B->angular_velocity - A->angular_velocity + terms.bias_rate * e[1]};
    // The inverse of the 2 x 2 block applied to rhs, scaled by softness and relaxed by the stored
    // totals.
    const float lambda[2] = {-terms.mass_scale * inv * (k22 * rhs[0] - k12 * rhs[1]) - terms.impulse_scale * row.linear_impulse[0],
                             -terms.mass_scale * inv * (-k12 * rhs[0] + k11 * rhs[1]) - terms.impulse_scale * row.linear_impulse[1]};
    row.linear_impulse[0] += lambda[0];
    row.linear_impulse[1] += lambda[1];
    const float P[2] = {lambda[0] * f.p[0], lambda[0] * f.p[1]};
    A->linear_velocity[0] -= A->inv_mass_x * P[0];
    A->linear_velocity[1] -= A->inv_mass_y * P[1];
    // Each side's spin gets its across lever times lambda[0] plus the angular lambda[1].
    A->angular_velocity -= ia * (f.s1 * lambda[0] + lambda[1]);
    B->linear_velocity[0] += B->inv_mass_x * P[0];
    B->linear_velocity[1] += B->inv_mass_y * P[1];
    B->angular_velocity += ib * (f.s2 * lambda[0] + lambda[1]);
}

void SolveWheel(RigidStepState* step, JointRow& row, float h, int use_bias) {
    const WheelJoint2D* k = static_cast<const WheelJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    AxisFrame2D f;
    AxisFrameOf(&row, A, B, &f);  // first B, second A: the wheel moves along B's axis
    const float ia = A->inv_inertia, ib = B->inv_inertia;
    if (k->use_motor) {
        const float most = NonNegative(k->max_motor_torque) * h;
        const float sum = ia + ib;
        // The motor drives A minus B toward motor_speed in radians per second, with mass 1 / (ia +
        // ib); if neither side can turn it adds nothing.
        const float lambda =
            sum > 0.0f ? (k->motor_speed / kDegrees - (A->angular_velocity - B->angular_velocity)) / sum : 0.0f;
        const float old = row.motor_impulse;
        row.motor_impulse = Clamp(old + lambda, -most, most);
        const float delta = row.motor_impulse - old;
        // B, the frame's first body, takes -delta and A takes +delta, the same signs the warm
        // start uses for the wheel's spin.
        B->angular_velocity -= ib * delta;
        A->angular_velocity += ia * delta;
    }
    {
        // With a spring, the axial offset is pulled toward 0 with spring softness; without one, it
        // is held the same way as the across direction.
        const bool biased = row.spring_on || use_bias;
        const ContactSoftness terms = row.spring_on ? row.spring_soft : use_bias ? row.joint_soft : kRigid;
        const float error = biased ? Dot(f.d, f.a) : 0.0f;
        const float mass = AxialMassOf(f, f.a, f.a1, f.a2);
        const float cdot = AxialVelocity(f, f.a, f.a1, f.a2);
        const float lambda =
            -mass * terms.mass_scale * (cdot + terms.bias_rate * error) - terms.impulse_scale * row.axial_impulse;
        row.axial_impulse += lambda;
        ApplyAxial(f, lambda, f.a, f.a1, f.a2);
    }
    {
        // Across the axis the wheel is kept on its line with joint softness, or rigidly without
        // bias.
        const ContactSoftness terms = use_bias ? row.joint_soft : kRigid;
        const float error = use_bias ? Dot(f.d, f.p) : 0.0f;
        const float mass = AxialMassOf(f, f.p, f.s1, f.s2);
        const float cdot = AxialVelocity(f, f.p, f.s1, f.s2);
        const float lambda =
            -mass * terms.mass_scale * (cdot + terms.bias_rate * error) - terms.impulse_scale * row.linear_impulse[0];
        row.linear_impulse[0] += lambda;
        ApplyAxial(f, lambda, f.p, f.s1, f.s2);
    }
}

// The angular part of relative and friction rows: an impulse clamped to +-most.
void ClampedAngle(JointRow& row, SolverBody2D* A, SolverBody2D* B, float lambda, float most) {
    const float old = row.angular_impulse;
    // The total angular impulse stays within +-most; a most of 0 removes the stored total.
    row.angular_impulse = Clamp(old + lambda, -most, most);
    ApplyAngular(A, B, row.angular_impulse - old);
}

// The linear part of relative and friction rows: -K^-1 rhs accumulated, the
// total no longer than `most`.
void LimitedPoint(JointRow& row, SolverBody2D* A, SolverBody2D* B, const Arms& m, const float rhs[2], float most) {
    float lambda[2];
    // The solve returns K^-1 rhs, so subtracting it makes the impulse oppose rhs; only the change
    // left after LimitLength is applied.
    SolvePointMass(A, B, m.ra, m.rb, rhs, lambda);
    const float old[2] = {row.linear_impulse[0], row.linear_impulse[1]};
    row.linear_impulse[0] = old[0] - lambda[0];
    row.linear_impulse[1] = old[1] - lambda[1];
    LimitLength(row.linear_impulse, most);
    const float P[2] = {row.linear_impulse[0] - old[0], row.linear_impulse[1] - old[1]};
    ApplyPair(A, B, m.ra, m.rb, P);
}

void SolveRelative(RigidStepState* step, JointRow& row, float h, float inv_h) {
    const RelativeJoint2D* k = static_cast<const RelativeJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    // correction_scale is clamped to 0..1, and factor turns offsets into a target speed: scale 0.3
    // with inv_h 240 asks for 0.72 per unit time on an error of 0.01.
    const float scale = k->correction_scale > 1.0f ? 1.0f : NonNegative(k->correction_scale);
    const float factor = scale * inv_h;
    const Arms m = ArmsOf(row, A, B, true);
    ClampedAngle(row, A, B, -row.axial_mass * ((B->angular_velocity - A->angular_velocity) + factor * m.theta),
                 NonNegative(k->max_torque) * h);
    float e[2], offset[2], vr[2];
    Separation(row, A, B, m, e);
    // The target offset is turned by A's rotation since the step began and then subtracted,
    // leaving the error from the wanted placement.
    Turn(A->delta_rotation, row.offset, offset);
    e[0] -= offset[0], e[1] -= offset[1];
    RelativeVelocity(A, B, m.ra, m.rb, vr);
    const float rhs[2] = {vr[0] + factor * e[0], vr[1] + factor * e[1]};
    LimitedPoint(row, A, B, m, rhs, NonNegative(k->max_force) * h);
}

// There is no position term: friction only resists relative speed, bounded by max force and max
// torque times h.
void SolveFriction(RigidStepState* step, JointRow& row, float h) {
    const FrictionJoint2D* k = static_cast<const FrictionJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    const Arms m = ArmsOf(row, A, B, false);
    ClampedAngle(row, A, B, -row.axial_mass * (B->angular_velocity - A->angular_velocity),
                 NonNegative(k->max_torque) * h);
    float vr[2];
    RelativeVelocity(A, B, m.ra, m.rb, vr);
    LimitedPoint(row, A, B, m, vr, NonNegative(k->max_force) * h);
}

void SolveTarget(RigidStepState* step, JointRow& row, float h) {
    const TargetJoint2D* k = static_cast<const TargetJoint2D*>(row.component);
    Sides s;
    TakeSides(step, row, &s);
    // Only B moves; side A is not used after TakeSides.
    SolverBody2D* B = s.b;
    float rb[2];
    Turn(B->delta_rotation, row.r_b, rb);
    // The error is delta_center plus B's displacement and turned arm, and it always uses spring
    // softness because this routine takes no use_bias.
    const float e[2] = {row.delta_center[0] + B->delta_position[0] + rb[0],
                        row.delta_center[1] + B->delta_position[1] + rb[1]};
    const ContactSoftness& t = row.spring_soft;
    float v[2];
    PointVelocity(B, rb, v);
    const float rhs[2] = {v[0] + t.bias_rate * e[0], v[1] + t.bias_rate * e[1]};
    const float zero[2] = {0.0f, 0.0f};
    float solved[2];
    // kStill with a zero arm stands for the fixed side, so K holds only B's terms.
    SolvePointMass(&kStill, B, zero, rb, rhs, solved);
    const float old[2] = {row.linear_impulse[0], row.linear_impulse[1]};
    // The same soft update as JointPoint, with the total then capped at max force times h.
    row.linear_impulse[0] = old[0] - t.mass_scale * solved[0] - t.impulse_scale * old[0];
    row.linear_impulse[1] = old[1] - t.mass_scale * solved[1] - t.impulse_scale * old[1];
    LimitLength(row.linear_impulse, NonNegative(k->max_force) * h);
    const float P[2] = {row.linear_impulse[0] - old[0], row.linear_impulse[1] - old[1]};
    // Only B gets the change, with the + sign that B takes in ApplyPair.
    B->linear_velocity[0] += B->inv_mass_x * P[0];
    B->linear_velocity[1] += B->inv_mass_y * P[1];
    B->angular_velocity += B->inv_inertia * Cross(rb, P);
}

}  // namespace

void JointPoint(JointRow* row, SolverBody2D* A, SolverBody2D* B, const float ra[2], const float rb[2],
                const ContactSoftness& soft, int use_bias) {
    // Without bias the error stays 0, and rigid terms drive the relative anchor velocity to zero.
    const ContactSoftness terms = use_bias ? soft : kRigid;
    float e[2] = {0.0f, 0.0f};
    if (use_bias)
        for (int k = 0; k < 2; k++)
            e[k] = B->delta_position[k] - A->delta_position[k] + row->delta_center[k] + rb[k] - ra[k];
    float vr[2], solved[2];
    RelativeVelocity(A, B, ra, rb, vr);
    const float rhs[2] = {vr[0] + terms.bias_rate * e[0], vr[1] + terms.bias_rate * e[1]};
    SolvePointMass(A, B, ra, rb, rhs, solved);
    const float lambda[2] = {-terms.mass_scale * solved[0] - terms.impulse_scale * row->linear_impulse[0],
                             -terms.mass_scale * solved[1] - terms.impulse_scale * row->linear_impulse[1]};
    row->linear_impulse[0] += lambda[0];
    row->linear_impulse[1] += lambda[1];
    // The change is applied whole; the point constraint has no bound.
    ApplyPair(A, B, ra, rb, lambda);
}

void AxisFrameOf(const JointRow* row, SolverBody2D* body_a, SolverBody2D* body_b, AxisFrame2D* f) {
    const bool wheel = row->kind == JOINT_WHEEL;
    // For a wheel the roles swap: first is B and second is A, the arms are exchanged and
    // delta_center is negated, so d still runs from the first anchor to the second.
    f->first = wheel ? body_b : body_a;
    f->second = wheel ? body_a : body_b;
    Turn(f->first->delta_rotation, wheel ? row->r_b : row->r_a, f->r1);
    Turn(f->second->delta_rotation, wheel ? row->r_a : row->r_b, f->r2);
    const float sign = wheel ? -1.0f : 1.0f;
    for (int k = 0; k < 2; k++)
        f->d[k] = f->second->delta_position[k] - f->first->delta_position[k] + sign * row->delta_center[k] + f->r2[k] -
                  f->r1[k];
    // The axis is given in the first body's frame, and p is a turned 90 degrees counterclockwise:
    // axis (1, 0) with a quarter turn gives a = (0, 1) and p = (-1, 0).
    Turn(f->first->delta_rotation, row->axis, f->a);
    f->p[0] = -f->a[1], f->p[1] = f->a[0];
    // The first body's lever uses the arm to the second anchor (d + r1), so motion along the axis
    // also loads its rotation.
    const float arm1[2] = {f->d[0] + f->r1[0], f->d[1] + f->r1[1]};
    f->a1 = Cross(arm1, f->a);
    f->a2 = Cross(f->r2, f->a);
    f->s1 = Cross(arm1, f->p);
    f->s2 = Cross(f->r2, f->p);
}

// Applies the stored totals so the iterations start from the row's accumulated impulses rather
// than from zero; it must use the same side layout as JointSolve.
void JointWarmStart(RigidStepState* step, int32_t index) {
    JointRow& row = step->joint_rows[index];
    Sides s;
    TakeSides(step, row, &s);
    SolverBody2D *A = s.a, *B = s.b;
    if (row.kind == JOINT_SLIDER || row.kind == JOINT_WHEEL) {
        AxisFrame2D f;
        AxisFrameOf(&row, A, B, &f);
        const bool slider = row.kind == JOINT_SLIDER;
        // The slider's axial total is motor plus lower minus upper, and its spin is the angular
        // block impulse. The wheel's axial total is its spring impulse, and its spin is the motor.
        const float axial = slider ? row.motor_impulse + row.lower_impulse - row.upper_impulse : row.axial_impulse;
        const float across = row.linear_impulse[0];
        const float spin = slider ? row.linear_impulse[1] : row.motor_impulse;
        const float P[2] = {axial * f.a[0] + across * f.p[0], axial * f.a[1] + across * f.p[1]};
        SolverBody2D *F = f.first, *S = f.second;
        F->linear_velocity[0] -= F->inv_mass_x * P[0];
        F->linear_velocity[1] -= F->inv_mass_y * P[1];
        F->angular_velocity -= F->inv_inertia * (axial * f.a1 + spin + across * f.s1);
        S->linear_velocity[0] += S->inv_mass_x * P[0];
        S->linear_velocity[1] += S->inv_mass_y * P[1];
        S->angular_velocity += S->inv_inertia * (axial * f.a2 + spin + across * f.s2);
        return;
    }
    const Arms m = ArmsOf(row, A, B, false);
    if (row.kind == JOINT_DISTANCE || row.kind == JOINT_SPRING) {
        float u[2];
        Separation(row, A, B, m, u);
        const float length = sqrtf(u[0] * u[0] + u[1] * u[1]);
        float n[2] = {1.0f, 0.0f};
        if (length > 1e-9f) n[0] = u[0] / length, n[1] = u[1] / length;
        // The distance total adds axial and lower and subtracts upper, matching the rope's -upper
        // * n direction.
        const float amount = row.axial_impulse + row.lower_impulse - row.upper_impulse;
        const float P[2] = {amount * n[0], amount * n[1]};
        ApplyPair(A, B, m.ra, m.rb, P);
        return;
    }
    // Other kinds sum their angular impulses and apply linear_impulse as a point impulse.
    const float L = row.angular_impulse + row.motor_impulse + row.lower_impulse - row.upper_impulse;
    ApplyPair(A, B, m.ra, m.rb, row.linear_impulse);
    ApplyAngular(A, B, L);
}

void JointSolve(RigidStepState* step, int32_t index, float h, float inv_h, int use_bias) {
    JointRow& row = step->joint_rows[index];
    // Kinds without a case do nothing; relative, friction and target rows take no use_bias.
    switch (row.kind) {
        case JOINT_HINGE: SolveHinge(step, row, h, inv_h, use_bias); break;
        case JOINT_FIXED: SolveFixed(step, row, use_bias); break;
        case JOINT_DISTANCE:
        case JOINT_SPRING: SolveDistance(step, row, inv_h, use_bias); break;
        case JOINT_SLIDER: SolveSlider(step, row, h, inv_h, use_bias); break;
        case JOINT_WHEEL: SolveWheel(step, row, h, use_bias); break;
        case JOINT_RELATIVE: SolveRelative(step, row, h, inv_h); break;
        case JOINT_FRICTION: SolveFriction(step, row, h); break;
        case JOINT_TARGET: SolveTarget(step, row, h); break;
        default: break;
    }
}
