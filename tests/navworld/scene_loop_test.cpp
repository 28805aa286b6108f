// A scene built and walked through the real frame loop: platform A (a box,
// with an edge wall under a modifier) joins platform B (a polygon, with a
// modifier volume) by a link; a one-unit gap separates B from platform C (a
// circle), crossed only by a generated jump link. A tilemap with a tilemap
// collider extends A to the left.
#include <cmath>
#include <string>

#include "../common/player_scene_loop.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh/nav_world.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/tiles/tile.h"
#include "world/entity/entity.h"
#include "world/scene/scene_manager.h"
#include "world/transform/transform.h"

namespace {

// Each object line gives an id and then a parent id, so Karo sits under the Izgara grid object. A
// spans x 0..10 and y 0..6. The volume covers x 18..20 and y 3..6. The link runs from x 9 on A to
// x 15 on B. C's circle spans x 25..31. The surface has generate_links on, which lets the build
// add the jump link.
const char kScene[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 12 3 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 16 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Yuzey\"\n"
    "component NavMeshSurface 1\nfield use_geometry int 1\nfield override_voxel_size bool 1\n"
    "field voxel_size float 0.25\nfield override_tile_size bool 1\nfield tile_size int 32\n"
    "field min_region_area float 0\nfield generate_links bool 1\nend_component\nend\n"
    "object 3 0\nname \"A\"\nposition 5 3 0\n"
    "component BoxCollider2D 1\nfield size float2 10 6\nend_component\nend\n"
    "object 4 0\nname \"Duvar\"\n"
    "component EdgeCollider2D 1\nfield edge_radius float 0.25\nend_component\n"
    "component NavMeshModifier 1\nfield override_area bool 1\nfield area int 1\nend_component\nend\n"
    "object 5 0\nname \"B\"\ncomponent PolygonCollider2D 1\nend_component\n"
    "component NavMeshModifierVolume 1\nfield center float2 19 4.5\nfield size float2 2 3\nend_component\nend\n"
    "object 6 0\nname \"Gecit\"\n"
    "component NavMeshLink 1\nfield start_point float2 9 1.5\nfield end_point float2 15 1.5\nend_component\nend\n"
    "object 7 0\nname \"C\"\nposition 28 3 0\n"
    "component CircleCollider2D 1\nfield radius float 3\nend_component\nend\n"
    "object 8 0\nname \"Izgara\"\ncomponent Grid 1\nend_component\nend\n"
    "object 9 8\nname \"Karo\"\ncomponent Tilemap 1\nend_component\ncomponent TilemapRenderer 1\nend_component\n"
    "component TilemapCollider2D 1\nend_component\nend\n";

// Adds to the scene loop a lookup of a named entity's component, cast to the asked type.
struct NavSceneLoop : PlayerSceneLoop {
    template <class T>
    T* Of(const char* name, int32_t type) {
        return static_cast<T*>(Component_Get(app, Find(name), type));
    }
};

// A corner matches when each axis lies within the tolerance on its own, which makes the test
// region a square rather than a circle.
bool HasCorner(const NavMeshPath& path, float x, float y, float tolerance) {
    for (int32_t i = 0; i < path.corner_count; i++)
        if (std::fabs(path.corners[i].x - x) <= tolerance && std::fabs(path.corners[i].y - y) <= tolerance) return true;
    return false;
}

}  // namespace

TEST_F(NavSceneLoop, BuiltSurfaceIsPlacedAndWalkedOverTheLinkAndTheJump) {
    Start("kst_navworld_loop_", kScene, 320, 240);
    ASSERT_NE(app, nullptr);
    NavAgentType agent = *NavMesh_GetAgentType(app, 0);
    // B ends at x 24 and C starts at x 25, so a jump distance of 1.5 covers the one-unit gap.
    agent.jump_distance = 1.5f;
    ASSERT_EQ(NavMesh_SetAgentType(app, &agent), 1);

    // A vertical segment at x = 5 from y 3 to 6, with a 0.25 radius, cuts A's upper half and
    // leaves its lower half open.
    const float wall[4] = {5, 3, 5, 6};
    ASSERT_EQ(EdgeCollider2D_SetPoints(app, Of<EdgeCollider2D>("Duvar", KST_TYPE_EDGE_COLLIDER2D), wall, 2), 1);
    // B is the rectangle x 14..24, y 0..6. The 4-unit gap between A and B is crossed only by the
    // placed link.
    const float b[8] = {14, 0, 24, 0, 24, 6, 14, 6};
    ASSERT_EQ(PolygonCollider2D_SetPoints(app, Of<PolygonCollider2D>("B", KST_TYPE_POLYGON_COLLIDER2D), b, 4), 1);
    const int32_t tile = Tile_Create(app);
    Tile_Get(app, tile)->collider_type = 2;  // the grid cell's outline
    const int32_t origin[3] = {0, 0, 0};
    // Cells from -6 to -1 in x and 0 to 5 in y add a 6 x 6 block to the left of A. The probe at
    // (-3, 3) later lands inside it.
    Tilemap_BoxFill(app, Of<Tilemap>("Karo", KST_TYPE_TILEMAP), origin, tile, -6, 0, -1, 5);
    Run(2);

    const Entity surface = Find("Yuzey");
    ASSERT_EQ(NavMeshSurface_BuildNavMesh(app, surface), 1);
    const int32_t data = Of<NavMeshSurface>("Yuzey", KST_TYPE_NAV_MESH_SURFACE)->navmesh_data;
    ASSERT_NE(data, 0);
    EXPECT_GT(NavMeshData_GeneratedLinkCount(app, data), 0);
    // Building produces the data but places nothing; the instance appears only after the next
    // frame.
    EXPECT_EQ(NavMesh_InstanceCount(app), 0);
    Run();
    ASSERT_EQ(NavMesh_InstanceCount(app), 1);
    EXPECT_EQ(NavMeshLink_IsConnected(app, Find("Gecit")), 1);

    NavMeshPath path{};
    // The path starts on A's open lower half and ends at C's centre. To get there it must cross
    // both the placed link and the generated jump.
    ASSERT_EQ(NavMesh_CalculatePath(app, {2, 1}, {28, 3}, nullptr, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    EXPECT_NEAR(path.corners[path.corner_count - 1].x, 28.0f, 1e-3f);
    EXPECT_TRUE(HasCorner(path, 9, 1.5f, 1e-3f)) << "over the link";
    EXPECT_TRUE(HasCorner(path, 15, 1.5f, 1e-3f));
    bool jumped = false;
    for (int32_t i = 1; i < path.corner_count; i++)
        jumped = jumped || (path.corners[i - 1].x <= 24 && path.corners[i].x >= 25);
    EXPECT_TRUE(jumped) << "over the jump link";
    // The wall and the volume stand in the way of the straight line.
    NavQueryHit hit;
    // The wall's point and the volume's centre must give no polygon within 0.1, while a point on
    // the tilemap block must give one.
    EXPECT_EQ(NavMesh_SamplePosition(app, {5, 4.5f}, &hit, 0.1f, nullptr), 0);
    EXPECT_EQ(NavMesh_SamplePosition(app, {19, 4.5f}, &hit, 0.1f, nullptr), 0);
    EXPECT_EQ(NavMesh_SamplePosition(app, {-3, 3}, &hit, 0.1f, nullptr), 1) << "the tilemap collider's platform";

    // Moving one collider rebuilds only the tiles it touches.
    const int32_t tiles = NavMeshData_Stats(app, data).tile_count;
    // With 8-unit tiles over a scene running from x -6 to 31, the data has several tiles. This is
    // what lets a partial update touch fewer tiles than the whole.
    ASSERT_GT(tiles, 2);
    Transform* c = Of<Transform>("C", KST_TYPE_TRANSFORM);
    // Moving C left by a single voxel (0.25) changes only the tiles around the circle.
    c->position[0] = 27.75f;
    const int32_t version = NavMeshData_Version(app, data);
    const int changed = NavMeshSurface_UpdateNavMesh(app, surface);
    EXPECT_GT(changed, 0);
    // The count of rebuilt tiles must be at least one and fewer than the total.
    EXPECT_LT(changed, tiles);
    EXPECT_NE(NavMeshData_Version(app, data), version);
    Run();
    ASSERT_EQ(NavMesh_CalculatePath(app, {2, 1}, {27.75f, 3}, nullptr, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    // A second update right after the first finds nothing changed and reports 0.
    EXPECT_EQ(NavMeshSurface_UpdateNavMesh(app, surface), 0);  // nothing moved since
}

// A surface's data built over a floor with a rock on it, saved to a file,
// then read back by another scene whose surface names the file (and which has
// no colliders at all): paths go round the rock on the saved data.
TEST_F(NavSceneLoop, SavedSurfaceDataIsLoadedByASceneAndPathedOver) {
    // The floor covers x 0..12 and y 0..6. The rock covers x 5..7 and y 0..3 and carries an area-1
    // modifier, so the only way past it is above y = 3.
    Start("kst_navworld_saved_",
          "KST_SCENE 3\n"
          "object 1 0\nname \"Yuzey\"\n"
          "component NavMeshSurface 1\nfield use_geometry int 1\nfield override_voxel_size bool 1\n"
          "field voxel_size float 0.25\nfield override_tile_size bool 1\nfield tile_size int 32\n"
          "field min_region_area float 0\nend_component\nend\n"
          "object 2 0\nname \"Zemin\"\nposition 6 3 0\n"
          "component BoxCollider2D 1\nfield size float2 12 6\nend_component\nend\n"
          "object 3 0\nname \"Kaya\"\nposition 6 1.5 0\n"
          "component BoxCollider2D 1\nfield size float2 2 3\nend_component\n"
          "component NavMeshModifier 1\nfield override_area bool 1\nfield area int 1\nend_component\nend\n",
          320, 240);
    ASSERT_NE(app, nullptr);
    Run(2);
    ASSERT_EQ(NavMeshSurface_BuildNavMesh(app, Find("Yuzey")), 1);
    const int32_t built = Of<NavMeshSurface>("Yuzey", KST_TYPE_NAV_MESH_SURFACE)->navmesh_data;
    // The save path is given relative to the data folder under dir, so its folder has to exist
    // before saving.
    std::filesystem::create_directories(dir / "data/Assets/Nav");
    ASSERT_EQ(NavMeshData_SaveAs(app, built, "Assets/Nav/Zemin.kstnav"), 1);
    // The stats are kept so the data read back from the file can be compared with them.
    const NavMeshDataStats saved = NavMeshData_Stats(app, built);
    NavMeshData_Free(app, built);  // the next scene reads the file, not this row

    // The new scene holds nothing but a surface whose navmesh_data field names the saved file.
    std::ofstream(dir / "data/Assets/Scenes/Kayitli.kstscene")
        << "KST_SCENE 3\nobject 1 0\nname \"Kayitli\"\n"
           "component NavMeshSurface 1\nfield navmesh_data navmesh_data Assets/Nav/Zemin.kstnav\nend_component\nend\n";
    // Both scenes are registered as build scenes before the second one is loaded by path.
    const char* scenes[] = {"Assets/Scenes/Start.kstscene", "Assets/Scenes/Kayitli.kstscene"};
    SceneManager_SetBuildScenes(app, scenes, 2);
    ASSERT_EQ(SceneManager_LoadScene(app, "Assets/Scenes/Kayitli.kstscene", LOAD_SCENE_Single), 1);
    Run(2);
    // With single loading, the first scene's objects are gone, so Find returns 0 for the floor.
    EXPECT_EQ(Find("Zemin"), 0u);
    const int32_t read = Of<NavMeshSurface>("Kayitli", KST_TYPE_NAV_MESH_SURFACE)->navmesh_data;
    ASSERT_NE(read, 0);
    EXPECT_EQ(NavMeshData_Found(app, read), 1);
    // A matching polygon count shows the file carried the data that was built.
    EXPECT_EQ(NavMeshData_Stats(app, read).poly_count, saved.poly_count);
    ASSERT_EQ(NavMesh_InstanceCount(app), 1);

    NavMeshPath path{};
    ASSERT_EQ(NavMesh_CalculatePath(app, {2, 1}, {10, 1}, nullptr, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    EXPECT_NEAR(path.corners[path.corner_count - 1].x, 10.0f, 1e-3f);
    // highest starts at 0. Only a corner above the rock's top at y = 3 shows the path went round
    // it.
    float highest = 0;
    for (int32_t i = 0; i < path.corner_count; i++) highest = std::fmax(highest, path.corners[i].y);
    EXPECT_GT(highest, 3.0f) << "over the rock";
    NavQueryHit hit;
    EXPECT_EQ(NavMesh_SamplePosition(app, {6, 1}, &hit, 0.1f, nullptr), 0) << "the rock is no surface";
}
