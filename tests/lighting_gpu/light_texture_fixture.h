#pragma once
// A Vulkan device on the suite's X server with a renderer, lights placed
// straight into light set 0, and a read-back of the light texture through a
// lit sprite covering a 64 x 64 view of x, y in [-2, 2].

#include <gtest/gtest.h>

#include <vector>

#include "gpu/vulkan/vk_diagnostics.h"
#include "render/lighting/lighting.h"
#include "tests/common/gpu_app.h"
#include "tests/lighting_gpu/prepared_lights.h"
#include "tests/render_draw/draw_fixture.h"

constexpr int kSize = 64;      // target side in pixels
constexpr float kHalf = 2.0f;  // the view sees x, y in [-2, 2]

using Rgba = Test_Rgba;

class LightTextureTest : public Test_GpuSuite<LightTextureTest> {
public:
    static constexpr const char* kSuite = "lights";

protected:
    void SetUp() override {
        ASSERT_NE(app_, nullptr);
        r = app_->renderer;
        r->light_render_scale = 1.0f;
        LightPrepState& p = r->lighting.prep;
        p.light_count = 0;
        p.set_count = 0;
        p.caster_count = 0;
        p.piece_count = 0;
        p.camera_y = 0.0f;
        ASSERT_NO_FATAL_FAILURE(Test_OpenTarget(device_, kSize, &target_texture, &target, &messages_before));
    }
    void TearDown() override { Test_CloseTarget(device_, target_texture, messages_before); }

    Light2D* AddLight(int32_t type, float x, float y, float turn = 0.0f) {
        return Test_AddPreparedLight(&r->lighting.prep, type, x, y, turn);
    }

    RenderView View() {
        RenderView v = TargetView(target, kHalf);
        v.clear_mode = 0;
        v.background[3] = 1.0f;
        return v;
    }

    void WriteView() {
        ViewConstants c = Test_ViewConstants(View());
        c.screen[2] = c.screen[3] = 1.0f / float(kSize);
        Test_WriteViewConstants(device_, r, c);
    }

    // Renders the light textures, then a lit sprite of colour `tint` over the
    // whole view, and reads the target back.
    std::vector<uint8_t> RenderAndRead(float tint = 1.0f, uint32_t texture = 0) {
        if (!white) {
            uint32_t rgba = 0xffffffffu;
            white = Texture_Create(app_, 1, 1, &rgba, GPU_FILTER_POINT);
        }
        static SpriteInstance row;
        row = SpriteInstance{};
        row.c0[0] = row.c1[1] = 2.0f * kHalf;
        row.c0[3] = row.c1[3] = -kHalf;
        row.uv[2] = row.uv[3] = 1.0f;
        row.color[0] = row.color[1] = row.color[2] = tint;
        row.color[3] = 1.0f;
        ViewItem lit = QuadItem(&row, 1, int32_t(texture ? texture : white));
        lit.type = DRAW_TYPE_SPRITE_LIT;
        lit.light_slot = 1;
        std::vector<SortPair> pairs;
        EXPECT_TRUE(Test_PlaceItems(r, {lit}, {}, &pairs));
        EXPECT_EQ(WriteInstances(app_, r, pairs.data(), 1), 1);
        RenderView view = View();
        WriteView();
        RenderLights2D(app_, r, &view, pairs.data(), 1);
        GPU_BeginPass(device_, &target);
        GPU_SetViewport(device_, 0, 0, kSize, kSize);
        const float black[4] = {0, 0, 0, 1};
        GPU_Clear(device_, black, 1);
        DrawBatches(app_, r, pairs.data(), 1, 0, nullptr);
        GPU_EndPass(device_);
        return Test_ReadTarget(device_, &target, kSize);
    }

    // The pixel at world (x, y).
    static Rgba At(const std::vector<uint8_t>& pixels, float x, float y) {
        return Test_PixelAt(pixels, kSize, kHalf, x, y);
    }

    static inline uint32_t white = 0;
    Renderer* r = nullptr;
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};
    int messages_before = 0;
};
