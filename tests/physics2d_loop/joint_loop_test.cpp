// Joints in the real frame loop: a pendulum of three hinges loaded from a
// scene swings, and its last hinge breaks under a weight with the exact
// "JointBreak2D" payload.

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "../common/player_scene_loop.h"
#include "core/events/events.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/joints/joints.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"

namespace {

// Three unit-mass links held out horizontally, hinged end to end, the first to the world at the origin.
const char kPendulum[] =
    "KST_SCENE 3\n"
    "object 1 0\nname \"Main Camera\"\ntag \"MainCamera\"\nposition 0 0 -10\n"
    "camera 1 0 0.1 0.1 0.2 1 1 60 5 0.3 1000 0 0 1 1 -1\nend\n"
    "object 2 0\nname \"Halka1\"\nposition 0.5 0 0\n"
    "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nfield size float2 1 0.2\nend_component\n"
    "component HingeJoint2D 1\nfield anchor float2 -0.5 0\nend_component\nend\n"
    "object 3 0\nname \"Halka2\"\nposition 1.5 0 0\n"
    "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nfield size float2 1 0.2\nend_component\n"
    "component HingeJoint2D 1\nfield connected_body entity ref 2\nfield anchor float2 -0.5 0\nend_component\nend\n"
    "object 4 0\nname \"Halka3\"\nposition 2.5 0 0\n"
    "component Rigidbody2D 1\nend_component\ncomponent BoxCollider2D 1\nfield size float2 1 0.2\nend_component\n"
    "component HingeJoint2D 1\nfield connected_body entity ref 3\nfield anchor float2 -0.5 0\n"
    "field break_action int 2\nfield break_force float 150\nend_component\nend\n";

// Keeps a byte copy of every payload received, so the payloads can be compared after dispatch.
struct Payloads {
    std::vector<std::vector<unsigned char>> received;
    static void On(App*, uint32_t, const void* payload, int32_t size, void* user) {
        const unsigned char* bytes = static_cast<const unsigned char*>(payload);
        static_cast<Payloads*>(user)->received.emplace_back(bytes, bytes + size);
    }
};

// Linear scan over entities with a Rigidbody2D, comparing names; returns 0 when nothing matches.
Entity BodyNamed(App* app, const char* name) {
    const int32_t n = Component_Count(app, KST_TYPE_RIGIDBODY2D);
    const Entity* entities = Component_Entities(app, KST_TYPE_RIGIDBODY2D);
    for (int32_t i = 0; i < n; i++)
        if (strcmp(Entity_GetName(app, entities[i]), name) == 0) return entities[i];
    return 0;
}

TEST_F(PlayerSceneLoop, APendulumOfThreeHingesSwingsAndItsLastHingeBreaksUnderAWeight) {
    Start("kst_physics2d_joints_", kPendulum, 320, 240);
    ASSERT_NE(app, nullptr);
    Payloads payloads;
    // Subscribing before any frame runs means a break during the swing would also be caught.
    const uint32_t subscription = Event_Subscribe(app, "JointBreak2D", Payloads::On, &payloads, 0);
    const Entity first = BodyNamed(app, "Halka1"), second = BodyNamed(app, "Halka2"), last = BodyNamed(app, "Halka3");
    ASSERT_TRUE(first && second && last);
    // lowest is the last link's lowest height so far; most is the largest reaction force seen on
    // its hinge.
    float lowest = 0.0f, most = 0.0f;
    // Runs at least 40 frames and at most 400, stopping once the last link has dropped below y =
    // -1.
    for (int frame = 0; frame < 400 && (frame < 40 || lowest > -1.0f); frame++) {
        // Waits 8 ms of real time before each frame of the real loop.
        SDL_Delay(8);
        Run();
        lowest = std::min(lowest, static_cast<const Transform*>(Component_Get(app, last, KST_TYPE_TRANSFORM))->position[1]);
        const HingeJoint2D* h = static_cast<const HingeJoint2D*>(Component_Get(app, last, KST_TYPE_HINGE_JOINT2D));
        most = std::max(most, std::hypot(h->joint.reaction_force[0], h->joint.reaction_force[1]));
    }
    EXPECT_LT(most, 150.0f) << "the swing alone stays under the break force";
    EXPECT_LT(lowest, -1.0f) << "the pendulum swings down";
    const Transform* t = static_cast<const Transform*>(Component_Get(app, last, KST_TYPE_TRANSFORM));
    // The three links total a length of 3, so a centre within 3 of the origin means the chain is
    // still joined.
    EXPECT_LT(std::hypot(t->position[0], t->position[1]), 3.0f) << "held together";
    EXPECT_TRUE(payloads.received.empty());

    // A weight of 60 hung on the last link: its hinge carries far more than 150.
    float tip[2];
    {
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(app, last, KST_TYPE_RIGIDBODY2D));
        // The rotation is in degrees; 57.29578 degrees per radian converts it for sin and cos.
        float s = std::sin(r->rotation / 57.29578f), c = std::cos(r->rotation / 57.29578f);
        // The tip is 0.5 along the link's axis from its centre, which is half of its length of 1.
        tip[0] = r->position[0] + 0.5f * c, tip[1] = r->position[1] + 0.5f * s;
    }
    const Entity weight = Entity_Create(app);
    Transform* wt = static_cast<Transform*>(Component_Add(app, weight, KST_TYPE_TRANSFORM));
    // The weight's centre is placed 0.5 below the tip.
    wt->position[0] = tip[0], wt->position[1] = tip[1] - 0.5f;
    static_cast<Rigidbody2D*>(Component_Add(app, weight, KST_TYPE_RIGIDBODY2D))->mass = 60.0f;
    static_cast<CircleCollider2D*>(Component_Add(app, weight, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.3f;
    HingeJoint2D* hook = static_cast<HingeJoint2D*>(Component_Add(app, weight, KST_TYPE_HINGE_JOINT2D));
    hook->joint.connected_body = last;
    // An anchor 0.5 above the weight's centre puts the hook's hinge at the tip of the last link.
    hook->joint.anchor[1] = 0.5f;
    // Stops after the first payload, or after 40 frames if none arrives.
    for (int frame = 0; frame < 40 && payloads.received.empty(); frame++) {
        SDL_Delay(8);
        Run();
    }
    ASSERT_EQ(payloads.received.size(), 1u);
    const HingeJoint2D* broken = static_cast<const HingeJoint2D*>(Component_Get(app, last, KST_TYPE_HINGE_JOINT2D));
    ASSERT_NE(broken, nullptr) << "action 2 disables, it does not remove";
    EXPECT_FALSE(Component_IsEnabled(app, last, KST_TYPE_HINGE_JOINT2D));
    EXPECT_EQ(broken->joint.broken, 1);
    // The expected payload is built from the reaction stored on the broken joint, with the second
    // link as the connected body. It is written with the same writer so the bytes can be compared.
    JointBreak2DEvent expected = {last, KST_TYPE_HINGE_JOINT2D, second,
                                  {broken->joint.reaction_force[0], broken->joint.reaction_force[1]},
                                  broken->joint.reaction_torque, JOINT_BREAK_DISABLE};
    unsigned char bytes[JOINT_BREAK2D_EVENT_SIZE];
    JointBreak2DEvent_Write(&expected, bytes);
    ASSERT_EQ(payloads.received[0].size(), size_t(JOINT_BREAK2D_EVENT_SIZE));
    EXPECT_EQ(memcmp(payloads.received[0].data(), bytes, sizeof bytes), 0);
    // The recorded force exceeds the scene's break_force of 150.
    EXPECT_GT(std::hypot(expected.reaction_force[0], expected.reaction_force[1]), 150.0f);
    Event_Unsubscribe(app, subscription);
}

}  // namespace
