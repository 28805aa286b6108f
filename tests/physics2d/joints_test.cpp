// Joints: components and their defaults, configuration and the connected
// side, the rows and their activity, solving of every kind, reactions and
// breaking, and scenes built from them.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "contact_scene.h"
#include "core/events/events.h"
#include "physics2d/joints/joint_step.h"
#include "physics2d/joints/joints.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

// Collects every JointBreak2D payload that decodes; payloads that JointBreak2DEvent_Read rejects
// are only counted in bad_sizes, so tests can assert that none had a wrong size.
struct BreakLog {
    std::vector<JointBreak2DEvent> events;
    int32_t bad_sizes = 0;
    static void On(App*, uint32_t, const void* payload, int32_t size, void* user) {
        BreakLog* log = static_cast<BreakLog*>(user);
        JointBreak2DEvent e;
        if (JointBreak2DEvent_Read(payload, size, &e))
            log->events.push_back(e);
        else
            log->bad_sizes++;
    }
};

// Fixture for the joint tests: it subscribes the break log to the app's JointBreak2D events and
// offers helpers to build bodies, add joints and inspect the step's joint rows.
class JointTest : public PhysicsTest {
protected:
    BreakLog breaks;
    uint32_t subscription = 0;

    // The base setup has to run first, since the subscription needs the app it builds.
    void SetUp() override {
        PhysicsTest::SetUp();
        subscription = Event_Subscribe(&app, "JointBreak2D", BreakLog::On, &breaks, 0);
    }
    // The unsubscribe runs before the base teardown, while the app still exists.
    void TearDown() override {
        Event_Unsubscribe(&app, subscription);
        PhysicsTest::TearDown();
    }

    // A 1 x 1 box body of mass 1 under gravity.
    Entity Body(float x, float y, int type = RIGIDBODY2D_DYNAMIC, float w = 1.0f, float h = 1.0f, float angle = 0.0f) {
        const Entity e = SceneBox(&app, x, y, w, h, type, angle);
        SceneBody(&app, e)->gravity_scale = 1.0f;
        return e;
    }
    template <typename T>
    T* Add(Entity e, int32_t type, Entity connected = 0) {
        T* j = static_cast<T*>(Component_Add(&app, e, type));
        j->joint.connected_body = connected;
        return j;
    }
    // Each tick dispatches events right after the physics step, so break events reach the log
    // within the same tick.
    void Tick(int n = 1) {
        for (int i = 0; i < n; i++) {
            Physics2D_Tick(&app);
            Event_Dispatch(&app);
        }
    }
    Rigidbody2D& R(Entity e) { return *SceneBody(&app, e); }
    RigidStepState* Step() { return app.physics2d->step; }
    // Linear search of the current step's rows by component pointer; nullptr means the joint
    // produced no row in the last step.
    const JointRow* RowOf(const void* component) {
        for (int32_t i = 0; i < Step()->joint_count; i++)
            if (Step()->joint_rows[i].component == component) return &Step()->joint_rows[i];
        return nullptr;
    }
    // Read-modify-write, so the other rigid settings keep their values.
    void SetGravity(float x, float y) {
        KST_Physics2DRigidSettings rs;
        Physics2D_GetRigidSettings(&app, &rs);
        rs.gravity[0] = x, rs.gravity[1] = y;
        Physics2D_SetRigidSettings(&app, &rs);
    }
    // No gravity, and bodies at rest sleep after a few ticks.
    void FloatAndSleepSoon() {
        SetGravity(0.0f, 0.0f);
        KST_Physics2DRigidSettings rs;
        Physics2D_GetRigidSettings(&app, &rs);
        rs.time_to_sleep = 0.05f;
        Physics2D_SetRigidSettings(&app, &rs);
    }
    // World point of an anchor of an entity from its body's pose (scale 1).
    void AnchorInWorld(Entity e, const float local[2], float out[2]) {
        const Rigidbody2D& r = R(e);
        float s, c;
        SinCosDeg(r.rotation, &s, &c);
        out[0] = r.position[0] + c * local[0] - s * local[1];
        out[1] = r.position[1] + s * local[0] + c * local[1];
    }
};

// Looks a field up by name in a joint type's descriptor; the table's order has to match the type
// ids counted up from KST_TYPE_HINGE_JOINT2D.
bool HasField(int32_t type, const char* name) {
    const KST_TypeDesc* descs[] = {&hinge_joint2d_desc,  &fixed_joint2d_desc,    &distance_joint2d_desc,
                                   &spring_joint2d_desc, &slider_joint2d_desc,   &wheel_joint2d_desc,
                                   &relative_joint2d_desc, &friction_joint2d_desc, &target_joint2d_desc};
    const KST_TypeDesc* d = descs[type - KST_TYPE_HINGE_JOINT2D];
    for (int32_t i = 0; i < d->field_count; i++)
        if (strcmp(d->fields[i].name, name) == 0) return true;
    return false;
}

