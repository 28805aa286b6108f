#pragma once
// The Rigidbody2D component: a body's settings (serialized) and the state the
// physics keeps in it (runtime, never in scene text).

#include <cstdint>

#include "world/types/type_registry.h"

enum RigidBodyType2D : int32_t { RIGIDBODY2D_DYNAMIC = 0, RIGIDBODY2D_KINEMATIC = 1, RIGIDBODY2D_STATIC = 2 };

struct Rigidbody2D {
    int32_t body_type;  // RigidBodyType2D
    uint8_t simulated;
    uint8_t use_auto_mass;
    uint8_t freeze_position_x;
    uint8_t freeze_position_y;
    uint8_t freeze_rotation;
    uint8_t custom_center_of_mass;
    uint8_t custom_inertia;
    float mass;
    float linear_damping;
    float angular_damping;
    float gravity_scale;
    int32_t interpolation;        // 0 none, 1 interpolate, 2 extrapolate
    int32_t sleep_mode;           // 0 never, 1 start awake, 2 start asleep
    int32_t collision_detection;  // 0 discrete, 1 continuous
    uint32_t material;            // PhysicsMaterial2D id for colliders without one
    float center_of_mass[2];      // body frame
    float inertia;
    float velocity[2];
    float angular_velocity;  // degrees per second
    // runtime
    float position[2];
    float rotation;
    float force[2];
    float torque;
    float pending_impulse[2];
    float pending_angular_impulse;
    float move_target_position[2];
    float move_target_rotation;
    uint8_t move_flags;  // bit 0 position target, bit 1 rotation target
    uint8_t in_world;
    uint8_t sleeping;
    uint8_t sleep_request;  // 0 none, 1 wake up, 2 sleep
    float effector_linear_drag;
    float effector_angular_drag;
    float inverse_mass[2];
    float inverse_inertia;
    float world_center_of_mass[2];
};

void Rigidbody2D_OnAdd(App* app, void* record, Entity entity);

// Operations on a body for game code. They only store into the record what
// the next body refresh and step take over; a null record does nothing or
// answers 0. Force modes: 1 impulse, any other value a force over the next step.
void Rigidbody2D_AddForce(Rigidbody2D* body, const float force[2], int mode);
void Rigidbody2D_AddRelativeForce(Rigidbody2D* body, const float force[2], int mode);
void Rigidbody2D_AddTorque(Rigidbody2D* body, float torque, int mode);
void Rigidbody2D_AddForceAtPosition(Rigidbody2D* body, const float force[2], const float point[2], int mode);
void Rigidbody2D_MovePosition(Rigidbody2D* body, const float position[2]);
void Rigidbody2D_MoveRotation(Rigidbody2D* body, float degrees);
void Rigidbody2D_Sleep(Rigidbody2D* body);
void Rigidbody2D_WakeUp(Rigidbody2D* body);
int Rigidbody2D_IsSleeping(const Rigidbody2D* body);
int Rigidbody2D_IsAwake(const Rigidbody2D* body);
void Rigidbody2D_GetPointVelocity(const Rigidbody2D* body, const float point[2], float out[2]);
void Rigidbody2D_WorldCenterOfMass(const Rigidbody2D* body, float out[2]);
