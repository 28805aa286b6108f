// Views drawn on a real Vulkan device with the validation layer on, into
// render textures, and read back: clears, sliced and tiled sprites, lit
// sprites without a light texture, sprite masks, UI clips and stencil push
// and pop, a lit cube, one View per view in a frame, texture updates inside a
// pass and the GI passes on their stand-in programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/vulkan/vk_diagnostics.h"
#include "render/lighting/lighting.h"
#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "render/submit/ui_quads.h"
#include "tests/common/gpu_app.h"
#include "tests/lighting_gpu/prepared_lights.h"
#include "tests/render_draw/draw_fixture.h"

namespace {

constexpr int kSize = 64;      // target side in pixels
constexpr float kHalf = 2.0f;  // the view sees x, y in [-2, 2]: 16 pixels per unit

using Rgba = Test_Rgba;

class DrawGpu : public Test_GpuSuite<DrawGpu> {
public:
    static constexpr const char* kSuite = "draw_gpu";

protected:
    void SetUp() override {
        ASSERT_NE(app_, nullptr);
        app = app_;
        r = app->renderer;
        World_Clear(app);
        RenderList_Clear(r->frame_list);
        ASSERT_NO_FATAL_FAILURE(Test_OpenTarget(device_, kSize, &target_texture, &target, &messages_before));
    }
    void TearDown() override { Test_CloseTarget(device_, target_texture, messages_before); }

    RenderView View(int32_t clear_mode = 0) {
        RenderView v = TargetView(target, kHalf);
        v.clear_mode = clear_mode;
        v.background[3] = 1.0f;
        return v;
    }

    void Draw(const RenderView& view) {
        Transform_UpdateWorld(app);
        DrawViewDirect(app, &view, nullptr);
    }

    std::vector<uint8_t> Read() { return Test_ReadTarget(device_, &target, kSize); }

    // The pixel at world (x, y) of the default view.
    static Rgba At(const std::vector<uint8_t>& pixels, float x, float y) {
        return Test_PixelAt(pixels, kSize, kHalf, x, y);
    }

    static void ExpectColor(const Rgba& got, const Rgba& want, const char* where) {
        EXPECT_NEAR(got.r, want.r, 3) << where;
        EXPECT_NEAR(got.g, want.g, 3) << where;
        EXPECT_NEAR(got.b, want.b, 3) << where;
        EXPECT_NEAR(got.a, want.a, 3) << where;
    }

    // A point-filtered texture of w x h pixels from a colour per pixel.
    uint32_t MakeTexture(int w, int h, const std::vector<uint32_t>& rgba) {
        uint32_t id = Texture_Create(app, w, h, rgba.data(), GPU_FILTER_POINT);
        textures.push_back(id);
        return id;
    }
    uint32_t Solid(uint32_t rgba) { return MakeTexture(1, 1, {rgba}); }

    uint32_t MakeSprite(uint32_t texture, float w, float h, float ppu, float border = 0.0f) {
        Sprite s{};
        s.texture = texture;
        s.width = w;
        s.height = h;
        s.pivot_x = s.pivot_y = 0.5f;
        s.pixels_per_unit = ppu;
        s.border[0] = s.border[1] = s.border[2] = s.border[3] = border;
        return Sprite_Create(app, &s);
    }

    Entity Place(float x, float y, float z = 0.0f) {
        Entity e = Entity_Create(app);
        Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        return e;
    }

    SpriteRenderer* AddSprite(uint32_t sprite, float x, float y, int32_t order = 0) {
        Entity e = Place(x, y);
        SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(app, e, KST_TYPE_SPRITE_RENDERER));
        s->sprite = sprite;
        s->order_in_layer = order;
        return s;
    }

    // Writes View for the default view (the direct view pass does this itself).
    void WriteView() { Test_WriteViewConstants(device_, r, Test_ViewConstants(View())); }

    App* app = nullptr;
    Renderer* r = nullptr;
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};
    int messages_before = 0;
    std::vector<uint32_t> textures;
};


constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu,
                   kWhite = 0xFFFFFFFFu;

