#pragma once
// A simulated body as the rigid step keeps it: one row per simulated dynamic
// or kinematic Rigidbody2D, beside the rows of its shapes.

#include <cstdint>

#include "world/entity/entity.h"

struct Rigidbody2D;

struct PhysicsBody2D {
    Entity entity;
    Rigidbody2D* rigidbody;
    void* transform;
    int32_t first_shape;  // first row of its shapes in the rigid shape table
    int32_t shape_count;
    uint8_t kinematic;
    uint8_t has_parent;
    uint8_t pose_valid;
    float mass;
    float inertia;  // about the centre of mass
    float local_center[2];
    float inv_mass[2];  // per world axis
    float inv_inertia;
    float max_extent;  // largest distance from the centre of mass to its shapes
    float position[2];
    float previous_position[2];
    float angle;  // degrees
    float previous_angle;
    float shown_position[2];
    float shown_angle;
    float linear_velocity[2];
    float angular_velocity;
    float saved_velocity[2];
    float saved_angular_velocity;
    uint8_t moved_by_command;
    uint8_t asleep;
    uint8_t velocity_state;
    uint8_t fast;
    float sleep_time;
    int32_t sleep_group;
    uint32_t mass_hash;  // odd once computed
    float min_extent;    // smallest half extent among its solid shapes
    uint8_t must_wake;
    uint8_t sleep_requested;
    uint8_t placed;
    uint8_t refreshed;
    uint8_t moved;
    uint8_t bad_pose;
    float start_center[2];
    float start_angle;
};

// A shape's frame relative to its body's frame.
struct ShapeLocalPose2D {
    float offset[2];  // already multiplied by the body's world scale
    float angle;      // degrees
    float scale[2];   // the scale the collider is read with
};
