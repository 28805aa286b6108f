#pragma once
// The joints inside a rigid step: collection of the enabled joint components
// into sorted rows (configuring each joint the first time), the entity pairs
// whose colliders must not collide, waking through joints, the per-step
// preparation of the rows, and the write-back of impulses, reactions and
// output values with the break rule after the last sub-step.

#include <cstdint>

#include "physics2d/solver/joint_rows.h"

struct App;
struct Physics2DState;
struct RigidStepState;
struct SolverBody2D;

// An entry of the break list: the payload, then what the action needs. The
// component is found again by its stable id just before acting on it, since
// an earlier disable or removal may have moved the records of its type.
struct JointBreakEntry2D {
    unsigned char payload[36];
    Entity entity;
    int32_t type;
    uint32_t component_id;
    int32_t break_action;
};

// Rebuilds and sorts the step's joint rows, configuring new joints and
// setting the world point of rows tied to the world. 0 when the rows could
// not grow: the step then runs without joints.
int JointsCollect(Physics2DState* world, App* app);
// Sort order of rows: entity slot, type, ordinal; negative, zero or positive.
int CompareJoint(const JointRow* a, const JointRow* b);
// The sorted entity pairs whose colliders must not collide, and the owner of
// every static shape when a joint ties an entity without a body row.
void JointFilterPairs(Physics2DState* world, App* app);
// Marks the sleep groups that an awake body reaches through a joint; 1 when
// any was marked.
int JointsMarkWake(Physics2DState* world, RigidStepState* step);
// Activity, softness, anchors, effective masses and stored impulses of
// every row, for sub-steps of h.
void JointsPrepare(Physics2DState* world, App* app, float h);
// A side (0 A, 1 B) of a row at the start of the step: its centre of mass in
// the world, its angle in degrees and its anchor from the centre.
void JointSide(const RigidStepState* step, App* app, const JointRow* row, int side, float centre[2], float* angle,
               float arm[2]);

// The frame of a slider (first A, second B) or wheel row (first B, second A):
// the current anchor arms, the vector from the first anchor to the second,
// the axis a turned with the first body, its normal p and the lever arms.
struct AxisFrame2D {
    SolverBody2D* first;
    SolverBody2D* second;
    float r1[2], r2[2], d[2], a[2], p[2];
    float a1, a2, s1, s2;
};
void AxisFrameOf(const JointRow* row, SolverBody2D* body_a, SolverBody2D* body_b, AxisFrame2D* out);
// The point constraint of hinge and fixed rows at the current arms.
void JointPoint(JointRow* row, SolverBody2D* body_a, SolverBody2D* body_b, const float ra[2], const float rb[2],
                const ContactSoftness& soft, int use_bias);

// After the bodies are finalised: impulses back into the components,
// reactions and output values, then the break list acted on in row order.
void JointsFinish(RigidStepState* step, App* app, float inv_h);
