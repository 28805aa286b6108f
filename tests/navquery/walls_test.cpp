// Wall intervals, walls near a point, the closest wall and separation.
#include <cmath>

#include "query_fixture.h"

// Each case lists the parts of edge 1 of polygon 0 covered by links, as fractions along the edge,
// then the wall gaps WallIntervals must report in order, and the area of the single polygon the
// links lead into.
struct IntervalCase {
    const char* name;
    std::vector<std::array<float, 2>> covered;  // on edge 1 of polygon 0
    std::vector<std::array<float, 2>> walls;
    uint8_t neighbour_area = 0;
};

// The last case has nine covered parts and so nine gaps, but only the first eight are expected,
// because the output arrays hold eight.
TEST(NavWallIntervals, GapsBetweenCoveredParts) {
    const IntervalCase cases[] = {
        {"half covered", {{0.25f, 0.75f}}, {{0, 0.25f}, {0.75f, 1}}},
        {"overlapping", {{0.1f, 0.6f}, {0.5f, 0.9f}}, {{0, 0.1f}, {0.9f, 1}}},
        {"unsorted", {{0.5f, 0.9f}, {0.1f, 0.6f}}, {{0, 0.1f}, {0.9f, 1}}},
        {"touching within 1e-5", {{0, 0.5f}, {0.500005f, 1}}, {}},
        {"covered to 0.99999", {{0.2f, 0.99999f}}, {{0, 0.2f}}},
        {"into a blocked polygon", {{0, 1}}, {{0, 1}}, NAV_AREA_BLOCKED},
        {"nothing covered", {}, {{0, 1}}},
        {"eight gaps at most",
         {{0.1f, 0.15f}, {0.2f, 0.25f}, {0.3f, 0.35f}, {0.4f, 0.45f}, {0.5f, 0.55f}, {0.6f, 0.65f}, {0.7f, 0.75f},
          {0.8f, 0.85f}, {0.9f, 0.95f}},
         {{0, 0.1f}, {0.15f, 0.2f}, {0.25f, 0.3f}, {0.35f, 0.4f}, {0.45f, 0.5f}, {0.55f, 0.6f}, {0.65f, 0.7f},
          {0.75f, 0.8f}}},
    };
    // Each case builds a minimal instance by hand: tile 0 stays empty, and tile 1 is active with
    // one polygon whose area comes from the case, so every link points at tile 1, polygon 0.
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavPoly other_poly{};
        other_poly.area = c.neighbour_area;
        NavTile other{};
        other.polys = &other_poly;
        other.poly_count = 1;
        NavInstanceTile tiles[2] = {};
        tiles[1].current = &other;
        tiles[1].active = 1;
        NavInstance instance{};
        instance.tiles = tiles;
        instance.tile_count = 2;
        std::vector<NavTileLink> links;
        // A link on another edge never counts.
        links.push_back(NavTileLink{0, 2, 1, 0, 0, 1});
        for (const auto& part : c.covered) links.push_back(NavTileLink{0, 1, 1, 0, part[0], part[1]});
        // The links of polygon 0 run from starts[0] up to starts[1], so every link built above is
        // handed over.
        const int32_t starts[2] = {0, int32_t(links.size())};
        float s[8], e[8];
        // The mask admits every area, yet the blocked case still expects the whole edge as wall: a
        // link into a blocked polygon covers nothing.
        const int n = WallIntervals(links.data(), starts, &instance, 0, 1, 0xFFFFFFFFu, s, e);
        ASSERT_EQ(n, int(c.walls.size()));
        for (int i = 0; i < n; i++) {
            EXPECT_FLOAT_EQ(s[i], c.walls[i][0]) << i;
            EXPECT_FLOAT_EQ(e[i], c.walls[i][1]) << i;
        }
    }
}

TEST_F(NavQueryTest, LocalWallsNearAPoint) {
    // A row of 40 unit squares: 82 border walls.
    const uint32_t s = Surface(Squares(0, 0, 40, 1));
    std::vector<NavPoint2> points(64);
    // The 82 walls are 40 bottom, 40 top and 2 ends, and radius 100 reaches them all. Each wall
    // takes two points, so a capacity of 64 returns 32 walls and a capacity of 5 returns 2.
    EXPECT_EQ(NavLocalWalls(World(), Query(), Ref(s, 0, 0), {5, 5}, 100, 0xFFFFFFFFu, points.data(), 64), 32);
    EXPECT_EQ(NavLocalWalls(World(), Query(), Ref(s, 0, 0), {5, 5}, 100, 0xFFFFFFFFu, points.data(), 5), 2);
    // Near the left end, at 0.5 from three walls: bottom, top and the end,
    // each running counter-clockwise.
    ASSERT_EQ(NavLocalWalls(World(), Query(), Ref(s, 0, 0), {0.5f, 0.5f}, 0.5f, 0xFFFFFFFFu, points.data(), 64), 3);
    // Points come as start, end pairs: bottom (0,0)-(1,0), top (1,1)-(0,1), then the left end
    // (0,1)-(0,0).
    const NavPoint2 expected[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(points[i].x, expected[i].x) << i;
        EXPECT_EQ(points[i].y, expected[i].y) << i;
    }
    // A wall exactly at the radius counts; just beyond it does not.
    EXPECT_EQ(NavLocalWalls(World(), Query(), Ref(s, 0, 0), {0.5f, 0.5f}, 0.49f, 0xFFFFFFFFu, points.data(), 64), 0);
    // A zero capacity returns no walls, and so does the null polygon reference 0 on the next line.
    EXPECT_EQ(NavLocalWalls(World(), Query(), Ref(s, 0, 0), {0.5f, 0.5f}, 100, 0xFFFFFFFFu, points.data(), 0), 0);
    EXPECT_EQ(NavLocalWalls(World(), Query(), 0, {0.5f, 0.5f}, 100, 0xFFFFFFFFu, points.data(), 64), 0);
}

