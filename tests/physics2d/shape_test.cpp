// Shapes: reading colliders into their frame, placing them, the angle
// functions and which body owns a collider.

#include <cmath>
#include <cstring>

#include "assets/asset_database.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics_fixture.h"
#include "render/components/render_components.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// A shape record with its own buffers, read from a component.
struct Shape {
    // The record that ReadCollider and BuildShapeSC fill.
    PhysicsShape2D s;
    // The world-placed form that s points to.
    PlacedShape2D placed;
    // Vertex storage, linked only for polygon colliders.
    ShapePoints2D points;
    // Segment and neighbour storage, linked only for edge colliders.
    EdgeSegment2D edge;

    Shape(ColliderKind2D kind, const void* component, int32_t piece = 0, Entity entity = 0) {
        // Zeroing first gives each unlinked pointer and counter a known value. Because s then
        // points into this object's own members, a copy of a Shape would still point at the
        // original's buffers.
        memset(this, 0, sizeof *this);
        s.placed = &placed;
        // As the list builder gives them: points to pieces, a segment to edges.
        if (kind == COLLIDER_POLYGON) s.points = &points;
        if (kind == COLLIDER_EDGE) s.edge = &edge;
        s.collider_kind = kind;
        s.component = component;
        s.piece = piece;
        s.entity = entity;
    }
    // Reads the collider under a scale and returns the record, so a Place call can be chained
    // after it.
    Shape& Read(App* app, float sx, float sy) {
        const float scale[2] = {sx, sy};
        ReadCollider(app, &s, scale);
        return *this;
    }
    // Takes the sine and cosine once from the degree angle and builds the placed shape from them.
    Shape& Place(float angle) {
        s.angle = angle;
        float sine, cosine;
        SinCosDeg(angle, &sine, &cosine);
        BuildShapeSC(&s, sine, cosine);
        return *this;
    }
};

using ShapeTest = PhysicsTest;