// Each joint kind starts with the shared defaults, and its runtime state (impulses, reference
// angle, configured and broken flags) never appears among the saved fields.
TEST_F(JointTest, EveryTypeStartsWithTheCommonDefaultsAndSavesOnlyWhatItUses) {
    const Entity e = Body(0.0f, 0.0f);
    for (int32_t kind = 0; kind < JOINT_KIND_COUNT; kind++) {
        SCOPED_TRACE(kind);
        const Joint2D* j = static_cast<const Joint2D*>(Component_Add(&app, e, kJointTypes[kind]));
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(j->connected_body, 0u);
        EXPECT_EQ(j->auto_configure_connected_anchor, 1);
        EXPECT_EQ(j->break_action, JOINT_BREAK_REMOVE);
        EXPECT_EQ(j->break_force, FLT_MAX);
        EXPECT_EQ(j->break_torque, FLT_MAX);
        EXPECT_EQ(j->configured, 0);
        for (const char* state : {"reaction_force", "linear_impulse", "reference_angle", "configured", "broken"})
            EXPECT_FALSE(HasField(kJointTypes[kind], state)) << state;
        EXPECT_TRUE(HasField(kJointTypes[kind], "break_force"));
    }
    // A target joint has no connected side and a relative joint has no anchors, so their
    // descriptors leave those fields out.
    EXPECT_FALSE(HasField(KST_TYPE_TARGET_JOINT2D, "connected_body"));
    EXPECT_FALSE(HasField(KST_TYPE_TARGET_JOINT2D, "connected_anchor"));
    EXPECT_FALSE(HasField(KST_TYPE_TARGET_JOINT2D, "enable_collision"));
    EXPECT_TRUE(HasField(KST_TYPE_TARGET_JOINT2D, "anchor"));
    EXPECT_FALSE(HasField(KST_TYPE_RELATIVE_JOINT2D, "anchor"));
    EXPECT_FALSE(HasField(KST_TYPE_RELATIVE_JOINT2D, "auto_configure_connected_anchor"));
    EXPECT_TRUE(HasField(KST_TYPE_RELATIVE_JOINT2D, "connected_body"));
    EXPECT_FALSE(HasField(KST_TYPE_HINGE_JOINT2D, "joint_angle"));
    EXPECT_FALSE(HasField(KST_TYPE_WHEEL_JOINT2D, "local_suspension_angle"));
    const HingeJoint2D* h = static_cast<const HingeJoint2D*>(Component_Get(&app, e, KST_TYPE_HINGE_JOINT2D));
    EXPECT_EQ(h->max_motor_torque, 10000.0f);
    EXPECT_EQ(h->upper_angle, 359.0f);
    const WheelJoint2D* w = static_cast<const WheelJoint2D*>(Component_Get(&app, e, KST_TYPE_WHEEL_JOINT2D));
    EXPECT_EQ(w->damping_ratio, 0.7f);
    EXPECT_EQ(w->frequency, 2.0f);
    EXPECT_EQ(w->suspension_angle, 90.0f);
    const TargetJoint2D* t = static_cast<const TargetJoint2D*>(Component_Get(&app, e, KST_TYPE_TARGET_JOINT2D));
    EXPECT_EQ(t->frequency, 5.0f);
    EXPECT_EQ(t->max_force, 1000.0f);
    // A null joint reads as zero force and zero torque.
    float force[2] = {1.0f, 1.0f};
    Joint2D_GetReactionForce(nullptr, force);
    EXPECT_EQ(force[0], 0.0f);
    EXPECT_EQ(force[1], 0.0f);
    EXPECT_EQ(Joint2D_GetReactionTorque(nullptr), 0.0f);
}

// Checks the byte layout: entity at 0, type at 8, connected body at 12, the reaction force at 20
// and 24, the torque at 28 and the break action at 32.
TEST(JointBreakPayloadTest, EveryFieldSitsAtItsOffset) {
    const JointBreak2DEvent e = {0x1122334455667788ull, 37, 0x99AABBCCDDEEFF01ull, {1.5f, -2.5f}, -3.25f, 2};
    unsigned char bytes[JOINT_BREAK2D_EVENT_SIZE];
    // The buffer is filled beforehand, so each checked field is shown to be written rather than
    // left over.
    memset(bytes, 0xEE, sizeof bytes);
    JointBreak2DEvent_Write(&e, bytes);
    uint64_t u64;
    int32_t i32;
    float f32;
    memcpy(&u64, bytes + 0, 8);
    EXPECT_EQ(u64, e.entity);
    memcpy(&i32, bytes + 8, 4);
    EXPECT_EQ(i32, 37);
    memcpy(&u64, bytes + 12, 8);
    EXPECT_EQ(u64, e.connected_body);
    memcpy(&f32, bytes + 20, 4);
    EXPECT_EQ(f32, 1.5f);
    memcpy(&f32, bytes + 24, 4);
    EXPECT_EQ(f32, -2.5f);
    memcpy(&f32, bytes + 28, 4);
    EXPECT_EQ(f32, -3.25f);
    memcpy(&i32, bytes + 32, 4);
    EXPECT_EQ(i32, 2);
    JointBreak2DEvent back;
    ASSERT_EQ(JointBreak2DEvent_Read(bytes, JOINT_BREAK2D_EVENT_SIZE, &back), 1);
    EXPECT_EQ(back.connected_body, e.connected_body);
    EXPECT_EQ(back.reaction_torque, e.reaction_torque);
    // A payload one byte short is rejected, and the output is cleared: entity reads 0 although the
    // previous read had set it.
    EXPECT_EQ(JointBreak2DEvent_Read(bytes, 35, &back), 0);
    EXPECT_EQ(back.entity, 0u);
}

