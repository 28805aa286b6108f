#pragma once
// The five effector components. Platform and surface effectors change how
// the contacts of their entity's colliders behave (their settings are copied
// onto the shape records, ApplyPlatform); area, point and buoyancy effectors
// add forces once per tick to the dynamic bodies overlapping their trigger
// colliders. Only colliders with `used_by_effector` take part.

#include <cstdint>

#include "world/types/type_registry.h"

struct App;
struct Physics2DState;
struct Contact2D;

// One-way platform: solid only within `surface_arc` around its up direction.
struct PlatformEffector2D {
    uint8_t use_collider_mask;
    uint32_t collider_mask;  // layers the one-way rule applies to
    uint8_t use_one_way;
    uint8_t use_one_way_grouping;  // all contacts of a body with one platform shape pass together
    float surface_arc;             // degrees
    float rotational_offset;       // degrees, added to the collider's world angle
    uint8_t use_side_friction;
    uint8_t use_side_bounce;
    float side_arc;  // degrees around the platform's tangent that count as a side
};

// Conveyor belt: drives a tangent speed at every contact.
struct SurfaceEffector2D {
    uint8_t use_collider_mask;
    uint32_t collider_mask;
    float speed;
    float speed_variation;  // negative counts as 0
    float force_scale;      // clamped to 0..1
    uint8_t use_contact_force;
    uint8_t use_friction;
    uint8_t use_bounce;
};

enum EffectorForceTarget : int32_t { EFFECTOR_TARGET_RIGIDBODY = 0, EFFECTOR_TARGET_COLLIDER = 1 };

struct AreaEffector2D {
    uint8_t use_collider_mask;
    uint32_t collider_mask;
    uint8_t use_global_angle;
    float force_angle;  // degrees
    float force_magnitude;
    float force_variation;
    float drag;
    float angular_drag;
    int32_t force_target;  // EffectorForceTarget; other values act as rigidbody
};

struct PointEffector2D {
    uint8_t use_collider_mask;
    uint32_t collider_mask;
    float force_magnitude;  // positive pushes away from the source
    float force_variation;
    float distance_scale;
    float drag;
    float angular_drag;
    int32_t force_source;  // 0 the first collider's centre, 1 the entity's body
    int32_t force_target;  // EffectorForceTarget
    int32_t force_mode;    // 0 constant, 1 inverse linear, 2 inverse squared
};

struct BuoyancyEffector2D {
    uint8_t use_collider_mask;
    uint32_t collider_mask;
    float surface_level;  // local units above the entity's origin
    float density;
    float linear_drag;
    float angular_drag;
    float flow_angle;  // degrees, world
    float flow_magnitude;
    float flow_variation;
};

void PlatformEffector2D_OnAdd(App* app, void* record, Entity entity);
void SurfaceEffector2D_OnAdd(App* app, void* record, Entity entity);
void AreaEffector2D_OnAdd(App* app, void* record, Entity entity);
void PointEffector2D_OnAdd(App* app, void* record, Entity entity);
void BuoyancyEffector2D_OnAdd(App* app, void* record, Entity entity);

// ---- force effectors (area 0, point 1, buoyancy 2)
enum EffectorKind2D : int32_t { EFFECTOR_AREA = 0, EFFECTOR_POINT = 1, EFFECTOR_BUOYANCY = 2 };

// Applies one effector component to the bodies overlapping its shapes.
// `marks` holds one entry per body row; `sequence` is this effector's
// number in the tick (a body whose mark differs meets it for the first time).
void EffectorApplyOne(Physics2DState* world, App* app, int32_t kind, const void* component, Entity entity,
                      int32_t* marks, int32_t sequence);

// The polygon clipped to the half-plane p . normal <= offset; `out` takes up
// to count + 1 points. Returns the clipped count.
int32_t ClipHalfplane(const float (*points)[2], int32_t count, const float normal[2], float offset,
                      float (*out)[2]);

// Area and centroid of a placed shape's part inside the half-plane
// p . up <= level; 0 when nothing of it is inside.
struct PlacedShape2D;
float SubmergedArea(const PlacedShape2D& shape, const float up[2], float level, float centroid[2]);

// The deterministic variation of effectors and surfaces: a value in [-1, 1)
// from the low 32 bits of two entities and the tick count.
float EffectorVariation(Entity first, Entity second, uint64_t tick);

// ---- one-way platforms
// 1 when the contact passes with the shape of `side` (0 = A, 1 = B) as the platform.
int OneWayPassSide(const Physics2DState* world, const Contact2D* contact, int side, float smallest);
struct OneWayEntry2D {
    uint64_t key;  // platform shape index << 32 | body row
    int32_t contact;
};
// Makes every contact of a body with one grouped platform shape share the
// pass decision of any of them (only while some platform groups).
void OneWayGrouping(Physics2DState* world);
