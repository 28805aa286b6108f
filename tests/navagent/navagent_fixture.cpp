/*
 * Helpers behind the NavAgentTest fixture: Start brings up an optional job system, the world and
 * navigation world 1, and the other helpers build entities, agents, obstacles and placed data on
 * top of that context. World, Record and Obstacle read navigation world 1, which Start requires to
 * exist. Lookups return null instead of failing when nothing matches.
 */
#include "navagent_fixture.h"

#include "core/jobs/jobs.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/world.h"

void NavAgentTest::Start() {
    // A negative worker count skips Job_Init entirely; a count of 0 reaches Job_Init as -1, and
    // any other count is passed as given.
    if (workers >= 0) {
        KST_JobSettings jobs{workers == 0 ? -1 : workers, 0, 0};
        ASSERT_EQ(Job_Init(&app, &jobs), 1);
    }
    ASSERT_EQ(World_Init(&app), 1);
    ASSERT_NE(NavWorld(&app, 1), nullptr);
}

Entity NavAgentTest::Make(float x, float y, float degrees) {
    const Entity e = Entity_Create(&app);
    Component_Add(&app, e, KST_TYPE_TRANSFORM);
    MoveTo(e, x, y, degrees);
    return e;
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
    // Circles take their radius from half the width, so AddObstacle(e, 1, 1, 1, 1) gives radius
    // 0.5.
    o->radius = w / 2;
    o->carving = uint8_t(carving);
    return o;
}

uint32_t NavAgentTest::Place(const std::vector<NavBuildSource>& sources) {
    data_id = Test_NavBuild(&app, Test_NavSettings(), sources);
    return Test_NavPlace(&app, data_id);
}

NavAgent* NavAgentTest::Record(Entity e) {
    NavAgentState* state = World()->agents;
    return state ? NavAgentFind(state, e) : nullptr;
}

NavObstacleRecord* NavAgentTest::Obstacle(Entity e) {
    NavUpdateState* state = World()->update;
    // Linear scan of the update state's records; a missing state or an unknown entity yields
    // nullptr.
    for (int32_t i = 0; state && i < state->obstacle_count; i++)
        if (state->obstacles[i].entity == e) return &state->obstacles[i];
    return nullptr;
}

int NavAgentTest::OnMesh(float x, float y) {
    NavQueryHit hit;
    return NavMesh_SamplePosition(&app, NavPoint2{x, y}, &hit, 0.01f, nullptr);
}
