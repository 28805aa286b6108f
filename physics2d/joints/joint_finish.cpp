// After the last sub-step: each solved row's impulses go back into its
// component, turn into a reaction force and torque, and update the joint's
// output values; joints loaded beyond their limits break.

#include <cmath>
#include <cstring>

#include "core/events/events.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/joints/joint_step.h"
#include "physics2d/joints/joints.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"

namespace {

// After the sub-steps, JointsFinish walks every joint row once. Hinges get their angle and speed
// outputs. Each active row copies its accumulated impulses into its component, has React turn them
// into a reaction force and torque by multiplying by inv_h, and is checked against its break force
// and torque. Breaks are gathered in step->joint_breaks and are emitted and applied only after the
// row loop, so no component is disabled or removed while rows are still being read. SideMotion
// carries one side's angle in degrees and its spin in degrees per second.
struct SideMotion {
    float angle;             // degrees
    float angular_velocity;  // degrees per second
};

SideMotion MotionOf(const RigidStepState* step, const JointRow& row, int side) {
    const int32_t body = side ? row.body_b : row.body_a;
    // A negative body index is the world side: its angle is the row's world_angle and it does not
    // turn.
    if (body < 0) return {row.world_angle, 0.0f};
    const PhysicsBody2D& b = step->bodies[body];
    // A body without a rigidbody reports no spin.
    return {b.angle, b.rigidbody ? b.rigidbody->angular_velocity : 0.0f};
}

void StoreImpulses(const JointRow& row, Joint2D* j) {
    j->linear_impulse[0] = row.linear_impulse[0];
    j->linear_impulse[1] = row.linear_impulse[1];
    j->angular_impulse = row.angular_impulse;
    j->motor_impulse = row.motor_impulse;
    j->lower_impulse = row.lower_impulse;
    j->upper_impulse = row.upper_impulse;
    j->axial_impulse = row.axial_impulse;
}

// The axis frame of a slider or wheel row from the solver bodies as the step left them.
void FrameAtEnd(RigidStepState* step, const JointRow& row, SolverBody2D* copy_a, SolverBody2D* copy_b, AxisFrame2D* f) {
    *copy_a = row.solver_a >= 0 ? step->solver_bodies[row.solver_a] : kStill;
    *copy_b = row.solver_b >= 0 ? step->solver_bodies[row.solver_b] : kStill;
    // f keeps pointers to copy_a and copy_b, so those copies must outlive every use of f; React
    // declares them next to it.
    AxisFrameOf(&row, copy_a, copy_b, f);
}

float AxialSpeed(const AxisFrame2D& f) {
    const float dv[2] = {f.second->linear_velocity[0] - f.first->linear_velocity[0],
                         f.second->linear_velocity[1] - f.first->linear_velocity[1]};
    // Rate of change of the anchor separation along the axis, using the a1 and a2 levers as in the
    // solver's AxialVelocity.
    return dv[0] * f.a[0] + dv[1] * f.a[1] + f.a2 * f.second->angular_velocity - f.a1 * f.first->angular_velocity;
}

// Reaction force and torque of a solved row, with the kind's output values.
void React(RigidStepState* step, const JointRow& row, float g, float force[2], float* torque) {
    // g scales accumulated impulses into force: an impulse of 0.05 with g = 60 reports 3.
    switch (row.kind) {
        case JOINT_DISTANCE:
        case JOINT_SPRING: {
            const float u[2] = {row.r_b[0] - row.r_a[0] + row.delta_center[0], row.r_b[1] - row.r_a[1] + row.delta_center[1]};
            const float length = sqrtf(u[0] * u[0] + u[1] * u[1]);
            float n[2] = {1.0f, 0.0f};
            // Coincident anchors fall back to the +x direction.
            if (length > 1e-9f) n[0] = u[0] / length, n[1] = u[1] / length;
            // The force lies along the direction from A's anchor to B's and uses axial_impulse
            // minus upper_impulse.
            const float amount = (row.axial_impulse - row.upper_impulse) * g;
            force[0] = amount * n[0], force[1] = amount * n[1];
            *torque = 0.0f;
            return;
        }
        case JOINT_SLIDER: {
            SolverBody2D a, b;
            AxisFrame2D f;
            FrameAtEnd(step, row, &a, &b, &f);
            // Motor and both limit impulses act along the axis; linear_impulse[0] acts across it,
            // and linear_impulse[1], the angular part of the block, is reported as torque.
            const float axial = row.motor_impulse + row.lower_impulse - row.upper_impulse;
            force[0] = (axial * f.a[0] + row.linear_impulse[0] * f.p[0]) * g;
            force[1] = (axial * f.a[1] + row.linear_impulse[0] * f.p[1]) * g;
            *torque = row.linear_impulse[1] * g;
            SliderJoint2D* k = static_cast<SliderJoint2D*>(row.component);
            // Translation is the anchor separation projected on the axis, measured from the solver
            // bodies as the step left them.
            k->joint_translation = f.d[0] * f.a[0] + f.d[1] * f.a[1];
            k->joint_speed = AxialSpeed(f);
            return;
        }
        case JOINT_WHEEL: {
            SolverBody2D a, b;
            AxisFrame2D f;
            FrameAtEnd(step, row, &a, &b, &f);
            force[0] = (row.axial_impulse * f.a[0] + row.linear_impulse[0] * f.p[0]) * g;
            force[1] = (row.axial_impulse * f.a[1] + row.linear_impulse[0] * f.p[1]) * g;
            *torque = row.motor_impulse * g;
            WheelJoint2D* k = static_cast<WheelJoint2D*>(row.component);
            const SideMotion ma = MotionOf(step, row, 0), mb = MotionOf(step, row, 1);
            k->joint_translation = f.d[0] * f.a[0] + f.d[1] * f.a[1];
            k->joint_speed = AxialSpeed(f);
            // Angle and speed are taken as A minus B, B being the frame's first body for a wheel.
            k->joint_angle = k->joint.reference_angle + ma.angle - mb.angle;
            k->joint_angular_speed = ma.angular_velocity - mb.angular_velocity;
            return;
        }
        default:
            // Remaining kinds report their point impulse as force and the sum of their angular
            // impulses as torque.
            force[0] = row.linear_impulse[0] * g;
            force[1] = row.linear_impulse[1] * g;
            *torque = (row.angular_impulse + row.motor_impulse + row.lower_impulse - row.upper_impulse) * g;
            return;
    }
}

// Appends a break; 0 when the list cannot grow.
int AppendBreak(RigidStepState* step, App* app, const JointRow& row, const Joint2D* j, const float force[2],
                float torque) {
    // When the list cannot grow the break event is lost, though the caller has already applied
    // broken.
    if (!GrowArray(&step->joint_breaks, &step->joint_break_capacity, step->joint_break_count + 1)) return 0;
    JointBreakEntry2D& entry = step->joint_breaks[step->joint_break_count++];
    const JointBreak2DEvent e = {row.entity, row.type, j->connected_body, {force[0], force[1]}, torque, j->break_action};
    JointBreak2DEvent_Write(&e, entry.payload);
    entry.entity = row.entity;
    entry.type = row.type;
    // The component id lets the emit loop find the joint after earlier removals have moved
    // records.
    entry.component_id = Component_IdOf(app, row.type, row.component);
    entry.break_action = j->break_action;
    return 1;
}

}  // namespace

