// Trigger events: one enter and one exit per overlap, the touching
// tolerance, triggers that stop being triggers or vanish, the overlap
// query, and entities with several trigger shapes.

#include "contact_scene.h"
#include "physics_events.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Fixture that records "TriggerEnter2D" and "TriggerExit2D" events into log for each test. Tick
// advances physics and dispatches the queued events, so every assertion sees what each tick
// produced.
class TriggerEventTest : public PhysicsTest {
protected:
    // Holds separate enter and exit lists, plus the order of all event names as they arrived.
    PhysicsEventLog log;

    void SetUp() override {
        PhysicsTest::SetUp();
        // Only the two trigger event names are listened for, so collision events never reach the
        // log.
        log.Listen(&app, {"TriggerEnter2D", "TriggerExit2D"});
    }
    void TearDown() override {
        // Listening stops before the base fixture's teardown runs.
        log.Stop();
        PhysicsTest::TearDown();
    }
    void Tick(int n = 1) {
        // Each iteration steps physics once and then dispatches, so a tick's events are logged
        // before the next tick starts.
        for (int i = 0; i < n; i++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
    }
    // Builds a static box shape, then flags its collider as a trigger. Component_Get relies on
    // SceneBox having added a BoxCollider2D.
    Entity TriggerBox(float x, float y, float w, float h) {
        const Entity e = SceneBox(&app, x, y, w, h, STATIC_SHAPE);
        static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
        return e;
    }
};

TEST_F(TriggerEventTest, AColliderPassingThroughGivesOneEnterAndOneExit) {
    const Entity trigger = TriggerBox(0.0f, 0.0f, 2.0f, 2.0f);
    const Entity ball = SceneCircle(&app, -4.0f, 0.0f, 0.25f, RIGIDBODY2D_DYNAMIC);
    SceneBody(&app, ball)->velocity[0] = 6.0f;  // 8 units in 80 ticks
    // The ball starts at x = -4 and ends near x = 4, so it crosses the box (x from -1 to 1)
    // completely: one enter and one exit.
    Tick(80);
    // ASSERT stops the test before enters[0] or exits[0] is read from a list of the wrong size.
    ASSERT_EQ(log.enters.size(), 1u);
    ASSERT_EQ(log.exits.size(), 1u);
    EXPECT_EQ(log.enters[0].trigger, trigger);
    EXPECT_EQ(log.enters[0].other, ball);
    EXPECT_EQ(log.exits[0].trigger, trigger);
    EXPECT_EQ(log.exits[0].other, ball);
    // The enter comes before the exit.
    EXPECT_EQ(log.order.front(), "TriggerEnter2D");
    EXPECT_GT(SceneBody(&app, ball)->position[0], 3.0f) << "a trigger does not stop the ball";
    EXPECT_EQ(log.bad_sizes, 0);
}

// Each gap is the distance from the circle's edge to the box's right face. Twice the slop lies
// between 0.008 (reported) and 0.012 (not reported); a negative gap means a real overlap.
TEST_F(TriggerEventTest, AGapWithinTwiceTheSlopCounts) {
    const struct {
        float gap;
        size_t enters;
    } cases[] = {{0.0f, 1}, {0.008f, 1}, {0.012f, 0}, {-0.1f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // World, physics and log are all reset, so each case starts with nothing left over from
        // the previous one.
        World_Clear(&app);
        Physics2D_ClearWorld(&app);
        log.Clear();
        const Entity trigger = TriggerBox(0.0f, 0.0f, 2.0f, 2.0f);
        // The box's right face is at x = 1 (half its width of 2) and the radius is 0.5, so the
        // edge-to-face distance is exactly gap. For example, gap 0.012 puts the centre at 1.512.
        SceneCircle(&app, 1.0f + 0.5f + c.gap, 0.0f, 0.5f, RIGIDBODY2D_DYNAMIC);
        Tick(3);
        EXPECT_EQ(log.enters.size(), c.enters);
        // A null buffer with capacity 0 still returns the overlap count, which must match the
        // number of enters.
        EXPECT_EQ(Physics2D_TriggerOverlaps(&app, trigger, nullptr, 0), int32_t(c.enters));
        EXPECT_TRUE(log.exits.empty());
    }
}

TEST_F(TriggerEventTest, TriggersFindStaticsAndBodyTriggersButNotTheirOwnBody) {
    const Entity wall = SceneBox(&app, 0.0f, 0.0f, 1.0f, 1.0f, STATIC_SHAPE);
    // A body with a solid box and a trigger box around it, resting on the wall's corner.
    const Entity body = SceneBox(&app, 0.8f, 0.0f, 0.4f, 0.4f, RIGIDBODY2D_DYNAMIC);
    // The second collider goes on the same entity, so trigger and solid box share one body.
    BoxCollider2D* sensor = static_cast<BoxCollider2D*>(Component_Add(&app, body, KST_TYPE_BOX_COLLIDER2D));
    sensor->size[0] = sensor->size[1] = 1.0f;
    sensor->is_trigger = 1;
    Tick(2);
    ASSERT_EQ(log.enters.size(), 1u);
    EXPECT_EQ(log.enters[0].trigger, body);
    EXPECT_EQ(log.enters[0].other, wall) << "the body's own solid box is not reported";
}

TEST_F(TriggerEventTest, ATriggerMadeSolidEndsItsOverlapsWithExits) {
    const Entity trigger = TriggerBox(0.0f, 0.0f, 4.0f, 4.0f);
    const Entity a = SceneCircle(&app, -1.0f, 0.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
    const Entity b = SceneCircle(&app, 1.0f, 0.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
    Tick(2);
    ASSERT_EQ(log.enters.size(), 2u);
    // Enters are ordered by the TriggerKey of the other entity, not by creation order.
    EXPECT_EQ(log.enters[0].other, TriggerKey(a) < TriggerKey(b) ? a : b) << "by entity key";
    // Clearing here means only events after the switch are counted.
    log.Clear();
    // The trigger flag is cleared on the live collider. The next ticks must end both overlaps and
    // move the box into the static set.
    static_cast<BoxCollider2D*>(Component_Get(&app, trigger, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 0;
    Tick(3);
    EXPECT_EQ(log.exits.size(), 2u);
    // No new enters follow, even though the circles still overlap the now solid box.
    EXPECT_TRUE(log.enters.empty());
    EXPECT_EQ(app.physics2d->trigger_count, 0);
    EXPECT_EQ(app.physics2d->static_count, 1) << "the box became a static shape";
}

TEST_F(TriggerEventTest, TheOverlapQueryCountsAllAndCopiesUpToTheCapacity) {
    // The box spans x -5 to 5, so all five circles (at -4, -2, 0, 2, 4, radius 0.3) lie inside it.
    const Entity trigger = TriggerBox(0.0f, 0.0f, 10.0f, 2.0f);
    std::vector<Entity> inside;
    for (int i = 0; i < 5; i++) inside.push_back(SceneCircle(&app, -4.0f + 2.0f * float(i), 0.0f, 0.3f, RIGIDBODY2D_DYNAMIC));
    Tick();
    // Every slot starts at 0, so any write past the capacity would show in out[2].
    Entity out[3] = {0, 0, 0};
    // With capacity 2 the query still returns all 5 overlaps but copies only 2 of them.
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, trigger, out, 2), 5);
    EXPECT_NE(out[0], 0u);
    EXPECT_NE(out[1], 0u);
    EXPECT_EQ(out[2], 0u) << "nothing beyond the capacity";
    // The copied entries come in ascending TriggerKey order.
    EXPECT_TRUE(TriggerKey(out[0]) < TriggerKey(out[1]));
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, trigger, nullptr, 0), 5);
    // A non-trigger entity and a null app both give 0.
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, inside[0], out, 3), 0) << "not a trigger";
    EXPECT_EQ(Physics2D_TriggerOverlaps(nullptr, trigger, out, 3), 0);
}

