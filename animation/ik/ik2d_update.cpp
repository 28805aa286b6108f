// The per-frame IK pass: the cached solver list and its chains, default
// poses by solver slot, and the write-back of solved points as local z
// rotations composed exactly as the transform hierarchy composes bones.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/animation.h"
#include "animation/ik/ik2d.h"
#include "core/app.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

// The index into this array is the "kind" (0 limb, 1 CCD, 2 FABRIK) used by ChainOf, WeightOf and
// the entries. IK2D_SolveTransforms range-checks the type and subtracts KST_TYPE_LIMB_SOLVER2D, so
// it relies on these three ids being consecutive in this order.
static const int32_t kSolverTypes[3] = {KST_TYPE_LIMB_SOLVER2D, KST_TYPE_CCD_SOLVER2D, KST_TYPE_FABRIK_SOLVER2D};
// This identity matrix is the parent matrix when the chain's top bone has no parent.
static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
static const float kTiny = 0.000000001f;
// Radians-to-degrees factor. The code writes local z rotations in degrees.
static const float kDegrees = 57.29578f;

// ---- solver settings read through one shape ----

struct SolverChain {
    Entity effector;
    Entity target;
    // The bone count is 3 for a limb. For CCD and FABRIK it is chain_length clamped to 2..64.
    int32_t length;
};

// Kind 0 reads a limb record, kind 1 a CCD record, and any other kind a FABRIK record. Example: a
// chain_length of 1 yields 2, and 100 yields 64.
static SolverChain ChainOf(int32_t kind, const void* solver) {
    switch (kind) {
        case 0: {
            const LimbSolver2D* s = static_cast<const LimbSolver2D*>(solver);
            return {s->effector, s->target, 3};
        }
        case 1: {
            const CCDSolver2D* s = static_cast<const CCDSolver2D*>(solver);
            return {s->effector, s->target, s->chain_length < 2 ? 2 : s->chain_length > 64 ? 64 : s->chain_length};
        }
        default: {
            const FabrikSolver2D* s = static_cast<const FabrikSolver2D*>(solver);
            return {s->effector, s->target, s->chain_length < 2 ? 2 : s->chain_length > 64 ? 64 : s->chain_length};
        }
    }
}

// The three settings every solver type shares are copied out of whichever record the kind selects.
static void WeightOf(int32_t kind, const void* solver, float* weight, int* from_default, int* constrain) {
    switch (kind) {
        case 0: {
            const LimbSolver2D* s = static_cast<const LimbSolver2D*>(solver);
            *weight = s->weight, *from_default = s->solve_from_default_pose, *constrain = s->constrain_rotation;
            break;
        }
        case 1: {
            const CCDSolver2D* s = static_cast<const CCDSolver2D*>(solver);
            *weight = s->weight, *from_default = s->solve_from_default_pose, *constrain = s->constrain_rotation;
            break;
        }
        default: {
            const FabrikSolver2D* s = static_cast<const FabrikSolver2D*>(solver);
            *weight = s->weight, *from_default = s->solve_from_default_pose, *constrain = s->constrain_rotation;
            break;
        }
    }
}

// ---- growable arrays: 16 entries, doubling ----

static int Reserve(void** items, int32_t* capacity, int32_t needed, size_t size) {
    // A request that already fits leaves the array and its capacity unchanged.
    if (needed <= *capacity) return 1;
    // Growth starts at 16 and doubles. Example: needing 40 from a capacity of 0 goes 16, 32, 64.
    int32_t next = *capacity > 0 ? *capacity : 16;
    while (next < needed) {
        // Growth stops before the count can overflow, and the function returns 0 with the array
        // untouched.
        if (next > (1 << 28)) return 0;
        next *= 2;
    }
    // realloc keeps the old block on failure, so items and capacity change only on success.
    void* grown = realloc(*items, (size_t)next * size);
    if (!grown) return 0;
    *items = grown;
    *capacity = next;
    return 1;
}

