// Navigation's tile builds: a run-time build and update of several tiles with
// walls, a gap and jump links over it, on two job workers; and agents walking
// among obstacles that carve the tiles again every frame as they move.
#include <vector>

#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_agent/navmesh_agent.h"
#include "navigation/navmesh_build/navmesh_build.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "tests/common/nav_test_world.h"
#include "tests/out_of_memory/oom_sweep.h"

namespace {

// Two floors 1 unit apart (a jump of 1.5 crosses), walls on both, one wall
// placed by the caller; tiles of 8 units: 3 x 2 of them.
std::vector<NavBuildSource> Floors(float wall_x) {
    // Each call returns the same seven sources: the two floors with a gap between x 11 and 12,
    // then five thin boxes. Only the last box moves, placed at wall_x.
    return {BoxSource(0, 0, 11, 16),          BoxSource(12, 0, 24, 16),
            BoxSource(3, 4, 9, 4.5f, 1),      BoxSource(5, 8, 5.5f, 14, 1),
            BoxSource(16, 10, 22, 10.5f, 1),  BoxSource(18, 3, 20, 5, 1),
            BoxSource(wall_x, 2, wall_x + 0.5f, 12, 1)};
}
// With 8-unit tiles these bounds span ceil(23.5 / 8) = 3 by ceil(15.5 / 8) = 2 tiles, the six of
// kTiles.
const float kBounds[4] = {0, 0, 23.5f, 15.5f};
constexpr int kTiles = 6;

KST_NavMeshBuildSettings JumpSettings() {
    KST_NavMeshBuildSettings s = Test_NavSettings();
    // Links are generated and a jump of 1.5 spans the 1-unit gap, so a full build must have links.
    s.generate_links = 1;
    s.jump_distance = 1.5f;
    return s;
}

class NavigationBuildCase : public OomCase {
    OomEngine engine;
    KST_NavMeshBuildSettings settings = JumpSettings();
    // The two source sets differ only in the last box, at x 14 or 15; the update rebuilds the
    // tiles it touches.
    const std::vector<NavBuildSource> first = Floors(14), moved = Floors(15);
    // Stays 0 when the build failed; After then skips the partial-build checks.
    int32_t built = 0;

public:
    void SetUp() override {
        ASSERT_EQ(engine.Start("navigation_build", 2, 0), 1);
        ASSERT_NE(NavWorld(&engine.app, 1), nullptr);
    }
    void Work() override {
        App* app = &engine.app;
        built = NavMeshData_Build(app, &settings, first.data(), int32_t(first.size()), kBounds);
        // An update needs a built mesh, so it runs only after a successful build.
        if (built) NavMeshData_Update(app, built, moved.data(), int32_t(moved.size()), kBounds);
    }
    void After() override {
        App* app = &engine.app;
        NavMeshWorld* world = NavWorld(app, 0);
        ASSERT_NE(world, nullptr);
        // A failed tile is missing; the build itself stands.
        if (built) {
            const NavMeshDataRow* row = NavDataAt(world, built);
            ASSERT_NE(row, nullptr);
            EXPECT_LE(row->tile_count, kTiles);
        }
        // With memory back, a new build of the same sources has all six tiles and the jump links.
        const int32_t id = NavMeshData_Build(app, &settings, first.data(), int32_t(first.size()), kBounds);
        ASSERT_NE(id, 0);
        const NavMeshDataRow* row = NavDataAt(NavWorld(app, 0), id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->tile_count, kTiles);
        EXPECT_GT(row->link_count, 0) << "jumps over the gap";
        const float origin[2] = {0, 0};
        ASSERT_NE(NavMesh_AddNavMeshData(app, id, origin, 0), 0u);
        // A frame runs after placing the mesh, before the path query.
        engine.Frame();
        NavMeshPath path{};
        // Both ends lie on the first floor, so the path must go around that floor's walls.
        ASSERT_EQ(NavMesh_CalculatePath(app, {1, 1}, {10, 15}, nullptr, &path), 1);
        EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    }
    void TearDown() override { engine.Stop(); }
};

// Gives the entity a transform and places it at (x, y).
Entity MakeAt(App* app, float x, float y) {
    const Entity e = Entity_Create(app);
    Component_Add(app, e, KST_TYPE_TRANSFORM);
    Test_NavMoveTo(app, e, x, y, 0);
    return e;
}

// A hall of 3 x 2 tiles; agents cross it while two carving boxes sweep
// through it, cut again wherever they pass, and a carving circle stands.
class CarvingAgentsCase : public OomCase {
    OomEngine engine;
    std::vector<Entity> agents;
    Entity movers[2] = {0, 0};
    Entity standing = 0;
    // How far each box has moved from its start so far, growing by 0.4 per Sweep.
    float sweep = 0;

