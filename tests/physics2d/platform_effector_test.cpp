// One-way platforms and conveyor surfaces: passing from below, landing from
// above, the pass-through depth, solid arcs and masks, grouped decisions,
// continuous collision and the surface drive.

#include <cmath>

#include "contact_scene.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/rigid_step.h"
#include "physics_events.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Adds scene builders for one platform and one falling or rising body on top of the shared
// fixture.
class PlatformTest : public PhysicsTest {
protected:
    // Each tick steps the physics and then dispatches the queued events, so listeners see every
    // step's callbacks before the next one.
    void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
    }
    // A static 4 x 0.2 box at the origin used by a default platform effector.
    PlatformEffector2D* Platform(Entity* out = nullptr, float thickness = 0.2f) {
        // The collider must be marked used_by_effector, or ApplyPlatform leaves the shape without
        // platform behaviour.
        const Entity e = SceneBox(&app, 0.0f, 0.0f, 4.0f, thickness, STATIC_SHAPE);
        static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
        if (out) *out = e;
        // Returns the effector with its default settings, so cases can change them before ticking.
        return static_cast<PlatformEffector2D*>(Component_Add(&app, e, KST_TYPE_PLATFORM_EFFECTOR2D));
    }
    Entity Ball(float y, float vy, float gravity = 1.0f) {
        // A circle of radius 0.25 at x = 0, right above or below the platform's centre.
        const Entity e = SceneCircle(&app, 0.0f, y, 0.25f, RIGIDBODY2D_DYNAMIC);
        Rigidbody2D* r = SceneBody(&app, e);
        r->velocity[1] = vy;
        // Cases that need a constant speed pass 0 here.
        r->gravity_scale = gravity;
        return e;
    }
    // Reads the rigid body's position.
    float Y(Entity e) { return SceneBody(&app, e)->position[1]; }
};

TEST_F(PlatformTest, ABodyFromBelowPassesADefaultPlatformAndLandsOnIt) {
    Platform();
    // Starts with its top 0.75 below the platform and moving up at 8.
    const Entity ball = Ball(-1.0f, 8.0f);
    // The peak over the run shows the ball rose above the platform before falling back.
    float highest = -10.0f;
    for (int i = 0; i < 240; i++) {
        Tick();
        highest = std::max(highest, Y(ball));
    }
    EXPECT_GT(highest, 1.5f) << "it went through from below";
    // Rest height is the platform's top at 0.1 plus the radius of 0.25.
    EXPECT_NEAR(Y(ball), 0.1f + 0.25f, 0.02f) << "and rests on top";
    EXPECT_NEAR(SceneBody(&app, ball)->velocity[1], 0.0f, 0.05f);
}

