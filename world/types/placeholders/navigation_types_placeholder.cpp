// NavMeshAgent: name, number and flags only, until navigation/ defines its
// record, field table, defaults and hooks (then this file goes).

#include "world/types/engine_types.h"

const KST_TypeDesc navmesh_agent_desc = {"NavMeshAgent", 0, 1, 0, 0, 0, 0};
