#pragma once
// What the mover files share: the refresh, the motion of one mover and the
// solve that schedules them.

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct Physics2DState;
struct PhysicsShape2D;
struct PlacedShape2D;
struct QueryScratch2D;
struct Mover2D;

// Brings mover i's shape and pose up to date from its Transform and collider.
void RefreshMover(Physics2DState* world, App* app, int32_t i);
// Places the shape at its position and angle.
void BuildShape(PhysicsShape2D* shape);
// Layer, not-solid, trigger and one-way bits of mover i.
void MoverFlags(Physics2DState* world, int32_t i);
// Solve and frame lists and the counts of trigger, kinematic, pushing and one-way movers.
void MoverLists(Physics2DState* world);

// Clears the contact state of a step and sets the previous pose and the step's tick.
void MoverStepReset(const Physics2DState* world, Mover2D* mover, const PhysicsShape2D& shape);
// Moves mover i by its step time.
void StepMover(Physics2DState* world, QueryScratch2D* scratch, int32_t i);
// Moves the shape along d until the first blocking candidate (`ignored` is a
// shape index or -1) and records that contact.
void MoveSwept(Physics2DState* world, QueryScratch2D* scratch, PhysicsShape2D* shape, const float start[2],
               const float d[2], int64_t ignored);
// 1 when the one-way candidate blocks a mover meeting it with normal n (mover to obstacle).
int OneWayBlocks(const Physics2DState* world, uint32_t candidate, const PlacedShape2D& placed, const float n[2],
                 int32_t mover_layer);
// Records one contact (normal n from the mover into the obstacle); 1 ground, 2 ceiling, 0 side.
int AddContact(Mover2D* mover, Entity entity, const float n[2]);

// The chunk key of a fat box centred at (x, y) for chunks of size cs.
uint64_t MoverChunkKey(float x, float y, float cs);

// The after-step bookkeeping of mover i: pose row, bounds, grid mark.
void MoverAfterStep(Physics2DState* world, int32_t i);
