// Clip sampling and poses: blending toward defaults, local times, event
// windows, restoring, Animator-driven properties and root offsets, driven in
// the order a timeline track drives them.
#include "tests/animator/animator_fixture.h"

#include <cmath>

#include "animation/pose/anim_pose.h"
#include "animation/system/animation_system.h"

namespace {

// Each test leaves pose null after destroying it in its loops, so TearDown never destroys the same
// pose twice.
class PoseTest : public AnimatorTest {
public:
    AnimPose* pose = nullptr;
    void TearDown() override {
        AnimPose_Destroy(&app, pose);
        AnimatorTest::TearDown();
    }
    // Creates an entity with a Transform and a Probe whose value starts at the given default,
    // which is what the clips blend toward.
    Entity Target(float value = 10) {
        Entity e = Entity_Create(&app);
        Component_Add(&app, e, KST_TYPE_TRANSFORM);
        static_cast<Probe*>(Component_Add(&app, e, probe))->value = value;
        return e;
    }
    // One AnimPose_AddClip call: clip, local time, loop flag and weight.
    struct Add { int32_t clip; float time; int32_t loop; float weight; };
    // Runs one frame in the order a track uses: Begin, one AddClip per entry, then Apply with
    // optional root position and rotation offsets. An empty list means the track stopped adding
    // clips.
    void Frame(std::vector<Add> adds, const float* po = nullptr, const float* ro = nullptr) {
        AnimPose_Begin(&app, pose);
        for (const Add& a : adds) AnimPose_AddClip(&app, pose, a.clip, a.time, a.loop, a.weight);
        AnimPose_Apply(&app, pose, po, ro);
    }
    // The number of events queued in the animation system and not yet flushed.
    int32_t Pending() { return Animation_System(&app)->pending_count; }
    // Makes a clip that holds Probe.flag at a constant value by keying the same value at times 0
    // and 1.
    int32_t BoolClip(float value) {
        int32_t clip = AnimationClip_Create(&app);
        int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Probe", "flag", 0, ANIM_CURVE_FLOAT);
        AnimationClip_SetKey(&app, clip, curve, 0, value);
        AnimationClip_SetKey(&app, clip, curve, 1, value);
        return clip;
    }
};

TEST_F(PoseTest, WeightsBlendTowardTheDefault) {
    struct Case { const char* name; float weight; float value; };
    // A weight moves the value from the default toward the clip: 10 + 0.25 × (20 − 10) = 12.5.
    // Weights above 1 act as 1.
    const Case cases[] = {{"quarter", 0.25f, 12.5f}, {"one", 1, 20}, {"over one", 3, 20}};
    for (const Case& c : cases) {
        Entity e = Target(10);
        int32_t clip = Hold(20);
        pose = AnimPose_Create(&app, e);
        AnimPose_Bind(&app, pose, clip);
        Frame({{clip, 0.5f, 1, c.weight}});
        EXPECT_FLOAT_EQ(Value(e), c.value) << c.name;
        AnimPose_Destroy(&app, pose);
        pose = nullptr;
    }
    struct BoolCase { const char* name; float w1, w2; uint8_t flag; };
    // Boolean curves do not blend. With equal weights the first clip wins, and a total weight of
    // 0.3 leaves the base flag.
    const BoolCase bools[] = {{"equal weights keep the first", 0.6f, 0.6f, 1}, {"total 0.3 keeps the base", 0.3f, 0, 0}};
    for (const BoolCase& c : bools) {
        Entity e = Target();
        int32_t on = BoolClip(1), off = BoolClip(0);
        pose = AnimPose_Create(&app, e);
        Frame({{on, 0, 1, c.w1}, {off, 0, 1, c.w2}});
        EXPECT_EQ(ProbeOf(e)->flag, c.flag) << c.name;
        AnimPose_Destroy(&app, pose);
        pose = nullptr;
    }
}

TEST_F(PoseTest, LocalTimesWrapOrClamp) {
    struct Case { float time; int32_t loop; float value; };
    // A curve through (0, 0), (1, 1) and (2, 2) over a clip of length 2.
    const Case cases[] = {{5, 1, 1}, {5, 0, 2}, {-1, 0, 0}, {-1, 1, 1}, {3, -1, 1}};
    for (const Case& c : cases) {
        Entity e = Target();
        int32_t clip = Clip({{0, 0}, {1, 1}, {2, 2}});
        pose = AnimPose_Create(&app, e);
        Frame({{clip, c.time, c.loop, 1}});
        EXPECT_NEAR(Value(e), c.value, 1e-5f) << c.time << " loop " << c.loop;
        AnimPose_Destroy(&app, pose);
        pose = nullptr;
    }
}

TEST_F(PoseTest, EventWindows) {
    struct Case { float event; bool loop; float from, to; int32_t fired; };
    // Windows are (from, to]. (0.9, 1.6] wraps past 0.5 on a clip of length 1. 0.5 is inside (0.4,
    // 0.5] but outside (0.5, 0.9]. (0.2, 3.7] passes 0.5 four times yet queues one event. A window
    // that runs backwards queues none.
    const Case cases[] = {
        {0.5f, true, 0.9f, 1.6f, 1}, {0.5f, true, 0.4f, 0.5f, 1}, {0.5f, true, 0.5f, 0.9f, 0},
        {0.5f, true, 0.2f, 3.7f, 1}, {0, false, 0, 1, 0},          {0, false, -0.1f, 0, 1},
        {0.5f, true, 0.9f, 0.5f, 0},
    };
    Entity e = Target();
    pose = AnimPose_Create(&app, e);
    for (const Case& c : cases) {
        int32_t clip = Clip({{0, 0}, {1, 1}}, c.loop);
        AnimationClip_AddEvent(&app, clip, c.event, "Ping");
        int32_t before = Pending();
        AnimPose_FireEvents(&app, pose, clip, c.from, c.to, -1);
        EXPECT_EQ(Pending() - before, c.fired) << "(" << c.from << ", " << c.to << "]";
        // Flushing after each case keeps the queue from growing, although each count is taken as a
        // difference anyway.
        Animation_FlushPending(&app);
    }
}

TEST_F(PoseTest, DefaultsComeBackOnceAndAnAnimatorKeepsItsValue) {
    Entity e = Target(10);
    int32_t clip = Hold(20);
    pose = AnimPose_Create(&app, e);
    AnimPose_Bind(&app, pose, clip);
    Frame({{clip, 0, 1, 1}});
    EXPECT_FLOAT_EQ(Value(e), 20);
    // When the clip is no longer added, the captured default 10 is written back once. After that
    // the probe keeps whatever is set later.
    Frame({});   // the track stops adding the clip
    EXPECT_FLOAT_EQ(Value(e), 10);
    ProbeOf(e)->value = 7;
    Frame({});
    EXPECT_FLOAT_EQ(Value(e), 7) << "defaults are written back once";

    int32_t c = AnimatorController_Create(&app);
    AnimatorController_AddState(&app, c, 0, "Hold", Hold(3));
    Entity driven = Animated(c);
    Animator_Update(&app, driven, 0.1f);
    AnimPose* other = AnimPose_Create(&app, driven);
    AnimPose_Bind(&app, other, clip);
    AnimPose_Begin(&app, other);
    AnimPose_AddClip(&app, other, clip, 0, 1, 0.5f);
    AnimPose_Apply(&app, other, nullptr, nullptr);
    // The Animator's 3 is the base here, not the captured 10: 3 + 0.5 × (20 − 3) = 11.5.
    EXPECT_FLOAT_EQ(Value(driven), 11.5f) << "blends toward the Animator's live value";
    Animator_Update(&app, driven, 0.1f);
    // Restore after the next Animator update leaves the Animator's 3 rather than writing back an
    // older value.
    AnimPose_Restore(&app, other);
    EXPECT_FLOAT_EQ(Value(driven), 3);
    AnimPose_Destroy(&app, other);
}

TEST_F(PoseTest, AClipEditedBetweenFramesIsBoundAgain) {
    Entity e = Target(10);
    ProbeOf(e)->count = 4;
    int32_t clip = Hold(20);
    pose = AnimPose_Create(&app, e);
    AnimPose_Bind(&app, pose, clip);
    Frame({{clip, 0.5f, 1, 1}});
    ASSERT_FLOAT_EQ(Value(e), 20);
    // A new key value and a curve on a property the pose never drove.
    AnimationClip_SetKey(&app, clip, 0, 1, 30);
    int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Probe", "count", 0, ANIM_CURVE_FLOAT);
    AnimationClip_SetKey(&app, clip, curve, 0, 7);
    Frame({{clip, 1, 0, 1}});
    EXPECT_FLOAT_EQ(Value(e), 30);
    EXPECT_EQ(ProbeOf(e)->count, 7);
    // At weight 0.5, value is 10 + 0.5 × (30 − 10) = 20 and count is 4 + 0.5 × (7 − 4) = 5.5,
    // stored as 6.
    Frame({{clip, 1, 0, 0.5f}});
    EXPECT_FLOAT_EQ(Value(e), 20) << "blends toward the default captured before the edit";
    EXPECT_EQ(ProbeOf(e)->count, 6) << "the new binding's default is the value when it was bound (4)";
    // Both properties go back to their own defaults: 10, and the 4 that count held when its curve
    // was bound.
    Frame({});
    EXPECT_FLOAT_EQ(Value(e), 10);
    EXPECT_EQ(ProbeOf(e)->count, 4);
}

TEST_F(PoseTest, RootOffsetsMoveTheAnimatedRoot) {
    Entity e = Target();
    Transform* t = static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM));
    t->position[0] = 5, t->rotation[2] = 7;
    int32_t clip = AnimationClip_Create(&app);
    const float values[6] = {1, 2, 3, 0, 0, 30};
    for (int i = 0; i < 6; i++) {
        int32_t curve = AnimationClip_AddCurve(&app, clip, "", "Transform", i < 3 ? "position" : "rotation", i % 3,
                                               ANIM_CURVE_FLOAT);
        AnimationClip_SetKey(&app, clip, curve, 0, values[i]);
        AnimationClip_SetKey(&app, clip, curve, 1, values[i]);
    }
    pose = AnimPose_Create(&app, e);
    const float po[3] = {1, 0, 0}, ro[3] = {0, 0, 90}, zero[3] = {0, 0, 0};
    Frame({{clip, 0.5f, 1, 1}}, po, ro);
    // The clip position (1, 2, 3) is rotated 90° about z to (−2, 1, 3), then moved by (1, 0, 0) to
    // (−1, 1, 3). The rotation becomes 30 + 90 = 120.
    const float position[3] = {-1, 1, 3}, rotation[3] = {0, 0, 120};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(t->position[i], position[i], 1e-5f) << i;
        EXPECT_NEAR(t->rotation[i], rotation[i], 1e-4f) << i;
    }
    // With no clip added, the transform goes back to its own 5 and 7, even though zero offsets are
    // passed.
    Frame({}, zero, zero);
    EXPECT_FLOAT_EQ(t->position[0], 5);
    EXPECT_FLOAT_EQ(t->rotation[2], 7);
    // A clip that animates no root channel is not moved by offsets.
    int32_t probe_only = Hold(4);
    Frame({{probe_only, 0, 1, 1}}, po, ro);
    EXPECT_FLOAT_EQ(t->position[0], 5);
    EXPECT_FLOAT_EQ(Value(e), 4);
}

