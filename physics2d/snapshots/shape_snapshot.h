#pragma once
// Self-contained copies of placed physics shapes, for code that tests many
// points against a few shapes away from the physics tables (the particle
// collision and triggers run on job workers while the physics is idle).

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct ShapeSnapshot2D {
    float bounds[4];     // min x, min y, max x, max y (world)
    float points[8][2];  // circle: its centre; capsule or segment: its ends; polygon: vertices in order
    int32_t count;       // valid points, at most 8
    float radius;        // circles, capsules and segments; 0 for polygons
    Entity entity;       // the collider's entity
    Entity body;         // the owning Rigidbody2D's entity, else 0
    float velocity[2];   // of the owning body or mover, else 0
    float angular_velocity;    // degrees per second
    float rotation_center[2];
    uint32_t layer;
    uint8_t moving;      // body and mover shapes
    uint8_t one_way;
    float one_way_up[2];
    float one_way_threshold;  // cosine of half the surface arc, plus 0.001
};

// Snapshots of every enabled solid shape whose bounds overlap the box, whose
// layer is in the mask and whose entity is alive: static shapes always,
// moving ones only with include_moving. Writes at most `capacity` (none with
// a null array) and returns how many were found. 0 without a world ready for
// queries or from a thread without a scratch record.
int32_t Physics2D_GatherShapes(App* app, const float box[4], uint32_t layer_mask, int include_moving,
                               ShapeSnapshot2D* out, int32_t capacity);
// Snapshots of every shape (trigger shapes included) owned by one of the
// entities, with the position in `entities` of each one's owner; returns how
// many were found (static, trigger, mover, then body shapes).
int32_t Physics2D_EntityShapes(App* app, const Entity* entities, int32_t entity_count, ShapeSnapshot2D* out,
                               int32_t* owners, int32_t capacity);
// Changes whenever the set or the geometry of the static shapes changes; 0 without a world.
int32_t Physics2D_StaticsVersion(App* app);
