// Whole frames through Render_Cameras on the software Vulkan driver with the
// validation layer on: the clear and the overlay without cameras, and Turkish
// text in both game fonts on screen and in the world.
#include <gtest/gtest.h>

#include <SDL.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/camera/camera.h"
#include "render/lines/line_renderer.h"
#include "render/render.h"
#include "render/components/render_components.h"
#include "render/skins/skin_deform.h"
#include "render/skins/sprite_skin.h"
#include "render/submit/ui_quads.h"
#include "render/text/font.h"
#include "render/text_render/text_render.h"
#include "tests/common/camera_readback.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Size of the readback target; At, Bright and ToPixel all index rows of kWidth RGBA pixels.
constexpr int kWidth = 640, kHeight = 360;
// UTF-8 text mixing ASCII, an em dash and the Turkish letters with breve, cedilla, diaeresis and
// dotted or dotless i.
const char* const kTurkish = "Merhaba Dünya — ğüşıöçİ";

// Channels are held as int so that sums such as r + g + b cannot wrap.
struct Pixel {
    int r, g, b, a;
};

class FrameGpu : public ::testing::Test {
protected:
    // The fonts are copied into the project root before the readback starts, so Font_Load can find
    // them by their relative Assets paths.
    void SetUp() override {
        fs::create_directories(root_ / "Assets/Fonts");
        fs::copy_file(KST_FONT_INTER_REGULAR, root_ / "Assets/Fonts/Inter-Regular.ttf");
        fs::copy_file(KST_FONT_INTER_SEMIBOLD, root_ / "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_EQ(rb.Start(kWidth, kHeight), 1);
        regular_ = Font_Load(&app_, "Assets/Fonts/Inter-Regular.ttf");
        semibold_ = Font_Load(&app_, "Assets/Fonts/Inter-SemiBold.ttf");
        ASSERT_TRUE(Font_Found(&app_, regular_) && Font_Found(&app_, semibold_));
    }
    static Pixel At(const std::vector<uint8_t>& px, int x, int y) {
        // Four bytes per pixel in RGBA order, rows kWidth pixels long.
        const uint8_t* p = &px[(size_t(y) * kWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels of a rectangle whose red, green and blue all exceed `level`.
    static int Bright(const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1, int level = 128) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                Pixel p = At(px, x, y);
                // The bool adds 0 or 1, so n counts the pixels whose three channels all exceed the
                // level.
                n += p.r > level && p.g > level && p.b > level;
            }
        return n;
    }
    // White text with line spacing 1 and an identity transform; the diagonal entries 0, 5, 10 and
    // 15 are set on the zeroed matrix.
    KST_TextDrawSettings Text(int32_t font, const char* text, float size) {
        KST_TextDrawSettings s{};
        s.font = font;
        s.text = text;
        s.size = size;
        s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
        s.line_spacing = 1.0f;
        s.transform[0] = s.transform[5] = s.transform[10] = s.transform[15] = 1.0f;
        return s;
    }
    // An orthographic camera ten units back on z. Only the RGB of its background is set, from
    // three floats.
    Entity AddCamera(const float background[3]) {
        Entity e = Entity_Create(&app_);
        static_cast<Transform*>(Component_Add(&app_, e, KST_TYPE_TRANSFORM))->position[2] = -10.0f;
        Camera* c = static_cast<Camera*>(Component_Add(&app_, e, KST_TYPE_CAMERA));
        c->orthographic = 1;
        memcpy(c->background, background, 3 * sizeof(float));
        return e;
    }

    // The reference members below bind into rb, so rb must be declared first; members are
    // initialised in declaration order.
    TestCameraReadback rb{"kst_frame_gpu_"};
    App& app_ = rb.app;
    fs::path& root_ = rb.root;
    GPUDevice*& device_ = rb.gpu.device;
    GPURenderTarget& target_ = rb.target;
    int32_t regular_ = 0, semibold_ = 0;
};

TEST_F(FrameGpu, WithoutCamerasTheBufferIsOpaqueBlackUnderTheFrameList) {
    // A white square at pixel (0, 0) of the target, and one further in.
    UIQuad q{};
    // An 8 x 8 quad: edge A runs 8 along x and edge B runs 8 along y, from origin (0, 0) for the
    // first draw.
    q.f[UIQUAD_EDGE_A] = q.f[UIQUAD_EDGE_B + 1] = 8.0f;
    q.f[UIQUAD_UV + 2] = q.f[UIQUAD_UV + 3] = 1.0f;
    for (int i = 0; i < 4; i++) q.f[UIQUAD_COLOR + i] = 1.0f;
    // The first quad is submitted before its origin changes, and the second submission uses the
    // moved origin.
    Render_DrawUIQuads(&app_, 0, &q, 1, 0);
    q.f[UIQUAD_ORIGIN] = 300.0f;
    q.f[UIQUAD_ORIGIN + 1] = 200.0f;
    Render_DrawUIQuads(&app_, 0, &q, 1, 0);
    std::vector<uint8_t> px = rb.Frame("no_camera");
    // Sample points: (2, 2) lies in the first square, (304, 204) in the second, and (320, 100) and
    // (639, 359) in neither.
    Pixel corner = At(px, 2, 2), inside = At(px, 304, 204), clear = At(px, 320, 100), far = At(px, 639, 359);
    EXPECT_EQ(corner.r, 255);
    EXPECT_EQ(inside.g, 255);
    EXPECT_EQ(clear.r + clear.g + clear.b, 0);
    EXPECT_EQ(clear.a, 255);
    EXPECT_EQ(far.r + far.g + far.b, 0);
    // The 16 x 16 corner window holds exactly the 64 pixels of the first square and no spill from
    // filtering.
    EXPECT_EQ(Bright(px, 0, 0, 16, 16), 64);  // exactly the 8 x 8 square
}

TEST_F(FrameGpu, TurkishTextInBothFontsOnScreenAndInTheWorld) {
    const float blue[3] = {0.1f, 0.15f, 0.3f};
    AddCamera(blue);
    Entity world_text = Entity_Create(&app_);
    static_cast<Transform*>(Component_Add(&app_, world_text, KST_TYPE_TRANSFORM))->position[1] = -3.0f;
    TextRenderer* t = static_cast<TextRenderer*>(Component_Add(&app_, world_text, KST_TYPE_TEXT_RENDERER));
    strcpy(t->text, kTurkish);
    t->font = semibold_;
    t->size = 0.8f;
    t->color[2] = 0.2f;  // yellow

    KST_TextDrawSettings regular = Text(regular_, kTurkish, 40.0f);
    const float at_regular[2] = {20.0f, 50.0f};
    Render_DrawTextScreen(&app_, &regular, at_regular);
    KST_TextDrawSettings bold = Text(semibold_, kTurkish, 40.0f);
    bold.outline_width = 0.12f;
    bold.color[0] = 1.0f, bold.color[1] = 0.5f, bold.color[2] = 0.2f;
    const float at_bold[2] = {20.0f, 130.0f};
    Render_DrawTextScreen(&app_, &bold, at_bold);
    std::vector<uint8_t> px = rb.Frame("turkish");

    // The background is the camera's, the texts lie in their bands.
    Pixel background = At(px, 630, 5);
    // 0.1 x 255 + 0.5 = 26.0, truncated to 26.
    EXPECT_EQ(background.r, int(0.1f * 255 + 0.5f));
    // The regular text is drawn at y 50, so the band from 30 to 70 holds its ink.
    EXPECT_GT(Bright(px, 20, 30, 620, 70), 400);
    // The band between the two screen lines stays empty.
    EXPECT_EQ(Bright(px, 0, 75, 640, 105), 0);
    // The bold text is coloured (1, 0.5, 0.2), so its fill has red near 255 and green near 128,
    // which the thresholds 200 and 90–160 catch.
    int orange = 0, yellow = 0;
    for (int y = 110; y < 150; y++)
        for (int x = 20; x < 620; x++) orange += At(px, x, y).r > 200 && At(px, x, y).g > 90 && At(px, x, y).g < 160;
    // The world text sits 3 units below the middle: 108 pixels at 36 per unit.
    for (int y = 270; y < 310; y++)
        for (int x = 0; x < 640; x++) yellow += At(px, x, y).r > 200 && At(px, x, y).g > 200 && At(px, x, y).b < 120;
    EXPECT_GT(orange, 400);
    EXPECT_GT(yellow, 400);
    // Nothing is drawn between the screen text and the world text.
    EXPECT_EQ(Bright(px, 0, 180, 640, 250), 0);
}

// One glyph drawn alone at 96 pixels covers what an independent parser's
// rasteriser (stb_truetype, compiled into this file alone) covers.
TEST_F(FrameGpu, EachTurkishLetterMatchesTheOutlineCoverage) {
    const char* const letters[] = {"ğ", "ü", "ş", "ı", "ö", "ç", "İ"};
    for (int32_t font : {regular_, semibold_}) {
        // Font_Path is resolved against the project root, so the bytes read here are the same font
        // file the renderer loaded.
        std::ifstream file(root_ / Font_Path(&app_, font), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        stbtt_fontinfo info;
        ASSERT_EQ(stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)), 1);
        // The scale maps the em to 96 pixels, the same size the engine is asked to draw.
        const float scale = stbtt_ScaleForMappingEmToPixels(&info, 96.0f);
        for (const char* letter : letters) {
            SCOPED_TRACE(std::string(letter) + (font == regular_ ? " regular" : " semibold"));
            KST_TextDrawSettings s = Text(font, letter, 96.0f);
            GlyphQuad quad;
            // Laying out one glyph gives its baseline, used to line the reference bitmap up with
            // the drawn text.
            ASSERT_EQ(Font_Layout(&app_, font, letter, 96.0f, 0, 0.0f, 1.0f, 0, &quad, 1, nullptr, nullptr), 1);
            const float at[2] = {200.0f, 180.0f};
            Render_DrawTextScreen(&app_, &s, at);
            std::vector<uint8_t> px = rb.Frame("letter");
            // The pen starts at x 200; the baseline row is 180 minus the glyph's baseline, rounded
            // to the nearest pixel.
            const int pen_x = 200, baseline = int(180.0f - quad.baseline + 0.5f);

            int codepoint = 0;
            // A minimal UTF-8 decode for two-byte letters: a lead byte keeps its low 5 bits and
            // each continuation byte shifts in 6 more. For "ı", 0xC4 then 0xB1 gives (4 << 6) |
            // 0x31 = 0x131.
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(letter); *p; p++)
                codepoint = (*p & 0xC0) == 0x80 ? (codepoint << 6) | (*p & 0x3F) : (*p >= 0xC0 ? (*p & 0x1F) : *p);
            int w = 0, h = 0, ox = 0, oy = 0;
            unsigned char* coverage = stbtt_GetCodepointBitmap(&info, scale, scale, codepoint, &w, &h, &ox, &oy);
            ASSERT_NE(coverage, nullptr);
            int both = 0, either = 0;
            std::vector<int> ink_rows(kHeight, 0);
            for (int y = 0; y < kHeight; y++)
                for (int x = 0; x < kWidth; x++) {
                    // ox and oy place the bitmap's top-left corner relative to the pen and
                    // baseline.
                    int gx = x - pen_x - ox, gy = y - baseline - oy;
                    bool ref = gx >= 0 && gy >= 0 && gx < w && gy < h && coverage[gy * w + gx] >= 128;
                    // The text is white on black, so the red channel stands for coverage.
                    bool drawn = At(px, x, y).r >= 128;
                    both += ref && drawn;
                    either += ref || drawn;
                    ink_rows[size_t(y)] += drawn;
                }
            stbtt_FreeBitmap(coverage, nullptr);
            ASSERT_GT(either, 0);
            // The intersection over the union of the reference and drawn ink must reach 90
            // percent.
            EXPECT_GE(double(both) / either, 0.9);
            // Dotless i has one stroke; the dotted capital I has a gap between its dot and stem.
            if (codepoint == 0x131 || codepoint == 0x130) {
                int runs = 0;
                // A run begins at each inked row whose row above has no ink.
                for (int y = 1; y < kHeight; y++) runs += ink_rows[size_t(y)] > 0 && ink_rows[size_t(y) - 1] == 0;
                EXPECT_EQ(runs, codepoint == 0x131 ? 1 : 2);
            }
        }
    }
}

}  // namespace

