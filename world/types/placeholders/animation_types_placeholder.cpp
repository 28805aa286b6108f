// 2D IK component types: name, number and flags only, until animation/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc ik_manager2d_desc = {"IKManager2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc limb_solver2d_desc = {"LimbSolver2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc ccd_solver2d_desc = {"CCDSolver2D", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc fabrik_solver2d_desc = {"FabrikSolver2D", 0, 1, 0, 0, 0, 0};
