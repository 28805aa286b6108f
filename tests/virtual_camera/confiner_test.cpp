// The camera confiner: regions, nearest points, fitting, damping and the cache.
#include <cmath>

#include "camera/virtual_camera/camera_confiner.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "camera/virtual_camera/virtual_camera_state.h"
#include "core/time/time.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/physics2d.h"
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

// An L of 20 x 20 with the upper right 10 x 10 quarter cut away.
const float kL[] = {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20};
const int32_t kLCount[] = {6};

TEST(CameraConfinerRegion, AConcaveShapeGivesAConcaveRegion) {
    struct Case {
        const char* name;
        float px, py, x, y;
    };
    // A view of half size (2, 1): the centre may lie in x 2..18, y 1..9 or x 2..8, y 1..19.
    const Case cases[] = {
        {"in the lower arm", 15, 5, 15, 5},     {"in the upper arm", 5, 15, 5, 15},
        {"in the notch", 15, 15, 15, 9},        {"right of the lower arm", 25, 5, 18, 5},
        {"above the upper arm", 5, 30, 5, 19},  {"beside the upper arm", 9, 15, 8, 15},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        float p[2] = {t.px, t.py}, out[2];
        CameraConfiner_Confine(kL, kLCount, 1, 2, 1, p, out);
        EXPECT_NEAR(out[0], t.x, 1e-3);
        EXPECT_NEAR(out[1], t.y, 1e-3);
    }
    // Given clockwise it is the same region.
    float reversed[12];
    for (int i = 0; i < 6; i++) reversed[2 * i] = kL[10 - 2 * i], reversed[2 * i + 1] = kL[11 - 2 * i];
    float p[2] = {15, 15}, out[2];
    CameraConfiner_Confine(reversed, kLCount, 1, 2, 1, p, out);
    EXPECT_NEAR(out[0], 15, 1e-3);
    EXPECT_NEAR(out[1], 9, 1e-3);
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
        Physics2D_Shutdown(&app);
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

// Half height 2, half width 2 x 16/9 = 3.556 in an L of 40 x 40 whose upper
// right 20 x 20 quarter is cut away: a camera in the notch moves down to the
// lower arm's top edge (y = 20 - 2).
TEST_F(ConfinerTest, AnLShapedPolygonColliderGivesAnLRegion) {
    Component_Remove(&app, shape, KST_TYPE_BOX_COLLIDER2D);
    PolygonCollider2D* polygon =
        static_cast<PolygonCollider2D*>(Component_Add(&app, shape, KST_TYPE_POLYGON_COLLIDER2D));
    const float l[] = {-20, -20, 20, -20, 20, 0, 0, 0, 0, 20, -20, 20};
    ASSERT_EQ(PolygonCollider2D_SetPoints(&app, polygon, l, 6), 1);
    MoveCamera(10);
    static_cast<Transform*>(Component_Get(&app, camera, KST_TYPE_TRANSFORM))->position[1] = 10;
    VirtualCameras_Update(&app);
    EXPECT_NEAR(vc->confiner_correction[0], 0, 1e-3);
    EXPECT_NEAR(vc->confiner_correction[1], -2 - 10, 1e-3);
    MoveCamera(-10);  // in the upper arm: free
    VirtualCameras_Update(&app);
    EXPECT_NEAR(vc->confiner_correction[0], 0, 1e-3);
    EXPECT_NEAR(vc->confiner_correction[1], 0, 1e-3);
}

// A composite collider as the bounding shape: two overlapping child boxes of
// a static body give one outline, an L again.
TEST_F(ConfinerTest, ACompositeColliderIsTheBoundingShape) {
    Component_Remove(&app, shape, KST_TYPE_BOX_COLLIDER2D);
    static_cast<Rigidbody2D*>(Component_Add(&app, shape, KST_TYPE_RIGIDBODY2D))->body_type = RIGIDBODY2D_STATIC;
    Component_Add(&app, shape, KST_TYPE_COMPOSITE_COLLIDER2D);
    auto part = [&](float x, float y, float w, float h) {
        const Entity child = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, child, KST_TYPE_TRANSFORM));
        t->position[0] = x, t->position[1] = y;
        Transform_SetParent(&app, child, shape);
        BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, child, KST_TYPE_BOX_COLLIDER2D));
        box->size[0] = w, box->size[1] = h;
        box->used_by_composite = 1;
    };
    part(0, -10, 40, 20);  // the lower arm, x -20..20, y -20..0
    part(-10, 0, 20, 40);  // the upper arm, x -20..0, y -20..20
    ASSERT_NE(CompositeCollider2D_GenerateGeometry(&app, shape), nullptr);
    ASSERT_EQ(CompositeCollider2D_PathCount(&app, shape), 1);
    MoveCamera(10);
    static_cast<Transform*>(Component_Get(&app, camera, KST_TYPE_TRANSFORM))->position[1] = 10;
    VirtualCameras_Update(&app);
    EXPECT_NEAR(vc->confiner_correction[0], 0, 1e-3);
    EXPECT_NEAR(vc->confiner_correction[1], -2 - 10, 1e-3);
    EXPECT_EQ(vc->confined, 1);
}

}  // namespace
