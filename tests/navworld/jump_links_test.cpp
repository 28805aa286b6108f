// Jump links generated at the end of a build across gaps between platforms.
#include <vector>

#include "navworld_fixture.h"

namespace {

std::vector<NavGeneratedLink> LinksOf(App* app, int32_t data) {
    std::vector<NavGeneratedLink> links(size_t(NavMeshData_GeneratedLinkCount(app, data)));
    for (size_t i = 0; i < links.size(); i++) NavMeshData_GeneratedLink(app, data, int(i), &links[i]);
    return links;
}

}  // namespace

TEST_F(NavWorldTest, GapOfFourCellsIsCrossedOnlyWithinTheJumpDistance) {
    struct Case {
        float jump;
        int generate;
        bool links;
    };
    const Case cases[] = {{1.5f, 1, true}, {0.5f, 1, false}, {1.5f, 0, false}, {0, 1, false}};
    for (const Case& k : cases) {
        SetJump(k.jump);
        const int32_t data = Build({BoxSource(0, 0, 4, 4), BoxSource(5, 0, 9, 4)}, k.generate);
        ASSERT_NE(data, 0);
        const std::vector<NavGeneratedLink> links = LinksOf(&app, data);
        EXPECT_EQ(!links.empty(), k.links) << k.jump << " " << k.generate;
        for (const NavGeneratedLink& l : links) {
            // From one platform's eroded edge across to the other's.
            const bool rightwards = l.takeoff_first.x < l.landing_first.x;
            EXPECT_NEAR(l.takeoff_first.x, rightwards ? 3.5f : 5.5f, 0.26f);
            EXPECT_NEAR(l.landing_first.x, rightwards ? 5.5f : 3.5f, 0.26f);
        }
        NavMeshData_Free(&app, data);
    }
}

TEST_F(NavWorldTest, NotWalkableBandStopsEveryProbe) {
    SetJump(1.5f);
    const int32_t data = Build({BoxSource(0, 0, 4, 4), BoxSource(5, 0, 9, 4), BoxSource(4, 0, 5, 4, NAV_AREA_BLOCKED)}, 1);
    EXPECT_EQ(NavMeshData_GeneratedLinkCount(&app, data), 0);
}

TEST_F(NavWorldTest, SamplesLandingOnOnePolygonMergeIntoOneLinkPerLanding) {
    SetJump(1.5f);
    // One long takeoff edge facing one platform: one link spanning its samples.
    const int32_t one = Build({BoxSource(0, 0, 4, 8), BoxSource(5, 0, 9, 8)}, 1);
    const std::vector<NavGeneratedLink> single = LinksOf(&app, one);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_GT(single[0].takeoff_last.y - single[0].takeoff_first.y, 3.0f);
    EXPECT_NEAR(single[0].landing_last.y - single[0].landing_first.y,
                single[0].takeoff_last.y - single[0].takeoff_first.y, 1e-4f);

    // The same edge facing two platforms apart: the landing changes polygon halfway.
    const int32_t two = Build({BoxSource(0, 0, 4, 8), BoxSource(5, 0, 9, 3), BoxSource(5, 5, 9, 8)}, 1);
    const std::vector<NavGeneratedLink> split = LinksOf(&app, two);
    ASSERT_EQ(split.size(), 2u);  // the left platform's polygon has the lower key
    for (const NavGeneratedLink& l : split) {
        EXPECT_LT(l.takeoff_first.x, 4.0f);
        EXPECT_NEAR(l.landing_last.y - l.landing_first.y, 1.5f, 1e-4f);
    }
    EXPECT_LT(split[0].landing_last.y, 3.0f);
    EXPECT_GT(split[1].landing_first.y, 5.0f);
}

TEST_F(NavWorldTest, OnlyTheLowerKeysLinksStayWhenBothSidesFindEachOther) {
    SetJump(1.5f);
    const int32_t data = Build({BoxSource(0, 0, 4, 4), BoxSource(5, 0, 9, 4)}, 1);
    const std::vector<NavGeneratedLink> links = LinksOf(&app, data);
    ASSERT_FALSE(links.empty());
    // Both platforms' probes land on the other; only the links leaving the
    // left one (tile 0, polygon 0: the lower key) stay.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_NEAR(links[0].takeoff_first.x, 3.5f, 1e-4f);
    EXPECT_NEAR(links[0].landing_first.x, 5.5f, 1e-4f);
}

TEST_F(NavWorldTest, ProbesEndTwoRadiiPlusJumpPlusFourCellsOut) {
    SetJump(1.0f);
    // Radius 0.5, voxel 0.25: probes reach 3 units. A strip too thin to keep
    // a polygon after erosion sits in the gap, so the gap itself stays within
    // the jump while the far platform's polygon lies 2.5 or 3.5 units out.
    struct Case {
        float strip_width;
        bool links;
    };
    const Case cases[] = {{0.5f, true}, {1.5f, false}};
    for (const Case& k : cases) {
        const float s0 = 4.5f, s1 = s0 + k.strip_width, far = s1 + 0.5f;
        const int32_t data =
            Build({BoxSource(0, 0, 4, 1.5f), BoxSource(s0, 0.375f, s1, 1.125f), BoxSource(far, 0, far + 4, 1.5f)}, 1);
        bool across = false;
        for (const NavGeneratedLink& l : LinksOf(&app, data))
            across = across || (l.takeoff_first.x < 4 && l.landing_first.x > far) ||
                     (l.landing_first.x < 4 && l.takeoff_first.x > far);
        EXPECT_EQ(across, k.links) << k.strip_width;
        const float origin[2] = {0, 0};
        const uint32_t placed = NavMesh_AddNavMeshData(&app, data, origin, 0);
        NavQueryHit hit;
        EXPECT_EQ(NavMesh_SamplePosition(&app, {(s0 + s1) / 2, 0.75f}, &hit, 0.1f, nullptr), 0) << "strip polygon";
        NavMesh_RemoveNavMeshData(&app, placed);
        NavMeshData_Free(&app, data);
    }
}
