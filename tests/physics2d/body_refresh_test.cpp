// The body refresh: teleports, re-reading shapes, local poses of child
// colliders, early impulses, bad poses and the unchanged shortcut.

#include <cmath>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "physics_fixture.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Builds one rigid body with a box collider on the fixture's app and checks how a physics tick
// carries Transform edits into the step's body row. MakeBody must run first: it stores the entity
// and its Transform, which the tests then change directly. Row reads the first body row of the
// step state, so each test relies on its body being the only one. R fetches the body component,
// and Step runs one tick plus a zero-time frame and returns the stats, whose bodies_refreshed
// shows whether the shortcut was taken.
class RefreshTest : public PhysicsTest {
protected:
    Entity body = 0;
    Transform* transform = nullptr;

    void MakeBody(float x, float y) {
        body = MakeEntity(x, y);
        Component_Add(&app, body, KST_TYPE_RIGIDBODY2D);
        Component_Add(&app, body, KST_TYPE_BOX_COLLIDER2D);
        transform = static_cast<Transform*>(Component_Get(&app, body, KST_TYPE_TRANSFORM));
    }
    const PhysicsBody2D& Row() { return Phys(&app)->step->bodies[0]; }
    Rigidbody2D* R() { return static_cast<Rigidbody2D*>(Component_Get(&app, body, KST_TYPE_RIGIDBODY2D)); }
    Physics2DStats Step() {
        Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
        Physics2DStats s;
        Physics2D_Stats(&s, &app);
        return s;
    }
};

TEST_F(RefreshTest, TeleportsAndTheUnchangedShortcut) {
    MakeBody(1, 2);
    EXPECT_EQ(Step().bodies_refreshed, 1);
    EXPECT_EQ(Row().position[0], 1.0f);
    EXPECT_EQ(R()->in_world, 1);
    EXPECT_EQ(R()->mass, 1.0f);
    EXPECT_EQ(Phys(&app)->rigid_placed[0].count, 4);
    EXPECT_EQ(Step().bodies_refreshed, 0);  // untouched: the shortcut

    for (float x : {3.0f, 4.0f, 5.0f}) {  // set every step: a teleport each time
        transform->position[0] = x;
        EXPECT_EQ(Step().bodies_refreshed, 1);
        EXPECT_EQ(Row().position[0], x);
        // previous_position also equals the new position, so a teleport leaves no stride between
        // the two.
        EXPECT_EQ(Row().previous_position[0], x);
        EXPECT_EQ(R()->position[0], x);
    }
    EXPECT_FLOAT_EQ(Phys(&app)->rigid_placed[0].center[0], 5.0f);

    // Only the scale: re-read and re-placed where the physics has the body
    // (as if the solver had moved it), not taken from the Transform again.
    Phys(&app)->step->bodies[0].position[0] = 6;
    transform->scale[0] = 2;
    Physics2D_Tick(&app);
    EXPECT_EQ(Row().bad_pose, 0);
    EXPECT_EQ(Row().position[0], 6.0f);
    // The unit box scaled 2 around x 6 has half-width 1, so its left bound is 6 - 1 = 5.
    EXPECT_FLOAT_EQ(Phys(&app)->rigid_placed[0].bounds[0], 5.0f);
    EXPECT_EQ(Row().moved, 1);  // new geometry
    EXPECT_FLOAT_EQ(Phys(&app)->rigid_shapes[0].extent[0], 1.0f);
}

TEST_F(RefreshTest, ChildColliderTakesItsLocalPose) {
    MakeBody(0, 0);
    transform->scale[0] = 2;
    transform->scale[1] = 3;
    const Entity child = MakeEntity(1, 0);
    Transform_SetParent(&app, child, body);
    Component_Add(&app, child, KST_TYPE_CIRCLE_COLLIDER2D);
    Step();
    const RigidStepState* step = Phys(&app)->step;
    ASSERT_EQ(Row().shape_count, 2);
    for (int32_t i = 0; i < 2; i++) {
        const PhysicsShape2D& s = Phys(&app)->rigid_shapes[i];
        if (s.entity != child) continue;
        // The child sits 1 along x under a parent scaled 2 by 3. Its offset in body space is
        // therefore 1 x 2 = 2, and it takes the parent's scale.
        EXPECT_EQ(step->shape_locals[i].offset[0], 2.0f);
        EXPECT_EQ(step->shape_locals[i].offset[1], 0.0f);
        EXPECT_EQ(step->shape_locals[i].scale[0], 2.0f);
        EXPECT_EQ(step->shape_locals[i].scale[1], 3.0f);
    }
    EXPECT_GT(Step().bodies_refreshed, 0);  // a child collider never takes the shortcut
}

TEST_F(RefreshTest, EarlyImpulseUsesTheFreshMass) {
    MakeBody(0, 0);
    Rigidbody2D* r = R();
    r->mass = 4;
    r->pending_impulse[0] = 2;
    Physics2D_Tick(&app);
    // The impulse of 2 divided by the mass of 4, set just before the tick, gives velocity 0.5, and
    // the impulse is cleared once it has been applied.
    EXPECT_EQ(R()->velocity[0], 0.5f);
    EXPECT_EQ(R()->pending_impulse[0], 0.0f);
}

TEST_F(RefreshTest, BadPoseIsWarnedOnce) {
    MakeBody(0, 0);
    transform->position[1] = NAN;
    TakeLog();
    std::vector<std::string> warnings;
    testing::internal::CaptureStderr();
    // A hundred ticks with a NaN y must yield a single warning in stderr, and setting y back to 0
    // clears the flag on the next tick.
    for (int i = 0; i < 100; i++) Physics2D_Tick(&app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Row().bad_pose, 1);
    size_t count = 0;
    for (size_t at = err.find("konumu gecersiz"); at != std::string::npos; at = err.find("konumu gecersiz", at + 1))
        count++;
    EXPECT_EQ(count, 1u) << err;
    transform->position[1] = 0;
    Physics2D_Tick(&app);
    EXPECT_EQ(Row().bad_pose, 0);
}

}  // namespace
