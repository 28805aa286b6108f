// Forces, impulses, move targets and sleep requests on a body record.

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/shapes/shape.h"

// Only dynamic bodies take forces, torques and impulses. A null record counts as not dynamic, so
// those calls do nothing on null.
static bool Dynamic(const Rigidbody2D* b) { return b && b->body_type == RIGIDBODY2D_DYNAMIC; }

// Once the body is in the world, its world centre of mass is used. Before that, the body position
// stands in, so lever arms are measured from the pivot.
static void Centre(const Rigidbody2D* b, float out[2]) {
    const float* c = b->in_world ? b->world_center_of_mass : b->position;
    out[0] = c[0];
    out[1] = c[1];
}

// An impulse (mode 1) changes the velocities at once in the world, or waits
// for the first refresh; a force accumulates for the next step.
static void Push(Rigidbody2D* b, const float f[2], float moment, int mode) {
    // The result of moment times inverse_inertia is scaled by 57.29578 (degrees per radian)
    // because angular_velocity is kept in degrees per second. Example: moment 2 with
    // inverse_inertia 0.5 adds 1 rad/s, about 57.3 degrees per second.
    if (mode == 1 && b->in_world) {
        b->velocity[0] += f[0] * b->inverse_mass[0];
        b->velocity[1] += f[1] * b->inverse_mass[1];
        b->angular_velocity += moment * b->inverse_inertia * 57.29578f;
    } else if (mode == 1) {
        b->pending_impulse[0] += f[0];
        b->pending_impulse[1] += f[1];
        b->pending_angular_impulse += moment;
    } else {
        b->force[0] += f[0];
        b->force[1] += f[1];
        b->torque += moment;
    }
}

void Rigidbody2D_AddForce(Rigidbody2D* b, const float force[2], int mode) {
    if (Dynamic(b) && force) Push(b, force, 0.0f, mode);
}

void Rigidbody2D_AddRelativeForce(Rigidbody2D* b, const float force[2], int mode) {
    if (!Dynamic(b) || !force) return;
    float s, c;
    // The rotation is in degrees, and the local force is rotated into world axes. Example: at 90
    // degrees s is 1 and c is 0, so the force (1,0) becomes (0,1).
    SinCosDeg(b->rotation, &s, &c);
    const float world[2] = {force[0] * c - force[1] * s, force[0] * s + force[1] * c};
    Push(b, world, 0.0f, mode);
}

void Rigidbody2D_AddTorque(Rigidbody2D* b, float torque, int mode) {
    const float none[2] = {0.0f, 0.0f};
    if (Dynamic(b)) Push(b, none, torque, mode);
}

void Rigidbody2D_AddForceAtPosition(Rigidbody2D* b, const float force[2], const float point[2], int mode) {
    if (!Dynamic(b) || !force || !point) return;
    float c[2];
    Centre(b, c);
    // The 2D cross product of the lever arm and the force, positive counter-clockwise. Example:
    // centre (0,0), point (1,0) and force (0,2) give a moment of 2.
    const float moment = (point[0] - c[0]) * force[1] - (point[1] - c[1]) * force[0];
    Push(b, force, moment, mode);
}

// No body-type check is made, so kinematic and static records take targets too. A later call
// before the next step overwrites the earlier target.
void Rigidbody2D_MovePosition(Rigidbody2D* b, const float position[2]) {
    if (!b || !position) return;
    b->move_target_position[0] = position[0];
    b->move_target_position[1] = position[1];
    b->move_flags |= 1;
}

void Rigidbody2D_MoveRotation(Rigidbody2D* b, float degrees) {
    if (!b) return;
    b->move_target_rotation = degrees;
    b->move_flags |= 2;
}

// Sleep and WakeUp only record a request, so the last call before the refresh wins.
void Rigidbody2D_Sleep(Rigidbody2D* b) {
    if (b) b->sleep_request = 2;
}

void Rigidbody2D_WakeUp(Rigidbody2D* b) {
    if (b) b->sleep_request = 1;
}

int Rigidbody2D_IsSleeping(const Rigidbody2D* b) { return b && b->sleeping ? 1 : 0; }

// Awake also requires in_world, so a record not yet in the world counts as neither awake nor,
// unless flagged, sleeping.
int Rigidbody2D_IsAwake(const Rigidbody2D* b) { return b && b->in_world && !b->sleeping ? 1 : 0; }

void Rigidbody2D_GetPointVelocity(const Rigidbody2D* b, const float point[2], float out[2]) {
    if (!out) return;
    out[0] = out[1] = 0.0f;
    if (!b || !point) return;
    float c[2];
    Centre(b, c);
    // Degrees are converted back to radians, and the point velocity is v plus w cross r. Example:
    // w 1 rad/s, centre (0,0), point (0,2) and zero velocity give (-2,0).
    const float w = b->angular_velocity / 57.29578f;
    out[0] = b->velocity[0] - w * (point[1] - c[1]);
    out[1] = b->velocity[1] + w * (point[0] - c[0]);
}

// A null body gives (0,0).
void Rigidbody2D_WorldCenterOfMass(const Rigidbody2D* b, float out[2]) {
    if (!out) return;
    out[0] = out[1] = 0.0f;
    if (b) Centre(b, out);
}
