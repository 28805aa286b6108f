// Virtual cameras and the camera brain: choice of the live camera, cuts and
// blends, framing, curves, angle blends and world poses.
#include <cmath>

#include "camera/virtual_camera/virtual_camera.h"
#include "core/time/time.h"
#include "render/camera/camera.h"
#include "tests/render_view/view_fixture.h"

namespace {

class VirtualCameraTest : public ViewTest {
protected:
    Time time{};

    void SetUp() override {
        ViewTest::SetUp();
        time.delta = time.unscaled_delta = 0.5f;
        app.time = &time;
    }
    void TearDown() override {
        app.time = nullptr;
        VirtualCameras_Shutdown(&app);
        ViewTest::TearDown();
    }
    Entity Place(float x, float y, float z = 0.0f) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        return e;
    }
    Transform* TransformOf(Entity e) { return static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM)); }
    // A virtual camera that stays where it is put.
    VirtualCamera* AddStill(Entity e, int priority = 10) {
        VirtualCamera* c = static_cast<VirtualCamera*>(Component_Add(&app, e, KST_TYPE_VIRTUAL_CAMERA));
        c->priority = priority;
        c->body = 0;
        return c;
    }
    Entity AddBrain() {
        Entity e = Place(0, 0, -10);
        Component_Add(&app, e, KST_TYPE_CAMERA);
        Component_Add(&app, e, KST_TYPE_CAMERA_BRAIN);
        return e;
    }
    CameraBrain* BrainOf(Entity e) { return static_cast<CameraBrain*>(Component_Get(&app, e, KST_TYPE_CAMERA_BRAIN)); }
    void Step(float dt) {
        time.delta = time.unscaled_delta = dt;
        VirtualCameras_Update(&app);
    }
};

TEST_F(VirtualCameraTest, LaterEnabledCameraOfEqualPriorityIsLiveAgainAfterAFrameOff) {
    Entity brain = AddBrain();
    Entity a = Place(1, 0), b = Place(2, 0);
    AddStill(a);
    Step(0.1f);
    AddStill(b);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), b);
    Component_SetEnabled(&app, b, KST_TYPE_VIRTUAL_CAMERA, 0);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), a);
    Component_SetEnabled(&app, b, KST_TYPE_VIRTUAL_CAMERA, 1);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), b);
    // A higher priority wins; an inactive solo does nothing, an active one wins.
    static_cast<VirtualCamera*>(Component_Get(&app, a, KST_TYPE_VIRTUAL_CAMERA))->priority = 11;
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), a);
    Entity off = Place(5, 0);
    AddStill(off, 0);
    Component_SetEnabled(&app, off, KST_TYPE_VIRTUAL_CAMERA, 0);
    VirtualCameras_SetSolo(&app, off);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), a);
    VirtualCameras_SetSolo(&app, b);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), b);
    VirtualCameras_SetSolo(&app, 0);
    Step(0.1f);
    EXPECT_EQ(CameraBrain_LiveCamera(&app, brain), a);
}

TEST_F(VirtualCameraTest, SmoothstepBlendIsHalfwayAfterHalfTheTimeAndASwitchStartsFromTheFrozenPose) {
    Entity brain = AddBrain();
    Entity a = Place(0, 0), b = Place(10, 0), c = Place(0, 20);
    AddStill(a, 10);
    Step(0.1f);
    EXPECT_FLOAT_EQ(TransformOf(brain)->position[0], 0);  // the first camera is a cut
    AddStill(b, 11);
    Step(1.0f);
    EXPECT_TRUE(CameraBrain_IsBlending(&app, brain));
    EXPECT_NEAR(TransformOf(brain)->position[0], 5, 1e-4);
    AddStill(c, 12);
    Step(1.0f);
    // From the frozen (5, 0) towards (0, 20), halfway again.
    EXPECT_NEAR(TransformOf(brain)->position[0], 2.5f, 1e-4);
    EXPECT_NEAR(TransformOf(brain)->position[1], 10, 1e-4);
    Step(1.0f);
    EXPECT_NEAR(TransformOf(brain)->position[1], 20, 1e-4);
    EXPECT_FALSE(CameraBrain_IsBlending(&app, brain));
    // No blend curve or time: a cut.
    for (int blend : {0, 1}) {
        CameraBrain* k = BrainOf(brain);
        k->default_blend = blend;
        k->default_blend_time = blend ? 0.0f : 2.0f;
        Entity next = Place(float(100 + blend), 0);
        AddStill(next, 20 + blend);
        Step(0.1f);
        EXPECT_FLOAT_EQ(TransformOf(brain)->position[0], float(100 + blend));
    }
}