namespace {

// World (x, y) to a target pixel for a default orthographic camera at the origin.
void ToPixel(float x, float y, float size, int* px, int* py) {
    // Pixels per unit: the orthographic size is half the view height, so a size of 5 gives 360 /
    // 10 = 36. The result is truncated toward zero.
    float scale = kHeight / (2.0f * size);
    *px = int(kWidth / 2 + x * scale);
    *py = int(kHeight / 2 - y * scale);
}

TEST_F(FrameGpu, ALineWithRoundCornersAndCapsAndATrailFollowingItsEntity) {
    const float black[3] = {0, 0, 0};
    Entity camera = AddCamera(black);
    float size = static_cast<Camera*>(Component_Get(&app_, camera, KST_TYPE_CAMERA))->size;

    Entity line = Entity_Create(&app_);
    Component_Add(&app_, line, KST_TYPE_TRANSFORM);
    LineRenderer* l = static_cast<LineRenderer*>(Component_Add(&app_, line, KST_TYPE_LINE_RENDERER));
    // Eight vertices for each corner and each end cap make them round rather than sharp.
    l->corner_vertices = 8;
    l->end_cap_vertices = 8;
    l->width_multiplier = 0.6f;
    l->color = MinMaxGradient_Color(1, 0.2f, 0.2f, 1);
    // Three points, (-3, -1), (0, 2) and (3, -1), forming an upturned V.
    const float points[9] = {-3, -1, 0, 0, 2, 0, 3, -1, 0};
    ASSERT_EQ(LineRenderer_SetPositions(&app_, line, points, 3), 1);

    Entity mover = Entity_Create(&app_);
    Transform* t = static_cast<Transform*>(Component_Add(&app_, mover, KST_TYPE_TRANSFORM));
    TrailRenderer* trail = static_cast<TrailRenderer*>(Component_Add(&app_, mover, KST_TYPE_TRAIL_RENDERER));
    trail->width_multiplier = 0.4f;
    trail->color = MinMaxGradient_Color(0.2f, 1, 0.2f, 1);
    std::vector<uint8_t> px;
    // Over 31 frames the mover goes from x -4 to x 4 at y -3. A frame is rendered each step, so
    // the trail records positions as it goes.
    for (int frame = 0; frame <= 30; frame++) {
        t->position[0] = -4.0f + 8.0f * float(frame) / 30.0f;
        t->position[1] = -3.0f;
        Transform_UpdateWorld(&app_);
        Trails_Update(&app_, 1.0f / 60.0f);
        px = rb.Frame("line_and_trail");
    }
    EXPECT_GT(TrailRenderer_PositionCount(&app_, mover), 20);

    int x, y;
    ToPixel(-1.5f, 0.5f, size, &x, &y);  // middle of the first segment
    Pixel red = At(px, x, y);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 100);
    // The round cap reaches beyond the first point along the line; the
    // flat end would stop at it.
    ToPixel(-3.0f - 0.2f * 0.707f, -1.0f - 0.2f * 0.707f, size, &x, &y);
    EXPECT_GT(At(px, x, y).r, 200);
    // The corner sits at (0, 2); 0.25 above it is the outside of the bend.
    ToPixel(0.0f, 2.25f, size, &x, &y);  // the outer side of the round corner
    EXPECT_GT(At(px, x, y).r, 200);
    // The origin is two units below the corner, inside the V, where nothing is drawn.
    ToPixel(0.0f, 0.0f, size, &x, &y);  // inside the bend: background
    EXPECT_EQ(At(px, x, y).r, 0);
    // The trail runs from where the entity started to where it is now.
    for (float tx : {-3.5f, 0.0f, 3.5f}) {
        ToPixel(tx, -3.0f, size, &x, &y);
        Pixel green = At(px, x, y);
        EXPECT_GT(green.g, 200) << tx;
        EXPECT_LT(green.r, 100) << tx;
    }
    ToPixel(0.0f, -3.5f, size, &x, &y);  // beyond the trail's half width
    EXPECT_EQ(At(px, x, y).g, 0);
}

