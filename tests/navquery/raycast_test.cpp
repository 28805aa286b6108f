// Raycasts over the polygons and moves that slide along walls.
#include "query_fixture.h"

TEST_F(NavQueryTest, RaycastEndsInsideOrStopsAtAWall) {
    std::vector<QPoly> polys = Squares(0, 0, 3, 1);
    polys[2].area = 3;
    const uint32_t s = Surface(polys);
    NavQueryHit hit{};
    // Ends inside the start polygon: no hit, the full distance.
    EXPECT_EQ(NavRaycastRef(World(), Ref(s, 0, 0), {0.2f, 0.5f}, {0.8f, 0.5f}, 0xFFFFFFFFu, &hit), 0);
    EXPECT_EQ(hit.hit, 0);
    EXPECT_FLOAT_EQ(hit.distance, 0.6f);
    EXPECT_EQ(hit.position.x, 0.8f);
    // Across a shared edge into the next polygon.
    EXPECT_EQ(NavRaycastRef(World(), Ref(s, 0, 0), {0.5f, 0.5f}, {1.5f, 0.25f}, 0xFFFFFFFFu, &hit), 0);
    // Into an excluded area: stops on the edge, normal back into the walkable side.
    EXPECT_EQ(NavRaycastRef(World(), Ref(s, 0, 0), {0.5f, 0.5f}, {2.5f, 0.5f}, ~(1u << 3), &hit), 1);
    EXPECT_EQ(hit.hit, 1);
    EXPECT_FLOAT_EQ(hit.position.x, 2);
    EXPECT_FLOAT_EQ(hit.position.y, 0.5f);
    EXPECT_FLOAT_EQ(hit.distance, 1.5f);
    EXPECT_FLOAT_EQ(hit.normal.x, -1);
    EXPECT_FLOAT_EQ(hit.normal.y, 0);
    EXPECT_EQ(hit.area, 0);
    // Out through the mesh's outer border.
    EXPECT_EQ(NavRaycastRef(World(), Ref(s, 0, 1), {1.5f, 0.5f}, {1.5f, 3}, 0xFFFFFFFFu, &hit), 1);
    EXPECT_FLOAT_EQ(hit.position.y, 1);
    EXPECT_FLOAT_EQ(hit.normal.y, -1);
    // A start that lies outside along an edge's line.
    EXPECT_EQ(NavRaycastRef(World(), Ref(s, 0, 0), {0.5f, -1}, {0.9f, -1}, 0xFFFFFFFFu, &hit), 0);
    // An invalid start: no hit, area 1.
    EXPECT_EQ(NavRaycastRef(World(), 0, {0.5f, 0.5f}, {5, 0.5f}, 0xFFFFFFFFu, &hit), 0);
    EXPECT_EQ(hit.area, 1);
}

TEST_F(NavQueryTest, PublicRaycastStartsOnTheMesh) {
    Surface(Squares(0, 0, 3, 1));
    NavQueryHit hit{};
    // No polygon within reach of the start: a hit at distance 0.
    EXPECT_EQ(NavMesh_Raycast(&app, {10, 10}, {0.5f, 0.5f}, &hit, nullptr), 1);
    EXPECT_EQ(hit.distance, 0);
    EXPECT_EQ(hit.position.x, 10);
    EXPECT_EQ(NavMesh_Raycast(nullptr, {10, 10}, {0.5f, 0.5f}, &hit, nullptr), 1);
    // From the nearest point on the mesh, (0, 0.5).
    EXPECT_EQ(NavMesh_Raycast(&app, {-0.5f, 0.5f}, {4, 0.5f}, &hit, nullptr), 1);
    EXPECT_FLOAT_EQ(hit.position.x, 3);
    EXPECT_FLOAT_EQ(hit.distance, 3);
    EXPECT_EQ(NavMesh_Raycast(&app, {0.5f, 0.5f}, {2.5f, 0.5f}, nullptr, nullptr), 0);
}

TEST_F(NavQueryTest, MoveSlidesAlongAWall) {
    const uint32_t s = Surface({{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}}});
    NavPolyRef visited[4];
    int32_t count = 0;
    // 45 degrees into the right wall: on its line, 1e-4 inside, the rest of
    // the movement projected along it.
    NavPoint2 p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {3, 1}, {5, 3}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_FLOAT_EQ(p.x, 4 - 1e-4f);
    EXPECT_FLOAT_EQ(p.y, 3);
    EXPECT_EQ(count, 1);
    // A move of length zero.
    p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {1, 1}, {1, 1}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(visited[0], Ref(s, 0, 0));
    // Into a corner: slides end there.
    p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {3, 3}, {9, 9}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_NEAR(p.x, 4, 1e-3);
    EXPECT_NEAR(p.y, 4, 1e-3);
    EXPECT_LT(p.x, 4);
    EXPECT_LT(p.y, 4);
}

TEST_F(NavQueryTest, MoveKeepsTheCorridorOfVisitedPolygons) {
    // P, then Q whose top wall slopes up towards P: a slide along it goes back into P.
    const std::vector<QPoly> pq = {
        {{{0, 0}, {20, 0}, {20, 15}, {20, 30}, {0, 30}}},
        {{{20, 0}, {40, 0}, {40, 5}, {20, 15}}},
    };
    const uint32_t s = Surface(pq);
    NavPolyRef visited[4];
    int32_t count = 0;
    NavPoint2 p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {18, 2}, {23, 22}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_LT(p.x, 20);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(visited[0], Ref(s, 0, 0));
    // Three in a row with room for two: the oldest drops out.
    const uint32_t row = Surface(Squares(0, 0, 3, 1));
    p = NavMoveAlongSurface(World(), Ref(row, 0, 0), {0.5f, 0.5f}, {2.5f, 0.5f}, 0xFFFFFFFFu, visited, 2, &count);
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[0], Ref(row, 0, 1));
    EXPECT_EQ(visited[1], Ref(row, 0, 2));
    // An excluded area is a wall.
    p = NavMoveAlongSurface(World(), Ref(row, 0, 0), {0.5f, 0.5f}, {2.5f, 0.5f}, 1u << 7, visited, 4, &count);
    EXPECT_FLOAT_EQ(p.x, 1 - 1e-4f);
    EXPECT_EQ(count, 1);
}

TEST_F(NavQueryTest, MoveCrossesTileBordersWithinTheCoveredPart) {
    const int size = 8;
    NavTile left = QueryTile(0, 0, size, {{{{0, 0}, {size, 0}, {size, 4}, {0, 4}}}}, true);
    NavTile right = QueryTile(1, 0, size, {{{{0, 2}, {6, 2}, {6, 6}, {0, 6}}}}, true);
    const uint32_t s = Place(Data(size, {left, right}));
    NavPolyRef visited[4];
    int32_t count = 0;
    NavPoint2 p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {7, 3}, {10, 3}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_FLOAT_EQ(p.x, 10);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[1], Ref(s, 1, 0));
    // Below the covered part the border is a wall.
    p = NavMoveAlongSurface(World(), Ref(s, 0, 0), {7, 1}, {10, 1}, 0xFFFFFFFFu, visited, 4, &count);
    EXPECT_FLOAT_EQ(p.x, 8 - 1e-4f);
    EXPECT_EQ(count, 1);
}
