// Camera views, the camera loop's order and clears, the main camera and the
// screen-world conversions.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "render/camera/camera.h"
#include "render/text_render/text_render.h"
#include "tests/render_camera/recording_fixture.h"
#include "world/scene/scene_build.h"

namespace {

// Builds on RecordingViewTest, whose app, device and recorded GPU calls the tests read.
class CameraTest : public RecordingViewTest {
protected:

    // Gives the camera a transform at (x, y, z), -10 on z by default; the background red marks the
    // camera in the clear log.
    Entity AddCamera(float depth, float red, float x = 0.0f, float y = 0.0f, float z = -10.0f) {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        Camera* c = CameraOf(e);
        c->depth = depth;
        c->background[0] = red;
        return e;
    }
    Camera* CameraOf(Entity e) {
        // Returns the entity's camera, adding one if it has none, so defaults come from the
        // component's add.
        if (Camera* c = static_cast<Camera*>(Component_Get(&app, e, KST_TYPE_CAMERA))) return c;
        return static_cast<Camera*>(Component_Add(&app, e, KST_TYPE_CAMERA));
    }
    // The red of every clear with a colour, in order.
    std::vector<float> ClearReds() {
        std::vector<float> reds;
        // The reds are collected in recorded order, so with one red per camera they show the order
        // the cameras cleared in.
        for (const RecordedCall& c : RecordingGPU_State().calls)
            if (c.op == REC_CLEAR && c.has_color) reds.push_back(c.values[0]);
        return reds;
    }
};


TEST_F(CameraTest, NewCameraDefaults) {
    Entity e = Entity_Create(&app);
    const Camera* c = CameraOf(e);
    EXPECT_FLOAT_EQ(c->background[2], 121.0f / 255.0f);
    EXPECT_EQ(c->fov, 60.0f);
    EXPECT_EQ(c->size, 5.0f);
    EXPECT_FLOAT_EQ(c->near_clip, 0.3f);
    EXPECT_EQ(c->depth, -1.0f);
    EXPECT_EQ(c->culling_mask, 0xFFFFFFFFu);
    EXPECT_EQ(c->volume_mask, 1u);
    EXPECT_EQ(c->orthographic, 0);
    EXPECT_EQ(c->post_processing, 0);
}

TEST_F(CameraTest, SceneLinesFillTheCameraAndTextRecords) {
    // The fixture's asset folder; scenes load relative to it.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("kst_view_" + std::to_string(getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A path relative to the asset root above, which is also the folder Scene_Load resolves it
    // against.
    std::string path = "a.kstscene";
    // Two objects: one with a camera line and one with a text renderer line, each closed by end;
    // the expectations below give the fields these numbers land in.
    std::ofstream(root / path) << "KST_SCENE 3\nobject 1 0\nname \"Kamera\"\n"
                           "camera 1 1 0.1 0.2 0.3 1 1 45 7 0.5 90 0 0.5 1 0.5 2 1 1 7 3\nend\n"
                           "object 2 0\nname \"Yazi\"\n"
                           "text_renderer 1 \"none\" \"Selam\" 2 1 0 0 1 0 300 1.5 0 0 0 1 0.1 0 4 0\nend\n";
    char error[256];
    // The load returns 2 for this two-object scene, and writes its message into error on failure.
    ASSERT_EQ(Scene_Load(&app, path.c_str(), error, sizeof error), 2) << error;
    const Camera* c = static_cast<const Camera*>(Component_Items(&app, KST_TYPE_CAMERA));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->clear_flags, 1);
    EXPECT_EQ(c->orthographic, 1);
    EXPECT_EQ(c->fov, 45.0f);
    EXPECT_EQ(c->size, 7.0f);
    EXPECT_EQ(c->viewport[1], 0.5f);
    EXPECT_EQ(c->depth, 2.0f);
    // The two bytes after depth that only the scene line sets.
    EXPECT_EQ(c->post_processing, 1);
    EXPECT_EQ(c->antialiasing, 1);
    EXPECT_EQ(c->culling_mask, 7u);
    EXPECT_EQ(c->volume_mask, 3u);
    const TextRenderer* t = static_cast<const TextRenderer*>(Component_Items(&app, KST_TYPE_TEXT_RENDERER));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->text, "Selam");
    // The font name "none" leaves font 0.
    EXPECT_EQ(t->font, 0);
    EXPECT_EQ(t->size, 2.0f);
    EXPECT_EQ(t->max_width, 300.0f);
    EXPECT_EQ(t->line_spacing, 1.5f);
    EXPECT_FLOAT_EQ(t->outline_width, 0.1f);
    EXPECT_EQ(t->order_in_layer, 4);
    EXPECT_EQ(t->rich_text, 0);
}