TEST_F(DrawGpu, ClearModeZeroIsOpaqueBackground) {
    RenderView view = View(0);
    view.background[0] = 1.0f;
    view.background[3] = 0.2f;
    Draw(view);
    auto pixels = Read();
    ExpectColor(At(pixels, 0, 0), {255, 0, 0, 255}, "centre");
    ExpectColor(At(pixels, -1.9f, 1.9f), {255, 0, 0, 255}, "corner");
}

TEST_F(DrawGpu, SlicedAndTiledSprites) {
    // 4 x 4 pixels, one-pixel blue frame around a red centre, 4 pixels per unit.
    std::vector<uint32_t> framed(16, kBlue);
    for (int y = 1; y < 3; y++)
        for (int x = 1; x < 3; x++) framed[size_t(y * 4 + x)] = kRed;
    SpriteRenderer* sliced = AddSprite(MakeSprite(MakeTexture(4, 4, framed), 4, 4, 4, 1), 0, 1);
    sliced->draw_mode = 1;
    sliced->size[0] = 3.0f;
    sliced->size[1] = 1.5f;
    // Tiled: a 2 x 1 texture (green, yellow) as a one-unit sprite, repeated.
    SpriteRenderer* tiled = AddSprite(MakeSprite(MakeTexture(2, 1, {kGreen, kYellow}), 2, 1, 2), 0, -1.25f);
    tiled->draw_mode = 2;
    tiled->size[0] = 3.0f;
    tiled->size[1] = 1.0f;
    Draw(View());
    auto pixels = Read();
    // The frame keeps its quarter-unit width however far the sprite stretches.
    ExpectColor(At(pixels, 0, 1), {255, 0, 0, 255}, "sliced centre");
    ExpectColor(At(pixels, -1.0f, 1), {255, 0, 0, 255}, "sliced stretched centre");
    ExpectColor(At(pixels, -1.4f, 1), {0, 0, 255, 255}, "sliced left frame");
    ExpectColor(At(pixels, 0, 1.65f), {0, 0, 255, 255}, "sliced top frame");
    ExpectColor(At(pixels, 0, 0.25f), {0, 0, 0, 255}, "between");
    // Whole tiles repeat every unit, each half its own colour.
    for (float x : {-1.3f, -0.8f}) {
        Rgba a = At(pixels, x, -1.25f), b = At(pixels, x + 1.0f, -1.25f), c = At(pixels, x + 0.5f, -1.25f);
        ExpectColor(a, b, "one unit apart");
        EXPECT_NE(a.r, c.r) << "half a unit apart differ";
        EXPECT_EQ(a.g, 255);
    }
}

TEST_F(DrawGpu, LitSpriteWithoutLightTextureDrawsItsColour) {
    static SpriteInstance rows[2] = {};
    for (int i = 0; i < 2; i++) {
        SpriteInstance& row = rows[i];
        row.c0[0] = 1.0f;  // a unit quad with its corner at (x, 0)
        row.c1[1] = 1.0f;
        row.c0[3] = i == 0 ? -1.5f : 0.5f;
        row.uv[2] = row.uv[3] = 1.0f;
        row.color[0] = 0.25f;
        row.color[1] = 0.5f;
        row.color[2] = 1.0f;
        row.color[3] = 1.0f;
    }
    uint32_t white = Solid(kWhite);
    ViewItem plain = QuadItem(rows, 1, int32_t(white));
    ViewItem lit = QuadItem(rows + 1, 1, int32_t(white));
    lit.type = DRAW_TYPE_SPRITE_LIT;
    lit.light_slot = 3;  // no light texture for this slot
    std::vector<SortPair> pairs;
    ASSERT_TRUE(Test_PlaceItems(r, {plain, lit}, {}, &pairs));
    ASSERT_EQ(WriteInstances(app, r, pairs.data(), 2), 1);
    WriteView();
    GPU_BeginPass(device_, &target);
    GPU_SetViewport(device_, 0, 0, kSize, kSize);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device_, black, 1);
    DrawBatches(app, r, pairs.data(), 2, 0, nullptr);
    GPU_EndPass(device_);
    auto pixels = Read();
    Rgba unlit = At(pixels, -1.0f, 0.5f);
    ExpectColor(unlit, {64, 128, 255, 255}, "unlit");
    Rgba in_light = At(pixels, 1.0f, 0.5f);
    EXPECT_GT(in_light.b, 0) << "a white light texture keeps the sprite visible";
}