TEST(VirtualCameraMath, CurvesAnglesAndEuler) {
    struct Case {
        int curve;
        float t, value;
    };
    const Case cases[] = {{0, 0.2f, 1}, {1, 0.5f, 0.5f}, {1, 2, 1}, {2, 0.5f, 0.625f}, {3, 0.5f, 0.375f},
                          {4, 0.5f, 0.25f}, {5, 0.5f, 0.75f}, {9, 0.3f, 0.3f}, {9, -1, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(VirtualCamera_BlendCurve(c.curve, c.t), c.value) << c.curve;

    CameraPose from{}, to{}, mid;
    from.angles[1] = 170;
    to.angles[1] = -170;
    to.ortho_size = 4;
    CameraPose_Lerp(&mid, &from, &to, 0.5f);
    EXPECT_NEAR(std::fabs(mid.angles[1]), 180, 1e-3);
    EXPECT_FLOAT_EQ(mid.ortho_size, 2);

    // Euler angles survive a round trip through a transform's matrix.
    const float angles[][3] = {{10, 20, 30}, {-45, 170, -60}, {0, 0, 0}, {89, 0, 12}};
    for (const auto& in : angles) {
        float ax = in[0] * 0.017453292f, ay = in[1] * 0.017453292f, az = in[2] * 0.017453292f;
        float cx = cosf(ax), sx = sinf(ax), cy = cosf(ay), sy = sinf(ay), cz = cosf(az), sz = sinf(az);
        const float m[16] = {cy * cz + sy * sx * sz, cx * sz, cy * sx * sz - sy * cz, 0,
                             sy * sx * cz - cy * sz, cx * cz, sy * sz + cy * sx * cz, 0,
                             sy * cx, -sx, cy * cx, 0, 0, 0, 0, 1};
        float out[3];
        VirtualCamera_EulerOf(m, out);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], in[i], 2e-2) << in[0] << " " << in[1] << " " << in[2];
    }
}

// An orthographic camera of size 5 at aspect 16/9 looking along +z: the view
// is 2w = 17.78 wide, 2h = 10 high.
TEST(VirtualCameraFrame, DeadAndSoftZonesDampingAndSnaps) {
    VirtualCamera c;
    VirtualCamera_OnAdd(nullptr, &c, 0);
    c.camera_distance = 10;
    c.dead_zone_width = 0.2f;  // dx = 0.2 w
    c.damping[0] = c.damping[1] = 100;
    const float aspect = 16.0f / 9.0f, w = 5 * aspect;
    float camera[16], target[16], out[3];
    Translation(camera, 0, 0, -10);
    Translation(target, 0, 0, 0);
    // First frame snaps onto the target.
    VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
    EXPECT_EQ(c.initialized, 1);
    struct Case {
        const char* name;
        float target_x, camera_x;
    };
    const Case cases[] = {
        {"inside the dead zone", 0.1f * w, 0},
        // Beyond the soft zone (0.8 w) the camera is pulled so the target
        // sits on its edge at once, whatever the damping.
        {"beyond the soft zone", 3 * w, 3 * w - 0.8f * w},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Translation(target, t.target_x, 0, 0);
        VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
        EXPECT_NEAR(out[0], t.camera_x, 1e-3);
        EXPECT_NEAR(out[2], -10, 1e-4);
    }
    // A camera that is not initialized snaps.
    c.initialized = 0;
    Translation(target, 50, 7, 0);
    VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
    EXPECT_NEAR(out[0], 50, 1e-4);
    EXPECT_NEAR(out[1], 7, 1e-4);
    // Without damping the target is centred, led by half a second of its
    // velocity, which moves k = 1 - e^(-ln 100 x 0.1 / 0.2) = 0.9 of the way to
    // each frame's raw velocity. From (50, 7) to (2, 1): raw (-480, -60), kept
    // (-432, -54).
    c.damping[0] = c.damping[1] = 0;
    c.dead_zone_width = 0;
    c.lookahead_time = 0.5f;
    c.lookahead_smoothing = 0.2f;
    c.lookahead_ignore_y = 0;
    Translation(target, 2, 1, 0);
    VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
    EXPECT_NEAR(out[0], 2 - 216, 1e-3);
    EXPECT_NEAR(out[1], 1 - 27, 1e-3);
    // A NaN target leaves the camera, and only for that frame: the next one
    // carries on from the last good track (2, 1) and its kept velocity, so raw
    // (10, 0) makes (-34.2, -5.4). A bad frame that had touched the stored
    // track or velocity would lead by something else.
    target[12] = NAN;
    VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
    EXPECT_FLOAT_EQ(out[0], 0);
    Translation(target, 3, 1, 0);
    VirtualCamera_Frame(&c, camera, target, 1, 0, aspect, 0.1f, out);
    EXPECT_NEAR(out[0], 3 - 17.1f, 1e-3);
    EXPECT_NEAR(out[1], 1 - 2.7f, 1e-3);
}