TEST_F(PlatformTest, ABodyAlreadyDeeperThanTheSlopPassesEvenFromAbove) {
    const struct {
        float depth;
        bool falls;
    } cases[] = {{0.05f, true}, {0.003f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // Each case starts from an empty world.
        World_Clear(&app);
        Platform();
        // A resting centre of 0.35 minus the depth: 0.30 for the first case.
        const Entity ball = Ball(0.1f + 0.25f - c.depth, 0.0f);
        Tick(60);
        if (c.falls)
            EXPECT_LT(Y(ball), -1.0f);
        else
            EXPECT_NEAR(Y(ball), 0.35f, 0.02f);
    }
}

TEST_F(PlatformTest, AFullArcOrAMaskWithoutTheLayerMakesThePlatformSolidFromBelow) {
    const struct {
        const char* name;
        float arc;
        uint8_t use_mask;
        uint32_t mask;
        bool passes;
    } cases[] = {
        {"default", 180.0f, 0, 0xFFFFFFFFu, true},
        {"arc 360", 360.0f, 0, 0xFFFFFFFFu, false},
        {"arc 500", 500.0f, 0, 0xFFFFFFFFu, false},
        {"mask with layer 0", 180.0f, 1, 1u, true},
        {"mask without layer 0", 180.0f, 1, 2u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World_Clear(&app);
        PlatformEffector2D* p = Platform();
        p->surface_arc = c.arc;
        p->use_collider_mask = c.use_mask;
        p->collider_mask = c.mask;
        // No gravity, so the ball moves up at a steady 5. A blocked ball stays near -0.35, which
        // is the underside at -0.1 minus the radius.
        const Entity ball = Ball(-1.0f, 5.0f, 0.0f);
        Tick(60);
        if (c.passes)
            EXPECT_GT(Y(ball), 1.0f);
        else
            EXPECT_LT(Y(ball), -0.3f);
    }
}

// A body resting on a grouped platform gains a second box that touches the
// platform from below: the new contact passes, and with grouping the resting
// one passes with it and reports its exit.
TEST_F(PlatformTest, GroupedContactsOfOneBodyAndOnePlatformShapePassTogether) {
    // Runs once grouped and once not, with the same scene.
    for (int grouped : {1, 0}) {
        SCOPED_TRACE(grouped);
        World_Clear(&app);
        // Also clears the physics world, so no contact from the previous pass carries over.
        Physics2D_ClearWorld(&app);
        PhysicsEventLog log;
        // Listens to every event so that the exit of the resting contact can be counted.
        log.ListenToAll(&app);
        Entity platform = 0;
        Platform(&platform)->use_one_way_grouping = uint8_t(grouped);
        // A 1 x 0.4 box centred at 0.3 has its bottom at 0.1, resting on the platform's top.
        const Entity body = SceneBox(&app, 0.0f, 0.3f, 1.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, body)->gravity_scale = 1.0f;
        Tick(10);
        ASSERT_NEAR(Y(body), 0.3f, 0.02f);
        // Only the events after the second collider is added are checked.
        log.Clear();
        BoxCollider2D* lower = static_cast<BoxCollider2D*>(Component_Add(&app, body, KST_TYPE_BOX_COLLIDER2D));
        lower->size[0] = 1.0f;
        lower->size[1] = 0.4f;
        // Centre at 0.3 - 0.6 = -0.3, so this collider spans -0.5 to -0.1.
        lower->offset[1] = -0.6f;  // its top touches the platform's underside
        Tick();
        const auto contacts = ContactsBetween(&app, body, platform);
        ASSERT_EQ(contacts.size(), 2u);
        // Grouped, both contacts are disabled; ungrouped, only the one from below is.
        EXPECT_EQ(contacts[0]->disabled + contacts[1]->disabled, grouped ? 2 : 1);
        if (grouped) {
            ASSERT_EQ(log.collisions[0].size(), 2u) << "the resting contact was touching";
            EXPECT_TRUE(log.collisions[1].empty());
            Tick(30);
            EXPECT_LT(Y(body), 0.0f) << "the body falls through";
        } else {
            EXPECT_TRUE(log.collisions[0].empty());
            Tick(30);
            // Ungrouped, the resting contact still holds the body up.
            EXPECT_NEAR(Y(body), 0.3f, 0.05f);
        }
        log.Stop();
    }
}

// A body standing on one box of a grouped platform and touching its other
// box from below: the two shapes are grouped apart, so only the contact
// from below passes.
TEST_F(PlatformTest, ContactsWithAnotherShapeOfTheSamePlatformAreGroupedApart) {
    Entity platform = 0;
    Platform(&platform)->use_one_way_grouping = 1;
    // A second collider on the same platform entity, spanning 1.1 to 1.3 in height.
    BoxCollider2D* upper = static_cast<BoxCollider2D*>(Component_Add(&app, platform, KST_TYPE_BOX_COLLIDER2D));
    upper->size[0] = 4.0f;
    upper->size[1] = 0.2f;
    upper->offset[1] = 1.2f;  // underside at 1.1
    upper->used_by_effector = 1;
    // A 1 x 1 box at 0.6 spans 0.1 to 1.1: it stands on the lower box's top and touches the upper
    // box's underside.
    const Entity body = SceneBox(&app, 0.0f, 0.6f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, body)->gravity_scale = 1.0f;
    Tick();
    const auto contacts = ContactsBetween(&app, body, platform);
    ASSERT_EQ(contacts.size(), 2u);
    // Only the contact with the upper box, which is touched from below, is disabled.
    EXPECT_EQ(contacts[0]->disabled + contacts[1]->disabled, 1);
    Tick(30);
    EXPECT_NEAR(Y(body), 0.6f, 0.02f) << "it still stands on the lower box";
}

TEST_F(PlatformTest, SideContactsLoseFrictionAndBounceUnlessThePlatformKeepsThem) {
    const struct {
        const char* name;
        float x, y;
        uint8_t side_friction, side_bounce;
        float friction;
    } cases[] = {
        {"side", 1.5f, 0.0f, 0, 0, 0.0f},
        {"side with side friction", 1.5f, 0.0f, 1, 0, 0.4f},
        {"top", 0.0f, 1.5f, 0, 0, 0.4f},
    };
    // One material with bounciness 0.5 is made for all the cases.
    const int material = PhysicsMaterial2D_Create(&app);
    PhysicsMaterial2D_Get(&app, material)->bounciness = 0.5f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World_Clear(&app);
        Entity platform = 0;
        PlatformEffector2D* p = Platform(&platform, 0.2f);
        p->surface_arc = 360.0f;  // solid all round, so that side contacts are solved
        p->use_side_friction = c.side_friction;
        p->use_side_bounce = c.side_bounce;
        BoxCollider2D* wall = static_cast<BoxCollider2D*>(Component_Get(&app, platform, KST_TYPE_BOX_COLLIDER2D));
        // Resized from the 4 x 0.2 default to 2 x 2, spanning -1 to 1, so a 1 x 1 box at 1.5
        // touches a side or the top.
        wall->size[0] = wall->size[1] = 2.0f;
        wall->material = uint32_t(material);
        const Entity body = SceneBox(&app, c.x, c.y, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
        Tick();
        const auto contacts = ContactsBetween(&app, body, platform);
        ASSERT_EQ(contacts.size(), 1u);
        ASSERT_GT(contacts[0]->point_count, 0);
        EXPECT_EQ(contacts[0]->disabled, 0);
        // 0.4 is the expected friction when it is kept; side contacts drop to 0 unless
        // use_side_friction is set.
        EXPECT_NEAR(contacts[0]->friction, c.friction, 1e-6f);
        EXPECT_EQ(contacts[0]->restitution, c.y > 0.0f ? 0.5f : 0.0f) << "bounce only on top";
    }
}

TEST_F(PlatformTest, AFastContinuousBodyPassesUpwardsAndStopsDownwards) {
    for (float direction : {1.0f, -1.0f}) {
        SCOPED_TRACE(direction);
        World_Clear(&app);
        Platform(nullptr, 0.05f);
        // Starts 3 below the platform when moving up, and 3 above it when moving down.
        const Entity e = SceneCircle(&app, 0.0f, -3.0f * direction, 0.1f, RIGIDBODY2D_DYNAMIC);
        Rigidbody2D* r = SceneBody(&app, e);
        // Continuous detection is needed because each step of 1.5 is far wider than the 0.05
        // platform.
        r->collision_detection = 1;
        r->velocity[1] = 90.0f * direction;  // 1.5 units per tick
        // Going up, six steps carry the ball from -3 to about 6.
        Tick(6);
        if (direction > 0)
            EXPECT_GT(Y(e), 3.0f);
        else
            EXPECT_NEAR(Y(e), 0.025f + 0.1f, 0.03f);
    }
}

TEST_F(PlatformTest, AConveyorDrivesItsBeltSpeedAndItsContactsGoToTheOverflowSet) {
    // A 40-long belt, so the box stays on it for the whole run.
    const Entity belt = SceneBox(&app, 0.0f, 0.0f, 40.0f, 0.2f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, belt, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    SurfaceEffector2D* s = static_cast<SurfaceEffector2D*>(Component_Add(&app, belt, KST_TYPE_SURFACE_EFFECTOR2D));
    s->speed = 2.0f;
    const Entity box = SceneBox(&app, -10.0f, 0.6f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->gravity_scale = 1.0f;
    Tick(150);
    // After 150 ticks the box moves at the belt's speed of 2.
    EXPECT_NEAR(SceneBody(&app, box)->velocity[0], 2.0f, 0.05f);
    // The step state holds the contact table and the solver rows built from it.
    const RigidStepState* step = app.physics2d->step;
    const auto contacts = ContactsBetween(&app, box, belt);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]->surface_driven, 1);
    EXPECT_EQ(contacts[0]->friction, 0.0f) << "neither friction nor contact force: no friction, no bound";
    EXPECT_EQ(contacts[0]->surface_mode, 0);
    // Pointer difference gives the contact's row in the table, and that row is shared with
    // contact_infos.
    const int32_t index = int32_t(contacts[0] - step->contact_table.contacts);
    EXPECT_EQ(step->contact_infos[index].surface_driven, 1);
    int found = 0;
    // Scans every solver row for the one built from this contact.
    for (int32_t r = 0; r < step->constraint_count; r++) {
        if (step->contact_refs[r].contact != index) continue;
        found++;
        // After colouring a row holds its place in colour order; the overflow set comes last.
        EXPECT_GE(step->contact_refs[r].color, step->contact_colour_start[kOverflowColour])
            << "solved alone, in the overflow set";
    }
    EXPECT_EQ(found, 1);
}

TEST_F(PlatformTest, ASurfaceWithDefaultSpeedHoldsTheBodyStillAlongIt) {
    const Entity belt = SceneBox(&app, 0.0f, 0.0f, 40.0f, 0.2f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, belt, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    Component_Add(&app, belt, KST_TYPE_SURFACE_EFFECTOR2D);
    // A default surface effector; the box starts sliding at 3 along it.
    const Entity box = SceneBox(&app, 0.0f, 0.6f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Rigidbody2D* r = SceneBody(&app, box);
    r->gravity_scale = 1.0f;
    r->velocity[0] = 3.0f;
    Tick(120);
    // The default speed drives the box to rest along the belt.
    EXPECT_NEAR(r->velocity[0], 0.0f, 0.05f);
}

// The settings copied onto a shape record, with the clamps of the arcs.
TEST_F(PlatformTest, ApplyPlatformCopiesTheEffectorsWithTheirClamps) {
    const Entity e = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D));
    PlatformEffector2D* p = static_cast<PlatformEffector2D*>(Component_Add(&app, e, KST_TYPE_PLATFORM_EFFECTOR2D));
    SurfaceEffector2D* s = static_cast<SurfaceEffector2D*>(Component_Add(&app, e, KST_TYPE_SURFACE_EFFECTOR2D));
    // ApplyPlatform needs app.physics2d, which the first tick creates.
    Tick();  // makes the physics world
    ASSERT_NE(app.physics2d, nullptr);
    PhysicsShape2D shape{};
    shape.entity = e;
    shape.kind = SHAPE_BOX;
    shape.component = box;
    // Copies the collider flags ApplyPlatform reads from the shape record, then applies the
    // effectors to it.
    auto read = [&] {
        shape.used_by_effector = box->used_by_effector;
        shape.is_trigger = box->is_trigger;
        ApplyPlatform(&app, &shape);
    };
    read();
    EXPECT_EQ(shape.has_platform, 0) << "not used by effectors";
    // The reset values: a cosine of 2 is above any real cosine, and a mask of -1 has every bit
    // set.
    EXPECT_EQ(shape.platform_side_arc_cos, 2.0f);
    EXPECT_EQ(shape.platform_mask, -1);
    box->used_by_effector = 1;
    read();
    EXPECT_EQ(shape.has_platform, 1);
    EXPECT_EQ(shape.one_way, 1);
    // The default arc of 180 degrees gives cos(90 degrees) = 0.
    EXPECT_NEAR(shape.platform_arc_cos, 0.0f, 1e-6f);
    // The default side arc gives the cosine of half of one degree.
    EXPECT_NEAR(shape.platform_side_arc_cos, cosf(0.5f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_EQ(shape.has_surface, 1);
    EXPECT_NEAR(shape.surface_effector_force_scale, 0.1f, 1e-7f);
    EXPECT_EQ(app.physics2d->has_platforms, 1);
    EXPECT_EQ(app.physics2d->has_surface_effectors, 1);

    const struct {
        float arc, side, scale, variation;
        float arc_cos, side_cos, scale_out, variation_out;
    } cases[] = {
        {360.0f, 180.0f, 2.0f, 3.0f, -2.0f, 0.0f, 1.0f, 3.0f},
        {720.0f, 400.0f, -1.0f, -3.0f, -2.0f, 0.0f, 0.0f, 0.0f},
        {-90.0f, -5.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f},
        {NAN, NAN, NAN, NAN, 1.0f, 1.0f, 0.0f, 0.0f},
        {INFINITY, INFINITY, INFINITY, INFINITY, -2.0f, 0.0f, 1.0f, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arc);
        p->surface_arc = c.arc;
        p->side_arc = c.side;
        s->force_scale = c.scale;
        s->speed_variation = c.variation;
        read();
        EXPECT_NEAR(shape.platform_arc_cos, c.arc_cos, 1e-6f);
        EXPECT_NEAR(shape.platform_side_arc_cos, c.side_cos, 1e-6f);
        EXPECT_EQ(shape.surface_effector_force_scale, c.scale_out);
        EXPECT_EQ(shape.surface_speed_variation, c.variation_out);
    }
    // A trigger gets neither effector.
    box->is_trigger = 1;
    read();
    EXPECT_EQ(shape.has_platform, 0) << "triggers are not platforms";
    EXPECT_EQ(shape.has_surface, 0);
    box->is_trigger = 0;
    // Disabling only the platform effector keeps the surface one.
    Component_SetEnabled(&app, e, KST_TYPE_PLATFORM_EFFECTOR2D, 0);
    read();
    EXPECT_EQ(shape.has_platform, 0) << "a disabled effector leaves the reset values";
    EXPECT_EQ(shape.has_surface, 1);
}

TEST_F(PlatformTest, ChangingAStaticPlatformsSettingsRefreshesTheStatics) {
    PlatformEffector2D* p = Platform();
    Tick();
    // The version of the static shapes after the world is first built.
    const int32_t version = app.physics2d->statics_version;
    Tick();
    // A tick with no changes keeps the version.
    EXPECT_EQ(app.physics2d->statics_version, version);
    p->surface_arc = 360.0f;
    Tick();
    EXPECT_NE(app.physics2d->statics_version, version);
    // An arc of 360 reaches the static shape record as the full-circle value -2.
    EXPECT_EQ(app.physics2d->static_shapes[0].platform_arc_cos, -2.0f);
}

}  // namespace
