#pragma once
// Movers in the rigid step: their fat boxes and pair queries against rigid
// shapes, and the solver bodies through which they push bodies like
// infinitely heavy kinematic bodies, their force shared over their contacts.

#include <cstdint>

struct App;
struct Physics2DState;
struct RigidStepState;
struct ContactRef2D;

// Fat boxes of the movers for the step (force: remake every box).
void MoverFatBoxes(Physics2DState* world, App* app, float dt, int force);
// The new pairs of moved movers with rigid shapes, appended to the workers' pair lists.
void MoverQueryJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// Clears the movers' solver body rows and contact counts for a step.
void MoverSolverReset(Physics2DState* world);
// The solver body row of a body slot: the body row itself, a mover's solver
// body (made on first use; -1 when memory runs out) or -1 for none.
int32_t SolverRowOf(Physics2DState* world, RigidStepState* step, int32_t slot);
int32_t MoverSolverBody(Physics2DState* world, RigidStepState* step, int32_t mover);
// The normal impulse cap of a constraint: pushing movers share their strength.
float MoverPushLimit(const Physics2DState* world, const ContactRef2D* ref, int32_t point_count);
// The centre of a mover side (its position); 0 for other slots.
int MoverCentre(const Physics2DState* world, int32_t slot, float out[2]);
