// Particle collision against a real 2D physics world and planes: pushing out
// of overlaps, one-way shapes, the bounce and dampen response, lifetime loss,
// voxel mode, collision events and forces on bodies.
#include "interact_fixture.h"

#include <cmath>

namespace {

// Adds nothing to InteractTest; it groups the collision tests under one name.
class CollisionTest : public InteractTest {};

TEST_F(CollisionTest, AnOverlapIsPushedOutUnlessTheShapeIsOneWay) {
    for (int one_way = 0; one_way < 2; one_way++) {
        SCOPED_TRACE(one_way);
        // The expectations below show that this box's top is at y = 0.5; the world is cleared at
        // the end of each pass.
        const Entity floor = SceneBox(&app, 0, 0, 20, 1, STATIC_SHAPE);
        if (one_way) {
            // Marking the collider as used by an effector and adding a PlatformEffector2D turns
            // the floor into a one-way shape.
            static_cast<BoxCollider2D*>(Component_Get(&app, floor, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
            Component_Add(&app, floor, KST_TYPE_PLATFORM_EFFECTOR2D);
        }
        const Entity e = Quiet();
        PS(e)->collision_enabled = 1;
        Ready();
        // Both particles start inside the floor. The second has size 0.2, so its radius of 0.1 is
        // added: 0.5 + 0.1 + 1e-4.
        Place(e, {Particle(0, 0.4f, 0, 0), Particle(3, 0.3f, 0, 0, 0.2f)});
        Frame(0.1f);
        const auto p = Particles(e);
        ASSERT_EQ(p.size(), 2u);
        if (one_way) {
            EXPECT_FLOAT_EQ(p[0].position[1], 0.4f) << "a one-way shape lets an overlap pass";
        } else {
            EXPECT_NEAR(p[0].position[1], 0.5f + 1e-4f, 1e-6f) << "out by the overlap plus 1e-4";
            EXPECT_NEAR(p[1].position[1], 0.5f + 0.1f + 1e-4f, 1e-6f) << "a particle's radius counts";
        }
        World_Clear(&app);
    }
}

TEST_F(CollisionTest, BounceAndDampenShapeTheResponse) {
    struct Case {
        float bounce, dampen, vx, vy;
        const char* what;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f, "slides along the surface"},
        {1.0f, 0.0f, 1.0f, 10.0f, "reflects the normal part"},
        {0.5f, 0.0f, 1.0f, 5.0f, "half a bounce"},
        {1.0f, 1.0f, 0.0f, 0.0f, "takes the velocity of a still surface"},
        {1.0f, 2.0f, 0.0f, 0.0f, "dampen above 1 acts as 1"},
        {1.0f, -1.0f, 1.0f, 10.0f, "a negative dampen acts as 0"},
    };
    // One floor serves every case; each case destroys its own system afterwards.
    const Entity floor = SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    (void)floor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->collision_enabled = 1;
        ps->collision_bounce = MinMaxCurve_Constant(c.bounce);
        ps->collision_dampen = MinMaxCurve_Constant(c.dampen);
        Ready();
        // The particle starts at y 1 moving (1, -10), so it reaches the floor within the 0.1 s
        // step. A bounce of 1 flips vy to 10 and a bounce of 0.5 gives 5; a dampen of 1 takes the
        // still floor's (0, 0); a dampen of 2 clamps to 1 and one of -1 clamps to 0.
        Place(e, {Particle(0, 1.0f, 1, -10)});
        Frame(0.1f);
        const auto p = Particles(e);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(p[0].velocity[0], c.vx, 1e-4f);
        EXPECT_NEAR(p[0].velocity[1], c.vy, 1e-4f);
        EXPECT_GE(p[0].position[1], 0.5f) << "never ends inside the floor";
        Entity_Destroy(&app, e);
    }
}

TEST_F(CollisionTest, TheSurfaceVelocityOfAMovingBodyIsTaken) {
    const Entity body = SceneBox(&app, 0, 0, 40, 1, RIGIDBODY2D_KINEMATIC);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->collision_enabled = 1;
    ps->collision_dampen = MinMaxCurve_Constant(1.0f);
    Ready();
    SceneBody(&app, body)->velocity[0] = 3.0f;
    Ready();  // the snapshot copies the body's velocity
    Place(e, {Particle(0, 1.0f, 0, -10)});
    Frame(0.1f);
    const auto p = Particles(e);
    ASSERT_EQ(p.size(), 1u);
    // With a dampen of 1 the particle takes the body's surface velocity of (3, 0).
    EXPECT_NEAR(p[0].velocity[0], 3.0f, 1e-3f);
    EXPECT_NEAR(p[0].velocity[1], 0.0f, 1e-3f);
}

TEST_F(CollisionTest, HalfTheLifetimeLostPerHitRemovesAfterTheSecondHit) {
    SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->collision_enabled = 1;
    ps->collision_lifetime_loss = MinMaxCurve_Constant(0.5f);
    ps->gravity_modifier = MinMaxCurve_Constant(1.0f);
    Ready();
    // Starting 0.1 above the floor at -10, it hits within the first 0.05 s step; gravity keeps it
    // pressed down, so the next step collides again and the second half of its life is lost.
    Place(e, {Particle(0, 0.6f, 0, -10)});
    Frame(0.05f);
    ASSERT_EQ(ParticleSystem_ParticleCount(&app, e), 1) << "one hit: half the life is left";
    Frame(0.05f);
    EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), 0) << "the second colliding step ends it";
}

