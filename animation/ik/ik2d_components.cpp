// The IK component types: field tables, defaults and hooks.

#include <cstddef>

#include "animation/ik/ik2d.h"
#include "world/lists/entity_lists.h"

// Expands to a field table followed by its entry count, which is computed from the array's size;
// it counts correctly only for a real array, not a pointer.
#define IK_FIELDS(fields) fields, int32_t(sizeof fields / sizeof fields[0])

// Each entry gives the field's name, its kind and its byte offset, so the type system can reach
// "solvers" and "weight" in a manager record by name.
static const KST_FieldDesc manager_fields[] = {
    {"solvers", FIELD_ENTITY_LIST, offsetof(IKManager2D, solvers)},
    {"weight", FIELD_FLOAT, offsetof(IKManager2D, weight)},
};

// The limb solver has no chain_length or iterations because its chain is always three bones, and
// ChainOf hard-codes that count.
static const KST_FieldDesc limb_fields[] = {
    {"effector", FIELD_ENTITY, offsetof(LimbSolver2D, effector)},
    {"target", FIELD_ENTITY, offsetof(LimbSolver2D, target)},
    {"flip", FIELD_BOOL, offsetof(LimbSolver2D, flip)},
    {"constrain_rotation", FIELD_BOOL, offsetof(LimbSolver2D, constrain_rotation)},
    {"solve_from_default_pose", FIELD_BOOL, offsetof(LimbSolver2D, solve_from_default_pose)},
    {"weight", FIELD_FLOAT, offsetof(LimbSolver2D, weight)},
};

// Unlike the FABRIK table, this one has "velocity", which IK2D_SolveCCD clamps to 0..1 and uses to
// scale every joint turn.
static const KST_FieldDesc ccd_fields[] = {
    {"effector", FIELD_ENTITY, offsetof(CCDSolver2D, effector)},
    {"target", FIELD_ENTITY, offsetof(CCDSolver2D, target)},
    {"chain_length", FIELD_INT, offsetof(CCDSolver2D, chain_length)},
    {"iterations", FIELD_INT, offsetof(CCDSolver2D, iterations)},
    {"tolerance", FIELD_FLOAT, offsetof(CCDSolver2D, tolerance)},
    {"velocity", FIELD_FLOAT, offsetof(CCDSolver2D, velocity)},
    {"constrain_rotation", FIELD_BOOL, offsetof(CCDSolver2D, constrain_rotation)},
    {"solve_from_default_pose", FIELD_BOOL, offsetof(CCDSolver2D, solve_from_default_pose)},
    {"weight", FIELD_FLOAT, offsetof(CCDSolver2D, weight)},
};

static const KST_FieldDesc fabrik_fields[] = {
    {"effector", FIELD_ENTITY, offsetof(FabrikSolver2D, effector)},
    {"target", FIELD_ENTITY, offsetof(FabrikSolver2D, target)},
    {"chain_length", FIELD_INT, offsetof(FabrikSolver2D, chain_length)},
    {"iterations", FIELD_INT, offsetof(FabrikSolver2D, iterations)},
    {"tolerance", FIELD_FLOAT, offsetof(FabrikSolver2D, tolerance)},
    {"constrain_rotation", FIELD_BOOL, offsetof(FabrikSolver2D, constrain_rotation)},
    {"solve_from_default_pose", FIELD_BOOL, offsetof(FabrikSolver2D, solve_from_default_pose)},
    {"weight", FIELD_FLOAT, offsetof(FabrikSolver2D, weight)},
};

// A new manager starts at full weight. IK2D_Update multiplies this weight by each solver's own
// weight, so a zero here would switch off every solver the manager lists.
static void IKManager2D_OnAdd(App*, void* record, Entity) { static_cast<IKManager2D*>(record)->weight = 1; }

static void IKManager2D_OnRemove(App* app, void* record, Entity) {
    IKManager2D* manager = static_cast<IKManager2D*>(record);
    // The entity list is freed only when one was allocated. Zeroing the handle afterwards means a
    // repeated removal skips the free.
    if (manager->solvers != 0) EntityList_Free(app, manager->solvers);
    manager->solvers = 0;
}

// A new limb solver starts at full weight, with solving from the default pose switched on.
static void LimbSolver2D_OnAdd(App*, void* record, Entity) {
    LimbSolver2D* s = static_cast<LimbSolver2D*>(record);
    s->solve_from_default_pose = 1;
    s->weight = 1;
}

static void CCDSolver2D_OnAdd(App*, void* record, Entity) {
    CCDSolver2D* s = static_cast<CCDSolver2D*>(record);
    s->chain_length = 3;
    s->iterations = 10;
    s->tolerance = 0.01f;
    s->velocity = 0.5f;
    s->solve_from_default_pose = 1;
    s->weight = 1;
}

// These are the same defaults as CCD, without a velocity.
static void FabrikSolver2D_OnAdd(App*, void* record, Entity) {
    FabrikSolver2D* s = static_cast<FabrikSolver2D*>(record);
    s->chain_length = 3;
    s->iterations = 10;
    s->tolerance = 0.01f;
    s->solve_from_default_pose = 1;
    s->weight = 1;
}

// All three solver types share this removal hook. It clears the default-pose row stored under the
// entity's slot and invalidates the cached solver list, so the next IK2D_Update rebuilds it.
static void IKSolver_OnRemove(App* app, void*, Entity entity) { IK2D_SolverRemoved(app, Entity_SlotOf(entity)); }

// A descriptor holds the name, size, alignment, the field table and its count, and the add and
// remove hooks in their fixed positions. The other positions are left zero or null.
const KST_TypeDesc ik_manager2d_desc = {
    "IKManager2D", sizeof(IKManager2D), alignof(IKManager2D), 0, 0, 0, 0, IK_FIELDS(manager_fields),
    nullptr, nullptr, nullptr, IKManager2D_OnAdd, IKManager2D_OnRemove, nullptr, nullptr,
};
const KST_TypeDesc limb_solver2d_desc = {
    "LimbSolver2D", sizeof(LimbSolver2D), alignof(LimbSolver2D), 0, 0, 0, 0, IK_FIELDS(limb_fields),
    nullptr, nullptr, nullptr, LimbSolver2D_OnAdd, IKSolver_OnRemove, nullptr, nullptr,
};
const KST_TypeDesc ccd_solver2d_desc = {
    "CCDSolver2D", sizeof(CCDSolver2D), alignof(CCDSolver2D), 0, 0, 0, 0, IK_FIELDS(ccd_fields),
    nullptr, nullptr, nullptr, CCDSolver2D_OnAdd, IKSolver_OnRemove, nullptr, nullptr,
};
const KST_TypeDesc fabrik_solver2d_desc = {
    "FabrikSolver2D", sizeof(FabrikSolver2D), alignof(FabrikSolver2D), 0, 0, 0, 0, IK_FIELDS(fabrik_fields),
    nullptr, nullptr, nullptr, FabrikSolver2D_OnAdd, IKSolver_OnRemove, nullptr, nullptr,
};
