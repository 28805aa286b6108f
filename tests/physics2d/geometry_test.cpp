// Collider geometry handed to other subsystems, built as the simulation builds it.

#include <gtest/gtest.h>

#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "world/types/engine_types.h"

namespace {

// Circle at position (2, 3), rotation 90 and scale (2, 2): the radius 0.5 doubles to 1, and the
// offset (1, 0) doubles to (2, 0), turns a quarter to (0, 2) and is moved to (2, 5).
TEST(ColliderGeometryTest, OneShapeAtAPose) {
    CircleCollider2D circle = {0.5f, {1, 0}, 0, 0, 0, 1, 0};
    const float position[2] = {2, 3}, scale[2] = {2, 2};
    ColliderShape2D out;
    ASSERT_EQ(Physics2D_ColliderShape(KST_TYPE_CIRCLE_COLLIDER2D, &circle, position, 90, scale, &out), 1);
    EXPECT_EQ(out.count, 1);
    EXPECT_EQ(out.radius, 1.0f);
    EXPECT_FLOAT_EQ(out.center[0], 2.0f);
    EXPECT_FLOAT_EQ(out.center[1], 5.0f);
    EXPECT_FLOAT_EQ(out.points[0][1], 5.0f);

    // The box size (2, 1) at scale 2 becomes 4 by 2 around (2, 3), so its corners run from (0, 2)
    // to (4, 4).
    BoxCollider2D box = {{2, 1}, {0, 0}, 0, 0, 0, 1, 0, 1};
    // With room for exactly one shape, a box fills that one slot and reports one.
    ASSERT_EQ(Physics2D_ColliderShapes(KST_TYPE_BOX_COLLIDER2D, &box, position, 0, scale, &out, 1), 1);
    EXPECT_EQ(out.count, 4);
    EXPECT_EQ(out.points[0][0], 0.0f);  // lower left, counter-clockwise
    EXPECT_EQ(out.points[0][1], 2.0f);
    EXPECT_EQ(out.points[2][0], 4.0f);

    // Polygon and edge colliders have no single shape: a zero-filled answer.
    PolygonCollider2D polygon = {};
    // The output is first filled with a nonzero pattern, so the comparison below shows that the
    // function wrote zeros and did not just leave the buffer alone.
    memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(Physics2D_ColliderShape(KST_TYPE_POLYGON_COLLIDER2D, &polygon, position, 0, scale, &out), 0);
    ColliderShape2D zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&out, &zero, sizeof out), 0);
    // A null collider gives 0 rather than a shape.
    EXPECT_EQ(Physics2D_ColliderShape(KST_TYPE_BOX_COLLIDER2D, nullptr, position, 0, scale, &out), 0);
}

// The return value counts every piece that makes a shape, even when the buffer holds fewer; pieces
// with under three vertices are skipped and not counted.
TEST(ColliderGeometryTest, PolygonPiecesCountedBeyondTheCapacity) {
    ConvexPiece pieces[4] = {
        {3, {{0, 0}, {1, 0}, {0, 1}}, 0},
        {2, {{0, 0}, {1, 0}}, 0},  // too few vertices: no shape
        {3, {{1, 0}, {1, 1}, {0, 1}}, 0},
        {4, {{2, 0}, {3, 0}, {3, 1}, {2, 1}}, 0},
    };
    PolygonCollider2D polygon = {};
    polygon.pieces = pieces;
    polygon.piece_count = 4;
    polygon.density = 1;
    const float position[2] = {0, 0}, scale[2] = {1, 1};
    ColliderShape2D out[3];
    memset(out, 0, sizeof out);
    // A null buffer with capacity 0 still returns the count, so callers can size a buffer first.
    EXPECT_EQ(Physics2D_ColliderShapes(KST_TYPE_POLYGON_COLLIDER2D, &polygon, position, 0, scale, nullptr, 0), 3);
    // Capacity 2 takes the first and third pieces; out[1] starts at x = 1 because the two-vertex
    // piece was skipped.
    EXPECT_EQ(Physics2D_ColliderShapes(KST_TYPE_POLYGON_COLLIDER2D, &polygon, position, 0, scale, out, 2), 3);
    EXPECT_EQ(out[0].count, 3);
    EXPECT_EQ(out[1].count, 3);
    EXPECT_FLOAT_EQ(out[1].points[0][0], 1.0f);
    EXPECT_EQ(out[2].count, 0);  // beyond the capacity: untouched

    // Density 1: the two triangles of area 0.5, centroids at x 1/3 and 2/3, and the unit square at
    // x 2.5 give mass 2, with the area-weighted mean as centre.
    float mass, center[2], inertia;
    ASSERT_EQ(Physics2D_ColliderMass(KST_TYPE_POLYGON_COLLIDER2D, &polygon, position, 0, scale, &mass, center, &inertia),
              1);
    EXPECT_FLOAT_EQ(mass, 2.0f);  // two half squares and a unit square
    EXPECT_FLOAT_EQ(center[0], (0.5f * (1.0f / 3) + 0.5f * (2.0f / 3) + 1.0f * 2.5f) / 2);
}

// Each point gets the offset, then the scale, then the rotation, then the position. Point 2 is (2,
// 0) + (1, 0) = (3, 0), scaled to (-3, 0), turned to (0, -3), moved to (0, -2).
TEST(ColliderGeometryTest, EdgePointsInTheWorld) {
    EdgeCollider2D edge = {};
    edge.offset[0] = 1;
    edge.edge_radius = -0.25f;
    const float local[10] = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0};
    const float position[2] = {0, 1}, scale[2] = {-1, 2};
    float out[6], radius = 0;
    // Only 3 of the 5 points fit the buffer, and 3 is returned.
    EXPECT_EQ(Physics2D_EdgeColliderPoints(&edge, local, 5, position, 90, scale, out, 3, &radius), 3);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);  // (-1, 0) turned a quarter: (0, -1), then moved up by one
    EXPECT_FLOAT_EQ(out[5], -2.0f);
    // The negative edge radius -0.25 comes back as the positive 0.5 at this scale.
    EXPECT_EQ(radius, 0.5f);
    radius = 0;
    // With no points the call returns 0 but still writes the radius.
    EXPECT_EQ(Physics2D_EdgeColliderPoints(&edge, local, 0, position, 0, scale, out, 3, &radius), 0);
    EXPECT_EQ(radius, 0.5f);
    // A null point array, a null collider or a null radius pointer is accepted: the first two
    // return 0.
    EXPECT_EQ(Physics2D_EdgeColliderPoints(&edge, nullptr, 2, position, 0, scale, out, 3, nullptr), 0);
    EXPECT_EQ(Physics2D_EdgeColliderPoints(nullptr, local, 2, position, 0, scale, out, 3, nullptr), 0);
}

}  // namespace
