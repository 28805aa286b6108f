// The renderer's built-in and custom-shader pipelines drawing real pixels on
// the software Vulkan driver, validation on. Each test draws a few instances
// by hand into a small render texture and reads it back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/materials/material.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/pipelines/pipeline_set.h"
#include "render/render.h"
#include "render/render_rows.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "tests/common/vulkan_device.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 32;

struct Pixel {
    int r, g, b, a;
};

// Clip = world, with z in 0..1 from world z in -2..2.
const float kFlatView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 1};

// Tints by the shader clock, so the pixel tells which time reached b3.
const char* const kClockTint = R"(Shader "Clock tint"
Type Sprite
Blend Alpha
Properties {
    _Tint("Tint", Color) = (1, 1, 1, 1)
}
HLSL
float4 Fragment(FragmentInput i) {
    return float4(_Tint.rgb * saturate(KST_Time.x), 1.0);
}
HLSL_END
)";

class PipelinesGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(Test_CreateVulkanDevice("pipelines", &window_, &device_));
    }
    static void TearDownTestSuite() {
        if (device_) GPU_DestroyDevice(device_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        ASSERT_NE(device_, nullptr);
        root_ = fs::temp_directory_path() / ("kst_pipelines_gpu_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        app_ = App{};
        ASSERT_EQ(Asset_Init(&app_, root_.c_str(), device_), 1);
        ASSERT_EQ(Render_Init(&app_, device_), 1);
        r_ = app_.renderer;
        rt_ = GPU_CreateRenderTextureEx(device_, kSide, kSide, 0, 1);
        ASSERT_NE(rt_, nullptr);
        target_ = GPU_RenderTextureTarget(rt_);
    }
    void TearDown() override {
        for (GPUBuffer* b : buffers_) GPU_DestroyBuffer(b);
        for (GPUTexture* t : textures_) GPU_DestroyTexture(t);
        GPU_DestroyTexture(rt_);
        Render_Shutdown(&app_);
        Asset_Shutdown(&app_);
        fs::remove_all(root_);
        EXPECT_EQ(VKN_ValidationMessageCount(device_), 0);
    }

    void SetView(const float light_dir[3] = nullptr, const float light_color[3] = nullptr) {
        float* p = static_cast<float*>(GPU_MapBuffer(device_, r_->resources.view));
        ASSERT_NE(p, nullptr);
        memset(p, 0, RENDER_VIEW_BYTES);
        memcpy(p, kFlatView, sizeof kFlatView);
        const float wire[4] = {0, 1, 0, 1};
        memcpy(p + 16, wire, sizeof wire);
        if (light_dir) memcpy(p + 20, light_dir, 3 * sizeof(float));
        if (light_color) memcpy(p + 24, light_color, 3 * sizeof(float));
        const float screen[4] = {0, 0, 1.0f / kSide, 1.0f / kSide};
        memcpy(p + 28, screen, sizeof screen);
        GPU_UnmapBuffer(device_, r_->resources.view);
    }
    GPUBuffer* Rows(const void* rows, size_t bytes) {
        GPUBuffer* b = GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, int64_t(bytes), rows, 0);
        buffers_.push_back(b);
        return b;
    }
    GPUTexture* Texture(int w, int h, const std::vector<uint8_t>& rgba) {
        GPUTexture* t = GPU_CreateTextureEx(device_, w, h, rgba.data(), GPU_FILTER_POINT, 0);
        textures_.push_back(t);
        return t;
    }
    void Begin() {
        GPU_BeginPass(device_, &target_);
        const float black[4] = {0, 0, 0, 1};
        GPU_Clear(device_, black, 1);
        SetView();
    }
    // Binds the pipeline, the View and the quad, then draws instanced quads.
    void DrawQuads(GPUPipeline* pipeline, GPUBuffer* rows, uint32_t count, GPUTexture* texture = nullptr,
                   uint32_t offset = 0) {
        ASSERT_NE(pipeline, nullptr);
        GPU_SetPipeline(device_, pipeline);
        GPU_SetUniformBuffer(device_, 0, r_->resources.view);
        GPU_SetVertexBuffer(device_, 0, r_->resources.quad_vertices, 0);
        GPU_SetVertexBuffer(device_, 1, rows, offset);
        GPU_SetIndexBuffer(device_, r_->resources.quad_indices);
        GPU_SetTexture(device_, 0, texture ? texture : r_->resources.white);
        GPU_SetTexture(device_, 1, r_->resources.white);
        GPU_DrawIndexed(device_, 6, count);
    }
    std::vector<uint8_t> End() {
        GPU_EndPass(device_);
        std::vector<uint8_t> px(kSide * kSide * 4);
        EXPECT_EQ(GPU_ReadPixels(device_, &target_, 0, 0, kSide, kSide, px.data()), 1);
        return px;
    }
    static Pixel At(const std::vector<uint8_t>& px, int x, int y) {
        const uint8_t* p = &px[size_t(y * kSide + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // An affine row covering clip x0..x1, y0..y1 (y up) at depth 0.5.
    static SpriteInstance Affine(float x0, float x1, float y0, float y1, const float color[4]) {
        SpriteInstance s = {};
        s.c0[0] = x1 - x0, s.c0[3] = x0;
        s.c1[1] = y1 - y0, s.c1[3] = y0;
        s.c2[3] = 0;
        s.uv[2] = 1, s.uv[3] = 1;
        memcpy(s.color, color, sizeof s.color);
        return s;
    }

    static SDL_Window* window_;
    static GPUDevice* device_;
    fs::path root_;
    App app_{};
    Renderer* r_ = nullptr;
    GPUTexture* rt_ = nullptr;
    GPURenderTarget target_{};
    std::vector<GPUBuffer*> buffers_;
    std::vector<GPUTexture*> textures_;
};

SDL_Window* PipelinesGpu::window_ = nullptr;
GPUDevice* PipelinesGpu::device_ = nullptr;

::testing::AssertionResult PixelNear(Pixel p, int r, int g, int b, int tolerance) {
    if (abs(p.r - r) <= tolerance && abs(p.g - g) <= tolerance && abs(p.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") is not (" << r
                                         << ", " << g << ", " << b << ") within " << tolerance;
}
#define EXPECT_PIXEL(pixel, R, G, B, tolerance) EXPECT_TRUE(PixelNear(pixel, R, G, B, tolerance))

TEST_F(PipelinesGpu, StartBuildsEveryPipelineAndResource) {
    const RenderGPU& g = r_->resources;
    for (int slot = 0; slot < DRAW_TYPE_COUNT; slot++) EXPECT_NE(g.table[slot], nullptr) << slot;
    for (GPUPipeline* p : g.ui_stencil) EXPECT_NE(p, nullptr);
    for (GPUPipeline* p : g.post) EXPECT_NE(p, nullptr);
    for (GPUPipeline* p : g.gi) EXPECT_NE(p, nullptr);
    EXPECT_EQ(GPU_BufferSize(g.quad_vertices), 32);
    EXPECT_EQ(GPU_BufferSize(g.quad_indices), 12);
    EXPECT_EQ(GPU_BufferSize(g.view), 128);
    EXPECT_EQ(GPU_BufferSize(g.light2d), 48);
    EXPECT_EQ(GPU_BufferSize(g.post_buffers[1]), 320);
    EXPECT_EQ(GPU_BufferSize(g.gi_buffers[0]), 80);
    int w = 0, h = 0;
    EXPECT_EQ(GPU_TextureSize(g.color_grading, &w, &h), 1);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(r_->custom.globals_time, -1.0);
}

// An affine row with uv (0, 0, 1, 1) draws the texture's first row along its
// top edge (cy = 1); the triangle form draws one triangle only; the corners
// form shades across x with its two half-float colours.
TEST_F(PipelinesGpu, SpriteCornerAndTriangleForms) {
    GPUTexture* rows = Texture(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance sprite = Affine(-1, 1, -1, 1, white);

    SpriteInstance triangle = {};  // P0 (-1, -1), P1 (1, -1), P2 (-1, 1): the lower-left half
    const float tri[9] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    memcpy(&triangle, tri, sizeof tri);
    uint32_t white_half[2] = {0x3C003C00u, 0x3C003C00u};
    memcpy(reinterpret_cast<uint8_t*>(&triangle) + 64, white_half, sizeof white_half);

    SpriteInstance corners = {};  // the full target, red on the left, blue on the right
    const float xy[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    memcpy(&corners, xy, sizeof xy);
    corners.uv[2] = corners.uv[3] = 1;
    const uint32_t colors[4] = {0x00003C00u, 0x3C000000u, 0x00000000u, 0x3C003C00u};  // (1,0,0,1) | (0,0,1,1)
    memcpy(reinterpret_cast<uint8_t*>(&corners) + 64, colors, sizeof colors);

    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_SPRITE], Rows(&sprite, sizeof sprite), 1, rows);
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 16, 2), 255, 0, 0, 1);   // top: the texture's first row
    EXPECT_PIXEL(At(px, 16, 29), 0, 0, 255, 1);  // bottom: its second

    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_TRIANGLES], Rows(&triangle, sizeof triangle), 1);
    px = End();
    EXPECT_PIXEL(At(px, 3, 28), 255, 255, 255, 1);  // lower left: inside
    EXPECT_PIXEL(At(px, 28, 3), 0, 0, 0, 1);        // upper right: the collapsed second triangle

    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_CORNERS], Rows(&corners, sizeof corners), 1);
    px = End();
    EXPECT_PIXEL(At(px, 0, 16), 252, 0, 4, 6);
    EXPECT_PIXEL(At(px, 31, 16), 4, 0, 252, 6);
    for (int y : {2, 29}) EXPECT_PIXEL(At(px, 16, y), 124, 0, 132, 8) << "same cx, same colour";
}

