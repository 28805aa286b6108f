// Area, point and buoyancy effectors: what force, torque and drag a body
// gets, from which shapes, and the submerged areas underneath.

#include <cmath>
#include <random>
#include <string>

#include "contact_scene.h"
#include "physics2d/driver/stages.h"
#include "physics2d/effectors/effectors.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// kPi is used for circle areas in the buoyancy checks.
const float kPi = 3.14159265f;

class ForceEffectorTest : public PhysicsTest {
protected:
    // A static trigger box used by effectors, with an effector of `type`.
    template <typename T>
    T* Effector(int32_t type, float x, float y, float w, float h, Entity* out = nullptr) {
        // The effector is added to a static box that is both a trigger and used_by_effector, so
        // the pass below finds it through that collider.
        const Entity e = SceneBox(&app, x, y, w, h, STATIC_SHAPE);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D));
        box->is_trigger = 1;
        box->used_by_effector = 1;
        if (out) *out = e;
        return static_cast<T*>(Component_Add(&app, e, type));
    }
    Entity Body(float x, float y, float w = 1.0f, float h = 1.0f) {
        return SceneBox(&app, x, y, w, h, RIGIDBODY2D_DYNAMIC);
    }
    // AddBox adds one more collider to an existing entity, for tests that need several colliders
    // on one body.
    BoxCollider2D* AddBox(Entity e, float ox, float oy, float size) {
        BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
        b->size[0] = b->size[1] = size;
        b->offset[0] = ox;
        b->offset[1] = oy;
        return b;
    }
    // Builds the tables and places the shapes with one tick, then runs the
    // effector pass alone on cleared forces.
    void Apply() {
        // One tick builds the tables; the forces that tick left behind are then cleared so that
        // only the effector pass shows.
        Physics2D_Tick(&app);
        RigidStepState* step = app.physics2d->step;
        // The step check allows for a world whose step record is missing.
        for (int32_t i = 0; step && i < step->body_count; i++) {
            Rigidbody2D* r = step->bodies[i].rigidbody;
            r->force[0] = r->force[1] = r->torque = 0.0f;
        }
        EffectorsApply(app.physics2d, &app);
    }
    const Rigidbody2D& R(Entity e) { return *SceneBody(&app, e); }
};

TEST_F(ForceEffectorTest, AnAreaEffectorPushesOncePerBodyOrOncePerCollider) {
    for (int32_t target : {EFFECTOR_TARGET_RIGIDBODY, EFFECTOR_TARGET_COLLIDER}) {
        SCOPED_TRACE(target);
        World_Clear(&app);
        AreaEffector2D* a = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 0.0f, 0.0f, 20.0f, 20.0f);
        a->force_angle = 90.0f;
        a->force_magnitude = 10.0f;
        a->drag = 0.5f;
        a->angular_drag = 0.25f;
        a->force_target = target;
        // The 1 × 1 box at 0 and the 0.5 boxes at x = ±2 are symmetric, so the centre of mass
        // stays at x = 0.
        const Entity body = Body(0.0f, 0.0f);  // a 1 x 1 box
        AddBox(body, 2.0f, 0.0f, 0.5f);
        AddBox(body, -2.0f, 0.0f, 0.5f);
        Apply();
        const Rigidbody2D& r = R(body);
        const float c = r.world_center_of_mass[0];
        EXPECT_NEAR(c, 0.0f, 1e-5f);
        if (target == EFFECTOR_TARGET_RIGIDBODY) {
            // A push on the body acts once at its centre of mass, giving 10 and no torque.
            EXPECT_NEAR(r.force[1], 10.0f, 1e-4f);
            EXPECT_EQ(r.torque, 0.0f);
        } else {
            // A push on each collider acts once per collider: 3 × 10.
            EXPECT_NEAR(r.force[1], 30.0f, 1e-4f);
            // Each collider is pushed at its own centre: x = 0, 2 and -2.
            EXPECT_NEAR(r.torque, (0.0f - c) * 10.0f + (2.0f - c) * 10.0f + (-2.0f - c) * 10.0f, 1e-4f);
        }
        EXPECT_NEAR(r.force[0], 0.0f, 1e-4f);
        EXPECT_EQ(r.effector_linear_drag, 0.5f) << "drag once per body";
        EXPECT_EQ(r.effector_angular_drag, 0.25f);
    }
}

