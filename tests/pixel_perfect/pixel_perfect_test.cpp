// Pixel-perfect frames, eye snapping, the rounding and rectangle calls, and
// the camera loop drawing a pixel-perfect camera.
#include <cmath>
#include <limits>

#include "render/camera/camera.h"
#include "render/post/pixel_perfect/pixel_perfect.h"
#include "tests/render_camera/recording_fixture.h"

namespace {

PixelPerfectCamera Defaults() {
    PixelPerfectCamera c;
    PixelPerfectCamera_OnAdd(nullptr, &c, Entity{});
    return c;
}

TEST(PixelPerfectCompute, FramesForCropsAndUpscaling) {
    struct Case {
        const char* name;
        int crop, snapping;
        float width, height;
        int zoom;
        float size;
        int offscreen, render_width, render_height;
        float rect[4];
    };
    // The expected numbers fit a 320 x 180 reference at 100 pixels per unit, so the unzoomed
    // orthographic size is 180 / 2 / 100 = 0.9. Window box at 1000 x 700: 1000 / 320 and 700 / 180
    // both round down to 3, so the 960 x 540 image is centred at (1000 - 960) / 2 = 20 and (700 -
    // 540) / 2 = 80. Stretch fills the width, 1000 * 540 / 960 = 562.5 gives 562 rows at y = 69,
    // and a 200 x 100 screen keeps zoom 1 and overhangs by -60 and -40.
    const Case cases[] = {
        {"no crop", 0, 0, 1920, 1080, 6, 0.9f, 0, 0, 0, {0, 0, 1920, 1080}},
        {"window box", 3, 0, 1000, 700, 3, 0.9f, 0, 0, 0, {20, 80, 960, 540}},
        {"upscale without crop", 0, 2, 1920, 1080, 6, 0.9f, 1, 320, 180, {0, 0, 1920, 1080}},
        {"stretch", 4, 0, 1000, 700, 3, 0.9f, 1, 960, 540, {0, 69, 1000, 562}},
        {"upscale both crops", 3, 2, 1280, 720, 4, 0.9f, 1, 320, 180, {0, 0, 1280, 720}},
        // A render height under the reference width still gets a size.
        {"upscale width only", 1, 2, 1920, 1080, 6, 0.9f, 1, 320, 180, {0, 0, 1920, 1080}},
        {"upscale height only", 2, 2, 1000, 700, 3, 0.9f, 1, 332, 180, {2, 80, 996, 540}},
        {"width only, no upscale", 1, 0, 1000, 700, 3, 350.0f / 300.0f, 0, 0, 0, {20, 0, 960, 700}},
        {"height only, no upscale", 2, 0, 1000, 700, 3, 0.9f, 0, 0, 0, {0, 80, 1000, 540}},
        {"screen under the reference", 3, 0, 200, 100, 1, 0.9f, 1, 320, 180, {-60, -40, 320, 180}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        PixelPerfectCamera c = Defaults();
        c.crop_frame = t.crop;
        c.grid_snapping = t.snapping;
        PixelPerfectFrame f;
        // Orthographic flag 1 and origin (0, 0); a return of 1 means the frame applies and f has
        // been filled.
        ASSERT_EQ(PixelPerfect_Compute(&c, 1, 0, 0, t.width, t.height, &f), 1);
        EXPECT_EQ(f.zoom, t.zoom);
        EXPECT_NEAR(f.orthographic_size, t.size, 1e-5f);
        EXPECT_EQ(f.offscreen, t.offscreen);
        EXPECT_EQ(f.offscreen_width, t.render_width);
        EXPECT_EQ(f.offscreen_height, t.render_height);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(f.camera_rect[i], t.rect[i]) << i;
        // The letterbox rectangle matches the camera rectangle when an offscreen render is made,
        // and is all zero when none is.
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(f.letterbox_rect[i], t.offscreen ? t.rect[i] : 0.0f) << i;
    }
}

TEST(PixelPerfectCompute, PixelSizesFilterAndOrigin) {
    PixelPerfectCamera c = Defaults();
    PixelPerfectFrame f;
    ASSERT_EQ(PixelPerfect_Compute(&c, 1, 0, 0, 1920, 1080, &f), 1);
    // At zoom 6 a screen pixel covers 1 / (100 * 6) = 1/600 units, and without grid snapping there
    // is no snap grid.
    EXPECT_FLOAT_EQ(f.units_per_pixel, 1.0f / 600);
    EXPECT_EQ(f.snap_pixels_per_unit, 0.0f);
    EXPECT_EQ(f.point_filter, 0);
    // Grid snapping 1 makes the pixel size one art pixel, 1 / 100, with a snap grid of 100 per
    // unit; the window box at origin (100, 50) lands at 100 + 20 and 50 + 80, and the fractional
    // height of 700.9 does not move it off those whole values.
    c.grid_snapping = 1;
    c.filter_mode = 1;
    c.crop_frame = 3;
    ASSERT_EQ(PixelPerfect_Compute(&c, 1, 100, 50, 1000, 700.9f, &f), 1);
    EXPECT_FLOAT_EQ(f.units_per_pixel, 0.01f);
    EXPECT_EQ(f.snap_pixels_per_unit, 100.0f);
    EXPECT_EQ(f.point_filter, 1);
    EXPECT_FLOAT_EQ(f.camera_rect[0], 120);
    EXPECT_FLOAT_EQ(f.camera_rect[1], 130);
}

TEST(PixelPerfectCompute, RefusesWhatCannotApply) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int ppu, rx, ry, orthographic;
        float x, width, height;
    };
    const Case cases[] = {
        {"perspective", 100, 320, 180, 0, 0, 1920, 1080},  {"no pixels per unit", 0, 320, 180, 1, 0, 1920, 1080},
        {"negative reference", 100, -320, 180, 1, 0, 1920, 1080}, {"zero reference", 100, 320, 0, 1, 0, 1920, 1080},
        {"under a pixel", 100, 320, 180, 1, 0, 0.5f, 1080}, {"NaN size", 100, 320, 180, 1, 0, nan, 1080},
        {"NaN origin", 100, 320, 180, 1, nan, 1920, 1080},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        PixelPerfectCamera c = Defaults();
        c.assets_ppu = t.ppu;
        c.ref_resolution_x = t.rx;
        c.ref_resolution_y = t.ry;
        PixelPerfectFrame f;
        // Any one of these inputs is enough for a refusal: a perspective camera, zero or negative
        // pixels per unit or reference, a screen under one pixel, or a NaN in size or origin.
        EXPECT_EQ(PixelPerfect_Compute(&c, t.orthographic, t.x, 0, t.width, t.height, &f), 0);
    }
    // Upscaling a screen narrower than two zoomed pixels leaves nothing to draw.
    PixelPerfectCamera c = Defaults();
    c.ref_resolution_x = 1;
    c.ref_resolution_y = 1;
    c.grid_snapping = 2;
    c.crop_frame = 2;
    PixelPerfectFrame f;
    EXPECT_EQ(PixelPerfect_Compute(&c, 1, 0, 0, 3, 100, &f), 0);
}