// Viewports and the projection's clamps, on a 1280 x 720 target.
TEST_F(CameraTest, ViewportsAndProjectionClamps) {
    // pixels is the expected viewport in pixels; x_scale, z_scale and z_offset are checked only
    // when non-zero.
    struct Case {
        const char* name;
        float viewport[4];
        int ortho;
        float fov, near_clip, far_clip;
        int exists;
        float pixels[4];
        float x_scale, z_scale, z_offset;  // projection elements 0, 10, 14
    };
    // c1 is 1 / tan(0.5 degree), the x scale of a 1-degree fov before aspect, about 114.5886; c179
    // is the same for 179 degrees.
    const float c1 = 114.588646f, c179 = 1.0f / std::tan(179.0f * 0.017453292f * 0.5f);
    const float aspect = 1280.0f / 720.0f;
    // Worked values: fov 60 gives 1 / tan(30) = 1.732 over the aspect; near 1 and far 101 give
    // 101/100 and -101/100; orthographic uses size 5, so x is 1 / (aspect * 5) and z is 1 / (far -
    // near) = 0.1 with -near / (far - near) = -0.1; near 0 acts as 1e-4, and a far below near acts
    // as near + 0.001.
    const Case cases[] = {
        {"whole", {0, 0, 1, 1}, 0, 60, 1, 101, 1, {0, 0, 1280, 720}, 1.7320508f / aspect, 101.0f / 100.0f,
         -101.0f / 100.0f},
        {"upper half", {0, 0.5f, 1, 0.5f}, 1, 60, 1, 11, 1, {0, 0, 1280, 360}, 1.0f / (1280.0f / 360.0f * 5.0f),
         0.1f, -0.1f},
        {"lower right quarter", {0.5f, 0, 0.5f, 0.5f}, 1, 60, 1, 11, 1, {640, 360, 640, 360},
         1.0f / (640.0f / 360.0f * 5.0f), 0.1f, -0.1f},
        {"too narrow", {0, 0, 0.0005f, 1}, 0, 60, 1, 10, 0, {}, 0, 0, 0},
        {"too low", {0, 0.9995f, 1, 0.0005f}, 0, 60, 1, 10, 0, {}, 0, 0, 0},
        {"past the right edge", {0.75f, 0, 1, 1}, 0, 60, 1, 101, 1, {960, 0, 320, 720}, 0, 0, 0},
        {"fov 0.5 as fov 1", {0, 0, 1, 1}, 0, 0.5f, 1, 101, 1, {0, 0, 1280, 720}, c1 / aspect, 0, 0},
        {"fov 200 as fov 179", {0, 0, 1, 1}, 0, 200, 1, 101, 1, {0, 0, 1280, 720}, c179 / aspect, 0, 0},
        {"near 0", {0, 0, 1, 1}, 1, 60, 0, 10, 1, {0, 0, 1280, 720}, 0, 1.0f / (10.0f - 1e-4f),
         -1e-4f / (10.0f - 1e-4f)},
        {"far below near", {0, 0, 1, 1}, 1, 60, 2, 1, 1, {0, 0, 1280, 720}, 0, 1.0f / 0.001f, -2.0f / 0.001f},
    };
    float world[16];
    Identity(world);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Camera c{};
        // Camera_OnAdd fills the defaults, among them size 5 used by the orthographic cases.
        Camera_OnAdd(&app, &c, 0);
        memcpy(c.viewport, k.viewport, sizeof c.viewport);
        c.orthographic = uint8_t(k.ortho);
        c.fov = k.fov;
        c.near_clip = k.near_clip;
        c.far_clip = k.far_clip;
        RenderView view;
        // Normalised y counts from the bottom and pixel y from the top: a viewport at y 0.5 and
        // height 0.5 starts at pixel row 0, one at y 0 at row 360; widths under a pixel (0.0005 *
        // 1280 = 0.64) give no view, and x 0.75 width 1 is cut to 320 pixels.
        ASSERT_EQ(Render_CameraView(&c, world, RecordedTarget(1280, 720), &view), k.exists);
        if (!k.exists) continue;
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(view.viewport[i], k.pixels[i]) << i;
        if (k.x_scale != 0) {
            EXPECT_NEAR(view.projection[0], k.x_scale, 1e-4f * std::fabs(k.x_scale));
        }
        if (k.z_scale != 0) {
            EXPECT_NEAR(view.projection[10], k.z_scale, 1e-3f * std::fabs(k.z_scale));
            EXPECT_NEAR(view.projection[14], k.z_offset, 1e-3f * std::fabs(k.z_offset) + 1e-7f);
        }
    }
}