TEST_F(ForceEffectorTest, APerColliderPushTurnsABodyAroundItsCentreOfMass) {
    AreaEffector2D* a = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 0.0f, 0.0f, 20.0f, 20.0f);
    a->force_angle = 90.0f;
    a->force_magnitude = 10.0f;
    a->force_target = EFFECTOR_TARGET_COLLIDER;
    const Entity body = Body(0.0f, 0.0f);
    AddBox(body, 2.0f, 0.0f, 0.5f);  // mass 1 and 0.25: centre of mass at x = 0.4
    Apply();
    EXPECT_NEAR(R(body).world_center_of_mass[0], 0.4f, 1e-5f);
    // With the force along +y, the arms are 0 - 0.4 and 2 - 0.4, so the torque is 10 × (-0.4 +
    // 1.6) = 12.
    EXPECT_NEAR(R(body).torque, -0.4f * 10.0f + 1.6f * 10.0f, 1e-4f);
}

TEST_F(ForceEffectorTest, APointEffectorFollowsItsForceMode) {
    const struct {
        int32_t mode;
        float x, scale, expected;
    } cases[] = {
        {0, 2.0f, 1.0f, 8.0f}, {1, 2.0f, 1.0f, 4.0f}, {2, 2.0f, 1.0f, 2.0f},
        {2, 2.0f, 0.5f, 8.0f}, {2, -4.0f, 1.0f, 0.5f}, {7, 2.0f, 1.0f, 8.0f},  // an unknown mode is constant
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x);
        World_Clear(&app);
        PointEffector2D* p = Effector<PointEffector2D>(KST_TYPE_POINT_EFFECTOR2D, 0.0f, 0.0f, 20.0f, 20.0f);
        // With magnitude 8: constant gives 8; mode 1 at distance 2 gives 8 / 2 = 4; mode 2 gives 8
        // / 4 = 2. A scale of 0.5 makes the distance 1, giving 8, and at distance 4 the result is
        // 8 / 16 = 0.5.
        p->force_magnitude = 8.0f;
        p->force_mode = c.mode;
        p->distance_scale = c.scale;
        const Entity body = Body(c.x, 0.0f, 0.2f, 0.2f);
        Apply();
        // A positive magnitude pushes away from the source, so the sign follows the side the body
        // is on.
        const float direction = c.x > 0.0f ? 1.0f : -1.0f;  // away from the source
        EXPECT_NEAR(R(body).force[0], direction * c.expected, 1e-4f);
        EXPECT_NEAR(R(body).force[1], 0.0f, 1e-5f);
    }
}

// A body at the source has no direction to be pushed along, so it gets neither force nor drag.
TEST_F(ForceEffectorTest, ABodyAtThePointSourceGetsNeitherForceNorDrag) {
    PointEffector2D* p = Effector<PointEffector2D>(KST_TYPE_POINT_EFFECTOR2D, 0.0f, 0.0f, 20.0f, 20.0f);
    p->force_magnitude = -8.0f;
    p->drag = 3.0f;
    const Entity body = Body(0.0f, 0.0f, 0.2f, 0.2f);
    const Entity away = Body(0.0f, 3.0f, 0.2f, 0.2f);
    Apply();
    EXPECT_EQ(R(body).force[0], 0.0f);
    EXPECT_EQ(R(body).force[1], 0.0f);
    EXPECT_EQ(R(body).effector_linear_drag, 0.0f);
    EXPECT_NEAR(R(away).force[1], -8.0f, 1e-4f) << "a negative magnitude pulls";
    EXPECT_EQ(R(away).effector_linear_drag, 3.0f);
}

