// The physics passes as the frame loop calls them: one tick per due fixed
// step, then one frame pass; the update and script modes.

#include <SDL2/SDL.h>

#include <fstream>
#include <sstream>

#include "../common/player_scene_loop.h"
#include "core/time/time.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/physics2d.h"
#include "world/transform/transform.h"

namespace {

// Kutu has a Rigidbody2D and a default BoxCollider2D at y 3. Zemin has a 10 by 1 box and no body,
// so it is the one static shape the Stats checks expect.
const char kScene[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Kutu\"\nposition 0 3 0\n"
    "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nend_component\nend\n"
    "object 3 0\nname \"Zemin\"\ncomponent BoxCollider2D 1\nfield size float2 10 1\nend_component\nend\n";

struct PhysicsLoop : PlayerSceneLoop {
    // Each call fills a fresh Physics2DStats from the app.
    Physics2DStats Stats() {
        Physics2DStats s;
        Physics2D_Stats(&s, app);
        return s;
    }
};

TEST_F(PhysicsLoop, TicksFollowTheDueFixedStepsAndTheModes) {
    Start("kst_physics2d_loop_", kScene, 320, 240);
    ASSERT_NE(app, nullptr);
    int most = 0;
    // Runs at most 30 frames and stops once a frame had at least 3 due steps. A 55 ms delay at
    // 1/60 s (about 16.7 ms) makes roughly 3.3 steps due.
    for (int frame = 0; frame < 30 && most < 3; frame++) {
        SDL_Delay(55);  // about three fixed steps of 1/60 s
        Run();
        // Frames with no due step are skipped; otherwise the ticks must equal the due count.
        const int32_t due = app->time->step_count[2];
        if (due < 1) continue;
        EXPECT_EQ(Stats().ticks, due) << "frame " << frame;
        EXPECT_EQ(Stats().bodies, 1);
        EXPECT_EQ(Stats().static_shapes, 1);
        most = std::max(most, int(due));
    }
    EXPECT_GE(most, 3);

    // With time_scale at 0 the frame makes no tick; after restoring it, one frame makes exactly
    // one tick.
    Physics2D_SetSimulationMode(app, 1);  // update: the frame ticks with its own delta
    app->time->time_scale = 0;
    Run();
    EXPECT_EQ(Stats().ticks, 0);
    app->time->time_scale = 1;
    SDL_Delay(5);
    Run();
    EXPECT_EQ(Stats().ticks, 1);

    // In mode 2 a 40 ms frame still makes no tick, and only Simulate does. After switching to mode
    // 0, Simulate is refused and returns 0.
    Physics2D_SetSimulationMode(app, 2);  // script: only the game steps
    SDL_Delay(40);
    Run();
    EXPECT_EQ(Stats().ticks, 0);
    EXPECT_EQ(Physics2D_Simulate(app, 0.02f), 1);
    EXPECT_EQ(Stats().ticks, 1);
    Physics2D_SetSimulationMode(app, 0);
    EXPECT_EQ(Physics2D_Simulate(app, 0.02f), 0);
}

std::string StackScene() {
    // Reads the whole stack scene in binary; if the file cannot be opened, the result is an empty
    // string.
    std::ifstream in(Test_SourcePath("/tests/data/physics2d/Assets/Scenes/Yigin.kstscene"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PhysicsLoop, AStackOfTwentyBoxesStandsAndSleeps) {
    Start("kst_physics2d_stack_", StackScene(), 320, 240);
    ASSERT_NE(app, nullptr);
    int32_t most_constraints = 0;
    // Runs up to 400 frames of about 8 ms, stopping once all 20 bodies sleep, and keeps the peak
    // constraint count.
    for (int frame = 0; frame < 400 && Stats().sleeping_bodies < 20; frame++) {
        SDL_Delay(8);
        Run();
        most_constraints = std::max(most_constraints, Stats().contact_constraints);
    }
    EXPECT_EQ(Stats().bodies, 20);
    EXPECT_EQ(Stats().sleeping_bodies, 20);
    // 20 is one contact with the floor plus 19 between neighbouring boxes.
    EXPECT_EQ(most_constraints, 20) << "the floor's contact and one between each two boxes";
    const int32_t n = Component_Count(app, KST_TYPE_RIGIDBODY2D);
    const Entity* entities = Component_Entities(app, KST_TYPE_RIGIDBODY2D);
    ASSERT_EQ(n, 20);
    for (int32_t i = 0; i < n; i++) {
        const Transform* t = static_cast<const Transform*>(Component_Get(app, entities[i], KST_TYPE_TRANSFORM));
        // The +5 skips "Kutu " so atoi reads N. Box N is expected at height 0.5 + N, so "Kutu 3"
        // is expected at 3.5.
        const int box = std::atoi(Entity_GetName(app, entities[i]) + 5);  // "Kutu N"
        EXPECT_NEAR(t->position[0], 0.0f, 0.02f) << box;
        EXPECT_NEAR(t->position[1], 0.5f + float(box), 0.2f) << box;  // soft contacts give way a little under load
        EXPECT_NEAR(t->rotation[2], 0.0f, 0.5f) << box;
    }
}

}  // namespace
