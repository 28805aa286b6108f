// The polygon piece cache and the marking of shared inner edges.

#include <cmath>
#include <cstring>

#include "physics2d/colliders/colliders.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// Bit i of edge_flags marks the edge from point i to point i + 1. Edges match only when one runs
// opposite to the other.
TEST(SharedEdgesTest, MarkedOnlyWhenRunInOppositeDirections) {
    const float e = NAN;
    struct Case {
        const char* name;
        ConvexPiece a, b;
        uint8_t flags_a, flags_b;
    } cases[] = {
        // Two counter-clockwise halves of a square share the diagonal from (1, 0) to (0, 1).
        {"shared edge", PieceOf({{0, 0}, {1, 0}, {0, 1}}), PieceOf({{1, 0}, {1, 1}, {0, 1}}), 0x2, 0x4},
        {"same direction", PieceOf({{0, 0}, {1, 0}, {0, 1}}), PieceOf({{0, 0}, {1, 0}, {0.5f, -1}}), 0, 0},
        {"ends within rounding", PieceOf({{0.00004f, 0}, {1, 0}, {0, 1}}), PieceOf({{1, 0}, {-0.00004f, 0}, {0.5f, -1}}),
         0x1, 0x1},
        {"ends a step apart", PieceOf({{0.00004f, 0}, {1, 0}, {0, 1}}), PieceOf({{1, 0}, {0.00006f, 0}, {0.5f, -1}}), 0,
         0},
        {"not a number", PieceOf({{e, 0}, {1, 0}, {0, 1}}), PieceOf({{1, 0}, {e, 0}, {0.5f, -1}}), 0x1, 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvexPiece pieces[2] = {c.a, c.b};
        MarkInternalEdges(pieces, 2);
        EXPECT_EQ(pieces[0].edge_flags, c.flags_a);
        EXPECT_EQ(pieces[1].edge_flags, c.flags_b);
    }
    // A null array with a nonzero count must not crash.
    MarkInternalEdges(nullptr, 3);
}

using PolygonPiecesTest = PhysicsTest;

TEST_F(PolygonPiecesTest, IndexSizeFollowsTheRowCount) {
    Physics2DState* w = Phys(&app);
    struct Case {
        int32_t rows;
        uint32_t size;
    } cases[] = {{0, 16}, {7, 16}, {8, 32}, {15, 32}, {16, 64}};
    for (const Case& c : cases) {
        ASSERT_EQ(PolyGeomTableRebuild(w, c.rows), 1);
        EXPECT_EQ(w->polygon_geometry_index_size, c.size) << c.rows;
    }
}

TEST_F(PolygonPiecesTest, PiecesFollowTheOutline) {
    Physics2DState* w = Phys(&app);
    // A fresh collider has the default pentagon outline.
    const Entity e = MakeEntity();
    PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(Component_Add(&app, e, KST_TYPE_POLYGON_COLLIDER2D));
    PolygonCollidersSync(w, &app);
    ASSERT_EQ(w->polygon_geometry_count, 1);
    EXPECT_EQ(polygon->piece_count, 1);  // the pentagon
    EXPECT_EQ(polygon->piece_revision, 1);
    EXPECT_EQ(polygon->pieces, w->polygon_geometry[0].pieces);

    // Unchanged: no rebuild.
    w->lists_built = 1;
    PolygonCollidersSync(w, &app);
    EXPECT_EQ(polygon->piece_revision, 1);
    EXPECT_EQ(w->lists_built, 1);

    // A concave outline: two pieces with their shared edge marked, and the tables must be rebuilt.
    const float ell[] = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, ell, 6), 1);
    PolygonCollidersSync(w, &app);
    EXPECT_EQ(polygon->piece_revision, 2);
    ASSERT_EQ(polygon->piece_count, 2);
    EXPECT_EQ(w->lists_built, 0);
    EXPECT_EQ(w->shared_edges_present, 1);
    int marked = 0;
    // Each of the two pieces marks the shared edge once, so two bits are set in all.
    for (int32_t i = 0; i < polygon->piece_count; i++) marked += __builtin_popcount(polygon->pieces[i].edge_flags);
    EXPECT_EQ(marked, 2);

    // Too few points: no pieces, yet the change is counted.
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, ell, 2), 1);
    PolygonCollidersSync(w, &app);
    EXPECT_EQ(polygon->piece_count, 0);
    EXPECT_EQ(polygon->piece_revision, 3);

    // Rows of removed components go; the others keep their order.
    const Entity second = MakeEntity();
    Component_Add(&app, second, KST_TYPE_POLYGON_COLLIDER2D);
    const Entity third = MakeEntity();
    Component_Add(&app, third, KST_TYPE_POLYGON_COLLIDER2D);
    PolygonCollidersSync(w, &app);
    ASSERT_EQ(w->polygon_geometry_count, 3);
    // The third collider's row, which has to move up once the second is removed.
    const uint32_t third_id = w->polygon_geometry[2].component_id;
    Component_Remove(&app, second, KST_TYPE_POLYGON_COLLIDER2D);
    PolygonCollidersSync(w, &app);
    ASSERT_EQ(w->polygon_geometry_count, 2);
    EXPECT_EQ(w->polygon_geometry[1].component_id, third_id);
}

}  // namespace
