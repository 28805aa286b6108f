// Collision events as a subscriber receives them: one enter pair when a
// contact starts touching, stay pairs while it does, one exit pair when it
// ends; nothing for kinds nobody listens to or for resting contacts.

#include <cmath>

#include "physics_events.h"
#include "physics_fixture.h"
#include "random_contact_world.h"

namespace {

// Runs physics ticks with event dispatch and records what subscribers receive in a
// PhysicsEventLog. Its collisions vectors hold exit, enter and stay payloads at indices 0, 1 and
// 2, and its order list keeps event names as they are delivered. Tick pairs Physics2D_Tick with
// Event_Dispatch, so each tick's events are seen before the next tick. DropBox builds the
// floor-and-box scene, and TickUntilEnter, which needs that scene, runs up to 120 ticks waiting
// for the first enter. SideOf picks the payload addressed to one entity out of a pair.
class CollisionEventTest : public PhysicsTest {
protected:
    PhysicsEventLog log;
    Entity floor = 0, box = 0;

    void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
    }
    // A 1 x 1 box under gravity falling 0.2 onto a wide static floor.
    void DropBox() {
        floor = SceneBox(&app, 0.0f, 0.0f, 10.0f, 1.0f, STATIC_SHAPE);
        box = SceneBox(&app, 0.0f, 1.2f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, box)->gravity_scale = 1.0f;
    }
    // Ticks until the first enter arrives; false when none does within two seconds.
    bool TickUntilEnter() {
        for (int i = 0; i < 120 && log.collisions[1].empty(); i++) Tick();
        return !log.collisions[1].empty();
    }
    const Collision2DEvent* SideOf(const std::vector<Collision2DEvent>& records, Entity e) {
        for (const Collision2DEvent& r : records)
            if (r.entity == e) return &r;
        return nullptr;
    }
};

TEST_F(CollisionEventTest, OneEnterThenStaysThenOneExitWhenTheContactGoesStale) {
    log.ListenToAll(&app);
    DropBox();
    ASSERT_TRUE(TickUntilEnter());
    EXPECT_EQ(log.collisions[1].size(), 2u) << "one pair: one payload per collider";
    EXPECT_TRUE(log.collisions[2].empty()) << "no stay in the tick of the enter";
    EXPECT_TRUE(log.collisions[0].empty());

    const Collision2DEvent* own = SideOf(log.collisions[1], box);
    const Collision2DEvent* other = SideOf(log.collisions[1], floor);
    ASSERT_TRUE(own && other);
    EXPECT_EQ(own->other_entity, floor);
    EXPECT_EQ(other->other_entity, box);
    EXPECT_EQ(own->rigidbody, box);
    EXPECT_EQ(own->other_rigidbody, 0u) << "a static collider has no body";
    EXPECT_EQ(other->rigidbody, 0u);
    EXPECT_EQ(other->other_rigidbody, box);
    // Each normal points from the other collider into its own one.
    EXPECT_NEAR(own->normal[1], 1.0f, 1e-5f);
    EXPECT_NEAR(other->normal[1], -1.0f, 1e-5f);
    EXPECT_EQ(own->normal[0], -other->normal[0]);
    // The box falls onto the floor: it moves down against it, the floor up against the box.
    EXPECT_LT(own->relative_velocity[1], -1.0f);
    EXPECT_EQ(own->relative_velocity[1], -other->relative_velocity[1]);
    // A box face lying on the floor gives two contact points.
    EXPECT_EQ(own->point_count, 2u);

    for (int tick = 0; tick < 5; tick++) {
        log.Clear();
        Tick();
        ASSERT_EQ(log.collisions[2].size(), 2u) << "tick " << tick;
        EXPECT_TRUE(log.collisions[1].empty() && log.collisions[0].empty());
    }
    // At rest the two points carry the step's weight of the box: m g dt.
    const Collision2DEvent* stay = SideOf(log.collisions[2], box);
    ASSERT_NE(stay, nullptr);
    ASSERT_EQ(stay->point_count, 2u);
    const float weight = stay->points[0].normal_impulse + stay->points[1].normal_impulse;
    // 9.81 / 60 is about 0.1635, and the sum may differ from it by 10%.
    EXPECT_NEAR(weight, 9.81f / 60.0f, 0.1f * 9.81f / 60.0f);
    // The floor is 1 high and centred at 0, so its top, where the points sit, is at y 0.5.
    EXPECT_NEAR(stay->points[0].position[1], 0.5f, 0.02f);

    log.Clear();
    // Placing the box at (0, 6) makes the contact stale within one tick, so the exit comes with no
    // stay.
    SceneMove(&app, box, 0.0f, 6.0f);
    Tick();
    ASSERT_EQ(log.collisions[0].size(), 2u);
    EXPECT_TRUE(log.collisions[1].empty() && log.collisions[2].empty()) << "only the exit in that tick";
    const Collision2DEvent* exit = SideOf(log.collisions[0], box);
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->other_entity, floor);
    EXPECT_EQ(exit->rigidbody, box);
    EXPECT_NEAR(exit->normal[1], 1.0f, 1e-5f);
    // An exit carries no points and no velocity, so those fields are zero, but the normal is kept.
    EXPECT_EQ(exit->point_count, 0u);
    EXPECT_EQ(exit->relative_velocity[0], 0.0f);
    EXPECT_EQ(exit->relative_velocity[1], 0.0f);
    EXPECT_EQ(exit->points[0].normal_impulse, 0.0f);
    EXPECT_EQ(exit->points[0].position[1], 0.0f);
    EXPECT_EQ(log.bad_sizes, 0);
}

