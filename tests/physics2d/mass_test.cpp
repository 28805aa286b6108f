// Mass properties of shapes, bodies and single colliders.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../common/failing_malloc.h"
#include "../common/failing_new.h"
#include "core/geometry/convex_piece.h"
#include "physics2d/bodies/body_row.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/mass/mass.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "world/types/engine_types.h"

namespace {

// Fields are the size, a zero offset, the trigger flag, two zeros, the density and two more zeros;
// `Box(1, 1, 1, 1)` below is the trigger box.
BoxCollider2D Box(float w, float h, float density, uint8_t trigger = 0) {
    return BoxCollider2D{{w, h}, {0, 0}, trigger, 0, 0, density, 0, 0};
}
// The radius, a zero offset, then the density in the sixth field; every other field is zero.
CircleCollider2D Circle(float r, float density) { return CircleCollider2D{r, {0, 0}, 0, 0, 0, density, 0}; }

// The struct is zeroed first so any field that `Rigidbody2D_OnAdd` leaves alone starts at zero.
// The hook runs with a null world and entity 0. The tests below rely on its defaults giving a mass
// of 1 when automatic mass is off, as the frozen case's inverse mass of 1 shows.
Rigidbody2D DefaultBody() {
    Rigidbody2D r;
    memset(&r, 0, sizeof r);
    Rigidbody2D_OnAdd(nullptr, &r, 0);
    return r;
}

// A body row over shape rows read from the given colliders at the body's origin.
struct Body {
    Rigidbody2D r = DefaultBody();
    // Zero-initialised, so position, angle and the kinematic flag start at zero unless a test sets
    // them before `Compute`.
    PhysicsBody2D row{};
    // Kept in step with `locals`, one entry each per `Add`, since `RigidMass` reads both arrays by
    // the same index.
    std::vector<PhysicsShape2D> shapes;
    std::vector<ShapeLocalPose2D> locals;
    std::vector<PlacedShape2D> placed;