TEST(AnglesTest, SinCosDegByItsPolynomials) {
    struct Case {
        float degrees, sine, cosine;
    } cases[] = {
        {0, 0.0f, 1.0f},        {90, 1.0f, -0.0f},     {45, 0.7071068f, 0.70710677f},
        {30, 0.5f, 0.8660254f}, {-90, -1.0f, 0.0f},    {180, -0.0f, -1.0f},
        {270, -1.0f, 0.0f},     {360, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        float s, k;
        SinCosDeg(c.degrees, &s, &k);
        EXPECT_EQ(s, c.sine);
        EXPECT_EQ(k, c.cosine);
    }
    float s, k;
    SinCosDeg(90, &s, &k);
    // EXPECT_EQ treats -0 and 0 as equal, so the sign of the 90 cosine is checked on its own.
    EXPECT_TRUE(std::signbit(k));
    // A null cosine pointer is accepted when only the sine is wanted.
    SinCosDeg(30, &s, nullptr);
    EXPECT_EQ(s, 0.5f);
    // Out-of-range turns take quadrant 0 instead of an undefined conversion.
    for (float wild : {NAN, INFINITY, 3e9f, -1e30f}) {
        // These calls must return for NaN, infinities and huge turns; no value is checked.
        SinCosDeg(wild, &s, &k);
        SCOPED_TRACE(wild);
    }
}

TEST(AnglesTest, Atan2DegByItsPolynomial) {
    struct Case {
        float y, x, degrees;
    } cases[] = {
        {0, 0, 0}, {0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, -1, -135}, {1, 1, 45}, {-2, 0, -90}, {1, -1, 135},
    };
    for (const Case& c : cases) EXPECT_NEAR(Atan2Deg(c.y, c.x), c.degrees, 1e-3f) << c.y << ", " << c.x;
}

TEST_F(ShapeTest, SolidCollidersUnderScale) {
    // Size (1,1) at offset (1,0).
    BoxCollider2D box = {{1, 1}, {1, 0}, 0, 0, 0, 1, 0, 0};
    Shape b(COLLIDER_BOX, &box);
    // With scale (-2,1) the extents become 1 and 0.5, and the offset becomes a centre at x = -2.
    b.Read(&app, -2, 1);
    EXPECT_EQ(b.s.kind, SHAPE_BOX);
    EXPECT_EQ(b.s.extent[0], 1.0f);
    EXPECT_EQ(b.s.extent[1], 0.5f);
    EXPECT_EQ(b.s.center[0], -2.0f);
    EXPECT_EQ(b.s.center[1], 0.0f);
    // Turning 90 degrees moves the centre from (-2,0) to (0,-2) and swaps the extents. The bounds
    // run from x = -0.5 up to a top at y = -2 + 1 = -1.
    b.Place(90);
    EXPECT_EQ(b.placed.count, 4);
    EXPECT_EQ(b.placed.axis_aligned, 1);  // cosine of 90 is exactly -0
    EXPECT_FLOAT_EQ(b.placed.center[1], -2.0f);
    EXPECT_FLOAT_EQ(b.placed.bounds[0], -0.5f);
    EXPECT_FLOAT_EQ(b.placed.bounds[3], -1.0f);

    CapsuleCollider2D capsule = {{2, 1}, {0, 0}, 0, 0, 0, 0, 1, 0};
    Shape c(COLLIDER_CAPSULE, &capsule);
    c.Read(&app, 1, 1);
    // A 2 by 1 vertical capsule reads as radius 1 with no segment length.
    EXPECT_EQ(c.s.extent[0], 1.0f);
    EXPECT_EQ(c.s.extent[1], 0.0f);
    capsule.direction = 1;
    capsule.size[0] = 3;
    // Laid horizontal at 3 by 1, it reads as radius 0.5 with a half segment of 1. Its two ends are
    // placed at x = -1 and x = 1.
    c.Read(&app, 1, 1).Place(0);
    EXPECT_EQ(c.s.horizontal, 1);
    EXPECT_EQ(c.s.extent[0], 0.5f);
    EXPECT_EQ(c.s.extent[1], 1.0f);
    EXPECT_EQ(c.placed.points[0][0], -1.0f);
    EXPECT_EQ(c.placed.points[1][0], 1.0f);
    EXPECT_EQ(c.placed.more, nullptr);

    CircleCollider2D circle = {1, {0, 0}, 1, 0, 0, 1, 3};
    Shape r(COLLIDER_CIRCLE, &circle);
    // Under scale (1,3) the radius 1 grows by the larger factor, 3. A null context is enough for a
    // circle.
    r.Read(nullptr, 1, 3).Place(0);
    EXPECT_EQ(r.s.extent[0], 3.0f);
    EXPECT_EQ(r.s.bound_radius, 3.0f);
    EXPECT_EQ(r.s.is_trigger, 1);
    EXPECT_EQ(r.s.material, 3u);
    EXPECT_EQ(r.placed.count, 1);
    EXPECT_EQ(r.placed.radius, 3.0f);
    EXPECT_EQ(r.placed.bounds[2], 3.0f);
}

// Signed area of a stored polygon: positive when counter-clockwise.
float Area(const ShapePoints2D& p) {
    float a = 0;
    for (int32_t k = 0; k < p.count; k++) {
        const int32_t n = (k + 1) % p.count;
        a += p.points[k][0] * p.points[n][1] - p.points[n][0] * p.points[k][1];
    }
    return a / 2;
}

TEST_F(ShapeTest, MirroredPieceKeepsItsSharedEdgeOnTheSameEdge) {
    // The square's right edge (from (1, 0) to (1, 1), edge 1) is shared.
    ConvexPiece piece = {4, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0x2};
    PolygonCollider2D polygon = {};
    polygon.piece_count = 1;
    polygon.pieces = &piece;
    // Mirroring x by -1 reverses the winding. The positive area shows the reader restores
    // counter-clockwise order. The flags must follow the edge whose two ends still sit at x = sx,
    // that is x = 1 or x = -1.
    for (float sx : {1.0f, -1.0f}) {
        SCOPED_TRACE(sx);
        Shape p(COLLIDER_POLYGON, &polygon);
        p.Read(&app, sx, 1);
        ASSERT_EQ(p.s.kind, SHAPE_POLYGON);
        ASSERT_EQ(p.points.count, 4);
        EXPECT_GT(Area(p.points), 0.0f);
        EXPECT_EQ(p.s.center[0], 0.5f * sx);
        for (int32_t k = 0; k < 4; k++) {
            const float x0 = p.points.points[k][0] + p.s.center[0];
            const float x1 = p.points.points[(k + 1) % 4][0] + p.s.center[0];
            const bool shared_edge = x0 == sx && x1 == sx;
            EXPECT_EQ((p.s.piece_flags >> k) & 1, shared_edge ? 1 : 0) << "edge " << k;
        }
    }
    // Piece 1 does not exist in a one-piece polygon. Presetting the count to 5 shows that the
    // reader clears it.
    Shape missing(COLLIDER_POLYGON, &polygon, 1);
    missing.points.count = 5;
    missing.Read(&app, 1, 1).Place(0);
    EXPECT_EQ(missing.s.kind, SHAPE_NONE);
    EXPECT_EQ(missing.points.count, 0);
    EXPECT_EQ(missing.placed.count, 0);
}

TEST_F(ShapeTest, EdgeChainSegmentsAndNeighbours) {
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_EDGE_COLLIDER2D));
    // Four points make three segments, pieces 0 to 2, so piece 3 reads as nothing.
    const float chain[] = {0, 0, 1, 0, 2, 1, 3, 1};
    ASSERT_EQ(EdgeCollider2D_SetPoints(&app, edge, chain, 4), 1);
    // A radius of -0.1 under x scale 2 is checked below as an extent of 0.2.
    edge->edge_radius = -0.1f;
    // Under x scale 2 this start neighbour lands at x = -2. Piece 0 uses it only when the flag is
    // set.
    edge->adjacent_start_point[0] = -1;
    struct Case {
        int32_t piece;
        uint8_t use_start, has_previous, has_next;
        int32_t kind;
    } cases[] = {
        {0, 0, 0, 1, SHAPE_CAPSULE}, {0, 1, 1, 1, SHAPE_CAPSULE}, {1, 0, 1, 1, SHAPE_CAPSULE},
        {2, 0, 1, 0, SHAPE_CAPSULE}, {3, 0, 0, 0, SHAPE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        edge->use_adjacent_start_point = c.use_start;
        Shape s(COLLIDER_EDGE, edge, c.piece);
        s.Read(&app, 2, 1).Place(0);
        EXPECT_EQ(s.s.kind, c.kind);
        if (c.kind == SHAPE_NONE) continue;
        EXPECT_EQ(s.edge.has_previous, c.has_previous);
        EXPECT_EQ(s.edge.has_next, c.has_next);
        EXPECT_FLOAT_EQ(s.s.extent[0], 0.2f);
        EXPECT_EQ(s.placed.count, 2);
        // The placed shape's extra points are the edge's stored neighbours.
        EXPECT_EQ(s.placed.more, s.edge.world_previous);
        // A missing neighbour takes its own end's world position.
        if (!c.has_previous) {
            EXPECT_EQ(s.edge.world_previous[0], s.placed.points[0][0]);
        }
        if (c.piece == 0 && c.use_start) {
            EXPECT_EQ(s.edge.world_previous[0], -2.0f);
        }
    }
}