// params (1, 0.25, 2, 1): radial fill from 12 o'clock, clockwise, a quarter.
TEST_F(PipelinesGpu, UIQuadRadialQuarterFill) {
    UIInstance ui = {};
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance affine = Affine(-1, 1, -1, 1, white);
    memcpy(&ui, &affine, sizeof affine);
    const float params[4] = {1, 0.25f, 2, 1};
    memcpy(ui.params, params, sizeof params);
    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_UI], Rows(&ui, sizeof ui), 1);
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 24, 8), 255, 255, 255, 1);  // top right stays
    EXPECT_PIXEL(At(px, 8, 8), 0, 0, 0, 1);
    EXPECT_PIXEL(At(px, 24, 24), 0, 0, 0, 1);
    EXPECT_PIXEL(At(px, 8, 24), 0, 0, 0, 1);
}

// A mask write keeps stencil only where the texture's alpha reaches the cutoff
// in the instance's red; the inside and outside variants then draw on either
// side of it.
TEST_F(PipelinesGpu, SpritesInsideAndOutsideAMask) {
    GPUTexture* alpha = Texture(2, 1, {255, 255, 255, 255, 255, 255, 255, 64});
    const float cutoff[4] = {0.5f, 0, 0, 1};
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    SpriteInstance mask = Affine(-1, 1, -1, 1, cutoff);
    SpriteInstance inside = Affine(-1, 1, -1, 1, red);
    SpriteInstance outside = Affine(-1, 1, -1, 1, blue);
    Begin();
    GPU_SetStencilRef(device_, 1);
    DrawQuads(r_->resources.table[DRAW_TYPE_MASK_WRITE], Rows(&mask, sizeof mask), 1, alpha);
    DrawQuads(r_->resources.table[DRAW_TYPE_SPRITE_INSIDE_MASK], Rows(&inside, sizeof inside), 1);
    DrawQuads(r_->resources.table[DRAW_TYPE_SPRITE_OUTSIDE_MASK], Rows(&outside, sizeof outside), 1);
    GPU_SetStencilRef(device_, 0);
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 8, 16), 255, 0, 0, 1);   // alpha 1 kept the mark: inside
    EXPECT_PIXEL(At(px, 24, 16), 0, 0, 255, 1);  // alpha 0.25 < 0.5: outside
}

