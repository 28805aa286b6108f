// The navigation update: surfaces placing their data, link rows following
// their components, and the generated links after them.
#include <cmath>

#include "navworld_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Counts the in-use instance slots whose data_id matches `data`. The scan starts at slot 1, so
// slot 0 is never counted.
int InstancesOf(NavMeshWorld* world, int32_t data) {
    int n = 0;
    for (int32_t slot = 1; slot < world->slot_count; slot++)
        n += world->instances[slot].in_use && world->instances[slot].data_id == data;
    return n;
}

}  // namespace

// An instance placed straight from game code, with no surface behind it, survives two updates that
// have no surfaces at all. A world with no link components keeps zero link rows.
TEST_F(NavWorldTest, EmptyFrameKeepsInstancesPlacedByGameCode) {
    const uint32_t placed = Place(TwoRooms());
    ASSERT_NE(placed, 0u);
    Update();
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 1);
    EXPECT_NE(NavInstanceOf(World(), placed), nullptr);
    EXPECT_EQ(World()->link_count, 0);
}

// Each surface gets its own instance even when two surfaces name the same data. Changing the order
// of the surface components must not drop or recreate those instances.
TEST_F(NavWorldTest, SurfacesWithTheSameDataOwnOneInstanceEachAcrossReordering) {
    const int32_t data = Build(TwoRooms());
    const Entity a = Make(0, 0), b = Make(20, 0);
    AddSurface(a)->navmesh_data = data;
    AddSurface(b)->navmesh_data = data;
    Update();
    ASSERT_EQ(InstancesOf(World(), data), 2);
    uint32_t owners_slot[2] = {0, 0};
    for (int32_t slot = 1; slot < World()->slot_count; slot++) {
        const NavInstance& in = World()->instances[slot];
        // Packs the slot into the low 16 bits and the salt above them. This is the handle form
        // passed to NavInstanceOf below, and a zero value means no instance was found for that
        // owner.
        if (in.owner == a) owners_slot[0] = uint32_t(slot) | uint32_t(in.salt) << 16;
        if (in.owner == b) owners_slot[1] = uint32_t(slot) | uint32_t(in.salt) << 16;
    }
    ASSERT_NE(owners_slot[0], 0u);
    ASSERT_NE(owners_slot[1], 0u);
    // b was made at x = 20, so the instance it owns is placed at 20 rather than at a's origin.
    EXPECT_FLOAT_EQ(NavInstanceOf(World(), owners_slot[1])->position[0], 20.0f);

    // Removing a's surface and adding it again puts it after b's.
    Component_Remove(&app, a, KST_TYPE_NAV_MESH_SURFACE);
    AddSurface(a)->navmesh_data = data;
    // Removing a's surface and adding it back leaves b first in the component list, so the next
    // update meets the surfaces in the reverse order.
    ASSERT_EQ(Component_Entities(&app, KST_TYPE_NAV_MESH_SURFACE)[0], b);
    Update();
    EXPECT_EQ(InstancesOf(World(), data), 2);
    // The handles taken before the reorder still resolve, which shows the same slots and salts are
    // kept for both owners.
    EXPECT_NE(NavInstanceOf(World(), owners_slot[0]), nullptr);
    EXPECT_NE(NavInstanceOf(World(), owners_slot[1]), nullptr);

    // Two surfaces on one entity with the same data.
    const Entity c = Make(40, 0);
    // A third entity with two surfaces that name the same data adds two more instances: 2 + 2 = 4.
    AddSurface(c)->navmesh_data = data;
    AddSurface(c)->navmesh_data = data;
    Update();
    EXPECT_EQ(InstancesOf(World(), data), 4);
}