TEST_F(DrawGpu, SpritesInsideAndOutsideAMask) {
    uint32_t white = Solid(kWhite);
    uint32_t unit = MakeSprite(white, 1, 1, 1);
    // The mask covers x in [-1.5, -0.5], y in [-0.5, 0.5].
    Entity mask_entity = Place(-1.0f, 0);
    SpriteMask* mask = static_cast<SpriteMask*>(Component_Add(app, mask_entity, KST_TYPE_SPRITE_MASK));
    ASSERT_NE(mask, nullptr);
    mask->sprite = unit;
    SpriteRenderer* inside = AddSprite(MakeSprite(Solid(kRed), 1, 1, 0.5f), -1.0f, 0.5f, 1);  // 2 x 2 units
    inside->mask_interaction = 1;
    SpriteRenderer* outside = AddSprite(MakeSprite(Solid(kGreen), 1, 1, 0.5f), -1.0f, -0.5f, 2);
    outside->mask_interaction = 2;
    Draw(View());
    auto pixels = Read();
    ExpectColor(At(pixels, -1.0f, 0.25f), {255, 0, 0, 255}, "inside sprite within the mask");
    ExpectColor(At(pixels, -1.0f, 1.25f), {0, 0, 0, 255}, "inside sprite beyond the mask");
    ExpectColor(At(pixels, -1.0f, -1.25f), {0, 255, 0, 255}, "outside sprite beyond the mask");
    ExpectColor(At(pixels, -1.0f, -0.25f), {255, 0, 0, 255}, "outside sprite hidden where the mask is");
}

TEST_F(DrawGpu, UIStencilPushTestAndPop) {
    uint32_t white = Solid(kWhite);
    RenderList* list = r->frame_list;
    // Quads in world units: origin, edge A along x, edge B along y.
    auto quad = [](float x, float y, float w, float h, float r, float g, float b) {
        UIQuad q{};
        q.f[UIQUAD_ORIGIN] = x;
        q.f[UIQUAD_ORIGIN + 1] = y;
        q.f[UIQUAD_EDGE_A] = w;
        q.f[UIQUAD_EDGE_B + 1] = h;
        q.f[UIQUAD_UV + 2] = q.f[UIQUAD_UV + 3] = 1.0f;
        q.f[UIQUAD_COLOR] = r;
        q.f[UIQUAD_COLOR + 1] = g;
        q.f[UIQUAD_COLOR + 2] = b;
        q.f[UIQUAD_COLOR + 3] = 1.0f;
        return q;
    };
    UIQuadOptions options{};
    // Push: a blue mask over the left half (drawn, and counted in the stencil).
    UIQuad push = quad(-2, -2, 2, 4, 0, 0, 1);
    options.mask_mode = 1;
    options.stencil_ref = 0;
    options.order_in_layer = 1;
    RenderList_AddUIQuadsEx(app, list, int32_t(white), &push, 1, &options);
    // Content tested against depth 1: red only inside the mask.
    UIQuad content = quad(-2, -1, 4, 1, 1, 0, 0);
    options.mask_mode = 0;
    options.stencil_ref = 1;
    options.order_in_layer = 2;
    RenderList_AddUIQuadsEx(app, list, int32_t(white), &content, 1, &options);
    // Pop the mask (hidden); content tested against depth 1 afterwards finds
    // no mask anywhere.
    options.mask_mode = 3;
    options.stencil_ref = 1;
    options.order_in_layer = 3;
    RenderList_AddUIQuadsEx(app, list, int32_t(white), &push, 1, &options);
    UIQuad after = quad(-2, 0.5f, 4, 1, 0, 1, 0);
    options.mask_mode = 0;
    options.stencil_ref = 1;
    options.order_in_layer = 4;
    RenderList_AddUIQuadsEx(app, list, int32_t(white), &after, 1, &options);
    Draw(View());
    auto pixels = Read();
    ExpectColor(At(pixels, -1.0f, -0.5f), {255, 0, 0, 255}, "content inside the mask");
    ExpectColor(At(pixels, 1.0f, -0.5f), {0, 0, 0, 255}, "content outside the mask");
    ExpectColor(At(pixels, -1.0f, 1.5f), {0, 0, 255, 255}, "the mask's own colour");
    ExpectColor(At(pixels, -1.0f, 1.0f), {0, 0, 255, 255}, "after the pop, left");
    ExpectColor(At(pixels, 1.0f, 1.0f), {0, 0, 0, 255}, "after the pop, right");
}

