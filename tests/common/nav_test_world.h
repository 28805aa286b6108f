#pragma once
// Navigation data built from boxes at the test sizes (voxel 0.25, tiles of 8
// units) and the teardown of a context that ran navigation in a scene.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

inline NavBuildSource BoxSource(float x0, float y0, float x1, float y1, int area = 0) {
    NavBuildSource s{};
    s.points[0] = {x0, y0};
    s.points[1] = {x1, y0};
    s.points[2] = {x1, y1};
    s.points[3] = {x0, y1};
    s.point_count = 4;
    s.area = area;
    return s;
}

// The build settings of the tests: voxel 0.25, tiles of 32 voxels, regions
// of any size kept.
inline KST_NavMeshBuildSettings Test_NavSettings() {
    KST_NavMeshBuildSettings s;
    KST_NavMeshBuildSettings_Default(&s);
    s.voxel_size = 0.25f;
    s.tile_size = 32;
    s.min_region_area = 0;
    return s;
}

// Builds the sources over the box that bounds them; the data id, 0 on failure.
inline int32_t Test_NavBuild(App* app, const KST_NavMeshBuildSettings& settings,
                             const std::vector<NavBuildSource>& sources) {
    float bounds[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const NavBuildSource& s : sources)
        for (int i = 0; i < s.point_count; i++) {
            bounds[0] = std::fmin(bounds[0], s.points[i].x);
            bounds[1] = std::fmin(bounds[1], s.points[i].y);
            bounds[2] = std::fmax(bounds[2], s.points[i].x);
            bounds[3] = std::fmax(bounds[3], s.points[i].y);
        }
    return NavMeshData_Build(app, &settings, sources.data(), int32_t(sources.size()), bounds);
}

// Places built data at the origin; the instance handle.
inline uint32_t Test_NavPlace(App* app, int32_t data_id) {
    EXPECT_NE(data_id, 0);
    const float origin[2] = {0, 0};
    return NavMesh_AddNavMeshData(app, data_id, origin, 0);
}

inline void Test_NavMoveTo(App* app, Entity e, float x, float y, float degrees) {
    Transform* t = static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM));
    ASSERT_NE(t, nullptr);
    t->position[0] = x;
    t->position[1] = y;
    t->rotation[2] = degrees;
}

// Ends navigation, then the world and everything its components brought up.
inline void Test_NavClose(App* app) {
    NavMesh_Shutdown(app);
    World_Clear(app);
    World_Shutdown(app);
    Physics2D_Shutdown(app);
    Tilemap_Shutdown(app);
    Asset_Shutdown(app);
    Lines_Shutdown(app);
    EntityLists_Shutdown(app);
    TagManager_Shutdown(app);
    Job_Shutdown(app);
}