// A lit sprite multiplies by the light texture at its own screen position.
TEST_F(PipelinesGpu, LitSpriteSamplesTheLightAtItsPixel) {
    GPUTexture* light = Texture(2, 1, {255, 255, 255, 255, 64, 0, 0, 255});
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance sprite = Affine(-1, 1, -1, 1, white);
    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_SPRITE_LIT], Rows(&sprite, sizeof sprite), 1);
    GPU_SetTexture(device_, 1, light);
    GPU_DrawIndexed(device_, 6, 1);
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 2, 16), 255, 255, 255, 1);
    EXPECT_PIXEL(At(px, 29, 16), 64, 0, 0, 1);
}

// A UI quad clipped to the left half by its clip plane, and one with a soft
// edge but no planes, which fades to nothing.
TEST_F(PipelinesGpu, UIQuadClipPlanes) {
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance affine = Affine(-1, 1, -1, 1, white);
    UIInstance rows[2] = {};
    for (UIInstance& ui : rows) memcpy(&ui, &affine, sizeof affine);
    rows[0].clip_u[0] = 1, rows[0].clip_u[3] = 1;  // clip x = world x + 1: inside for x <= 0
    rows[0].clip_v[3] = 0.5f;
    rows[1].clip_soft[0] = 0.25f;
    Begin();
    DrawQuads(r_->resources.table[DRAW_TYPE_UI], Rows(rows, sizeof rows), 2);
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 8, 16), 255, 255, 255, 1);
    EXPECT_PIXEL(At(px, 24, 16), 0, 0, 0, 1);
}