// Water from y = -10 up to the surface at y = 0.
class BuoyancyTest : public ForceEffectorTest {
protected:
    BuoyancyEffector2D* water = nullptr;
    Entity pool = 0;
    void SetUp() override {
        ForceEffectorTest::SetUp();
        // The 20 × 10 box shifted down by 5 spans y = -10 to 0.
        water = Effector<BuoyancyEffector2D>(KST_TYPE_BUOYANCY_EFFECTOR2D, 0.0f, 0.0f, 20.0f, 10.0f, &pool);
        static_cast<BoxCollider2D*>(Component_Get(&app, pool, KST_TYPE_BOX_COLLIDER2D))->offset[1] = -5.0f;
    }
};

TEST_F(BuoyancyTest, AHalfSubmergedBoxIsLiftedByHalfItsAreaAtTheCentroidOfItsWetHalf) {
    // The 1 × 2 box at (3, 0) spans y = -1 to 1, so its lower half is under water.
    const Entity box = Body(3.0f, 0.0f, 1.0f, 2.0f);
    Apply();
    const float lift = 2.0f * 1.0f * 9.81f;  // density x half of the 2 area x |g|
    EXPECT_NEAR(R(box).force[1], lift, 1e-3f);
    EXPECT_NEAR(R(box).force[0], 0.0f, 1e-5f);
    EXPECT_NEAR(R(box).torque, 0.0f, 1e-5f) << "the wet centroid lies below the centre";

    // The box is the only dynamic shape, so it is rigid_shapes[0].
    const PlacedShape2D& placed = *app.physics2d->rigid_shapes[0].placed;
    const float up[2] = {0.0f, 1.0f};
    float centroid[2];
    // Below level 0 along up, the wet part is 1 × 1 centred at (3, -0.5).
    EXPECT_NEAR(SubmergedArea(placed, up, 0.0f, centroid), 1.0f, 1e-5f);
    EXPECT_NEAR(centroid[0], 3.0f, 1e-5f);
    EXPECT_NEAR(centroid[1], -0.5f, 1e-5f);
}