TEST_F(CollisionEventTest, ExitsAreQueuedBeforeEntersAndStays) {
    log.ListenToAll(&app);
    DropBox();
    const Entity resting = SceneBox(&app, 3.0f, 1.2f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, resting)->gravity_scale = 1.0f;
    const Entity arriving = SceneBox(&app, -3.0f, 6.0f, 1.0f, 1.0f, RIGIDBODY2D_DYNAMIC);
    ASSERT_TRUE(TickUntilEnter());
    // Three more ticks turn the first enters into stays before the mixed tick.
    Tick(3);
    // In one tick one box leaves the floor, one is put down on it and one stays.
    log.Clear();
    SceneMove(&app, box, 0.0f, 6.0f);
    // arriving is set down at y 1, so its bottom meets the floor top at 0.5 in the same tick.
    SceneMove(&app, arriving, -3.0f, 1.0f);
    Tick();
    const std::vector<std::string> expected = {"CollisionExit2D",  "CollisionExit2D", "CollisionEnter2D",
                                               "CollisionEnter2D", "CollisionStay2D", "CollisionStay2D"};
    EXPECT_EQ(log.order, expected);
    EXPECT_NE(SideOf(log.collisions[0], box), nullptr);
    EXPECT_NE(SideOf(log.collisions[1], arriving), nullptr);
    EXPECT_NE(SideOf(log.collisions[2], resting), nullptr);
}

TEST_F(CollisionEventTest, WithOnlyExitSubscribedNoEnterOrStayRecordIsBuilt) {
    log.Listen(&app, {"CollisionExit2D"});
    DropBox();
    Tick(40);
    const RigidStepState* step = app.physics2d->step;
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(ContactsBetween(&app, box, floor).size(), 1u);
    // The contact exists, yet no enter or stay buffer was ever sized, and the exit still arrives.
    EXPECT_EQ(step->event_capacities[COLLISION_ENTER], 0);
    EXPECT_EQ(step->event_capacities[COLLISION_STAY], 0);
    SceneMove(&app, box, 0.0f, 6.0f);
    Tick();
    EXPECT_EQ(log.collisions[0].size(), 2u);
}

TEST_F(CollisionEventTest, ARestingContactIsSilent) {
    log.ListenToAll(&app);
    DropBox();
    ASSERT_TRUE(TickUntilEnter());
    // Waits up to 240 ticks for the box to fall asleep before counting events.
    for (int i = 0; i < 240 && !SceneBody(&app, box)->sleeping; i++) Tick();
    ASSERT_TRUE(SceneBody(&app, box)->sleeping);
    log.Clear();
    Tick(20);
    EXPECT_TRUE(log.order.empty()) << log.order.size() << " events while both sides rest";
}