// A distance-field glyph: the left texel lies inside the outline (face), the
// right one 0.1 outside it, which only an outline of width 0.2 covers.
TEST_F(PipelinesGpu, TextFaceAndOutline) {
    GPUTexture* field = Texture(2, 1, {255, 0, 0, 255, 102, 0, 0, 255});
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance affine = Affine(-1, 1, -1, 1, white);
    for (float outline_width : {0.0f, 0.2f}) {
        UIInstance glyph = {};
        memcpy(&glyph, &affine, sizeof affine);
        const float outline[4] = {0, 0, 1, 1};
        memcpy(glyph.outline_color, outline, sizeof outline);
        glyph.params[0] = outline_width;
        Begin();
        DrawQuads(r_->resources.table[DRAW_TYPE_TEXT], Rows(&glyph, sizeof glyph), 1, field);
        std::vector<uint8_t> px = End();
        EXPECT_PIXEL(At(px, 4, 16), 255, 255, 255, 1) << outline_width;
        if (outline_width > 0) EXPECT_PIXEL(At(px, 28, 16), 0, 0, 255, 1);
        else EXPECT_PIXEL(At(px, 28, 16), 0, 0, 0, 1) << "no outline: outline_color ignored";
    }
}

// The post program's Upscale stand-in copies its source; the GI apply pass
// adds. The other post entries are covered by the post-processing suite.
TEST_F(PipelinesGpu, StandInPostAndGIPrograms) {
    GPUTexture* green = Texture(1, 1, {0, 255, 0, 255});
    struct Case {
        GPUPipeline* pipeline;
        Pixel expected;
    } cases[] = {
        {r_->resources.post[POST_UPSCALE], {0, 255, 0, 255}},
        {r_->resources.gi[GI_APPLY], {255, 255, 0, 255}},  // added to the red clear
    };
    for (const Case& c : cases) {
        GPU_BeginPass(device_, &target_);
        const float red[4] = {1, 0, 0, 1};
        GPU_Clear(device_, red, 1);
        GPU_SetPipeline(device_, c.pipeline);
        GPU_SetUniformBuffer(device_, 0, r_->resources.post_buffers[0]);
        GPU_SetUniformBuffer(device_, 1, r_->resources.gi_buffers[0]);
        GPU_SetTexture(device_, 0, green);
        GPU_Draw(device_, 3);
        std::vector<uint8_t> px = End();
        EXPECT_PIXEL(At(px, 16, 16), c.expected.r, c.expected.g, c.expected.b, 1);
    }
}

