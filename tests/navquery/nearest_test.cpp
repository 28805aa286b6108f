// The nearest polygon, search extents and sampling positions.
#include "query_fixture.h"

TEST_F(NavQueryTest, NearestAcceptsTheMaximumDistanceOnceAndKeepsTheFirst) {
    // Two squares at the same distance from (3, 1), the left one met first.
    const uint32_t s = Surface({{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}, {{{4, 0}, {6, 0}, {6, 2}, {4, 2}}}});
    NavPoint2 at{};
    // Both squares are exactly 1 from (3, 1), the left one at its edge x 2 and the right one at
    // its edge x 4. A distance equal to the maximum counts, and the tie goes to polygon 0.
    EXPECT_EQ(NavFindNearest(World(), {3, 1}, 1, 0, 0xFFFFFFFFu, &at), Ref(s, 0, 0));
    EXPECT_EQ(at.x, 2);
    EXPECT_EQ(at.y, 1);
    // Just under 1 reaches neither square.
    EXPECT_EQ(NavFindNearest(World(), {3, 1}, 0.999f, 0, 0xFFFFFFFFu, &at), 0u);
    EXPECT_EQ(at.x, 3);  // nothing found: the position itself
    at = {-7, -7};
    EXPECT_EQ(NavFindNearest(World(), {3, 1}, -1, 0, 0xFFFFFFFFu, &at), 0u);
    EXPECT_EQ(at.x, -7);  // a negative distance leaves it untouched

    // Inside: the position itself, distance 0.
    NavQueryHit hit{};
    // A sampling distance of 0 still succeeds when the point lies inside a polygon.
    ASSERT_EQ(NavMesh_SamplePosition(&app, {5, 1.5f}, &hit, 0, nullptr), 1);
    EXPECT_EQ(hit.position.x, 5);
    EXPECT_EQ(hit.position.y, 1.5f);
    EXPECT_EQ(hit.distance, 0);
    EXPECT_EQ(hit.hit, 1);
    // Nothing in range.
    ASSERT_EQ(NavMesh_SamplePosition(&app, {3, 10}, &hit, 2, nullptr), 0);
    EXPECT_EQ(hit.position.x, 3);
    EXPECT_EQ(hit.position.y, 10);
    EXPECT_EQ(hit.distance, 1e30f);
    EXPECT_EQ(hit.hit, 0);
}

TEST_F(NavQueryTest, NearestSkipsOtherAgentTypesAndBlockedAreas) {
    const int big = NavMesh_AddAgentType(&app, "Big", 2);
    QPoly blocked{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, NAV_AREA_BLOCKED};
    QPoly open5{{{4, 0}, {6, 0}, {6, 2}, {4, 2}}, 5};
    const uint32_t s = Surface({blocked, open5});
    const uint32_t other = Surface({{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}}, 64, big);
    NavPoint2 at{};
    // (1, 1) lies in the blocked square, which is skipped. The nearest open polygon is polygon 1,
    // whose edge at x 4 is 3 away.
    EXPECT_EQ(NavFindNearest(World(), {1, 1}, 10, 0, 0xFFFFFFFFu, &at), Ref(s, 0, 1));
    // Clearing bit 5 of the area mask excludes the only open polygon.
    EXPECT_EQ(NavFindNearest(World(), {1, 1}, 10, 0, ~(1u << 5), &at), 0u);
    // The second surface, built for agent type big, is searched only when that type is asked for.
    // Type 77 was never added.
    EXPECT_EQ(NavFindNearest(World(), {1, 1}, 10, big, 0xFFFFFFFFu, &at), Ref(other, 0, 0));
    EXPECT_EQ(NavFindNearest(World(), {1, 1}, 10, 77, 0xFFFFFFFFu, &at), 0u);

    NavQueryHit hit{};
    const NavQueryFilter filter{0, -1};
    ASSERT_EQ(NavMesh_SamplePosition(&app, {1, 1}, &hit, 10, &filter), 1);
    EXPECT_EQ(hit.area, 5);
    EXPECT_EQ(hit.distance, 3);
}

TEST_F(NavQueryTest, NearestOnARotatedInstanceAndClosestPointOnPolygon) {
    const uint32_t s = Place(Data(64, {QueryTile(0, 0, 64, {{{{0, 0}, {4, 0}, {4, 2}, {0, 2}}}})}), 10, 10, 90);
    // Data x runs along world +y: the polygon covers world x 8..10, y 10..14.
    NavPoint2 at{};
    // (7, 12) is 1 from the rotated polygon's edge at x 8, inside the 1.5 reach, and snaps to (8,
    // 12).
    EXPECT_EQ(NavFindNearest(World(), {7, 12}, 1.5f, 0, 0xFFFFFFFFu, &at), Ref(s, 0, 0));
    EXPECT_NEAR(at.x, 8, 1e-5);
    EXPECT_NEAR(at.y, 12, 1e-5);
    int inside = -1;
    NavPoint2 p = NavClosestPointOnPoly(World(), Ref(s, 0, 0), {9, 11}, &inside);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(p.x, 9);
    // (9, 16) lies 2 beyond the far edge at y 14, so the point is clamped onto that edge.
    p = NavClosestPointOnPoly(World(), Ref(s, 0, 0), {9, 16}, &inside);
    EXPECT_EQ(inside, 0);
    EXPECT_NEAR(p.y, 14, 1e-5);
    // With reference 0 the position comes back as given and is reported outside.
    p = NavClosestPointOnPoly(World(), 0, {9, 16}, &inside);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(p.y, 16);
}

TEST_F(NavQueryTest, SearchExtentFollowsTheAgentRadius) {
    EXPECT_EQ(NavSearchExtent(nullptr, 0), 1);
    EXPECT_EQ(NavSearchExtent(&app, 0), 1);
    EXPECT_EQ(NavSearchExtent(&app, 12345), 1);
    // An unknown type falls back to 1. Radius 2 gives 4, twice the radius, while radius 0.1 gives
    // 0.5 rather than 0.2.
    EXPECT_EQ(NavSearchExtent(&app, NavMesh_AddAgentType(&app, "Small", 0.1f)), 0.5f);
    EXPECT_EQ(NavSearchExtent(&app, NavMesh_AddAgentType(&app, "Big", 2)), 4);
}
