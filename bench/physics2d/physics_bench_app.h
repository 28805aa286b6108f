#pragma once
// The engine context of the physics benchmarks: a world, with the job system
// where a benchmark compares thread counts, and the teardown of everything a
// physics run brings up (each step does nothing for a part never used).

#include "assets/asset_database.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "tilemap/tilemap.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/world.h"

// A world and job workers as KST_JobSettings.worker_count counts them (0:
// the default, one per core but one; -1: none, the calling thread alone).
inline void PhysicsBench_Open(App* app, int32_t workers) {
    World_Init(app);
    KST_JobSettings jobs{};
    jobs.worker_count = workers;
    Job_Init(app, &jobs);
}

inline void PhysicsBench_Close(App* app) {
    World_Clear(app);
    World_Shutdown(app);
    Physics2D_Shutdown(app);
    Tilemap_Shutdown(app);
    Job_Shutdown(app);
    Asset_Shutdown(app);
    Lines_Shutdown(app);
    EntityLists_Shutdown(app);
    TagManager_Shutdown(app);
}
