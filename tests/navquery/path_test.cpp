// String pulling, portals and the public path query.
#include <cmath>

#include "query_fixture.h"

// A corridor: a bar along the bottom, a shaft up from its right end and a bar
// to the right at the top.
static std::vector<QPoly> ZigZag() {
    // Polygon 0 carries (4, 2) and polygon 2 carries (6, 8) as extra corners. This gives each
    // shared edge the same two vertices in both polygons, walked in opposite directions, which is
    // how QueryTile finds neighbours.
    return {
        {{{0, 0}, {6, 0}, {6, 2}, {4, 2}, {0, 2}}},
        {{{4, 2}, {6, 2}, {6, 8}, {4, 8}}},
        {{{4, 8}, {6, 8}, {12, 8}, {12, 10}, {4, 10}}},
    };
}

// One string-pulling case: start and end points, how many ZigZag polygons the path covers, the
// corner capacity and the expected corners.
struct PullCase {
    const char* name;
    NavPoint2 start, end;
    int polys;  // path over polygons 0..polys-1
    int32_t max;
    std::vector<NavPoint2> corners;
};

TEST_F(NavQueryTest, StringPullingGivesTheHandComputedCorners) {
    const uint32_t s = Surface(ZigZag());
    // In the zig-zag the line bends at the inner corners (4, 2) and (6, 8). Ends 1e-6 apart
    // collapse into one corner, and a capacity of 1 or 2 keeps only the first corners.
    const PullCase cases[] = {
        {"one polygon", {1, 1}, {3, 1.5f}, 1, 256, {{1, 1}, {3, 1.5f}}},
        {"coincident ends", {1, 1}, {1, 1.000001f}, 1, 256, {{1, 1}}},
        {"zig-zag", {1, 1}, {11, 9}, 3, 256, {{1, 1}, {4, 2}, {6, 8}, {11, 9}}},
        {"apex on a portal", {4, 2}, {11, 9}, 3, 256, {{4, 2}, {6, 8}, {11, 9}}},
        {"straight through", {5, 1}, {5, 9}, 3, 256, {{5, 1}, {5, 9}}},
        {"room for two", {1, 1}, {11, 9}, 3, 2, {{1, 1}, {4, 2}}},
        {"room for one", {1, 1}, {11, 9}, 3, 1, {{1, 1}}},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.name);
        NavPathPoly path[3];
        // A link of -1 marks each step as crossing an ordinary shared edge.
        for (int i = 0; i < 3; i++) path[i] = NavPathPoly{Ref(s, 0, i), -1};
        NavPoint2 corners[16];
        uint8_t flags[16];
        int32_t links[16];
        const int32_t n = NavStraightPath(World(), c.start, c.end, path, c.polys, corners, flags, links, c.max);
        ASSERT_EQ(n, int32_t(c.corners.size()));
        for (int32_t i = 0; i < n; i++) {
            EXPECT_NEAR(corners[i].x, c.corners[i].x, 1e-5) << i;
            EXPECT_NEAR(corners[i].y, c.corners[i].y, 1e-5) << i;
            // Plain corners carry flag 0 and link -1; only off-mesh link corners differ, as
            // NavLinkTest checks.
            EXPECT_EQ(flags[i], 0);
            EXPECT_EQ(links[i], -1);
        }
    }
    NavPathPoly one{Ref(s, 0, 0), -1};
    NavPoint2 corner;
    // A path of zero polygons yields zero corners.
    EXPECT_EQ(NavStraightPath(World(), {1, 1}, {2, 1}, &one, 0, &corner, nullptr, nullptr, 4), 0);
}

TEST_F(NavQueryTest, PortalPointsAcrossSharedEdgesOnly) {
    const uint32_t s = Surface(ZigZag());
    NavPoint2 left{}, right{};
    // The portal from polygon 0 to polygon 1 is their shared edge, with left end (4, 2) and right
    // end (6, 2).
    ASSERT_EQ(NavPortalPoints(World(), Ref(s, 0, 0), Ref(s, 0, 1), &left, &right), 1);
    EXPECT_EQ(left.x, 4);
    EXPECT_EQ(left.y, 2);
    EXPECT_EQ(right.x, 6);
    EXPECT_EQ(right.y, 2);
    // Polygons 0 and 2 share no edge, and reference 0 resolves to nothing.
    EXPECT_EQ(NavPortalPoints(World(), Ref(s, 0, 0), Ref(s, 0, 2), &left, &right), 0);
    EXPECT_EQ(NavPortalPoints(World(), 0, Ref(s, 0, 1), &left, &right), 0);
    // Another instance of the same data is never adjacent.
    const uint32_t other = Place(World()->instances[s & 0xFFFF].data_id, 0, 0);
    EXPECT_EQ(NavPortalPoints(World(), Ref(s, 0, 0), Ref(other, 0, 1), &left, &right), 0);
}

