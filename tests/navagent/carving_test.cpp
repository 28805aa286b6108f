// Obstacle carving: when obstacles are cut into the tiles and cut again, what
// a rebuilt tile holds, and the records' velocities and snapshot rows.
#include <cmath>
#include <limits>

#include "navagent_fixture.h"
#include "tests/common/failing_malloc.h"
#include "tests/common/failing_new.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Two tiles side by side: x 0..8 and 8..16, y 0..8.
std::vector<NavBuildSource> Room() { return {BoxSource(0, 0, 16, 8)}; }

bool Overridden(NavMeshWorld* world, uint32_t instance, int tile) {
    const NavInstance* in = NavInstanceOf(world, instance);
    return in && in->tiles[tile].current == &in->tiles[tile].override_tile;
}

int TileAt(NavMeshWorld* world, uint32_t instance, int x, int y) {
    return NavInstanceTileAt(NavInstanceOf(world, instance), x, y);
}

// One tile of 256 x 256 unit cells a little below the tile's limit of 32767
// polygons: 126 rows and 127 cells of a checkerboard of areas 0 and 2 (a
// polygon per cell), then 256 columns of areas 3 and 4 up to the top (a
// polygon each). A cut across all the columns splits each of them in two.
std::vector<NavBuildSource> CrowdedTile() {
    std::vector<NavBuildSource> sources{BoxSource(0, 0, 256, 126), BoxSource(0, 126, 127, 127)};
    for (int y = 0; y <= 126; y++)
        for (int x = y & 1; x < (y < 126 ? 256 : 127); x += 2)
            sources.push_back(BoxSource(float(x), float(y), x + 1.0f, y + 1.0f, 2));
    for (int x = 0; x < 256; x++) sources.push_back(BoxSource(float(x), 127, x + 1.0f, 256, 3 + (x & 1)));
    return sources;
}

}  // namespace

TEST_F(NavAgentTest, NewCarvingObstacleIsCutInItsFirstUpdateAndPathsGoAround) {
    const uint32_t placed = Place(Room());
    ASSERT_TRUE(OnMesh(4, 4));
    NavMeshPath before{};
    ASSERT_EQ(NavMesh_CalculatePath(&app, {1, 4}, {7, 4}, nullptr, &before), 1);
    EXPECT_EQ(before.corner_count, 2);

    const Entity e = Make(4, 4);
    AddObstacle(e, 0, 1, 4, 1);  // y 2..6, leaving a lane above and below
    Update();
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 1);
    EXPECT_TRUE(Overridden(World(), placed, TileAt(World(), placed, 0, 0)));
    EXPECT_FALSE(OnMesh(4, 4));
    NavMeshPath around{};
    ASSERT_EQ(NavMesh_CalculatePath(&app, {1, 4}, {7, 4}, nullptr, &around), 1);
    EXPECT_EQ(around.status, NAV_PATH_COMPLETE);
    EXPECT_GT(around.corner_count, 2);
    EXPECT_GT(NavMeshPath_Length(&around), 7.0f);
    float widest = 0;
    for (int i = 0; i < around.corner_count; i++) widest = std::fmax(widest, std::fabs(around.corners[i].y - 4));
    EXPECT_GE(widest, 2.4f) << "through a lane beside the cut";

    // Switching carving off puts the data's own tile back.
    static_cast<NavMeshObstacle*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_OBSTACLE))->carving = 0;
    Update();
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 0);
    EXPECT_FALSE(Overridden(World(), placed, TileAt(World(), placed, 0, 0)));
    EXPECT_TRUE(OnMesh(4, 4));
}

TEST_F(NavAgentTest, TilesReplacedByARebuildAreCutAgain) {
    Place(Room());
    const Entity e = Make(4, 4);
    AddObstacle(e, 1, 1, 1, 1);
    Update();
    ASSERT_FALSE(OnMesh(4, 4));
    // Game code rebuilds the data between frames: its instances take the new tiles at once.
    const std::vector<NavBuildSource> wider = {BoxSource(0, 0, 16, 9)};
    const float bounds[4] = {0, 0, 16, 9};
    ASSERT_GT(NavMeshData_Update(&app, data_id, wider.data(), 1, bounds), 0);
    ASSERT_TRUE(OnMesh(4, 4)) << "the cut went with the old tiles";
    Update();
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 1);
    EXPECT_FALSE(OnMesh(4, 4));
    EXPECT_TRUE(OnMesh(4, 8.2f)) << "on the new tiles";
}