TEST_F(JointTest, ConfigurationAndTheConnectedSide) {
    SetGravity(0.0f, 0.0f);
    // Connected to its own body: left out altogether.
    const Entity self = Body(0.0f, 0.0f);
    HingeJoint2D* own = Add<HingeJoint2D>(self, KST_TYPE_HINGE_JOINT2D, self);
    // Tied to an entity whose body is later destroyed: then tied to the world.
    const Entity doomed = Body(10.0f, 0.0f);
    const Entity orphan = Body(12.0f, 0.0f);
    HingeJoint2D* orphaned = Add<HingeJoint2D>(orphan, KST_TYPE_HINGE_JOINT2D, doomed);
    // Tied to an entity without a body: follows that entity's Transform.
    const Entity post = SceneEntity(&app, 20.0f, 5.0f, 0.0f, -1);
    const Entity follower = Body(20.0f, 3.0f);
    DistanceJoint2D* rope = Add<DistanceJoint2D>(follower, KST_TYPE_DISTANCE_JOINT2D, post);
    rope->joint.auto_configure_connected_anchor = 0;
    rope->auto_configure_distance = 0;
    rope->distance = 2.0f;
    // Both automatic flags: the distance configures to 0.
    const Entity pair_a = Body(30.0f, 0.0f), pair_b = Body(31.0f, 0.5f);
    SpringJoint2D* spring = Add<SpringJoint2D>(pair_b, KST_TYPE_SPRING_JOINT2D, pair_a);
    DistanceJoint2D* rod = Add<DistanceJoint2D>(pair_b, KST_TYPE_DISTANCE_JOINT2D, pair_a);
    rod->joint.anchor[0] = 0.25f;
    // Anchors on an entity of scale (2, 1) lie twice as far along x.
    const Entity wide = Body(40.0f, 0.0f);
    static_cast<Transform*>(Component_Get(&app, wide, KST_TYPE_TRANSFORM))->scale[0] = 2.0f;
    HingeJoint2D* scaled = Add<HingeJoint2D>(wide, KST_TYPE_HINGE_JOINT2D);
    scaled->joint.anchor[0] = 0.5f;
    scaled->joint.anchor[1] = 0.5f;
    Tick();

    EXPECT_EQ(own->joint.configured, 0);
    EXPECT_EQ(RowOf(own), nullptr);
    // Five rows: the orphaned hinge, the rope, the spring, the rod and the scaled hinge; the
    // self-connected hinge has none.
    EXPECT_EQ(Step()->joint_count, 5);

    ASSERT_NE(RowOf(orphaned), nullptr);
    EXPECT_GE(RowOf(orphaned)->body_a, 0);
    // The orphan sits at x 12 and the doomed body at x 10, so the anchor at the orphan's centre
    // lies at x 2 in the connected body's frame.
    EXPECT_NEAR(orphaned->joint.connected_anchor[0], 2.0f, 1e-5f) << "auto-configured on the anchor, in A's frame";
    Entity_Destroy(&app, doomed);
    Tick();
    ASSERT_NE(RowOf(orphaned), nullptr);
    // Once the connected body is gone the side becomes the world (index -1), and the stored anchor
    // 2 is now taken as a world point.
    EXPECT_EQ(RowOf(orphaned)->body_a, -1);
    EXPECT_NEAR(RowOf(orphaned)->world_point[0], 2.0f, 1e-5f) << "the stored anchor read as world coordinates";

    // A connected entity without a body also counts as the world side; its anchor is placed at
    // that entity's Transform and moves with it.
    EXPECT_EQ(RowOf(rope)->body_a, -1);
    EXPECT_NEAR(RowOf(rope)->world_point[0], 20.0f, 1e-5f);
    EXPECT_NEAR(RowOf(rope)->world_point[1], 5.0f, 1e-5f);
    SceneMove(&app, post, 25.0f, 6.0f);
    Tick();
    EXPECT_NEAR(RowOf(rope)->world_point[0], 25.0f, 1e-5f);
    EXPECT_NEAR(RowOf(rope)->world_point[1], 6.0f, 1e-5f);

    EXPECT_NEAR(spring->distance, 0.0f, 1e-6f);
    EXPECT_NEAR(rod->distance, 0.0f, 1e-6f);

    const JointRow* row = RowOf(scaled);
    ASSERT_NE(row, nullptr);
    // The anchor (0.5, 0.5) on scale (2, 1) becomes the lever (1, 0.5); tied to the world, the
    // connected anchor auto-configures to the world point x 40 + 1.
    EXPECT_NEAR(row->r_b[0], 1.0f, 1e-5f);
    EXPECT_NEAR(row->r_b[1], 0.5f, 1e-5f);
    EXPECT_NEAR(scaled->joint.connected_anchor[0], 41.0f, 1e-4f);
}

// The table of activity, set up on the body rows of one step and prepared again.
TEST_F(JointTest, ActivityFollowsTheStateOfBothSides) {
    SetGravity(0.0f, 0.0f);
    enum { WORLD, ASLEEP, KINEMATIC, DYNAMIC };
    struct Case {
        int a, b;
        uint8_t active, write_a, write_b;
        bool solver_a, solver_b;
    };
    const Case cases[] = {
        {WORLD, ASLEEP, 0, 0, 0, false, false},        {WORLD, KINEMATIC, 0, 0, 0, false, true},
        {WORLD, DYNAMIC, 1, 0, 1, false, true},        {ASLEEP, ASLEEP, 0, 0, 0, false, false},
        {ASLEEP, KINEMATIC, 0, 0, 0, false, true},     {ASLEEP, DYNAMIC, 1, 0, 1, false, true},
        {KINEMATIC, ASLEEP, 0, 0, 0, true, false},     {KINEMATIC, KINEMATIC, 0, 0, 0, true, true},
        {KINEMATIC, DYNAMIC, 1, 0, 1, true, true},     {DYNAMIC, ASLEEP, 1, 1, 0, true, false},
        {DYNAMIC, KINEMATIC, 1, 1, 0, true, true},     {DYNAMIC, DYNAMIC, 1, 1, 1, true, true},
    };
    std::vector<HingeJoint2D*> joints;
    float x = 0.0f;
    for (const Case& c : cases) {
        // A WORLD side is entity 0, which gives the row a body index of -1.
        const Entity a = c.a == WORLD ? 0 : Body(x, 0.0f), b = Body(x, 3.0f);
        joints.push_back(Add<HingeJoint2D>(b, KST_TYPE_HINGE_JOINT2D, a));
        x += 10.0f;
    }
    Tick();
    RigidStepState* step = Step();
    auto set_state = [&](int32_t body, int state) {
        // World sides have no body row to change.
        if (body < 0) return;
        step->bodies[body].asleep = state == ASLEEP;
        step->bodies[body].kinematic = state == KINEMATIC;
    };
    for (size_t i = 0; i < joints.size(); i++) {
        const JointRow* row = RowOf(joints[i]);
        ASSERT_NE(row, nullptr);
        set_state(row->body_a, cases[i].a);
        set_state(row->body_b, cases[i].b);
    }
    // Prepares the rows again from the edited body states, without running a whole tick that would
    // overwrite them.
    JointsPrepare(app.physics2d, &app, step->sub_step);
    for (size_t i = 0; i < joints.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const JointRow* row = RowOf(joints[i]);
        EXPECT_EQ(row->active, c.active);
        EXPECT_EQ(row->write_a, c.write_a);
        EXPECT_EQ(row->write_b, c.write_b);
        EXPECT_EQ(row->solver_a, c.solver_a ? row->body_a : -1);
        EXPECT_EQ(row->solver_b, c.solver_b ? row->body_b : -1);
        // Softness is set up for inactive rows too, not only for solved ones.
        EXPECT_GT(row->joint_soft.mass_scale, 0.0f) << "every row gets the joint softness";
    }
}

