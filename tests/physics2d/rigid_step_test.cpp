// The rigid step with its interim solver: bodies fall under gravity, rest on
// what they land on and bounce by their materials.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "contact_scene.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/driver/stages.h"
#include "physics_fixture.h"

namespace {

using RigidStepTest = PhysicsTest;

float BodyY(App* app, Entity e) { return SceneBody(app, e)->position[1]; }

TEST_F(RigidStepTest, ABoxDroppedOnAFloorRestsOnIt) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 3.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->gravity_scale = 1.0f;
    for (int tick = 0; tick < 240; tick++) Physics2D_Tick(&app);
    EXPECT_NEAR(BodyY(&app, box), 0.5f, app.physics2d->linear_slop);
    EXPECT_NEAR(SceneBody(&app, box)->velocity[1], 0.0f, 1e-3f);
    EXPECT_NEAR(SceneBody(&app, box)->rotation, 0.0f, 1e-3f);
}

TEST_F(RigidStepTest, AStackOfTwentyBoxesStands) {
    SceneBox(&app, 0.0f, -0.5f, 40.0f, 1.0f, STATIC_SHAPE);
    std::vector<Entity> stack;
    for (int i = 0; i < 20; i++) {
        stack.push_back(SceneBox(&app, 0.0f, 0.5f + float(i), 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC));
        SceneBody(&app, stack.back())->gravity_scale = 1.0f;
    }
    for (int tick = 0; tick < 600; tick++) Physics2D_Tick(&app);
    // Upright and asleep. Soft contacts give way in proportion to the load
    // they carry, so the stack stands a little lower than it was built.
    for (size_t i = 0; i < stack.size(); i++) {
        SCOPED_TRACE(i);
        const Rigidbody2D* r = SceneBody(&app, stack[i]);
        EXPECT_NEAR(r->position[0], 0.0f, 0.02f);
        EXPECT_NEAR(r->rotation, 0.0f, 0.5f);
        EXPECT_EQ(r->sleeping, 1);
        if (i > 0) {
            EXPECT_NEAR(r->position[1] - SceneBody(&app, stack[i - 1])->position[1], 1.0f, 0.02f);
        }
    }
    EXPECT_GT(BodyY(&app, stack.back()), 19.5f - 0.2f);
    EXPECT_EQ(app.physics2d->step->sleeping_count, 20);
}

TEST_F(RigidStepTest, ABallOfHalfBouncinessBouncesAndSettles) {
    const int bouncy = PhysicsMaterial2D_Create(&app);
    PhysicsMaterial2D_Get(&app, bouncy)->bounciness = 0.5f;
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity ball = SceneCircle(&app, 0.0f, 3.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, ball)->gravity_scale = 1.0f;
    static_cast<CircleCollider2D*>(Component_Get(&app, ball, KST_TYPE_CIRCLE_COLLIDER2D))->material = uint32_t(bouncy);
    bool bounced = false;
    float lowest = 10.0f;
    for (int tick = 0; tick < 600; tick++) {
        Physics2D_Tick(&app);
        lowest = fminf(lowest, BodyY(&app, ball));
        bounced = bounced || (lowest < 0.6f && SceneBody(&app, ball)->velocity[1] > 1.0f);
    }
    EXPECT_TRUE(bounced);
    EXPECT_NEAR(BodyY(&app, ball), 0.5f, app.physics2d->linear_slop);
}

TEST_F(RigidStepTest, RestingBodiesSleepInGroups) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity lower = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity upper = SceneBox(&app, 0.0f, 1.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity alone = SceneBox(&app, 5.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, alone)->sleep_mode = 0;
    const Entity ball = SceneCircle(&app, 50.0f, 50.0f, 0.1f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, ball)->sleep_mode = 0;
    RigidStepState* step = nullptr;
    int fell_asleep_at[2] = {-1, -1};
    for (int tick = 0; tick < 120; tick++) {
        Physics2D_Tick(&app);
        step = app.physics2d->step;
        for (int k = 0; k < 2; k++)
            if (fell_asleep_at[k] < 0 && step->bodies[k].asleep) fell_asleep_at[k] = tick;
    }
    ASSERT_GE(fell_asleep_at[0], 0);
    EXPECT_EQ(fell_asleep_at[0], fell_asleep_at[1]) << "two boxes resting on each other sleep in one step";
    EXPECT_NEAR(float(fell_asleep_at[0] + 1) / 60.0f, app.physics2d->rigid.time_to_sleep, 2.0f / 60.0f);
    EXPECT_EQ(step->bodies[0].sleep_group, step->bodies[1].sleep_group);
    EXPECT_EQ(uint32_t(step->bodies[0].sleep_group), Entity_SlotOf(step->bodies[0].entity));
    EXPECT_EQ(SceneBody(&app, lower)->sleeping, 1);
    EXPECT_EQ(SceneBody(&app, upper)->sleeping, 1);
    EXPECT_EQ(SceneBody(&app, alone)->sleeping, 0) << "sleep_mode 0 never sleeps";

    // A moving body that touches the sleeping group wakes it whole.
    SceneMove(&app, ball, 0.0f, 2.7f);
    SceneBody(&app, ball)->gravity_scale = 1.0f;
    SceneBody(&app, ball)->velocity[1] = -3.0f;
    Physics2D_Tick(&app);
    EXPECT_EQ(SceneBody(&app, lower)->sleeping, 1) << "not yet touched";
    bool woke = false;
    for (int tick = 0; tick < 30 && !woke; tick++) {
        Physics2D_Tick(&app);
        woke = !SceneBody(&app, lower)->sleeping && !SceneBody(&app, upper)->sleeping;
    }
    EXPECT_TRUE(woke);
}

TEST_F(RigidStepTest, PosesAreWrittenBackBlendedOrExtrapolated) {
    const Entity blended = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity ahead = SceneBox(&app, 0.0f, 5.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    SceneBody(&app, blended)->interpolation = 1;
    SceneBody(&app, blended)->velocity[0] = 60.0f;  // one unit in one tick
    SceneBody(&app, ahead)->interpolation = 2;
    SceneBody(&app, ahead)->velocity[0] = 2.0f;
    Physics2D_Tick(&app);
    const float step = 1.0f / 60.0f;
    BodiesShow(app.physics2d, &app, 0.25f, step);
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, blended, KST_TYPE_TRANSFORM));
    EXPECT_NEAR(t->position[0], 0.25f, 1e-5f);
    const Transform* u = static_cast<const Transform*>(Component_Get(&app, ahead, KST_TYPE_TRANSFORM));
    EXPECT_NEAR(u->position[0], 2.0f * step + 2.0f * 0.25f * step, 1e-5f);
    BodiesShow(app.physics2d, &app, 1.0f, 0.0f);  // update and script modes: the current pose
    EXPECT_NEAR(t->position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(u->position[0], 2.0f * step, 1e-5f);

    // A script moves the entity between frames: the value stays shown, and the
    // next tick takes the body there.
    SceneBody(&app, blended)->velocity[0] = 0.0f;
    SceneMove(&app, blended, 7.0f, 3.0f);
    BodiesShow(app.physics2d, &app, 0.5f, step);
    EXPECT_EQ(t->position[0], 7.0f);
    Physics2D_Tick(&app);
    EXPECT_NEAR(SceneBody(&app, blended)->position[0], 7.0f, 1e-5f);
    EXPECT_NEAR(SceneBody(&app, blended)->position[1], 3.0f, 1e-5f);
}

}  // namespace
