// Distances, overlaps, separations, sweeps and manifolds of hand-made placed
// shapes, and a property test over random pairs of every kind.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics2d/narrowphase/manifold.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "placed_shapes.h"

namespace {

using S = TestShape;

TEST(ShapeDistanceTest, CoreDistanceAndOverlap) {
    float pa[2] = {9, 9}, pb[2] = {9, 9};
    // Circles of radius 1 centred at (0,0) and (3,4) give 5, the distance between centres, so the
    // core leaves radius out. The witness points are the two centres.
    EXPECT_FLOAT_EQ(CoreDistance(S::Circle(0, 0, 1).placed, S::Circle(3, 4, 1).placed, pa, pb), 5.0f);
    EXPECT_FLOAT_EQ(pa[0], 0.0f);
    EXPECT_FLOAT_EQ(pb[1], 4.0f);
    // The box's right face at x = 1 lies 2 from the segment at x = 3, with witnesses on each.
    EXPECT_FLOAT_EQ(CoreDistance(S::Box(0, 0, 1, 1).placed, S::Segment(3, -5, 3, 5).placed, pa, pb), 2.0f);
    EXPECT_FLOAT_EQ(pa[0], 1.0f);
    EXPECT_FLOAT_EQ(pb[0], 3.0f);

    float depth, n[2];
    // A zero-radius circle at (0.2, 0.1) lies inside the box, so it counts as overlap.
    EXPECT_EQ(CoreOverlap(S::Circle(0.2f, 0.1f, 0).placed, S::Box(0, 0, 1, 1).placed, &depth, n), 1);
    // Two identical centre points give no core overlap.
    EXPECT_EQ(CoreOverlap(S::Circle(0, 0, 1).placed, S::Circle(0, 0, 1).placed, &depth, n), 0);
    // The x overlap is 2 - 1.5 = 0.5 and the y overlap is 2 - 0.2 = 1.8. The smaller one is
    // chosen, so the depth is 0.5 along +x.
    ASSERT_EQ(CoreOverlap(S::Box(0, 0, 1, 1).placed, S::Box(1.5f, 0.2f, 1, 1).placed, &depth, n), 1);
    EXPECT_FLOAT_EQ(depth, 0.5f);
    EXPECT_FLOAT_EQ(n[0], 1.0f);
    // Faces that meet exactly at x = 1 do not count as overlapping.
    EXPECT_EQ(CoreOverlap(S::Box(0, 0, 1, 1).placed, S::Box(2, 0, 1, 1).placed, &depth, n), 0);  // touching
}

TEST(ShapeDistanceTest, SeparationCases) {
    struct Case {
        const char* name;
        S a, b;
        float separation, nx, ny;
    };
    // Worked values: the first pair overlaps 0.2 in x and 1.9 in y, giving -0.2 along x. The
    // diagonal pair's nearest corners, (1,1) and (4,5), differ by (3,4), giving 5 along (0.6,0.8).
    // Coincident circles give -(0.5+0.25) along the fallback (0,1). Circles 3 apart with radii
    // summing to 2 give 1. For the diamond, the centre's distance to the edge x+y=1 is (0.15-1)/√2
    // ≈ -0.601, and less the radius 0.1 that is -0.701. The capsule at y = 2 with radius 0.5 over
    // a top face at y = 1 gives 0.5.
    const Case cases[] = {
        {"boxes overlapping more in y give the x gap", S::Box(0, 0, 1, 1), S::Box(1.8f, 0.1f, 1, 1), -0.2f, 1, 0},
        {"boxes apart diagonally", S::Box(0, 0, 1, 1), S::Box(5, 6, 1, 1), 5.0f, 0.6f, 0.8f},
        {"coincident circles", S::Circle(1, 1, 0.5f), S::Circle(1, 1, 0.25f), -0.75f, 0, 1},
        {"circles apart", S::Circle(0, 0, 1), S::Circle(0, -3, 1), 1.0f, 0, -1},
        {"circle in a rotated square", S::Polygon({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}), S::Circle(0.1f, 0.05f, 0.1f),
         -0.7010408f, 0.7071068f, 0.7071068f},
        {"capsule over a box", S::Box(0, 0, 1, 1), S::Segment(-1, 2, 1, 2, 0.5f), 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float n[2];
        // Normals in every case point from a towards b.
        EXPECT_NEAR(Separation(c.a.placed, c.b.placed, n), c.separation, 1e-5f);
        EXPECT_NEAR(n[0], c.nx, 1e-5f);
        EXPECT_NEAR(n[1], c.ny, 1e-5f);
    }
    float pa[2], pb[2], n[2];
    // The box face at x = 1, the circle centre at 3 and the radius 0.5 give a gap of 1.5. The
    // point on b lies on the circle's surface at x = 2.5.
    EXPECT_NEAR(ShapeGap(S::Box(0, 0, 1, 1).placed, S::Circle(3, 0, 0.5f).placed, pa, pb, n), 1.5f, 1e-6f);
    EXPECT_FLOAT_EQ(pb[0], 2.5f);
}

TEST(ShapeDistanceTest, SweepCases) {
    struct Case {
        const char* name;
        S a;
        float dx, dy;
        S b;
        int hit;
        float fraction, nx, ny;
    };
    // Worked values: the slab case must cover a gap of 3 - 1 = 2 out of a 4 move, so the fraction
    // is 0.5. Boxes that already overlap by 0.001 hit at fraction 0 when moving closer but not
    // when moving apart. A y gap of 0.5 means a pure x motion misses. Moving 1 falls short of the
    // gap of 2. The circle drops 2 - 0.5 = 1.5 out of 4, so the fraction is 0.375.
    const Case cases[] = {
        {"box into a box ahead (slab)", S::Box(0, 0, 0.5f, 0.5f), 4, 0, S::Box(3, 0, 0.5f, 0.5f), 1, 0.5f, 1, 0},
        {"touching and moving away", S::Box(0, 0, 0.5f, 0.5f), -1, 0, S::Box(0.999f, 0, 0.5f, 0.5f), 0, 0, 0, 0},
        {"touching and moving towards", S::Box(0, 0, 0.5f, 0.5f), 1, 0, S::Box(0.999f, 0, 0.5f, 0.5f), 1, 0, 1, 0},
        {"boxes passing side by side", S::Box(0, 0, 0.5f, 0.5f), 5, 0, S::Box(2, 1.5f, 0.5f, 0.5f), 0, 0, 0, 0},
        {"falling short", S::Box(0, 0, 0.5f, 0.5f), 1, 0, S::Box(3, 0, 0.5f, 0.5f), 0, 0, 0, 0},
        {"circle onto a segment", S::Circle(0, 2, 0.5f), 0, -4, S::Segment(-1, 0, 1, 0), 1, 0.375f, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fraction of -1 marks a value Sweep has not written.
        float fraction = -1, n[2] = {0, 0};
        const float d[2] = {c.dx, c.dy};
        // The hit check is a hard stop, so the fraction and normal are read only when Sweep
        // reported the expected result.
        ASSERT_EQ(Sweep(c.a.placed, d, c.b.placed, 0.0f, &fraction, n), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        EXPECT_NEAR(n[0], c.nx, 1e-4f);
        EXPECT_NEAR(n[1], c.ny, 1e-4f);
    }
}

TEST(ShapeDistanceTest, CollidePointCases) {
    Manifold2D m{};
    const float on_segment[2] = {0.5f, 0.0f};
    // The point lies on the segment, so its separation is just minus its radius of 0.1.
    ASSERT_EQ(CollidePoint(S::Segment(0, 0, 2, 0).placed, on_segment, 0.1f, 0.0f, &m), 1);
    EXPECT_FLOAT_EQ(m.normal[0], 0.0f);
    EXPECT_FLOAT_EQ(m.normal[1], -1.0f);  // (e.y, -e.x) / |e| for e = (2, 0)
    EXPECT_FLOAT_EQ(m.points[0].separation, -0.1f);

    const float centre[2] = {1.0f, 1.0f};
    // A point at the circle's exact centre has no direction of its own and gets (0,1).
    ASSERT_EQ(CollidePoint(S::Circle(1, 1, 0.5f).placed, centre, 0.5f, 0.0f, &m), 1);
    EXPECT_FLOAT_EQ(m.normal[0], 0.0f);
    EXPECT_FLOAT_EQ(m.normal[1], 1.0f);

    const float outside[2] = {0.0f, 2.0f}, inside[2] = {0.9f, 0.0f};
    // The point (0,2) lies 1 above the top face. Less its radius of 0.5 that leaves 0.5, which is
    // within the margin of 0.5, so a speculative point is made.
    ASSERT_EQ(CollidePoint(S::Box(0, 0, 1, 1).placed, outside, 0.5f, 0.5f, &m), 1);
    EXPECT_FLOAT_EQ(m.points[0].separation, 1.0f - 0.5f);
    EXPECT_EQ(m.points[0].id, 2u);  // the top edge, from vertex 2 to 3
    // Inside at (0.9,0), the nearest face is x = 1, so the normal is +x and the separation is
    // -0.1.
    ASSERT_EQ(CollidePoint(S::Box(0, 0, 1, 1).placed, inside, 0.0f, 0.0f, &m), 1);
    EXPECT_FLOAT_EQ(m.normal[0], 1.0f);
    EXPECT_NEAR(m.points[0].separation, -0.1f, 1e-6f);
    // The same 0.5 gap with a margin of 0.4 is past the margin, so nothing is made.
    EXPECT_EQ(CollidePoint(S::Box(0, 0, 1, 1).placed, outside, 0.5f, 0.4f, &m), 0);
}

TEST(ShapeDistanceTest, PolygonManifoldOfABoxOnABox) {
    Manifold2D m{};
    // The top of a and the bottom of b both sit at y = 0.5, so the boxes touch along a stretch and
    // give two distinct zero-separation points.
    ASSERT_EQ(PolygonManifold(S::Box(0, 0, 1, 0.5f).placed, S::Box(0.2f, 1.0f, 0.5f, 0.5f).placed, 0.02f, 0.005f, &m),
              1);
    EXPECT_EQ(m.point_count, 2);
    EXPECT_FLOAT_EQ(m.normal[0], 0.0f);
    EXPECT_FLOAT_EQ(m.normal[1], 1.0f);
    for (int k = 0; k < 2; k++) EXPECT_NEAR(m.points[k].separation, 0.0f, 1e-6f);
    EXPECT_NE(m.points[0].id, m.points[1].id);
    // Apart by more than the margin: nothing; within it: speculative points.
    EXPECT_EQ(PolygonManifold(S::Box(0, 0, 1, 0.5f).placed, S::Box(0, 1.05f, 0.5f, 0.5f).placed, 0.02f, 0.005f, &m), 0);
    // A gap of 0.01 lies within the margin, so the points carry a positive separation.
    ASSERT_EQ(PolygonManifold(S::Box(0, 0, 1, 0.5f).placed, S::Box(0, 1.01f, 0.5f, 0.5f).placed, 0.02f, 0.005f, &m), 1);
    EXPECT_NEAR(m.points[0].separation, 0.01f, 1e-5f);
    // Corner against corner: one point, normal along the diagonal.
    ASSERT_EQ(PolygonManifold(S::Box(0, 0, 0.5f, 0.5f).placed, S::Box(1.005f, 1.005f, 0.5f, 0.5f).placed, 0.02f,
                              0.005f, &m),
              1);
    EXPECT_EQ(m.point_count, 1);
    EXPECT_NEAR(m.normal[0], 0.7071068f, 1e-5f);
}

TEST(ShapeDistanceTest, GhostAndSharedEdgeRejection) {
    // A manifold at the joint of two collinear chain segments with a tilted normal is a ghost.
    const S left = S::ChainSegment(-4, 0, -2, 0, 0, 0, 2, 0);
    Manifold2D m{};
    m.point_count = 1;
    m.points[0].position[0] = 0.0f;
    m.points[0].position[1] = 0.0f;
    // The tilted normal is (1,10) normalised, off the edge's own normal of (0,1).
    const float tilted[2] = {0.0995037f, 0.9950372f};
    const float up[2] = {0.0f, 1.0f};
    EXPECT_EQ(EdgeGhostRejectsAt(left.placed, tilted, m, 0.01f), 1);
    EXPECT_EQ(EdgeGhostRejectsAt(left.placed, up, m, 0.01f), 0);
    // At a convex corner (the chain turns down) the same contact stays.
    const S corner = S::ChainSegment(-4, 0, -2, 0, 0, 0, 0, -2);
    EXPECT_EQ(EdgeGhostRejectsAt(corner.placed, tilted, m, 0.01f), 0);
    // A point away from the segment's end is not a ghost.
    m.points[0].position[0] = -1.0f;
    EXPECT_EQ(EdgeGhostRejectsAt(left.placed, tilted, m, 0.01f), 0);

    const S square = S::Box(0, 0, 1, 1);
    const float right[2] = {1, 0}, down[2] = {0, -1};
    // Bit 2 marks the top edge as shared. Only a normal matching that edge's outward direction is
    // rejected, and an empty mask rejects nothing.
    EXPECT_EQ(PolyInternalRejects(square.placed, 1u << 2, up), 1);  // edge 2 (the top) is shared
    EXPECT_EQ(PolyInternalRejects(square.placed, 1u << 2, right), 0);
    EXPECT_EQ(PolyInternalRejects(square.placed, 1u << 2, down), 0);
    EXPECT_EQ(PolyInternalRejects(square.placed, 0, up), 0);
}

// Random placed shapes of every kind, with degenerate and hostile coordinates.
S RandomShape(std::mt19937& random, bool hostile) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float cx = unit(random) * 3.0f, cy = unit(random) * 3.0f;
    S s;
    // The remainders 4 and 5 both fall to the default, so polygons come up twice as often as each
    // other kind.
    switch (random() % 6) {
        case 0: s = S::Circle(cx, cy, 0.1f + fabsf(unit(random))); break;
        case 1: s = S::Segment(cx, cy, cx + unit(random), cy + unit(random), fabsf(unit(random)) * 0.3f); break;
        case 2: s = S::ChainSegment(cx - 1, cy, cx, cy, cx + 1, cy + unit(random), cx + 2, cy); break;
        case 3: s = S::Box(cx, cy, 0.05f + fabsf(unit(random)), 0.05f + fabsf(unit(random))); break;
        default: {
            // Regular polygons of 3 to 8 vertices, each of radius 0.1 to 2.1 and rotated by up to
            // 3 radians either way.
            const int n = 3 + int(random() % 6);
            const float r = 0.1f + fabsf(unit(random)) * 2.0f, turn = unit(random) * 3.0f;
            s = S::Polygon({{0, 0}});
            // Setting count and more by hand lets vertices past the fourth live in the shape's own
            // extra buffer.
            s.placed.count = n;
            s.placed.more = s.more;
            for (int k = 0; k < n; k++) {
                const float a = turn + 6.2831853f * float(k) / float(n);
                // The first four vertices go into the placed points and the rest go into more, two
                // floats each.
                float* p = k < 4 ? s.placed.points[k] : s.more + 2 * (k - 4);
                p[0] = cx + r * cosf(a), p[1] = cy + r * sinf(a);
            }
            // Copying vertex 0 onto vertex 1 in about one polygon in five makes a degenerate edge.
            if (random() % 5 == 0) {  // a zero-length edge
                float* p = s.placed.points[1];
                p[0] = s.placed.points[0][0], p[1] = s.placed.points[0][1];
            }
            s.Finish();
            break;
        }
    }
    if (hostile) {
        const float values[] = {1e30f, -1e30f, NAN, INFINITY, 3e38f};
        // The index stays below both the point count and 4, the range that points holds.
        float* p = s.placed.points[random() % uint32_t(s.placed.count < 4 ? s.placed.count : 4)];
        p[random() % 2] = values[random() % 5];
        // Half the time Finish runs again after the coordinate is broken, and half the time it
        // does not.
        if (random() % 2) s.Finish();
    }
    return s;
}

// Returns false at the first NaN or infinity among the first n floats.
bool Finite(const float* v, int n) {
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k])) return false;
    return true;
}