TEST_F(ShapeTest, MoverPolygonIsTheHullOfItsFirstEightPoints) {
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(Component_Add(&app, MakeEntity(), KST_TYPE_POLYGON_COLLIDER2D));
    const float ten[] = {0, 0, 1, 0.1f, 2, 0, 2, 2, 1, 1, 0, 2, 0.5f, 0.5f, 1, 3, 9, 9, -9, -9};
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, ten, 10), 1);
    int mover_marker = 0;
    Shape hull(COLLIDER_POLYGON, polygon);
    // A non-null mover marks the shape as belonging to a mover, which sends polygons through the
    // hull path.
    hull.s.mover = &mover_marker;
    hull.Read(&app, 1, 1);
    ASSERT_EQ(hull.s.kind, SHAPE_POLYGON);
    // Of the first eight points, (1,0.1), (1,1) and (0.5,0.5) lie inside the hull, and the last
    // two points are past eight.
    EXPECT_EQ(hull.points.count, 5);  // (0,0) (2,0) (2,2) (1,3) (0,2); the rest lie inside or beyond eight
    EXPECT_GT(Area(hull.points), 0.0f);

    const float collinear[] = {0, 0, 1, 1, 2, 2};
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, collinear, 3), 1);
    hull.Read(&app, 1, 1);
    // Three collinear points have no area, so no shape is made and the count is zero.
    EXPECT_EQ(hull.s.kind, SHAPE_NONE);
    EXPECT_EQ(hull.points.count, 0);
}