TEST_F(DrawGpu, UIQuadsWithSoftAndHardClips) {
    uint32_t white = Solid(kWhite);
    UIQuad quad{};
    quad.f[UIQUAD_EDGE_A] = 4.0f;
    quad.f[UIQUAD_EDGE_B + 1] = 1.0f;
    quad.f[UIQUAD_UV + 2] = quad.f[UIQUAD_UV + 3] = 1.0f;
    for (int k = 0; k < 4; k++) quad.f[UIQUAD_COLOR + k] = 1.0f;
    // Top strip: the clip rectangle is the whole view, fading over its outer quarter.
    UIClip soft = {{0.25f, 0, 0, 0.5f}, {0, 0.25f, 0, 0.5f}, {0.25f, 0, 0, 0}};
    UIQuadOptions options{};
    options.clip = &soft;
    quad.f[UIQUAD_ORIGIN] = -2.0f;
    quad.f[UIQUAD_ORIGIN + 1] = 0.5f;
    RenderList_AddUIQuadsEx(app, r->frame_list, int32_t(white), &quad, 1, &options);
    // Bottom strip: a hard clip to x in [-1, 1].
    UIClip hard = {{0.5f, 0, 0, 0.5f}, {0, 0.25f, 0, 0.5f}, {0, 0, 0, 0}};
    options.clip = &hard;
    quad.f[UIQUAD_ORIGIN + 1] = -1.5f;
    RenderList_AddUIQuadsEx(app, r->frame_list, int32_t(white), &quad, 1, &options);
    Draw(View());
    auto pixels = Read();
    ExpectColor(At(pixels, 0, 1.0f), {255, 255, 255, 255}, "soft clip, inside the fade");
    Rgba faded = At(pixels, -1.5f, 1.0f);
    EXPECT_GT(faded.r, 100) << "soft clip fades, not cuts";
    EXPECT_LT(faded.r, 170);
    EXPECT_LT(At(pixels, -1.97f, 1.0f).r, 20) << "soft clip at the edge";
    ExpectColor(At(pixels, 0.5f, -1.0f), {255, 255, 255, 255}, "hard clip, inside");
    ExpectColor(At(pixels, -1.5f, -1.0f), {0, 0, 0, 255}, "hard clip, outside");
}

TEST_F(DrawGpu, MaterialsWithoutShaderAndBlocksDestroyedMidFrameStillDraw) {
    const char* tint =
        "Shader \"tint\"\nType Sprite\nProperties {\n  _Tint(\"Tint\", Color) = (0, 1, 0, 1)\n}\n"
        "HLSL\nfloat4 Fragment(FragmentInput i) { return i.color * _Tint; }\nHLSL_END\n";
    int32_t shader = Shader_CreateFromText(app, tint);
    ASSERT_EQ(Shader_IsValid(app, shader), 1) << Shader_Error(app, shader);
    MaterialInfo info;
    Material_DefaultInfo(&info);
    int32_t plain = Material_Create(app, &info);
    int32_t tinted = Material_Create(app, &info);
    Material_SetShader(app, tinted, shader);
    uint32_t sprite = MakeSprite(Solid(kWhite), 1, 1, 1);
    AddSprite(sprite, -1.0f, 0)->material = plain;
    SpriteRenderer* blocked = AddSprite(sprite, 1.0f, 0, 1);
    blocked->material = tinted;
    blocked->property_block = PropertyBlock_Create(app);
    PropertyBlock_SetColor(app, blocked->property_block, "_Tint", 1, 0, 0, 1);
    PropertyBlock_Destroy(app, blocked->property_block);
    Draw(View());
    auto pixels = Read();
    ExpectColor(At(pixels, -1.0f, 0), {255, 255, 255, 255}, "material without shader: built-in");
    Rgba custom = At(pixels, 1.0f, 0);
    EXPECT_GT(custom.r + custom.g, 200) << "custom shader after its block died";
    EXPECT_EQ(custom.b, 0);
}