    void AddObstacle(Entity e, int circle, float w, float h) {
        auto* o = static_cast<NavMeshObstacle*>(Component_Add(&engine.app, e, KST_TYPE_NAV_MESH_OBSTACLE));
        ASSERT_NE(o, nullptr);
        o->shape = circle;
        o->size[0] = w;
        o->size[1] = h;
        // Radius is half the width, so the circle (shape 1) and the boxes (shape 0) take their
        // size from the same w.
        o->radius = w / 2;
        o->carving = 1;
        // Carving also while moving, so each move cuts the tiles again.
        o->carve_only_stationary = 0;
    }
    // Each step moves the boxes past their move threshold: their tiles are cut again.
    void Sweep() {
        sweep += 0.4f;
        Test_NavMoveTo(&engine.app, movers[0], 6 + sweep, 6, 0);
        // The boxes move in opposite directions, one from x 6 and the other from x 18.
        Test_NavMoveTo(&engine.app, movers[1], 18 - sweep, 10, 0);
    }

public:
    void SetUp() override {
        App* app = &engine.app;
        ASSERT_EQ(engine.Start("carving_agents", 2, 0), 1);
        // A 24 x 16 floor with a wall from y 3 to 13 at x 11, so agents must go round it.
        const int32_t id = Test_NavBuild(app, Test_NavSettings(), {BoxSource(0, 0, 24, 16), BoxSource(11, 3, 11.5f, 13, 1)});
        ASSERT_NE(id, 0);
        ASSERT_NE(Test_NavPlace(app, id), 0u);
        for (int i = 0; i < 4; i++) {
            // The four agents stand at x 1.5, y 2, 6, 10 and 14.
            const Entity e = MakeAt(app, 1.5f, 2 + 4 * float(i));
            ASSERT_NE(Component_Add(app, e, KST_TYPE_NAV_MESH_AGENT), nullptr);
            agents.push_back(e);
        }
        movers[0] = MakeAt(app, 6, 6);
        AddObstacle(movers[0], 0, 1.5f, 1);
        movers[1] = MakeAt(app, 18, 10);
        AddObstacle(movers[1], 0, 1, 2);
        standing = MakeAt(app, 20, 4);
        AddObstacle(standing, 1, 1.2f, 1.2f);
        // A frame before the destinations are set lets the obstacles carve first.
        engine.Frame();
        for (size_t i = 0; i < agents.size(); i++)
            ASSERT_EQ(NavMeshAgent_SetDestination(app, agents[i], {22.5f, 14 - 4 * float(i)}), 1);
        engine.Frame();
        ASSERT_EQ(NavMeshObstacle_IsCarving(app, standing), 1);
    }
    void Work() override {
        for (int i = 0; i < 4; i++) {
            // Four steps move each box by 1.6 units per Work.
            Sweep();
            engine.Frame();
        }
    }
    void After() override {
        App* app = &engine.app;
        Sweep();
        // One more step and two frames with memory back let the cuts catch up with where the boxes
        // stand.
        engine.Frames(2);
        for (Entity mover : movers) {
            EXPECT_EQ(NavMeshObstacle_IsCarving(app, mover), 1);
            const float* at = static_cast<Transform*>(Component_Get(app, mover, KST_TYPE_TRANSFORM))->position;
            NavQueryHit hit;
            // No mesh within 0.01 of a mover's position means its tile was cut at its current
            // place.
            EXPECT_EQ(NavMesh_SamplePosition(app, NavPoint2{at[0], at[1]}, &hit, 0.01f, nullptr), 0)
                << "cut where it stands now";
        }
        for (size_t i = 0; i < agents.size(); i++) {
            // Destinations straight across each agent's own row must give a complete path round
            // the wall and the obstacles.
            ASSERT_EQ(NavMeshAgent_SetDestination(app, agents[i], {22.5f, 2 + 4 * float(i)}), 1);
            engine.Frame();
            EXPECT_EQ(NavMeshAgent_HasPath(app, agents[i]), 1) << "agent " << i;
            EXPECT_EQ(NavMeshAgent_PathStatus(app, agents[i]), NAV_PATH_COMPLETE) << "agent " << i;
        }
    }
    void TearDown() override { engine.Stop(); }
};

}  // namespace

std::unique_ptr<OomCase> OomCase_NavigationBuild() { return std::make_unique<NavigationBuildCase>(); }
std::unique_ptr<OomCase> OomCase_CarvingAgents() { return std::make_unique<CarvingAgentsCase>(); }
