#pragma once
// The contact table: one record per pair of shapes whose fat boxes overlap,
// kept from step to step so that impulses carry over by feature id and the
// events can compare touching states. A flat array with swap-with-last
// removal, and an open-addressed hash by the pair's two shape ids.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct Physics2DState;
struct RigidStepState;
struct PhysicsShape2D;
struct PlacedShape2D;

struct ContactPoint2D {
    float position[2];  // midway between the two surfaces
    float separation;   // negative when they overlap
    uint32_t id;        // feature pair; equal ids across steps are the same feature
    float normal_impulse;
    float tangent_impulse;
    float total_normal_impulse;
    float total_tangent_impulse;
};

struct Contact2D {
    uint64_t key[2];   // the two shape ids, the smaller first
    uint32_t shape_a;  // shape index of the smaller id
    uint32_t shape_b;
    float normal[2];   // from A to B
    int32_t point_count;
    uint8_t disabled;  // a one-way platform lets the pair pass
    uint8_t fresh;
    uint8_t resting;   // neither side moves: the manifold is kept as it was
    uint8_t stale;
    uint8_t touching;
    uint8_t was_touching;
    uint8_t surface_driven;
    uint8_t surface_mode;
    int32_t body_a;  // body row, -1 none, -(k + 2) mover k
    int32_t body_b;
    float friction;
    float restitution;
    ContactPoint2D points[2];
    float surface_speed;
    float surface_force_scale;
    float relative_velocity[2];
    Entity entity_a;
    Entity entity_b;
};

struct ContactHashSlot2D {
    uint64_t key[2];
    int32_t index;  // -1 empty
};

struct IndexList2D {
    int32_t* items;
    int32_t count;
    int32_t capacity;
};

// The contact members of the step record.
struct ContactTable2D {
    Contact2D* contacts;
    int32_t count;
    int32_t capacity;
    ContactHashSlot2D* hash;
    uint32_t hash_capacity;  // 0 or a power of two of at least 64
    int32_t removed_counts[64];
    IndexList2D removed_lists[64];
};

// Home slot of a pair key in a hash of `capacity` slots.
uint32_t ContactSlotOf(const uint64_t key[2], uint32_t capacity);
// The index of the contact with this key, or -1 (also when the hash has no slots).
int32_t ContactFind(const ContactTable2D* table, uint64_t low, uint64_t high);
// Makes the hash large enough and enters every contact in array order; the
// capacity becomes 0 when memory runs out.
void CHashRebuild(ContactTable2D* table);
// Removes one contact from the hash and the array; the last contact moves into its place.
void RemoveOne(ContactTable2D* table, int32_t index);
// Empties the table (no exit events).
void ContactsClear(ContactTable2D* table);
void ContactTable_Free(ContactTable2D* table);

// The shape record (static, mover or rigid) of a shape index; null beyond the tables.
PhysicsShape2D* ShapeOfIndex(const Physics2DState* world, uint32_t index);

struct ContactUpdateJob {
    Physics2DState* world;
    float dt;
    int32_t unused;
};
// Marks contacts first..end-1 stale or resting, or refreshes their manifold.
void UpdateJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// The update pass over every contact (in parallel from 256 contacts on).
void ContactsUpdate(Physics2DState* world, App* app, float dt);
// Removes the contacts the update pass marked stale, highest index first.
void ContactsRemoveStale(Physics2DState* world);
// Tests make the n-th allocation of the next re-keys fail (-1: none fails).
void ContactTable_FailAllocation(int32_t nth);