TEST_F(NavQueryTest, ClosestEdgeOfASquareRoomPointsInward) {
    // The room is 16 unit squares in a 4 x 4 block; for each case, the normal points from the wall
    // back into the room.
    const uint32_t s = Surface(Squares(0, 0, 4, 4));
    const struct {
        NavPoint2 at, wall, normal;
    } cases[] = {
        {{1.5f, 0.5f}, {1.5f, 0}, {0, 1}},
        {{3.7f, 2}, {4, 2}, {-1, 0}},
        {{2, 3.9f}, {2, 4}, {0, -1}},
        {{0.25f, 2.5f}, {0, 2.5f}, {1, 0}},
    };
    for (const auto& c : cases) {
        NavQueryHit hit{};
        ASSERT_EQ(NavMesh_FindClosestEdge(&app, c.at, &hit, nullptr), 1);
        EXPECT_NEAR(hit.position.x, c.wall.x, 1e-5);
        EXPECT_NEAR(hit.position.y, c.wall.y, 1e-5);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-6);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-6);
        EXPECT_NEAR(hit.distance, std::hypot(c.at.x - c.wall.x, c.at.y - c.wall.y), 1e-5);
    }
    // A point off the surface returns 0 and must also clear the hit flag, which is set to 7
    // beforehand to prove it.
    NavQueryHit hit{};
    hit.hit = 7;
    EXPECT_EQ(NavMesh_FindClosestEdge(&app, {50, 50}, &hit, nullptr), 0);
    EXPECT_EQ(hit.hit, 0);
    // Polygon 5 is the square from (1,1) to (2,2). A distance of 1.5 reaches the outer walls x = 0
    // and y = 0, so shared inner edges are not walls.
    EXPECT_EQ(NavClosestEdge(World(), Query(), Ref(s, 0, 5), {1.5f, 1.5f}, 0xFFFFFFFFu, &hit), 1);
    EXPECT_FLOAT_EQ(hit.distance, 1.5f);
}

TEST(NavSeparation, PushesApartByDistanceAndById) {
    NavPoint2 out[3];
    // Same point: opposite unit pushes fixed by the pair of ids, whatever the order.
    const NavPoint2 same[2] = {{1, 1}, {1, 1}};
    const uint32_t ids[2] = {7, 3};
    // With two points on top of each other there is no direction between them, so the ids choose
    // which way each is pushed.
    NavMesh_Separation(same, nullptr, ids, 2, 1, out);
    EXPECT_NEAR(std::hypot(out[0].x, out[0].y), 1, 1e-5);
    EXPECT_FLOAT_EQ(out[0].x, -out[1].x);
    EXPECT_FLOAT_EQ(out[0].y, -out[1].y);
    const NavPoint2 id7 = out[0];
    // Swapping the ids swaps the outputs: id 7 gets the same push in either order.
    const uint32_t swapped[2] = {3, 7};
    NavMesh_Separation(same, nullptr, swapped, 2, 1, out);
    EXPECT_EQ(out[1].x, id7.x);
    EXPECT_EQ(out[1].y, id7.y);

    // By distance: (1 - d / r) along the line between them; inactive ones
    // push but get nothing.
    const NavPoint2 row[3] = {{0, 0}, {0.5f, 0}, {5, 5}};
    const uint8_t active[3] = {1, 0, 1};
    // Here d = 0.5 and r = 1, so point 0 gets (1 - 0.5) times the unit vector away from point 1,
    // (-1, 0), which gives x = -0.5. Point 1 is inactive and gets zero; point 2 is beyond the
    // radius.
    NavMesh_Separation(row, active, nullptr, 3, 1, out);
    EXPECT_FLOAT_EQ(out[0].x, -0.5f);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_EQ(out[1].x, 0);
    EXPECT_EQ(out[2].x, 0);

    // Radius 0 or a single position: zero vectors.
    out[0] = out[1] = {9, 9};
    // Radius 0 must overwrite the 9s with zeros; the next two calls, with a count of 0 and with
    // null positions, are only run, not checked.
    NavMesh_Separation(same, nullptr, ids, 2, 0, out);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].y, 0);
    NavMesh_Separation(same, nullptr, nullptr, 0, 1, out);
    NavMesh_Separation(nullptr, nullptr, nullptr, 2, 1, out);
}

// 500 seeded points are checked against a brute-force sum over every pair.
TEST(NavSeparation, ManyPositionsMatchThePairwiseSum) {
    std::vector<NavPoint2> positions;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state give a float in [0, 1).
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 500; i++) positions.push_back({next() * 20 - 10, next() * 20 - 10});
    std::vector<NavPoint2> out(positions.size());
    const float radius = 1.3f;
    NavMesh_Separation(positions.data(), nullptr, nullptr, int32_t(positions.size()), radius, out.data());
    for (size_t i = 0; i < positions.size(); i++) {
        float sx = 0, sy = 0;
        for (size_t j = 0; j < positions.size(); j++) {
            const float dx = positions[i].x - positions[j].x, dy = positions[i].y - positions[j].y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Skips the point itself and every pair at or beyond the radius.
            if (i == j || !(d < radius)) continue;
            sx += dx / d * (1 - d / radius);
            sy += dy / d * (1 - d / radius);
        }
        const float len = std::hypot(sx, sy);
        // A sum longer than 1 is scaled down to unit length, as the function's output is expected
        // to be.
        if (len > 1) sx /= len, sy /= len;
        EXPECT_NEAR(out[i].x, sx, 1e-4) << i;
        EXPECT_NEAR(out[i].y, sy, 1e-4) << i;
    }
}
