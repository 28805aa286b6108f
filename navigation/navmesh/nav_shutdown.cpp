// Releases the navigation world with everything placed and loaded in it.
#include <cstdlib>

#include "core/app.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_world/nav_update_state.h"

// Releases the placed data first, then every data row from id 1 (row 0 is never used), then the
// world's arrays and subsystems, and the world last. Clearing app->navigation lets a later
// NavWorld(app, 1) build a fresh world.
void NavMesh_Shutdown(App* app) {
    // create is 0, so shutting down never makes a world.
    NavMeshWorld* world = NavWorld(app, 0);
    if (!world) return;
    NavMesh_RemoveAllNavMeshData(app);
    for (int32_t id = 1; id < world->row_count; id++) NavMeshData_Free(app, id);
    free(world->rows);
    free(world->instances);
    free(world->links);
    free(world->link_table);
    NavQueriesFree(world);
    NavPathFieldsFree(world);
    NavUpdateStateFree(world);
    NavAgents_Shutdown(world);
    free(world);
    app->navigation = nullptr;
}
