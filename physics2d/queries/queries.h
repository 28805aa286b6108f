#pragma once
// Questions game code asks the 2D physics world between passes: rays and
// line casts, shape casts, overlaps, contacts, distances and closest points.
// Every query refuses (returns 0 and writes nothing) without a world, during
// a pass or after the world was cleared until a pass has run again. Queries
// may run on the main thread and on job workers at the same time.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

struct RaycastHit2D {
    Entity entity;      // the collider's own entity
    float point[2];     // world point of the hit
    float normal[2];    // unit, pointing back toward the ray's origin side
    float distance;     // from the origin along the ray
    float fraction;     // distance / requested distance; 0 for an unbounded request
    float centroid[2];  // rays: the point; shape casts: the cast shape's centre at the hit
};

struct ContactFilter2D {
    uint8_t use_triggers;
    uint8_t use_layer_mask;
    uint8_t use_depth;
    uint8_t use_outside_depth;
    uint8_t use_normal_angle;
    uint8_t use_outside_normal_angle;
    uint32_t layer_mask;
    float min_depth;
    float max_depth;
    float min_normal_angle;  // degrees
    float max_normal_angle;
};

struct ContactReport2D {
    Entity entity;        // the collider's entity on the queried side
    Entity other_entity;
    Entity body;          // the body standing for this side, 0 none
    Entity other_body;
    float point[2];
    float normal[2];      // from the other side toward this side
    float separation;     // negative when overlapping
    float normal_impulse;
    float tangent_impulse;
    float relative_velocity[2];
    uint8_t is_trigger;
};

struct ColliderDistance2D {
    float point_a[2];
    float point_b[2];
    float normal[2];  // from the first entity toward the second
    float distance;   // negative when they overlap
    uint8_t is_overlapped;
    uint8_t is_valid;
};

// Triggers on, no layer, depth or angle test: the record the filter tests pass unchanged.
ContactFilter2D* ContactFilter2D_NoFilter(ContactFilter2D* out);

int Physics2D_Raycast(App* app, const float origin[2], const float direction[2], float distance, uint32_t layer_mask,
                      RaycastHit2D* hit);
int32_t Physics2D_RaycastAll(App* app, const float origin[2], const float direction[2], float distance,
                             uint32_t layer_mask, RaycastHit2D* hits, int32_t max_hits);
int Physics2D_Linecast(App* app, const float start[2], const float end[2], uint32_t layer_mask, RaycastHit2D* hit);
int32_t Physics2D_LinecastAll(App* app, const float start[2], const float end[2], uint32_t layer_mask,
                              RaycastHit2D* hits, int32_t max_hits);

int Physics2D_CircleCast(App* app, const float origin[2], float radius, const float direction[2], float distance,
                         uint32_t layer_mask, RaycastHit2D* hit);
int Physics2D_BoxCast(App* app, const float origin[2], const float size[2], float angle, const float direction[2],
                      float distance, uint32_t layer_mask, RaycastHit2D* hit);
// capsule_direction: 0 vertical, 1 horizontal.
int Physics2D_CapsuleCast(App* app, const float origin[2], const float size[2], int32_t capsule_direction, float angle,
                          const float direction[2], float distance, uint32_t layer_mask, RaycastHit2D* hit);
int32_t Physics2D_ColliderCast(App* app, Entity entity, const float direction[2], float distance,
                               const ContactFilter2D* filter, RaycastHit2D* hits, int32_t max_hits);

// Overlaps: the number of distinct entities; the first `capacity` in key order are written.
int32_t Physics2D_OverlapPoint(App* app, const float point[2], uint32_t layer_mask, Entity* out, int32_t capacity);
int32_t Physics2D_OverlapCircle(App* app, const float center[2], float radius, uint32_t layer_mask, Entity* out,
                                int32_t capacity);
int32_t Physics2D_OverlapBox(App* app, const float center[2], const float size[2], float angle, uint32_t layer_mask,
                             Entity* out, int32_t capacity);
int32_t Physics2D_OverlapCapsule(App* app, const float center[2], const float size[2], int32_t capsule_direction,
                                 float angle, uint32_t layer_mask, Entity* out, int32_t capacity);
int32_t Physics2D_OverlapArea(App* app, const float corner_a[2], const float corner_b[2], uint32_t layer_mask,
                              Entity* out, int32_t capacity);
int32_t Physics2D_OverlapCollider(App* app, Entity entity, const ContactFilter2D* filter, Entity* out,
                                  int32_t capacity);

int32_t Physics2D_GetContacts(App* app, Entity entity, const ContactFilter2D* filter, ContactReport2D* out,
                              int32_t capacity);
int Physics2D_IsTouching(App* app, Entity entity, Entity other, const ContactFilter2D* filter);
int Physics2D_IsTouchingLayers(App* app, Entity entity, uint32_t layer_mask);
int32_t Physics2D_GetContactEntities(App* app, Entity entity, const ContactFilter2D* filter, Entity* out,
                                     int32_t capacity);
int Physics2D_Distance(App* app, Entity a, Entity b, ColliderDistance2D* out);
int Physics2D_ClosestPoint(App* app, Entity entity, const float point[2], float out[2]);