TEST_F(PoseTest, SamplingWritesOnceAndFiresNoEvents) {
    Entity e = Target(10);
    Entity child = Entity_Create(&app);
    Transform_SetParent(&app, child, e);
    Entity_SetName(&app, child, "arm");
    int32_t clip = Clip({{0, 0}, {2, 2}}, false);
    AnimationClip_AddEvent(&app, clip, 0.5f, "Ping");
    int32_t active = AnimationClip_AddCurve(&app, clip, "arm", "Entity", "active", 0, ANIM_CURVE_FLOAT);
    AnimationClip_SetKey(&app, clip, active, 0, 0);
    // Time 5 on an unlooped clip of length 2 clamps to the last key. The event at 0.5 is not
    // queued, and the child named arm is deactivated through its path.
    AnimationClip_Sample(&app, clip, e, 5);
    EXPECT_FLOAT_EQ(Value(e), 2) << "clamped at the end";
    EXPECT_EQ(Pending(), 0) << "flushed, no events";
    EXPECT_EQ(Entity_IsActiveSelf(&app, child), 0) << "the activation is applied";
    ProbeOf(e)->value = 9;
    // A later update does not write the sampled value again, so the 9 set by hand stays.
    Animation_Update(&app, 0, 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(Value(e), 9) << "written once";
    // Bad handles do nothing.
    AnimationClip_Sample(&app, 0, e, 1);
    AnimationClip_Sample(&app, 999, e, 1);
    AnimationClip_Sample(nullptr, clip, e, 1);
    EXPECT_FLOAT_EQ(Value(e), 9);
}

}  // namespace
