#pragma once
// Trigger events: after every tick every shape overlapping a trigger
// collider is found and compared with the previous update; new overlaps
// queue "TriggerEnter2D", ended ones "TriggerExit2D". The latest overlaps
// stay readable through Physics2D_TriggerOverlaps.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct Physics2DState;

// One trigger source: a trigger mover, a trigger collider of no body, or a
// trigger shape of a body (the other two indices -1).
struct TriggerItem2D {
    Entity entity;
    int32_t mover;
    int32_t trigger_row;
    int32_t rigid_shape;
};

// An overlap found: the item and the overlapping collider's entity.
struct TriggerHit2D {
    int32_t item;
    uint32_t other_low;
    uint32_t other_high;
};

// The payload of both trigger events: 16 bytes, little-endian.
struct TriggerEvent2D {
    Entity trigger;  // the trigger collider's entity
    Entity other;    // the overlapping collider's entity
};

struct TriggerJob {
    Physics2DState* world;
    App* app;
};
// Finds the overlaps of items first..end-1 into the worker's hit list.
void TriggerJob_Run(void* job, int32_t first, int32_t end, int32_t worker);

// The order of entities in the trigger pass: slot first, generation second.
inline uint64_t TriggerKey(Entity e) { return (e << 32) | (e >> 32); }