// Through the whole step: two sleeping bodies and a sleeping body tied to
// the world are collected but not solved; an awake body wakes its sleeping
// partner's group through the joint.
TEST_F(JointTest, SleepingSidesAreCollectedButNotSolvedAndAwakeOnesWakeThem) {
    FloatAndSleepSoon();
    const Entity a = Body(0.0f, 0.0f), b = Body(0.0f, 3.0f), lone = Body(10.0f, 0.0f);
    R(Body(50.0f, 0.0f)).sleep_mode = 0;  // keeps the step running
    HingeJoint2D* pair = Add<HingeJoint2D>(b, KST_TYPE_HINGE_JOINT2D, a);
    HingeJoint2D* tied = Add<HingeJoint2D>(lone, KST_TYPE_HINGE_JOINT2D);
    Tick(10);
    ASSERT_TRUE(R(a).sleeping && R(b).sleeping && R(lone).sleeping);
    Tick();
    EXPECT_EQ(RowOf(pair)->active, 0);
    EXPECT_EQ(RowOf(tied)->active, 0);
    // An inactive row is given no colour.
    EXPECT_EQ(RowOf(pair)->color, -1);
    R(b).sleep_mode = 0;  // b stays awake from now on
    // Waking b while the joint ties it to the sleeping a must wake a within the next tick.
    Rigidbody2D_WakeUp(&R(b));
    Tick();
    EXPECT_FALSE(R(a).sleeping) << "woken through the joint";
    EXPECT_EQ(RowOf(pair)->active, 1);
}

// Rows are sorted by entity, then type, then ordinal (the order in which joints of one type were
// added), whatever the order of adding. CompareJoint is checked to be strictly increasing, so no
// two rows tie.
TEST_F(JointTest, RowsAreOrderedByEntityTypeAndOrdinalWhateverThePoolOrder) {
    SetGravity(0.0f, 0.0f);
    const Entity first = Body(0.0f, 0.0f), second = Body(3.0f, 0.0f);
    // Added in an order unlike the sorted one: a later entity's joints first, a higher type before a lower one.
    Add<DistanceJoint2D>(second, KST_TYPE_DISTANCE_JOINT2D);
    Add<HingeJoint2D>(second, KST_TYPE_HINGE_JOINT2D);
    Add<TargetJoint2D>(first, KST_TYPE_TARGET_JOINT2D);
    Add<HingeJoint2D>(first, KST_TYPE_HINGE_JOINT2D);
    Add<HingeJoint2D>(first, KST_TYPE_HINGE_JOINT2D);
    Tick();
    ASSERT_EQ(Step()->joint_count, 5);
    const JointRow* rows = Step()->joint_rows;
    for (int32_t i = 1; i < 5; i++) EXPECT_LT(CompareJoint(&rows[i - 1], &rows[i]), 0) << i;
    EXPECT_EQ(rows[0].entity, first);
    // First's two hinges come before its target joint, so the hinge type sorts before the target
    // type, and before the distance type on second.
    EXPECT_EQ(rows[0].type, KST_TYPE_HINGE_JOINT2D);
    EXPECT_EQ(rows[0].ordinal, 0);
    EXPECT_EQ(rows[1].ordinal, 1);
    EXPECT_EQ(rows[2].type, KST_TYPE_TARGET_JOINT2D);
    EXPECT_EQ(rows[3].entity, second);
    EXPECT_EQ(rows[3].type, KST_TYPE_HINGE_JOINT2D);
    EXPECT_EQ(rows[4].type, KST_TYPE_DISTANCE_JOINT2D);
}

// A horizontal arm of length 1 on a hinge at the world origin swings down under gravity.
TEST_F(JointTest, HingeLimitsHoldInEitherOrder) {
    // The reversed pass swaps lower and upper, and the same result is expected, so the two bounds
    // work in either order.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        World_Clear(&app);
        const Entity arm = Body(1.0f, 0.0f, RIGIDBODY2D_DYNAMIC, 1.0f, 0.2f);
        HingeJoint2D* h = Add<HingeJoint2D>(arm, KST_TYPE_HINGE_JOINT2D);
        // The anchor 1 to the left of the arm's centre at x 1 puts the hinge at the world origin.
        h->joint.anchor[0] = -1.0f;
        h->use_limits = 1;
        h->lower_angle = reversed ? 30.0f : -30.0f;
        h->upper_angle = reversed ? -30.0f : 30.0f;
        float lowest = 0.0f;
        for (int i = 0; i < 120; i++) {
            Tick();
            lowest = std::min(lowest, h->joint_angle);
        }
        // Allowing one degree past -30 checks that the swing does not overshoot the limit.
        EXPECT_GT(lowest, -31.0f);
        EXPECT_NEAR(h->joint_angle, -30.0f, 1.0f);
        EXPECT_GT(h->joint.reaction_torque, 0.0f) << "the lower limit holds the arm up";
    }
}

TEST_F(JointTest, ALimitAheadIsReachedWithinOneSubStepAndNoFurther) {
    SetGravity(0.0f, 0.0f);
    const Entity arm = Body(1.0f, 0.0f, RIGIDBODY2D_DYNAMIC, 1.0f, 0.2f);
    HingeJoint2D* h = Add<HingeJoint2D>(arm, KST_TYPE_HINGE_JOINT2D);  // at its centre: it only turns
    h->use_limits = 1;
    h->lower_angle = -90.0f;
    h->upper_angle = 25.0f;
    // This first tick configures the reference angle with the arm at rest, so the joint angle
    // starts at 0.
    Tick();  // configures at rest
    // At 60 ticks a second, 600 degrees a second turns the arm 10 degrees a tick, so the limit of
    // 25 falls partway through a tick.
    R(arm).angular_velocity = 600.0f;  // 10 degrees a tick
    float highest = -1e9f;
    for (int i = 0; i < 10; i++) {
        Tick();
        highest = std::max(highest, h->joint_angle);
    }
    EXPECT_LT(highest, 25.1f);
    EXPECT_GT(highest, 24.9f) << "the arm reaches its limit";
}

