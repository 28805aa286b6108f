// Query objects, neighbour lists and the path search over polygons.
#include "query_fixture.h"

using Polys = std::vector<int>;

TEST_F(NavQueryTest, StartAndEndInOnePolygonGiveOneCompleteEntry) {
    const uint32_t s = Surface(Squares(0, 0, 3, 1));
    int32_t status = -1;
    NavPoint2 reached{};
    EXPECT_EQ(PathPolys(Ref(s, 0, 1), {1.2f, 0.5f}, Ref(s, 0, 1), {1.8f, 0.2f}, &status, 64, &reached), Polys{1});
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
    EXPECT_EQ(reached.x, 1.8f);
    EXPECT_EQ(reached.y, 0.2f);
}

TEST_F(NavQueryTest, UnreachableEndWithStaleIslandsEndsNearestTheEnd) {
    // Two rooms with a gap between them; the end lies in the right room.
    std::vector<QPoly> polys = Squares(0, 0, 3, 1);
    polys.push_back({{{5, 0}, {6, 0}, {6, 1}, {5, 1}}});
    const uint32_t s = Surface(polys);
    int32_t status = -1;
    NavPoint2 reached{};
    EXPECT_EQ(PathPolys(Ref(s, 0, 0), {0.5f, 0.5f}, Ref(s, 0, 3), {5.5f, 0.25f}, &status, 64, &reached),
              (Polys{0, 1, 2}));
    EXPECT_EQ(status, NAV_PATH_PARTIAL);
    EXPECT_FLOAT_EQ(reached.x, 3.0f);
    EXPECT_FLOAT_EQ(reached.y, 0.25f);
}

TEST_F(NavQueryTest, UnreachableEndWithCurrentIslandsAimsAtTheStartsIsland) {
    // Left room: a row of three squares and one above the first; right room
    // apart. The square above is nearer the end than the row's last square.
    std::vector<QPoly> polys = Squares(0, 0, 3, 1);
    polys.push_back({{{0, 1}, {1, 1}, {1, 2}, {0, 2}}});
    polys.push_back({{{1, 8}, {2, 8}, {2, 9}, {1, 9}}});
    const uint32_t s = Surface(polys);
    NavMeshWorld* world = World();
    NavInstanceTile* tile = &world->instances[s & 0xFFFF].tiles[0];
    tile->island_ids = static_cast<int32_t*>(malloc(5 * sizeof(int32_t)));
    const int32_t ids[5] = {1, 1, 1, 1, 5};
    memcpy(tile->island_ids, ids, sizeof ids);
    world->islands_valid = 1;
    world->islands_nav_version = world->nav_version;
    world->islands_topology = world->topology;

    int32_t status = -1;
    NavPoint2 reached{};
    EXPECT_EQ(PathPolys(Ref(s, 0, 2), {2.5f, 0.5f}, Ref(s, 0, 4), {1.5f, 8.5f}, &status, 64, &reached),
              (Polys{2, 1, 0, 3}));
    EXPECT_EQ(status, NAV_PATH_PARTIAL);
    EXPECT_FLOAT_EQ(reached.x, 1.0f);
    EXPECT_FLOAT_EQ(reached.y, 2.0f);

    // Stale islands: no redirect; the search ends at the first node whose
    // entry point came nearest (polygons 1, 0 and 3 are entered equally near).
    world->topology++;
    EXPECT_EQ(PathPolys(Ref(s, 0, 2), {2.5f, 0.5f}, Ref(s, 0, 4), {1.5f, 8.5f}, &status, 64, &reached),
              (Polys{2, 1}));
    EXPECT_EQ(status, NAV_PATH_PARTIAL);
}

TEST_F(NavQueryTest, CapacityKeepsTheFirstPolygonsFromTheStart) {
    const uint32_t s = Surface(Squares(0, 0, 10, 1));
    int32_t status = -1;
    NavPoint2 reached{};
    EXPECT_EQ(PathPolys(Ref(s, 0, 0), {0.5f, 0.5f}, Ref(s, 0, 9), {9.5f, 0.5f}, &status, 4, &reached),
              (Polys{0, 1, 2, 3}));
    EXPECT_EQ(status, NAV_PATH_PARTIAL);
    EXPECT_FLOAT_EQ(reached.x, 4.0f);  // the end as near as the last kept polygon allows
    EXPECT_FLOAT_EQ(reached.y, 0.5f);
    EXPECT_EQ(PathPolys(Ref(s, 0, 0), {0.5f, 0.5f}, Ref(s, 0, 9), {9.5f, 0.5f}, &status, 10).size(), 10u);
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
}