TEST_F(CameraTest, ViewMatrixAndDegenerateAxes) {
    Camera c{};
    Camera_OnAdd(&app, &c, 0);
    c.culling_mask = 0xF0u;
    float world[16];
    // With no rotation the view translation is just the negated position.
    Translation(world, 3, 4, -10);
    RenderView view;
    ASSERT_EQ(Render_CameraView(&c, world, RecordedTarget(100, 100), &view), 1);
    // The eye maps to the origin and +z is forward.
    EXPECT_FLOAT_EQ(view.view[12], -3.0f);
    EXPECT_FLOAT_EQ(view.view[13], -4.0f);
    EXPECT_FLOAT_EQ(view.view[14], 10.0f);
    EXPECT_EQ(view.camera_forward[2], 1.0f);
    // The excluded masks are the complements of culling_mask 0xF0 and the default volume_mask 1.
    EXPECT_EQ(view.excluded_layers, 0xFFFFFF0Fu);
    EXPECT_EQ(view.excluded_volumes, ~1u);

    // Looking straight down: up parallel to forward is replaced, not lost.
    float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 5, 0, 1};
    ASSERT_EQ(Render_CameraView(&c, down, RecordedTarget(100, 100), &view), 1);
    float right_length = std::sqrt(view.view[0] * view.view[0] + view.view[4] * view.view[4] + view.view[8] * view.view[8]);
    EXPECT_NEAR(right_length, 1.0f, 1e-5f);
    // A zero matrix gives zero axes instead of NaN.
    float zero[16] = {};
    ASSERT_EQ(Render_CameraView(&c, zero, RecordedTarget(100, 100), &view), 1);
    for (int i = 0; i < 16; i++) EXPECT_FALSE(std::isnan(view.view[i])) << i;
}

TEST_F(CameraTest, CamerasDrawInDepthOrderAfterAnOpaqueBlackClear) {
    // Expected order by ascending depth, equal depths in pool order: 0.1 (depth -1), then 0.3 and
    // 0.4 (depth 0); the narrow and the disabled cameras are not drawn, so 3 are.
    AddCamera(0.0f, 0.3f);
    Entity first = AddCamera(-1.0f, 0.1f);
    AddCamera(0.0f, 0.4f);  // equal depth: pool order
    Entity narrow = AddCamera(-5.0f, 0.9f);
    CameraOf(narrow)->viewport[2] = 0.0005f;
    Entity disabled = AddCamera(-2.0f, 0.8f);
    Component_SetEnabled(&app, disabled, KST_TYPE_CAMERA, 0);
    Transform_UpdateWorld(&app);
    // A first camera that clears the whole target, colour and depth, hides
    // the black clear, which is then left out; one that leaves pixels
    // uncovered draws over it.
    struct Case {
        float first_width;
        std::vector<float> reds;
    };
    // Width 1 covers the whole target, so the black clear is left out; width 0.5 leaves pixels
    // uncovered, so the black clear (red 0) comes first.
    const Case cases[] = {{1.0f, {0.1f, 0.3f, 0.4f}}, {0.5f, {0.0f, 0.1f, 0.3f, 0.4f}}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.first_width);
        CameraOf(first)->viewport[2] = test.first_width;
        RecordingGPU_ClearLog();
        RenderStats stats{};
        EXPECT_EQ(Render_Cameras(&app, RecordedTarget(1280, 720), &stats), 3);
        ASSERT_EQ(ClearReds(), test.reds) << RecordingGPU_LogText();
        // The first clear of any kind, which in the first case is the first camera's own clear.
        const RecordedCall* clear = nullptr;
        for (const RecordedCall& c : RecordingGPU_State().calls)
            if (c.op == REC_CLEAR) {
                clear = &c;
                break;
            }
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->values[3], 1.0f);  // opaque
        EXPECT_NE(clear->a, 0);             // depth too
    }
}