// An entity at (x, y) drawing `sprite` scaled to `size` units, coloured, in an entity layer.
Entity PlaceSprite(App* app, uint32_t sprite, float x, float y, float size, const float color[4], int32_t order,
                   uint32_t layer = 0) {
    Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    // The sprites here are one unit square, so the scale is their size in units.
    t->scale[0] = t->scale[1] = size;
    SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(app, e, KST_TYPE_SPRITE_RENDERER));
    s->sprite = sprite;
    memcpy(s->color, color, 4 * sizeof(float));
    s->order_in_layer = order;
    Entity_SetLayer(app, e, layer);
    return e;
}

TEST_F(FrameGpu, ASkinnedArmBendsWithItsBone) {
    fs::create_directories(root_ / "Assets/Sprites");
    // Copies the arm sprite and its data into the project so Sprite_Load can find "arm.png#arm".
    fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests/data/skins/Assets/Sprites", root_ / "Assets/Sprites");
    const float black[3] = {0, 0, 0};
    Entity camera = AddCamera(black);
    float size = static_cast<Camera*>(Component_Get(&app_, camera, KST_TYPE_CAMERA))->size;

    // The arm stands 4 units tall on its pivot at (0, -2); its lower bone
    // holds the bottom half, the upper bone, 2 units up, the top half.
    const float white[4] = {1, 1, 1, 1};
    // The arm's pivot is at (0, -2), so its four units reach from y -2 up to y 2.
    Entity arm = PlaceSprite(&app_, Sprite_Load(&app_, "Assets/Sprites/arm.png#arm"), 0, -2, 1, white, 0);
    Entity upper = Entity_Create(&app_);
    Transform_SetParent(&app_, upper, arm);
    Component_Add(&app_, upper, KST_TYPE_TRANSFORM);
    Entity_SetName(&app_, upper, "upper");
    Entity lower = Entity_Create(&app_);
    Transform_SetParent(&app_, lower, upper);
    Transform* joint = static_cast<Transform*>(Component_Add(&app_, lower, KST_TYPE_TRANSFORM));
    joint->position[1] = 2;
    Entity_SetName(&app_, lower, "lower");
    // The arm entity is its own root bone. Rebind must succeed before the first frame, or the skin
    // would not deform.
    static_cast<SpriteSkin*>(Component_Add(&app_, arm, KST_TYPE_SPRITE_SKIN))->root_bone = arm;
    ASSERT_EQ(SpriteSkin_Rebind(&app_, arm), 1);

    int x, y;
    auto orange = [&](float wx, float wy, const std::vector<uint8_t>& px) {
        ToPixel(wx, wy, size, &x, &y);
        Pixel p = At(px, x, y);
        // Samples one pixel at a world point and calls it orange when red is high, green moderate
        // and blue low.
        return p.r > 180 && p.g > 60 && p.b < 80;
    };
    std::vector<uint8_t> straight = rb.Frame("skinned_arm_straight");
    EXPECT_TRUE(orange(0, -1, straight));
    EXPECT_TRUE(orange(0, 1.5f, straight));
    EXPECT_FALSE(orange(-1.5f, 0, straight));
    int32_t deformed = 0;
    // Reports one skin deformed in the last frame.
    EXPECT_EQ(Render_DebugSkins(&app_, &deformed), 1);
    EXPECT_EQ(deformed, 1);

    // Turning the upper bone by 90° swings the top half to the left.
    static_cast<Transform*>(Component_Get(&app_, lower, KST_TYPE_TRANSFORM))->rotation[2] = 90;
    std::vector<uint8_t> bent = rb.Frame("skinned_arm_bent");
    EXPECT_TRUE(orange(0, -1, bent));
    EXPECT_FALSE(orange(0, 1.5f, bent));
    EXPECT_TRUE(orange(-1.5f, 0, bent));
    EXPECT_TRUE(orange(-1.5f, 0.3f, bent));
    // The swung half is about (-2..0, 0); at height 1.2 there is nothing.
    EXPECT_FALSE(orange(-1.5f, 1.2f, bent));
}

