// Movers inside the real frame loop: four characters walk a level of boxes,
// a ramp, a one-way platform and a kinematic lift without sinking into anything.

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "../common/player_scene_loop.h"
#include "core/time/time.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/narrowphase/shape_distance.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "world/transform/transform.h"

namespace {

// Builds one object block of the scene text: the id with a parent of 0, the quoted name, a
// position with z at 0, then the component text as given and a closing "end". std::to_string
// writes floats with six decimals, so -0.5f becomes "-0.500000".
std::string Object(int id, const char* name, float x, float y, const std::string& components) {
    return "object " + std::to_string(id) + " 0\nname \"" + name + "\"\nposition " + std::to_string(x) + " " +
           std::to_string(y) + " 0\n" + components + "end\n";
}

// Builds a BoxCollider2D block that sets only its size.
std::string Box(float w, float h) {
    return "component BoxCollider2D 1\nfield size float2 " + std::to_string(w) + " " + std::to_string(h) +
           "\nend_component\n";
}

// The level is a version 3 scene with a camera and static shapes. Zemin is 60 wide with its top at
// y 0, spanning y -1 to 0. The walls sit at x ±30.5 and are 1 wide, so their inner faces are at
// ±30, the same limits the test checks.
std::string LevelScene() {
    std::string s =
        "KST_SCENE 3\n"
        "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
        "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n";
    s += Object(2, "Zemin", 0.0f, -0.5f, Box(60.0f, 1.0f));
    s += Object(3, "Duvar Sol", -30.5f, 5.0f, Box(1.0f, 12.0f));
    s += Object(4, "Duvar Sag", 30.5f, 5.0f, Box(1.0f, 12.0f));
    // Kutu is 2 by 1 at y 0.5, so it spans y 0 to 1 and rests on Zemin's top.
    s += Object(5, "Kutu", -10.0f, 0.5f, Box(2.0f, 1.0f));
    // Rampa's polygon has no points in the scene text; the test sets its three points after
    // loading.
    s += Object(6, "Rampa", 5.0f, 0.0f,
                "component PolygonCollider2D 1\nend_component\n");
    // Raf is a 6 by 0.3 box used by a PlatformEffector2D, which makes it the one-way platform; its
    // top is at 2.5 + 0.15 = 2.65.
    s += Object(7, "Raf", -20.0f, 2.5f,
                "component BoxCollider2D 1\nfield size float2 6 0.3\nfield used_by_effector bool 1\nend_component\n"
                "component PlatformEffector2D 1\nend_component\n");
    // Asansor is a 4 by 0.5 box with a kinematic Mover2D: this is the lift, with its top at 0.5.
    s += Object(8, "Asansor", 18.0f, 0.25f,
                Box(4.0f, 0.5f) + "component Mover2D 1\nfield profile int 2\nfield kinematic bool 1\nend_component\n");
    // the first starts above the one-way platform, the last on the lift
    const float starts[4][2] = {{-20.0f, 3.2f}, {-5.0f, 0.6f}, {2.0f, 0.6f}, {18.0f, 1.2f}};
    // Four players, ids 10 to 13, each a 0.8 by 1 box with a non-kinematic Mover2D. Player 0
    // starts with its bottom at 3.2 - 0.5 = 2.7, above Raf's top at 2.65. Player 3 starts with its
    // bottom at 0.7, above the lift's top at 0.5.
    for (int k = 0; k < 4; k++) {
        const std::string name = "Oyuncu " + std::to_string(k);
        s += Object(10 + k, name.c_str(), starts[k][0], starts[k][1],
                    Box(0.8f, 1.0f) + "component Mover2D 1\nfield profile int 2\nend_component\n");
    }
    return s;
}

// The fixture adds only a shortcut to the app's physics2d state.
struct MoverLoop : PlayerSceneLoop {
    Physics2DState* W() { return app->physics2d; }
};

// The overlap of two axis-aligned boxes (the movers' shapes here).
float Depth(const float a[4], const float b[4]) {
    // Bounds are {min x, min y, max x, max y}. The overlap is the smaller of the x and y extents,
    // and 0 when the boxes touch or are apart. For example, {0,0,1,1} and {0.9,0.5,2,2} give dx
    // 0.1 and dy 0.5, so the overlap is 0.1.
    const float dx = fminf(a[2], b[2]) - fmaxf(a[0], b[0]), dy = fminf(a[3], b[3]) - fmaxf(a[1], b[1]);
    return dx > 0.0f && dy > 0.0f ? fminf(dx, dy) : 0.0f;
}

// How far a mover sank into a static shape: its overlap with a solid one; for
// a one-way platform, how far below the top it got after being above it
// (passing up through it from below is allowed).
float SinkDepth(const PlacedShape2D& mover, float previous_bottom, const PhysicsShape2D& row,
                const PlacedShape2D& placed) {
    // A row of kind SHAPE_NONE adds nothing.
    if (row.kind == SHAPE_NONE) return 0.0f;
    if (!row.one_way) {
        float normal[2];
        // A negative separation is read as penetration; its negation is clamped at 0, and the
        // normal is not used.
        return fmaxf(0.0f, -Separation(mover, placed, normal));
    }
    const float* a = mover.bounds;
    const float* b = placed.bounds;
    // The horizontal overlap is strict, so a mover only touching the platform's side edge does not
    // count.
    const bool over = a[2] > b[0] && a[0] < b[2];
    // Sinking counts only when the bottom before the tick was at or above the top, with 0.005 of
    // slack. For example, with a top at 2.65, a bottom of 2.66 before the tick and 2.64 after
    // gives 0.01.
    return over && previous_bottom >= b[3] - 0.005f ? fmaxf(0.0f, b[3] - a[1]) : 0.0f;
}

TEST_F(MoverLoop, FourMoversWalkALevelForSixHundredTicksWithoutSinking) {
    // Loads the level text in a 320 by 240 window.
    Start("kst_mover_loop_", LevelScene(), 320, 240);
    ASSERT_NE(app, nullptr);
    // In mode 2 a frame adds no tick, so the 600 Physics2D_Simulate calls below are the only
    // ticks.
    Physics2D_SetSimulationMode(app, 2);  // the test steps: exactly 600 ticks
    Run();
    // the ramp: a 30 degree wedge
    const float ramp[] = {0.0f, 0.0f, 8.0f, 0.0f, 8.0f, 4.6188f};
    const int32_t polygons = Component_Count(app, KST_TYPE_POLYGON_COLLIDER2D);
    ASSERT_EQ(polygons, 1);
    // With exactly one polygon collider, the first item is Rampa's.
    PolygonCollider2D_SetPoints(app, static_cast<PolygonCollider2D*>(Component_Items(app, KST_TYPE_POLYGON_COLLIDER2D)),
                                ramp, 3);
    const int32_t n = Component_Count(app, KST_TYPE_MOVER2D);
    // Five movers: the four players and the lift.
    ASSERT_EQ(n, 5);
    Mover2D* movers = static_cast<Mover2D*>(Component_Items(app, KST_TYPE_MOVER2D));
    const Entity* entities = Component_Entities(app, KST_TYPE_MOVER2D);
    const Entity platform = Find("Raf");
    ASSERT_NE(platform, 0u);
    float worst = 0.0f;
    int on_platform = 0;
    std::vector<float> bottoms;
    for (int tick = 0; tick < 600; tick++) {
        bottoms.clear();
        // Records each world mover's bottom before the tick, in the world's mover order; SinkDepth
        // uses it to tell a landing from above from a pass up from below.
        for (int32_t i = 0; i < W()->mover_count; i++) bottoms.push_back(W()->movers.placed[i].bounds[1]);
        for (int32_t i = 0; i < n; i++) {
            Mover2D& m = movers[i];
            if (m.kinematic) {
                // The lift rises at 1.5 while tick / 120 is even and falls while it is odd. Each
                // phase lasts 2 s, about 3 units; tick 130 gives 1, so the lift falls.
                m.velocity[1] = (tick / 120) % 2 ? -1.5f : 1.5f;  // the lift goes up and down
                continue;
            }
            // Walking direction flips every 150 ticks, and neighbouring indices walk opposite
            // ways: at tick 0, index 0 goes +4 and index 1 goes -4.
            m.velocity[0] = ((tick / 150) + i) % 2 ? -4.0f : 4.0f;
            // A grounded mover jumps at 9 on the tick where tick % 90 equals its index times 10,
            // for example 40 for index 4. Otherwise gravity of 20 per second squared takes 20/60
            // off each tick.
            m.velocity[1] = m.grounded && tick % 90 == i * 10 ? 9.0f : m.velocity[1] - 20.0f / 60.0f;
        }
        ASSERT_EQ(Physics2D_Simulate(app, 1.0f / 60.0f), 1);
        const Physics2DState* w = W();
        for (int32_t i = 0; i < w->mover_count; i++) {
            // Only the players are checked; the lift is skipped.
            if (w->movers.kinematic[i]) continue;
            const float* b = w->movers.placed[i].bounds;
            // The size check keeps the recorded bottoms in range if the world's mover count grows
            // after they were recorded.
            for (int32_t s = 0; s < w->static_count && size_t(i) < bottoms.size(); s++)
                worst = fmaxf(worst, SinkDepth(w->movers.placed[i], bottoms[size_t(i)], w->static_shapes[s],
                                               w->static_placed[s]));
            // Mover against mover uses plain box overlap, and this includes the lift.
            for (int32_t j = 0; j < w->mover_count; j++)
                if (j != i) worst = fmaxf(worst, Depth(b, w->movers.placed[j].bounds));
        }
        // Adds one for each player grounded on Raf in each tick.
        for (int32_t i = 0; i < n; i++) on_platform += movers[i].grounded && movers[i].ground_entity == platform;
        // Every 20th tick also runs a frame of the loop; in mode 2 that frame adds no tick.
        if (tick % 20 == 0) Run();
    }
    EXPECT_GT(on_platform, 0) << "someone stood on the one-way platform";
    EXPECT_LT(worst, 0.02f) << "no mover sank into a box, the ramp, the platform from above, the lift or another mover";
    for (int32_t i = 0; i < n; i++) {
        const Transform* t = static_cast<const Transform*>(Component_Get(app, entities[i], KST_TYPE_TRANSFORM));
        // No mover ended below the floor's top or beyond a wall's inner face at x ±30.
        EXPECT_GT(t->position[1], -0.01f) << i;
        EXPECT_GT(t->position[0], -30.0f) << i;
        EXPECT_LT(t->position[0], 30.0f) << i;
    }
}

}  // namespace