TEST_F(DrawGpu, LitCubeShowsItsOuterFaces) {
    Entity e = Place(0, 0, 0);
    Transform* t = static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM));
    // Turned about x and y: three outer faces face the camera.
    t->rotation[0] = 35.0f;
    t->rotation[1] = 45.0f;
    MeshFilter* filter = static_cast<MeshFilter*>(Component_Add(app, e, KST_TYPE_MESH_FILTER));
    filter->mesh = 1;  // the built-in cube
    MeshRenderer* renderer = static_cast<MeshRenderer*>(Component_Add(app, e, KST_TYPE_MESH_RENDERER));
    MaterialInfo info;
    Material_DefaultInfo(&info);
    info.lit = 1;
    info.mode = MATERIAL_OPAQUE;
    renderer->material = Material_Create(app, &info);

    RenderView view = View();
    // A perspective camera at z = -4 looking along +z (depth 0..1).
    Identity(view.view);
    view.view[14] = 4.0f;
    memset(view.projection, 0, sizeof view.projection);
    float f = 1.0f / std::tan(0.5f * 0.6f), near_z = 0.1f, far_z = 100.0f;
    view.projection[0] = f;
    view.projection[5] = f;
    view.projection[10] = far_z / (far_z - near_z);
    view.projection[11] = 1.0f;
    view.projection[14] = -near_z * far_z / (far_z - near_z);
    view.orthographic = 0;
    view.camera_position[2] = -4.0f;
    Draw(view);
    auto pixels = Read();
    // The cube covers the centre; its faces are shaded apart by the light.
    Rgba centre = At(pixels, 0, 0);
    EXPECT_GT(centre.r + centre.g + centre.b, 0);
    EXPECT_EQ(centre.a, 255);
    std::vector<int> shades;
    for (float x : {-0.6f, 0.6f})
        for (float y : {-0.5f, 0.6f}) {
            Rgba p = At(pixels, x * 0.8f, y * 0.8f);
            if (p.r + p.g + p.b > 0) shades.push_back(p.r + p.g + p.b);
        }
    ASSERT_GE(shades.size(), 3u);
    std::sort(shades.begin(), shades.end());
    EXPECT_GT(shades.back() - shades.front(), 20) << "lit faces differ in brightness";
    ExpectColor(At(pixels, -1.9f, 1.9f), {0, 0, 0, 255}, "background");
}