TEST_F(JointTest, SolvingKindsTable) {
    // max_distance_only: nothing while the anchors are closer than the distance.
    {
        SCOPED_TRACE("slack rope");
        World_Clear(&app);
        const Entity ball = Body(0.0f, -0.5f);
        DistanceJoint2D* rope = Add<DistanceJoint2D>(ball, KST_TYPE_DISTANCE_JOINT2D);
        rope->joint.auto_configure_connected_anchor = 0;
        rope->auto_configure_distance = 0;
        rope->distance = 2.0f;
        rope->max_distance_only = 1;
        Tick();
        // The ball starts 0.5 from the anchor, well inside the distance of 2, so one tick of
        // gravity at 60 hertz gives exactly -9.81 / 60.
        EXPECT_NEAR(R(ball).velocity[1], -9.81f / 60.0f, 1e-4f) << "falls freely while slack";
        EXPECT_EQ(rope->joint.reaction_force[1], 0.0f);
        Tick(120);
        const float d = std::hypot(R(ball).position[0], R(ball).position[1]);
        EXPECT_LT(d, 2.02f);
        EXPECT_GT(d, 1.9f);
        EXPECT_GT(rope->joint.reaction_force[1], 0.0f);
        EXPECT_EQ(rope->joint.reaction_torque, 0.0f) << "a distance joint reports no torque";
    }
    // A wheel of frequency 0 stays rigidly on its axis and turns freely.
    {
        SCOPED_TRACE("rigid wheel");
        World_Clear(&app);
        const Entity chassis = Body(0.0f, 0.0f, RIGIDBODY2D_KINEMATIC, 2.0f, 0.5f);
        const Entity wheel = SceneCircle(&app, 0.0f, -1.0f, 0.4f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, wheel)->gravity_scale = 1.0f;
        WheelJoint2D* w = Add<WheelJoint2D>(chassis, KST_TYPE_WHEEL_JOINT2D, wheel);
        w->joint.anchor[1] = -1.0f;
        w->frequency = 0.0f;
        Tick();
        R(wheel).angular_velocity = 360.0f;
        Tick(60);
        EXPECT_NEAR(R(wheel).position[1], -1.0f, 0.01f);
        EXPECT_NEAR(R(wheel).position[0], 0.0f, 1e-3f);
        // Most of the spin of 360 has to remain, so the axis constraint holds the wheel's position
        // without braking its rotation.
        EXPECT_GT(R(wheel).angular_velocity, 300.0f);
    }
    // A target joint of frequency 0 cancels the anchor's velocity within max_force.
    for (float max_force : {1e6f, 60.0f}) {
        SCOPED_TRACE(max_force);
        World_Clear(&app);
        SetGravity(0.0f, 0.0f);
        const Entity b = Body(0.0f, 0.0f);
        TargetJoint2D* t = Add<TargetJoint2D>(b, KST_TYPE_TARGET_JOINT2D);
        t->frequency = 0.0f;
        t->max_force = max_force;
        t->auto_configure_target = 0;
        t->target[0] = 5.0f;
        Tick();
        R(b).velocity[0] = 10.0f;
        Tick();
        // With max_force 60 the impulse allowed in one tick of 1/60 s is 1, which takes the unit
        // mass from 10 to 9. The large limit cancels the velocity completely.
        EXPECT_NEAR(R(b).velocity[0], max_force > 1000.0f ? 0.0f : 9.0f, 1e-3f);
        // Gravity goes back on for the blocks that follow.
        SetGravity(0.0f, -9.81f);
    }
    // A kinematic body drags a jointed dynamic body without being moved by it.
    {
        SCOPED_TRACE("kinematic drag");
        World_Clear(&app);
        const Entity carrier = Body(0.0f, 0.0f, RIGIDBODY2D_KINEMATIC);
        const Entity load = Body(0.0f, -2.0f);
        R(load).mass = 50.0f;
        Add<HingeJoint2D>(load, KST_TYPE_HINGE_JOINT2D, carrier)->joint.anchor[1] = 2.0f;
        Tick();
        R(carrier).velocity[0] = 2.0f;
        Tick(60);
        // The kinematic carrier keeps its velocity exactly and travels 2 in the 60 ticks, although
        // its load weighs 50.
        EXPECT_EQ(R(carrier).velocity[0], 2.0f);
        EXPECT_EQ(R(carrier).velocity[1], 0.0f);
        EXPECT_NEAR(R(carrier).position[0], 2.0f, 0.05f);
        EXPECT_NEAR(R(carrier).position[1], 0.0f, 1e-5f);
        EXPECT_GT(R(load).position[0], 1.0f) << "the load follows";
    }
}

TEST_F(JointTest, BadNumbersSetByCodeNeitherCrashNorHang) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each bad value goes into every joint kind on one body, in the break limits and in every
    // float after the shared fields.
    for (float bad : {nan, inf, -inf, -1.0f, 0.0f}) {
        SCOPED_TRACE(bad);
        World_Clear(&app);
        const Entity a = Body(0.0f, 0.0f), b = Body(1.5f, 0.0f);
        for (int32_t kind = 0; kind < JOINT_KIND_COUNT; kind++) {
            void* record = Component_Add(&app, b, kJointTypes[kind]);
            Joint2D* j = static_cast<Joint2D*>(record);
            j->connected_body = a;
            j->break_force = bad;
            j->break_torque = bad;
            // Every float after the common fields: frequencies, ratios, limits, forces, distances, scales.
            const size_t size = kJointSizes[kind];
            // Writes the bad value into every 4-byte slot from the end of the Joint2D header up to
            // the component's size.
            for (size_t at = sizeof(Joint2D); at + 4 <= size; at += 4) memcpy(static_cast<char*>(record) + at, &bad, 4);
        }
        testing::internal::CaptureStderr();
        Tick(30);
        // A body driven to a non-finite pose is reported once, however long it stays so.
        const std::string err = testing::internal::GetCapturedStderr();
        for (const Entity e : {a, b}) {
            // Reports name the entity by slot; counting that text shows each body is reported at
            // most once, and exactly once if its position ended non-finite.
            const std::string entity = "(entity " + std::to_string(Entity_SlotOf(e)) + ")";
            size_t warnings = 0;
            for (size_t at = err.find(entity); at != std::string::npos; at = err.find(entity, at + 1)) warnings++;
            EXPECT_LE(warnings, 1u);
            if (!std::isfinite(R(e).position[0])) {
                EXPECT_EQ(warnings, 1u) << "reported";
            }
        }
    }
}