TEST_F(NavQueryTest, CalculatePathAndItsLength) {
    Surface(ZigZag());
    NavMeshPath path{};
    ASSERT_EQ(NavMesh_CalculatePath(&app, {1, 1}, {11, 9}, nullptr, &path), 1);
    EXPECT_EQ(path.status, NAV_PATH_COMPLETE);
    ASSERT_EQ(path.corner_count, 4);
    // The corners (1, 1), (4, 2), (6, 8) and (11, 9) give three legs: 3 by 1, 2 by 6 and 5 by 1.
    EXPECT_NEAR(NavMeshPath_Length(&path), std::hypot(3, 1) + std::hypot(2, 6) + std::hypot(5, 1), 1e-4);

    // Points off the mesh but within the extent snap onto it.
    ASSERT_EQ(NavMesh_CalculatePath(&app, {-0.5f, 1}, {11, 10.5f}, nullptr, &path), 1);
    // (-0.5, 1) snaps to x 0 on polygon 0's left edge, and (11, 10.5) snaps to y 10 on polygon 2's
    // top edge.
    EXPECT_EQ(path.corners[0].x, 0);
    EXPECT_EQ(path.corners[path.corner_count - 1].y, 10);

    // Beyond the extent, or for an agent type with no surface: nothing.
    EXPECT_EQ(NavMesh_CalculatePath(&app, {-3, 1}, {11, 9}, nullptr, &path), 0);
    EXPECT_EQ(path.status, NAV_PATH_INVALID);
    EXPECT_EQ(path.corner_count, 0);
    // No surface was built for Big, so even points on the default mesh fail.
    const NavQueryFilter other{NavMesh_AddAgentType(&app, "Big", 2), -1};
    EXPECT_EQ(NavMesh_CalculatePath(&app, {1, 1}, {11, 9}, &other, &path), 0);

    // corners[0] stays (0, 0) from the zero initialiser, so the legs are 5 to (3, 4) and 6 to (3,
    // 10), adding up to 11.
    NavMeshPath known{};
    known.corner_count = 3;
    known.corners[1] = {3, 4};
    known.corners[2] = {3, 10};
    EXPECT_FLOAT_EQ(NavMeshPath_Length(&known), 11);
    known.corner_count = 1;
    EXPECT_EQ(NavMeshPath_Length(&known), 0);
    EXPECT_EQ(NavMeshPath_Length(nullptr), 0);
}

// Two rooms joined only by an off-mesh link row, set up by hand as link
// resolution would leave it.
class NavLinkTest : public NavQueryTest {
protected:
    uint32_t s = 0;
    void SetUp() override {
        // Polygons 0 and 1 are the unit squares at x 0..1 and x 1..2. Polygon 2, at x 6..8,
        // touches neither, so the link is its only way in.
        std::vector<QPoly> polys = Squares(0, 0, 2, 1);
        polys.push_back({{{6, 0}, {8, 0}, {8, 2}, {6, 2}}});
        s = Surface(polys);
        NavMeshWorld* world = World();
        world->links = static_cast<NavWorldLink*>(calloc(1, sizeof(NavWorldLink)));
        world->link_count = world->link_capacity = 1;
        NavWorldLink& link = world->links[0];
        link.start = {1.5f, 0.5f};
        link.end = {7, 1};
        // Each end collapses to a single point, giving a link of zero width.
        link.edge[0] = link.edge[1] = link.start;
        link.edge[2] = link.edge[3] = link.end;
        link.cost_modifier = -1;
        link.area = NAV_AREA_JUMP;
        link.bidirectional = 1;
        link.activated = 1;
        link.start_poly = Ref(s, 0, 1);
        link.end_poly = Ref(s, 0, 2);
        // One row for each end polygon of link 0.
        world->link_table = static_cast<NavLinkFrom*>(calloc(2, sizeof(NavLinkFrom)));
        world->link_table_count = world->link_table_capacity = 2;
        world->link_table[0] = {link.start_poly, 0};
        world->link_table[1] = {link.end_poly, 1};
        // The table is read only while this matches the world's topology.
        world->link_table_topology = world->topology;
    }
};

