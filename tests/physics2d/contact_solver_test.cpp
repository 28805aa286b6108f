// The scalar contact constraint on a hand-made pair of solver bodies.

#include <gtest/gtest.h>

#include <cmath>

#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/world/physics_world.h"

namespace {

// Two unit-mass bodies with one contact point between them, normal up from A to B.
struct Pair {
    Physics2DState world{};
    RigidStepState step{};
    SolverBody2D bodies[2];
    Contact2D contact{};
    ContactRef2D ref{};
    ContactConstraint2D c{};
    SolverContext2D context{};

    Pair(float separation, float approach) {
        world.step = &step;
        for (SolverBody2D& b : bodies) {
            b = kStill;
            b.inv_mass_x = b.inv_mass_y = 1.0f;
        }
        bodies[1].linear_velocity[1] = -approach;
        step.solver_bodies = bodies;
        step.solver_body_count = 2;
        step.contact_table.contacts = &contact;
        step.contact_table.count = 1;
        contact.normal[1] = 1.0f;
        contact.point_count = 1;
        contact.points[0].separation = separation;
        contact.restitution = 0.5f;
        ref = {0, -1, -1, 0, 1, 24, 1, 1};
        const float h = 1.0f / 240.0f;
        context.inv_h = 1.0f / h;
        context.push_speed = 3.0f;
        context.bounce_threshold = 1.0f;
        context.contact_softness = SoftnessOf(30.0f, 10.0f, h);
        context.static_softness = SoftnessOf(60.0f, 10.0f, h);
    }
    ~Pair() { step.solver_bodies = nullptr, step.contact_table.contacts = nullptr; }
    void Prepare() { PrepOne(&world, &ref, &c); }
};

TEST(ContactSolverTest, SoftnessOfTheDefaults) {
    const float h = 1.0f / 240.0f;
    const ContactSoftness contact = SoftnessOf(30.0f, 10.0f, h);
    const float omega = 6.2831855f * 30.0f, a1 = 20.0f + h * omega, a2 = h * omega * a1;
    EXPECT_FLOAT_EQ(contact.bias_rate, omega / a1);
    EXPECT_FLOAT_EQ(contact.mass_scale, a2 / (1.0f + a2));
    EXPECT_FLOAT_EQ(contact.impulse_scale, 1.0f / (1.0f + a2));
    const ContactSoftness none = SoftnessOf(0.0f, 10.0f, h);
    EXPECT_EQ(none.bias_rate, 0.0f);
    EXPECT_EQ(none.mass_scale, 1.0f);
    EXPECT_EQ(none.impulse_scale, 0.0f);
}

TEST(ContactSolverTest, ASpeculativePointNeverPulls) {
    Pair p(0.5f, -2.0f);  // apart and moving apart
    p.Prepare();
    for (int use_bias : {1, 0}) SolveOne(&p.step, &p.c, &p.context, use_bias);
    EXPECT_EQ(p.c.points[0].normal_impulse, 0.0f);
    EXPECT_EQ(p.bodies[1].linear_velocity[1], 2.0f);
    // Approaching fast: only what would close the gap within the sub-step is removed.
    Pair q(0.01f, 10.0f);
    q.Prepare();
    SolveOne(&q.step, &q.c, &q.context, 1);
    const float closing = q.bodies[1].linear_velocity[1] - q.bodies[0].linear_velocity[1];
    EXPECT_NEAR(closing, -0.01f * q.context.inv_h, 1e-3f);
}

TEST(ContactSolverTest, AReadOnlySideGetsNoVelocity) {
    Pair p(-0.01f, 1.0f);
    p.ref.writes_a = 0;
    p.Prepare();
    EXPECT_EQ(p.c.static_side, 0);
    SolveOne(&p.step, &p.c, &p.context, 1);
    EXPECT_GT(p.c.points[0].normal_impulse, 0.0f);
    EXPECT_EQ(p.bodies[0].linear_velocity[1], 0.0f);
    EXPECT_GT(p.bodies[1].linear_velocity[1], -1.0f);
    // A side without a solver body is immovable: the static softness applies.
    Pair q(-0.01f, 1.0f);
    q.ref.solver_a = -1;
    q.Prepare();
    EXPECT_EQ(q.c.static_side, 1);
}

// A side turned by 0.2 radians since the start of the step, its contact point
// 0.5 from its centre along the normal: a round side (radius 0.5) still
// touches and stops (nearly all of) the approach; a sharp corner has turned up and away
// (0.5 x (1 - cos 0.2) apart), so the point is speculative and pushes nothing.
TEST(ContactSolverTest, ATurnedRoundSideKeepsItsGapAndACornerOpensIt) {
    for (int side : {0, 1}) {
        for (float radius : {0.5f, 0.0f}) {
            SCOPED_TRACE(testing::Message() << "side " << side << " radius " << radius);
            Pair p(0.0f, 1.0f);
            p.contact.points[0].position[1] = side ? -0.5f : 0.5f;  // below B's centre, above A's
            p.Prepare();
            (side ? p.c.radius_b : p.c.radius_a) = radius;
            p.bodies[side].delta_rotation[0] = cosf(0.2f);
            p.bodies[side].delta_rotation[1] = sinf(0.2f);
            p.bodies[side].inv_inertia = 1.0f;
            SolveOne(&p.step, &p.c, &p.context, 1);
            if (radius > 0.0f) {
                EXPECT_GT(p.c.points[0].normal_impulse, 0.0f);
                const float closing = p.bodies[1].linear_velocity[1] - p.bodies[0].linear_velocity[1];
                EXPECT_GT(closing, -0.1f) << "the soft contact stops nearly all of the approach";
            } else {
                EXPECT_EQ(p.c.points[0].normal_impulse, 0.0f);
            }
        }
    }
}

TEST(ContactSolverTest, BounceAtExactlyTheThreshold) {
    for (float approach : {1.0f, 0.999f}) {
        SCOPED_TRACE(approach);
        Pair p(0.0f, approach);
        p.Prepare();
        EXPECT_FLOAT_EQ(p.c.points[0].relative_velocity, -approach);
        SolveOne(&p.step, &p.c, &p.context, 1);
        SolveOne(&p.step, &p.c, &p.context, 0);
        RestituteOne(&p.step, &p.c, &p.context);
        const float separating = p.bodies[1].linear_velocity[1] - p.bodies[0].linear_velocity[1];
        if (approach >= 1.0f) {
            EXPECT_NEAR(separating, 0.5f * approach, 1e-4f);
        } else {
            EXPECT_NEAR(separating, 0.0f, 1e-4f);
        }
        StoreOne(&p.step, &p.c, 0.005f, 0);
        EXPECT_EQ(p.contact.touching, 1);
        EXPECT_EQ(p.contact.points[0].normal_impulse, p.c.points[0].normal_impulse);
    }
}

}  // namespace