TEST_F(NavWorldTest, NewDataReplacesTheInstanceInTheSameFrame) {
    const int32_t first = Build(TwoRooms());
    const int32_t second = Build({BoxSource(0, 0, 3, 3)});
    // The entity is at x = 1, y = 2 and turned 90 degrees. The replacement instance is checked to
    // carry this position and rotation.
    const Entity e = Make(1, 2, 90);
    NavMeshSurface* surface = AddSurface(e);
    surface->navmesh_data = first;
    Update();
    ASSERT_EQ(InstancesOf(World(), first), 1);
    // Changing navmesh_data on an already placed surface removes the old instance and places the
    // new one within this single Update.
    surface->navmesh_data = second;
    Update();
    EXPECT_EQ(InstancesOf(World(), first), 0);
    ASSERT_EQ(InstancesOf(World(), second), 1);
    for (int32_t slot = 1; slot < World()->slot_count; slot++) {
        const NavInstance& in = World()->instances[slot];
        if (!in.in_use) continue;
        EXPECT_EQ(in.owner, e);
        EXPECT_FLOAT_EQ(in.position[0], 1.0f);
        EXPECT_NEAR(in.rotation, 90.0f, 1e-3f);
    }
    // Moving the surface later does not move its instance.
    MoveTo(e, 5, 5);
    Update();
    EXPECT_EQ(InstancesOf(World(), second), 1);
    // NavMeshSurface_RemoveData acts at once, without an Update: the instance count drops to 0 and
    // the surface's navmesh_data is cleared to 0.
    NavMeshSurface_RemoveData(&app, e);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
    EXPECT_EQ(surface->navmesh_data, 0);
}

// Only a link with auto_update_position set follows its moved entity on the next update. Another
// link's row keeps its old placement until NavMeshLink_UpdateLink is called for it.
TEST_F(NavWorldTest, LinkWithAutoUpdateFollowsItsEntityInTheSameFrame) {
    const Entity follows = Make(0, 0), stays = Make(0, 10);
    AddLink(follows, -1, 0, 1, 0)->auto_update_position = 1;
    AddLink(stays, -1, 0, 1, 0);
    Update();
    ASSERT_EQ(World()->link_count, 2);
    // Rows follow component order, so row 1 belongs to `stays`, made at y = 10.
    EXPECT_FLOAT_EQ(World()->links[1].start.y, 10.0f);

    MoveTo(follows, 3, 0);
    MoveTo(stays, 3, 10);
    Update();
    // `follows` moved to x = 3, so its ends at local x -1 and 1 land at 2 and 4.
    EXPECT_FLOAT_EQ(World()->links[0].start.x, 2.0f);
    EXPECT_FLOAT_EQ(World()->links[0].end.x, 4.0f);
    // `stays` moved to x = 3 as well, but its row still starts at the old -1.
    EXPECT_FLOAT_EQ(World()->links[1].start.x, -1.0f);
    EXPECT_EQ(NavMeshLink_UpdateLink(&app, stays), 2);
    // After the explicit NavMeshLink_UpdateLink call, the row picks up the move: 3 - 1 = 2.
    EXPECT_FLOAT_EQ(World()->links[1].start.x, 2.0f);
}

