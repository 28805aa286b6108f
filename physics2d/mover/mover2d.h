#pragma once
// The Mover2D component: a kinematic character that moves by its own
// velocity, slides along colliders, stands on ground within a slope limit,
// rides and is pushed by kinematic movers and passes one-way platforms from
// below. Settings first (serialized), then the state the physics writes.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct Mover2D {
    int32_t profile;  // 0 never, 1 per frame, 2 per tick, 3..5 every N-th tick
    float velocity[2];
    float angular_velocity;  // degrees per second
    float up[2];
    float max_slope;  // degrees
    uint8_t interpolate;
    uint8_t kinematic;
    float push_strength;  // largest force on rigid bodies; 0: pushes none (a kinematic mover pushes without limit)
    // state
    uint8_t grounded;
    uint8_t on_ceiling;
    uint8_t on_wall;
    float ground_normal[2];
    Entity ground_entity;
    int32_t contact_count;
    Entity contact_entities[4];
    float contact_normals[4][2];
    float position[2];
    float previous_position[2];
    float angle;
    float previous_angle;
    uint64_t step_tick;
    uint8_t pose_valid;
    uint8_t riding;
    float surface_velocity[2];
};

void Mover2D_OnAdd(App* app, void* record, Entity entity);
