// The pixel-perfect camera on a real device, read back.
#include <set>

#include "render/components/render_components.h"
#include "render/post/pixel_perfect/pixel_perfect.h"
#include "tests/common/camera_readback.h"

namespace {

class PixelPerfectGpu : public ::testing::Test {
protected:
    TestCameraReadback rb{"kst_pixel_perfect_gpu_"};
    Entity camera = 0;
    PixelPerfectCamera* pixel_perfect = nullptr;

    void Start(int width, int height) {
        ASSERT_EQ(rb.Start(width, height), 1);
        camera = rb.AddCamera(0.0f, 0.0f, 1.0f);
        Camera* c = static_cast<Camera*>(Component_Get(&rb.app, camera, KST_TYPE_CAMERA));
        c->background[0] = 0.2f;
        c->background[1] = 0.3f;
        c->background[2] = 0.4f;
        pixel_perfect =
            static_cast<PixelPerfectCamera*>(Component_Add(&rb.app, camera, KST_TYPE_PIXEL_PERFECT_CAMERA));
        pixel_perfect->grid_snapping = 2;
        // A turned square: its edges are staircases of art pixels.
        Entity e = Entity_Create(&rb.app);
        Transform* t = static_cast<Transform*>(Component_Add(&rb.app, e, KST_TYPE_TRANSFORM));
        t->scale[0] = t->scale[1] = 1.0f;
        t->rotation[2] = 30.0f;
        SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(&rb.app, e, KST_TYPE_SPRITE_RENDERER));
        s->sprite = Sprite_Square(&rb.app);
        s->color[0] = 1.0f;
        s->color[1] = 0.8f;
        s->color[3] = 1.0f;
    }
    // Number of blocks of the grid (origin x0, y0) whose pixels differ.
    int BrokenBlocks(const std::vector<uint8_t>& pixels, int x0, int y0, int w, int h, int block) {
        int broken = 0;
        for (int by = y0; by + block <= y0 + h; by += block)
            for (int bx = x0; bx + block <= x0 + w; bx += block) {
                TestRgba first = rb.At(pixels, bx, by);
                bool same = true;
                for (int y = 0; y < block && same; y++)
                    for (int x = 0; x < block && same; x++) {
                        TestRgba p = rb.At(pixels, bx + x, by + y);
                        same = p.r == first.r && p.g == first.g && p.b == first.b;
                    }
                broken += !same;
            }
        return broken;
    }
};

TEST_F(PixelPerfectGpu, UpscaledArtPixelsAreWholeBlocksWithEitherFilter) {
    Start(1280, 720);
    for (int filter : {1, 0}) {
        SCOPED_TRACE(filter);
        pixel_perfect->filter_mode = filter;
        std::vector<uint8_t> pixels = rb.Frame(filter ? "point" : "bilinear");
        EXPECT_EQ(pixel_perfect->current_zoom, 4);
        EXPECT_EQ(BrokenBlocks(pixels, 0, 0, 1280, 720, 4), 0);
        // The square is drawn and the background shows around it.
        TestRgba centre = rb.At(pixels, 640, 360), corner = rb.At(pixels, 10, 10);
        EXPECT_EQ(centre.r, 255);
        EXPECT_NEAR(corner.b, 102, 2);
        // The turned left edge moves in whole blocks from row to row.
        std::set<int> edges;
        for (int y = 300; y < 400; y++) {
            int x = 300;
            while (x < 640 && rb.At(pixels, x, y).r != 255) x++;
            EXPECT_EQ(x % 4, 0) << y;
            edges.insert(x);
        }
        EXPECT_GT(edges.size(), 3u);
    }
}

TEST_F(PixelPerfectGpu, TheWindowBoxLeavesAnOpaqueBlackLetterbox) {
    Start(1000, 700);
    pixel_perfect->crop_frame = 3;
    pixel_perfect->filter_mode = 1;
    std::vector<uint8_t> pixels = rb.Frame("window_box");
    // Zoom 3: a 960 x 540 image at (20, 80).
    for (auto [x, y] : {std::pair{5, 5}, {990, 650}, {500, 40}, {10, 400}}) {
        TestRgba p = rb.At(pixels, x, y);
        EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
        EXPECT_EQ(p.a, 255);
    }
    EXPECT_NEAR(rb.At(pixels, 30, 90).b, 102, 2);
    EXPECT_EQ(BrokenBlocks(pixels, 20, 80, 960, 540, 3), 0);

    // Anti-aliasing runs over the scaled image: the letterbox stays black and
    // the flat interior keeps its colour.
    Camera* c = static_cast<Camera*>(Component_Get(&rb.app, camera, KST_TYPE_CAMERA));
    c->antialiasing = 1;
    c->post_processing = 1;
    pixels = rb.Frame("window_box_fxaa");
    EXPECT_EQ(rb.At(pixels, 5, 5).r + rb.At(pixels, 5, 5).g, 0);
    EXPECT_NEAR(rb.At(pixels, 30, 90).b, 102, 2);
    EXPECT_EQ(rb.At(pixels, 500, 350).r, 255);
}

}  // namespace
