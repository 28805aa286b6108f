// Link rows attached to polygons, the lookup table and islands.
#include "navworld_fixture.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// Three links hang off one entity: a one-way link whose start lies far from both rooms, a plain
// two-way link from room to room, and a deactivated link. The test checks which rows get polygons
// and which rows reach the lookup table.
TEST_F(NavWorldTest, LookupEntriesFollowDirectionAndActivation) {
    const uint32_t placed = Place(TwoRooms());
    ASSERT_NE(placed, 0u);
    NavMeshLink* one_way = AddLink(Make(0, 0), 3, 20, 7, 1);  // starts far off the mesh
    one_way->bidirectional = 0;
    AddLink(Make(0, 0), 3, 1, 7, 1);
    NavMeshLink* off = AddLink(Make(0, 0), 3, 2, 7, 2);
    off->activated = 0;
    Update();
    NavMeshWorld* w = World();
    ASSERT_EQ(w->link_count, 3);
    EXPECT_EQ(w->links[0].start_poly, 0u);
    EXPECT_NE(w->links[0].end_poly, 0u);
    EXPECT_NE(w->links[2].start_poly, 0u);  // deactivated rows are resolved too
    EXPECT_NE(w->links[2].end_poly, 0u);
    // Both table entries belong to row 1. Row 0 has no start polygon to hang an entry on, and row
    // 2 is switched off, so neither adds an entry.
    ASSERT_EQ(w->link_table_count, 2);
    int32_t values[8];
    ASSERT_EQ(NavLinksFrom(w, w->links[1].start_poly, values, 8), 1);
    // A table value is the row index times two, plus one when the link is entered from its end.
    // Row 1 therefore gives 1 * 2 = 2 from its start polygon and 2 + 1 = 3 from its end polygon.
    EXPECT_EQ(values[0], 1 * 2);
    ASSERT_EQ(NavLinksFrom(w, w->links[1].end_poly, values, 8), 1);
    EXPECT_EQ(values[0], 1 * 2 + 1);
    // The one-way row has no start polygon, so it reports 0. A bare entity with no link component
    // also reports 0.
    EXPECT_EQ(NavMeshLink_IsConnected(&app, Component_Entities(&app, KST_TYPE_NAV_MESH_LINK)[0]), 0);
    EXPECT_EQ(NavMeshLink_IsConnected(&app, Component_Entities(&app, KST_TYPE_NAV_MESH_LINK)[1]), 1);
    EXPECT_EQ(NavMeshLink_IsConnected(&app, Make(0, 0)), 0);

    // Out of reach: more than the agent radius + 0.25 from every polygon.
    NavMeshLink* far = static_cast<NavMeshLink*>(Component_Get(&app, Component_Entities(&app, KST_TYPE_NAV_MESH_LINK)[1],
                                                                KST_TYPE_NAV_MESH_LINK));
    // The rooms' boxes stop at y = 4, so an end point at 5.3 sits 1.3 units above them.
    far->end_point[1] = 4.5f + 0.8f;
    Update();
    EXPECT_EQ(w->links[1].end_poly, 0u);
}

TEST_F(NavWorldTest, IslandsJoinThroughOneWayLinksAndGoStaleWhileDataIsRebuilt) {
    const uint32_t placed = Place(TwoRooms());
    Update();
    // Before any link exists, the two rooms are separate islands. IslandAt gives 0 when nothing
    // lies within the radius, as at (5, 20).
    const int32_t left = NavMesh_IslandAt(&app, {1, 1}, 0.5f, nullptr);
    const int32_t right = NavMesh_IslandAt(&app, {9, 1}, 0.5f, nullptr);
    EXPECT_NE(left, 0);
    EXPECT_NE(right, 0);
    EXPECT_NE(left, right);
    EXPECT_EQ(NavMesh_IslandAt(&app, {1, 3}, 0.5f, nullptr), left);
    EXPECT_EQ(NavMesh_IslandAt(&app, {5, 20}, 1.0f, nullptr), 0);

    // One direction of travel is enough to put both rooms on one island.
    AddLink(Make(0, 0), 3, 1, 7, 1)->bidirectional = 0;
    Update();
    EXPECT_EQ(NavMesh_IslandAt(&app, {1, 1}, 0.5f, nullptr), NavMesh_IslandAt(&app, {9, 1}, 0.5f, nullptr));

    // Data whose version moved on before its instances were set up again.
    NavMeshWorld* w = World();
    NavInstance* instance = NavInstanceOf(w, placed);
    ASSERT_NE(instance, nullptr);
    // Moving the data row's version without placing its instance again leaves the islands
    // unusable. IslandAt then answers 0, but paths are still found, and the next Update rebuilds
    // the islands.
    w->rows[instance->data_id].version = NavNextVersion(w->rows[instance->data_id].version);
    NavIslandsUpdate(w);
    EXPECT_EQ(w->islands_valid, 0);
    EXPECT_EQ(NavMesh_IslandAt(&app, {1, 1}, 0.5f, nullptr), 0);
    EXPECT_EQ(Path({1, 1}, {9, 1}).status, NAV_PATH_COMPLETE);  // over the link, without the island redirect
    Update();
    EXPECT_EQ(w->islands_valid, 1);
    EXPECT_NE(NavMesh_IslandAt(&app, {1, 1}, 0.5f, nullptr), 0);
}