// Pixels of the target whose stencil has bit 7 set, painted magenta by a
// full-screen triangle that passes only there.
int StencilMarks(GPUDevice* device, GPURenderTarget* target) {
    // A full-screen triangle built from the vertex index: ids 0, 1 and 2 give clip positions (-1,
    // 1), (3, 1) and (-1, -3), which cover the whole viewport.
    static const char* const program = R"(
float4 VS(uint id : SV_VertexID) : SV_POSITION {
    float2 p = float2((id << 1) & 2, id & 2);
    return float4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0);
}
float4 PS() : SV_TARGET { return float4(1.0, 0.0, 1.0, 1.0); }
)";
    GPUPipelineDesc desc = {};
    desc.source = program;
    desc.vertex_entry = "VS";
    desc.pixel_entry = "PS";
    desc.stencil_mode = 8;
    desc.stencil_compare = 2;  // equal
    // With read mask 0x80 and reference 0x80, the equal test passes only where stencil bit 7 is
    // set.
    desc.stencil_read_mask = 0x80;
    desc.stencil_write_mask = 0x80;
    char error[512] = {};
    GPUPipeline* probe = GPU_CreatePipeline(device, &desc, error, int(sizeof error));
    EXPECT_NE(probe, nullptr) << error;
    // -1 on a pipeline error keeps the caller's expectation of 0 from passing.
    if (!probe) return -1;
    GPU_BeginPass(device, target);
    GPU_SetViewport(device, 0, 0, kWidth, kHeight);
    GPU_SetPipeline(device, probe);
    GPU_SetStencilRef(device, 0x80);
    GPU_Draw(device, 3);
    GPU_EndPass(device);
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    EXPECT_EQ(GPU_ReadPixels(device, target, 0, 0, kWidth, kHeight, px.data()), 1);
    GPU_DestroyPipeline(probe);
    int marked = 0;
    // Counts the pure magenta pixels, the ones written by the probe.
    for (size_t i = 0; i < px.size(); i += 4) marked += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
    return marked;
}

