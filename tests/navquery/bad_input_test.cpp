// Bad input to every query: zero, stale and random references, NaN and
// infinite positions, negative distances, null outputs and no room.
#include <cmath>
#include <limits>

#include "query_fixture.h"

// Each reference in refs goes to every call that takes one, and the expectations are the values
// each call returns when a reference cannot be resolved.
TEST_F(NavQueryTest, BadInputGivesTheFailureValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const uint32_t s = Surface(Squares(0, 0, 4, 4));
    // Squares numbers polygons row by row, so polygon 5 of the 4 x 4 grid is row 1, column 1: the
    // square from (1, 1) to (2, 2).
    const NavPolyRef good = Ref(s, 0, 5);
    // Differs from good only in bit 32.
    const NavPolyRef stale = good ^ (NavPolyRef(1) << 32);  // wrong salt
    // Zero, the stale reference, all bits set, polygon 9999 of a tile that holds only 16 polygons,
    // and arbitrary bits.
    const NavPolyRef refs[] = {0, stale, 0xFFFFFFFFFFFFFFFFull, NavMakeRef(s & 0xFFFF, 0, 0, 9999),
                               0x0123456789ABCDEFull};
    NavPathPoly path[8];
    NavPoint2 points[16];
    NavPolyRef visited[4];
    NavQueryHit hit{};
    for (NavPolyRef ref : refs) {
        // Both start at values the calls must overwrite: count 7 must come back 0, and reached
        // must become the requested end, (2, 2).
        int32_t count = 7;
        NavPoint2 reached{};
        EXPECT_EQ(NavFindPath(World(), Query(), ref, {1, 1}, good, {2, 2}, 0xFFFFFFFFu, path, 8, &count, &reached),
                  NAV_PATH_INVALID);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(reached.x, 2);
        // A bad end is no error: the path ends as near as it can.
        EXPECT_EQ(NavFindPath(World(), Query(), good, {1.5f, 1.5f}, ref, {2, 2}, 0xFFFFFFFFu, path, 8, &count, nullptr),
                  NAV_PATH_PARTIAL);
        // Even when the end cannot be resolved, the partial path holds at least the start polygon.
        EXPECT_GE(count, 1);
        EXPECT_EQ(NavRaycastRef(World(), ref, {1, 1}, {2, 2}, 0xFFFFFFFFu, &hit), 0);
        int32_t moved = 5;
        NavPoint2 p = NavMoveAlongSurface(World(), ref, {1, 1}, {2, 2}, 0xFFFFFFFFu, visited, 4, &moved);
        // The move returns the start position unchanged and resets moved from 5.
        EXPECT_EQ(p.x, 1);
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(NavLocalWalls(World(), Query(), ref, {1, 1}, 5, 0xFFFFFFFFu, points, 16), 0);
        EXPECT_EQ(NavClosestEdge(World(), Query(), ref, {1, 1}, 0xFFFFFFFFu, &hit), 0);
        NavPoint2 verts[NAV_MAX_POLY_VERTS];
        EXPECT_EQ(NavPolyVerts(World(), ref, verts), 0);
        NavNeighbor list[NAV_MAX_NEIGHBOURS];
        EXPECT_EQ(Neighbors(World(), ref, 0xFFFFFFFFu, list), 0);
    }

    // No room and no world.
    int32_t count = 7, moved = 7;
    // A path buffer of capacity 0 is invalid even when start and end are the same point.
    EXPECT_EQ(NavFindPathSearch(World(), Query(), good, {1, 1}, good, {1, 1}, 0xFFFFFFFFu, path, 0, &count, nullptr),
              NAV_PATH_INVALID);
    // With no room for visited polygons, the move stays at its start.
    EXPECT_EQ(NavMoveAlongSurface(World(), good, {1.5f, 1.5f}, {2, 2}, 0xFFFFFFFFu, visited, 0, &moved).x, 1.5f);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(NavFindPathSearch(nullptr, Query(), good, {1, 1}, good, {1, 1}, 0xFFFFFFFFu, path, 8, &count, nullptr),
              NAV_PATH_INVALID);
    EXPECT_EQ(NavFindNearest(nullptr, {1, 1}, 5, 0, 0xFFFFFFFFu, nullptr), 0u);

    // Strange positions and distances through the public calls.
    const NavPoint2 odd[] = {{nan, 1}, {1, nan}, {inf, 1}, {-inf, -inf}, {3e38f, -3e38f}};
    NavMeshPath mesh_path{};
    // Most calls in this loop have no expectation: they only have to return for NaN, infinite and
    // huge coordinates.
    for (NavPoint2 p : odd) {
        EXPECT_EQ(NavMesh_CalculatePath(&app, p, {1, 1}, nullptr, &mesh_path), 0);
        EXPECT_EQ(mesh_path.status, NAV_PATH_INVALID);
        EXPECT_EQ(NavMesh_CalculatePath(&app, {1, 1}, p, nullptr, &mesh_path), 0);
        EXPECT_EQ(NavMesh_SamplePosition(&app, p, &hit, 5, nullptr), 0);
        NavMesh_Raycast(&app, p, {1, 1}, &hit, nullptr);
        NavMesh_Raycast(&app, {1.5f, 1.5f}, p, &hit, nullptr);
        NavMesh_FindClosestEdge(&app, p, &hit, nullptr);
        NavMoveAlongSurface(World(), good, {1.5f, 1.5f}, p, 0xFFFFFFFFu, visited, 4, &moved);
        NavLocalWalls(World(), Query(), good, p, 5, 0xFFFFFFFFu, points, 16);
        NavClosestEdge(World(), Query(), good, p, 0xFFFFFFFFu, &hit);
        NavPoint2 sep[2];
        const NavPoint2 two[2] = {p, {1, 1}};
        NavMesh_Separation(two, nullptr, nullptr, 2, 1, sep);
    }
    EXPECT_EQ(NavMesh_SamplePosition(&app, {1, 1}, &hit, -1, nullptr), 0);
    EXPECT_EQ(NavMesh_SamplePosition(&app, {1, 1}, &hit, nan, nullptr), 0);
    // An infinite distance still finds the polygon, and a null hit output is accepted.
    EXPECT_EQ(NavMesh_SamplePosition(&app, {1, 1}, nullptr, inf, nullptr), 1);
    EXPECT_EQ(NavMesh_CalculatePath(&app, {1, 1}, {2, 2}, nullptr, nullptr), 0);
    EXPECT_EQ(NavMesh_FindClosestEdge(&app, {1, 1}, nullptr, nullptr), 1);
    NavLocalWalls(World(), Query(), good, {1, 1}, -1, 0xFFFFFFFFu, points, 16);
    EXPECT_EQ(NavLocalWalls(World(), Query(), good, {1, 1}, 5, 0xFFFFFFFFu, nullptr, 16), 0);

    // A null engine context.
    EXPECT_EQ(NavMesh_CalculatePath(nullptr, {1, 1}, {2, 2}, nullptr, &mesh_path), 0);
    EXPECT_EQ(mesh_path.status, NAV_PATH_INVALID);
    EXPECT_EQ(NavMesh_SamplePosition(nullptr, {1, 1}, &hit, 5, nullptr), 0);
    // 1e30 is the distance reported when nothing is found, as the sampling tests also expect.
    EXPECT_EQ(hit.distance, 1e30f);
    EXPECT_EQ(NavMesh_FindClosestEdge(nullptr, {1, 1}, &hit, nullptr), 0);
}