TEST(PixelPerfectSnapEye, RoundsAlongTheAxesAndShiftsOddSizesByHalfAPixel) {
    PixelPerfectFrame f{};
    f.units_per_pixel = 0.01f;
    f.orthographic_size = 0.9f;
    // Column-major world matrix: the last column carries the eye at (0.123, 0.456, -10), and the
    // first two columns the camera's right and up axes.
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.123f, 0.456f, -10, 1};
    float eye[3];
    PixelPerfect_SnapEye(eye, &f, world, 320, 180);
    // With 0.01 units per art pixel, 0.123 rounds to 0.12 and 0.456 to 0.46; the depth is not
    // snapped.
    EXPECT_NEAR(eye[0], 0.12f, 1e-6f);
    EXPECT_NEAR(eye[1], 0.46f, 1e-6f);
    EXPECT_FLOAT_EQ(eye[2], -10);
    // An odd height of 181 puts the screen centre half a screen pixel off the grid, so y moves by
    // half of 2 * 0.9 / 181, that is 0.9 / 181; the even width 320 leaves x unshifted.
    PixelPerfect_SnapEye(eye, &f, world, 320, 181);
    EXPECT_NEAR(eye[0], 0.12f, 1e-6f);
    EXPECT_NEAR(eye[1], 0.46f + 0.9f / 181, 1e-6f);
    // A camera turned a quarter round snaps along its own right and up.
    float turned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.123f, 0.456f, -10, 1};
    PixelPerfect_SnapEye(eye, &f, turned, 320, 180);
    EXPECT_NEAR(eye[0], 0.12f, 1e-6f);
    EXPECT_NEAR(eye[1], 0.46f, 1e-6f);
    // Nothing to snap to: the eye stays.
    f.units_per_pixel = 0;
    PixelPerfect_SnapEye(eye, &f, world, 320, 180);
    EXPECT_FLOAT_EQ(eye[0], 0.123f);
}

class PixelPerfectCameraTest : public RecordingViewTest {
protected:
    // An orthographic camera at z = -10; world transforms are updated here because these tests
    // call the camera functions without running a frame.
    Entity AddCamera() {
        Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[2] = -10;
        Camera* c = static_cast<Camera*>(Component_Add(&app, e, KST_TYPE_CAMERA));
        c->orthographic = 1;
        Transform_UpdateWorld(&app);
        return e;
    }
    PixelPerfectCamera* AddPixelPerfect(Entity e) {
        return static_cast<PixelPerfectCamera*>(Component_Add(&app, e, KST_TYPE_PIXEL_PERFECT_CAMERA));
    }
};

