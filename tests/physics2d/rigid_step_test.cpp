// The rigid step with its interim solver: bodies fall under gravity, rest on
// what they land on and bounce by their materials.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "contact_scene.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/driver/stages.h"
#include "physics2d/solver/body_integration.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/continuous.h"
#include "physics2d/solver/rigid_step.h"
#include "physics_fixture.h"

namespace {

using RigidStepTest = PhysicsTest;

// Reads the physics body's y, not the Transform's.
float BodyY(App* app, Entity e) { return SceneBody(app, e)->position[1]; }

// The floor's top is at y 0, so a 1 by 1 box resting on it has its centre at 0.5. Gravity is
// turned on by a scale of 1, and 240 ticks give it time to land and settle.
TEST_F(RigidStepTest, ABoxDroppedOnAFloorRestsOnIt) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 3.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->gravity_scale = 1.0f;
    for (int tick = 0; tick < 240; tick++) Physics2D_Tick(&app);
    EXPECT_NEAR(BodyY(&app, box), 0.5f, app.physics2d->linear_slop);
    EXPECT_NEAR(SceneBody(&app, box)->velocity[1], 0.0f, 1e-3f);
    EXPECT_NEAR(SceneBody(&app, box)->rotation, 0.0f, 1e-3f);
}

// The boxes are built already touching at y 0.5 + i, so the top centre starts at 19.5.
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
    // Sinking under load is allowed, but the top box may lose no more than 0.2 of its 19.5.
    EXPECT_GT(BodyY(&app, stack.back()), 19.5f - 0.2f);
    // The step's own count of sleeping rows must cover all 20 boxes.
    EXPECT_EQ(app.physics2d->step->sleeping_count, 20);
}

// The material is made by index, and that index is stored on the ball's collider.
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
        // A bounce needs the ball to have come within 0.1 of its resting height of 0.5 and then to
        // move up faster than 1.
        bounced = bounced || (lowest < 0.6f && SceneBody(&app, ball)->velocity[1] > 1.0f);
    }
    EXPECT_TRUE(bounced);
    EXPECT_NEAR(BodyY(&app, ball), 0.5f, app.physics2d->linear_slop);
}

// A ball at rest on a floor, then set rolling without slip: it stays on the
// floor and keeps pressing on it from the first tick on, whatever the lane width.
TEST_F(RigidStepTest, ARollingBallKeepsItsSupport) {
    // `kst_rigid_lanes` is a global, so it is saved here and written back after both widths have
    // run.
    const int32_t saved = kst_rigid_lanes;
    for (int32_t lanes : {4, 8}) {
        SCOPED_TRACE(lanes);
        kst_rigid_lanes = lanes;
        const Entity floor = SceneBox(&app, 25.0f, -0.5f, 50.0f, 1.0f, STATIC_SHAPE);
        const Entity ball = SceneCircle(&app, 1.0f, 0.5f, 0.5f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, ball)->gravity_scale = 1.0f;
        // Ten ticks with gravity first bring the ball into a resting contact before it is set
        // rolling.
        for (int tick = 0; tick < 10; tick++) Physics2D_Tick(&app);
        SceneBody(&app, ball)->velocity[0] = 6.0f;
        // Rolling without slip needs ω = -v / r = -6 / 0.5 = -12 rad/s. Times 57.29578 this is
        // about -687.5 degrees per second, negative for moving toward +x.
        SceneBody(&app, ball)->angular_velocity = -6.0f / 0.5f * 57.29578f;
        // On every tick there must be no vertical speed and no lift beyond the slop. There must be
        // exactly one floor contact with one point that still carries a positive normal impulse.
        for (int tick = 0; tick < 120; tick++) {
            Physics2D_Tick(&app);
            const Rigidbody2D* r = SceneBody(&app, ball);
            ASSERT_NEAR(r->velocity[1], 0.0f, 1e-3f) << "tick " << tick;
            ASSERT_NEAR(r->position[1], 0.5f, app.physics2d->linear_slop) << "tick " << tick;
            const std::vector<const Contact2D*> contacts = ContactsBetween(&app, ball, floor);
            ASSERT_EQ(contacts.size(), 1u);
            ASSERT_EQ(contacts[0]->point_count, 1);
            ASSERT_GT(contacts[0]->points[0].normal_impulse, 0.0f) << "tick " << tick;
        }
        // Starting at x 1, two seconds at 6 per second would reach 13, so more than 12 allows only
        // small losses.
        EXPECT_GT(SceneBody(&app, ball)->position[0], 12.0f);
        // Both entities are removed, and a tick runs so the next lane width starts without them.
        Entity_Destroy(&app, ball);
        Entity_Destroy(&app, floor);
        Physics2D_Tick(&app);
    }
    kst_rigid_lanes = saved;
}