TEST_F(NavQueryTest, EqualDetoursEnterAtTheFirstPortalPoint) {
    const uint32_t s = Surface(Squares(0, 0, 2, 1));
    // Start and end at one point: no crossing line, equal detours over both
    // portal ends; the first (left, seen from the start polygon) one wins.
    int32_t status = -1;
    PathPolys(Ref(s, 0, 0), {0.5f, 0.5f}, Ref(s, 0, 1), {0.5f, 0.5f}, &status);
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
    const int32_t node = NodeFind(Query(), Ref(s, 0, 1));
    ASSERT_GE(node, 0);
    EXPECT_EQ(Query()->nodes[node].position.x, 1.0f);
    EXPECT_EQ(Query()->nodes[node].position.y, 1.0f);
}

TEST_F(NavQueryTest, ClosedNodeReachedCheaperIsReopened) {
    // The straight line leaves the start S through R into N (first reached
    // and closed), while the way through C enters N far cheaper but from a
    // point farther from the end; the path must take it.
    const std::vector<QPoly> polys = {
        {{{0, 0}, {10, 0}, {10, 3}, {2, 3}, {0, 3}}},                 // 0 S
        {{{0, 3}, {2, 3}, {2, 4}, {0, 4}}},                           // 1 C
        {{{10, 0}, {12, 0}, {12, 4}, {10, 4}, {10, 3}}},              // 2 R
        {{{0, 4}, {2, 4}, {10, 4}, {12, 4}, {12, 6}, {0, 6}}},        // 3 N
        {{{0, 6}, {12, 6}, {40, 6}, {40, 8}, {0, 8}}},                // 4 T
    };
    const uint32_t s = Surface(polys);
    int32_t status = -1;
    EXPECT_EQ(PathPolys(Ref(s, 0, 0), {1, 1}, Ref(s, 0, 4), {39, 7}, &status), (Polys{0, 1, 3, 4}));
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
}

TEST_F(NavQueryTest, AreaCostsSteerTheSearch) {
    // A 3 x 3 block whose middle square costs 20: the path goes round it.
    std::vector<QPoly> polys = Squares(0, 0, 3, 3);
    polys[4].area = 3;
    NavMesh_SetAreaCost(&app, 3, 20);
    const uint32_t s = Surface(polys);
    int32_t status = -1;
    const Polys path = PathPolys(Ref(s, 0, 3), {0.5f, 1.5f}, Ref(s, 0, 5), {2.5f, 1.5f}, &status);
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
    EXPECT_EQ(std::count(path.begin(), path.end(), 4), 0);
    EXPECT_EQ(path.size(), 5u);
}

TEST_F(NavQueryTest, NeighbourListsHonourAreasAndTheirLimit) {
    // Polygon 0 of a row whose only neighbour is blocked.
    std::vector<QPoly> row = Squares(0, 0, 2, 1);
    row[1].area = NAV_AREA_BLOCKED;
    const uint32_t s = Surface(row);
    NavNeighbor list[NAV_MAX_NEIGHBOURS];
    EXPECT_EQ(Neighbors(World(), Ref(s, 0, 0), 0xFFFFFFFFu, list), 0);
    EXPECT_EQ(Neighbors(World(), Ref(s, 0, 1), 0xFFFFFFFFu, list), 1);
    EXPECT_EQ(Neighbors(World(), Ref(s, 0, 1), 0xFFFFFFFEu, list), 0);  // area 0 masked out
    EXPECT_EQ(Neighbors(World(), 0, 0xFFFFFFFFu, list), 0);

    // A tall polygon beside 70 thin ones in the next tile.
    const int size = 256;
    NavTile left = QueryTile(0, 0, size, {{{{0, 0}, {size, 0}, {size, 140}, {0, 140}}}}, true);
    std::vector<QPoly> slices;
    for (int i = 0; i < 70; i++) slices.push_back({{{0, 2 * i}, {4, 2 * i}, {4, 2 * i + 2}, {0, 2 * i + 2}}});
    NavTile right = QueryTile(1, 0, size, slices, true);
    const uint32_t two = Place(Data(size, {left, right}), 100, 0);
    const int n = Neighbors(World(), Ref(two, 0, 0), 0xFFFFFFFFu, list);
    EXPECT_EQ(n, NAV_MAX_NEIGHBOURS);
    // Border portals run over the covered part of the edge, left end first.
    EXPECT_EQ(list[0].ref, Ref(two, 1, 0));
    EXPECT_FLOAT_EQ(list[0].left.x, 100 + 256);
    EXPECT_FLOAT_EQ(list[0].left.y, 2);
    EXPECT_FLOAT_EQ(list[0].right.y, 0);
}