    // `ReadCollider` keeps the component pointer in the shape row, so the collider must outlive
    // `Compute`. Each shape gets the offset (x, y), angle 0 and unit scale in its local pose.
    void Add(ColliderKind2D kind, const void* component, float x = 0, float y = 0) {
        PhysicsShape2D s{};
        s.collider_kind = kind;
        s.component = component;
        const float scale[2] = {1, 1};
        ReadCollider(nullptr, &s, scale);
        shapes.push_back(s);
        locals.push_back(ShapeLocalPose2D{{x, y}, 0, {1, 1}});
    }
    // Links the row to the rigidbody before `RigidMass` runs. The tests read results both from the
    // row and from the rigidbody, where `RigidMass` writes back mass, inertia, centre and inverse
    // mass.
    PhysicsBody2D& Compute() {
        row.rigidbody = &r;
        row.shape_count = int32_t(shapes.size());
        RigidMass(shapes.data(), locals.data(), &row);
        return row;
    }
};

// Circle of radius 1 and density 1: mass π, inertia m·r²/2 = π/2. A 1×1 box of density 2: mass 2,
// inertia m·(w²+h²)/12 = 2·2/12 = 1/3.
TEST(ShapeMassTest, CircleAndUnitBox) {
    CircleCollider2D circle = Circle(1, 1);
    BoxCollider2D box = Box(1, 1, 2);
    struct Case {
        const char* name;
        ColliderKind2D kind;
        const void* component;
        float mass, inertia;
    } cases[] = {
        {"circle", COLLIDER_CIRCLE, &circle, 3.1415927f, 1.5707964f},
        {"unit box of density 2", COLLIDER_BOX, &box, 2.0f, 1.0f / 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float position[2] = {3, -1}, scale[2] = {1, 1};
        float mass, center[2], inertia;
        // Passing an angle of 30 does not move the centre, because both shapes sit at zero offset,
        // so the centre equals the position (3, −1).
        ASSERT_EQ(Physics2D_ColliderMass(COLLIDER_TYPES[c.kind], c.component, position, 30, scale, &mass, center,
                                         &inertia),
                  1);
        EXPECT_FLOAT_EQ(mass, c.mass);
        EXPECT_FLOAT_EQ(inertia, c.inertia);
        EXPECT_FLOAT_EQ(center[0], 3.0f);
        EXPECT_FLOAT_EQ(center[1], -1.0f);
    }
}

// Edges and a null record return 0, yet still overwrite every output: mass and inertia become 0
// and the centre becomes the position.
TEST(ShapeMassTest, NoMassForEdgesAndMissingRecords) {
    EdgeCollider2D edge{};
    const float position[2] = {4, 5}, scale[2] = {1, 1};
    for (const void* record : {static_cast<const void*>(&edge), static_cast<const void*>(nullptr)}) {
        // The −1 sentinels prove the outputs are written rather than left untouched.
        float mass = -1, center[2] = {0, 0}, inertia = -1;
        EXPECT_EQ(Physics2D_ColliderMass(KST_TYPE_EDGE_COLLIDER2D, record, position, 0, scale, &mass, center, &inertia),
                  0);
        EXPECT_EQ(mass, 0.0f);
        EXPECT_EQ(center[0], 4.0f);
        EXPECT_EQ(center[1], 5.0f);
        EXPECT_EQ(inertia, 0.0f);
    }
    // A polygon with no pieces returns 0 even when all three output pointers are null.
    PolygonCollider2D without_pieces{};
    EXPECT_EQ(Physics2D_ColliderMass(KST_TYPE_POLYGON_COLLIDER2D, &without_pieces, position, 0, scale, nullptr,
                                     nullptr, nullptr),
              0);
}

// A polygon of more pieces than are kept between the two passes, while the
// heap refuses: the answer needs no allocation and counts every piece.
TEST(ShapeMassTest, ManyPiecedPolygonWithoutMemory) {
    // Seventy unit squares laid side by side along x from 0 to 70 form one 70×1 strip.
    enum { PIECES = 70 };
    std::vector<ConvexPiece> squares(PIECES);
    for (int i = 0; i < PIECES; i++) {
        const float x = float(i);
        // Four vertices, the corners listed counter-clockwise, and a trailing zero field.
        squares[i] = ConvexPiece{4, {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}}, 0};
    }
    PolygonCollider2D polygon{};
    polygon.density = 1.0f;
    polygon.piece_count = PIECES;
    polygon.pieces = squares.data();
    const float position[2] = {0, 0}, scale[2] = {1, 1};
    float mass = 0, center[2] = {0, 0}, inertia = 0;
    // From here allocation through `new` and `malloc` fails. Both helpers are reset to −1 before
    // any assertion, so the test framework can allocate again.
    Test_FailNew(0);
    Test_FailMalloc(0);
    const int result = Physics2D_ColliderMass(KST_TYPE_POLYGON_COLLIDER2D, &polygon, position, 0, scale, &mass, center,
                                              &inertia);
    Test_FailMalloc(-1);
    Test_FailNew(-1);
    EXPECT_EQ(result, 1);
    // Each square has area 1 and density 1, so the mass is 70 and the centre is the strip's
    // middle, (35, 0.5).
    EXPECT_FLOAT_EQ(mass, 70.0f);
    EXPECT_FLOAT_EQ(center[0], 35.0f);
    EXPECT_FLOAT_EQ(center[1], 0.5f);
    const float strip = 70.0f * (70.0f * 70.0f + 1.0f) / 12.0f;  // a 70 x 1 rectangle about its centre
    // The tolerance is relative because the total is summed from 70 float pieces. The expected
    // value is 70·(4900+1)/12 ≈ 28592.6.
    EXPECT_NEAR(inertia, strip, strip * 1e-4f);
}

TEST(RigidMassTest, AutomaticAndFixedMass) {
    {
        SCOPED_TRACE("automatic mass without density");
        Body b;
        BoxCollider2D box = Box(1, 1, 0);
        // With automatic mass and zero density, the mass falls back to 1. Inertia and its inverse
        // are both 0, and the mass is written back to the rigidbody.
        b.r.use_auto_mass = 1;
        b.Add(COLLIDER_BOX, &box);
        const PhysicsBody2D& row = b.Compute();
        EXPECT_EQ(row.mass, 1.0f);
        EXPECT_EQ(row.inertia, 0.0f);
        EXPECT_EQ(row.inv_inertia, 0.0f);
        EXPECT_EQ(b.r.mass, 1.0f);
    }
    {
        SCOPED_TRACE("fixed mass");
        Body b;
        BoxCollider2D box = Box(1, 1, 1);
        // A fixed mass rescales the box's inertia: (1+1)/12 per unit mass, times 5, gives 5/6. The
        // inverse mass is 1/5. The extents are the half-diagonal √0.5 and the half-side 0.5.
        b.r.mass = 5;
        b.Add(COLLIDER_BOX, &box);
        const PhysicsBody2D& row = b.Compute();
        EXPECT_EQ(row.mass, 5.0f);
        EXPECT_FLOAT_EQ(row.inertia, 5.0f / 6.0f);
        EXPECT_FLOAT_EQ(b.r.inertia, 5.0f / 6.0f);
        EXPECT_EQ(row.inv_mass[0], 0.2f);
        EXPECT_FLOAT_EQ(row.max_extent, sqrtf(0.5f));
        EXPECT_EQ(row.min_extent, 0.5f);
    }
    {
        SCOPED_TRACE("no mass becomes the smallest");
        Body b;
        BoxCollider2D box = Box(1, 1, 1);
        // A negative fixed mass is clamped up to 0.0001.
        b.r.mass = -3;
        b.Add(COLLIDER_BOX, &box);
        EXPECT_EQ(b.Compute().mass, 0.0001f);
    }
    {
        SCOPED_TRACE("a trigger adds mass but no extent");
        Body b;
        // The solid box is 2×2 at x = −1, giving mass 4. The trigger box is 1×1 at x = 2, giving
        // mass 1. The total is 5 and the centre is (−4+2)/5 = −0.4. The minimum extent of 1 is
        // half the solid box's side, so the trigger adds no extent.
        BoxCollider2D solid = Box(2, 2, 1), trigger = Box(1, 1, 1, 1);
        b.r.use_auto_mass = 1;
        b.Add(COLLIDER_BOX, &solid, -1, 0);
        b.Add(COLLIDER_BOX, &trigger, 2, 0);
        const PhysicsBody2D& row = b.Compute();
        EXPECT_EQ(row.mass, 5.0f);
        EXPECT_FLOAT_EQ(row.local_center[0], (4.0f * -1 + 1.0f * 2) / 5);
        EXPECT_FLOAT_EQ(b.r.center_of_mass[0], row.local_center[0]);
        EXPECT_EQ(row.min_extent, 1.0f);
    }
}

TEST(RigidMassTest, CustomCentreFrozenAxesAndKinematicBodies) {
    CircleCollider2D circle = Circle(1, 1);
    Body plain;
    plain.Add(COLLIDER_CIRCLE, &circle);
    // Reference inertia of the same circle about its own centre, with the default mass of 1.
    const float inertia = plain.Compute().inertia;

    Body moved;
    // Moving the centre to (1, 0) adds m·d² = 1·1² to the inertia.
    moved.r.custom_center_of_mass = 1;
    moved.r.center_of_mass[0] = 1;
    // The angle is in degrees. A 90° turn maps the local centre (1, 0) to (0, 1), and the position
    // (10, 0) then gives a world centre of (10, 1).
    moved.row.angle = 90;
    moved.row.position[0] = 10;
    moved.Add(COLLIDER_CIRCLE, &circle);
    const PhysicsBody2D& row = moved.Compute();
    EXPECT_FLOAT_EQ(row.inertia, inertia + 1.0f);  // mass 1 at distance 1
    EXPECT_EQ(row.local_center[0], 1.0f);
    EXPECT_FLOAT_EQ(moved.r.world_center_of_mass[0], 10.0f);
    EXPECT_FLOAT_EQ(moved.r.world_center_of_mass[1], 1.0f);

    Body frozen;
    // Freezing x zeroes only `inverse_mass[0]`; y keeps 1/mass = 1. Freezing rotation zeroes the
    // inverse inertia.
    frozen.r.freeze_position_x = 1;
    frozen.r.freeze_rotation = 1;
    frozen.Add(COLLIDER_CIRCLE, &circle);
    frozen.Compute();
    EXPECT_EQ(frozen.r.inverse_mass[0], 0.0f);
    EXPECT_EQ(frozen.r.inverse_mass[1], 1.0f);
    EXPECT_EQ(frozen.r.inverse_inertia, 0.0f);

    Body kinematic;
    // A kinematic row zeroes every inverse whatever the mass.
    kinematic.row.kinematic = 1;
    kinematic.Add(COLLIDER_CIRCLE, &circle);
    kinematic.Compute();
    EXPECT_EQ(kinematic.r.inverse_mass[0], 0.0f);
    EXPECT_EQ(kinematic.r.inverse_mass[1], 0.0f);
    EXPECT_EQ(kinematic.r.inverse_inertia, 0.0f);
}

}  // namespace