TEST_F(CollisionTest, KillSpeedsRemoveCollidingParticles) {
    SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    struct Case {
        float min_kill, max_kill;
        int kept;
    } cases[] = {{0.0f, 10000.0f, 1}, {5.0f, 10000.0f, 0}, {0.0f, 0.0f, 0}, {0.0f, 20.0f, 1}};
    for (const Case& c : cases) {
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->collision_enabled = 1;
        ps->collision_min_kill_speed = c.min_kill;
        ps->collision_max_kill_speed = c.max_kill;
        Ready();
        // The cases imply the speed after the response is tested: 1 is below a minimum of 5 and
        // above a maximum of 0, so both of those cases remove it, while the ranges 0 to 10000 and
        // 0 to 20 keep it.
        Place(e, {Particle(0, 1.0f, 1, -10)});  // slides on at speed 1
        Frame(0.1f);
        EXPECT_EQ(ParticleSystem_ParticleCount(&app, e), c.kept) << c.min_kill << " " << c.max_kill;
        Entity_Destroy(&app, e);
    }
}

TEST_F(CollisionTest, VoxelModeIgnoresMovingShapes) {
    struct Case {
        int quality;
        int dynamic;
        bool hit;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}, {2, 1, false}};
    const Entity body = SceneBox(&app, 0, 0, 40, 1, RIGIDBODY2D_KINEMATIC);
    (void)body;
    for (const Case& c : cases) {
        // Traces as quality times ten plus the dynamic flag, for example 21.
        SCOPED_TRACE(c.quality * 10 + c.dynamic);
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->collision_enabled = 1;
        ps->collision_quality = c.quality;
        ps->collision_enable_dynamic = uint8_t(c.dynamic);
        Ready();
        Place(e, {Particle(0, 1.0f, 0, -10)});
        Frame(0.1f);
        const auto p = Particles(e);
        ASSERT_EQ(p.size(), 1u);
        // Without a hit the particle falls from 1 to 0 in the step; with one it rests at 0.5.
        EXPECT_EQ(p[0].position[1] > 0.4f, c.hit);
        Entity_Destroy(&app, e);
    }
}

TEST_F(CollisionTest, VoxelModeCollidesWithStaticShapesAndCachesThem) {
    SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    SceneCircle(&app, 5, 3, 1, STATIC_SHAPE);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->collision_enabled = 1;
    ps->collision_quality = 1;
    ps->collision_bounce = MinMaxCurve_Constant(1.0f);
    Ready();
    // The second particle lands on the circle's top at y 4 after 0.05 s, and the bounce of 1 sends
    // it up at 10 for the remaining 0.05 s: 4 + 1e-4 + 0.5.
    Place(e, {Particle(0, 1.0f, 0, -10), Particle(5, 4.5f, 0, -10)});
    Frame(0.1f);
    const auto p = Particles(e);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].velocity[1], 10.0f, 1e-4f);
    EXPECT_NEAR(p[1].velocity[1], 10.0f, 1e-4f) << "the top of the circle";
    EXPECT_NEAR(p[1].position[1], 4.0f + 1e-4f + 10.0f * 0.05f, 1e-3f);
    EXPECT_GT(Sim(e)->voxel_count, 0);
    const int32_t cached = Sim(e)->voxel_count;
    // A step short enough to need the same voxels again.
    Frame(0.0001f);
    EXPECT_EQ(Sim(e)->voxel_count, cached) << "the same voxels come from the cache";
}