// ---- the solver list ----

static void AddEntry(App* app, IK2DState* s, int32_t kind, Entity solver_entity, void* solver,
                     IKManager2D* manager) {
    SolverChain chain = ChainOf(kind, solver);
    if (!Entity_IsAlive(app, chain.effector)) return;
    Entity chain_entities[IK2D_MAX_BONES];
    Entity at = chain.effector;
    // The walk climbs from the effector through its parents and fills chain_entities from last to
    // first, so index 0 is the topmost bone. A missing entity or one without a Transform drops the
    // solver with no entry.
    for (int32_t i = chain.length - 1; i >= 0; i--) {
        if (Entity_GenerationOf(at) == 0 || !Component_Has(app, at, KST_TYPE_TRANSFORM)) return;
        chain_entities[i] = at;
        at = Transform_GetParent(app, at);
    }
    // Both arrays are grown before anything is written, so a failed growth leaves the counts
    // unchanged and the solver unlisted.
    if (!Reserve(reinterpret_cast<void**>(&s->entries), &s->entry_capacity, s->entry_count + 1,
                 sizeof(IK2DSolverEntry)) ||
        !Reserve(reinterpret_cast<void**>(&s->bones), &s->bone_capacity, s->bone_count + chain.length,
                 sizeof(Transform*)))
        return;
    for (int32_t i = 0; i < chain.length; i++) {
        // Transform pointers are stored and then reused every frame until the next Rebuild.
        s->bones[s->bone_count + i] = static_cast<Transform*>(Component_Get(app, chain_entities[i], 0));
    }
    IK2DSolverEntry& e = s->entries[s->entry_count++];
    e.kind = kind;
    e.solver_slot = Entity_SlotOf(solver_entity);
    e.solver_generation = Entity_GenerationOf(solver_entity);
    e.solver = solver;
    e.manager = manager;
    e.effector = chain.effector;
    e.target = chain.target;
    // After the loop, at is the parent of the topmost bone. It is 0 when there is none, and
    // IK2D_Update then uses the identity matrix.
    e.root_parent = Entity_GenerationOf(at) != 0 ? at : 0;
    e.chain_length = chain.length;
    e.first_bone = s->bone_count;
    e.bone_count = chain.length;
    s->bone_count += chain.length;
}

// Entries and bones are emptied but their capacity is kept, and the structure and list versions
// the list was built from are recorded. For each manager, each alive, active solver entity in its
// list gets one entry per enabled solver component, so an entity with two solver types yields two
// entries.
static void Rebuild(App* app, IK2DState* s) {
    s->valid = 1;
    s->entry_count = 0;
    s->bone_count = 0;
    s->world_change = app->world->structure_version;
    // The version is cut to 32 bits and widened, the same conversion IK2D_Update compares against.
    s->lists_version = (uint64_t)(uint32_t)EntityLists_Version(app);
    int32_t managers = Component_ActiveCount(app, KST_TYPE_IK_MANAGER2D);
    IKManager2D* items = static_cast<IKManager2D*>(Component_Items(app, KST_TYPE_IK_MANAGER2D));
    for (int32_t m = 0; m < managers; m++) {
        int32_t length = 0;
        const Entity* list = EntityList_Get(app, items[m].solvers, &length);
        for (int32_t i = 0; i < length; i++) {
            Entity solver_entity = list[i];
            if (!Entity_IsAlive(app, solver_entity) || !Entity_IsActive(app, solver_entity)) continue;
            for (int32_t kind = 0; kind < 3; kind++) {
                void* solver = Component_Get(app, solver_entity, kSolverTypes[kind]);
                if (!solver || !Component_IsEnabled(app, solver_entity, kSolverTypes[kind])) continue;
                // The manager pointer points into component storage, and IK2D_Update reads its
                // weight through it.
                AddEntry(app, s, kind, solver_entity, solver, &items[m]);
            }
        }
    }
}

