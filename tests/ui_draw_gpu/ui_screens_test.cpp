// UI pictures through the whole frame: a sliced panel, a mask over a
// scrolled list, a radial fill, outlined text and a world-space canvas seen
// through a camera.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/camera_readback.h"
#include "ui/ui.h"
#include "ui/ui_state.h"

namespace {

// These dimensions serve for rendering, for writing reference PNGs and for checking their size and
// the allowed difference.
constexpr int kWidth = 256, kHeight = 160;

struct UIScreens : ::testing::Test {
    TestCameraReadback frame{"kst_ui_screens_"};
    int32_t font = 0;
    Entity canvas = 0;

    // The font is copied into Assets before frame.Start, and Font_Load must find it once the UI is
    // initialised.
    void SetUp() override {
        std::filesystem::create_directories(frame.root / "Assets");
        std::filesystem::copy_file(KST_FONT_DEJAVU_SANS, frame.root / "Assets/DejaVuSans.ttf");
        ASSERT_EQ(frame.Start(kWidth, kHeight), 1);
        ASSERT_EQ(UI_Init(&frame.app), 1);
        Camera* camera = static_cast<Camera*>(
            Component_Get(&frame.app, frame.AddCamera(0, 0, 2), KST_TYPE_CAMERA));
        // A background of 0.1, 0.1, 0.3 reads back as about 26, 26, 77 (0.1 * 255 = 25.5, 0.3 *
        // 255 = 76.5). The tests treat that colour as uncovered screen.
        camera->background[0] = 0.1f, camera->background[1] = 0.1f, camera->background[2] = 0.3f;
        font = Font_Load(&frame.app, "Assets/DejaVuSans.ttf");
        ASSERT_TRUE(Font_Found(&frame.app, font));
    }
    void TearDown() override { UI_Shutdown(&frame.app); }

    template <class T>
    T* Add(Entity e, int32_t type) {
        return static_cast<T*>(Component_Add(&frame.app, e, type));
    }
    void MakeCanvas(int render_mode = 0) {
        canvas = Entity_Create(&frame.app);
        Canvas* c = Add<Canvas>(canvas, KST_TYPE_CANVAS);
        c->render_mode = render_mode;
        c->scale_mode = 0;  // one canvas unit per pixel
        c->scale_factor = 1;
    }
    // A box at (x, y) pixels from the canvas's top-left corner.
    Entity Box(Entity parent, float x, float y, float w, float h) {
        Entity e = Entity_Create(&frame.app);
        Transform_SetParent(&frame.app, e, parent);
        RectTransform* r = Add<RectTransform>(e, KST_TYPE_RECT_TRANSFORM);
        r->anchor_min[0] = r->anchor_max[0] = 0;
        r->anchor_min[1] = r->anchor_max[1] = 1;
        r->pivot[0] = 0, r->pivot[1] = 1;
        r->anchored_position[0] = x, r->anchored_position[1] = -y;
        r->size_delta[0] = w, r->size_delta[1] = h;
        return e;
    }
    Image* Fill(Entity e, float r, float g, float b) {
        Image* image = Add<Image>(e, KST_TYPE_IMAGE);
        image->color[0] = r, image->color[1] = g, image->color[2] = b, image->color[3] = 1;
        return image;
    }
    // A 32 x 32 sprite: red 8-pixel borders around a green middle.
    int32_t FrameSprite() {
        std::vector<uint8_t> pixels(32 * 32 * 4);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Pixels in the first or last 8 rows or columns are red and the rest are green,
                // matching the 8-unit borders set below.
                bool edge = x < 8 || y < 8 || x >= 24 || y >= 24;
                uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
                p[0] = edge ? 255 : 0, p[1] = edge ? 0 : 255, p[2] = 0, p[3] = 255;
            }
        Sprite s{};
        s.texture = Texture_CreateEx(&frame.app, 32, 32, pixels.data(), 1, 0);  // point filter: crisp borders
        s.width = s.height = 32;
        s.pivot_x = s.pivot_y = 0.5f;
        s.pixels_per_unit = 100;
        for (float& b : s.border) b = 8;
        return int32_t(Sprite_Create(&frame.app, &s));
    }
    // World transforms are updated before rendering. Of the two renders, only the second picture
    // is kept and compared.
    std::vector<uint8_t> Shot(const char* name) {
        Transform_UpdateWorld(&frame.app);
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 2; i++) {  // the second frame shows a settled layout
            UI_Render(&frame.app, kWidth, kHeight);
            pixels = frame.Frame(name);
        }
        CompareWithReference(name, pixels);
        return pixels;
    }
    // Within a small tolerance of the stored picture: a changed layout,
    // colour or mask shows, driver rounding does not.
    void CompareWithReference(const char* name, const std::vector<uint8_t>& pixels) {
        std::string path =
            (std::filesystem::path(KST_TEST_SOURCE_DIR) / "tests/ui_draw_gpu/reference" / name).string() + ".png";
        if (getenv("KST_UPDATE_UI_REFERENCES")) {
            asset_test::WriteFile(path, asset_test::EncodePng(kWidth, kHeight, pixels));
            return;
        }
        int w = 0, h = 0;
        uint8_t* reference = Image_LoadFile(path.c_str(), &w, &h);
        ASSERT_NE(reference, nullptr) << path;
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        int differing = 0;
        // A pixel counts as different once any RGB channel is more than 24 away; alpha is ignored.
        // The limit is w * h / 200 = 256 * 160 / 200 = 204 pixels.
        for (size_t i = 0; i < size_t(w) * size_t(h); i++)
            for (int c = 0; c < 3; c++)
                if (std::abs(int(pixels[i * 4 + c]) - int(reference[i * 4 + c])) > 24) {
                    differing++;
                    break;
                }
        Image_Free(reference);
        EXPECT_LE(differing, w * h / 200) << name << ": pixels differ from the reference";
    }
    // Each channel is compared separately, by default within 30.
    bool Near(TestRgba p, int r, int g, int b, int tolerance = 30) {
        return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
    }
    std::string Str(TestRgba p) {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
    }
};