TEST_F(VirtualCameraTest, CenterOnActivateSnapsAndADeadFollowLeavesTheCamera) {
    Entity brain = AddBrain();
    Entity target = Place(30, 4);
    Entity follower = Place(0, 0, -10);
    VirtualCamera* c = static_cast<VirtualCamera*>(Component_Add(&app, follower, KST_TYPE_VIRTUAL_CAMERA));
    c->follow = target;
    Step(0.1f);
    EXPECT_NEAR(TransformOf(follower)->position[0], 30, 1e-4);
    EXPECT_NEAR(TransformOf(brain)->position[1], 4, 1e-4);
    EXPECT_NEAR(TransformOf(brain)->position[2], -10, 1e-4);
    const Camera* k = static_cast<const Camera*>(Component_Get(&app, brain, KST_TYPE_CAMERA));
    EXPECT_FLOAT_EQ(k->size, 5);
    Entity_Destroy(&app, target);
    Step(0.1f);
    EXPECT_NEAR(TransformOf(follower)->position[0], 30, 1e-4);
}

TEST_F(VirtualCameraTest, WorldPoseUnderAParent) {
    Entity parent = Place(10, 0);
    TransformOf(parent)->rotation[2] = 90;
    TransformOf(parent)->scale[0] = TransformOf(parent)->scale[1] = TransformOf(parent)->scale[2] = 2;
    Entity child = Place(0, 0);
    Transform_SetParent(&app, child, parent);
    Transform_UpdateWorld(&app);
    const float position[3] = {10, 4, 0}, angles[3] = {0, 0, 30};
    SetWorldPose(&app, child, position, angles);
    Transform_UpdateWorld(&app);
    float world[16], euler[3];
    Transform_WorldMatrix(world, &app, child);
    EXPECT_NEAR(world[12], 10, 1e-4);
    EXPECT_NEAR(world[13], 4, 1e-4);
    VirtualCamera_EulerOf(world, euler);
    EXPECT_NEAR(euler[2], 30, 1e-3);
    // Overrides need an owner that is an entity handle and a brain.
    EXPECT_EQ(CameraBrain_SetOverride(&app, child, parent, 0, 0, 1), 0);
    Entity brain = AddBrain();
    EXPECT_EQ(CameraBrain_SetOverride(&app, brain, 7, 0, 0, 1), 0);
    EXPECT_EQ(CameraBrain_SetOverride(&app, brain, parent, 0, child, 0.5f), 1);
    EXPECT_TRUE(CameraBrain_IsBlending(&app, brain));
    CameraBrain_ReleaseOverride(&app, brain, child);
    EXPECT_TRUE(CameraBrain_IsBlending(&app, brain));
    CameraBrain_ReleaseOverride(&app, brain, parent);
    EXPECT_FALSE(CameraBrain_IsBlending(&app, brain));
}

}  // namespace
