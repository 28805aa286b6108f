// Velocity set-up, integration and finalisation of the bodies of a rigid step.

#include "physics2d/solver/body_integration.h"

#include <cmath>

#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/world/physics_world.h"

// Rotates v counter-clockwise by the angle, through SinCosDeg like every other angle in the
// physics.
static void RotateDeg(float degrees, const float v[2], float out[2]) {
    float s, c;
    SinCosDeg(degrees, &s, &c);
    out[0] = c * v[0] - s * v[1];
    out[1] = s * v[0] + c * v[1];
}

// For each body row first..end-1, records the start pose and the world centre of mass, then loads
// the step velocity from the component. Angular velocity is converted to radians.
void VelJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const VelocityJob* job = static_cast<const VelocityJob*>(user);
    RigidStepState* step = job->step;
    for (int32_t i = first; i < end; i++) {
        PhysicsBody2D& b = step->bodies[i];
        Rigidbody2D* r = b.rigidbody;
        b.fast = 0;
        b.velocity_state = b.asleep ? 0 : 1;
        b.start_angle = b.angle;
        float local[2];
        // The world centre of mass is the position plus the local centre rotated by the angle. At
        // angle 90, local centre (1,0) and position (5,5), this gives (5,6).
        RotateDeg(b.angle, b.local_center, local);
        b.start_center[0] = local[0] + b.position[0];
        b.start_center[1] = local[1] + b.position[1];
        step->body_start_center[i][0] = b.start_center[0];
        step->body_start_center[i][1] = b.start_center[1];
        // Only awake, non-kinematic bodies may be written by constraints.
        step->body_writable[i] = !b.asleep && !b.kinematic;
        // Sleeping bodies and bodies without a component start with zero velocity and a zero
        // motion record.
        if (b.asleep || !r) {
            b.linear_velocity[0] = b.linear_velocity[1] = b.angular_velocity = 0.0f;
            step->body_motion[i] = {{0.0f, 0.0f}, 0.0f, 0.0f};
            continue;
        }
        b.linear_velocity[0] = r->velocity[0];
        b.linear_velocity[1] = r->velocity[1];
        // 57.29578 is degrees per radian, so 90 degrees per second becomes about 1.5708 radians
        // per second.
        b.angular_velocity = r->angular_velocity / 57.29578f;
        b.moved_by_command = 0;
        // Bit 1 targets a position and bit 2 a rotation. The velocity is chosen so the centre
        // reaches the target's centre in one dt. From centre (0,0) to target (1,0) with dt 0.02,
        // that is 50 per second. The prior velocity is saved so FinalJob can hand it back to the
        // component.
        if (r->move_flags) {
            b.saved_velocity[0] = b.linear_velocity[0];
            b.saved_velocity[1] = b.linear_velocity[1];
            b.saved_angular_velocity = b.angular_velocity;
            b.moved_by_command = 1;
            const float target_angle = (r->move_flags & 2) ? r->move_target_rotation : b.angle;
            const float* target = (r->move_flags & 1) ? r->move_target_position : b.position;
            float offset[2];
            RotateDeg(target_angle, b.local_center, offset);
            b.linear_velocity[0] = (target[0] + offset[0] - b.start_center[0]) / job->dt;
            b.linear_velocity[1] = (target[1] + offset[1] - b.start_center[1]) / job->dt;
            b.angular_velocity = (target_angle - b.angle) / 57.29578f / job->dt;
            // The move command is used once and then cleared.
            r->move_flags = 0;
        }
        // For dynamic bodies, a zero inverse mass on an axis locks that axis, and frozen rotation
        // zeroes the spin.
        if (!b.kinematic) {
            if (b.inv_mass[0] == 0.0f) b.linear_velocity[0] = 0.0f;
            if (b.inv_mass[1] == 0.0f) b.linear_velocity[1] = 0.0f;
            if (r->freeze_rotation) b.angular_velocity = 0.0f;
        }
        // The motion record pairs the step velocity with the body's largest extent.
        step->body_motion[i] = {{b.linear_velocity[0], b.linear_velocity[1]}, b.angular_velocity, b.max_extent};
    }
}

// Applies gravity, force and torque over sub-step h, then implicit damping. With h=0.01 and
// damping 2, velocities are scaled by 1/1.02.
void IntegrateVelocities(RigidStepState* step, int32_t first, int32_t end, float h, const float gravity[2],
                         float max_linear_speed) {
    for (int32_t i = first; i < end; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        if (b.kinematic || b.asleep || !b.rigidbody) continue;
        const Rigidbody2D* r = b.rigidbody;
        SolverBody2D& s = step->solver_bodies[i];
        float a[2];
        for (int k = 0; k < 2; k++)
            a[k] = b.inv_mass[k] > 0.0f ? gravity[k] * r->gravity_scale + b.inv_mass[k] * r->force[k] : 0.0f;
        const float linear = r->linear_damping > 0.0f ? r->linear_damping : 0.0f;  // NaN counts as 0
        const float angular = r->angular_damping > 0.0f ? r->angular_damping : 0.0f;
        const float d = linear + r->effector_linear_drag, e = angular + r->effector_angular_drag;
        const float scale = 1.0f / (1.0f + h * d);
        s.linear_velocity[0] = (s.linear_velocity[0] + h * a[0]) * scale;
        s.linear_velocity[1] = (s.linear_velocity[1] + h * a[1]) * scale;
        s.angular_velocity = (s.angular_velocity + h * b.inv_inertia * r->torque) / (1.0f + h * e);
        const float speed = sqrtf(s.linear_velocity[0] * s.linear_velocity[0] + s.linear_velocity[1] * s.linear_velocity[1]);
        // Caps the speed while keeping the direction. At speed 200 with a cap of 100, both
        // components are halved.
        if (speed > max_linear_speed) {
            s.linear_velocity[0] *= max_linear_speed / speed;
            s.linear_velocity[1] *= max_linear_speed / speed;
        }
        // Limits the turn per sub-step to 0.785398185 radians (45 degrees), keeping the sign.
        if (fabsf(h * s.angular_velocity) > 0.785398185f)
            s.angular_velocity = (s.angular_velocity > 0.0f ? 0.785398185f : -0.785398185f) * (1.0f / h);
    }
}