TEST_F(NavAgentTest, PushedObstacleUncarvesAtOnceAndCarvesAgainOnceStationary) {
    Place(Room());
    const Entity e = Make(4, 4);
    AddObstacle(e, 1, 1, 1, 1);  // carve_only_stationary and 0.5 s by default
    const float dt = 0.125f;
    Update(dt);
    ASSERT_EQ(NavMeshObstacle_IsCarving(&app, e), 1);

    MoveTo(e, 5, 4);
    Update(dt);
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 0);
    EXPECT_TRUE(OnMesh(4, 4));
    EXPECT_TRUE(OnMesh(5, 4)) << "nothing is cut while it moves";
    EXPECT_FLOAT_EQ(NavMeshObstacle_GetVelocity(&app, e).x, 8.0f);
    for (int i = 0; i < 3; i++) {
        Update(dt);
        EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 0) << "after " << (i + 1) * dt << " s";
    }
    EXPECT_FLOAT_EQ(NavMeshObstacle_GetVelocity(&app, e).x, 0.0f);
    Update(dt);  // 0.5 s without movement
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 1);
    EXPECT_FALSE(OnMesh(5, 4));
    EXPECT_TRUE(OnMesh(4, 3.5f)) << "the old place is free";
}

TEST_F(NavAgentTest, TurnsBelowTheThresholdKeepTheCut) {
    struct Case {
        int only_stationary;
        float degrees;
        bool recut;      // the tile is rebuilt in the frame of the turn
        bool carved;     // carving right after the turn
    } cases[] = {{0, 5, false, true}, {0, 6, true, true}, {1, 5, false, true}, {1, 6, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "only stationary " << c.only_stationary << ", " << c.degrees << " degrees");
        Restart();
        Place(Room());
        const Entity e = Make(4, 4);
        AddObstacle(e, 0, 3, 1, 1)->carve_only_stationary = uint8_t(c.only_stationary);
        Update(0.125f);
        ASSERT_EQ(NavMeshObstacle_IsCarving(&app, e), 1);
        const int32_t version = World()->nav_version;
        MoveTo(e, 4, 4, c.degrees);
        Update(0.125f);
        EXPECT_EQ(World()->nav_version != version, c.recut);
        EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), c.carved ? 1 : 0);
        Run(4, 0.125f);
        EXPECT_EQ(NavMeshObstacle_IsCarving(&app, e), 1) << "carved again once stationary";
    }
}

TEST_F(NavAgentTest, RemovingObstaclesRebuildsTheTileWithTheOthersOrResetsIt) {
    const uint32_t placed = Place(Room());
    const Entity a = Make(3, 4), b = Make(6, 4);
    AddObstacle(a, 0, 1, 1, 1);
    AddObstacle(b, 1, 1, 1, 1);
    Update();
    const int tile = TileAt(World(), placed, 0, 0);
    ASSERT_FALSE(OnMesh(3, 4));
    ASSERT_FALSE(OnMesh(6, 4));
    Component_Remove(&app, a, KST_TYPE_NAV_MESH_OBSTACLE);
    Update();
    EXPECT_TRUE(OnMesh(3, 4));
    EXPECT_FALSE(OnMesh(6, 4)) << "the other obstacle stays cut";
    EXPECT_TRUE(Overridden(World(), placed, tile));
    Entity_Destroy(&app, b);
    Update();
    EXPECT_TRUE(OnMesh(6, 4));
    EXPECT_FALSE(Overridden(World(), placed, tile)) << "the data's own tile again";
    EXPECT_EQ(World()->update->obstacle_count, 0);
}

TEST_F(NavAgentTest, ARebuildThatCannotGrowLeavesTheTileAsItWas) {
    const uint32_t placed = Place(Room());
    const Entity e = Make(3, 4);
    AddObstacle(e, 0, 1, 1, 1)->carve_only_stationary = 0;
    Update();
    ASSERT_FALSE(OnMesh(3, 4));
    const NavInstanceTile& tile = NavInstanceOf(World(), placed)->tiles[TileAt(World(), placed, 0, 0)];
    const NavPoly* cut = tile.override_tile.polys;
    MoveTo(e, 6, 4);
    Test_FailNew(0);  // the update allocates nothing else through operator new before the rebuild
    Update();
    Test_FailNew(-1);
    EXPECT_EQ(tile.override_tile.polys, cut);
    EXPECT_FALSE(OnMesh(3, 4)) << "the old cut stays";
    EXPECT_TRUE(OnMesh(6, 4));
}