TEST_F(CollisionTest, PlanesReflectWithoutAPhysicsWorld) {
    const Entity plane = Entity_Create(&app);
    static_cast<Transform*>(Component_Add(&app, plane, KST_TYPE_TRANSFORM))->position[1] = -2.0f;
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->collision_enabled = 1;
    ps->collision_type = 0;
    ps->collision_plane_count = 1;
    ps->collision_planes[0] = plane;
    ps->collision_bounce = MinMaxCurve_Constant(1.0f);
    ps->collision_send_messages = 1;
    // There is no physics world, so no Ready is called; this frame sets up the system before the
    // particles are placed.
    Frame();
    // The first particle crosses the plane at y -2 halfway through the step and rises for the
    // other 0.05 s, ending at -2 + 1e-4 + 0.5. The second starts below the plane and keeps
    // falling.
    Place(e, {Particle(0, -1.5f, 0, -10), Particle(3, -2.5f, 0, -10)});
    Frame(0.1f);
    const auto p = Particles(e);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NEAR(p[0].velocity[1], 10.0f, 1e-4f);
    EXPECT_NEAR(p[0].position[1], -2.0f + 1e-4f + 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(p[1].velocity[1], -10.0f) << "behind the plane: no collision";
    ParticleCollisionEvent events[4];
    ASSERT_EQ(ParticleSystem_GetCollisionEvents(&app, e, 0, events, 4), 1);
    // EXPECT_EQ takes its arguments by reference, which a packed member cannot bind to, so the
    // value is copied out first.
    const Entity collider = events[0].collider;  // the record is packed
    EXPECT_EQ(collider, plane);
    EXPECT_FLOAT_EQ(events[0].velocity[1], -10.0f) << "the velocity before the response";
}

TEST_F(CollisionTest, OneEventPerColliderSystemAndUpdate) {
    Listen("ParticleCollision");
    const Entity left = SceneBox(&app, -10, 0, 10, 1, STATIC_SHAPE);
    const Entity right = SceneBox(&app, 10, 0, 10, 1, STATIC_SHAPE);
    const Entity e = Quiet();
    PS(e)->collision_enabled = 1;
    PS(e)->collision_send_messages = 1;
    Ready();
    // Events raised while setting up are dispatched and dropped, so only this step's events are
    // counted.
    Event_Dispatch(&app);
    events.clear();
    // Three particles fall on the left box and one on the right box.
    Place(e, {Particle(-10, 1, 0, -10), Particle(-11, 1, 0, -10), Particle(10, 1, 0, -10), Particle(-9, 1, 0, -10)});
    Frame(0.1f);
    // A collider of 0 counts events from every collider: 4 in all, 3 of them from the left box.
    EXPECT_EQ(ParticleSystem_GetCollisionEvents(&app, e, 0, nullptr, 0), 4);
    EXPECT_EQ(ParticleSystem_GetCollisionEvents(&app, e, left, nullptr, 0), 3);
    Event_Dispatch(&app);
    // The four hits become two messages, one per collider. Each payload holds the system and then
    // the collider.
    ASSERT_EQ(events.size(), 2u);
    Entity payload[2];
    memcpy(payload, events[0].second.data(), sizeof payload);
    EXPECT_EQ(payload[0], e);
    EXPECT_EQ(payload[1], left);
    memcpy(payload, events[1].second.data(), sizeof payload);
    EXPECT_EQ(payload[1], right);
}

TEST_F(CollisionTest, ADynamicBodyIsPushedByTheRecordedForce) {
    const Entity body = SceneBox(&app, 0, 0, 40, 1, RIGIDBODY2D_DYNAMIC);
    const Entity e = Quiet();
    ParticleSystem* ps = PS(e);
    ps->collision_enabled = 1;
    ps->collision_collider_force = 2.0f;
    ps->collision_force_by_angle = 1;
    ps->collision_force_by_speed = 1;
    ps->collision_force_by_size = 0;
    Ready();
    Rigidbody2D* rb = SceneBody(&app, body);
    // The force is cleared after Ready, so only the particles' force remains to be measured.
    rb->force[0] = rb->force[1] = 0.0f;
    Place(e, {Particle(0, 1.0f, 0, -10), Particle(3, 1.0f, 0, -10)});
    Frame(0.1f);
    // 2 x (head-on: 1) x speed 10 per particle, straight down
    EXPECT_NEAR(rb->force[0], 0.0f, 1e-4f);
    EXPECT_NEAR(rb->force[1], -40.0f, 1e-3f);
    EXPECT_EQ(Sim(e)->body_force_count, 0) << "the forces were handed over";
}

TEST_F(CollisionTest, ShapesOfEveryKindAreHitOnTheirSurface) {
    struct Case {
        const char* what;
        // The values come from the shapes placed in the loop: a circle of radius 1 centered at
        // height 1, a chain at height 1, a polygon up to 1.5, and a chain of zero length.
        float top;  // the height at x = 0 a falling particle lands on
    } cases[] = {{"circle", 2.0f}, {"segment", 1.0f}, {"polygon", 1.5f}, {"degenerate segment", 0.0f}};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(cases[k].what);
        if (k == 0) SceneCircle(&app, 0, 1, 1, STATIC_SHAPE);
        if (k == 1) SceneChain(&app, {-5, 1, 5, 1}, STATIC_SHAPE);
        if (k == 2) ScenePolygon(&app, {-1, 0, 1, 0, 1, 1.5f, -1, 1.5f}, STATIC_SHAPE);
        if (k == 3) SceneChain(&app, {0, 0, 0, 0}, STATIC_SHAPE);
        const Entity e = Quiet();
        PS(e)->collision_enabled = 1;
        Ready();
        // At -40 for 0.1 s, a particle that hits nothing falls from 3 to -1.
        Place(e, {Particle(0, 3.0f, 0, -40)});
        Frame(0.1f);
        const auto p = Particles(e);
        ASSERT_EQ(p.size(), 1u);
        if (k == 3) {
            EXPECT_LE(p[0].position[1], 0.0f) << "an edge of no length makes no shape to stop on";
        } else {
            EXPECT_NEAR(p[0].position[1], cases[k].top + 1e-4f, 1e-3f);
        }
        World_Clear(&app);
    }
}

