// Trigger overlaps found on job workers and platform and conveyor settings
// read inside the parallel body refresh: the events come out the same as on
// the calling thread alone.

#include <gtest/gtest.h>

#include "../physics2d/physics_events.h"
#include "../physics2d/random_contact_world.h"
#include "physics2d/effectors/effectors.h"

namespace {

// What two runs are compared on: the real worker count, the event log's order, trigger events
// flattened to trigger and other pairs, and the collision impulse hash.
struct EventRun {
    int32_t workers = 0;
    std::vector<std::string> order;
    std::vector<Entity> trigger_pairs;  // trigger, other, ...
    uint64_t impulses = 0;
};

// Each run uses a fresh App; -1 is the calling-thread run and 3 is the shared run.
EventRun StepEventWorld(int32_t worker_setting) {
    App app{};
    EventRun run;
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = worker_setting;
    EXPECT_EQ(Job_Init(&app, &jobs), 1);
    // Kept so the test can check that the shared run really had three workers.
    run.workers = Job_WorkerCount(&app);
    {
        // The block stops and ends the log and the hash before ShutdownWorldApp.
        PhysicsEventLog log;
        log.ListenToAll(&app);
        CollisionImpulseHash hash;
        hash.Subscribe(&app);
        // A floor of platforms and conveyors under 400 falling bodies (some of them
        // platforms too), and 100 trigger boxes among them.
        for (int k = 0; k < 20; k++) {
            // Twenty 3.8 wide pieces at 4 unit spacing from x -40. Odd k gets a SurfaceEffector2D
            // with speed 1, even k a PlatformEffector2D.
            const Entity e = SceneBox(&app, -40.0f + 4.0f * float(k), 0.0f, 3.8f, 0.4f, STATIC_SHAPE);
            static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
            if (k % 2)
                static_cast<SurfaceEffector2D*>(Component_Add(&app, e, KST_TYPE_SURFACE_EFFECTOR2D))->speed = 1.0f;
            else
                Component_Add(&app, e, KST_TYPE_PLATFORM_EFFECTOR2D);
        }
        // A 90 wide floor at y -3 under everything.
        SceneBox(&app, 0.0f, -3.0f, 90.0f, 1.0f, STATIC_SHAPE);
        for (int i = 0; i < 100; i++) {
            // 100 trigger boxes spaced 0.8 from x -39, with y cycling from 2 to 6.
            const Entity t = SceneBox(&app, -39.0f + 0.8f * float(i), 2.0f + float(i % 5), 0.7f, 0.7f, STATIC_SHAPE);
            static_cast<BoxCollider2D*>(Component_Get(&app, t, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
        }
        for (int i = 0; i < 400; i++) {
            // Odd i is a circle and even i a box, spaced 0.2 from x -39 to about 40.8.
            const Entity e = i % 2 ? SceneCircle(&app, -39.0f + 0.2f * float(i), 1.0f + float(i % 9), 0.3f, RIGIDBODY2D_DYNAMIC)
                                   : SceneBox(&app, -39.0f + 0.2f * float(i), 1.0f + float(i % 9), 0.4f, 0.4f,
                                              RIGIDBODY2D_DYNAMIC);
            // i % 4 == 0 picks only even i, which are boxes, so the BoxCollider2D lookup finds
            // one. i % 8 nonzero (4, 12, …) gets a platform, and i % 8 == 0 a surface effector.
            if (i % 4 == 0) {  // bodies that are platforms themselves, read inside the refresh jobs
                static_cast<BoxCollider2D*>(Component_Get(&app, e, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
                Component_Add(&app, e, i % 8 ? KST_TYPE_PLATFORM_EFFECTOR2D : KST_TYPE_SURFACE_EFFECTOR2D);
            }
            Rigidbody2D* r = SceneBody(&app, e);
            r->gravity_scale = 1.0f;
            // Two of every three fall at 2; the rest are thrown up at 6.
            r->velocity[1] = i % 3 ? -2.0f : 6.0f;
        }
        for (int tick = 0; tick < 60; tick++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
        run.order = log.order;
        // Enters come first, then exits, each as a trigger and other pair.
        for (const auto* list : {&log.enters, &log.exits})
            for (const TriggerEvent2D& e : *list) run.trigger_pairs.insert(run.trigger_pairs.end(), {e.trigger, e.other});
        run.impulses = hash.hash;
        log.Stop();
    }
    ShutdownWorldApp(&app);
    return run;
}

TEST(Physics2DThreadsTest, TriggerAndCollisionEventsMatchTheCallingThread) {
    const EventRun alone = StepEventWorld(-1);
    const EventRun shared = StepEventWorld(3);
    ASSERT_EQ(shared.workers, 3);
    // More than 200 entries means more than 100 enter and exit events, so the comparison covers
    // real traffic.
    EXPECT_GT(alone.trigger_pairs.size(), 200u);
    EXPECT_EQ(alone.order, shared.order);
    EXPECT_EQ(alone.trigger_pairs, shared.trigger_pairs);
    EXPECT_EQ(alone.impulses, shared.impulses);
}

}  // namespace