// The update that cuts a new obstacle into the middle of three tiles in a
// row, or takes a removed one's cut out again (either relinks both
// neighbours), runs out of memory at each of its allocations in turn, through
// malloc or operator new. Whatever failed, the tiles stay whole: a path is
// found across all three, and the next update with memory makes the change.
TEST_F(NavAgentTest, ACarvingUpdateOutOfMemoryLeavesWholeTilesAndALaterUpdateCuts) {
    struct Case {
        const char* name;
        bool by_new;   // else malloc fails
        bool remove;   // the obstacle was cut and goes away, else it is new
    } cases[] = {
        {"new obstacle, malloc", false, false},
        {"new obstacle, operator new", true, false},
        {"removed obstacle, malloc", false, true},  // putting the data's tile back makes no operator new
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto allocations = [&] { return c.by_new ? Test_NewCount() : Test_MallocCount(); };
        // A world one update away from the change.
        auto prepare = [&] {
            Restart();
            Place({BoxSource(0, 0, 24, 8)});
            const Entity e = Make(12, 4);
            AddObstacle(e, 0, 1, 4, 1);  // y 2..6, leaving a lane above and below
            if (c.remove) {
                Update();
                Entity_Destroy(&app, e);
            }
        };
        prepare();
        const int64_t before = allocations();
        Update();
        const int64_t steps = allocations() - before;
        ASSERT_GT(steps, 0);
        ASSERT_EQ(OnMesh(12, 4), c.remove ? 1 : 0) << "the change with memory";

        for (int64_t nth = 0; nth < steps; nth++) {
            SCOPED_TRACE(testing::Message() << "failing allocation " << nth << " of " << steps);
            prepare();
            if (c.by_new)
                Test_FailNew(nth);
            else
                Test_FailMalloc(nth);
            Update();
            Test_FailNew(-1);
            Test_FailMalloc(-1);
            NavMeshPath path{};
            ASSERT_EQ(NavMesh_CalculatePath(&app, {1, 4}, {23, 4}, nullptr, &path), 1);
            EXPECT_EQ(path.status, NAV_PATH_COMPLETE);

            Update();
            EXPECT_EQ(OnMesh(12, 4), c.remove ? 1 : 0) << "made by the next update";
            ASSERT_EQ(NavMesh_CalculatePath(&app, {1, 4}, {23, 4}, nullptr, &path), 1);
            EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
            if (c.remove) {
                EXPECT_EQ(path.corner_count, 2) << "straight across";
            } else {
                EXPECT_GT(path.corner_count, 2) << "round the cut";
            }
        }
    }
}

// A cut the tile's polygon limit refuses leaves the tile as it was, and is
// not tried again at every later update; a cut that fits is made at once.
TEST_F(NavAgentTest, ACutTheTileLimitsRefuseIsNotRetriedEveryUpdate) {
    KST_NavMeshBuildSettings settings = Test_NavSettings();
    settings.voxel_size = 1;
    settings.tile_size = 256;
    settings.agent_radius = 0;
    data_id = Test_NavBuild(&app, settings, CrowdedTile());
    const uint32_t placed = Test_NavPlace(&app, data_id);
    const int t = TileAt(World(), placed, 0, 0);
    ASSERT_GE(t, 0);
    const NavInstanceTile& tile = NavInstanceOf(World(), placed)->tiles[t];
    ASSERT_LT(tile.current->poly_count, 32767 - 100) << "the data's own tile fits";

    const Entity e = Make(128, 200);
    NavMeshObstacle* o = AddObstacle(e, 0, 300, 1, 1);  // across every column: 256 more polygons
    o->carve_only_stationary = 0;
    Update();
    ASSERT_FALSE(Overridden(World(), placed, t)) << "the cut is refused";
    EXPECT_TRUE(OnMesh(128, 200)) << "the tile as it was";
    const int32_t listed = tile.carve_list_serial;
    Run(3);
    EXPECT_EQ(tile.carve_list_serial, listed) << "not listed for a rebuild again";
    EXPECT_TRUE(OnMesh(128, 200));

    o->size[0] = 100;  // 100 more polygons: the cut fits
    Update();
    EXPECT_TRUE(Overridden(World(), placed, t));
    EXPECT_FALSE(OnMesh(128, 200));
    EXPECT_TRUE(OnMesh(240, 200));
}