// The guards that hold whatever code sets: limits below 0 count as 0, a
// correction scale beyond 1 as 1, and sides that nothing can move give zero
// effective masses and no change.
TEST_F(JointTest, ClampsAndGuardsOfTheSolver) {
    SetGravity(0.0f, 0.0f);
    // A relative joint with no force and no torque exerts nothing.
    const Entity still = Body(0.0f, 0.0f), pushed = Body(3.0f, 0.0f);
    RelativeJoint2D* rel = Add<RelativeJoint2D>(pushed, KST_TYPE_RELATIVE_JOINT2D, still);
    rel->max_force = -5.0f;
    rel->max_torque = 0.0f;
    // The negative max_force counts as 0 and the torque is 0, so the correction scale of 7 has
    // nothing to act on.
    rel->correction_scale = 7.0f;
    // A hinge motor of negative torque drives nothing.
    const Entity spun = Body(10.0f, 0.0f);
    HingeJoint2D* motor = Add<HingeJoint2D>(spun, KST_TYPE_HINGE_JOINT2D);
    motor->use_motor = 1;
    motor->motor_speed = 500.0f;
    motor->max_motor_torque = -10.0f;
    // Both sides frozen in every axis: zero effective masses.
    const Entity fa = Body(20.0f, 0.0f), fb = Body(22.0f, 0.0f);
    for (Entity e : {fa, fb}) R(e).freeze_position_x = R(e).freeze_position_y = R(e).freeze_rotation = 1;
    DistanceJoint2D* frozen = Add<DistanceJoint2D>(fb, KST_TYPE_DISTANCE_JOINT2D, fa);
    frozen->auto_configure_distance = 0;
    frozen->distance = 1.0f;
    Tick();
    R(pushed).velocity[0] = 4.0f;
    R(pushed).angular_velocity = 90.0f;
    // Angular damping is zeroed so that any change in the spin can only come from the joint.
    R(pushed).angular_damping = 0.0f;
    Tick(10);
    EXPECT_NEAR(R(pushed).velocity[0], 4.0f, 1e-5f);
    EXPECT_NEAR(R(pushed).angular_velocity, 90.0f, 1e-3f);
    EXPECT_EQ(rel->joint.reaction_force[0], 0.0f);
    EXPECT_EQ(rel->joint.reaction_torque, 0.0f);
    EXPECT_EQ(R(spun).angular_velocity, 0.0f);
    EXPECT_EQ(motor->joint.motor_impulse, 0.0f);
    // With every axis of both sides frozen, the axial effective mass is 0 and no impulse is
    // applied, so fb stays at x 22.
    EXPECT_EQ(RowOf(frozen)->axial_mass, 0.0f);
    EXPECT_EQ(R(fb).position[0], 22.0f);
    EXPECT_EQ(frozen->joint.axial_impulse, 0.0f);
}

// Colliders of two bodies that a joint ties together do not collide unless
// the joint allows it; a joint tied to an entity with a static body keeps its
// own body off that entity's shapes too.
TEST_F(JointTest, AJointKeepsTheCollidersOfItsBodiesApartUnlessAllowed) {
    SetGravity(0.0f, 0.0f);
    for (uint8_t allow : {0, 1}) {
        SCOPED_TRACE(int(allow));
        World_Clear(&app);
        const Entity a = Body(0.0f, 0.0f), b = Body(0.5f, 0.0f);
        // a and b overlap (their centres are 0.5 apart), as do c and the wall, so without the
        // joint's filter each pair would make a contact.
        Add<HingeJoint2D>(b, KST_TYPE_HINGE_JOINT2D, a)->joint.enable_collision = allow;
        const Entity wall = Body(10.0f, 0.0f, RIGIDBODY2D_STATIC), c = Body(10.5f, 0.0f);
        Add<DistanceJoint2D>(c, KST_TYPE_DISTANCE_JOINT2D, wall)->joint.enable_collision = allow;
        const Entity free_a = Body(20.0f, 0.0f), free_b = Body(20.5f, 0.0f);
        Tick();
        EXPECT_EQ(ContactsBetween(&app, a, b).size(), allow ? 1u : 0u);
        EXPECT_EQ(ContactsBetween(&app, c, wall).size(), allow ? 1u : 0u);
        EXPECT_EQ(ContactsBetween(&app, free_a, free_b).size(), 1u) << "bodies without a joint collide";
        // One filter entry per joint that forbids collision: two when allow is 0, none otherwise.
        EXPECT_EQ(Step()->joint_filter_count, allow ? 0 : 2);
    }
}

TEST_F(JointTest, AHingeAngleUpdatesWhileItsBodiesSleep) {
    FloatAndSleepSoon();
    // b starts turned by 30 degrees, so the reference angle configures to 30 and the joint angle
    // reads 0.
    const Entity a = Body(0.0f, 0.0f), b = Body(0.0f, 2.0f, RIGIDBODY2D_DYNAMIC, 1.0f, 1.0f, 30.0f);
    R(Body(50.0f, 0.0f)).sleep_mode = 0;  // keeps the step running
    HingeJoint2D* h = Add<HingeJoint2D>(b, KST_TYPE_HINGE_JOINT2D, a);
    Tick(10);
    ASSERT_TRUE(R(a).sleeping && R(b).sleeping);
    Tick();
    EXPECT_EQ(RowOf(h)->active, 0);
    EXPECT_NEAR(h->joint.reference_angle, 30.0f, 1e-4f);
    EXPECT_NEAR(h->joint_angle, 0.0f, 1e-3f);
    // After these edits the next tick has to recompute the angle from the poses, 30 - 10 = 20,
    // even though the row is inactive, and report no speed without waking b.
    h->joint.reference_angle = 10.0f;
    h->joint_angle = 12345.0f;
    Tick();
    EXPECT_TRUE(R(b).sleeping);
    EXPECT_NEAR(h->joint_angle, 20.0f, 1e-3f);
    EXPECT_EQ(h->joint_speed, 0.0f);
}