TEST_F(RigidStepTest, RestingBodiesSleepInGroups) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity lower = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity upper = SceneBox(&app, 0.0f, 1.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity alone = SceneBox(&app, 5.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    // `sleep_mode` 0 keeps this box awake; it rests alone, away from the pair.
    SceneBody(&app, alone)->sleep_mode = 0;
    // The small ball is parked far away and kept awake until it is used to wake the pair.
    const Entity ball = SceneCircle(&app, 50.0f, 50.0f, 0.1f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, ball)->sleep_mode = 0;
    RigidStepState* step = nullptr;
    int fell_asleep_at[2] = {-1, -1};
    for (int tick = 0; tick < 120; tick++) {
        Physics2D_Tick(&app);
        step = app.physics2d->step;
        // Rows 0 and 1 of the step are taken to be the lower and upper boxes, in order of
        // creation.
        for (int k = 0; k < 2; k++)
            if (fell_asleep_at[k] < 0 && step->bodies[k].asleep) fell_asleep_at[k] = tick;
    }
    ASSERT_GE(fell_asleep_at[0], 0);
    EXPECT_EQ(fell_asleep_at[0], fell_asleep_at[1]) << "two boxes resting on each other sleep in one step";
    // fell_asleep_at + 1 ticks at 60 per second must match `time_to_sleep` within two ticks. For
    // example, a time of 0.5 s expects row 0 to fall asleep around tick 29.
    EXPECT_NEAR(float(fell_asleep_at[0] + 1) / 60.0f, app.physics2d->rigid.time_to_sleep, 2.0f / 60.0f);
    EXPECT_EQ(step->bodies[0].sleep_group, step->bodies[1].sleep_group);
    // The group's number is the entity slot of row 0's entity.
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

// After one tick, the box resting on the floor gives exactly one contact and one constraint. The
// box is row 0, so it is one side of that contact.
TEST_F(RigidStepTest, SolverBodiesAndContactInfosFollowTheRows) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity box = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->gravity_scale = 1.0f;
    Physics2D_Tick(&app);
    RigidStepState* step = app.physics2d->step;
    ASSERT_EQ(step->contact_table.count, 1);
    EXPECT_EQ(step->contact_infos[0].touching, 1);
    EXPECT_EQ(step->contact_infos[0].body_a == 0 || step->contact_infos[0].body_b == 0, true);
    EXPECT_EQ(step->constraint_count, 1);
    EXPECT_EQ(step->constraint_count_copy, 1);

    // The body job is run by hand on row 0 alone, so the solver row must copy the velocities and
    // inverse mass and inertia written just before.
    StepTableJob job{step};
    PhysicsBody2D& b = step->bodies[0];
    b.linear_velocity[0] = 2.0f;
    b.angular_velocity = 3.0f;
    SBodyJob_Run(&job, 0, 1, 0);
    const SolverBody2D& s = step->solver_bodies[0];
    EXPECT_EQ(s.linear_velocity[0], 2.0f);
    EXPECT_EQ(s.angular_velocity, 3.0f);
    EXPECT_EQ(s.inv_mass_x, b.inv_mass[0]);
    EXPECT_EQ(s.inv_inertia, b.inv_inertia);
    // The delta rotation's first member starts at 1.
    EXPECT_EQ(s.delta_rotation[0], 1.0f);
    b.asleep = 1;
    SBodyJob_Run(&job, 0, 1, 0);
    // A sleeping row is written as `kStill`, byte for byte, whatever its velocities are.
    EXPECT_EQ(memcmp(&step->solver_bodies[0], &kStill, sizeof(SolverBody2D)), 0) << "a sleeping row stands still";
    b.asleep = 0;

    // Only a contact with points that is neither disabled nor resting is touching.
    Contact2D& c = step->contact_table.contacts[0];
    struct Case {
        int32_t points;
        uint8_t disabled, resting, touching;
    };
    // Four cases: 2 points, enabled and not resting gives touching. No points, disabled, or
    // resting each give not touching. `surface_driven` is copied through in every case.
    for (const Case& k : {Case{2, 0, 0, 1}, Case{0, 0, 0, 0}, Case{2, 1, 0, 0}, Case{2, 0, 1, 0}}) {
        // The trace packs the case as points*100 + disabled*10 + resting, for example 210 for the
        // disabled case.
        SCOPED_TRACE(k.points * 100 + k.disabled * 10 + k.resting);
        c.point_count = k.points;
        c.disabled = k.disabled;
        c.resting = k.resting;
        c.surface_driven = 1;
        CInfoJob_Run(&job, 0, 1, 0);
        EXPECT_EQ(step->contact_infos[0].touching, k.touching);
        EXPECT_EQ(step->contact_infos[0].surface_driven, 1);
    }
}

// Interpolation 1 blends the previous and current poses, and 2 extrapolates ahead of the current
// one.
TEST_F(RigidStepTest, PosesAreWrittenBackBlendedOrExtrapolated) {
    const Entity blended = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity ahead = SceneBox(&app, 0.0f, 5.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    SceneBody(&app, blended)->interpolation = 1;
    // 60 units per second over a 1/60 step moves the box from 0 to 1, so a blend at 0.25 shows
    // 0.25.
    SceneBody(&app, blended)->velocity[0] = 60.0f;  // one unit in one tick
    SceneBody(&app, ahead)->interpolation = 2;
    SceneBody(&app, ahead)->velocity[0] = 2.0f;
    Physics2D_Tick(&app);
    const float step = 1.0f / 60.0f;
    BodiesShow(app.physics2d, &app, 0.25f, step);
    const Transform* t = static_cast<const Transform*>(Component_Get(&app, blended, KST_TYPE_TRANSFORM));
    EXPECT_NEAR(t->position[0], 0.25f, 1e-5f);
    const Transform* u = static_cast<const Transform*>(Component_Get(&app, ahead, KST_TYPE_TRANSFORM));
    // The current x is 2/60 and the extrapolation adds 0.25 of a step at velocity 2: 2/60 + 0.5/60
    // ≈ 0.0417.
    EXPECT_NEAR(u->position[0], 2.0f * step + 2.0f * 0.25f * step, 1e-5f);
    BodiesShow(app.physics2d, &app, 1.0f, 0.0f);  // update and script modes: the current pose
    EXPECT_NEAR(t->position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(u->position[0], 2.0f * step, 1e-5f);

    // A script moves the entity between frames: the value stays shown, and the
    // next tick takes the body there.
    SceneBody(&app, blended)->velocity[0] = 0.0f;
    // The Transform is set to (7, 3) between frames.
    SceneMove(&app, blended, 7.0f, 3.0f);
    BodiesShow(app.physics2d, &app, 0.5f, step);
    EXPECT_EQ(t->position[0], 7.0f);
    Physics2D_Tick(&app);
    EXPECT_NEAR(SceneBody(&app, blended)->position[0], 7.0f, 1e-5f);
    EXPECT_NEAR(SceneBody(&app, blended)->position[1], 3.0f, 1e-5f);
}

// Mass is set by hand to 2, so an impulse of 2 changes the velocity by 1.
TEST_F(RigidStepTest, BodyOperationsInAndBeforeTheWorld) {
    const Entity e = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Rigidbody2D* r = SceneBody(&app, e);
    r->use_auto_mass = 0;
    r->mass = 2.0f;
    const float push[2] = {2.0f, 0.0f};
    EXPECT_EQ(Rigidbody2D_IsAwake(r), 0) << "never refreshed";
    // Mode 1 is an impulse. Before the body's first step it only goes into `pending_impulse`, and
    // the next tick applies it: 2 / 2 = 1.
    Rigidbody2D_AddForce(r, push, 1);  // before the first step: held
    EXPECT_EQ(r->velocity[0], 0.0f);
    EXPECT_EQ(r->pending_impulse[0], 2.0f);
    Physics2D_Tick(&app);
    EXPECT_NEAR(r->velocity[0], 1.0f, 1e-5f);
    EXPECT_EQ(Rigidbody2D_IsAwake(r), 1);

    // Once in the world the impulse is applied at once, raising the velocity from 1 to 2.
    Rigidbody2D_AddForce(r, push, 1);  // in the world: at once
    EXPECT_NEAR(r->velocity[0], 2.0f, 1e-5f);
    const float before = r->angular_velocity;
    float centre[2];
    Rigidbody2D_WorldCenterOfMass(r, centre);
    const float up[2] = {0.0f, 1.0f}, right_of_centre[2] = {centre[0] + 1.0f, centre[1]};
    // A unit upward impulse one unit to the right of the centre has an arm of 1. It changes the
    // angular velocity by `inverse_inertia`, which the check turns into degrees.
    Rigidbody2D_AddForceAtPosition(r, up, right_of_centre, 1);
    EXPECT_NEAR(r->angular_velocity - before, r->inverse_inertia * 57.29578f, 1e-3f);
    float v[2];
    // At the centre of mass itself, the point velocity is the linear velocity.
    Rigidbody2D_GetPointVelocity(r, centre, v);
    EXPECT_NEAR(v[0], r->velocity[0], 1e-6f);

    // The force and torque calls only add to `force` and `torque`; they do not change the
    // velocities.
    Rigidbody2D_AddForce(r, push, 7);  // any other mode is a force
    EXPECT_EQ(r->force[0], 2.0f);
    Rigidbody2D_AddTorque(r, 3.0f, 0);
    EXPECT_EQ(r->torque, 3.0f);

    // Kinematic and static bodies are built by hand as in the world, with nonzero inverse mass,
    // and still take no force, impulse or torque.
    for (int type : {RIGIDBODY2D_KINEMATIC, RIGIDBODY2D_STATIC}) {
        Rigidbody2D other{};
        other.body_type = type;
        other.in_world = 1;
        other.inverse_mass[0] = other.inverse_mass[1] = 1.0f;
        Rigidbody2D_AddForce(&other, push, 1);
        Rigidbody2D_AddForce(&other, push, 0);
        Rigidbody2D_AddTorque(&other, 1.0f, 1);
        Rigidbody2D_AddForceAtPosition(&other, push, centre, 0);
        EXPECT_EQ(other.velocity[0], 0.0f);
        EXPECT_EQ(other.force[0], 0.0f);
        EXPECT_EQ(other.angular_velocity, 0.0f);
    }
    Rigidbody2D_AddForce(nullptr, push, 1);
    EXPECT_EQ(Rigidbody2D_IsSleeping(nullptr), 0);

    // Move targets are reached in one step; the velocity before the command stays.
    Rigidbody2D* k = SceneBody(&app, SceneBox(&app, 10.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC));
    Physics2D_Tick(&app);
    k->velocity[1] = 0.5f;
    const float target[2] = {12.0f, 1.0f};
    Rigidbody2D_MovePosition(k, target);
    Rigidbody2D_MoveRotation(k, 10.0f);
    Physics2D_Tick(&app);
    EXPECT_NEAR(k->position[0], 12.0f, 1e-4f);
    EXPECT_NEAR(k->position[1], 1.0f, 1e-4f);
    EXPECT_NEAR(k->rotation, 10.0f, 1e-2f);
    EXPECT_EQ(k->velocity[1], 0.5f);
    EXPECT_EQ(k->move_flags, 0);
}

// The velocity job is run by hand after the command. The row's angular velocity is in radians per
// second, so 350° ≈ 6.109 rad over dt 1/60 gives about 366.5.
TEST_F(RigidStepTest, ARotationTargetTurnsByThePlainDifference) {
    Rigidbody2D* k = SceneBody(&app, SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC));
    Physics2D_Tick(&app);
    Rigidbody2D_MoveRotation(k, 350.0f);
    RigidStepState* step = app.physics2d->step;
    const float dt = 1.0f / 60.0f;
    VelocityJob job{step, dt};
    VelJob_Run(&job, 0, 1, 0);
    EXPECT_FLOAT_EQ(step->bodies[0].angular_velocity, 350.0f / 57.29578f / dt) << "not the shorter -10 degrees";
    EXPECT_EQ(step->bodies[0].moved_by_command, 1);
    EXPECT_EQ(k->move_flags, 0);
}

// The frozen box has its x position and rotation locked. A velocity of 5, an angular velocity of
// 90 and an impulse of 4 all leave its x and angle unchanged.
TEST_F(RigidStepTest, FrozenAxesAndClamps) {
    Rigidbody2D* frozen = SceneBody(&app, SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC));
    frozen->freeze_position_x = 1;
    frozen->freeze_rotation = 1;
    Rigidbody2D* spinning = SceneBody(&app, SceneBox(&app, 20.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC));
    Physics2D_Tick(&app);
    frozen->velocity[0] = 5.0f;
    frozen->angular_velocity = 90.0f;
    const float push[2] = {4.0f, 0.0f};
    Rigidbody2D_AddForce(frozen, push, 1);
    // Huge angular and linear speeds are limited: the turn to a quarter of π/2 (π/4) per sub-step,
    // and the speed to `max_linear_speed`. For example, with 4 sub-steps h is 1/240 and the turn
    // limit is π/4 / h ≈ 188.5 rad/s.
    spinning->angular_velocity = 1e6f;
    spinning->angular_damping = 0.0f;
    spinning->velocity[1] = 1e6f;
    app.physics2d->rigid.max_linear_speed = 100.0f;
    Physics2D_Tick(&app);
    EXPECT_EQ(frozen->velocity[0], 0.0f);
    EXPECT_EQ(frozen->angular_velocity, 0.0f);
    EXPECT_EQ(frozen->position[0], 0.0f);
    const float h = (1.0f / 60.0f) / float(app.physics2d->rigid.sub_steps);
    EXPECT_NEAR(spinning->angular_velocity, 0.785398185f / h * 57.29578f, 1.0f) << "a quarter turn per sub-step";
    EXPECT_NEAR(spinning->velocity[1], 100.0f, 1e-3f);
}

// The wall's near face is at 2.95 (3 - 0.1 / 2). A 0.1 box at 300 per second moves 5 units per
// tick, far more than the wall's 0.1 width.
TEST_F(RigidStepTest, AContinuousBodyStopsBeforeAThinWall) {
    SceneBox(&app, 3.0f, 0.0f, 0.1f, 4.0f, STATIC_SHAPE);
    const Entity bullet = SceneBox(&app, 0.0f, 0.0f, 0.1f, 0.1f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, bullet)->collision_detection = 1;
    Physics2D_Tick(&app);
    SceneBody(&app, bullet)->velocity[0] = 300.0f;
    for (int tick = 0; tick < 3; tick++) Physics2D_Tick(&app);
    EXPECT_LT(SceneBody(&app, bullet)->position[0], 2.95f) << "stopped before the wall";
    EXPECT_GT(SceneBody(&app, bullet)->position[0], 2.5f);

    // The time of impact alone: a body that ended the step beyond the wall is
    // taken back to just before it.
    Physics2DState* w = app.physics2d;
    PhysicsBody2D& b = w->step->bodies[0];
    SceneMove(&app, bullet, 0.0f, 0.001f);  // a Transform that differs from the shown pose: a teleport
    SceneBody(&app, bullet)->velocity[0] = 0.0f;
    SceneBody(&app, bullet)->angular_velocity = 0.0f;
    Physics2D_Tick(&app);
    // The start of the step is set to the current pose, the body is moved 5 ahead and marked fast.
    // The CCD job is then run on that row alone, with no time argument.
    b.start_center[0] = b.position[0] + b.local_center[0];
    b.start_center[1] = b.position[1] + b.local_center[1];
    b.start_angle = b.angle;
    b.position[0] += 5.0f;
    b.fast = 1;
    const int32_t list[1] = {0};
    CcdJob job{w, list, 0.0f};
    CcdJob_Run(&job, 0, 1, 0);
    EXPECT_GT(b.position[0], 2.85f);
    // The bullet's centre must end at least half the slop short of the wall's face at 2.95, and
    // its placed bounds must move with it.
    EXPECT_LT(b.position[0], 2.95f - w->linear_slop * 0.5f);
    EXPECT_NEAR(w->rigid_placed[0].bounds[2], b.position[0] + 0.05f, 1e-4f) << "the shapes are placed there";

    // Starting within the slop of the wall: that wall does not hold the body back.
    const float touching = 3.0f - 0.05f - 0.05f - w->linear_slop * 0.5f;
    b.start_center[0] = touching + b.local_center[0];
    b.position[0] = touching + 5.0f;
    CcdJob_Run(&job, 0, 1, 0);
    EXPECT_NEAR(b.position[0], touching + 5.0f, 1e-4f);
}

TEST_F(RigidStepTest, TheFastBoundaryIsAQuarterOfTheSmallestExtent) {
    const Entity e = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, e)->collision_detection = 1;
    Physics2D_Tick(&app);
    Physics2DState* w = app.physics2d;
    RigidStepState* step = w->step;
    PhysicsBody2D& b = step->bodies[0];
    // `min_extent` of 0.4 puts the boundary at 0.1. A travel of exactly 0.1 is not fast, while
    // 0.10001 is.
    b.min_extent = 0.4f;
    for (const float travel : {0.1f, 0.10001f}) {
        SCOPED_TRACE(travel);
        b.start_center[0] = b.position[0] + b.local_center[0];
        b.start_center[1] = b.position[1] + b.local_center[1];
        b.start_angle = b.angle;
        step->solver_bodies[0] = kStill;
        step->solver_bodies[0].delta_position[0] = travel;
        // The final job sees only the solver row's `delta_position`, so `travel` alone decides
        // `fast`.
        FinalJob job{w, {}, {0}};
        FinalJob_Run(&job, 0, 1, 0);
        EXPECT_EQ(b.fast, travel > 0.1f ? 1 : 0);
    }
}