// Data placed in the same frame moves the navigation version, and every
// obstacle cuts again; the cut of an obstacle that went away (or stopped
// carving) in that frame must still leave the tiles that kept it.
TEST_F(NavAgentTest, ACutGoesWithItsObstacleWhenDataIsPlacedInTheSameFrame) {
    struct Case {
        const char* name;
        bool by_surface;  // else game code places the data
        bool destroy;     // else carving is switched off
    } cases[] = {
        {"destroyed, data placed by game code", false, true},
        {"stops carving, data placed by game code", false, false},
        {"destroyed, data placed by a surface", true, true},
        {"stops carving, data placed by a surface", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        const uint32_t placed = Place(Room());
        const int32_t far = Test_NavBuild(&app, Test_NavSettings(), {BoxSource(100, 0, 108, 8)});
        ASSERT_NE(far, 0);
        const Entity e = Make(10, 4);
        AddObstacle(e, 0, 2, 2, 1);
        Update();
        ASSERT_FALSE(OnMesh(10, 4));
        NavMeshPath path{};
        ASSERT_EQ(NavMesh_CalculatePath(&app, {7, 4}, {13, 4}, nullptr, &path), 1);
        ASSERT_GT(path.corner_count, 2) << "round the cut";

        if (c.destroy) {
            Entity_Destroy(&app, e);
        } else {
            static_cast<NavMeshObstacle*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_OBSTACLE))->carving = 0;
        }
        if (c.by_surface) {
            const Entity s = Make(0, 0);
            static_cast<NavMeshSurface*>(Component_Add(&app, s, KST_TYPE_NAV_MESH_SURFACE))->navmesh_data = far;
        } else {
            Test_NavPlace(&app, far);
        }
        Run(5);
        EXPECT_EQ(NavMesh_InstanceCount(&app), 2);
        EXPECT_TRUE(OnMesh(10, 4));
        EXPECT_FALSE(Overridden(World(), placed, TileAt(World(), placed, 1, 0))) << "the data's own tile again";
        ASSERT_EQ(NavMesh_CalculatePath(&app, {7, 4}, {13, 4}, nullptr, &path), 1);
        EXPECT_EQ(path.corner_count, 2) << "straight across";
    }
}

TEST_F(NavAgentTest, CircleOnAScaledEntityCutsWithTheLargerScale) {
    Place(Room());
    const Entity e = Make(4, 4);
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    t->scale[0] = 2;
    t->scale[1] = 3;
    AddObstacle(e, 1, 1, 1, 1);  // radius 0.5
    Update();
    const NavObstacleRecord* r = Obstacle(e);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->carved_shape.radius, 1.5f);
    EXPECT_FLOAT_EQ(r->bounding_radius, 1.5f);
    // The cut reaches past the unscaled radius and the eroded edge beyond it.
    EXPECT_FALSE(OnMesh(5.4f, 4));
    EXPECT_FALSE(OnMesh(4, 5.4f));
    EXPECT_TRUE(OnMesh(6.3f, 4));
}

TEST_F(NavAgentTest, ObstacleOnATileBorderRebuildsBothTiles) {
    const uint32_t placed = Place(Room());
    const int left = TileAt(World(), placed, 0, 0), right = TileAt(World(), placed, 1, 0);
    // Within the left tile, but within the border cells of the right one.
    const Entity e = Make(7.5f, 4);
    AddObstacle(e, 0, 0.5f, 0.5f, 1);
    Update();
    EXPECT_TRUE(Overridden(World(), placed, left));
    EXPECT_TRUE(Overridden(World(), placed, right));
    EXPECT_FALSE(OnMesh(7.9f, 4)) << "the agent's clearance around it";
    // One far from the border touches its own tile only.
    const Entity far = Make(13, 4);
    AddObstacle(far, 0, 0.5f, 0.5f, 1);
    Entity_Destroy(&app, e);
    Update();
    EXPECT_FALSE(Overridden(World(), placed, left));
    EXPECT_TRUE(Overridden(World(), placed, right));
}

TEST_F(NavAgentTest, ObstaclesOfBadSizesOrTransformsCutNothingAndCrashNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Place(Room());
    struct Case {
        int circle;
        float w, h;
        float x, y;
    } cases[] = {{0, 0, 0, 4, 4}, {0, -2, 1, 4, 4}, {1, -1, -1, 4, 4}, {0, nan, 1, 4, 4},
                 {1, nan, nan, 4, 4}, {0, 1, 1, nan, 4}, {1, 1, 1, 1e30f, -1e30f}};
    std::vector<Entity> entities;
    for (const Case& c : cases) {
        const Entity e = Make(c.x, c.y);
        AddObstacle(e, c.circle, c.w, c.h, 1);
        entities.push_back(e);
    }
    Run(3);
    const NavUpdateState* state = World()->update;
    ASSERT_EQ(state->obstacle_count, int32_t(entities.size()));
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, entities[3]), 0);
    EXPECT_EQ(NavMeshObstacle_IsCarving(&app, entities[5]), 0);
    const Entity agent = Agent(1, 1);
    ASSERT_EQ(NavMeshAgent_SetDestination(&app, agent, {15, 7}), 1);
    Run(5);
    for (Entity e : entities) Entity_Destroy(&app, e);
    Run(2);
    EXPECT_EQ(World()->update->obstacle_count, 0);
    EXPECT_TRUE(OnMesh(4, 4));
}