TEST_F(NavQueryTest, PathCrossesTileBordersOfARotatedInstance) {
    const int size = 8;
    NavTile left = QueryTile(0, 0, size, {{{{0, 0}, {size, 0}, {size, 4}, {0, 4}}}}, true);
    NavTile right = QueryTile(1, 0, size, {{{{0, 2}, {6, 2}, {6, 6}, {0, 6}}}}, true);
    const uint32_t s = Place(Data(size, {left, right}), 5, 5, 90);
    // Data (1, 1) lies at world (4, 6); data (13, 5) at world (0, 18).
    NavQueryFilter filter{0, -1};
    NavMeshPath path{};
    ASSERT_EQ(NavMesh_CalculatePath(&app, {4, 6}, {0, 18}, &filter, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    ASSERT_GE(path.corner_count, 2);
    EXPECT_NEAR(path.corners[path.corner_count - 1].x, 0, 1e-4);
    EXPECT_NEAR(path.corners[path.corner_count - 1].y, 18, 1e-4);
    int32_t status = -1;
    EXPECT_EQ(PathPolys(Ref(s, 0, 0), {4, 6}, Ref(s, 1, 0), {0, 18}, &status).size(), 2u);
    EXPECT_EQ(status, NAV_PATH_COMPLETE);
}

TEST_F(NavQueryTest, QueryObjectsAndTheIterationsSetting) {
    EXPECT_EQ(NavMesh_GetPathfindingIterationsPerFrame(&app), 32768);
    for (int32_t given : {0, -5}) {
        NavMesh_SetPathfindingIterationsPerFrame(&app, given);
        EXPECT_EQ(NavMesh_GetPathfindingIterationsPerFrame(&app), 1);
    }
    NavMesh_SetPathfindingIterationsPerFrame(&app, 500);
    EXPECT_EQ(NavMesh_GetPathfindingIterationsPerFrame(&app), 500);
    NavMesh_SetPathfindingIterationsPerFrame(nullptr, 7);
    EXPECT_EQ(NavMesh_GetPathfindingIterationsPerFrame(nullptr), 32768);

    // A later thread index grows the array with empty objects.
    NavQuery* q = NavQueryFor(World(), 3);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(World()->query_count, 4);
    EXPECT_EQ(q->nodes, nullptr);
    EXPECT_EQ(NavQueryFor(World(), -2), &World()->queries[0]);

    // Stamps make the table read as empty; a wrap clears them.
    ASSERT_EQ(QueryReset(q), 1);
    const int32_t a = NodeFind(q, 12345);
    EXPECT_EQ(NodeFind(q, 12345), a);
    q->stamp = -1;
    ASSERT_EQ(QueryReset(q), 1);
    EXPECT_EQ(q->stamp, 1);
    EXPECT_EQ(q->node_count, 0);
    EXPECT_EQ(NodeFind(q, 12345), 0);
    EXPECT_EQ(NodeFind(q, 99), 1);
}

TEST_F(NavQueryTest, HeapPopsInKeyOrderWithEqualKeysStable) {
    NavQuery* q = Query();
    ASSERT_EQ(QueryReset(q), 1);
    const float keys[] = {5, 1, 4, 1, 3, 9, 2, 6, 5, 3};
    for (int i = 0; i < 10; i++) {
        const int32_t n = NodeFind(q, NavPolyRef(i + 1));
        q->nodes[n].total = keys[i];
        HeapPush(q, n);
    }
    // Lower one key that is in the heap.
    q->nodes[5].total = 0;
    HeapSiftUp(q, 5);
    float last = -1;
    for (int i = 0; i < 10; i++) {
        const int32_t n = HeapPop(q);
        ASSERT_GE(n, 0);
        EXPECT_EQ(q->nodes[n].heap_index, -1);
        EXPECT_GE(q->nodes[n].total, last);
        last = q->nodes[n].total;
    }
    EXPECT_EQ(HeapPop(q), -1);
}
