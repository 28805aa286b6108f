// Camera impulses felt by listening cameras, their expiry, and the noise.
#include <cmath>

#include "camera/virtual_camera/camera_impulse.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/time/time.h"
#include "tests/render_view/view_fixture.h"

namespace {

// Each test gets one listening entity whose virtual camera has body 0 and impulse_listen set, and
// Step reads that camera's pose_offset[1] after one update, so every expected value is the
// listener's vertical offset.
class ImpulseTest : public ViewTest {
protected:
    Time time{};
    Entity listener = 0;
    VirtualCamera* camera = nullptr;

    void SetUp() override {
        ViewTest::SetUp();
        // The update reads its step length through app.time, so Step's changes to this Time reach
        // it; TearDown clears the pointer before shutting the cameras down.
        app.time = &time;
        listener = Entity_Create(&app);
        Component_Add(&app, listener, KST_TYPE_TRANSFORM);
        camera = static_cast<VirtualCamera*>(Component_Add(&app, listener, KST_TYPE_VIRTUAL_CAMERA));
        camera->body = 0;
        camera->impulse_listen = 1;
    }
    void TearDown() override {
        app.time = nullptr;
        VirtualCameras_Shutdown(&app);
        ViewTest::TearDown();
    }
    Entity Source(int type, float x, int shape = 1, float duration = 1.0f) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        CameraImpulseSource* s =
            static_cast<CameraImpulseSource*>(Component_Add(&app, e, KST_TYPE_CAMERA_IMPULSE_SOURCE));
        s->impulse_type = type;
        s->shape = shape;
        s->duration = duration;
        return e;
    }
    // The listener's vertical offset after one step of dt.
    float Step(float dt) {
        // Both deltas are set, so the step is dt whichever one the update reads.
        time.delta = time.unscaled_delta = dt;
        VirtualCameras_Update(&app);
        return camera->pose_offset[1];
    }
};