// Chains are cached, so edits to an effector, target or chain length are not seen by the version
// checks. This check compares each cached entry against the current record instead.
static int ChainChanged(const IK2DSolverEntry& e) {
    SolverChain now = ChainOf(e.kind, e.solver);
    return now.effector != e.effector || now.target != e.target || now.length != e.chain_length;
}

// ---- default poses ----

static IK2DDefaultPose* DefaultPoseRow(IK2DState* s, uint32_t slot) {
    // Slots of 2^28 and above are refused, which bounds the doubling below.
    if (slot >= (uint32_t)(1 << 28)) return nullptr;
    if ((int64_t)slot >= s->default_pose_capacity) {
        // Growth starts at 64 rows and doubles until the slot fits. Example: slot 200 goes 64,
        // 128, 256.
        int32_t next = s->default_pose_capacity > 0 ? s->default_pose_capacity : 64;
        while ((int64_t)slot >= next) next *= 2;
        void* grown = realloc(s->default_poses, (size_t)next * sizeof(IK2DDefaultPose));
        if (!grown) return nullptr;
        s->default_poses = static_cast<IK2DDefaultPose*>(grown);
        // New rows are zeroed, so they read as not valid with generation 0.
        memset(s->default_poses + s->default_pose_capacity, 0,
               (size_t)(next - s->default_pose_capacity) * sizeof(IK2DDefaultPose));
        s->default_pose_capacity = next;
    }
    return &s->default_poses[slot];
}

static void Capture(IK2DDefaultPose* row, const IK2DSolverEntry& e, Transform* const* bones) {
    row->valid = 1;
    row->effector = e.effector;
    row->bone_count = e.bone_count;
    // Only the z rotation of each bone is recorded, since the write-back changes nothing else.
    for (int32_t i = 0; i < e.bone_count; i++) row->rotations[i] = bones[i]->rotation[2];
}

// Rows are keyed by the solver's slot. A different generation means another entity now owns the
// slot, so the row is reset and captured. A valid row with the same bone count and effector
// restores its rotations, so each frame solves from the same pose instead of the last result. Any
// other case recaptures.
static void StartFromDefaultPose(IK2DState* s, const IK2DSolverEntry& e) {
    IK2DDefaultPose* row = DefaultPoseRow(s, e.solver_slot);
    if (!row) return;
    Transform* const* bones = s->bones + e.first_bone;
    if (row->generation != (int32_t)e.solver_generation) {
        memset(row, 0, sizeof *row);
        row->generation = (int32_t)e.solver_generation;
    } else if (row->valid && row->bone_count == e.bone_count && row->effector == e.effector) {
        for (int32_t i = 0; i < e.bone_count; i++) bones[i]->rotation[2] = row->rotations[i];
        return;
    }
    Capture(row, e, bones);
}

// ---- solving one chain ----

