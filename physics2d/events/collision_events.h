#pragma once
// Collision events: "CollisionEnter2D", "CollisionStay2D" and
// "CollisionExit2D", two payloads per contact (one for each collider, each
// naming the other as its partner), built only for the kinds somebody
// subscribes to, collected during the tick and queued at its end.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct Physics2DState;
struct Contact2D;

enum CollisionEventKind2D : int32_t {
    COLLISION_EXIT = 0,
    COLLISION_ENTER = 1,
    COLLISION_STAY = 2,
};

struct Collision2DEventPoint {
    float position[2];
    float separation;
    float normal_impulse;   // total normal impulse of the step at this point
    float tangent_impulse;  // total friction impulse of the step
};

// A collision payload as subscribers read it. The payload itself is the
// first COLLISION2D_EVENT_SIZE bytes (92, little-endian) of this record, at
// the same offsets; read it with Collision2DEvent_Read.
struct Collision2DEvent {
    Entity entity;             // this side's collider
    Entity other_entity;       // the other collider
    Entity rigidbody;          // this side's body (or mover) entity, 0 for a static shape
    Entity other_rigidbody;
    float normal[2];             // from the other collider towards this one
    float relative_velocity[2];  // of this side against the other before the solve; 0 for exits
    uint32_t point_count;        // 0..2; 0 for exits
    Collision2DEventPoint points[2];
};
enum { COLLISION2D_EVENT_SIZE = 92 };

// Copies a payload into a record; 0 (and a zeroed record) when the size is not a collision payload's.
int Collision2DEvent_Read(const void* payload, int32_t size, Collision2DEvent* out);

// Appends the contact's two payloads to the batch of `kind`. With `lookup`
// the entities come from the live shapes; without, from the contact's own
// copies and the rigidbody members stay 0 (for contacts whose shapes are gone).
void CevPair(Physics2DState* world, const Contact2D* contact, int32_t kind, int lookup);
// After the rigid step: enter, stay and exit pairs of every contact that is
// not resting, for the kinds wanted.
void CollisionEventsCollect(Physics2DState* world);