TEST_F(CollisionTest, ManyShapesGoThroughTheGridWithTheSameResult) {
    // 40 small boxes (a grid is built above 16) against every shape tested
    std::vector<ParticleRecord> drops;
    for (int k = 0; k < 40; k++) {
        SceneBox(&app, float(k) * 2.0f, 0, 1, 1, STATIC_SHAPE);
        drops.push_back(Particle(float(k) * 2.0f + 0.25f, 1.0f, 0, -10));
        // Each box is 1 wide, centered on 2k, so 2k + 0.25 lies over a box and 2k + 1 over the gap
        // up to the next one.
        drops.push_back(Particle(float(k) * 2.0f + 1.0f, 1.0f, 0, -10));  // between boxes: falls through
    }
    const Entity e = Quiet();
    PS(e)->collision_enabled = 1;
    Ready();
    Place(e, drops);
    Frame(0.1f);
    EXPECT_GT(Sim(e)->grid_cols, 0);
    const auto p = Particles(e);
    ASSERT_EQ(p.size(), drops.size());
    for (size_t k = 0; k < p.size(); k++) {
        if (k % 2 == 0)
            EXPECT_NEAR(p[k].position[1], 0.5f + 1e-4f, 1e-4f) << k;
        else
            EXPECT_NEAR(p[k].position[1], 0.0f, 1e-4f) << k;
    }
}