TEST_F(FrameGpu, AnOccludeeShowsItsSilhouetteOnlyWhereCoveredAndLeavesTheStencilClean) {
    const float black[3] = {0, 0, 0};
    Entity camera = AddCamera(black);
    float size = static_cast<Camera*>(Component_Get(&app_, camera, KST_TYPE_CAMERA))->size;
    // A 4 x 4 texture with every RGBA byte at 255.
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    uint32_t white_texture = Texture_Create(&app_, 4, 4, pixels.data(), 1);
    Sprite square{};
    square.texture = white_texture;
    square.width = square.height = 4;
    square.pivot_x = square.pivot_y = 0.5f;
    // At 4 pixels per unit the sprite is one unit square; PlaceSprite scales it to four units.
    square.pixels_per_unit = 4;
    uint32_t sprite = Sprite_Create(&app_, &square);

    // A white occludee with a blue silhouette, partly covered by a red
    // occluder drawn after it.
    const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
    // The occludee spans x -3 to 1 and the occluder at x 2 spans 0 to 4, so they overlap from 0 to
    // 1.
    Entity occludee = PlaceSprite(&app_, sprite, -1, 0, 4, white, 0);
    SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Get(&app_, occludee, KST_TYPE_SPRITE_RENDERER));
    r->occlusion = 2;
    const float blue[4] = {0, 0, 1, 1};
    memcpy(r->silhouette_color, blue, sizeof blue);
    Entity occluder = PlaceSprite(&app_, sprite, 2, 0, 4, red, 1);
    static_cast<SpriteRenderer*>(Component_Get(&app_, occluder, KST_TYPE_SPRITE_RENDERER))->occlusion = 1;

    std::vector<uint8_t> px = rb.Frame("silhouette");
    int x, y;
    auto at = [&](float wx, float wy) {
        ToPixel(wx, wy, size, &x, &y);
        return At(px, x, y);
    };
    // x -2.5 lies only on the occludee.
    Pixel open = at(-2.5f, 1.5f);  // the occludee where nothing covers it
    EXPECT_GT(open.r, 240);
    EXPECT_GT(open.g, 240);
    EXPECT_GT(open.b, 240);
    // x 0.5 lies in the overlap, where the occluder is drawn later with order 1.
    Pixel covered = at(0.5f, 1.5f);  // under the occluder: its silhouette
    EXPECT_LT(covered.r, 20);
    EXPECT_LT(covered.g, 20);
    EXPECT_GT(covered.b, 240);
    // x 3.5 lies only on the occluder.
    Pixel occluder_only = at(3.5f, 1.5f);
    EXPECT_GT(occluder_only.r, 240);
    EXPECT_LT(occluder_only.b, 20);
    // x -4.5 lies outside both sprites.
    EXPECT_EQ(at(-4.5f, 1.5f).r, 0);  // background
    // The occluder's marks are gone once the view is drawn.
    EXPECT_EQ(StencilMarks(device_, &target_), 0);
}

}  // namespace
