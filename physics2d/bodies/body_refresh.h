#pragma once
// The body refresh: every fixed step, before the solver, each body row is
// brought in line with its components: teleports from the Transform, shapes
// re-read when anything about them changed, mass recomputed when its hash
// changes, shapes placed, requests and early impulses taken over.

#include <atomic>
#include <cstdint>

#include "physics2d/colliders/colliders.h"
#include "world/entity/entity.h"

struct App;
struct Physics2DState;
struct RigidStepState;
struct PhysicsBody2D;

// A byte copy of a collider record, to notice any change without reading it.
struct ColliderCopy2D {
    union {
        BoxCollider2D box;
        CapsuleCollider2D capsule;
        CircleCollider2D circle;
        PolygonCollider2D polygon;
        EdgeCollider2D edge;
    } bytes;
    uint8_t length;
    uint8_t outline;  // polygon or edge: the point list's revision counts too
    uint64_t revision;
    const void* record;
};

struct BodyCache2D {
    float scale[2];
    int32_t layer;
    uint8_t valid;    // the body may take the unchanged shortcut
    uint8_t changed;  // the body took the slow path in this step
    float mass;
    float inertia;
    float center_of_mass[2];
    uint32_t material;
    uint8_t use_auto_mass, custom_center_of_mass, custom_inertia, freeze_position_x;
    uint8_t freeze_position_y, freeze_rotation;
};

struct ParentPose2D {
    float linear[4];  // first column x, y; second column x, y
    float translation[2];
    float angle;  // degrees
    float scale[2];
    int32_t identity;
};

struct RigidRefreshJob {
    Physics2DState* world;
    App* app;
    int32_t wake_all;
    std::atomic<int32_t> slow_path;
    std::atomic<int32_t> to_wake;
    std::atomic<int32_t> to_sleep;
    std::atomic<int32_t> awake;
    std::atomic<int32_t> bad_pose;
};

void RigidRefreshJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// Places every shape of the body from its pose and the shapes' local poses.
void RigidPlace(Physics2DState* world, RigidStepState* step, PhysicsBody2D* body);
void ParentAffine(ParentPose2D* out, App* app, Entity entity, int use);
void EntityPose(App* app, Entity entity, float position[2], float* angle, float scale[2]);