void JointsFinish(RigidStepState* step, App* app, float inv_h) {
    const float g = inv_h;
    for (int32_t i = 0; i < step->joint_count; i++) {
        const JointRow& row = step->joint_rows[i];
        Joint2D* j = static_cast<Joint2D*>(row.component);
        // Hinge outputs update before the active check, so an inactive hinge still reports them:
        // angles 10 and 40 with reference 5 give 25.
        if (row.kind == JOINT_HINGE) {
            HingeJoint2D* k = static_cast<HingeJoint2D*>(row.component);
            const SideMotion a = MotionOf(step, row, 0), b = MotionOf(step, row, 1);
            k->joint_angle = b.angle - a.angle - j->reference_angle;
            k->joint_speed = b.angular_velocity - a.angular_velocity;
        }
        // Inactive rows keep the impulses and reaction stored when they were last active.
        if (!row.active) continue;
        StoreImpulses(row, j);
        float force[2], torque;
        React(step, row, g, force, &torque);
        j->reaction_force[0] = force[0], j->reaction_force[1] = force[1];
        j->reaction_torque = torque;
        const float magnitude = sqrtf(force[0] * force[0] + force[1] * force[1]);
        // Because the test is a negated or, a NaN magnitude or threshold compares false and does
        // not break. A break_force of 100 against a magnitude of 120 breaks.
        if (j->break_action == JOINT_BREAK_NEVER || !(j->break_force < magnitude || j->break_torque < fabsf(torque)))
            continue;
        // An event-only break leaves the joint working; every other action marks it broken.
        if (j->break_action != JOINT_BREAK_EVENT) j->broken = 1;
        AppendBreak(step, app, row, j, force, torque);
    }
    // A disable or removal applies at once outside a world phase and moves
    // records inside the type's pool, so each entry finds its joint again by id.
    for (int32_t i = 0; i < step->joint_break_count; i++) {
        // Events go out in row order, each one before its own disable or removal.
        const JointBreakEntry2D& entry = step->joint_breaks[i];
        Event_Emit(app, "JointBreak2D", entry.payload, JOINT_BREAK2D_EVENT_SIZE);
        if (entry.break_action != JOINT_BREAK_DISABLE && entry.break_action != JOINT_BREAK_REMOVE) continue;
        void* record = Component_FindById(app, entry.entity, entry.type, entry.component_id);
        // A component that is no longer found gets no action, though its event was already
        // emitted.
        if (!record) continue;
        if (entry.break_action == JOINT_BREAK_DISABLE)
            Component_SetEnabledItem(app, entry.entity, entry.type, record, 0);
        else
            Component_RemoveItem(app, entry.entity, entry.type, record);
    }
    // Cleared for the next step; the capacity is kept.
    step->joint_break_count = 0;
}