TEST_F(TriggerEventTest, WithNoTriggersLeftEveryOverlapEndsOnceAndThenNothingHappens) {
    const Entity trigger = TriggerBox(0.0f, 0.0f, 4.0f, 4.0f);
    SceneCircle(&app, 0.0f, 0.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
    SceneCircle(&app, 1.0f, 0.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
    Tick(2);
    ASSERT_EQ(log.enters.size(), 2u);
    log.Clear();
    // Destroying the trigger ends its two overlaps on the next tick.
    Entity_Destroy(&app, trigger);
    Tick();
    EXPECT_EQ(log.exits.size(), 2u);
    log.Clear();
    // After those exits, three more ticks produce no events at all.
    Tick(3);
    EXPECT_TRUE(log.order.empty());
}

// Many entities with two trigger shapes each, each shape over its own body:
// pairing their runs one for one must not swap them between updates.
TEST_F(TriggerEventTest, TwoTriggerShapesOfOneEntityReportNothingWhileNothingMoves) {
    std::vector<Entity> triggers;
    // There are 40 entities, 10 units apart. Each has one trigger box at x and one offset by 3,
    // and each box sits over its own circle.
    for (int i = 0; i < 40; i++) {
        const float x = 10.0f * float(i);
        const Entity t = TriggerBox(x, 0.0f, 1.0f, 1.0f);
        BoxCollider2D* second = static_cast<BoxCollider2D*>(Component_Add(&app, t, KST_TYPE_BOX_COLLIDER2D));
        second->size[0] = second->size[1] = 1.0f;
        second->offset[0] = 3.0f;
        second->is_trigger = 1;
        SceneCircle(&app, x, 0.0f, 0.2f, RIGIDBODY2D_DYNAMIC);
        SceneCircle(&app, x + 3.0f, 0.0f, 0.2f, RIGIDBODY2D_DYNAMIC);
        triggers.push_back(t);
    }
    Tick();
    // 40 entities times 2 shapes gives 80 enters on the first tick.
    EXPECT_EQ(log.enters.size(), 80u);
    log.Clear();
    for (int round = 0; round < 20; round++) {
        // Triggers that touch nothing come and go and reshuffle the items around the others.
        const Entity far = TriggerBox(-50.0f - 3.0f * float(round), 40.0f, 1.0f, 1.0f);
        if (round % 3 == 2) Entity_Destroy(&app, far);
        Tick();
    }
    // Any event here would mean an overlap was matched to the wrong shape between updates.
    EXPECT_TRUE(log.order.empty()) << log.order.size() << " events while nothing moved";
    // The entity has two overlaps, one per shape, but the query reports 1.
    EXPECT_EQ(Physics2D_TriggerOverlaps(&app, triggers[7], nullptr, 0), 1) << "the first shape's run";
}

}  // namespace
