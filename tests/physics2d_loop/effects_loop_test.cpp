// Effectors and collision events through the real frame loop: a conveyor,
// a floating box and the events of a bouncing ball, each from a scene file.

#include <string>

#include "../common/player_scene_loop.h"
#include "../physics2d/physics_events.h"
#include "core/events/events.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/materials/physics_material.h"
#include "physics2d/physics2d.h"
#include "world/transform/transform.h"

namespace {

// Scene header plus a main camera; each test appends its own objects to this string.
const char kCamera[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 8 0.3 1000 0 0 1 1 -1\nend\n";

struct EffectsLoop : PlayerSceneLoop {
    // Linear scan over every entity with a Transform. Unnamed entities are skipped, and 0 is
    // returned when no name matches.
    Entity ByName(const char* name) {
        const int32_t n = Component_Count(app, KST_TYPE_TRANSFORM);
        const Entity* entities = Component_Entities(app, KST_TYPE_TRANSFORM);
        for (int32_t i = 0; i < n; i++)
            if (const char* own = Entity_GetName(app, entities[i]); own && std::string(own) == name) return entities[i];
        return 0;
    }
    Rigidbody2D* Body(const char* name) {
        // An unmatched name passes entity 0 to Component_Get; the tests check the result against
        // null.
        return static_cast<Rigidbody2D*>(Component_Get(app, ByName(name), KST_TYPE_RIGIDBODY2D));
    }
    // Exactly `ticks` fixed steps of 1/60 s whatever the machine's load, the
    // queued events delivered after each; a frame is drawn every 20 ticks.
    void Step(int ticks) {
        Physics2D_SetSimulationMode(app, 2);
        for (int tick = 0; tick < ticks; tick++) {
            // ASSERT inside this void helper only returns from Step; the test body keeps running
            // afterwards.
            ASSERT_EQ(Physics2D_Simulate(app, 1.0f / 60.0f), 1);
            Event_Dispatch(app);
            // A frame is drawn at ticks 0, 20, 40 and so on, so 150 ticks draw 8 frames.
            if (tick % 20 == 0) Run();
        }
    }
};

TEST_F(EffectsLoop, ABoxOnAConveyorReachesTheBeltSpeed) {
    // The belt is 60 wide and 0.4 tall at the origin, with a speed of 2. The box starts at x =
    // -20, just above it.
    const std::string scene = std::string(kCamera) +
                              "object 2 0\nname \"Bant\"\n"
                              "component BoxCollider2D 1\nfield size float2 60 0.4\nfield used_by_effector bool 1\nend_component\n"
                              "component SurfaceEffector2D 1\nfield speed float 2\nend_component\nend\n"
                              "object 3 0\nname \"Kutu\"\nposition -20 0.7 0\n"
                              "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nend_component\nend\n";
    Start("kst_physics2d_conveyor_", scene, 320, 240);
    ASSERT_NE(app, nullptr);
    // 150 ticks is 2.5 simulated seconds.
    Step(150);
    const Rigidbody2D* box = Body("Kutu");
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box->velocity[0], 2.0f, 0.1f);
    EXPECT_NEAR(box->velocity[1], 0.0f, 0.05f);
    // The box must have moved at least 3 units from its start at x = -20.
    EXPECT_GT(box->position[0], -17.0f) << "carried along";
}

TEST_F(EffectsLoop, ABoxOfHalfTheFluidsDensityFloatsHalfSubmerged) {
    // The pool's trigger box is 20 by 10 with offset -5, so it spans y from -10 to 0 and its
    // surface is at y = 0.
    const std::string scene = std::string(kCamera) +
                              "object 2 0\nname \"Havuz\"\n"
                              "component BoxCollider2D 1\nfield size float2 20 10\nfield offset float2 0 -5\n"
                              "field is_trigger bool 1\nfield used_by_effector bool 1\nend_component\n"
                              "component BuoyancyEffector2D 1\nfield density float 2\nfield linear_drag float 4\nend_component\nend\n"
                              "object 3 0\nname \"Kutu\"\nposition 0 0.5 0\n"
                              "component Rigidbody2D 1\nfield mass float 1\nend_component\n"
                              "component BoxCollider2D 1\nend_component\nend\n";
    Start("kst_physics2d_float_", scene, 320, 240);
    ASSERT_NE(app, nullptr);
    // 300 ticks gives the drag of 4 time to damp the bobbing.
    Step(300);
    const Rigidbody2D* box = Body("Kutu");
    ASSERT_NE(box, nullptr);
    // The 1 x 1 box of mass 1 sinks until half of it is below the surface at y = 0.
    const float submerged = 0.5f - box->position[1];
    EXPECT_NEAR(submerged, 0.5f, 0.025f);
    EXPECT_NEAR(box->velocity[1], 0.0f, 0.05f);
}

TEST_F(EffectsLoop, ASubscriberLogsEnterStaysAndExitOfABouncingBall) {
    // The wall's top is at y = -1.75. The ball (radius 0.3) starts at y = 2 and falls onto it.
    const std::string scene = std::string(kCamera) +
                              "object 2 0\nname \"Duvar\"\nposition 0 -2 0\n"
                              "component BoxCollider2D 1\nfield size float2 12 0.5\nend_component\nend\n"
                              "object 3 0\nname \"Top\"\nposition 0 2 0\n"
                              "component Rigidbody2D 1\nend_component\n"
                              "component CircleCollider2D 1\nfield radius float 0.3\nend_component\nend\n";
    Start("kst_physics2d_bounce_", scene, 320, 240);
    ASSERT_NE(app, nullptr);
    const int material = PhysicsMaterial2D_Create(app);
    ASSERT_GT(material, 0);
    PhysicsMaterial2D_Get(app, material)->bounciness = 0.6f;
    // The changed material is assigned to the ball's collider below, before any stepping.
    PhysicsMaterial2D_Changed(app, material);
    const Entity ball = ByName("Top"), wall = ByName("Duvar");
    static_cast<CircleCollider2D*>(Component_Get(app, ball, KST_TYPE_CIRCLE_COLLIDER2D))->material = uint32_t(material);
    PhysicsEventLog log;
    log.Listen(app, {"CollisionEnter2D", "CollisionStay2D", "CollisionExit2D"});
    Step(240);
    log.Stop();

    // The ball's side of every pair, in order: enter, stays, exit, enter, ...
    std::vector<std::pair<std::string, Collision2DEvent>> ball_side;
    std::vector<Collision2DEvent> all;
    for (int kind = 0; kind < 3; kind++) all.insert(all.end(), log.collisions[kind].begin(), log.collisions[kind].end());
    // at[kind] is the next unread payload of each kind. Walking log.order pairs each name with its
    // payload in arrival order. Exit maps to 0, enter to 1, stay to 2.
    size_t at[3] = {0, 0, 0};
    for (const std::string& name : log.order) {
        const int kind = name == "CollisionExit2D" ? 0 : name == "CollisionEnter2D" ? 1 : 2;
        const Collision2DEvent& e = log.collisions[kind][at[kind]++];
        if (e.entity == ball) ball_side.push_back({name, e});
        else EXPECT_EQ(e.entity, wall);
    }
    int enters = 0, stays = 0, exits = 0;
    // Tracks whether the ball is in contact, so enters and exits must alternate, with stays only
    // in between.
    bool touching = false;
    for (const auto& [name, e] : ball_side) {
        EXPECT_EQ(e.other_entity, wall);
        if (name == "CollisionEnter2D") {
            EXPECT_FALSE(touching) << "an enter only after an exit";
            touching = true, enters++;
            EXPECT_LT(e.relative_velocity[1], 0.0f) << "falling onto the wall";
            EXPECT_NEAR(e.normal[1], 1.0f, 1e-4f);
        } else {
            EXPECT_TRUE(touching) << name << " without an enter";
            if (name == "CollisionExit2D") touching = false, exits++;
            else stays++;
        }
    }
    EXPECT_GE(enters, 2) << "it bounced";
    EXPECT_GE(exits, 1);
    EXPECT_GE(stays, 1) << "and came to rest";
    // Exits come in pairs, one for each side of the contact.
    EXPECT_EQ(log.collisions[0].size() % 2, 0u);
    // At rest the ball's centre is at the wall's top (-2 + 0.25) plus its radius 0.3, which is
    // -1.45.
    EXPECT_NEAR(Body("Top")->position[1], -2.0f + 0.25f + 0.3f, 0.02f);
}

}  // namespace