TEST_F(NavLinkTest, SearchAndCornersCrossTheLink) {
    NavNeighbor list[NAV_MAX_NEIGHBOURS];
    // Polygon 1 has two neighbours: polygon 0 across the shared edge and polygon 2 through link 0.
    ASSERT_EQ(Neighbors(World(), Ref(s, 0, 1), 0xFFFFFFFFu, list), 2);
    EXPECT_EQ(list[1].ref, Ref(s, 0, 2));
    EXPECT_EQ(list[1].link, 0);
    EXPECT_EQ(list[1].direction, 0);
    EXPECT_EQ(Neighbors(World(), Ref(s, 0, 1), ~(1u << NAV_AREA_JUMP), list), 1);  // link area masked out

    NavPathPoly path[8];
    int32_t count = 0;
    ASSERT_EQ(NavFindPath(World(), Query(), Ref(s, 0, 0), {0.5f, 0.5f}, Ref(s, 0, 2), {7.5f, 1.5f}, 0xFFFFFFFFu, path,
                          8, &count, nullptr),
              NAV_PATH_COMPLETE);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(path[1].link, -1);
    // Polygon 2 is reached through link 0, and polygon 1 across a plain edge.
    EXPECT_EQ(path[2].link, 0);

    NavPoint2 corners[8];
    uint8_t flags[8];
    int32_t links[8];
    // Start, link entry (1.5, 0.5) with flag 1, link exit (7, 1) with flag 2, then the end.
    ASSERT_EQ(NavStraightPath(World(), {0.5f, 0.5f}, {7.5f, 1.5f}, path, count, corners, flags, links, 8), 4);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 2);
    EXPECT_EQ(links[1], 0);
    EXPECT_EQ(corners[1].x, 1.5f);
    EXPECT_EQ(corners[2].x, 7);
    EXPECT_EQ(corners[3].x, 7.5f);
    // The entry corner takes the last free slot: no exit corner.
    EXPECT_EQ(NavStraightPath(World(), {0.5f, 0.5f}, {7.5f, 1.5f}, path, count, corners, flags, links, 2), 2);
    EXPECT_EQ(flags[1], 1);

    // Backwards: entered at the link's end, left at its start.
    ASSERT_EQ(NavFindPath(World(), Query(), Ref(s, 0, 2), {7.5f, 1.5f}, Ref(s, 0, 0), {0.5f, 0.5f}, 0xFFFFFFFFu, path,
                          8, &count, nullptr),
              NAV_PATH_COMPLETE);
    // Walked backwards, the link is entered at its end point (7, 1) and left at (1.5, 0.5).
    ASSERT_EQ(NavStraightPath(World(), {7.5f, 1.5f}, {0.5f, 0.5f}, path, count, corners, flags, links, 8), 4);
    EXPECT_EQ(corners[1].x, 7);
    EXPECT_EQ(corners[2].x, 1.5f);

    // A wide link is entered at its nearest point and left at the same fraction.
    NavWorldLink& link = World()->links[0];
    link.width = 1;
    link.edge[0] = {1.5f, 0};
    link.edge[1] = {1.5f, 1};
    link.edge[2] = {7, 0.5f};
    link.edge[3] = {7, 1.5f};
    ASSERT_EQ(NavFindPath(World(), Query(), Ref(s, 0, 0), {0.5f, 0.75f}, Ref(s, 0, 2), {7.5f, 1.5f}, 0xFFFFFFFFu,
                          path, 8, &count, nullptr),
              NAV_PATH_COMPLETE);
    ASSERT_EQ(NavStraightPath(World(), {0.5f, 0.75f}, {7.5f, 1.5f}, path, count, corners, flags, links, 8), 4);
    // The start y of 0.75 is 0.75 of the way along the entry edge from y 0 to 1. The same fraction
    // along the exit edge, from y 0.5 to 1.5, gives 1.25.
    EXPECT_FLOAT_EQ(corners[1].y, 0.75f);
    EXPECT_FLOAT_EQ(corners[2].y, 1.25f);

    // A table left behind by the topology is not read.
    World()->topology++;
    EXPECT_EQ(Neighbors(World(), Ref(s, 0, 1), 0xFFFFFFFFu, list), 1);
}