TEST_F(UIScreens, SlicedPanelKeepsItsBordersAndStretchesTheMiddle) {
    MakeCanvas();
    Entity panel = Box(canvas, 20, 20, 200, 100);
    Image* image = Fill(panel, 1, 1, 1);
    image->sprite = FrameSprite();
    image->type = 1;
    auto px = Shot("sliced_panel");
    // The panel spans x 20..220 and y 20..120. x 23 is 3 pixels inside its left edge, x 30 is 10
    // pixels inside, and y 116 is 4 pixels above its bottom.
    EXPECT_TRUE(Near(frame.At(px, 23, 70), 255, 0, 0)) << Str(frame.At(px, 23, 70));     // left border
    EXPECT_TRUE(Near(frame.At(px, 30, 70), 0, 255, 0)) << Str(frame.At(px, 30, 70));     // just inside it
    EXPECT_TRUE(Near(frame.At(px, 120, 116), 255, 0, 0)) << Str(frame.At(px, 120, 116)); // bottom border
    EXPECT_TRUE(Near(frame.At(px, 120, 70), 0, 255, 0));                                  // middle
    EXPECT_TRUE(Near(frame.At(px, 10, 10), 26, 26, 77));                                  // outside
}

TEST_F(UIScreens, MaskShowsOnlyTheVisiblePartOfAScrolledList) {
    MakeCanvas();
    Entity view = Box(canvas, 40, 40, 120, 80);
    Fill(view, 0.2f, 0.2f, 0.2f);
    Add<Mask>(view, KST_TYPE_MASK)->show_mask_graphic = 1;
    Entity content = Box(view, 0, 0, 120, 300);
    ScrollRect* scroll = Add<ScrollRect>(view, KST_TYPE_SCROLL_RECT);
    scroll->content = content;
    scroll->horizontal = 0;
    scroll->movement_type = 2;
    static_cast<RectTransform*>(Component_Get(&frame.app, content, KST_TYPE_RECT_TRANSFORM))->anchored_position[1] = 45;
    for (int row = 0; row < 10; row++) {
        // A row at content y row * 30 shows at screen y 40 + row * 30 - 45. Row 1 covers 25..53
        // and is cut at the view's top of 40. Row 2 covers 55..83, where y 60 is cyan: 0.8 * 255 =
        // 204.
        Entity r = Box(content, 10, float(row * 30), 100, 28);
        if (row % 2)
            Fill(r, 1, 1, 0);
        else
            Fill(r, 0, 0.8f, 1);
    }
    auto px = Shot("masked_scroll_list");
    // Scrolled 45 units: row 1 (yellow) starts at the view's top, 15 units in.
    EXPECT_TRUE(Near(frame.At(px, 100, 45), 255, 255, 0)) << Str(frame.At(px, 100, 45));
    EXPECT_TRUE(Near(frame.At(px, 100, 60), 0, 204, 255)) << Str(frame.At(px, 100, 60));
    // Rows above and below the view are cut off by the mask.
    EXPECT_TRUE(Near(frame.At(px, 100, 35), 26, 26, 77)) << Str(frame.At(px, 100, 35));
    EXPECT_TRUE(Near(frame.At(px, 100, 125), 26, 26, 77)) << Str(frame.At(px, 100, 125));
    // The mask's own graphic shows between the rows.
    EXPECT_TRUE(Near(frame.At(px, 45, 70), 51, 51, 51)) << Str(frame.At(px, 45, 70));
}

