// The camera confiner: regions, nearest points, fitting, damping and the cache.
#include <cmath>

#include "camera/virtual_camera/camera_confiner.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/time/time.h"
#include "physics2d/colliders/colliders.h"
#include "tests/render_view/view_fixture.h"

namespace {

// A 20 x 10 rectangle centred on the origin.
const float kBox[] = {-10, -5, 10, -5, 10, 5, -10, 5};
const int32_t kBoxCount[] = {4};

TEST(CameraConfinerRegion, NearestPointsOfTheShrunkShape) {
    struct Case {
        const char* name;
        float hx, hy, px, py, x, y;
    };
    const Case cases[] = {
        {"inside stays", 2, 1, 3, 2, 3, 2},
        {"outside moves to the edge", 2, 1, 20, 0, 8, 0},
        {"corner", 2, 1, 20, 20, 8, 4},
        // Wider than the shape: the width shrinks to fit, only vertical sliding is left.
        {"wider view slides vertically", 30, 2, 7, 9, 0, 3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        float p[2] = {t.px, t.py}, out[2];
        CameraConfiner_Confine(kBox, kBoxCount, 1, t.hx, t.hy, p, out);
        EXPECT_NEAR(out[0], t.x, 1e-3);
        EXPECT_NEAR(out[1], t.y, 1e-3);
    }
}

TEST(CameraConfinerRegion, BadShapesGiveNoRegionAndNoCorrection) {
    const float two[] = {0, 0, 1, 1};
    const float flat[] = {0, 0, 1, 0, 2, 0};
    const float bowtie[] = {0, 0, 10, 10, 10, 0, 0, 10};
    const float nan[] = {0, 0, NAN, 0, 1, 1};
    struct Case {
        const char* name;
        const float* points;
        int32_t count;
        float hx;
    };
    const Case cases[] = {{"two points", two, 2, 1}, {"zero area", flat, 3, 1}, {"self-crossing", bowtie, 4, 1},
                          {"NaN point", nan, 3, 1},   {"zero half size", kBox, 4, 0}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CameraRegion region;
        EXPECT_EQ(BuildRegion(t.points, &t.count, 1, t.hx, 1, &region), 0);
        CameraRegion_Free(&region);
        float p[2] = {50, 50}, out[2];
        if (t.hx > 0) {
            CameraConfiner_Confine(t.points, &t.count, 1, t.hx, 1, p, out);
            EXPECT_EQ(out[0], 50);
        }
    }
}

class ConfinerTest : public ViewTest {
protected:
    Time time{};
    Entity camera = 0, shape = 0;
    VirtualCamera* vc = nullptr;
    CameraConfiner2D* confiner = nullptr;

    void SetUp() override {
        ViewTest::SetUp();
        time.delta = time.unscaled_delta = 0.1f;
        app.time = &time;
        shape = Entity_Create(&app);
        Component_Add(&app, shape, KST_TYPE_TRANSFORM);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, shape, KST_TYPE_BOX_COLLIDER2D));
        box->size[0] = 40;
        box->size[1] = 20;
        camera = Entity_Create(&app);
        Component_Add(&app, camera, KST_TYPE_TRANSFORM);
        vc = static_cast<VirtualCamera*>(Component_Add(&app, camera, KST_TYPE_VIRTUAL_CAMERA));
        vc->body = 0;
        vc->ortho_size = 2;
        confiner = static_cast<CameraConfiner2D*>(Component_Add(&app, camera, KST_TYPE_CAMERA_CONFINER2D));
        confiner->bounding_shape = shape;
    }
    void TearDown() override {
        app.time = nullptr;
        VirtualCameras_Shutdown(&app);
        ViewTest::TearDown();
    }
    void MoveCamera(float x) {
        static_cast<Transform*>(Component_Get(&app, camera, KST_TYPE_TRANSFORM))->position[0] = x;
    }
};

// Half height 2, half width 2 x 16/9: the centre may reach x = 20 - 3.556.
TEST_F(ConfinerTest, DampedCorrectionAndTheRegionCache) {
    const float edge = 20 - 2 * 16.0f / 9;
    MoveCamera(30);
    confiner->damping = 1;
    VirtualCameras_Update(&app);
    EXPECT_NEAR(vc->confiner_correction[0], edge - 30, 1e-3);  // the first frame applies at once
    ASSERT_EQ(app.virtual_cameras->confiner_count, 1);
    const float* region = app.virtual_cameras->confiner_rows[0].region.points;
    // A move alone keeps the region; damping 1 reaches 99 % after a second.
    MoveCamera(40);
    for (int i = 0; i < 10; i++) VirtualCameras_Update(&app);
    EXPECT_EQ(app.virtual_cameras->confiner_rows[0].region.points, region);
    float moved = (edge - 40) - (edge - 30);
    EXPECT_NEAR(vc->confiner_correction[0], (edge - 30) + moved * 0.99f, 0.02f);
    // A size change rebuilds it.
    uint64_t key = app.virtual_cameras->confiner_rows[0].key;
    vc->ortho_size = 3;
    VirtualCameras_Update(&app);
    EXPECT_NE(app.virtual_cameras->confiner_rows[0].key, key);
    // A dead bounding shape or a circle-only shape: no correction.
    Component_Remove(&app, shape, KST_TYPE_BOX_COLLIDER2D);
    Component_Add(&app, shape, KST_TYPE_CIRCLE_COLLIDER2D);
    VirtualCameras_Update(&app);
    EXPECT_EQ(vc->confiner_correction[0], 0);
    EXPECT_EQ(vc->confined, 0);
    CameraPose pose;
    ASSERT_EQ(ActivePose(&app, camera, &pose), 1);
    EXPECT_FLOAT_EQ(pose.position[0], 40);
}

}  // namespace