// NaN and infinite values reach three bodies by three routes: the velocities, a force, and a move
// target. Over 120 ticks, each of the three entities must be named once in stderr. The good box
// far away must still land at 0.5.
TEST_F(RigidStepTest, NonFiniteVelocitiesAreReportedOnceAndSpreadNowhere) {
    SceneBox(&app, 0.0f, -0.5f, 40.0f, 1.0f, STATIC_SHAPE);
    const Entity bad = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity forced = SceneBox(&app, 5.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity target = SceneBox(&app, 10.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity good = SceneBox(&app, -10.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, good)->gravity_scale = 1.0f;
    Physics2D_Tick(&app);
    TakeLog();
    SceneBody(&app, bad)->velocity[0] = NAN;
    SceneBody(&app, bad)->angular_velocity = INFINITY;
    const float huge[2] = {INFINITY, NAN};
    Rigidbody2D_AddForce(SceneBody(&app, forced), huge, 0);
    Rigidbody2D_MovePosition(SceneBody(&app, target), huge);
    testing::internal::CaptureStderr();  // warnings go to the log's standard error
    for (int tick = 0; tick < 120; tick++) Physics2D_Tick(&app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::isfinite(SceneBody(&app, good)->position[1]));
    EXPECT_NEAR(SceneBody(&app, good)->position[1], 0.5f, 0.01f);
    for (const Entity e : {bad, forced, target}) {
        const std::string id = "(entity " + std::to_string(Entity_SlotOf(e)) + ")";
        size_t count = 0;
        for (size_t at = err.find(id); at != std::string::npos; at = err.find(id, at + 1)) count++;
        EXPECT_EQ(count, 1u) << id << err;
    }
}

// A group containing a body that never sleeps stays awake, as does a body carried by a moving
// kinematic. The rider sleeps within 60 ticks once the carrier stops.
TEST_F(RigidStepTest, GroupsWithANeverSleepingOrCarriedBodyStayAwake) {
    SceneBox(&app, 0.0f, -0.5f, 20.0f, 1.0f, STATIC_SHAPE);
    const Entity lower = SceneBox(&app, 0.0f, 0.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    const Entity restless = SceneBox(&app, 0.0f, 1.5f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, restless)->sleep_mode = 0;
    const Entity carrier = SceneBox(&app, 6.0f, 0.0f, 4.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity rider = SceneBox(&app, 6.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, rider)->gravity_scale = 1.0f;
    SceneBody(&app, carrier)->velocity[1] = 0.2f;  // lifting slowly, the rider at rest on it
    for (int tick = 0; tick < 120; tick++) Physics2D_Tick(&app);
    EXPECT_EQ(SceneBody(&app, lower)->sleeping, 0);
    EXPECT_EQ(SceneBody(&app, restless)->sleeping, 0);
    EXPECT_EQ(SceneBody(&app, rider)->sleeping, 0);
    SceneBody(&app, carrier)->velocity[1] = 0.0f;  // a carrier standing still lets it sleep
    for (int tick = 0; tick < 60; tick++) Physics2D_Tick(&app);
    EXPECT_EQ(SceneBody(&app, rider)->sleeping, 1);
}

}  // namespace