// The opaque mesh pipeline culls back faces under the GPU layer's clip
// conventions: the cube shows its lit outer face, not the inside of its far
// face (which only the ambient term would light).
TEST_F(PipelinesGpu, LitCubeShowsItsOuterFaces) {
    GPUBuffer* vertices = nullptr;
    GPUBuffer* indices = nullptr;
    int32_t index_count = 0;
    ASSERT_EQ(Mesh_GPU(&app_, MESH_CUBE, &vertices, &indices, &index_count), 1);
    MeshInstance cube = {};
    cube.c0[0] = cube.c1[1] = cube.c2[2] = 1;
    cube.color[0] = cube.color[1] = cube.color[2] = cube.color[3] = 1;
    const float material[8] = {1, 1, 1, 1, 1, -1, 0, 0};  // white, lit, no cutoff
    float* m = static_cast<float*>(GPU_MapBuffer(device_, r_->resources.material));
    ASSERT_NE(m, nullptr);
    memcpy(m, material, sizeof material);
    GPU_UnmapBuffer(device_, r_->resources.material);

    for (int type : {DRAW_TYPE_MESH_OPAQUE, DRAW_TYPE_MESH_OPAQUE_MIRRORED}) {
        Begin();
        const float toward_viewer[3] = {0, 0, -1};
        const float grey[3] = {0.6f, 0.6f, 0.6f};
        SetView(toward_viewer, grey);
        GPU_SetPipeline(device_, r_->resources.table[type]);
        GPU_SetUniformBuffer(device_, 0, r_->resources.view);
        GPU_SetUniformBuffer(device_, 1, r_->resources.material);
        GPU_SetVertexBuffer(device_, 0, vertices, 0);
        GPU_SetVertexBuffer(device_, 1, Rows(&cube, sizeof cube), 0);
        GPU_SetIndexBuffer(device_, indices);
        GPU_SetTexture(device_, 0, r_->resources.white);
        GPU_DrawIndexed(device_, uint32_t(index_count), 1);
        std::vector<uint8_t> px = End();
        // ambient (0.28, 0.285, 0.30) plus the full light, or ambient alone.
        if (type == DRAW_TYPE_MESH_OPAQUE) EXPECT_PIXEL(At(px, 16, 16), 224, 226, 230, 3);
        else EXPECT_PIXEL(At(px, 16, 16), 71, 73, 77, 3) << "front culled shows the inside";
        EXPECT_PIXEL(At(px, 2, 2), 0, 0, 0, 1);
    }
}

class CustomGpu : public PipelinesGpu {
protected:
    void SetUp() override {
        PipelinesGpu::SetUp();
        shader_ = Shader_CreateFromText(&app_, kClockTint);
        ASSERT_EQ(Shader_IsValid(&app_, shader_), 1) << Shader_Error(&app_, shader_);
        MaterialInfo info;
        material_ = Material_Create(&app_, Material_DefaultInfo(&info));
        Material_SetShader(&app_, material_, shader_);
        item_.kind = DRAW_ENTRY_SPRITES;
        item_.type = DRAW_TYPE_SPRITE;
        item_.material = material_;
    }
    // Left or right half of the target through the custom pipeline.
    void DrawHalf(int right, uint32_t block) {
        GPUPipeline* pipeline = CustomPipeline(&app_, r_, &item_, CUSTOM_PASS_NORMAL);
        ASSERT_NE(pipeline, nullptr);
        const float white[4] = {1, 1, 1, 1};
        SpriteInstance half = right ? Affine(0, 1, -1, 1, white) : Affine(-1, 0, -1, 1, white);
        GPU_SetPipeline(device_, pipeline);
        CustomBind(&app_, r_, material_, block);
        DrawQuads(pipeline, Rows(&half, sizeof half), 1);
    }
    int32_t shader_ = 0;
    int32_t material_ = 0;
    ViewItem item_{};
};

