// Queries that meet Mover2D characters: mover shapes in the shape numbering
// (rays, overlaps, snapshots) and mover contacts in the touch index.

#include "contact_scene.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/queries/queries.h"
#include "physics2d/snapshots/shape_snapshot.h"
#include "physics_fixture.h"

namespace {

// Each test gets its own engine context from the fixture, and these helpers keep working on that
// `app`.
class QueryMoverTest : public PhysicsTest {
protected:
    // Makes a 1 by 1 static box at (x, y), adds a Mover2D to it and sets its profile to 2, so the
    // mover and its box shape share one entity.
    Entity Mover(float x, float y) {
        const Entity e = SceneBox(&app, x, y, 1.0f, 1.0f, STATIC_SHAPE);
        static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D))->profile = 2;
        return e;
    }
    // Looks the component up again on every call instead of keeping a pointer from an earlier
    // tick.
    Mover2D* M(Entity e) { return static_cast<Mover2D*>(Component_Get(&app, e, KST_TYPE_MOVER2D)); }
    // Runs n fixed ticks and then a single Physics2D_Frame with a zero argument before the queries
    // look at the world.
    void Tick(int n) {
        for (int i = 0; i < n; i++) Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
    }
};

// The floor is 40 wide with its centre at y -0.5 and height 1, so its top is at y 0. The mover
// starts one unit above it.
TEST_F(QueryMoverTest, AMoverOnTheGroundIsHitQueriedAndTouching) {
    const Entity floor = SceneBox(&app, 0.0f, -0.5f, 40.0f, 1.0f, STATIC_SHAPE);
    const Entity e = Mover(0.0f, 1.0f);
    // The velocity is written again before every tick. Each of the 20 ticks therefore starts at 1
    // to the right and 10 down, whatever the previous step left there.
    for (int i = 0; i < 20; i++) {
        M(e)->velocity[0] = 1.0f;
        M(e)->velocity[1] = -10.0f;
        Tick(1);
    }
    ASSERT_EQ(M(e)->grounded, 1);
    // The ray starts at y 5 above the mover's current x and reaches y -5. The mover stands on top
    // of the floor, so the ray meets the mover before the floor.
    const float above[2] = {M(e)->position[0], 5.0f}, down[2] = {0.0f, -1.0f};
    RaycastHit2D hit;
    ASSERT_EQ(Physics2D_Raycast(&app, above, down, 10.0f, ~0u, &hit), 1);
    EXPECT_EQ(hit.entity, e) << "mover shapes are in the numbering";
    // The box spans x -20..20 and y -2..3. It covers the whole floor (x -20..20, y -1..0) and the
    // grounded mover, so exactly two shapes fall inside.
    const float box[4] = {-20.0f, -2.0f, 20.0f, 3.0f};
    ShapeSnapshot2D shots[4];
    ASSERT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 1, shots, 4), 2);
    // The order of the gathered snapshots is not assumed; whichever of the two carries the mover's
    // entity is taken.
    const ShapeSnapshot2D& moving = shots[0].entity == e ? shots[0] : shots[1];
    EXPECT_EQ(moving.moving, 1);
    EXPECT_EQ(moving.velocity[0], M(e)->velocity[0]);
    // With the fourth argument 0, only one shape is gathered, so the moving mover is left out and
    // only the floor remains.
    EXPECT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 0, shots, 4), 1);

    ContactReport2D r[4];
    // Seen from the mover, its only contact is the floor.
    ASSERT_EQ(Physics2D_GetContacts(&app, e, nullptr, r, 4), 1);
    EXPECT_EQ(r[0].other_entity, floor);
    EXPECT_EQ(r[0].body, e) << "a mover is its own body";
    EXPECT_NEAR(r[0].normal[1], 1.0f, 1e-4f) << "from the floor toward the mover";
    // Asked from the floor's side, the same contact is reported with the normal flipped to -1. The
    // relative velocity is -1 in x because the mover moves at +1.
    ASSERT_EQ(Physics2D_GetContacts(&app, floor, nullptr, r, 4), 1);
    EXPECT_NEAR(r[0].normal[1], -1.0f, 1e-4f);
    EXPECT_EQ(r[0].relative_velocity[0], -1.0f) << "the floor against the moving mover";
    EXPECT_EQ(Physics2D_IsTouching(&app, floor, e, nullptr), 1);
}

// The mover starts at x 0 and the dynamic box at x 1.6; both are 1 wide, so a 0.6 gap separates
// them. At 2 units per second the mover closes that gap in 18 ticks and then keeps pushing.
TEST_F(QueryMoverTest, AMoverPushingABoxIsReportedOnceFromTheContactTable) {
    const Entity e = Mover(0.0f, 0.0f);
    const Entity box = SceneBox(&app, 1.6f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    for (int i = 0; i < 30; i++) {
        M(e)->velocity[0] = 2.0f;
        Tick(1);
    }
    int32_t points = 0;
    // Sums the points of every touching, enabled contact the table holds between the two entities.
    for (const Contact2D* c : ContactsBetween(&app, e, box))
        if (c->touching && !c->disabled) points += c->point_count;
    ASSERT_GT(points, 0);
    ContactReport2D r[8];
    const int32_t n = Physics2D_GetContacts(&app, e, nullptr, r, 8);
    int32_t with_box = 0;
    // The `i < 8` bound keeps the loop inside `r` even if the returned count were larger than the
    // eight records it can hold.
    for (int32_t i = 0; i < n && i < 8; i++) with_box += r[i].other_entity == box;
    // One report is expected per table point, so the push is not counted twice.
    EXPECT_EQ(with_box, points) << "the mover's own record of the push is not reported again";
    // The argument order is reversed here (box first), and the pair must still read as touching.
    EXPECT_EQ(Physics2D_IsTouching(&app, box, e, nullptr), 1);
}

}  // namespace
