#include "navagent_fixture.h"

#include <cmath>

#include "assets/asset_database.h"
#include "core/jobs/jobs.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

NavBuildSource BoxSource(float x0, float y0, float x1, float y1) {
    NavBuildSource s{};
    s.points[0] = {x0, y0};
    s.points[1] = {x1, y0};
    s.points[2] = {x1, y1};
    s.points[3] = {x0, y1};
    s.point_count = 4;
    return s;
}

void NavAgentTest::Start() {
    if (workers >= 0) {
        KST_JobSettings jobs{workers == 0 ? -1 : workers, 0, 0};
        ASSERT_EQ(Job_Init(&app, &jobs), 1);
    }
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_NE(NavWorld(&app, 1), nullptr);
}

void NavAgentTest::Stop() {
    NavMesh_Shutdown(&app);
    World_Clear(&app);
    World_Shutdown(&app);
    Physics2D_Shutdown(&app);
    Tilemap_Shutdown(&app);
    Asset_Shutdown(&app);
    Lines_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    Job_Shutdown(&app);
}

Entity NavAgentTest::Make(float x, float y, float degrees) {
    const Entity e = Entity_Create(&app);
    Component_Add(&app, e, KST_TYPE_TRANSFORM);
    MoveTo(e, x, y, degrees);
    return e;
}

void NavAgentTest::MoveTo(Entity e, float x, float y, float degrees) {
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    ASSERT_NE(t, nullptr);
    t->position[0] = x;
    t->position[1] = y;
    t->rotation[2] = degrees;
}

NavMeshAgent* NavAgentTest::AddAgent(Entity e) {
    return static_cast<NavMeshAgent*>(Component_Add(&app, e, KST_TYPE_NAV_MESH_AGENT));
}

Entity NavAgentTest::Agent(float x, float y) {
    const Entity e = Make(x, y);
    AddAgent(e);
    return e;
}

NavMeshObstacle* NavAgentTest::AddObstacle(Entity e, int circle, float w, float h, int carving) {
    NavMeshObstacle* o = static_cast<NavMeshObstacle*>(Component_Add(&app, e, KST_TYPE_NAV_MESH_OBSTACLE));
    o->shape = circle ? 1 : 0;
    o->size[0] = w;
    o->size[1] = h;
    o->radius = w / 2;
    o->carving = uint8_t(carving);
    return o;
}

uint32_t NavAgentTest::Place(const std::vector<NavBuildSource>& sources) {
    float bounds[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    for (const NavBuildSource& s : sources)
        for (int i = 0; i < s.point_count; i++) {
            bounds[0] = std::fmin(bounds[0], s.points[i].x);
            bounds[1] = std::fmin(bounds[1], s.points[i].y);
            bounds[2] = std::fmax(bounds[2], s.points[i].x);
            bounds[3] = std::fmax(bounds[3], s.points[i].y);
        }
    KST_NavMeshBuildSettings settings;
    KST_NavMeshBuildSettings_Default(&settings);
    settings.voxel_size = 0.25f;
    settings.tile_size = 32;
    settings.min_region_area = 0;
    data_id = NavMeshData_Build(&app, &settings, sources.data(), int32_t(sources.size()), bounds);
    EXPECT_NE(data_id, 0);
    const float origin[2] = {0, 0};
    return NavMesh_AddNavMeshData(&app, data_id, origin, 0);
}

NavAgent* NavAgentTest::Record(Entity e) {
    NavAgentState* state = World()->agents;
    return state ? NavAgentFind(state, e) : nullptr;
}

NavObstacleRecord* NavAgentTest::Obstacle(Entity e) {
    NavUpdateState* state = World()->update;
    for (int32_t i = 0; state && i < state->obstacle_count; i++)
        if (state->obstacles[i].entity == e) return &state->obstacles[i];
    return nullptr;
}

int NavAgentTest::OnMesh(float x, float y) {
    NavQueryHit hit;
    return NavMesh_SamplePosition(&app, NavPoint2{x, y}, &hit, 0.01f, nullptr);
}