static float Wrap(float degrees) {
    // A non-finite angle becomes 0.
    if (!std::isfinite(degrees)) return 0;
    // fmod keeps the sign, and the loops bring the value into [-180, 180]. Example: 540 gives 180,
    // and -190 gives 170.
    degrees = std::fmod(degrees, 360.0f);
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

// This is the determinant of the XY block, indices 0, 1, 4 and 5. A negative value means the frame
// is mirrored, so turning directions reverse.
static float Determinant2D(const float* m) { return m[0] * m[5] - m[1] * m[4]; }

// A bone's world matrix is its parent's world matrix times its local matrix.
static void BoneWorld(float out[16], const float parent[16], const Transform* bone) {
    float local[16];
    Transform_LocalMatrixOf(local, bone);
    Transform_MultiplyAffine(out, parent, local);
}

// World matrices are built from the parent down, and the solver runs on the bones' XY
// translations. Each bone is then turned so the direction to its child matches the solved point,
// with its world matrix recomputed so the next bone sees the change. An optional step matches the
// last bone's rotation to the target, and the result is blended by weight.
void IK2D_SolveTransforms(int32_t type, const void* solver, float manager_weight, const float parent[16],
                          Transform* const* bones, int32_t n, const float target[16]) {
    if (type < KST_TYPE_LIMB_SOLVER2D || type > KST_TYPE_FABRIK_SOLVER2D || !solver || !bones) return;
    // The limb solver needs exactly three bones.
    if (n < 2 || n > IK2D_MAX_BONES || (type == KST_TYPE_LIMB_SOLVER2D && n != 3)) return;
    int32_t kind = type - KST_TYPE_LIMB_SOLVER2D;
    float weight = 0;
    int from_default = 0, constrain = 0;
    WeightOf(kind, solver, &weight, &from_default, &constrain);
    float w = manager_weight * weight;
    // A negative combined weight does nothing, and a weight above 1 is capped at 1.
    if (w < 0) return;
    w = std::fmin(w, 1.0f);
    if (!(w > 0)) return;   // also a weight that is not a number
    // The goal is the target's world translation.
    float goal[2] = {target[12], target[13]};
    if (!std::isfinite(goal[0]) || !std::isfinite(goal[1])) return;

    float worlds[IK2D_MAX_BONES][16];
    float points[IK2D_MAX_BONES * 2];
    for (int32_t i = 0; i < n; i++) {
        BoneWorld(worlds[i], i == 0 ? parent : worlds[i - 1], bones[i]);
        points[2 * i] = worlds[i][12];
        points[2 * i + 1] = worlds[i][13];
    }
    switch (kind) {
        case 0: IK2D_SolveLimb(points, goal, static_cast<const LimbSolver2D*>(solver)->flip); break;
        case 1: {
            const CCDSolver2D* s = static_cast<const CCDSolver2D*>(solver);
            IK2D_SolveCCD(points, n, goal, s->iterations, s->tolerance, s->velocity);
            break;
        }
        default: {
            const FabrikSolver2D* s = static_cast<const FabrikSolver2D*>(solver);
            IK2D_SolveFabrik(points, n, goal, s->iterations, s->tolerance);
            break;
        }
    }
    float start[IK2D_MAX_BONES];
    // The solvers worked on copies of the points, so the bones are still unchanged when their
    // rotations are read here for blending.
    for (int32_t i = 0; i < n; i++) start[i] = bones[i]->rotation[2];

    for (int32_t i = 0; i + 1 < n; i++) {
        const float* q = i == 0 ? parent : worlds[i - 1];
        // The world matrix is recomputed because the previous bone's rotation may have just
        // changed.
        BoneWorld(worlds[i], q, bones[i]);
        const float* next = bones[i + 1]->position;
        const float* m = worlds[i];
        // The child's local position, mapped through this bone's linear part, gives the current
        // world offset to the child. It is compared with the offset to the solved point.
        float cur_x = m[0] * next[0] + m[4] * next[1] + m[8] * next[2];
        float cur_y = m[1] * next[0] + m[5] * next[1] + m[9] * next[2];
        float want_x = points[2 * i + 2] - m[12], want_y = points[2 * i + 3] - m[13];
        if (std::sqrt(cur_x * cur_x + cur_y * cur_y) <= kTiny || std::sqrt(want_x * want_x + want_y * want_y) <= kTiny)
            continue;
        // Example: current direction 0° and wanted direction 90° give a delta of 90. Wrap picks
        // the shorter turn, so 350 becomes -10.
        float delta = Wrap((std::atan2(want_y, want_x) - std::atan2(cur_y, cur_x)) * kDegrees);
        // Under a mirrored parent the local rotation turns the opposite way, so the delta is
        // negated.
        if (Determinant2D(q) < 0) delta = -delta;
        bones[i]->rotation[2] += delta;
        BoneWorld(worlds[i], q, bones[i]);
    }
    // The last bone's world X axis is aligned with the target's X axis. Its z rotation moves by
    // the wrapped difference, so it reaches r modulo 360 by the shortest change.
    if (constrain) {
        const float* q = worlds[n - 2];
        float r = std::atan2(target[1], target[0]) * kDegrees - std::atan2(q[1], q[0]) * kDegrees;
        if (Determinant2D(q) < 0) r = -r;
        float& z = bones[n - 1]->rotation[2];
        z += Wrap(r - z);
    }
    // Each rotation is blended from its value before the write-back along the shortest way.
    // Example: w=0.5, start 10 and solved 350 give Wrap(340) = -20, and 10 + (-20)(0.5) = 0.
    if (w < 1) {
        for (int32_t i = 0; i < n; i++) bones[i]->rotation[2] = start[i] + Wrap(bones[i]->rotation[2] - start[i]) * w;
    }
}

// ---- the pass ----

void IK2D_Update(App* app) {
    // Nothing is allocated or done until at least one manager is active.
    if (!app || !app->world || Component_ActiveCount(app, KST_TYPE_IK_MANAGER2D) <= 0) return;
    if (!app->ik2d) {
        app->ik2d = static_cast<IK2DState*>(calloc(1, sizeof(IK2DState)));
        if (!app->ik2d) return;
    }
    IK2DState* s = app->ik2d;
    // The list is rebuilt when it was never built, was invalidated by a solver removal, or when
    // the world structure or entity lists changed.
    if (!s->valid || s->world_change != app->world->structure_version ||
        s->lists_version != (uint64_t)(uint32_t)EntityLists_Version(app))
        Rebuild(app, s);
    // One rebuild refreshes every entry, so the loop stops at the first changed chain.
    for (int32_t i = 0; i < s->entry_count; i++) {
        if (!ChainChanged(s->entries[i])) continue;
        Rebuild(app, s);
        break;
    }
    for (int32_t i = 0; i < s->entry_count; i++) {
        const IK2DSolverEntry& e = s->entries[i];
        float weight = 0;
        int from_default = 0, constrain = 0;
        WeightOf(e.kind, e.solver, &weight, &from_default, &constrain);
        // A combined weight that is zero, negative or not a number, or a dead target, skips the
        // entry and leaves its bones untouched.
        if (!(weight * e.manager->weight > 0) || !Entity_IsAlive(app, e.target)) continue;
        // The default pose must be restored before IK2D_SolveTransforms reads the bones' current
        // rotations.
        if (from_default) StartFromDefaultPose(s, e);
        float parent[16], target[16];
        if (e.root_parent != 0) {
            Transform_WorldMatrix(parent, app, e.root_parent);
        } else {
            memcpy(parent, kIdentity, sizeof parent);
        }
        Transform_WorldMatrix(target, app, e.target);
        // The manager weight is passed on its own, and IK2D_SolveTransforms multiplies it by the
        // solver's weight.
        IK2D_SolveTransforms(kSolverTypes[e.kind], e.solver, e.manager->weight, parent, s->bones + e.first_bone,
                             e.bone_count, target);
    }
}

void IK2D_SolverRemoved(App* app, uint32_t slot) {
    IK2DState* s = app ? app->ik2d : nullptr;
    if (!s) return;
    // Clearing the row keeps a later solver in the same slot from reusing these rotations.
    if ((int64_t)slot < s->default_pose_capacity) memset(&s->default_poses[slot], 0, sizeof(IK2DDefaultPose));
    // The next IK2D_Update rebuilds the list, dropping the entry that pointed at the removed
    // record.
    s->valid = 0;
}

App* IK2D_Shutdown(App* app) {
    if (!app) return nullptr;
    IK2DState* s = app->ik2d;
    // With no IK state, only the pointer is nulled.
    if (s) {
        free(s->entries);
        free(s->bones);
        free(s->default_poses);
        free(s);
    }
    app->ik2d = nullptr;
    return app;
}