TEST_F(UIScreens, RadialFillCutsItsSector) {
    MakeCanvas();
    // The disc covers x 78..178 and y 30..130 around its centre at 128, 80. A clockwise quarter
    // from the top keeps only the quadrant above and to the right of the centre.
    Entity disc = Box(canvas, 78, 30, 100, 100);
    Image* image = Fill(disc, 1, 0.5f, 0);
    image->type = 2;
    image->fill_method = 2;
    image->fill_amount = 0.25f;
    image->fill_origin = 2;  // from the top
    image->fill_clockwise = 1;
    auto px = Shot("radial_fill");
    EXPECT_TRUE(Near(frame.At(px, 150, 55), 255, 128, 0)) << Str(frame.At(px, 150, 55));  // top right
    EXPECT_TRUE(Near(frame.At(px, 105, 55), 26, 26, 77)) << Str(frame.At(px, 105, 55));   // top left
    EXPECT_TRUE(Near(frame.At(px, 150, 105), 26, 26, 77)) << Str(frame.At(px, 150, 105)); // bottom right
}

TEST_F(UIScreens, OutlinedTextDrawsItsOutlineAroundTheGlyphs) {
    MakeCanvas();
    Entity label = Box(canvas, 10, 40, 236, 80);
    UIText* text = Add<UIText>(label, KST_TYPE_UI_TEXT);
    text->font = font;
    std::strcpy(text->text, "Kenar");
    text->font_size = 56;
    text->alignment = 4;  // middle centre
    text->color[0] = text->color[1] = text->color[2] = text->color[3] = 1;
    text->outline_color[0] = 1, text->outline_color[1] = 0, text->outline_color[2] = 0, text->outline_color[3] = 1;
    text->outline_width = 0.1f;
    auto px = Shot("outlined_text");
    // Both counts scan the label's box, x 10..245 and y 40..119. White uses a tolerance of 20 and
    // red a tolerance of 40.
    int white = 0, red = 0;
    for (int y = 40; y < 120; y++)
        for (int x = 10; x < 246; x++) {
            TestRgba p = frame.At(px, x, y);
            white += Near(p, 255, 255, 255, 20);
            red += Near(p, 255, 0, 0, 40);
        }
    EXPECT_GT(white, 300);
    EXPECT_GT(red, 300);
    EXPECT_TRUE(Near(frame.At(px, 5, 5), 26, 26, 77));
}

TEST_F(UIScreens, WorldCanvasIsSeenThroughTheCamera) {
    MakeCanvas(2);
    RectTransform* r = Add<RectTransform>(canvas, KST_TYPE_RECT_TRANSFORM);
    r->size_delta[0] = 200, r->size_delta[1] = 100;
    Transform* t = static_cast<Transform*>(Component_Get(&frame.app, canvas, KST_TYPE_TRANSFORM));
    // An existing Transform is reused, and only a canvas without one gets one added.
    if (!t) t = Add<Transform>(canvas, KST_TYPE_TRANSFORM);
    t->scale[0] = t->scale[1] = t->scale[2] = 0.01f;  // 2 x 1 world units
    t->position[0] = 0.5f;
    Entity back = Box(canvas, 0, 0, 200, 100);
    Fill(back, 0, 0, 1);
    Entity corner = Box(canvas, 0, 0, 50, 50);
    Fill(corner, 1, 1, 1);
    auto px = Shot("world_canvas");
    // The camera sees 4 units over 160 pixels: 40 pixels a unit; the canvas
    // spans x 108..188 and y 60..100, its top-left 20 x 20 pixels white.
    EXPECT_TRUE(Near(frame.At(px, 170, 90), 0, 0, 255)) << Str(frame.At(px, 170, 90));
    EXPECT_TRUE(Near(frame.At(px, 112, 64), 255, 255, 255)) << Str(frame.At(px, 112, 64));
    EXPECT_TRUE(Near(frame.At(px, 132, 64), 0, 0, 255)) << Str(frame.At(px, 132, 64));
    EXPECT_TRUE(Near(frame.At(px, 104, 80), 26, 26, 77)) << Str(frame.At(px, 104, 80));
    EXPECT_TRUE(Near(frame.At(px, 150, 104), 26, 26, 77)) << Str(frame.At(px, 150, 104));
}

}  // namespace