TEST(ShapeDistanceTest, RandomPairsKeepTheirPromises) {
    // A fixed seed makes every failure repeat with the same shapes.
    std::mt19937 random(58);
    for (int round = 0; round < 20000; round++) {
        // Every fourth round uses broken coordinates. Those rounds check only that the calls
        // return, that any sweep hit lies in [0,1), and that no more than two points are made.
        const bool hostile = round % 4 == 3;
        const S a = RandomShape(random, hostile), b = RandomShape(random, hostile);
        float n[2], depth, on_a[2], on_b[2];
        const float separation = Separation(a.placed, b.placed, n);
        const int overlap = CoreOverlap(a.placed, b.placed, &depth, n);
        ShapeGap(a.placed, b.placed, on_a, on_b, n);
        if (!hostile) {
            SCOPED_TRACE(round);
            if (overlap) {
                EXPECT_LT(separation, 0.0f);
            }
            if (a.placed.radius == 0.0f && b.placed.radius == 0.0f && !a.placed.axis_aligned) {
                // For two zero-radius shapes, where a is not axis-aligned, the sign of the
                // separation must agree exactly with CoreOverlap. Only that pairing is held to the
                // stronger rule.
                EXPECT_EQ(separation < 0.0f, overlap == 1) << separation;
            }
        }
        float fraction = -1.0f;
        // Each motion component is a whole number from -4 to 4, zero included.
        const float motion[2] = {float(int(random() % 9) - 4), float(int(random() % 9) - 4)};
        if (Sweep(a.placed, motion, b.placed, 0.01f, &fraction, n)) {
            EXPECT_GE(fraction, 0.0f);
            EXPECT_LT(fraction, 1.0f);
        }
        Manifold2D m{};
        const float margin = 0.02f;
        // A single-point shape goes to CollidePoint as a point with its radius, with whichever
        // side is the point. Otherwise the polygon path is used.
        if (b.placed.count == 1)
            CollidePoint(a.placed, b.placed.points[0], b.placed.radius, margin, &m);
        else if (a.placed.count == 1)
            CollidePoint(b.placed, a.placed.points[0], a.placed.radius, margin, &m);
        else
            PolygonManifold(a.placed, b.placed, margin, 0.005f, &m);
        ASSERT_LE(m.point_count, 2);
        if (!hostile && m.point_count > 0) {
            EXPECT_NEAR(hypotf(m.normal[0], m.normal[1]), 1.0f, 1e-4f) << round;
            for (int k = 0; k < m.point_count; k++) EXPECT_TRUE(Finite(m.points[k].position, 2)) << round;
        }
    }
}

}  // namespace
