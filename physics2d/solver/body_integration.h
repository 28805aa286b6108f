#pragma once
// The per-body work of a rigid step: each body's velocity for the step, the
// two integration stages of every sub-step, and the finalisation that gives
// each body its new pose and its component the results.

#include <atomic>
#include <cstdint>

struct Physics2DState;
struct RigidStepState;

struct VelocityJob {
    RigidStepState* step;
    float dt;
};
void VelJob_Run(void* job, int32_t first, int32_t end, int32_t worker);

// Sub-step stages over solver body rows first..end-1.
void IntegrateVelocities(RigidStepState* step, int32_t first, int32_t end, float h, const float gravity[2],
                         float max_linear_speed);
void IntegratePositions(RigidStepState* step, int32_t first, int32_t end, float h);

// Motion slots of the finalisation: one per thread, the calling thread's (0)
// and each of the job system's at most 64 workers', so no two threads share one.
constexpr int32_t kMotionSlots = 65;

struct FinalJob {
    Physics2DState* world;
    float max_motion[kMotionSlots];  // the largest motion bound placed by each thread
    std::atomic<int32_t> bad_poses;  // poses that became non-finite
};
void FinalJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