// Shape 1 (a sine over the duration) peaks at the middle: one step of half
// the duration after the impulse reads velocity x attenuation.
TEST_F(ImpulseTest, AttenuationByTypeAndDistance) {
    struct Case {
        const char* name;
        int type;
        float x, felt;
    };
    // Full strength reads -1, so the offset is negative. Dissipating at 50 of a 100 distance gives
    // -0.25, a quarter rather than a half, so the falloff is not linear in distance.
    const Case cases[] = {
        {"uniform, anywhere", 0, 5000, -1},
        {"dissipating at the distance", 1, 100, 0},
        {"dissipating at half the distance", 1, 50, -0.25f},
        {"dissipating at the listener", 1, 0, -1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Ten seconds outlives every one-second impulse from the last case, so each case reads
        // only its own source.
        Step(10);  // everything earlier expires
        Entity source = Source(t.type, t.x);
        ASSERT_EQ(CameraImpulse_Generate(&app, source), 1);
        EXPECT_NEAR(Step(0.5f), t.felt, 1e-4);
        Entity_Destroy(&app, source);
    }
    // No listening or a zero gain: nothing.
    Step(10);
    CameraImpulse_Generate(&app, Source(0, 0));
    camera->impulse_gain = 0;
    EXPECT_EQ(Step(0.5f), 0);
}

TEST_F(ImpulseTest, PropagatingImpulseArrivesLateAndStaysDurationPlusTravel) {
    // The source is 171.5 away and arrives after one 0.5 s step, so it travels at 343 per second.
    // Reaching the 686 dissipation distance takes 2 s, plus the 1 s duration, for 3 s kept in all.
    // With rate 0 the strength at the listener is 1 - 171.5/686 = 0.75.
    Entity source = Source(2, 171.5f, 1, 1.0f);
    CameraImpulseSource* s =
        static_cast<CameraImpulseSource*>(Component_Get(&app, source, KST_TYPE_CAMERA_IMPULSE_SOURCE));
    s->dissipation_distance = 686;
    s->dissipation_rate = 0;
    ASSERT_EQ(CameraImpulse_Generate(&app, source), 1);
    EXPECT_EQ(Step(0.5f), 0);                                 // just arriving: sin(0)
    EXPECT_NEAR(Step(0.5f), -(1 - 171.5f / 686), 1e-4);      // middle of its duration
    EXPECT_NEAR(Step(1.9f), 0, 1e-6);                        // 2.9 s: gone past the listener
    EXPECT_EQ(app.virtual_cameras->impulse_count, 1);        // still kept: 3 s in all
    Step(0.2f);
    EXPECT_EQ(app.virtual_cameras->impulse_count, 0);
    // Bad values are stored safely and never crash.
    s->duration = -1;
    s->dissipation_distance = 0;
    s->propagation_speed = 0;
    ASSERT_EQ(CameraImpulse_GenerateWithForce(&app, source, 3), 1);
    EXPECT_TRUE(std::isfinite(Step(0.1f)));
    EXPECT_EQ(CameraImpulse_Generate(&app, listener), 0);  // no source component
}

// Shape 3 gives a noise impulse, so two impulses from one source in one frame would give an
// identical sum if they shared a seed.
TEST_F(ImpulseTest, SameFrameImpulsesGetDifferentSeeds) {
    camera->impulse_listen = 1;
    Entity source = Source(0, 0, 3, 1.0f);
    ASSERT_EQ(CameraImpulse_Generate(&app, source), 1);
    ASSERT_EQ(CameraImpulse_Generate(&app, source), 1);
    Step(0.3f);
    float single_x = camera->pose_offset[0];
    EXPECT_NE(single_x, 0);
    // The sum of two differing noises is not twice one of them.
    VirtualCameras_Shutdown(&app);
    ASSERT_EQ(CameraImpulse_Generate(&app, source), 1);
    time.delta = 0.3f;
    VirtualCameras_Update(&app);
    EXPECT_NE(single_x, 2 * camera->pose_offset[0]);
}

TEST(CameraNoise, GradientNoiseIsZeroAtIntegersAndProfilesDiffer) {
    // Each value is exactly zero at whole x for every seed, whatever the seed.
    for (float x : {-7.0f, -1.0f, 0.0f, 1.0f, 2.0f, 1000.0f})
        for (uint32_t seed : {0u, 1u, 0x9E3779B1u}) EXPECT_EQ(GradientNoise1(x, seed), 0.0f) << x;
    float largest = 0;
    for (float x = 0.05f; x < 20; x += 0.1f) largest = std::max(largest, std::fabs(GradientNoise1(x, 7)));
    EXPECT_GT(largest, 0.1f);
    EXPECT_LE(largest, 1.01f);
    // A NaN input reads 0 rather than spreading NaN into the pose.
    EXPECT_EQ(GradientNoise1(NAN, 1), 0.0f);
    float xy[2], roll;
    // At x = 1.3, profile 3 gives no sway or roll, while profile 2 gives both.
    VirtualCamera_NoiseAt(3, 1.3f, xy, &roll);
    EXPECT_EQ(xy[0], 0);
    EXPECT_EQ(roll, 0);
    VirtualCamera_NoiseAt(2, 1.3f, xy, &roll);
    EXPECT_NE(xy[0], 0);
    EXPECT_NE(roll, 0);
}

TEST_F(ImpulseTest, NoiseMovesTheOffsetAndProfileThreeOnlyAdvancesTime) {
    camera->noise_profile = 1;
    Step(0.7f);
    EXPECT_NE(camera->pose_offset[0], 0);
    EXPECT_NE(camera->pose_offset[3], 0);
    camera->noise_profile = 3;
    Step(0.7f);
    // noise_time adds up 0.7 + 0.7 = 1.4 even while profile 3 gives no offset.
    EXPECT_FLOAT_EQ(camera->noise_time, 1.4f);
    EXPECT_EQ(camera->pose_offset[0], 0);
    EXPECT_EQ(camera->pose_offset[3], 0);
}

}  // namespace