TEST_F(ShapeTest, AutoTilingTakesTheSlicedSpritesSize) {
    ASSERT_EQ(Asset_Init(&app, folder.c_str(), nullptr), 1);
    Sprite sprite = {};
    sprite.texture = 1;
    sprite.width = 64;
    sprite.height = 32;
    // At 16 pixels per unit, the 64 by 32 sprite is 4 by 2 units.
    sprite.pixels_per_unit = 16;
    const uint32_t id = Sprite_Create(&app, &sprite);
    ASSERT_NE(id, 0u);
    const Entity e = MakeEntity();
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
    renderer->sprite = id;
    renderer->size[0] = renderer->size[1] = 0;
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
    box->auto_tiling = 1;
    struct Case {
        int32_t draw_mode;
        float renderer_size[2];
        float size[2];
    } cases[] = {
        {0, {0, 0}, {1, 1}},  // drawn simple: the box's own size
        {1, {0, 0}, {4, 2}},  // sliced without a size: the sprite's size in units
        {2, {3, 0}, {3, 0}},  // tiled with a size: the renderer's size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw_mode);
        renderer->draw_mode = c.draw_mode;
        renderer->size[0] = c.renderer_size[0];
        renderer->size[1] = c.renderer_size[1];
        float size[2];
        BoxSize(&app, e, box, size);
        EXPECT_EQ(size[0], c.size[0]);
        EXPECT_EQ(size[1], c.size[1]);
    }
    renderer->draw_mode = 1;
    renderer->size[0] = 0;
    Shape s(COLLIDER_BOX, box, 0, e);
    // Without a context, the sprite cannot be looked up, so the box keeps its own 1 by 1 size.
    s.Read(nullptr, 1, 1);  // without a context the box keeps its own size
    EXPECT_EQ(s.s.extent[0], 0.5f);
    Entity_SetLayer(&app, e, 5);
    s.Read(&app, 1, 1);
    // With the context, the sliced sprite's 4-unit width gives an extent of 2, and the entity's
    // layer is read as well.
    EXPECT_EQ(s.s.extent[0], 2.0f);
    EXPECT_EQ(s.s.layer, 5);
}

TEST_F(ShapeTest, OwnerOfACollider) {
    const Entity parent = MakeEntity();
    const Entity child = MakeEntity();
    Transform_SetParent(&app, child, parent);
    Component_Add(&app, child, KST_TYPE_CIRCLE_COLLIDER2D);
    Entity owner = 0;
    // Results seen here: 0 when no usable body is found, or the body is static, or a mover is
    // present. 1 when a dynamic or kinematic body owns the collider. 2 when the body is not
    // simulated or is disabled.
    EXPECT_EQ(RigidOwnerOf(&app, child, &owner), 0);  // no body at all
    Rigidbody2D* body = static_cast<Rigidbody2D*>(Component_Add(&app, parent, KST_TYPE_RIGIDBODY2D));
    struct Case {
        const char* name;
        int32_t body_type;
        uint8_t simulated;
        int enabled;
        int result;
    } cases[] = {
        {"dynamic", RIGIDBODY2D_DYNAMIC, 1, 1, 1}, {"kinematic", RIGIDBODY2D_KINEMATIC, 1, 1, 1},
        {"static", RIGIDBODY2D_STATIC, 1, 1, 0},   {"not simulated", RIGIDBODY2D_DYNAMIC, 0, 1, 2},
        {"disabled", RIGIDBODY2D_DYNAMIC, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        body->body_type = c.body_type;
        body->simulated = c.simulated;
        Component_SetEnabled(&app, parent, KST_TYPE_RIGIDBODY2D, c.enabled);
        owner = 0;
        EXPECT_EQ(RigidOwnerOf(&app, child, &owner), c.result);
        // The owner is written only for result 1 and stays 0 otherwise.
        EXPECT_EQ(owner, c.result == 1 ? parent : 0);
    }
    Component_SetEnabled(&app, parent, KST_TYPE_RIGIDBODY2D, 1);
    body->simulated = 1;
    Component_Add(&app, child, KST_TYPE_MOVER2D);  // a mover claims its own colliders
    // With a mover on the child, the result is 0 even though the parent's body is active again.
    EXPECT_EQ(RigidOwnerOf(&app, child, &owner), 0);
}

}  // namespace
