#pragma once
// 2D inverse kinematics: an IKManager2D lists solver entities; each carries
// LimbSolver2D (two bones, analytic), CCDSolver2D or FabrikSolver2D. After the
// LateUpdate phase the solvers bend chains of Transforms (root first, the
// effector last) so the effector reaches a target, writing back only each
// bone's local z rotation. The solver list and chains are cached in the App's
// `ik2d` member and rebuilt when the world's structure, the entity lists or a
// solver's chain settings change.

#include <cstdint>

#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;
struct Transform;

enum { IK2D_MAX_BONES = 64 };

struct IKManager2D {
    int32_t solvers;   // entity list of solver entities, in order
    float weight;      // multiplies every solver's weight
};

struct LimbSolver2D {
    Entity effector;
    Entity target;
    uint8_t flip;
    uint8_t constrain_rotation;
    uint8_t solve_from_default_pose;
    float weight;
};

struct CCDSolver2D {
    Entity effector;
    Entity target;
    int32_t chain_length;
    int32_t iterations;
    float tolerance;
    float velocity;
    uint8_t constrain_rotation;
    uint8_t solve_from_default_pose;
    float weight;
};

struct FabrikSolver2D {
    Entity effector;
    Entity target;
    int32_t chain_length;
    int32_t iterations;
    float tolerance;
    uint8_t constrain_rotation;
    uint8_t solve_from_default_pose;
    float weight;
};

struct IK2DSolverEntry {
    int32_t kind;            // 0 limb, 1 CCD, 2 FABRIK
    uint32_t solver_slot;
    uint32_t solver_generation;
    void* solver;
    IKManager2D* manager;
    Entity effector;         // as at the rebuild
    Entity target;
    Entity root_parent;      // 0 for none
    int32_t chain_length;    // the clamped length, or 3
    int32_t first_bone;      // into IK2DState::bones
    int32_t bone_count;
};

struct IK2DDefaultPose {
    int32_t generation;
    uint8_t valid;
    Entity effector;
    int32_t bone_count;
    float rotations[IK2D_MAX_BONES];   // local z, degrees
};

struct IK2DState {
    IK2DSolverEntry* entries;
    int32_t entry_count;
    int32_t entry_capacity;
    Transform** bones;
    int32_t bone_count;
    int32_t bone_capacity;
    uint64_t world_change;
    uint64_t lists_version;
    uint8_t valid;
    IK2DDefaultPose* default_poses;   // by solver slot index
    int32_t default_pose_capacity;
};

extern const KST_TypeDesc ik_manager2d_desc;
extern const KST_TypeDesc limb_solver2d_desc;
extern const KST_TypeDesc ccd_solver2d_desc;
extern const KST_TypeDesc fabrik_solver2d_desc;

void IK2D_Update(App* app);
// Drops the default pose of the solver entity in `slot` and forces a rebuild.
void IK2D_SolverRemoved(App* app, uint32_t slot);
App* IK2D_Shutdown(App* app);

// The bare solvers on (x, y) point pairs, changed in place.
int32_t IK2D_SolveLimb(float points[6], const float target[2], int flip);
int32_t IK2D_SolveCCD(float* points, int32_t count, const float target[2], int32_t iterations, float tolerance,
                      float velocity);
int32_t IK2D_SolveFabrik(float* points, int32_t count, const float target[2], int32_t iterations, float tolerance);
// Solves one chain (bones root first) under `parent` toward `target`'s
// translation and writes the bones' local z rotations.
void IK2D_SolveTransforms(int32_t type, const void* solver, float manager_weight, const float parent[16],
                          Transform* const* bones, int32_t bone_count, const float target[16]);