// The entity's scale is 2 and its rotation 90 degrees. The link end (2, 0) is doubled to (4, 0)
// and then turned to (0, 4), while the width of 1 is copied unscaled.
TEST_F(NavWorldTest, PlaceLinkScalesEdgePointsButNotTheWidth) {
    const Entity e = Make(0, 0, 90);
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    t->scale[0] = t->scale[1] = 2;
    AddLink(e, 0, 0, 2, 0)->width = 1;
    Update();
    const NavWorldLink& row = World()->links[0];
    EXPECT_FLOAT_EQ(row.width, 1.0f);
    EXPECT_NEAR(row.end.x, 0.0f, 1e-5f);
    EXPECT_NEAR(row.end.y, 4.0f, 1e-5f);
    // The normal (0, 1) in the link's frame: scaled by 2 and turned by 90 degrees.
    EXPECT_NEAR(row.edge[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(row.edge[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(row.edge[2].y, 4.0f, 1e-5f);
}

// Two rooms joined by a link across the gap and, far above, by a corridor.
class NavLinkDetour : public NavWorldTest {
protected:
    // The entity holding the single link across the gap. SetUp creates it, and Link() reads its
    // component.
    Entity link_entity = 0;
    void SetUp() override {
        NavWorldTest::SetUp();
        // The rooms x 0..4 and 6..10 share y 0..4 with a gap between them. Pillars x 0..2 and
        // 8..10 rise to y = 12, and the strip y 10..12 joins them at the top. Without the link, a
        // walk from (1, 1) to (9, 1) must climb to y ≈ 11 and come back down.
        Place({BoxSource(0, 0, 4, 4), BoxSource(6, 0, 10, 4), BoxSource(0, 4, 2, 12), BoxSource(8, 4, 10, 12),
               BoxSource(0, 10, 10, 12)});
        link_entity = Make(0, 0);
        // The link runs from (3, 1) to (7, 1), with both ends inside a room, so it bridges the
        // gap.
        AddLink(link_entity, 3, 1, 7, 1);
        Update();
    }
    NavMeshLink* Link() { return static_cast<NavMeshLink*>(Component_Get(&app, link_entity, KST_TYPE_NAV_MESH_LINK)); }
};

// Switching a link off keeps its connection but sends paths around it. A large cost_modifier makes
// the detour preferable too.
TEST_F(NavLinkDetour, DeactivatingALinkSendsTheNextPathAround) {
    ASSERT_EQ(NavMeshLink_IsConnected(&app, link_entity), 1);
    const NavMeshPath direct = Path({1, 1}, {9, 1});
    ASSERT_EQ(direct.status, NAV_PATH_COMPLETE);
    // The direct route from (1, 1) across the link to (9, 1) is about 8 long, under 10.
    EXPECT_LT(NavMeshPath_Length(&direct), 10.0f);

    // The polygons the link connects are saved so the test can show that deactivation does not
    // disconnect it.
    const NavPolyRef start = World()->links[0].start_poly, end = World()->links[0].end_poly;
    Link()->activated = 0;
    Update();
    EXPECT_EQ(World()->links[0].start_poly, start);
    EXPECT_EQ(World()->links[0].end_poly, end);
    EXPECT_EQ(World()->links[0].activated, 0);
    const NavMeshPath around = Path({1, 1}, {9, 1});
    ASSERT_EQ(around.status, NAV_PATH_COMPLETE);
    // The way round through the top corridor is well over 15 long.
    EXPECT_GT(NavMeshPath_Length(&around), 15.0f);

    Link()->activated = 1;
    // With the link active again, a cost modifier of 100 makes the detour cheaper than crossing.
    Link()->cost_modifier = 100;
    Update();
    EXPECT_EQ(World()->links[0].start_poly, start);
    EXPECT_FLOAT_EQ(World()->links[0].cost_modifier, 100.0f);
    const NavMeshPath costly = Path({1, 1}, {9, 1});
    EXPECT_GT(NavMeshPath_Length(&costly), 15.0f);
}

// Links generated with placed data are appended after the rows of the link components. Those
// generated rows disappear again when the data is removed.
TEST_F(NavWorldTest, PlacedDataChangesRebuildGeneratedRowsAfterTheComponentRows) {
    SetJump(1.5f);
    // With a jump height of 1.5, the 1-unit gap between x = 4 and x = 5 is expected to yield
    // generated links. The test asserts at least one.
    const int32_t data = Build({BoxSource(0, 0, 4, 4), BoxSource(5, 0, 9, 4)}, 1);
    ASSERT_GT(NavMeshData_GeneratedLinkCount(&app, data), 0);
    const int generated = NavMeshData_GeneratedLinkCount(&app, data);
    const Entity link = Make(0, 0);
    AddLink(link, 1, 1, 2, 2);
    Update();
    ASSERT_EQ(World()->link_count, 1);

    const Entity e = Make(0, 0);
    AddSurface(e)->navmesh_data = data;
    Update();
    ASSERT_EQ(World()->link_count, 1 + generated);
    EXPECT_EQ(World()->links[0].entity, link);
    // Generated rows have no entity and use the jump area. They are two-way, keep a cost_modifier
    // of -1, and connect polygons at both ends.
    for (int32_t i = 1; i < World()->link_count; i++) {
        const NavWorldLink& row = World()->links[i];
        EXPECT_EQ(row.entity, 0u);
        EXPECT_EQ(row.area, NAV_AREA_JUMP);
        EXPECT_EQ(row.bidirectional, 1);
        EXPECT_FLOAT_EQ(row.cost_modifier, -1.0f);
        EXPECT_NE(row.start_poly, 0u) << i;
        EXPECT_NE(row.end_poly, 0u) << i;
    }
    NavMeshSurface_RemoveData(&app, e);
    Update();
    ASSERT_EQ(World()->link_count, 1);
    EXPECT_EQ(World()->links[0].entity, link);
}

// NavMesh_ResetWorld clears instances, built data, link rows and the world's update pointer
// together.
TEST_F(NavWorldTest, ResetForgetsWhatTheSceneBuiltAndPlaced) {
    const Entity e = Make(0, 0);
    AddBox(e, 4, 4);
    AddSurface(e);
    ASSERT_EQ(NavMeshSurface_BuildNavMesh(&app, e), 1);
    AddLink(Make(0, 0), 0, 0, 1, 1);
    Update();
    const int32_t data = static_cast<NavMeshSurface*>(Component_Get(&app, e, KST_TYPE_NAV_MESH_SURFACE))->navmesh_data;
    ASSERT_EQ(NavMesh_InstanceCount(&app), 1);
    NavMesh_ResetWorld(&app);
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
    EXPECT_EQ(NavMeshData_Settings(&app, data), nullptr);
    EXPECT_EQ(World()->link_count, 0);
    EXPECT_EQ(World()->update, nullptr);
}

// Links with coincident ends or non-finite values still get rows, and pathfinding keeps working
// afterwards.
TEST_F(NavWorldTest, DegenerateLinksArePlacedWithoutHarm) {
    Place(TwoRooms());
    const Entity same = Make(0, 0);
    AddLink(same, 1, 1, 1, 1)->width = 2;  // ends coincide: the normal falls back to (0, 1)
    const Entity broken = Make(0, 0);
    AddLink(broken, NAN, 1, 2, INFINITY)->width = NAN;
    Update();
    ASSERT_EQ(World()->link_count, 2);
    // The start is (1, 1) and the width is 2, so the edge ends sit at y = 1 + 1 = 2 and 1 - 1 = 0
    // along the fallback normal.
    EXPECT_FLOAT_EQ(World()->links[0].edge[0].y, 2.0f);
    EXPECT_FLOAT_EQ(World()->links[0].edge[1].y, 0.0f);
    EXPECT_EQ(NavMeshLink_IsConnected(&app, same), 1);
    // A row is kept for the NaN/infinite link, but it is not connected.
    EXPECT_EQ(NavMeshLink_IsConnected(&app, broken), 0);
    EXPECT_EQ(Path({1, 1}, {3, 3}).status, NAV_PATH_COMPLETE);
}

// A surface naming a freed data id gets no instance, and the next update tries again once that id
// holds data. Disabling the surface component or deactivating its entity removes the instance.
TEST_F(NavWorldTest, SurfacesLeavingTheActiveSetDropTheirInstanceAndMissingDataIsRetried) {
    const int32_t data = Build(TwoRooms());
    NavMeshData_Free(&app, data);
    const Entity e = Make(0, 0);
    AddSurface(e)->navmesh_data = data;  // names no data yet
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
    // Build reuses the freed id, so the surface's unchanged data id now resolves.
    ASSERT_EQ(Build(TwoRooms()), data);  // the freed row is taken again
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 1);

    Component_SetEnabled(&app, e, KST_TYPE_NAV_MESH_SURFACE, 0);
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
    Component_SetEnabled(&app, e, KST_TYPE_NAV_MESH_SURFACE, 1);
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 1);
    Entity_SetActive(&app, e, 0);
    Update();
    EXPECT_EQ(NavMesh_InstanceCount(&app), 0);
}

// Removing the first link component shifts b's link into row 0, and that row carries b's own
// position.
TEST_F(NavWorldTest, ChangingTheNumberOfLinksRewritesEveryRow) {
    const Entity a = Make(0, 0), b = Make(0, 5);
    AddLink(a, 0, 0, 1, 0);
    AddLink(b, 0, 0, 1, 0);
    Update();
    ASSERT_EQ(World()->link_count, 2);
    Component_Remove(&app, a, KST_TYPE_NAV_MESH_LINK);
    Update();
    ASSERT_EQ(World()->link_count, 1);
    EXPECT_EQ(World()->links[0].entity, b);
    // b was made at y = 5, which confirms the row was rewritten from b rather than left holding
    // a's data.
    EXPECT_FLOAT_EQ(World()->links[0].start.y, 5.0f);
}
