#pragma once
// The broad-phase and contact phases of a rigid step, in order: fat boxes of
// the rigid shapes, the body grid's update, the new pairs and their append,
// the contact update with its manifolds, and the removal of stale contacts.

struct App;
struct Physics2DState;

// 0 when the append ran out of memory (the rigid step then ends).
int RigidContactPhases(Physics2DState* world, App* app, float dt);
