#pragma once
// Sleeping: bodies joined by contacts rest in groups and fall asleep together
// once every awake dynamic member has rested long enough; a group is woken
// as a whole through the entity slot of one member, its key.

#include <cstdint>

struct Physics2DState;
struct RigidStepState;

// The sleep pass at the end of a rigid step.
void SleepUpdate(Physics2DState* world, RigidStepState* step, float dt);
// Whether the body (a body row) or mover (-(k + 2)) of a body slot moves; never for -1.
bool OwnerMoving(const Physics2DState* world, int32_t slot);