TEST_F(DrawGpu, EachViewKeepsItsConstantsAndTextureUpdatesInsideAPassApply) {
    // Two views in one frame into the two halves of one target: the second
    // zooms in twice. Each draw must read its own view's constants.
    AddSprite(MakeSprite(Solid(kRed), 1, 1, 2), 0, 0);  // half a unit square
    RenderView left = View(), right = View(2);
    left.viewport[2] = right.viewport[2] = kSize / 2;
    right.viewport[0] = kSize / 2;
    left.projection[0] *= 2.0f;  // keep square pixels in a half-width viewport
    right.projection[0] *= 4.0f;
    right.projection[5] *= 2.0f;
    Draw(left);
    Draw(right);
    auto pixels = Read();
    auto at = [&](int px, int py) {
        const uint8_t* p = &pixels[(size_t(py) * kSize + size_t(px)) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // Left view: 16 px per unit, the sprite covers 8 pixels around (16, 32).
    ExpectColor(at(16, 32), {255, 0, 0, 255}, "left centre");
    ExpectColor(at(16 + 6, 32), {0, 0, 0, 255}, "left, beyond a quarter unit");
    // Right view: 32 px per unit, the sprite covers 16 pixels around (48, 32).
    ExpectColor(at(48 + 6, 32), {255, 0, 0, 255}, "right, zoomed");

    // A texture changed between two draws of one pass: the first draw keeps
    // the old pixels, the second sees the new ones.
    World_Clear(app);
    uint32_t changing = MakeTexture(1, 1, {kRed});
    static SpriteInstance rows[2] = {};
    for (int i = 0; i < 2; i++) {
        rows[i].c0[0] = rows[i].c1[1] = 1.0f;
        rows[i].c0[3] = i == 0 ? -1.5f : 0.5f;
        rows[i].uv[2] = rows[i].uv[3] = 1.0f;
        for (float& c : rows[i].color) c = 1.0f;
    }
    // Each draw writes its own instances, so the instance buffer is renamed
    // inside the pass too.
    std::vector<SortPair> pairs;
    WriteView();
    GPU_BeginPass(device_, &target);
    GPU_SetViewport(device_, 0, 0, kSize, kSize);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device_, black, 1);
    for (int i = 0; i < 2; i++) {
        if (i == 1) {
            const uint32_t green = kGreen;
            GPU_UpdateTexture(device_, Texture_GPU(app, changing), 0, 0, 1, 1, &green, 4);
        }
        ASSERT_TRUE(Test_PlaceItems(r, {QuadItem(rows + i, 1, int32_t(changing))}, {}, &pairs));
        ASSERT_EQ(WriteInstances(app, r, pairs.data(), 1), 1);
        DrawBatches(app, r, pairs.data(), 1, 0, nullptr);
    }
    GPU_EndPass(device_);
    pixels = Read();
    ExpectColor(At(pixels, -1.0f, 0.5f), {255, 0, 0, 255}, "drawn before the update");
    ExpectColor(At(pixels, 1.0f, 0.5f), {0, 255, 0, 255}, "drawn after the update");
}

TEST_F(DrawGpu, GIPassesRunCleanWithBounceOverFrames) {
    GPUTexture* big = GPU_CreateRenderTextureEx(device_, 320, 180, 0, 1);
    RenderView view = TargetView(GPU_RenderTextureTarget(big), 10.0f);
    LightingState& l = r->lighting;
    l.prep.light_count = 0;
    Light2D& light = *Test_AddPreparedLight(&l.prep, LIGHT2D_GLOBAL, 0, 0);
    light.gi_bounce = 1.0f;
    light.gi_bounce_color[1] = light.gi_bounce_color[2] = 0.0f;
    light.color[0] = light.color[2] = 0.0f;
    r->gi_light = 0;
    l.gi_emitters = static_cast<SpriteInstance*>(calloc(2, sizeof(SpriteInstance)));
    l.gi_emitter_count = l.gi_emitter_capacity = 2;
    for (int i = 0; i < 2; i++) {
        l.gi_emitters[i].c0[0] = l.gi_emitters[i].c1[1] = 1.0f;
        l.gi_emitters[i].uv[2] = l.gi_emitters[i].uv[3] = 1.0f;
        l.gi_emitters[i].color[3] = 1.0f;
    }
    l.gi_draws = static_cast<GIDrawRow*>(calloc(2, sizeof(GIDrawRow)));
    l.gi_draws[0] = {GI_EMIT, 0, 0, 1};
    l.gi_draws[1] = {-1, 0, 1, 1};
    l.gi_draw_count = l.gi_draw_capacity = 2;
    float viewproj[16];
    Identity(viewproj);
    viewproj[0] = viewproj[5] = 0.1f;
    for (int frame = 0; frame < 3; frame++) {
        GI_Run(app, r, &view, viewproj);
        EXPECT_EQ(l.gi_ready, 1);
        Render_EndFrame(app);
    }
    GPU_WaitFrame(device_);
    GPU_DestroyTexture(big);
    r->gi_light = -1;
    l.prep.light_count = l.prep.set_count = 0;
}

}  // namespace
