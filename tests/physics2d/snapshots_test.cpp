// Shape snapshots: copies of placed shapes by box and by owning entity, with
// the owner's motion.
#include "physics_fixture.h"

#include "contact_scene.h"
#include "physics2d/snapshots/shape_snapshot.h"

namespace {

class SnapshotTest : public PhysicsTest {
protected:
    // Each test step runs the tick that builds the world's tables, then a frame pass given a zero
    // time delta; gathers and entity lists return 0 until the first tick has run.
    void Step() {
        Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
    }
};

// The scene holds a static box, a dynamic circle given an x velocity of 3, and a static circle
// made a trigger; the gathers below return one snapshot without moving shapes and two with them.
TEST_F(SnapshotTest, GatherReturnsStaticsAndOnlyAskedMovingShapes) {
    const Entity wall = SceneBox(&app, 0, 0, 2, 1, STATIC_SHAPE);
    const Entity ball = SceneCircle(&app, 1, 0, 0.5f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, ball)->velocity[0] = 3.0f;
    const Entity sensor = SceneCircle(&app, -1, 0, 0.5f, STATIC_SHAPE);
    // The trigger never shows up: the counts below are 1 and 2, never 3.
    static_cast<CircleCollider2D*>(Component_Get(&app, sensor, KST_TYPE_CIRCLE_COLLIDER2D))->is_trigger = 1;
    const float box[4] = {-5, -5, 5, 5};
    // The arguments are the query box, a layer mask, whether moving shapes are included, then the
    // output array and its capacity.
    EXPECT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 1, nullptr, 0), 0) << "no world pass yet";
    Step();

    ShapeSnapshot2D shots[4];
    // With moving shapes left out, only the wall comes back: four corners, body 0 because no body
    // owns it, and bounds[2] as max x, 0 + 2/2 = 1.
    ASSERT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 0, shots, 4), 1);
    EXPECT_EQ(shots[0].entity, wall);
    EXPECT_EQ(shots[0].count, 4);
    EXPECT_EQ(shots[0].moving, 0);
    EXPECT_EQ(shots[0].body, 0u);
    EXPECT_FLOAT_EQ(shots[0].bounds[2], 1.0f);

    ASSERT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 1, shots, 4), 2);
    // The order of the two snapshots is not fixed, so the ball's snapshot is picked by entity.
    const ShapeSnapshot2D& moving = shots[0].entity == ball ? shots[0] : shots[1];
    EXPECT_EQ(moving.entity, ball);
    EXPECT_EQ(moving.body, ball);
    EXPECT_EQ(moving.moving, 1);
    EXPECT_EQ(moving.count, 1);
    EXPECT_FLOAT_EQ(moving.radius, 0.5f);
    EXPECT_NE(moving.velocity[0], 0.0f);
    EXPECT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 1, nullptr, 0), 2) << "a null array only counts";
    // A capacity of 1 still returns the full count of 2.
    EXPECT_EQ(Physics2D_GatherShapes(&app, box, ~0u, 1, shots, 1), 2) << "the excess is counted, not written";
    // A mask of 0 matches no layer, so nothing is counted.
    EXPECT_EQ(Physics2D_GatherShapes(&app, box, 0u, 1, shots, 4), 0) << "layer mask";
}

TEST_F(SnapshotTest, EntityShapesListStaticsBeforeBodiesWithOwners) {
    const Entity ball = SceneCircle(&app, 4, 0, 0.5f, RIGIDBODY2D_DYNAMIC);
    const Entity wall = SceneBox(&app, 0, 0, 2, 1, STATIC_SHAPE);
    SceneBox(&app, 9, 0, 1, 1, STATIC_SHAPE);
    const Entity asked[2] = {ball, wall};
    EXPECT_EQ(Physics2D_EntityShapes(&app, asked, 2, nullptr, nullptr, 0), 0) << "before the world runs";
    Step();

    ShapeSnapshot2D shots[4];
    int32_t owners[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Physics2D_EntityShapes(&app, asked, 2, shots, owners, 4), 2);
    EXPECT_EQ(shots[0].entity, wall);
    EXPECT_EQ(owners[0], 1);
    EXPECT_EQ(shots[0].body, 0u);
    EXPECT_EQ(shots[1].entity, ball);
    EXPECT_EQ(owners[1], 0);
    EXPECT_EQ(shots[1].body, ball);
    EXPECT_NEAR(shots[1].points[0][0], 4.0f, 1e-3f);
    EXPECT_NEAR(shots[1].rotation_center[0], 4.0f, 1e-3f);
    EXPECT_EQ(Physics2D_EntityShapes(&app, asked, 2, nullptr, nullptr, 0), 2) << "a null array only counts";
    EXPECT_EQ(Physics2D_EntityShapes(&app, asked, 0, shots, owners, 4), 0);
    EXPECT_NE(Physics2D_StaticsVersion(&app), 0);
    EXPECT_EQ(Physics2D_StaticsVersion(nullptr), 0);
}

}  // namespace