TEST_F(CameraTest, WithoutCamerasTheTargetIsStillClearedAndNothingElseWithoutADevice) {
    // With no cameras, one pass still clears the target to black and 0 cameras are reported.
    EXPECT_EQ(Render_Cameras(&app, RecordedTarget(64, 64), nullptr), 0);
    EXPECT_EQ(ClearReds(), (std::vector<float>{0.0f}));
    EXPECT_EQ(RecordingGPU_Count(REC_BEGIN_PASS), 1);

    RecordingGPU_ClearLog();
    GPURenderTarget none{};
    // A zero target or a null device records no calls; the device is put back afterwards for the
    // fixture's teardown.
    EXPECT_EQ(Render_Cameras(&app, none, nullptr), 0);
    app.renderer->device = nullptr;
    EXPECT_EQ(Render_Cameras(&app, RecordedTarget(64, 64), nullptr), 0);
    app.renderer->device = device;
    EXPECT_EQ(RecordingGPU_State().calls.size(), 0u);
}

TEST_F(CameraTest, MainCameraPrefersTheTagThenTheGreatestDepth) {
    // No cameras gives entity 0.
    EXPECT_EQ(Camera_Main(&app), 0u);
    Entity low = AddCamera(0.0f, 0);
    Entity high = AddCamera(3.0f, 0);
    Entity same = AddCamera(3.0f, 0);
    // Without a tag the greatest depth wins and, of equal depths, the later one.
    EXPECT_EQ(Camera_Main(&app), same);  // the later of equal depths
    ASSERT_EQ(Entity_SetTag(&app, low, "MainCamera"), 1);
    // The tag wins over depth, and of two tagged cameras the first in pool order.
    EXPECT_EQ(Camera_Main(&app), low);
    Entity_SetTag(&app, same, "MainCamera");
    EXPECT_EQ(Camera_Main(&app), low);  // the first tagged one
    Entity_SetTag(&app, low, "Untagged");
    Entity_SetTag(&app, same, "Untagged");
    EXPECT_EQ(Camera_Main(&app), same);
    // An inactive entity is skipped, leaving high as the only depth-3 camera.
    Entity_SetActive(&app, same, 0);
    EXPECT_EQ(Camera_Main(&app), high);
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    Screen_SetSize(&app, 1280, 720);
    Entity ortho = AddCamera(0.0f, 0, 2.0f, 1.0f, -10.0f);
    CameraOf(ortho)->orthographic = 1;
    Entity persp = AddCamera(0.0f, 0, -1.0f, 0.5f, -10.0f);
    Transform* turned = static_cast<Transform*>(Component_Get(&app, persp, KST_TYPE_TRANSFORM));
    turned->rotation[1] = 20.0f;
    Transform_UpdateWorld(&app);

    // The middle of the screen at distance 10 lies straight ahead.
    Float3 mid = Camera_ScreenToWorldPoint(&app, ortho, {640, 360, 10});
    EXPECT_NEAR(mid.x, 2.0f, 1e-4f);
    EXPECT_NEAR(mid.y, 1.0f, 1e-4f);
    EXPECT_NEAR(mid.z, 0.0f, 1e-4f);
    // The top-left pixel is size up and size * aspect left.
    Float3 corner = Camera_ScreenToWorldPoint(&app, ortho, {0, 0, 10});
    EXPECT_NEAR(corner.x, 2.0f - 5.0f * 1280.0f / 720.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 6.0f, 1e-4f);

    for (Entity camera : {ortho, persp}) {
        for (Float3 s : {Float3{100, 650, 4}, Float3{1200, 20, 30}, Float3{640, 360, 0.5f}}) {
            Float3 w = Camera_ScreenToWorldPoint(&app, camera, s);
            Float3 back = Camera_WorldToScreenPoint(&app, camera, w);
            // The round trip must come back within 0.05 pixels and 1e-3 in distance for both
            // projections.
            EXPECT_NEAR(back.x, s.x, 0.05f);
            EXPECT_NEAR(back.y, s.y, 0.05f);
            EXPECT_NEAR(back.z, s.z, 1e-3f);
        }
    }
    // The perspective camera's own position does not divide by zero.
    const float* eye = Transform_WorldOf(&app, Entity_SlotOf(persp));
    Float3 own = Camera_WorldToScreenPoint(&app, persp, {eye[12], eye[13], eye[14]});
    EXPECT_TRUE(std::isfinite(own.x) && std::isfinite(own.y));

    // Without a screen size or a camera: the entity's position, or zero.
    Screen_SetSize(&app, -5, 720);
    EXPECT_EQ(Screen_Width(&app), 0);
    Float3 fallback = Camera_ScreenToWorldPoint(&app, ortho, {1, 2, 3});
    EXPECT_EQ(fallback.x, 2.0f);
    EXPECT_EQ(fallback.z, -10.0f);
    EXPECT_EQ(Camera_WorldToScreenPoint(&app, ortho, {1, 2, 3}).x, 0.0f);
}

}  // namespace