void IntegratePositions(RigidStepState* step, int32_t first, int32_t end, float h) {
    for (int32_t i = first; i < end; i++) {
        // Solver rows at or past body_count have no body record and are always integrated.
        if (i < step->body_count && step->bodies[i].asleep) continue;
        SolverBody2D& s = step->solver_bodies[i];
        s.delta_position[0] += h * s.linear_velocity[0];
        s.delta_position[1] += h * s.linear_velocity[1];
        // The rotation is stored as a unit (cos, sin) pair. It is advanced by a first-order turn
        // of k radians and renormalised. A zero-length result resets it to no rotation.
        const float c = s.delta_rotation[0], sn = s.delta_rotation[1], k = h * s.angular_velocity;
        const float c2 = c - k * sn, s2 = sn + k * c;
        const float m = sqrtf(c2 * c2 + s2 * s2);
        if (m > 0.0f) {
            s.delta_rotation[0] = c2 / m;
            s.delta_rotation[1] = s2 / m;
        } else {
            s.delta_rotation[0] = 1.0f;
            s.delta_rotation[1] = 0.0f;
        }
    }
}

void FinalJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    FinalJob* job = static_cast<FinalJob*>(user);
    Physics2DState* w = job->world;
    RigidStepState* step = w->step;
    // The worker number is clamped into 0..64, so each thread updates only its own motion slot.
    float* slot = &job->max_motion[worker <= 0 ? 0 : worker < kMotionSlots ? worker : kMotionSlots - 1];
    for (int32_t i = first; i < end; i++) {
        PhysicsBody2D& b = step->bodies[i];
        const float old_angle = b.angle;
        // The previous pose is saved for every body, sleeping ones included, before the sleep
        // check.
        b.previous_position[0] = b.position[0];
        b.previous_position[1] = b.position[1];
        b.previous_angle = b.angle;
        if (b.asleep) continue;
        const SolverBody2D& s = step->solver_bodies[i];
        // The total sub-step turn is read back from the rotation pair; an all-zero pair counts as
        // no turn.
        const float turn = s.delta_rotation[0] == 0.0f && s.delta_rotation[1] == 0.0f
                               ? 0.0f
                               : Atan2Deg(s.delta_rotation[1], s.delta_rotation[0]);
        b.angle = old_angle + turn;
        const float centre[2] = {b.start_center[0] + s.delta_position[0], b.start_center[1] + s.delta_position[1]};
        float offset[2];
        RotateDeg(b.angle, b.local_center, offset);
        // The position is the new centre minus the rotated local centre, so the body turns about
        // its centre of mass.
        b.position[0] = centre[0] - offset[0];
        b.position[1] = centre[1] - offset[1];
        // A non-finite pose is flagged on the body and counted atomically across workers.
        if (!std::isfinite(b.position[0]) || !std::isfinite(b.position[1]) || !std::isfinite(b.angle)) {
            b.bad_pose = 1;
            job->bad_poses.fetch_add(1);
        }
        if (Rigidbody2D* r = b.rigidbody) {
            // A commanded move hands back the velocity saved before the command, not the velocity
            // used to reach the target.
            r->velocity[0] = b.moved_by_command ? b.saved_velocity[0] : s.linear_velocity[0];
            r->velocity[1] = b.moved_by_command ? b.saved_velocity[1] : s.linear_velocity[1];
            r->angular_velocity = 57.29578f * (b.moved_by_command ? b.saved_angular_velocity : s.angular_velocity);
            if (!b.kinematic && r->freeze_rotation) r->angular_velocity = 0.0f;
            r->position[0] = b.position[0];
            r->position[1] = b.position[1];
            r->rotation = b.angle;
            // Force and torque apply for one step only and are cleared here.
            r->force[0] = r->force[1] = 0.0f;
            r->torque = 0.0f;
            r->world_center_of_mass[0] = centre[0];
            r->world_center_of_mass[1] = centre[1];
        }
        const float dx = s.delta_position[0], dy = s.delta_position[1];
        // The motion bound is the arc swept at the largest extent plus the distance travelled. A
        // 57.29578-degree turn with extent 2 and a move of 0.5 gives 2.5.
        const float motion = fabsf(b.angle - old_angle) / 57.29578f * b.max_extent + sqrtf(dx * dx + dy * dy);
        // Non-kinematic bodies with collision_detection 1 that move more than a quarter of their
        // smallest extent are flagged fast. They are neither placed nor counted in the slot here.
        if (!b.kinematic && b.rigidbody && b.rigidbody->collision_detection == 1 && motion > 0.25f * b.min_extent) {
            b.fast = 1;
            continue;
        }
        b.fast = 0;
        RigidPlace(w, step, &b);
        // Only placed bodies raise this thread's largest motion.
        if (motion > *slot) *slot = motion;
    }
}