// A body hanging from a hinge at its centre: the reaction of the first tick.
class BreakTest : public JointTest {
protected:
    // Clears the world and the log, then hangs a fresh unit body from a world hinge at its centre,
    // with the given break force and action.
    HingeJoint2D* Hang(float break_force, int32_t action, Entity* out = nullptr) {
        World_Clear(&app);
        breaks.events.clear();
        const Entity e = Body(0.0f, 0.0f);
        HingeJoint2D* h = Add<HingeJoint2D>(e, KST_TYPE_HINGE_JOINT2D);
        h->joint.break_force = break_force;
        h->joint.break_action = action;
        if (out) *out = e;
        return h;
    }
};

TEST_F(BreakTest, ExactlyAtTheLimitHoldsJustAboveBreaks) {
    HingeJoint2D* h = Hang(FLT_MAX, JOINT_BREAK_NEVER);
    Tick();
    // The first tick's load is about the body's weight; it is measured here so the limits below
    // can sit exactly on it.
    const float load = std::sqrt(h->joint.reaction_force[0] * h->joint.reaction_force[0] +
                                 h->joint.reaction_force[1] * h->joint.reaction_force[1]);
    ASSERT_GT(load, 9.0f);
    EXPECT_LT(load, 10.6f);
    // A limit equal to the load holds: a joint breaks only when the load is strictly greater.
    h = Hang(load, JOINT_BREAK_REMOVE);
    Tick();
    EXPECT_TRUE(breaks.events.empty());
    EXPECT_EQ(h->joint.broken, 0);
    Entity e;
    // The next float below the load breaks the joint, and the event carries the entity, type,
    // action and the measured force.
    h = Hang(std::nextafter(load, 0.0f), JOINT_BREAK_REMOVE, &e);
    Tick();
    ASSERT_EQ(breaks.events.size(), 1u);
    EXPECT_EQ(breaks.events[0].entity, e);
    EXPECT_EQ(breaks.events[0].type, KST_TYPE_HINGE_JOINT2D);
    EXPECT_EQ(breaks.events[0].break_action, JOINT_BREAK_REMOVE);
    EXPECT_NEAR(breaks.events[0].reaction_force[1], load, 1e-3f);
    EXPECT_EQ(Component_CountOn(&app, e, KST_TYPE_HINGE_JOINT2D), 0);
    EXPECT_EQ(breaks.bad_sizes, 0);
}

TEST_F(BreakTest, ANegativeTorqueBeyondTheLimitBreaks) {
    // The motor is limited to torque 5 and turns backwards, so the reaction torque is -5. The
    // limit of 6 holds and 4 breaks, so the torque's magnitude is compared.
    for (float limit : {6.0f, 4.0f}) {
        SCOPED_TRACE(limit);
        HingeJoint2D* h = Hang(FLT_MAX, JOINT_BREAK_EVENT);
        h->use_motor = 1;
        h->motor_speed = -100000.0f;
        h->max_motor_torque = 5.0f;
        h->joint.break_torque = limit;
        Tick();
        EXPECT_NEAR(h->joint.reaction_torque, -5.0f, 1e-3f);
        EXPECT_EQ(breaks.events.size(), limit < 5.0f ? 1u : 0u);
    }
}

TEST_F(BreakTest, ActionsEventDisableAndRemove) {
    Entity e;
    HingeJoint2D* h = Hang(1.0f, JOINT_BREAK_EVENT, &e);
    Tick(3);
    // JOINT_BREAK_EVENT reports the break on every tick but leaves the joint enabled and working.
    EXPECT_EQ(breaks.events.size(), 3u) << "an event in every step over the limit";
    EXPECT_TRUE(Component_IsEnabled(&app, e, KST_TYPE_HINGE_JOINT2D));
    EXPECT_EQ(h->joint.broken, 0);

    h = Hang(1.0f, JOINT_BREAK_DISABLE, &e);
    Tick();
    ASSERT_EQ(breaks.events.size(), 1u);
    EXPECT_FALSE(Component_IsEnabled(&app, e, KST_TYPE_HINGE_JOINT2D));
    // The component is fetched again by entity and type instead of reusing the pointer returned by
    // Hang.
    h = static_cast<HingeJoint2D*>(Component_Get(&app, e, KST_TYPE_HINGE_JOINT2D));
    EXPECT_EQ(h->joint.broken, 1);
    // Turning the component back on does not bring it back: the broken flag keeps it out of the
    // rows.
    Component_SetEnabled(&app, e, KST_TYPE_HINGE_JOINT2D, 1);
    Tick(3);
    EXPECT_EQ(breaks.events.size(), 1u) << "a broken joint stays out of the step";
    EXPECT_EQ(Step()->joint_count, 0);
    // Three ticks of free fall at 9.81 give about -0.49.
    EXPECT_LT(R(e).velocity[1], -0.3f) << "the body falls";

    // A break force of 0 is overloaded at once, yet JOINT_BREAK_NEVER never fires.
    h = Hang(0.0f, JOINT_BREAK_NEVER, &e);
    Tick(3);
    EXPECT_TRUE(breaks.events.empty()) << "action 0 never breaks";
}

