#pragma once
// Contact constraint lanes: the coloured contacts of a step are solved W at a
// time, one constraint per lane of a W-wide vector (4 lanes with SSE2, 8 with
// AVX2). A lane group holds 43 rows of W 32-bit values, structure of arrays,
// so that every row loads as one aligned vector; all groups of a step lie in
// one 32-byte aligned block, colour after colour, followed (while collision
// events have subscribers) by 4 rows of impulse totals per group.
//
// Every lane computes what the scalar constraint computes, in the same order
// of operations whatever the width, so that 4 and 8 lanes give identical bits.

#include <cstddef>
#include <cstdint>

#include "physics2d/bodies/step_record.h"
#include "physics2d/solver/contact_solver.h"

struct Physics2DState;
struct RigidStepState;

// Forces the lane width when 4 or 8; any other value chooses it from the
// processor (8 with AVX2, else 4). Zero at start.
extern int32_t kst_rigid_lanes;

// The rows of a lane group. Rows 0 to 4 hold 32-bit integers.
constexpr int LANE_SOLVER_A = 0;  // -1 for a static side and for an empty lane
constexpr int LANE_SOLVER_B = 1;
constexpr int LANE_WRITES_A = 2;  // 0 or 1
constexpr int LANE_WRITES_B = 3;
constexpr int LANE_CONTACT = 4;  // -1 for an empty lane
constexpr int LANE_NORMAL_X = 5;
constexpr int LANE_NORMAL_Y = 6;
constexpr int LANE_FRICTION = 7;
constexpr int LANE_RESTITUTION = 8;
constexpr int LANE_A_INV_MASS_X = 9;  // then y and the inverse inertia
constexpr int LANE_B_INV_MASS_X = 12;
constexpr int LANE_BIAS_RATE = 15;  // the lane's softness: static softness for a static side
constexpr int LANE_MASS_SCALE = 16;
constexpr int LANE_IMPULSE_SCALE = 17;
constexpr int LANE_POINT0 = 18;  // two points of LANE_POINT_ROWS rows each
constexpr int LANE_POINT1 = 29;
constexpr int LANE_NORMAL_IMPULSE_LIMIT = 40;
constexpr int LANE_RADIUS_A = 41;  // the sides' radii around their cores
constexpr int LANE_RADIUS_B = 42;
constexpr int LANE_ROWS = 43;
// Rows of one point, counted from LANE_POINT0 or LANE_POINT1.
constexpr int LANE_ANCHOR_A_X = 0;
constexpr int LANE_ANCHOR_A_Y = 1;
constexpr int LANE_ANCHOR_B_X = 2;
constexpr int LANE_ANCHOR_B_Y = 3;
constexpr int LANE_BASE_SEPARATION = 4;
constexpr int LANE_NORMAL_MASS = 5;
constexpr int LANE_TANGENT_MASS = 6;
constexpr int LANE_NORMAL_IMPULSE = 7;
constexpr int LANE_TANGENT_IMPULSE = 8;
constexpr int LANE_MAX_NORMAL_IMPULSE = 9;
constexpr int LANE_RELATIVE_VELOCITY = 10;
constexpr int LANE_POINT_ROWS = 11;
// Totals rows per group: point 0 normal and tangent, point 1 normal and tangent.
constexpr int LANE_TOTAL_ROWS = 4;

// The lane width the step uses now: kst_rigid_lanes when it is 4 or 8 (8
// only where the processor has AVX2: its instructions would fault elsewhere),
// else the width detected once per process.
int32_t RigidLaneWidth(void);
// The processor's AVX2 support, asked once per process.
int RigidLanes_HasAvx2(void);
// Test seam: a non-zero value makes the lanes act as if the processor had no AVX2.
void RigidLanes_HideAvx2(int hide);

// The rows of a lane group, and its totals rows (null without subscribers).
inline float* LaneGroupRows(const RigidStepState* step, int32_t group) {
    return step->lane_groups + size_t(group) * LANE_ROWS * size_t(step->lane_width);
}
inline float* LaneGroupTotals(const RigidStepState* step, int32_t group) {
    return step->lane_totals ? step->lane_totals + size_t(group) * LANE_TOTAL_ROWS * size_t(step->lane_width)
                             : nullptr;
}

// Makes room for the step's lane_group_count groups of `width` lanes, with
// totals rows while collision events have subscribers (the block grows,
// never shrinks), and points lane_groups and lane_totals into it. 0 when
// memory runs out.
int LaneBlock_Prepare(RigidStepState* step, int32_t width);

// Filling lane groups first..end-1 from the colour orders.
struct WidePrepJob {
    RigidStepState* step;
    ContactSoftness contact_softness;
    ContactSoftness static_softness;
    Physics2DState* world;
};
void WidePrepJob_Run4(void* job, int32_t first, int32_t end, int32_t worker);
void WidePrepJob_Run8(void* job, int32_t first, int32_t end, int32_t worker);

// One group of 4 lanes (SSE2).
void WideWarmStart4(RigidStepState* step, int32_t group);
void WideSolve4(RigidStepState* step, int32_t group, float inv_h, float push_speed, int use_bias);
void WideRestitution4(RigidStepState* step, int32_t group, float bounce_threshold);
// One group of 8 lanes (AVX2; call only where the processor has it).
void WideWarmStart8(RigidStepState* step, int32_t group);
void WideSolve8(RigidStepState* step, int32_t group, float inv_h, float push_speed, int use_bias);
void WideRestitution8(RigidStepState* step, int32_t group, float bounce_threshold);
// One contact stage over the 8-lane groups first..end-1 of a colour (stage 6:
// of the whole group array, the colour ignored): 1 warm start, 2 solve,
// 4 relax, 5 restitution, 6 store; other stages do nothing.
void WideStageWork8(const SolverContext2D* context, int32_t stage, int32_t colour, int32_t first, int32_t end);
// Writes the impulses of a group's lanes into their contacts, any width.
void WideStore(RigidStepState* step, int32_t group);