TEST_F(BuoyancyTest, TheLiftActsAtTheWetCentroidAndTurnsABodyWhoseMassLiesElsewhere) {
    const Entity body = Body(3.0f, 0.0f, 1.0f, 2.0f);  // wet area 1 around (3, -0.5)
    AddBox(body, 2.0f, 1.5f, 1.0f);                     // dry, moves the centre of mass to (3 2/3, 0.5)
    Apply();
    const Rigidbody2D& r = R(body);
    EXPECT_NEAR(r.world_center_of_mass[0], 3.0f + 2.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(r.world_center_of_mass[1], 0.5f, 1e-4f);
    const float lift = 2.0f * 1.0f * 9.81f;
    EXPECT_NEAR(r.force[1], lift, 1e-3f);
    // The lift acts at x = 3, 2/3 left of the centre of mass, so the torque is -2/3 × lift.
    EXPECT_NEAR(r.torque, (3.0f - r.world_center_of_mass[0]) * lift, 1e-3f);
}

TEST_F(BuoyancyTest, ASurfaceLevelAboveTheOriginAndAMovingBodyGiveLiftAndDrag) {
    // With the surface at 0.5, the 1 × 1 box spanning -0.5 to 0.5 is fully under.
    water->surface_level = 0.5f;  // the surface at y = 0.5
    const Entity box = Body(3.0f, 0.0f, 1.0f, 1.0f);
    Rigidbody2D* r = SceneBody(&app, box);
    Apply();
    EXPECT_NEAR(r->force[1], 2.0f * 1.0f * 9.81f, 1e-3f) << "fully under";
    r->velocity[0] = 1.0f;
    // The forces are cleared by hand and the pass is run again without a tick, so the velocity set
    // above is the one the drag sees.
    r->force[0] = r->force[1] = r->torque = 0.0f;
    EffectorsApply(app.physics2d, &app);
    EXPECT_NEAR(r->force[0], -2.0f * 1.0f * 1.0f, 1e-4f) << "linear drag x area x velocity";
}

TEST_F(BuoyancyTest, ACircleBelowGetsItsWholeAreaAtItsCentreAndAboveNothing) {
    // The circle at y = -3 is fully under with area π × 0.25, and the one at y = 3 is out of the
    // water.
    const Entity below = SceneCircle(&app, 2.0f, -3.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
    const Entity above = SceneCircle(&app, -2.0f, 3.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
    Apply();
    EXPECT_NEAR(R(below).force[1], 2.0f * kPi * 0.25f * 9.81f, 1e-3f);
    EXPECT_NEAR(R(below).torque, 0.0f, 1e-5f);
    EXPECT_EQ(R(above).force[1], 0.0f);
}

TEST_F(BuoyancyTest, WithoutGravityTheFluidDoesNothing) {
    KST_Physics2DRigidSettings settings;
    Physics2D_GetRigidSettings(&app, &settings);
    settings.gravity[0] = settings.gravity[1] = 0.0f;
    // With zero gravity there is no lift, and the test expects no flow force or drag either.
    Physics2D_SetRigidSettings(&app, &settings);
    water->flow_magnitude = 5.0f;
    const Entity box = Body(3.0f, -2.0f);
    Rigidbody2D* r = SceneBody(&app, box);
    r->velocity[0] = 2.0f;
    Apply();
    EXPECT_EQ(r->force[0], 0.0f);
    EXPECT_EQ(r->force[1], 0.0f);
    EXPECT_EQ(r->torque, 0.0f);
}

TEST_F(ForceEffectorTest, EffectorsLeaveKinematicsTriggersAndTouchingBodiesAlone) {
    AreaEffector2D* a = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 0.0f, 0.0f, 10.0f, 10.0f);
    a->force_magnitude = 5.0f;
    // The kinematic body and the trigger body are both inside the area but have to receive no
    // push.
    const Entity kinematic = SceneBox(&app, 1.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_KINEMATIC);
    const Entity sensor = Body(-1.0f, -1.0f);
    static_cast<BoxCollider2D*>(Component_Get(&app, sensor, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    // Its left side at x = 5 meets the area's edge at x = 5 with zero overlap, and that does not
    // count as inside.
    const Entity touching = Body(5.5f, 0.0f);  // its left side lies on the area's right side
    const Entity inside = Body(2.0f, -2.0f);
    Apply();
    EXPECT_EQ(R(kinematic).force[0], 0.0f);
    EXPECT_EQ(R(sensor).force[0], 0.0f);
    EXPECT_EQ(R(touching).force[0], 0.0f);
    // Under the default angle the push runs along +x, as this expected force shows.
    EXPECT_NEAR(R(inside).force[0], 5.0f, 1e-5f);
}

TEST_F(ForceEffectorTest, AnEffectorDoesNotActOnTheBodyOfItsOwnEntity) {
    // A body carrying both a solid box and the effector's trigger box.
    const Entity e = Body(0.0f, 0.0f);
    // A 6 × 6 trigger box on the same body covers x = -3 to 3, which includes the other body at x
    // = 2.
    BoxCollider2D* field = AddBox(e, 0.0f, 0.0f, 6.0f);
    field->is_trigger = 1;
    field->used_by_effector = 1;
    static_cast<AreaEffector2D*>(Component_Add(&app, e, KST_TYPE_AREA_EFFECTOR2D))->force_magnitude = 5.0f;
    const Entity other = Body(2.0f, 0.0f);
    Apply();
    EXPECT_EQ(R(e).force[0], 0.0f);
    EXPECT_NEAR(R(other).force[0], 5.0f, 1e-5f);
}

TEST_F(ForceEffectorTest, DragLastsOneTickAndTheMaskPicksLayers) {
    AreaEffector2D* a = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 0.0f, 0.0f, 10.0f, 10.0f);
    a->drag = 2.0f;
    const Entity body = Body(0.0f, 0.0f);
    Apply();
    EXPECT_EQ(R(body).effector_linear_drag, 2.0f);
    // The second Apply runs a tick that zeroes the drag first, so it reads 2 again.
    Apply();
    EXPECT_EQ(R(body).effector_linear_drag, 2.0f) << "zeroed, then added again: not 4";
    a->use_collider_mask = 1;
    a->collider_mask = 2u;  // layer 1 only; the body is on layer 0
    Apply();
    EXPECT_EQ(R(body).effector_linear_drag, 0.0f);
}

// Submerged areas against a fine grid of samples, for circles and capsules at
// several depths and tilts.
TEST(SubmergedAreaTest, CirclesAndCapsulesMatchASampledArea) {
    // The fixed seed makes the 40 random shapes the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int k = 0; k < 40; k++) {
        SCOPED_TRACE(k);
        PlacedShape2D s{};
        s.radius = 0.5f + 0.4f * unit(random);
        // Every third shape is a circle (one point) and the rest are capsules.
        s.count = k % 3 == 0 ? 1 : 2;
        s.points[0][0] = unit(random), s.points[0][1] = unit(random);
        s.points[1][0] = s.points[0][0] + 2.0f * unit(random), s.points[1][1] = s.points[0][1] + 2.0f * unit(random);
        const float angle = 3.0f * unit(random);
        // up is the unit vector turned by angle from +y.
        const float up[2] = {sinf(angle), cosf(angle)};
        const float level = unit(random) * 1.5f;
        float centroid[2] = {0.0f, 0.0f};
        const float area = SubmergedArea(s, up, level, centroid);
        // Samples on a grid over the shape's box.
        const float step = 0.005f;
        double sampled = 0.0, mx = 0.0, my = 0.0;
        const float* a = s.points[0];
        const float* b = s.count == 2 ? s.points[1] : s.points[0];
        for (float x = fminf(a[0], b[0]) - s.radius; x <= fmaxf(a[0], b[0]) + s.radius; x += step)
            for (float y = fminf(a[1], b[1]) - s.radius; y <= fmaxf(a[1], b[1]) + s.radius; y += step) {
                // Samples above the surface, where the dot with up exceeds level, are skipped.
                if (x * up[0] + y * up[1] > level) continue;
                const float d[2] = {b[0] - a[0], b[1] - a[1]};
                const float dd = d[0] * d[0] + d[1] * d[1];
                // The sample is projected onto the segment and clamped to it; for a circle dd is
                // 0, so the segment start is used.
                float t = dd > 0.0f ? ((x - a[0]) * d[0] + (y - a[1]) * d[1]) / dd : 0.0f;
                t = fminf(fmaxf(t, 0.0f), 1.0f);
                const float px = x - (a[0] + t * d[0]), py = y - (a[1] + t * d[1]);
                if (px * px + py * py > s.radius * s.radius) continue;
                sampled += step * step;
                mx += double(x) * step * step;
                my += double(y) * step * step;
            }
        // The tolerance is 0.01 absolute plus 1 percent, which covers the grid error at the
        // shape's rim.
        EXPECT_NEAR(area, sampled, 0.01 + 0.01 * sampled);
        // The centroid is checked only when the wet area is large enough for the sampled mean to
        // be stable.
        if (sampled > 0.05) {
            EXPECT_NEAR(centroid[0], mx / sampled, 0.01);
            EXPECT_NEAR(centroid[1], my / sampled, 0.01);
        }
    }
}

TEST(SubmergedAreaTest, HalfACircleAndClippedPolygons) {
    PlacedShape2D circle{};
    circle.count = 1;
    circle.radius = 1.0f;
    const float up[2] = {0.0f, 1.0f};
    float c[2];
    EXPECT_NEAR(SubmergedArea(circle, up, 0.0f, c), kPi / 2.0f, 1e-4f);
    // The centroid of a half disc of radius 1 lies 4 / (3π), about 0.424, below the cut.
    EXPECT_NEAR(c[1], -4.0f / (3.0f * kPi), 1e-4f);
    EXPECT_NEAR(c[0], 0.0f, 1e-5f);
    circle.radius = 0.0f;
    EXPECT_EQ(SubmergedArea(circle, up, 5.0f, c), 0.0f) << "a radius of 0 has no area";
    // A NaN level gives no area instead of a NaN.
    EXPECT_EQ(SubmergedArea(circle, up, NAN, c), 0.0f);

    const float square[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    float out[8][2];
    const float n[2] = {1.0f, 0.0f};
    // Points with n·p ≤ d are kept: d = 1 keeps x ≤ 1, which is 4 vertices with the cut at x = 1;
    // d = -1 keeps nothing; and d = 3 keeps the whole square.
    EXPECT_EQ(ClipHalfplane(square, 4, n, 1.0f, out), 4);
    EXPECT_EQ(out[1][0], 1.0f);
    EXPECT_EQ(ClipHalfplane(square, 4, n, -1.0f, out), 0);
    EXPECT_EQ(ClipHalfplane(square, 4, n, 3.0f, out), 4);
    const float diagonal[2] = {0.70710678f, 0.70710678f};
    // Only (0, 0) has a dot product of 0.5 or less, so the kept part is the triangle at that
    // corner.
    EXPECT_EQ(ClipHalfplane(square, 4, diagonal, 0.5f, out), 3) << "one corner cut off";
}

// Effector fields set by code to values no scene can carry: nothing crashes
// or hangs, and a body pushed to a non-finite pose is reported once.
TEST_F(ForceEffectorTest, NonFiniteAndNegativeSettingsDoNotBreakTheStep) {
    // Each bad value is written into every effector field below in turn, on a freshly cleared
    // world.
    const float bad[] = {NAN, INFINITY, -INFINITY, -5.0f, 1e38f};
    for (float v : bad) {
        SCOPED_TRACE(v);
        World_Clear(&app);
        Physics2D_ClearWorld(&app);
        AreaEffector2D* a = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 0.0f, 0.0f, 10.0f, 10.0f);
        a->drag = a->angular_drag = a->force_variation = v;
        a->force_angle = v;
        PointEffector2D* p = Effector<PointEffector2D>(KST_TYPE_POINT_EFFECTOR2D, 0.0f, 0.0f, 10.0f, 10.0f);
        p->distance_scale = p->drag = v;
        p->force_mode = 2;
        p->force_magnitude = 1.0f;
        BuoyancyEffector2D* b = Effector<BuoyancyEffector2D>(KST_TYPE_BUOYANCY_EFFECTOR2D, 0.0f, 0.0f, 10.0f, 10.0f);
        b->density = b->linear_drag = b->angular_drag = b->surface_level = b->flow_angle = v;
        // A degenerate effector shape: a box of no size.
        AreaEffector2D* flat = Effector<AreaEffector2D>(KST_TYPE_AREA_EFFECTOR2D, 1.0f, 1.0f, 0.0f, 0.0f);
        // Even the zero-size effector has a force, so it reaches the force code.
        flat->force_magnitude = 1.0f;
        const Entity body = Body(1.0f, 1.0f);
        SceneBody(&app, body)->gravity_scale = 1.0f;
        SceneCircle(&app, -1.0f, -1.0f, 0.3f, RIGIDBODY2D_DYNAMIC);
        TakeLog();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 30; i++) Physics2D_Tick(&app);
        const std::string err = testing::internal::GetCapturedStderr();
        size_t warnings = 0;
        // This counts each occurrence of the warning text in the captured stderr.
        for (size_t at = err.find("konumu gecersiz"); at != std::string::npos; at = err.find("konumu gecersiz", at + 1))
            warnings++;
        EXPECT_LE(warnings, 2u) << "each body at most once";
        const Rigidbody2D& r = R(body);
        // Negative and non-finite drag settings must never leave a negative or NaN drag on the
        // body.
        EXPECT_GE(r.effector_linear_drag, 0.0f) << "drags are never negative";
        EXPECT_FALSE(std::isnan(r.effector_linear_drag));
    }
}

}  // namespace