// Two joints of one entity break in one step: events in row order, and the
// second is acted on although acting on the first moved the records.
TEST_F(BreakTest, TwoJointsOfOneEntityBreakingTogetherAreBothActedOn) {
    for (int32_t first_action : {JOINT_BREAK_REMOVE, JOINT_BREAK_DISABLE}) {
        SCOPED_TRACE(first_action);
        Entity e;
        Hang(1.0f, first_action, &e);
        const Entity post = SceneEntity(&app, 0.0f, 0.0f, 0.0f, -1);
        // The second joint goes to an entity without a body, so its event carries that entity as
        // connected body, while the world hinge's event carries 0.
        HingeJoint2D* second = Add<HingeJoint2D>(e, KST_TYPE_HINGE_JOINT2D, post);
        second->joint.break_force = 1.0f;
        second->joint.break_action = JOINT_BREAK_REMOVE;
        // A third joint on another entity keeps the pool busy behind them.
        const Entity other = Body(5.0f, 0.0f);
        Add<HingeJoint2D>(other, KST_TYPE_HINGE_JOINT2D);
        Tick();
        ASSERT_EQ(breaks.events.size(), 2u);
        // The events come in row order: the world-tied hinge was added first, so it has the lower
        // ordinal.
        EXPECT_EQ(breaks.events[0].connected_body, 0u);
        EXPECT_EQ(breaks.events[1].connected_body, post);
        EXPECT_EQ(breaks.events[0].break_action, first_action);
        if (first_action == JOINT_BREAK_REMOVE) {
            EXPECT_EQ(Component_CountOn(&app, e, KST_TYPE_HINGE_JOINT2D), 0);
        } else {
            ASSERT_EQ(Component_CountOn(&app, e, KST_TYPE_HINGE_JOINT2D), 1);
            const HingeJoint2D* left = static_cast<const HingeJoint2D*>(Component_Get(&app, e, KST_TYPE_HINGE_JOINT2D));
            EXPECT_EQ(left->joint.connected_body, 0u) << "the disabled one stays, the removed one goes";
            EXPECT_FALSE(Component_IsEnabled(&app, e, KST_TYPE_HINGE_JOINT2D));
        }
        EXPECT_EQ(Component_CountOn(&app, other, KST_TYPE_HINGE_JOINT2D), 1);
        EXPECT_TRUE(Component_IsEnabled(&app, other, KST_TYPE_HINGE_JOINT2D));
    }
}

TEST_F(JointTest, AHundredLinkChainHangsTogether) {
    constexpr int kLinks = 100;
    std::vector<Entity> links;
    std::vector<HingeJoint2D*> hinges;
    for (int i = 0; i < kLinks; i++) {
        // Links 1 long, 0.2 thick, hanging down from the origin.
        const Entity link = Body(0.0f, -0.5f - float(i), RIGIDBODY2D_DYNAMIC, 0.2f, 1.0f);
        // Each link hangs by its top from the link before, and the first from the world at the
        // origin.
        HingeJoint2D* h = Add<HingeJoint2D>(link, KST_TYPE_HINGE_JOINT2D, i > 0 ? links.back() : 0);
        h->joint.anchor[1] = 0.5f;
        links.push_back(link);
        hinges.push_back(h);
    }
    float widest = 0.0f;
    for (int tick = 0; tick < 600; tick++) {
        Tick();
        // The gaps are sampled every 20 ticks instead of on every tick.
        if (tick % 20 != 19) continue;
        for (int i = 1; i < kLinks; i++) {
            const float top[2] = {0.0f, 0.5f}, bottom[2] = {0.0f, -0.5f};
            float a[2], b[2];
            // The gap is between link i's top anchor and the bottom of link i-1, which meet when
            // the joint holds exactly.
            AnchorInWorld(links[size_t(i)], top, b);
            AnchorInWorld(links[size_t(i) - 1], bottom, a);
            widest = std::max(widest, std::hypot(a[0] - b[0], a[1] - b[1]));
        }
    }
    // Rigid parts of joints are soft at 60 hertz: under a steady load W with
    // effective mass k a joint gives W / (k * (2 pi 60)^2), some 0.014 at the
    // top of this chain, and the chain breathes a little around that.
    EXPECT_LT(widest, 0.03f);
    // The last link rests with its centre at -99.5; the check allows less than 1 of total sag.
    EXPECT_GT(R(links.back()).position[1], -100.0f - 0.5f) << "no creep";
    EXPECT_EQ(Step()->joint_count, kLinks);
}

TEST_F(JointTest, ACarOfTwoMotorisedWheelsDrivesUpARamp) {
    // A ramp rising at 15 degrees to the right, the car at its foot.
    const float slope = 15.0f;
    // 57.29578 converts degrees to radians. The flat ground's top is at y 0, and the ramp is
    // tilted 15 degrees to the right of it.
    SceneBox(&app, 20.0f, 20.0f * std::tan(slope / 57.29578f) - 0.5f, 60.0f, 1.0f, STATIC_SHAPE, slope);
    SceneBox(&app, -20.0f, -0.5f, 40.0f, 1.0f, STATIC_SHAPE);
    const Entity chassis = Body(-3.0f, 1.2f, RIGIDBODY2D_DYNAMIC, 2.0f, 0.4f);
    for (float side : {-0.8f, 0.8f}) {
        // Each wheel is placed where its anchor on the chassis lies, at (±0.8, -0.6) from the
        // chassis centre, so the joint starts satisfied.
        const Entity wheel = SceneCircle(&app, -3.0f + side, 0.6f, 0.4f, RIGIDBODY2D_DYNAMIC);
        SceneBody(&app, wheel)->gravity_scale = 1.0f;
        WheelJoint2D* w = Add<WheelJoint2D>(chassis, KST_TYPE_WHEEL_JOINT2D, wheel);
        w->joint.anchor[0] = side;
        w->joint.anchor[1] = -0.6f;
        w->use_motor = 1;
        // Both wheels are driven at -720 degrees a second with up to 50 of torque; the checks
        // below show that this drives the car to the right.
        w->motor_speed = -720.0f;
        w->max_motor_torque = 50.0f;
    }
    Tick(360);
    const Rigidbody2D& r = R(chassis);
    EXPECT_GT(r.position[0], 6.0f) << "it drove onto the ramp";
    // Besides moving right, the chassis has to rise above a line half as steep as the ramp, so it
    // climbed it.
    EXPECT_GT(r.position[1], 1.2f + 0.5f * std::tan(slope / 57.29578f) * r.position[0]) << "and up it";
    EXPECT_LT(std::fabs(r.rotation - slope), 10.0f) << "upright on the slope";
}

}  // namespace