TEST_F(PixelPerfectCameraTest, RatioRoundingAndRectangle) {
    Entity camera = AddCamera();
    // Without the component the ratio is 1, rounding returns the point as given and the pixel
    // rectangle is the whole screen.
    EXPECT_EQ(PixelPerfectCamera_PixelRatio(&app, camera), 1);
    float p[3] = {0.123f, -0.456f, 3.3f}, r[3];
    PixelPerfectCamera_RoundToPixel(r, &app, camera, p);
    EXPECT_FLOAT_EQ(r[0], 0.123f);
    float rect[4];
    PixelPerfectCamera_PixelRect(rect, &app, camera, 1000, 700);
    EXPECT_FLOAT_EQ(rect[2], 1000);

    PixelPerfectCamera* pp = AddPixelPerfect(camera);
    EXPECT_EQ(pp->assets_ppu, 100);
    EXPECT_EQ(pp->current_zoom, 1);
    // Zoom 2 at 100 pixels per unit rounds to 0.005 units: 0.123 / 0.005 = 24.6 becomes 25, giving
    // 0.125, and -0.456 / 0.005 = -91.2 becomes -91, giving -0.455; z is left alone.
    pp->current_zoom = 2;
    EXPECT_EQ(PixelPerfectCamera_PixelRatio(&app, camera), 2);
    PixelPerfectCamera_RoundToPixel(r, &app, camera, p);
    EXPECT_NEAR(r[0], 0.125f, 1e-6f);
    EXPECT_NEAR(r[1], -0.455f, 1e-6f);
    EXPECT_FLOAT_EQ(r[2], 3.3f);
    // Grid snapping 1 rounds to one art pixel, 0.01, whatever the zoom.
    pp->grid_snapping = 1;
    PixelPerfectCamera_RoundToPixel(r, &app, camera, p);
    EXPECT_NEAR(r[0], 0.12f, 1e-6f);
    // A zoom of 0 still reports a ratio of 1.
    pp->current_zoom = 0;
    EXPECT_EQ(PixelPerfectCamera_PixelRatio(&app, camera), 1);

    pp->crop_frame = 3;
    PixelPerfectCamera_PixelRect(rect, &app, camera, 1000, 700);
    const float want[4] = {20, 80, 960, 540};
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(rect[i], want[i]);
    // A disabled component, and below an entity with no camera at all, both fall back to the full
    // screen size passed in.
    Component_SetEnabled(&app, camera, KST_TYPE_PIXEL_PERFECT_CAMERA, 0);
    PixelPerfectCamera_PixelRect(rect, &app, camera, 1000, 700);
    EXPECT_FLOAT_EQ(rect[2], 1000);
    PixelPerfectCamera_PixelRect(rect, &app, Entity_Create(&app), 640, 480);
    EXPECT_FLOAT_EQ(rect[3], 480);
}

// The camera loop writes the size and zoom back and draws into the cropped
// rectangle; screen-world conversions see the same frame.
TEST_F(PixelPerfectCameraTest, CameraLoopDrawsTheCroppedFrame) {
    Entity camera = AddCamera();
    PixelPerfectCamera* pp = AddPixelPerfect(camera);
    pp->crop_frame = 3;
    RenderStats stats{};
    // One pass of the camera loop on a 1000 x 700 target must write orthographic size 0.9 and zoom
    // 3 back and leave the window box viewport 20, 80, 960, 540 among the recorded GPU calls.
    EXPECT_EQ(Render_Cameras(&app, RecordedTarget(1000, 700), &stats), 1);
    const Camera* c = static_cast<const Camera*>(Component_Get(&app, camera, KST_TYPE_CAMERA));
    EXPECT_FLOAT_EQ(c->size, 0.9f);
    EXPECT_EQ(pp->current_zoom, 3);
    bool cropped = false;
    for (const RecordedCall& call : RecordingGPU_State().calls)
        if (call.op == REC_VIEWPORT && call.values[0] == 20 && call.values[1] == 80 && call.values[2] == 960 &&
            call.values[3] == 540)
            cropped = true;
    EXPECT_TRUE(cropped) << RecordingGPU_LogText();

    // The conversion is given the same 1000 x 700 screen size the target had, so it sees the same
    // cropped rectangle.
    Screen_SetSize(&app, 1000, 700);
    // The left edge of the cropped rectangle is 1.6 units left of the eye.
    Float3 edge = Camera_ScreenToWorldPoint(&app, camera, {20, 350, 10});
    // The expected x is the orthographic size times the rectangle's aspect, 0.9 * 960 / 540, taken
    // left of the eye at x = 0.
    EXPECT_NEAR(edge.x, -0.9f * 960 / 540, 1e-3f);
}

}  // namespace
