#pragma once
// The soft contact constraints of a rigid step: every solvable contact is
// prepared once per step, then warm-started, solved with a position bias
// and relaxed without it in every sub-step, given its restitution after the
// last sub-step, and its impulses are stored back into the contact.

#include <cstdint>

struct Physics2DState;
struct RigidStepState;
struct Contact2D;

// A body's velocity and its pose change since the start of the step, as the solver sees them.
struct SolverBody2D {
    float linear_velocity[2];
    float angular_velocity;  // radians per second
    float delta_position[2];
    float delta_rotation[2];  // cosine, sine
    float inv_mass_x;
    float inv_mass_y;
    float inv_inertia;
};

// The state of a side without a solver body; read, never written.
extern const SolverBody2D kStill;

struct ContactSoftness {
    float bias_rate;
    float mass_scale;
    float impulse_scale;
};
// The soft terms of a frequency and damping ratio over a sub-step h.
ContactSoftness SoftnessOf(float hertz, float damping, float h);

struct ContactRef2D {
    int32_t contact;
    int32_t body_a, body_b;
    int32_t solver_a, solver_b;  // -1 none
    int32_t color;
    uint8_t writes_a, writes_b;
};

struct ContactConstraintPoint2D {
    float anchor_a[2];
    float anchor_b[2];
    float base_separation;
    float normal_mass;
    float tangent_mass;
    float normal_impulse;
    float tangent_impulse;
    float max_normal_impulse;
    float relative_velocity;
    float total_normal_impulse;
    float total_tangent_impulse;
};

struct ContactConstraint2D {
    int32_t solver_a, solver_b;
    int32_t contact;
    float normal[2];
    float friction;
    float restitution;
    int32_t point_count;
    uint8_t static_side;
    uint8_t writes_a, writes_b;
    uint8_t surface_driven;
    uint8_t surface_mode;
    float surface_speed;
    float surface_force_scale;
    float normal_impulse_limit;
    // The radius of each side's shape around its core. A rounded surface
    // does not turn with its body (a rolling circle keeps its lowest point
    // where it is), so only the core's part of an anchor counts when the
    // separation follows the sub-steps' rotation.
    float radius_a, radius_b;
    ContactConstraintPoint2D points[2];
};

// What the stages of one step share: built by the step on its stack. The two
// barrier counters sit alone on their cache lines, so that spinning workers
// do not slow the one that writes beside them.
struct alignas(64) SolverContext2D {
    Physics2DState* world;
    RigidStepState* step;
    int32_t worker_count;  // threads taking part; 1 solves on the calling thread
    int32_t sub_steps;
    float h, inv_h;
    float push_speed;
    float bounce_threshold;
    float max_linear_speed;
    float gravity[2];
    ContactSoftness contact_softness;
    ContactSoftness static_softness;
    uint8_t totals;  // some collision event has subscribers
    alignas(64) int32_t blocks_done;       // blocks finished in the step so far, over all stages
    alignas(64) int32_t barrier_sleepers;  // workers asleep on blocks_done
    int32_t barrier_sleeps;  // waits at a barrier that outlasted the spin, over the step
    int32_t preemptions;     // involuntary switches of the solver threads during their shares
    alignas(64) int32_t* block_stamps;  // one per block, zero before the solve
};

Contact2D* PrepOne(Physics2DState* world, const ContactRef2D* ref, ContactConstraint2D* c);
// Prepares overflow constraints first..end-1 (counted from the start of the
// overflow set) into their slots at the same positions.
struct PrepJob {
    Physics2DState* world;
};
void PrepJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
void WarmStartOne(RigidStepState* step, const ContactConstraint2D* c);
void SolveOne(RigidStepState* step, ContactConstraint2D* c, const SolverContext2D* context, int use_bias);
void RestituteOne(RigidStepState* step, ContactConstraint2D* c, const SolverContext2D* context);
void StoreOne(RigidStepState* step, const ContactConstraint2D* c, float linear_slop, int totals);
