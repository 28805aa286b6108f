// The mover passes on job workers: refresh, prepare, parallel and chunked
// steps and the write-back of 5,000 movers among bodies, triggers and a lift,
// compared with the same world stepped on the calling thread alone.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../physics2d/contact_scene.h"
#include "../physics2d/random_contact_world.h"
#include "core/events/events.h"
#include "physics2d/mover/mover2d.h"

namespace {

// Returns x, y and rotation for each mover, in creation order, after 12 ticks.
std::vector<float> MoverCrowd(int32_t workers, int parallel) {
    App app{};
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = workers;
    EXPECT_EQ(Job_Init(&app, &jobs), 1);
    // Both settings of the flag are run by the test.
    Physics2D_SetMoverContacts(&app, parallel);
    // The floor is 600 wide with its top at y 0, and a trigger zone spans y 2.5 to 3.5 across it.
    SceneBox(&app, 0.0f, -1.0f, 600.0f, 2.0f, STATIC_SHAPE);
    const Entity zone = SceneBox(&app, 0.0f, 3.0f, 600.0f, 1.0f, STATIC_SHAPE);
    static_cast<BoxCollider2D*>(Component_Get(&app, zone, KST_TYPE_BOX_COLLIDER2D))->is_trigger = 1;
    for (int i = 0; i < 40; i++) {
        // 40 dynamic boxes every 14 units from x -280, at y 6.
        const Entity b = SceneBox(&app, -280.0f + 14.0f * float(i), 6.0f, 0.8f, 0.8f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, b)->gravity_scale = 1.0f;
    }
    std::vector<Entity> movers;
    for (int i = 0; i < 5000; i++) {
        // 500 per row, 1.16 apart from x -290, and ten rows 1.2 apart from y 0.6: i = 501 sits at
        // x -288.84, y 1.8.
        const float x = -290.0f + float(i % 500) * 1.16f, y = 0.6f + 1.2f * float(i / 500);
        const Entity e = SceneBox(&app, x, y, 0.7f, 0.9f, STATIC_SHAPE);
        Mover2D* m = static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D));
        // Every third mover from i = 0 has profile 3 and the rest 2. x velocity runs from -2 to 2,
        // every 97th spins at 45, and every 400th is kinematic (13 of them). Every 7th has a push
        // strength of 5.
        m->profile = i % 3 ? 2 : 3;
        m->velocity[0] = float(i % 5) - 2.0f;
        m->angular_velocity = i % 97 == 0 ? 45.0f : 0.0f;
        m->kinematic = i % 400 == 0;
        m->push_strength = i % 7 == 0 ? 5.0f : 0.0f;
        movers.push_back(e);
    }
    for (int tick = 0; tick < 12; tick++) {
        for (Entity e : movers) {
            Mover2D* m = static_cast<Mover2D*>(Component_Get(&app, e, KST_TYPE_MOVER2D));
            // Gravity is applied by hand, 0.3 per tick, to non-kinematic movers only.
            if (!m->kinematic) m->velocity[1] -= 0.3f;
        }
        Physics2D_Tick(&app);
        Event_Dispatch(&app);
        // Each tick is followed by event dispatch and a frame pass of 1/60 s.
        Physics2D_Frame(&app, 1.0f / 60.0f);
    }
    std::vector<float> poses;
    for (Entity e : movers) {
        const Transform* t = static_cast<const Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
        poses.insert(poses.end(), {t->position[0], t->position[1], t->rotation[2]});
    }
    ShutdownWorldApp(&app);
    return poses;
}

TEST(Physics2DThreadsTest, MoverPassesMatchTheCallingThread) {
    for (int parallel = 0; parallel < 2; parallel++) {
        SCOPED_TRACE(parallel);
        const std::vector<float> alone = MoverCrowd(-1, parallel);
        const std::vector<float> shared = MoverCrowd(3, parallel);
        ASSERT_EQ(alone.size(), shared.size());
        // memcmp demands identical bits, not closeness within a tolerance.
        EXPECT_EQ(memcmp(alone.data(), shared.data(), sizeof(float) * alone.size()), 0);
    }
}

}  // namespace
