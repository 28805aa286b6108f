#pragma once
// Joint rows of a rigid step as the colouring and the solve stages see them.
// The joints fill the rows each step and add their prepared quantities; until
// then the step has none, and every joint part of a colour is empty.

#include <cstdint>

struct RigidStepState;

struct JointRow {
    int32_t body_a, body_b;  // body rows, -1 for the world
    uint8_t active;          // warm-started and solved this step
    uint8_t write_a, write_b;
    int32_t solver_a, solver_b;  // -1 the still body
    int32_t color;               // 0-23, 24 overflow, -1 not solved
};

// Warm start, and solve (use_bias 1) or relax (use_bias 0), of one joint row.
void JointWarmStart(RigidStepState* step, int32_t row);
void JointSolve(RigidStepState* step, int32_t row, float h, float inv_h, int use_bias);
