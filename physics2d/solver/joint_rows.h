#pragma once
// Joint rows of a rigid step: one per collected joint component, rebuilt
// every step (physics2d/joints/joint_step.h fills and prepares them), then
// coloured like the contacts and warm-started and solved in every sub-step.

#include <cstdint>

#include "physics2d/solver/contact_solver.h"
#include "world/entity/entity.h"

struct RigidStepState;

struct JointRow {
    int32_t kind;  // JointKind2D
    int32_t type;  // component type number
    void* component;
    Entity entity;
    int32_t ordinal;  // among the entity's components of this type
    int32_t body_a, body_b;  // body rows; A is -1 for the world
    float world_point[2];    // side A's point and angle (degrees) when A is not a body
    float world_angle;
    uint8_t active;  // warm-started and solved this step
    uint8_t write_a, write_b;
    int32_t solver_a, solver_b;  // -1 the still body
    int32_t color;               // 0-23, 24 overflow, -1 not solved
    float r_a[2], r_b[2];        // anchors from the centres of mass, world orientation at the step's start
    float delta_center[2];       // B's centre of mass minus A's at the step's start
    float angle_offset;          // radians: relative angle error at the step's start
    float axial_mass;
    float length;     // distance and spring joints
    float axis[2];    // slider and wheel joints
    float offset[2];  // relative joint: its linear offset turned by A's angle
    ContactSoftness spring_soft;  // the joint's own spring
    ContactSoftness joint_soft;   // its rigid parts
    uint8_t spring_on;
    float linear_impulse[2];  // slider and wheel: [0] across the axis, slider [1] angular
    float angular_impulse;
    float motor_impulse;
    float lower_impulse;
    float upper_impulse;  // also the maximum-length impulse of a distance joint
    float axial_impulse;
};

// Warm start, and solve (use_bias 1) or relax (use_bias 0), of one joint row.
void JointWarmStart(RigidStepState* step, int32_t row);
void JointSolve(RigidStepState* step, int32_t row, float h, float inv_h, int use_bias);