TEST_F(CustomGpu, TintFollowsTheShaderClock) {
    Material_SetColor(&app_, material_, "_Tint", 1, 0, 0, 1);
    for (double time : {0.5, 0.25}) {
        Render_SetShaderTime(&app_, time, 0.0f);
        Begin();
        DrawHalf(0, 0);
        std::vector<uint8_t> px = End();
        EXPECT_PIXEL(At(px, 8, 16), int(255 * time + 0.5), 0, 0, 2) << time;
        Render_EndFrame(&app_);
    }
}

// One material with two blocks draws two colours in one pass. Changing a
// block between two binds of the same frame rewrites its buffer: the map
// renames it, so the first draw keeps its colour; a block bound to the frame
// list keeps its snapshot through the change and through its destruction.
TEST_F(CustomGpu, PropertyBlocksKeepEachDrawsColour) {
    Render_SetShaderTime(&app_, 1.0, 0.0f);
    int32_t red = PropertyBlock_Create(&app_);
    int32_t blue = PropertyBlock_Create(&app_);
    PropertyBlock_SetColor(&app_, red, "_Tint", 1, 0, 0, 1);
    PropertyBlock_SetColor(&app_, blue, "_Tint", 0, 0, 1, 1);

    Begin();
    DrawHalf(0, uint32_t(red));
    DrawHalf(1, uint32_t(blue));
    std::vector<uint8_t> px = End();
    EXPECT_PIXEL(At(px, 8, 16), 255, 0, 0, 1);
    EXPECT_PIXEL(At(px, 24, 16), 0, 0, 255, 1);

    Begin();
    DrawHalf(0, uint32_t(red));
    PropertyBlock_SetColor(&app_, red, "_Tint", 0, 1, 0, 1);
    DrawHalf(1, uint32_t(red));
    px = End();
    EXPECT_PIXEL(At(px, 8, 16), 255, 0, 0, 1) << "the first draw kept its bytes";
    EXPECT_PIXEL(At(px, 24, 16), 0, 255, 0, 1);
    Render_EndFrame(&app_);

    PropertyBlock_SetColor(&app_, blue, "_Tint", 0, 0, 1, 1);
    uint32_t bound = BindOpen(&r_->bindings, uint32_t(blue));
    ASSERT_NE(bound & CUSTOM_BLOCK_SLOT, 0u);
    PropertyBlock_Destroy(&app_, blue);
    Begin();
    DrawHalf(0, bound);            // the snapshot taken before the destruction
    DrawHalf(1, uint32_t(blue));   // a dead handle draws the material's own values
    px = End();
    EXPECT_PIXEL(At(px, 8, 16), 0, 0, 255, 1);
    EXPECT_PIXEL(At(px, 24, 16), 255, 255, 255, 1);
    Render_EndFrame(&app_);
}

// Shaders that cannot draw an item leave it to its built-in pipeline.
TEST_F(CustomGpu, ItemsWithoutAWorkingShaderDrawBuiltIn) {
    int32_t broken = Shader_CreateFromText(&app_, R"(Shader "Broken"
Type Sprite
HLSL
float4 Fragment(FragmentInput i) { return undefined_name; }
HLSL_END
)");
    EXPECT_EQ(Shader_IsValid(&app_, broken), 0);
    MaterialInfo info;
    int32_t plain = Material_Create(&app_, Material_DefaultInfo(&info));
    int32_t with_broken = Material_Create(&app_, Material_DefaultInfo(&info));
    Material_SetShader(&app_, with_broken, broken);
    for (int32_t material : {plain, with_broken}) {
        item_.material = material;
        EXPECT_EQ(CustomPipeline(&app_, r_, &item_, CUSTOM_PASS_NORMAL), nullptr) << material;
    }
}

}  // namespace
