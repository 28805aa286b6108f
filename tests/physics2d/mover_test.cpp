// The character mover: landing, slopes, one-way platforms, turning, corners,
// surface carry and lifts; stepping profiles, chunks and the parallel gap
// share; teleports; the Rigidbody2D conflict warning; bad input.

#include <cmath>
#include <cstring>

#include "contact_scene.h"
#include "physics_events.h"
#include "core/events/events.h"
#include "core/time/time.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_internal.h"
#include "physics2d/mover/mover_bodies.h"
#include "physics2d/solver/contact_solver.h"
#include "physics_fixture.h"
#include "random_contact_world.h"
#include "world/world.h"

namespace {

// Length of one physics tick at 60 Hz; the expected displacements below are velocity times kDt for
// each tick.
const float kDt = 1.0f / 60.0f;

// Fixture that builds movers on top of the scene helpers. Components are fetched again through M
// and T after each step rather than kept, since the tests only hold entities between ticks.
class MoverTest : public PhysicsTest {
protected:
    // Each tick dispatches the event queue right after the physics step, so listeners see a tick's
    // collision events before the next tick runs.
    void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
    }
    // Profile 2 is the default. ProfilesStepOnTheirTicks shows that profile 5 steps once in 60
    // ticks and profile 0 never steps, and FrameMovers shows that profile 1 moves only in
    // Physics2D_Frame.
    Mover2D* AddMover(Entity e, int profile = 2) {
        Mover2D* m = static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D));
        m->profile = profile;
        return m;
    }
    // The collider is made as a static shape; adding the mover component is what makes the entity
    // a mover.
    Entity BoxMover(float x, float y, float w = 1.0f, float h = 1.0f, int profile = 2) {
        const Entity e = SceneBox(&app, x, y, w, h, STATIC_SHAPE);
        AddMover(e, profile);
        return e;
    }
    Entity CircleMover(float x, float y, float r, int profile = 2) {
        const Entity e = SceneCircle(&app, x, y, r, STATIC_SHAPE);
        AddMover(e, profile);
        return e;
    }
    Mover2D* M(Entity e) { return static_cast<Mover2D*>(Component_Get(&app, e, KST_TYPE_MOVER2D)); }
    Transform* T(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }
    // A wide static floor whose top is at y = 0.
    Entity Floor(float width = 40.0f) { return SceneBox(&app, 0.0f, -0.5f, width, 1.0f, STATIC_SHAPE); }
};

// The floor top is at y = 0, so a 1-unit box comes to rest with its centre at 0.5. The loop resets
// the velocity every tick because the mover zeroes the vertical part on landing.
TEST_F(MoverTest, FallingOntoFlatGroundStopsGroundedWithTheDownwardVelocityRemoved) {
    const Entity ground = Floor();
    const Entity e = BoxMover(0.0f, 2.0f);
    for (int i = 0; i < 30; i++) {
        M(e)->velocity[0] = 1.0f;
        M(e)->velocity[1] = -10.0f;  // game code's gravity
        Tick();
    }
    const Mover2D* m = M(e);
    EXPECT_EQ(m->grounded, 1);
    EXPECT_EQ(m->ground_entity, ground);
    EXPECT_NEAR(m->ground_normal[0], 0.0f, 1e-5f);
    EXPECT_NEAR(m->ground_normal[1], 1.0f, 1e-5f);
    EXPECT_EQ(m->velocity[1], 0.0f);
    EXPECT_EQ(m->velocity[0], 1.0f) << "the sideways part stays";
    // The lower bound of 0.5 checks that the box never ends inside the floor. A gap of up to 0.02
    // above it is accepted.
    EXPECT_NEAR(m->position[1], 0.5f, 0.02f);
    EXPECT_GE(m->position[1], 0.5f);
    EXPECT_EQ(m->contact_count, 1);
}

// A ramp rising to the right with its foot at x = 0, y = 0.
Entity Ramp(App* app, float degrees) {
    // The constant converts degrees to radians, so a 30-degree ramp rises 10 · tan 30° ≈ 5.77 over
    // its 10-unit base.
    const float rise = 10.0f * tanf(degrees * 0.017453292f);
    return ScenePolygon(app, {0.0f, 0.0f, 10.0f, 0.0f, 10.0f, rise}, STATIC_SHAPE);
}

