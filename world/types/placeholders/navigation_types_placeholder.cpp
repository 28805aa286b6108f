// Navigation component types: name, number and flags only, until navigation/ defines
// the records, field tables, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc navmesh_surface_desc = {"NavMeshSurface", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc navmesh_modifier_desc = {"NavMeshModifier", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc navmesh_modifier_volume_desc = {"NavMeshModifierVolume", 0, 1, 0, 0, 0, 1};
const KST_TypeDesc navmesh_agent_desc = {"NavMeshAgent", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc navmesh_obstacle_desc = {"NavMeshObstacle", 0, 1, 0, 0, 0, 0};
const KST_TypeDesc navmesh_link_desc = {"NavMeshLink", 0, 1, 0, 0, 0, 1};