TEST_F(CollisionTest, MaxShapesLimitsWhatIsConsidered) {
    SceneBox(&app, 0, 0, 1, 1, STATIC_SHAPE);
    SceneBox(&app, 3, 0, 1, 1, STATIC_SHAPE);
    for (int32_t limit : {0, -5, 1, 2}) {
        const Entity e = Quiet();
        PS(e)->collision_enabled = 1;
        PS(e)->collision_max_shapes = limit;
        Ready();
        Place(e, {Particle(0, 1, 0, -10), Particle(3, 1, 0, -10)});
        Frame(0.1f);
        // A limit of 0 or -5 still considers one shape, like a limit of 1; only a limit of 2
        // considers both boxes.
        EXPECT_EQ(Sim(e)->collision_shape_count, limit == 2 ? 2 : 1) << limit;
        Entity_Destroy(&app, e);
    }
}

TEST_F(CollisionTest, OneSystemOnTheMainThreadMatchesEightOnWorkers) {
    // Builds the same world and systems, runs 60 updates with or without workers, collects each
    // system's positions, then clears the world and shuts the jobs down, so each run starts fresh.
    auto run = [&](int systems, int workers) {
        if (workers) StartJobs(workers);
        SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
        SceneCircle(&app, 2, 2, 0.5f, STATIC_SHAPE);
        std::vector<Entity> list;
        for (int k = 0; k < systems; k++) {
            const Entity e = MakeSystem(0, 4);
            ParticleSystem* ps = PS(e);
            ps->collision_enabled = 1;
            ps->collision_type = 1;
            ps->collision_bounce = MinMaxCurve_Constant(0.7f);
            ps->gravity_modifier = MinMaxCurve_Constant(1.0f);
            ps->simulation_space = 1;
            ps->rate_over_time = MinMaxCurve_Constant(50.0f);
            list.push_back(e);
        }
        for (int f = 0; f < 60; f++) World_Update(&app);
        std::vector<std::vector<float>> out;
        for (Entity e : list) {
            std::vector<float> values;
            for (const ParticleRecord& r : Particles(e)) values.insert(values.end(), {r.position[0], r.position[1]});
            out.push_back(values);
        }
        World_Clear(&app);
        Job_Shutdown(&app);
        return out;
    };
    const auto single = run(1, 0);
    ASSERT_FALSE(single[0].empty());
    const auto parallel = run(8, 2);
    // Each of the eight systems on workers must match the single main-thread system exactly,
    // position for position.
    for (const auto& system : parallel) EXPECT_EQ(system, single[0]);
}

}  // namespace

namespace {

TEST_F(CollisionTest, BadValuesNeitherCrashNorHang) {
    SceneBox(&app, 0, 0, 40, 1, STATIC_SHAPE);
    // an octagon: a polygon of the most points a snapshot holds
    std::vector<float> octagon;
    // Eight points a quarter turn of pi/4 apart on a unit circle around (6, 2), so the top vertex
    // is at (6, 3).
    for (int k = 0; k < 8; k++)
        octagon.insert(octagon.end(), {6.0f + cosf(float(k) * 0.785398f), 2.0f + sinf(float(k) * 0.785398f)});
    ScenePolygon(&app, octagon, STATIC_SHAPE);
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        const Entity e = Quiet();
        ParticleSystem* ps = PS(e);
        ps->collision_enabled = 1;
        ps->collision_quality = quality;
        ps->collision_voxel_size = 0.0f;  // acts as 0.01
        ps->max_particles = 200000;
        Ready();
        // The first four particles have NaN or infinite positions and velocities, plus a particle
        // that lands on the octagon's top; from index 4 on, all lie in one voxel over the floor.
        std::vector<ParticleRecord> crowd(200000, Particle(0.003f, 0.6f, 0, -10));  // all in one voxel
        crowd[0] = Particle(1, 1, NAN, NAN);
        crowd[1] = Particle(NAN, 1, 0, -10);
        crowd[2] = Particle(6, 3.3f, 0, -10);
        crowd[3] = Particle(3e9f, -1e30f, INFINITY, -10);
        Place(e, crowd);
        Frame(0.05f);
        const auto p = Particles(e);
        ASSERT_EQ(p.size(), crowd.size());
        if (quality == 0) {  // tiny voxels spend the step's budget of new voxels on the first paths
            EXPECT_NEAR(p[2].position[1], 3.0f + 1e-4f, 1e-3f) << "the octagon's top";
            EXPECT_NEAR(p[4].position[1], 0.5f + 1e-4f, 1e-4f);
        }
        Entity_Destroy(&app, e);
    }
}

}  // namespace
