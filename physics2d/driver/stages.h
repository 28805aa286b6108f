#pragma once
// The stages of a fixed step and a frame pass that the driver calls in order.

#include <cstdint>

#include "core/jobs/jobs.h"

struct App;
struct Physics2DState;
struct RigidStepState;

// Derived geometry of tilemap and composite colliders (physics2d/tilemap,
// physics2d/composite).
void TilemapCollidersSync(Physics2DState* world, App* app);
void CompositeCollidersSync(Physics2DState* world, App* app);
// Movers: refresh with the tick dividers, the ordered or parallel solve, write-back.
void MoversRefresh(Physics2DState* world, App* app, const int32_t dividers[6], float dt);
void MoverSolve(Physics2DState* world, App* app);
void MoversShow(Physics2DState* world, App* app, float blend);
// The frame pass's movers: refreshes the frame movers and, with a positive dt,
// moves those of the per-frame profile; 1 when any moved.
int MoversFrame(Physics2DState* world, App* app, float dt);
// Area, point and buoyancy effectors; 1 when any was applied.
int EffectorsApply(Physics2DState* world, App* app);
// Wakes every body whose sleep group is marked in the step's wake marks and
// clears the marks; the number woken.
int WakeMarked(Physics2DState* world, RigidStepState* step);
// Re-keys the contact table after a rebuild by shape id; 0 when memory runs
// out, every contact then left to be dropped by the next update pass.
int ContactsRekey(Physics2DState* world, RigidStepState* step);
// The solver step.
void RigidStep(Physics2DState* world, App* app, float dt);
// A phase over rows 0..rows-1 of a step: on the job workers in pieces of
// `piece_rows` when there are at least two pieces and 256 rows, else on the
// calling thread alone. piece_rows is sized from the cost of a row, so that a
// piece pays for handing it to another thread: a loop too small for that is
// only slowed down by fanning out, and more so when a worker that took a
// piece loses its core on a busy machine and holds the step up.
void StepRowsRun(App* app, JobFunc fn, void* job, int32_t rows, int32_t piece_rows);
// Queues the collision events collected in the tick (exit, enter, stay) and
// empties the batches.
void CollisionEventsEmit(Physics2DState* world, App* app);
// Trigger overlaps against the previous update; the number of trigger events queued.
int TriggerUpdate(Physics2DState* world, App* app);
// Body poses written to the Transforms, blended and extrapolated.
void BodiesShow(Physics2DState* world, App* app, float blend, float extrapolate);
