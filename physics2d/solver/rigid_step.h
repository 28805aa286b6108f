#pragma once
// Job functions of the rigid step that fill its per-step tables: the solver
// state of every body row and the summary of every contact the later phases
// read instead of the contacts themselves.

#include <cstdint>

struct RigidStepState;

// What the step needs to know of one contact.
struct ContactInfo2D {
    int32_t body_a, body_b;  // a body row, -1 none, -(k + 2) mover k
    uint8_t touching;        // has points and is neither disabled nor resting
    uint8_t surface_driven;
};

struct StepTableJob {
    RigidStepState* step;
};
// Solver bodies of body rows first..end-1: a sleeping row stands still.
void SBodyJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// Contact infos of contacts first..end-1.
void CInfoJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