// A 30-degree ramp is climbable and a 70-degree one is not. The circle starts just above the floor
// at x = -1, and 40 ticks at speed 3 (2 units) bring it onto the ramp's foot before the measured
// stretch.
TEST_F(MoverTest, SlopesWithinTheLimitAreClimbedAtFullPaceSteeperOnesStopTheMover) {
    const struct {
        float degrees;
        bool walkable;
    } cases[] = {{30.0f, true}, {70.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        World_Clear(&app);
        Floor();
        Ramp(&app, c.degrees);
        // The 0.006 lift keeps the circle from starting in contact with the floor.
        const Entity e = CircleMover(-1.0f, 0.5f + 0.006f, 0.5f);
        auto walk = [&](int ticks) {
            for (int i = 0; i < ticks; i++) {
                M(e)->velocity[0] = 3.0f;
                Tick();
            }
        };
        walk(40);
        const float x0 = M(e)->position[0], y0 = M(e)->position[1];
        walk(10);
        const Mover2D* m = M(e);
        if (c.walkable) {
            EXPECT_EQ(m->grounded, 1);
            // The 10 measured ticks at 3 units/s should cover 10 · 3 · kDt = 0.5 horizontally even
            // while rising along the slope.
            EXPECT_NEAR(m->position[0] - x0, 10.0f * 3.0f * kDt, 0.01f) << "horizontal pace kept";
            EXPECT_GT(m->position[1], y0 + 0.2f) << "and it climbs";
        } else {
            EXPECT_EQ(m->on_wall, 1);
            EXPECT_LT(m->position[0] - x0, 0.01f);
            // On the steep ramp the mover is stopped as by a wall. Its height must stay near the
            // floor, so the slope may not push it upward.
            EXPECT_LE(m->position[1], 0.5f + 0.02f) << "not lifted beyond its own motion";
        }
    }
}

TEST_F(MoverTest, JumpingUpThroughAOneWayPlatformAndLandingOnIt) {
    const Entity platform = SceneBox(&app, 0.0f, 2.0f, 6.0f, 0.2f, STATIC_SHAPE);
    // The collider must be flagged as used by the effector for the platform effector to make it
    // one-way.
    static_cast<BoxCollider2D*>(Component_Get(&app, platform, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    Component_Add(&app, platform, KST_TYPE_PLATFORM_EFFECTOR2D);
    Floor();
    const Entity e = BoxMover(0.0f, 0.5f + 0.005f);
    M(e)->velocity[1] = 12.0f;
    float highest = 0.0f;
    // 180 ticks give three seconds: enough for the rise, the fall and the settling on the
    // platform.
    for (int i = 0; i < 180; i++) {
        M(e)->velocity[1] -= 20.0f * kDt;  // game code's gravity
        Tick();
        highest = std::max(highest, M(e)->position[1]);
    }
    EXPECT_GT(highest, 2.1f + 0.5f) << "passed through from below";
    EXPECT_NEAR(M(e)->position[1], 2.1f + 0.5f, 0.02f) << "and stands on it";
    EXPECT_EQ(M(e)->grounded, 1);
    EXPECT_EQ(M(e)->ground_entity, platform);
}

// An angular velocity of 50/kDt degrees per second turns the box 50 degrees in a single tick. The
// three cases place the wall so that the end pose is clear, only an intermediate piece touches, or
// the start already overlaps.
TEST_F(MoverTest, ATurnOfFiftyDegreesInOneStepEndsTurnedAndPushedOutOfTheWall) {
    SceneBox(&app, 1.2f, 0.0f, 1.0f, 4.0f, STATIC_SHAPE);  // wall face at x = 0.7
    const Entity e = BoxMover(0.0f, 0.0f, 1.2f, 0.4f);
    M(e)->angular_velocity = 50.0f / kDt;
    Tick();
    const Mover2D* m = M(e);
    EXPECT_NEAR(m->angle, 50.0f, 1e-3f);
    // the turned box reaches 0.6 cos 50 + 0.2 sin 50 = 0.539 to the right: no push needed
    EXPECT_NEAR(m->position[0], 0.0f, 1e-5f);
    // Turned in pieces of 16.7 degrees the box reaches 0.6 cos 16.7 + 0.2 sin 16.7 = 0.632 on
    // the way: a wall at 0.62 pushes it out after the first piece, though not at the end.
    World_Clear(&app);
    // A wall centred at 1.12 with width 1 has its face at 0.62, below the 0.632 reach during the
    // first sub-turn but above the 0.539 reach at 50 degrees.
    SceneBox(&app, 1.12f, 0.0f, 1.0f, 4.0f, STATIC_SHAPE);
    const Entity g = BoxMover(0.0f, 0.0f, 1.2f, 0.4f);
    M(g)->angular_velocity = 50.0f / kDt;
    Tick();
    EXPECT_EQ(M(g)->on_wall, 1);
    // The expected push is the overlap of the first piece (0.632 − 0.62 = 0.012) plus 0.0025,
    // giving about −0.0145.
    EXPECT_NEAR(M(g)->position[0], -(0.6f * cosf(50.0f / 3.0f * 0.017453292f) +
                                      0.2f * sinf(50.0f / 3.0f * 0.017453292f) - 0.62f + 0.0025f), 2e-4f);
    World_Clear(&app);
    // The wall face at 0.5 is already inside the unturned box's half-width of 0.6, so the mover
    // starts overlapping and must be pushed left.
    SceneBox(&app, 1.0f, 0.0f, 1.0f, 4.0f, STATIC_SHAPE);  // wall face at x = 0.5
    const Entity f = BoxMover(0.0f, 0.0f, 1.2f, 0.4f);
    M(f)->angular_velocity = 50.0f / kDt;
    Tick();
    EXPECT_EQ(M(f)->on_wall, 1);
    EXPECT_LT(M(f)->position[0], -0.03f) << "pushed out to the left";
    EXPECT_GT(M(f)->position[0], -0.5f);
}

// The mover is driven diagonally down and right at 20 units/s both ways. The floor stops the
// vertical motion and the wall face at x = 3 stops the horizontal one, at centre x = 2.5.
TEST_F(MoverTest, AMoverDrivenIntoACornerStopsInsideIt) {
    Floor();
    SceneBox(&app, 3.5f, 2.0f, 1.0f, 6.0f, STATIC_SHAPE);  // wall face at x = 3
    const Entity e = BoxMover(0.0f, 0.505f);
    for (int i = 0; i < 60; i++) {
        M(e)->velocity[0] = 20.0f;
        M(e)->velocity[1] = -20.0f;
        Tick();
    }
    const Mover2D* m = M(e);
    EXPECT_NEAR(m->position[0], 2.5f, 0.02f);
    EXPECT_LE(m->position[0], 2.5f);
    EXPECT_NEAR(m->position[1], 0.5f, 0.02f);
    EXPECT_EQ(m->grounded, 1);
    EXPECT_EQ(m->on_wall, 1);
    // Both velocity components are cleared once both surfaces block them, unlike the landing case
    // where the sideways part stays.
    EXPECT_EQ(m->velocity[0], 0.0f);
    EXPECT_EQ(m->velocity[1], 0.0f);
}

// Three ticks of downward velocity settle the box on the floor so it is grounded. The effector
// then supplies a surface velocity of 2 that moves it even with its own velocity at zero.
TEST_F(MoverTest, ASurfaceEffectorOfSpeedTwoCarriesTheMoverTwoTimesDt) {
    const Entity ground = Floor();
    static_cast<BoxCollider2D*>(Component_Get(&app, ground, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    static_cast<SurfaceEffector2D*>(Component_Add(&app, ground, KST_TYPE_SURFACE_EFFECTOR2D))->speed = 2.0f;
    const Entity e = BoxMover(0.0f, 0.51f);
    for (int i = 0; i < 3; i++) {
        M(e)->velocity[1] = -1.0f;
        Tick();
    }
    ASSERT_EQ(M(e)->grounded, 1);
    EXPECT_NEAR(M(e)->surface_velocity[0], 2.0f, 1e-5f);
    const float x = M(e)->position[0];
    M(e)->velocity[1] = 0.0f;
    Tick();
    // One tick at surface speed 2 moves the box 2 · kDt ≈ 0.0333 to the right.
    EXPECT_NEAR(M(e)->position[0] - x, 2.0f * kDt, 1e-5f);
}

// The lift is itself a kinematic mover. The rider starts 0.004 above the lift top (0.25) and is
// pressed down for 5 ticks to make contact before the lift rises at 1 unit/s for 60 ticks, i.e. to
// y = 1.
TEST_F(MoverTest, AKinematicLiftRaisesARestingMoverAndCarriesItSideways) {
    const Entity lift = BoxMover(0.0f, 0.0f, 4.0f, 0.5f);
    M(lift)->kinematic = 1;
    const Entity rider = BoxMover(0.0f, 0.25f + 0.5f + 0.004f);
    M(rider)->velocity[1] = -1.0f;
    Tick(5);
    M(rider)->velocity[1] = 0.0f;
    M(lift)->velocity[1] = 1.0f;
    Tick(60);
    // The gap is the rider's bottom minus the lift's top. Negative means sunk in, positive means
    // left behind.
    const float gap = M(rider)->position[1] - 0.5f - (M(lift)->position[1] + 0.25f);
    EXPECT_NEAR(M(lift)->position[1], 1.0f, 1e-3f);
    EXPECT_GT(gap, -0.01f) << "never sunk into the lift";
    EXPECT_LT(gap, 0.02f) << "lifted with it";
    M(lift)->velocity[1] = 0.0f;
    M(lift)->velocity[0] = 2.0f;
    // The rider's own downward push keeps it in contact while the lift slides at 2 units/s for 30
    // ticks, so carrying keeps their x positions together.
    for (int i = 0; i < 30; i++) {
        M(rider)->velocity[1] = -1.0f;
        Tick();
    }
    EXPECT_NEAR(M(rider)->position[0] - M(lift)->position[0], 0.0f, 0.05f) << "rides along";
}

// Profile 5 must move exactly twice in 120 ticks, each time by a whole 60 ticks of motion (1 unit
// at speed 1). The tick at which it steps is set by its entity slot modulo 60.
TEST_F(MoverTest, ProfilesStepOnTheirTicksAndProfileFiveOnceInSixty) {
    const Entity e = BoxMover(0.0f, 0.0f, 1.0f, 1.0f, 5);
    M(e)->velocity[0] = 1.0f;
    const Entity never = BoxMover(5.0f, 0.0f, 1.0f, 1.0f, 0);
    M(never)->velocity[0] = 1.0f;
    int steps = 0;
    float last = 0.0f;
    for (int i = 0; i < 120; i++) {
        Tick();
        if (M(e)->position[0] != last) {
            steps++;
            EXPECT_NEAR(M(e)->position[0] - last, 60.0f * kDt, 1e-4f) << "60 ticks of motion at once";
            // A step happens when the tick counter and the entity slot agree modulo 60, which
            // spreads profile-5 movers over different ticks.
            EXPECT_EQ(Phys(&app)->tick_count % 60, Entity_SlotOf(e) % 60);
            last = M(e)->position[0];
        }
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(M(never)->position[0], 5.0f);
}

// Two ticks of lift motion (i = 3, 4) with the rider pressed down make the rider ride the lift
// before the teleport.
TEST_F(MoverTest, MovingTheTransformTeleportsTheMoverAndEndsRiding) {
    const Entity lift = BoxMover(0.0f, 0.0f, 4.0f, 0.5f);
    M(lift)->kinematic = 1;
    const Entity rider = BoxMover(0.0f, 0.754f);
    for (int i = 0; i < 5; i++) {
        M(lift)->velocity[0] = i >= 3 ? 1.0f : 0.0f;
        M(rider)->velocity[1] = -1.0f;
        Tick();
    }
    ASSERT_EQ(M(rider)->riding, 1);
    // The frame call writes the mover's pose to its Transform, so the edit below is a change
    // against what physics last wrote.
    Physics2D_Frame(&app, 0.0f);
    T(rider)->position[0] = 20.0f;
    T(rider)->position[1] = 5.0f;
    M(rider)->velocity[1] = 0.0f;
    Tick();
    EXPECT_EQ(M(rider)->riding, 0);
    EXPECT_EQ(M(rider)->position[0], 20.0f);
    // Setting previous_position to the teleport target as well means no blend across the jump.
    EXPECT_EQ(M(rider)->previous_position[0], 20.0f);
    EXPECT_EQ(M(rider)->position[1], 5.0f);
}

// A profile-3 mover steps every two ticks and is shown blended between its poses by
// Physics2D_Frame. The Time object supplies the interval of each profile, and the accumulator
// gives the part of a tick already elapsed.
TEST_F(MoverTest, AProfileThreeMoverInterpolatesOverItsTwoTicks) {
    const Entity e = BoxMover(0.0f, 0.0f, 1.0f, 1.0f, 3);
    M(e)->velocity[0] = 3.0f;
    Time time{};
    time.interval[2] = kDt;
    time.interval[3] = 2.0f * kDt;
    time.interval[4] = 4.0f * kDt;
    time.interval[5] = 1.0f;
    app.time = &time;
    std::vector<float> shown;
    for (int i = 0; i < 8; i++) {
        Tick();
        // The accumulator is set after each tick to half a tick, so every frame blends at the same
        // fraction and the shown positions advance evenly.
        time.accumulator[2] = 0.5f * kDt;
        Physics2D_Frame(&app, kDt);
        shown.push_back(T(e)->position[0]);
    }
    app.time = nullptr;
    // after the first step every frame shows a quarter of a two-tick move more
    for (size_t k = 3; k < shown.size(); k++) EXPECT_NEAR(shown[k] - shown[k - 1], 3.0f * kDt, 1e-4f) << k;
}

TEST_F(MoverTest, ChunkKeysAndClasses) {
    // With chunk size 8, x = 12.5 falls in chunk 1 (12.5/8 = 1.56) and y = −3 in chunk −1 (−0.375
    // floored). Each is stored in 21 bits with 2^20 added.
    const uint64_t key = MoverChunkKey(12.5f, -3.0f, 8.0f);
    EXPECT_EQ(int64_t(key & 0x1FFFFF) - (1 << 20), 1);
    EXPECT_EQ(int64_t((key >> 21) & 0x1FFFFF) - (1 << 20), -1);
    // The class combines the low bit of each biased field: 2^20 + 1 and 2^20 − 1 are both odd, so
    // the class is 2 · 1 + 1 = 3.
    EXPECT_EQ(((key >> 21) & 1u) * 2u + (key & 1u), 3u);
    const uint64_t nan = MoverChunkKey(std::nanf(""), std::nanf(""), 8.0f);
    // A NaN centre maps to chunk 0 on both axes, i.e. both fields hold the bias alone.
    EXPECT_EQ(nan, uint64_t(1 << 20) | uint64_t(1 << 20) << 21) << "a NaN centre is chunk 0";
}

// Ten due movers are stepped serially with no chunk batches, so the peak is 0. With 50, only the
// one 30 units wide, wider than an 8-unit chunk, is stepped serially and the rest go to parallel
// chunks.
TEST_F(MoverTest, FewDueMoversStepSeriallyAndAWideOneStepsBeforeTheChunks) {
    Floor(400.0f);
    for (int i = 0; i < 10; i++) M(BoxMover(float(i) * 3.0f, 0.505f))->velocity[0] = 1.0f;
    Tick();
    // A zero-length frame is called before reading the stats, presumably so the tick's numbers are
    // published without moving anything.
    Physics2D_Frame(&app, 0.0f);
    Physics2DStats stats;
    Physics2D_Stats(&stats, &app);
    EXPECT_EQ(stats.movers_solved, 10);
    EXPECT_EQ(stats.movers_serial, 10);
    EXPECT_EQ(stats.mover_peak, 0);
    // 40 more, one of them far wider than a chunk (8 cells)
    for (int i = 0; i < 39; i++) M(BoxMover(float(i) * 3.0f + 40.0f, 0.505f))->velocity[0] = 1.0f;
    M(BoxMover(200.0f, 5.0f, 30.0f, 1.0f))->velocity[0] = 1.0f;
    Tick();
    Physics2D_Frame(&app, 0.0f);
    Physics2D_Stats(&stats, &app);
    EXPECT_EQ(stats.movers_solved, 50);
    EXPECT_EQ(stats.movers_serial, 1) << "only the wide one";
    EXPECT_GT(stats.mover_peak, 1);
}

// In mover-contact mode the two movers head at each other at 60 units/s, a full unit per tick.
// Their facing edges start 1 apart, so each may close only half of it, ending symmetric about 0
// with about 0.005 left.
TEST_F(MoverTest, TwoMoversMeetingInParallelModeSplitTheGap) {
    Physics2D_SetMoverContacts(&app, 1);
    const Entity a = BoxMover(-1.0f, 0.0f);
    const Entity b = BoxMover(1.0f, 0.0f);
    M(a)->velocity[0] = 60.0f;
    M(b)->velocity[0] = -60.0f;
    Tick();
    const float left = M(a)->position[0] + 0.5f, right = M(b)->position[0] - 0.5f;
    EXPECT_LE(left, right) << "no overlap";
    EXPECT_NEAR(M(a)->position[0], -M(b)->position[0], 1e-5f) << "each closed half of the gap";
    EXPECT_NEAR(right - left, 0.005f, 0.002f);
}

TEST_F(MoverTest, ARigidbodyBesideAMoverYieldsOnlyTheMoverAndOneWarningPerRebuild) {
    const Entity a = BoxMover(0.0f, 0.0f);
    Component_Add(&app, a, KST_TYPE_RIGIDBODY2D);
    testing::internal::CaptureStderr();
    Tick();
    EXPECT_EQ(Phys(&app)->mover_count, 1);
    EXPECT_EQ(Phys(&app)->step->body_count, 0);
    SceneBox(&app, 9.0f, 5.0f, 1.0f, 1.0f, STATIC_SHAPE);  // a rebuild
    Tick();
    std::string err = testing::internal::GetCapturedStderr();
    // The count is taken over the whole captured stderr of both ticks, so a second copy of the
    // warning would fail it.
    EXPECT_EQ(CountOccurrences(err, "Mover2D var, Rigidbody2D yok sayildi (entity "), 1) << err;
    const Entity b = BoxMover(3.0f, 0.0f);
    Component_Add(&app, b, KST_TYPE_RIGIDBODY2D);
    testing::internal::CaptureStderr();
    Tick();
    SceneBox(&app, 12.0f, 5.0f, 1.0f, 1.0f, STATIC_SHAPE);
    Tick();
    err = testing::internal::GetCapturedStderr();
    // one report per rebuild: the remembered entity alternates between the two
    EXPECT_EQ(CountOccurrences(err, "yok sayildi (entity " + std::to_string(Entity_SlotOf(a)) + ")"), 1) << err;
    EXPECT_EQ(CountOccurrences(err, "yok sayildi (entity " + std::to_string(Entity_SlotOf(b)) + ")"), 1) << err;
}

// Each bad value is written into velocity, turning, slope limit and push strength, first with a
// zero up vector and then with the bad value in up, and ticked. The test passes if ticking
// returns.
TEST_F(MoverTest, BadFieldsNeitherCrashNorHang) {
    Floor();
    const Entity e = BoxMover(0.0f, 1.0f);
    // 3e38 is finite but overflows when multiplied by almost anything larger than one.
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 3e38f};
    for (float v : bad) {
        SCOPED_TRACE(v);
        Mover2D* m = M(e);
        m->velocity[0] = v;
        m->velocity[1] = v;
        m->angular_velocity = v;
        m->up[0] = m->up[1] = 0.0f;
        m->max_slope = v;
        m->push_strength = v;
        Tick(3);
        m->up[1] = v;
        Tick(3);
    }
    // An entity with only a Transform and a mover has no collider. Three ticks at 2 units/s move
    // it 6 · kDt unhindered.
    const Entity bare = Entity_Create(&app);
    Component_Add(&app, bare, KST_TYPE_TRANSFORM);
    AddMover(bare)->velocity[0] = 2.0f;
    // A ten-point polygon: the mover still gets a polygon shape, from its first eight points as
    // the message says.
    const Entity ten = ScenePolygon(&app, {0, 0, 1, 0, 2, 1, 2, 2, 1, 3, 0, 3, -1, 2, -1, 1, -0.5f, 0.2f, 0.5f, -0.1f},
                                    STATIC_SHAPE);
    AddMover(ten);
    // Three collinear points enclose no area, so the mover's shape is expected to be SHAPE_NONE.
    const Entity line = ScenePolygon(&app, {0, 5, 1, 5, 2, 5}, STATIC_SHAPE);
    AddMover(line)->velocity[1] = -1.0f;
    Tick(3);
    EXPECT_NEAR(M(bare)->position[0], 6.0f * kDt, 1e-5f) << "without a collider it moves freely";
    const MoverWorld2D& movers = Phys(&app)->movers;
    // The mover world stores one shape per mover by index, so each is found by scanning and
    // matching the entity.
    for (int32_t i = 0; i < Phys(&app)->mover_count; i++) {
        const PhysicsShape2D& s = movers.shapes[i];
        if (s.entity == ten) {
            EXPECT_EQ(s.kind, SHAPE_POLYGON) << "the hull of the first eight points";
        }
        if (s.entity == line) {
            EXPECT_EQ(s.kind, SHAPE_NONE);
        }
    }
}

}  // namespace

namespace {

// A level of 500 movers walking, jumping and turning among static boxes,
// kinematic lifts and one-way platforms, stepped with a number of job workers
// (negative: none) in one mode; every mover's pose after 60 ticks.
std::vector<float> MoverLevelRun(int32_t workers, int parallel) {
    // Each run builds its own App, so repeated runs start from the same state.
    App app{};
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = workers;
    // A negative worker count skips job system setup entirely, giving the single-threaded
    // reference.
    if (workers >= 0) {
        EXPECT_EQ(Job_Init(&app, &jobs), 1);
    }
    Physics2D_SetMoverContacts(&app, parallel);
    SceneBox(&app, 0.0f, -1.0f, 200.0f, 2.0f, STATIC_SHAPE);
    // Twelve platforms 15 units apart above the ground, every odd one made one-way.
    for (int k = 0; k < 12; k++) {
        const Entity p = SceneBox(&app, -90.0f + 15.0f * float(k), 3.0f, 6.0f, 0.3f, STATIC_SHAPE);
        if (k % 2) {
            static_cast<BoxCollider2D*>(Component_Get(&app, p, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
            Component_Add(&app, p, KST_TYPE_PLATFORM_EFFECTOR2D);
        }
    }
    std::vector<Entity> movers;
    for (int i = 0; i < 500; i++) {
        // 500 movers in 5 rows of 100 spaced 1.9 apart. One in three is a circle, speeds cycle
        // through −3..3 and 0..8, every eleventh turns at 90 degrees/s, and every fiftieth is
        // kinematic.
        const float x = -95.0f + float(i % 100) * 1.9f, y = 0.6f + 1.3f * float(i / 100);
        const Entity e = i % 3 ? SceneBox(&app, x, y, 0.8f, 1.0f, STATIC_SHAPE) : SceneCircle(&app, x, y, 0.4f, STATIC_SHAPE);
        Mover2D* m = static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D));
        m->profile = 2;
        m->velocity[0] = float(i % 7) - 3.0f;
        m->velocity[1] = float(i % 5) * 2.0f;
        m->angular_velocity = i % 11 == 0 ? 90.0f : 0.0f;
        m->kinematic = i % 50 == 0;
        movers.push_back(e);
    }
    for (int tick = 0; tick < 60; tick++) {
        for (Entity e : movers) {
            Mover2D* m = static_cast<Mover2D*>(Component_Get(&app, e, KST_TYPE_MOVER2D));
            // Gravity is game code's job here too and is skipped for kinematic movers, which keep
            // their set velocity.
            if (!m->kinematic) m->velocity[1] -= 20.0f * kDt;
        }
        Physics2D_Tick(&app);
        Event_Dispatch(&app);
    }
    std::vector<float> poses;
    for (Entity e : movers) {
        const Mover2D* m = static_cast<const Mover2D*>(Component_Get(&app, e, KST_TYPE_MOVER2D));
        // Three floats per mover, in creation order, so runs line up index by index.
        poses.insert(poses.end(), {m->position[0], m->position[1], m->angle});
    }
    ShutdownWorldApp(&app);
    return poses;
}

// Both contact modes must give bit-identical poses for no job system and for 0, 1 and 7 workers.
TEST(MoverThreads, PosesAreTheSameWithAnyWorkerCountInBothModes) {
    for (int parallel = 0; parallel < 2; parallel++) {
        SCOPED_TRACE(parallel);
        const std::vector<float> alone = MoverLevelRun(-1, parallel);
        for (int32_t workers : {0, 1, 7}) {
            SCOPED_TRACE(workers);
            const std::vector<float> threaded = MoverLevelRun(workers, parallel);
            ASSERT_EQ(threaded.size(), alone.size());
            int differing = 0;
            // memcmp compares the bit patterns, so even −0 against +0 or different NaN payloads
            // count as differences.
            for (size_t k = 0; k < alone.size(); k++) differing += memcmp(&alone[k], &threaded[k], sizeof(float)) != 0;
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace

namespace {

// A mover pushes bodies only when it has a push strength (or is kinematic);
// otherwise a body is an obstacle to it like a static shape. Never pushed back.
TEST_F(MoverTest, OnlyAMoverWithAPushStrengthPushesADynamicBox) {
    // With push strength 0 the mover stops at the box as at a wall. With 100 it shoves it along.
    // The mover must never move backward in either case.
    const struct {
        float strength;
        bool pushes;
    } cases[] = {{0.0f, false}, {100.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        World_Clear(&app);
        Physics2D_ClearWorld(&app);
        const Entity e = BoxMover(0.0f, 0.0f);
        M(e)->push_strength = c.strength;
        // The box's left face is at 1.1, so a blocked mover of half-width 0.5 stops at x = 0.6.
        const Entity box = SceneBox(&app, 1.6f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
        float last = 0.0f;
        for (int i = 0; i < 90; i++) {
            M(e)->velocity[0] = 2.0f;
            Tick();
            EXPECT_GE(M(e)->position[0], last);
            last = M(e)->position[0];
        }
        const float box_x = SceneBody(&app, box)->position[0];
        // In both cases the box centre stays at least a box width (about 1) ahead of the mover, so
        // they never overlap.
        EXPECT_GE(box_x - M(e)->position[0], 1.0f - 0.02f) << "not overlapping the mover";
        if (c.pushes) {
            EXPECT_GT(box_x, 3.5f) << "pushed along";
            EXPECT_GT(M(e)->position[0], 2.0f) << "and the mover followed it";
        } else {
            EXPECT_NEAR(box_x, 1.6f, 0.01f) << "not pushed";
            EXPECT_NEAR(M(e)->position[0], 0.6f, 0.02f) << "the mover stopped at it";
        }
    }
}

// A contact between a sleeping body and a kinematic lift standing still rests:
// no stay events until the lift moves, wakes the body and carries it.
TEST_F(MoverTest, ABodyAsleepOnAStillLiftGetsNoStayEventsUntilTheLiftMoves) {
    const Entity lift = BoxMover(0.0f, 0.0f, 4.0f, 0.5f);
    M(lift)->kinematic = 1;
    // The box rests on the lift top (0.25) with its centre at 0.75. 90 ticks let it fall asleep
    // there.
    const Entity box = SceneBox(&app, 0.0f, 0.75f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, box)->gravity_scale = 1.0f;
    PhysicsEventLog log;
    log.Listen(&app, {"CollisionStay2D"});
    Tick(90);
    ASSERT_EQ(SceneBody(&app, box)->sleeping, 1);
    log.Clear();
    Tick(30);
    // Index 2 holds the stay events in PhysicsEventLog.
    EXPECT_TRUE(log.collisions[2].empty()) << "neither side moves";
    // Rising at 1 unit/s for 30 ticks should lift the box by about 0.5, more than the 0.4
    // required.
    for (int i = 0; i < 30; i++) {
        M(lift)->velocity[1] = 1.0f;
        Tick();
    }
    EXPECT_EQ(SceneBody(&app, box)->sleeping, 0);
    EXPECT_FALSE(log.collisions[2].empty());
    EXPECT_GT(SceneBody(&app, box)->position[1], 0.75f + 0.4f) << "carried up";
}

TEST_F(MoverTest, APushingMoverSharesItsStrengthOverThePointsOfItsContacts) {
    // The mover is 2 tall and two 0.9-tall boxes touch its right side one above the other, giving
    // it two contacts.
    const Entity e = BoxMover(0.0f, 0.0f, 1.0f, 2.0f);
    M(e)->push_strength = 10.0f;
    M(e)->velocity[0] = 1.0f;
    SceneBox(&app, 1.0f, 0.5f, 1.0f, 0.9f, RIGIDBODY2D_DYNAMIC);
    SceneBox(&app, 1.0f, -0.5f, 1.0f, 0.9f, RIGIDBODY2D_DYNAMIC);
    Tick(2);
    const Physics2DState* w = Phys(&app);
    ASSERT_NE(w->step, nullptr);
    EXPECT_EQ(w->movers.contact_counts[0], 2) << "two solvable contacts";
    ContactRef2D ref{};
    // Mover 0 is passed as body_a −2. The expected limit divides strength · sub_step by 4,
    // matching two contacts of two points each.
    ref.body_a = -2;  // mover 0
    ref.body_b = 0;
    EXPECT_NEAR(MoverPushLimit(w, &ref, 2), 10.0f * w->step->sub_step / 4.0f, 1e-9f);
    // Between two ordinary bodies the function returns 3.4e38 as a no-limit value.
    ref.body_a = 1;  // two bodies: no limit
    EXPECT_EQ(MoverPushLimit(w, &ref, 2), 3.4e38f);
}

}  // namespace

namespace {

// A trigger mover passes through the static wall without stopping. It reports no overlaps in open
// space and reports the wall once it sits inside it.
TEST_F(MoverTest, ATriggerMoverReportsWhatItOverlaps) {
    const Entity wall = SceneBox(&app, 3.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    const Entity e = BoxMover(0.0f, 0.0f);
    static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    M(e)->velocity[0] = 6.0f;
    uint64_t found[4];
    Tick();
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, e, found, 4), 0);
    Tick(30);  // half a second: through the wall without stopping
    // One tick plus 30 more at 6 units/s: 31 · 6 · kDt = 3.1.
    EXPECT_NEAR(M(e)->position[0], 31.0f * 6.0f * kDt, 1e-3f);
    M(e)->velocity[0] = 0.0f;
    T(e)->position[0] = 3.2f;  // teleported into the wall
    Physics2D_Frame(&app, 0.0f);
    // The Transform is written again after the frame, because the frame overwrites it with the
    // mover's pose.
    T(e)->position[0] = 3.2f;
    Tick();
    ASSERT_EQ(Physics2D_TriggerOverlaps(&app, e, found, 4), 1);
    EXPECT_EQ(found[0], wall);
}

// A 1.5-wide trigger parented to a mover is tested at the mover's pose rather than at its stale
// Transform. It must not list its own mover.
TEST_F(MoverTest, ATriggerUnderAMoverFollowsItAndDoesNotReportIt) {
    const Entity e = BoxMover(0.0f, 0.0f);
    M(e)->velocity[0] = 3.0f;
    const Entity child = SceneBox(&app, 0.0f, 0.0f, 1.5f, 1.5f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, child, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    Transform_SetParent(&app, child, e);
    const Entity target = SceneBox(&app, 3.0f, 3.0f, 1.0f, 1.0f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, target, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 0;
    uint64_t found[4];
    // 20 ticks at 3 units/s put the mover at x = 1 while the child's Transform is still at x = 0.
    Tick(20);  // the mover is at x = 1, its Transform not yet written
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, child, found, 4), 0) << "its own mover is not reported";
    // The post spans 1.5..1.7. The child at the mover's pose spans 0.25..1.75 and overlaps it,
    // while at its Transform pose (−0.75..0.75) it would not.
    const Entity post = SceneBox(&app, 1.6f, 0.0f, 0.2f, 4.0f, STATIC_SHAPE);
    Tick();
    ASSERT_GE(Physics2D_TriggerOverlaps(&app, child, found, 4), 1) << "it overlaps what lies at the mover's pose";
    EXPECT_EQ(found[0], post);
}

}  // namespace

namespace {

// A 0.25 box at Transform scale 2 counts as 0.5, the same as the first mover. The grid cell
// derived from both is expected to be 1 and level 3 to be 8.
TEST_F(MoverTest, MoverShapesChooseTheGridCell) {
    BoxMover(0.0f, 0.0f, 0.5f, 0.5f);
    const Entity big = BoxMover(5.0f, 0.0f, 0.25f, 0.25f);
    T(big)->scale[0] = T(big)->scale[1] = 2.0f;  // 0.5 at its Transform's scale
    Tick();
    EXPECT_EQ(Phys(&app)->grid_cell, 1.0f);
    EXPECT_EQ(Phys(&app)->mover_grid.level_size[3], 8.0f);
}

}  // namespace

namespace {

// The ball moves about 6.7 units per tick, more than its start height, so it must be stopped by
// continuous detection.
TEST_F(MoverTest, AFastBodyDoesNotTunnelThroughAMover) {
    const Entity e = BoxMover(0.0f, 0.0f, 2.0f, 0.2f);
    const Entity ball = SceneCircle(&app, 0.0f, 3.0f, 0.1f, RIGIDBODY2D_DYNAMIC);
    Rigidbody2D* r = SceneBody(&app, ball);
    // collision_detection set to 1 is the mode this test relies on to catch the ball within a
    // single tick.
    r->collision_detection = 1;
    r->velocity[1] = -400.0f;  // 6.7 units a tick
    Tick(3);
    EXPECT_GT(SceneBody(&app, ball)->position[1], 0.0f) << "stopped by the mover";
    // The mover has no push strength, so the ball's impact leaves it where it is.
    EXPECT_EQ(M(e)->position[1], 0.0f) << "which it does not move";
}

}  // namespace

namespace {

// A profile-1 mover moves only in frames, by velocity times the frame delta: 2 · 0.1 = 0.2. Its
// Transform shows that pose immediately.
TEST_F(MoverTest, FrameMoversMoveByTheFramesDeltaAndShowAtOnce) {
    const Entity e = BoxMover(0.0f, 0.0f, 1.0f, 1.0f, 1);
    M(e)->velocity[0] = 2.0f;
    Tick(3);
    EXPECT_EQ(M(e)->position[0], 0.0f) << "ticks do not move frame movers";
    Physics2D_Frame(&app, 0.1f);
    EXPECT_NEAR(M(e)->position[0], 0.2f, 1e-6f);
    EXPECT_NEAR(T(e)->position[0], 0.2f, 1e-6f) << "no blend for frame movers";
    Physics2D_Frame(&app, 0.0f);
    EXPECT_NEAR(M(e)->position[0], 0.2f, 1e-6f) << "a frame without time moves nothing";
    Physics2DStats stats;
    Physics2D_Stats(&stats, &app);
    // stats.movers still counts the frame mover, even though ticks never step it.
    EXPECT_EQ(stats.movers, 1);
}

// Two movers driven into the same corner: a stops at the wall face (2.5) and b stops against a,
// between 1 and 1.02 left of it.
TEST_F(MoverTest, TwoMoversPressedIntoACornerStopWithoutOverlapping) {
    Floor();
    SceneBox(&app, 3.5f, 2.0f, 1.0f, 6.0f, STATIC_SHAPE);
    const Entity a = BoxMover(1.0f, 0.505f);
    const Entity b = BoxMover(-1.0f, 0.505f);
    for (int i = 0; i < 60; i++) {
        for (Entity e : {a, b}) {
            M(e)->velocity[0] = 15.0f;
            M(e)->velocity[1] = -15.0f;
        }
        Tick();
    }
    EXPECT_NEAR(M(a)->position[0], 2.5f, 0.02f);
    EXPECT_LE(M(a)->position[0], 2.5f);
    EXPECT_LE(M(b)->position[0], M(a)->position[0] - 1.0f) << "b stops against a";
    EXPECT_GT(M(b)->position[0], M(a)->position[0] - 1.02f);
    EXPECT_NEAR(M(b)->position[1], 0.5f, 0.02f);
}

}  // namespace

namespace {

// A dynamic box resting on a still mover. Adding a far static renumbers the shapes, yet the
// contact keeps its keys, so it stays the same contact.
TEST_F(MoverTest, AContactWithAMoverKeepsItsShapeIdsOverARebuild) {
    const Entity e = BoxMover(0.0f, 0.0f);
    SceneBox(&app, 0.0f, 1.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);  // touching the mover's top
    Tick(10);
    const ContactTable2D& table = Phys(&app)->step->contact_table;
    ASSERT_EQ(table.count, 1);
    const uint64_t key[2] = {table.contacts[0].key[0], table.contacts[0].key[1]};
    SceneBox(&app, 30.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);  // a rebuild renumbers the shapes
    Tick();
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.contacts[0].key[0], key[0]);
    EXPECT_EQ(table.contacts[0].key[1], key[1]);
    // The mover's side of the contact is body −1, i.e. not a solver body, because this mover has
    // no push strength.
    EXPECT_EQ(table.contacts[0].body_a == -1 || table.contacts[0].body_b == -1, true)
        << "the mover's side: a mover that pushes nothing takes no part in the solve";
    EXPECT_EQ(M(e)->position[1], 0.0f);
    EXPECT_EQ(M(e)->contact_count, 0) << "a body just touching is no obstacle to a mover standing still";
}

}  // namespace

namespace {

// The 40 movers on one level exceed 32 and force searches through the row caches. Adding 100
// movers later grows the row table, and the new block must still be found through the replaced
// rows.
TEST_F(MoverTest, MoversAddedLaterAreFoundAfterTheGridRowsAreReplaced) {
    std::vector<Entity> first;
    // more than 32 movers on one level, so that searches go through the row caches
    for (int i = 0; i < 40; i++) first.push_back(BoxMover(float(i) * 4.0f, 0.0f));
    Tick();  // the grid is built once and the workers' row caches hold its rows
    for (int i = 0; i < 100; i++) BoxMover(float(i) * 2.0f, 20.0f + float(i % 7));  // a larger row table
    // The block's left face is 0.2 beyond first[0]'s right face. At 30 units/s (0.5 per tick) the
    // mover would pass it if the block were missed.
    const Entity block = BoxMover(M(first[0])->position[0] + 1.2f, 0.0f);
    for (int i = 0; i < 3; i++) {
        M(first[0])->velocity[0] = 30.0f;
        Tick();
    }
    EXPECT_LE(M(first[0])->position[0] + 0.5f, M(block)->position[0] - 0.5f + 1e-4f) << "stopped by the new mover";
    EXPECT_EQ(M(first[0])->on_wall, 1);
}

}  // namespace

namespace {

// (with bodies all asleep the solver runs only for kinematic or pushing movers)
TEST_F(MoverTest, AMovingPushingMoverWakesASleepingBodyItTouches) {
    // The box face is 2 away from the mover edge. At 3 units/s (0.05 per tick) the mover reaches
    // it after about 40 ticks and pushes for the rest.
    const Entity e = BoxMover(0.0f, 0.0f);
    M(e)->push_strength = 50.0f;
    const Entity box = SceneBox(&app, 3.0f, 0.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    Tick(60);  // the lone body falls asleep
    ASSERT_EQ(SceneBody(&app, box)->sleeping, 1);
    for (int i = 0; i < 60; i++) {
        M(e)->velocity[0] = 3.0f;
        Tick();
    }
    EXPECT_EQ(SceneBody(&app, box)->sleeping, 0);
    EXPECT_GT(SceneBody(&app, box)->position[0], 3.2f) << "and pushes it";
}

}  // namespace

namespace {

// A box riding a rising lift: unrelated statics added during the ride rebuild
// the tables, which must not end and restart the contact with the lift nor
// lose its accumulated impulse. Each run is compared with the same ride
// without the additions.
TEST_F(MoverTest, ARebuildKeepsABodysContactWithAMoverAndItsImpulse) {
    // Each ride counts enter and exit events and the lift contact's first normal impulse per tick.
    // A value of −1 means there was not exactly one contact or it had no points.
    struct Ride {
        size_t enters = 0, exits = 0;
        std::vector<float> impulses;  // the lift contact's first normal impulse after each tick
    };
    auto ride = [&](int statics) {
        World_Clear(&app);
        Physics2D_ClearWorld(&app);
        const Entity lift = BoxMover(0.0f, 0.0f, 4.0f, 0.5f);
        M(lift)->kinematic = 1;
        // The lift rises 0.2 units per tick, i.e. 12 units/s.
        M(lift)->velocity[1] = 0.2f / kDt;
        const Entity box = SceneBox(&app, 0.0f, 0.75f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, box)->gravity_scale = 1.0f;
        PhysicsEventLog log;
        log.Listen(&app, {"CollisionEnter2D", "CollisionExit2D"});
        Ride r;
        for (int tick = 0; tick < 60; tick++) {
            // Statics are added far away at ticks 20 to 20+statics−1. Each addition is a table
            // rebuild during the ride.
            if (tick >= 20 && tick < 20 + statics) SceneBox(&app, 50.0f + 3.0f * float(tick), -20.0f, 1.0f, 1.0f, STATIC_SHAPE);
            Tick();
            const std::vector<const Contact2D*> contacts = ContactsBetween(&app, lift, box);
            r.impulses.push_back(contacts.size() == 1 && contacts[0]->point_count > 0 ? contacts[0]->points[0].normal_impulse
                                                                                       : -1.0f);
        }
        r.enters = log.collisions[1].size();
        r.exits = log.collisions[0].size();
        return r;
    };
    const Ride still = ride(0);
    ASSERT_GE(still.enters, 1u);
    EXPECT_GT(still.impulses.back(), 0.0f) << "the lift carries the box";
    const Ride rebuilt = ride(3);
    EXPECT_EQ(rebuilt.enters, still.enters);
    EXPECT_EQ(rebuilt.exits, still.exits);
    for (size_t k = 0; k < still.impulses.size(); k++)
        EXPECT_EQ(rebuilt.impulses[k], still.impulses[k]) << "tick " << k << ": warm start kept";
}

}  // namespace