TEST_F(CollisionEventTest, ARemovedColliderSendsItsExitOnlyWithCallbacksOnDisable) {
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        // World_Clear at the start of a round and log.Stop at its end keep the second round's
        // records its own.
        World_Clear(&app);
        log.Clear();
        log.ListenToAll(&app);
        Physics2D_SetCallbacksOnDisable(&app, on);
        DropBox();
        ASSERT_TRUE(TickUntilEnter());
        Tick(2);
        log.Clear();
        Component_Remove(&app, box, KST_TYPE_BOX_COLLIDER2D);
        Tick();
        if (on) {
            ASSERT_EQ(log.collisions[0].size(), 2u);
            const Collision2DEvent* own = SideOf(log.collisions[0], box);
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(own->other_entity, floor);
            EXPECT_EQ(own->rigidbody, 0u) << "the shapes are gone: no body looked up";
            EXPECT_EQ(own->other_rigidbody, 0u);
        } else {
            EXPECT_TRUE(log.collisions[0].empty());
        }
        EXPECT_TRUE(log.collisions[1].empty() && log.collisions[2].empty());
        log.Stop();
    }
}

TEST_F(CollisionEventTest, DestroyingTheLastBodySendsItsExitInATickWithoutBodies) {
    log.ListenToAll(&app);
    DropBox();
    ASSERT_TRUE(TickUntilEnter());
    log.Clear();
    Entity_Destroy(&app, box);
    Tick();
    // The step runs with body_count 0 and still emits the exit, and the floor's side of it names
    // the destroyed box.
    EXPECT_EQ(app.physics2d->step->body_count, 0);
    ASSERT_EQ(log.collisions[0].size(), 2u);
    EXPECT_NE(SideOf(log.collisions[0], floor), nullptr);
    EXPECT_EQ(SideOf(log.collisions[0], floor)->other_entity, box);
}

// A pile of bodies dropped into a box, stepped with a number of job workers
// (negative: none);
// the hash of every enter and stay impulse.
CollisionImpulseHash* PileRun(int32_t workers, CollisionImpulseHash* hash) {
    // Each run uses its own App. Subscriptions are dropped and hash->app is cleared before
    // shutdown, so the hash outlives the app.
    App app{};
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = workers;
    EXPECT_EQ(Job_Init(&app, &jobs), 1);
    hash->Subscribe(&app);
    SceneBox(&app, 0.0f, -1.0f, 40.0f, 2.0f, STATIC_SHAPE);
    SceneBox(&app, -20.0f, 10.0f, 2.0f, 24.0f, STATIC_SHAPE);
    SceneBox(&app, 20.0f, 10.0f, 2.0f, 24.0f, STATIC_SHAPE);
    for (int i = 0; i < 400; i++) {
        // There are 36 bodies per row, from x -18 to 17, and rows rise by 1.1. Body 399 is in row
        // 11 at y 13.1, well inside walls that span y -2 to 22.
        const float x = -18.0f + float(i % 36), y = 1.0f + 1.1f * float(i / 36);
        const Entity e = i % 2 ? SceneCircle(&app, x, y, 0.45f, RIGIDBODY2D_DYNAMIC)
                               : SceneBox(&app, x + 0.3f, y, 0.9f, 0.7f, RIGIDBODY2D_DYNAMIC, float(i * 7 % 40));
        SceneBody(&app, e)->gravity_scale = 1.0f;
    }
    for (int tick = 0; tick < 90; tick++) {
        Physics2D_Tick(&app);
        Event_Dispatch(&app);
    }
    for (uint32_t id : hash->subscriptions) Event_Unsubscribe(&app, id);
    hash->app = nullptr;
    ShutdownWorldApp(&app);
    return hash;
}

TEST(CollisionEventDeterminismTest, EnterAndStayImpulsesDoNotDependOnTheWorkerCount) {
    CollisionImpulseHash alone;
    PileRun(-1, &alone);  // no job workers
    // More than 10000 payloads over 90 ticks make the hash cover many contacts.
    EXPECT_GT(alone.payloads, 10000);
    for (int32_t workers : {1, 7}) {
        CollisionImpulseHash other;
        PileRun(workers, &other);
        // Equal payload counts and hashes with 1 and 7 workers show that the work split does not
        // change any impulse.
        EXPECT_EQ(other.payloads, alone.payloads) << workers;
        EXPECT_EQ(other.hash, alone.hash) << workers;
    }
}

}  // namespace
