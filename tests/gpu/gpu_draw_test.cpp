// Drawing with read-back on the back end the suite runs on: Vulkan (lavapipe
// under Xvfb) here, Direct3D 11 and 12 under Wine in the Windows build. Every
// back end must give the same pixels.

#include <cmath>
#include <string>

#include "gpu/gpu_backend.h"
#include "tests/gpu/gpu_test_util.h"

namespace {

using GpuDraw = GpuTest;

// The depth and stencil forms of the shared colour quad.
struct DepthStencilForms {
    // Four pipeline descriptions started from zero: test reads depth without writing it, write
    // reads and writes it, stencil_write always replaces the stencil with the reference and writes
    // no colour, stencil_test draws only where the stencil equals the reference.
    GPUPipelineDesc test = {}, write = {}, stencil_write = {}, stencil_test = {};
    DepthStencilForms() {
        test.depth_test = 1;
        write.depth_test = 1;
        write.depth_write = 1;
        stencil_write.stencil_mode = 8;     // custom
        stencil_write.stencil_compare = 0;  // always
        stencil_write.stencil_pass_op = 2;  // replace
        stencil_write.color_write_off = 1;
        stencil_test.stencil_mode = 1;      // equal, keep
    }
};

TEST_F(GpuDraw, ClearTouchesOnlyTheViewport) {
    SKIP_WITHOUT_BACK_BUFFER();
    GPU_WaitFrame(device_);
    GPURenderTarget bb = GPU_BackBuffer(device_);
    ASSERT_EQ(bb.width, kWindowSide);
    GPU_BeginPass(device_, &bb);
    const float blue[4] = {0, 0, 1, 1};
    GPU_Clear(device_, blue, 1);
    // The viewport covers pixels 10 to 29, so (29, 29) turns red while (30, 30) and (9, 15) keep
    // the blue of the full clear.
    GPU_SetViewport(device_, 10, 10, 20, 20);
    const float red[4] = {1, 0, 0, 1};
    GPU_Clear(device_, red, 0);
    std::vector<uint8_t> px = Read(bb, 0, 0, kWindowSide, kWindowSide);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 10, 10), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 29, 29), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 30, 30), 0, 0, 255, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 9, 15), 0, 0, 255, 255, 0);
    // A fractional viewport clears from the next whole pixel. Direct3D 11
    // clears a partial viewport by drawing, so its last row and column follow
    // the rasteriser instead (and Wine rounds fractional viewports to whole
    // pixels): there only the inside of the rectangle is compared.
    GPU_SetViewport(device_, 39.5f, 39.5f, 10, 10);
    const float green[4] = {0, 1, 0, 1};
    GPU_Clear(device_, green, 0);
    px = Read(bb, 0, 0, kWindowSide, kWindowSide);
    // edges is 1 except on Direct3D 11, where each probe moves one pixel inward: 41 and 48 must be
    // green, 38 and 51 blue, instead of 40/49 and 39/50.
    int edges = api_ != GPU_API_D3D11;
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 40 + !edges, 40 + !edges), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 39 - !edges, 39 - !edges), 0, 0, 255, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 49 - !edges, 49 - !edges), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 50 + !edges, 50 + !edges), 0, 0, 255, 255, 0);
    GPU_EndPass(device_);
    GPU_Present(device_, 0);
}

TEST_F(GpuDraw, TexturedQuadSamplesEachTexel) {
    SKIP_WITHOUT_TEXTURE_READS();
    SKIP_WITHOUT_BACK_BUFFER();
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    GPUTexture* tex = GPU_CreateTexture(device_, 2, 2, texels, GPU_FILTER_POINT);
    ASSERT_NE(tex, nullptr);
    GPUPipeline* p = QuadPipeline("ps_texture");
    GPU_WaitFrame(device_);
    GPURenderTarget bb = GPU_BackBuffer(device_);
    GPU_BeginPass(device_, &bb);
    GPU_Clear(device_, nullptr, 1);
    GPU_SetTexture(device_, 0, tex);
    DrawQuad(p, Params(1, 1, 1, 1));
    std::vector<uint8_t> px = Read(bb, 0, 0, kWindowSide, kWindowSide);
    // Point filtering gives each texel a solid quarter of the quad, so probes away from the centre
    // lines see one texel exactly, within 1.
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 8, 8), 255, 0, 0, 255, 1);     // top left
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 56, 8), 0, 255, 0, 255, 1);    // top right
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 8, 56), 0, 0, 255, 255, 1);    // bottom left
    EXPECT_RGBA_NEAR(PixelAt(px, kWindowSide, 56, 56), 255, 255, 0, 255, 1); // bottom right
    GPU_EndPass(device_);
    GPU_Present(device_, 0);
    GPU_DestroyTexture(tex);
}

TEST_F(GpuDraw, EachBlendPresetCombinesSourceAndTarget) {
    SKIP_WITHOUT_TEXTURE_READS();
    // Target (0.2, 0.4, 0.6, 0.8); source texel (1, 0.5, 0.25, 1) tinted to (0.8, 0.5, 0.2, 0.5).
    struct Case {
        int blend;
        float r, g, b, a;
    } cases[] = {
        {GPU_BLEND_NONE, 0.8f, 0.5f, 0.2f, 0.5f},
        {GPU_BLEND_ALPHA, 0.5f, 0.45f, 0.4f, 0.9f},
        {GPU_BLEND_ADDITIVE, 1.0f, 0.9f, 0.8f, 1.0f},
        {GPU_BLEND_PREMULTIPLIED, 0.9f, 0.7f, 0.5f, 0.9f},
        {GPU_BLEND_MAX, 0.8f, 0.5f, 0.6f, 0.8f},
    };
    const uint8_t texel[4] = {255, 255, 255, 255};
    GPUTexture* tex = GPU_CreateTextureEx(device_, 1, 1, texel, GPU_FILTER_POINT, 0);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 16, 16, 0, 0);
    // A white 1x1 texel makes the drawn colour equal to the tint passed to Params.
    ASSERT_TRUE(tex && rt);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    for (const Case& c : cases) {
        GPUPipelineDesc desc = {};
        desc.blend = c.blend;
        GPUPipeline* p = QuadPipeline("ps_texture", desc);
        GPU_BeginPass(device_, &target);
        const float dst[4] = {0.2f, 0.4f, 0.6f, 0.8f};
        GPU_Clear(device_, dst, 0);
        GPU_SetTexture(device_, 0, tex);
        DrawQuad(p, Params(0.8f, 0.5f, 0.2f, 0.5f));
        GPU_EndPass(device_);
        // Reads the centre pixel (8, 8) of the 16x16 target after each case; the tolerance of 2
        // covers rounding to 8 bits.
        std::vector<uint8_t> px = Read(target, 8, 8, 1, 1);
        SCOPED_TRACE(c.blend);
        EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), c.r * 255, c.g * 255, c.b * 255, c.a * 255, 2);
    }
    GPU_DestroyTexture(rt);
    GPU_DestroyTexture(tex);
}

TEST_F(GpuDraw, StencilWrittenByOneQuadMasksTheNext) {
    // The last argument 1 asks for a depth-stencil attachment, which is checked just below.
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 32, 32, 0, 1);
    ASSERT_NE(rt, nullptr);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    ASSERT_NE(target.depth, nullptr);
    DepthStencilForms forms;
    GPUPipeline* writer = QuadPipeline("ps_color", forms.stencil_write);
    GPUPipeline* tester = QuadPipeline("ps_color", forms.stencil_test);
    GPU_BeginPass(device_, &target);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device_, black, 1);
    GPU_SetStencilRef(device_, 1);
    // Params takes colour, then x and y offset, x and y scale and depth; offset −0.5 with scale
    // 0.5 covers columns 0 to 15, so (4, 16) and (12, 4) turn red and (20, 16) and (28, 28) stay
    // black.
    DrawQuad(writer, Params(0, 1, 0, 1, -0.5f, 0, 0.5f, 1));  // left half, stencil only
    DrawQuad(tester, Params(1, 0, 0, 1));                      // whole target where stencil == 1
    GPU_EndPass(device_);
    // Puts the stencil reference back to 0 so later draws in the suite do not inherit 1.
    GPU_SetStencilRef(device_, 0);
    std::vector<uint8_t> px = Read(target, 0, 0, 32, 32);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 4, 16), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 12, 4), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 20, 16), 0, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 28, 28), 0, 0, 0, 255, 0);
    GPU_DestroyTexture(rt);
}

TEST_F(GpuDraw, DepthTestKeepsTheNearerQuad) {
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 32, 32, 0, 1);
    ASSERT_NE(rt, nullptr);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPUPipelineDesc desc = {};
    desc.depth_test = 1;
    desc.depth_write = 1;
    GPUPipeline* p = QuadPipeline("ps_color", desc);
    GPU_BeginPass(device_, &target);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device_, black, 1);
    // The near quad covers the centre half (8 to 23) at depth 0.3; the far red quad at 0.6, drawn
    // after it, fails there and fills only the rest.
    DrawQuad(p, Params(0, 1, 0, 1, 0, 0, 0.5f, 0.5f, 0.3f));  // near, centre
    DrawQuad(p, Params(1, 0, 0, 1, 0, 0, 1, 1, 0.6f));        // far, whole target
    GPU_EndPass(device_);
    std::vector<uint8_t> px = Read(target, 0, 0, 32, 32);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 16, 16), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 2, 2), 255, 0, 0, 255, 0);
    GPU_DestroyTexture(rt);
}

// Quads that test depth without writing it see every earlier depth write,
// in the same pass and in a later one that keeps the buffer, until a clear.
TEST_F(GpuDraw, DepthTestWithoutWriteSeesEarlierWritesUntilCleared) {
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 32, 32, 0, 1);
    ASSERT_NE(rt, nullptr);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    DepthStencilForms forms;
    GPUPipeline* writer = QuadPipeline("ps_color", forms.write);
    GPUPipeline* tester = QuadPipeline("ps_color", forms.test);
    const float black[4] = {0, 0, 0, 1};
    // Reads the whole target and returns the pixel at (16, 16) and the one at (2, 2).
    auto centre_and_corner = [&](Rgba* centre, Rgba* corner) {
        std::vector<uint8_t> px = Read(target, 0, 0, 32, 32);
        *centre = PixelAt(px, 32, 16, 16);
        *corner = PixelAt(px, 32, 2, 2);
    };
    Rgba centre, corner;

    GPU_BeginPass(device_, &target);
    GPU_Clear(device_, black, 1);
    // Against the cleared depth a test-only quad at 0.6 passes everywhere.
    DrawQuad(tester, Params(1, 0, 0, 1, 0, 0, 1, 1, 0.6f));
    GPU_EndPass(device_);
    centre_and_corner(&centre, &corner);
    SCOPED_TRACE("a test against a cleared buffer passes");
    EXPECT_RGBA_NEAR(centre, 255, 0, 0, 255, 0);

    GPU_BeginPass(device_, &target);
    // The writer leaves 0.3 in the centre, so the blue test-only quad at 0.6 fails there and
    // covers only the corner.
    DrawQuad(writer, Params(0, 1, 0, 1, 0, 0, 0.5f, 0.5f, 0.3f));
    DrawQuad(tester, Params(0, 0, 1, 1, 0, 0, 1, 1, 0.6f));
    GPU_EndPass(device_);
    centre_and_corner(&centre, &corner);
    SCOPED_TRACE("same pass");
    EXPECT_RGBA_NEAR(centre, 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(corner, 0, 0, 255, 255, 0);

    GPU_BeginPass(device_, &target);
    // No clear in this pass: the earlier 0.3 still holds the centre, while white replaces blue in
    // the corner.
    DrawQuad(tester, Params(1, 1, 1, 1, 0, 0, 1, 1, 0.6f));
    GPU_EndPass(device_);
    centre_and_corner(&centre, &corner);
    SCOPED_TRACE("a later pass keeping the buffer");
    EXPECT_RGBA_NEAR(centre, 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(corner, 255, 255, 255, 255, 0);

    // Clearing only a corner leaves the nearer centre in place.
    GPU_BeginPass(device_, &target);
    // The clear is limited to the 8x8 corner, and the viewport is restored before drawing, so the
    // centre's 0.3 survives and magenta reaches only the corner.
    GPU_SetViewport(device_, 0, 0, 8, 8);
    GPU_Clear(device_, nullptr, 1);
    GPU_SetViewport(device_, 0, 0, 32, 32);
    DrawQuad(tester, Params(1, 0, 1, 1, 0, 0, 1, 1, 0.6f));
    GPU_EndPass(device_);
    centre_and_corner(&centre, &corner);
    SCOPED_TRACE("after a partial clear");
    EXPECT_RGBA_NEAR(centre, 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(corner, 255, 0, 255, 255, 0);

    GPU_BeginPass(device_, &target);
    // A whole depth clear removes the 0.3, so even a quad at 0.9 reaches the centre.
    GPU_Clear(device_, nullptr, 1);
    DrawQuad(tester, Params(1, 1, 0, 1, 0, 0, 1, 1, 0.9f));
    GPU_EndPass(device_);
    centre_and_corner(&centre, &corner);
    SCOPED_TRACE("after a whole depth clear");
    EXPECT_RGBA_NEAR(centre, 255, 255, 0, 255, 0);
    GPU_DestroyTexture(rt);
}

// A back end may leave the depth-stencil out of a pass until a draw could
// tell it from the cleared value. Before each case the target holds near
// depth and stencil 1 everywhere; each case clears both, then draws: a lost
// or misplaced clear shows as a quad failing against the old contents.
TEST_F(GpuDraw, DepthAndStencilDrawsAfterDepthFreeDrawsSeeTheClear) {
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 32, 32, 0, 1);
    ASSERT_NE(rt, nullptr);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    DepthStencilForms forms;
    // The first four values index pipelines; the rest are step commands: end the pass and start
    // one on the full target or on the depth-only target, or clear depth.
    enum { TEST, WRITE, STENCIL_WRITE, STENCIL_TEST, NEXT_PASS, DEPTH_ONLY_PASS, CLEAR_DEPTH };
    GPUPipeline* pipelines[4] = {QuadPipeline("ps_color", forms.test), QuadPipeline("ps_color", forms.write),
                                 QuadPipeline("ps_color", forms.stencil_write),
                                 QuadPipeline("ps_color", forms.stencil_test)};
    struct Step {
        int what;
        float r, g, b, offset_x, scale_x, scale_y;  // whole target, centre half or left half
    };
    // A red test-only quad over the whole target: the depth-free draw each case opens with.
    const Step kWhole = {TEST, 1, 0, 0, 0, 1, 1};
    struct Case {
        const char* name;
        // Steps run until one whose what is −1; the last case fills all six and needs no end
        // marker.
        Step steps[6];
        Rgba left, centre, right;  // at (4, 16), (16, 16) and (28, 28)
    } cases[] = {
        {"a depth write after a depth-free draw",
         {kWhole, {WRITE, 0, 1, 0, 0, 0.5f, 0.5f}, {TEST, 0, 0, 1, 0, 1, 1}, {-1}},
         {0, 0, 255, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {"a later pass after only depth-free draws",
         {kWhole, {NEXT_PASS}, {TEST, 0, 0, 1, 0, 1, 1}, {-1}},
         {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"stencil after a depth-free draw",
         {kWhole, {STENCIL_WRITE, 0, 0, 0, -0.5f, 0.5f, 1}, {STENCIL_TEST, 0, 1, 0, 0, 1, 1}, {-1}},
         {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        // The depth-only pass has its depth from the first draw on; the clear
        // between its draws must land there, not at its end.
        {"a depth-only pass cleared between draws",
         {{DEPTH_ONLY_PASS}, kWhole, {CLEAR_DEPTH}, {WRITE, 0, 1, 0, 0, 0.5f, 0.5f}, {NEXT_PASS},
          {TEST, 0, 0, 1, 0, 1, 1}},
         {0, 0, 255, 255}, {0, 0, 0, 255}, {0, 0, 255, 255}},
    };
    const float black[4] = {0, 0, 0, 1};
    // The same depth-stencil with no colour, for the Vulkan-only case; its draws change depth but
    // leave the colour black.
    GPURenderTarget depth_only = target;
    depth_only.color = nullptr;
    depth_only.color_view = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the Vulkan back end is known to take a pass without colour.
        if (c.steps[0].what == DEPTH_ONLY_PASS && api_ != GPU_API_VULKAN) continue;
        GPU_BeginPass(device_, &target);
        GPU_Clear(device_, black, 1);
        GPU_SetStencilRef(device_, 1);
        // Preparation: depth 0.1 over the whole target, then stencil 1 everywhere with reference
        // 1, so every later quad fails unless the following clear takes effect.
        DrawQuad(pipelines[WRITE], Params(0, 0, 0, 1, 0, 0, 1, 1, 0.1f));
        DrawQuad(pipelines[STENCIL_WRITE], Params(0, 0, 0, 1));
        GPU_EndPass(device_);

        GPU_BeginPass(device_, &target);
        GPU_Clear(device_, black, 1);
        for (const Step& s : c.steps) {
            if (s.what < 0) break;
            if (s.what == NEXT_PASS || s.what == DEPTH_ONLY_PASS) {
                GPU_EndPass(device_);
                GPU_BeginPass(device_, s.what == NEXT_PASS ? &target : &depth_only);
                continue;
            }
            if (s.what == CLEAR_DEPTH) {
                GPU_Clear(device_, nullptr, 1);
                continue;
            }
            // Writers at 0.3 are nearer than testers at 0.6; both are farther than the prepared
            // 0.1, so only a cleared buffer lets them pass.
            float depth = s.what == WRITE ? 0.3f : 0.6f;
            DrawQuad(pipelines[s.what], Params(s.r, s.g, s.b, 1, s.offset_x, 0, s.scale_x, s.scale_y, depth));
        }
        GPU_EndPass(device_);
        std::vector<uint8_t> px = Read(target, 0, 0, 32, 32);
        EXPECT_RGBA_NEAR(PixelAt(px, 32, 4, 16), c.left.r, c.left.g, c.left.b, c.left.a, 0);
        EXPECT_RGBA_NEAR(PixelAt(px, 32, 16, 16), c.centre.r, c.centre.g, c.centre.b, c.centre.a, 0);
        EXPECT_RGBA_NEAR(PixelAt(px, 32, 28, 28), c.right.r, c.right.g, c.right.b, c.right.a, 0);
    }
    GPU_SetStencilRef(device_, 0);
    GPU_DestroyTexture(rt);
}

TEST_F(GpuDraw, HalfFloatTargetKeepsValuesAboveOneWhenSampled) {
    SKIP_WITHOUT_TEXTURE_READS();
    SKIP_WITHOUT_BACK_BUFFER();
    GPUTexture* hdr = GPU_CreateRenderTextureFormat(device_, 16, 16, GPU_RENDER_FORMAT_RGBA16F);
    ASSERT_NE(hdr, nullptr);
    GPURenderTarget hdr_target = GPU_RenderTextureTarget(hdr);
    GPUPipeline* fill = QuadPipeline("ps_color");
    GPUPipeline* copy = QuadPipeline("ps_texture");
    GPU_BeginPass(device_, &hdr_target);
    // Red 1.5 is stored unclamped in the half-float target.
    DrawQuad(fill, Params(1.5f, 0.25f, 0, 1));
    GPU_EndPass(device_);
    uint8_t unused[4];
    EXPECT_EQ(GPU_ReadPixels(device_, &hdr_target, 0, 0, 1, 1, unused), 0) << "only 8-bit targets are read";

    GPU_WaitFrame(device_);
    GPURenderTarget bb = GPU_BackBuffer(device_);
    GPU_BeginPass(device_, &bb);
    GPU_SetTargetTexture(device_, 0, &hdr_target, 1);
    DrawQuad(copy, Params(0.5f, 0.5f, 0.5f, 1));
    std::vector<uint8_t> px = Read(bb, 32, 32, 1, 1);
    // Sampled through the 0.5 tint, 1.5 becomes 0.75, about 191, and 0.25 becomes 0.125, about 32;
    // a target clamped at 1 would give 128 for red.
    EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 191, 32, 0, 255, 2);
    GPU_EndPass(device_);
    GPU_Present(device_, 0);
    GPU_DestroyTexture(hdr);
}

TEST_F(GpuDraw, InstancesReadPerInstanceAttributes) {
    const char* src = R"(
struct VSIn { float2 pos : POSITION; float2 at : INSTANCEPOS; float4 color : COLOR0; };
struct VSOut { float4 pos : SV_Position; float4 color : COLOR0; };
VSOut vs(VSIn i) { VSOut o; o.pos = float4(i.pos * 0.5 + i.at, 0.5, 1); o.color = i.color; return o; }
float4 ps(VSOut i) : SV_Target { return i.color; }
)";
    // Names match the shader's semantics regardless of case; slot 1 is read per instance, with
    // colour at byte 8 of the 24-byte record (two floats of position, four of colour).
    const GPUVertexAttribute attrs[3] = {{"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0},
                                         {"instancepos", 0, GPU_FORMAT_FLOAT2, 0, 1},
                                         {"color", 0, GPU_FORMAT_FLOAT4, 8, 1}};
    GPUPipelineDesc desc = {};
    desc.source = src;
    desc.vertex_entry = "vs";
    desc.pixel_entry = "ps";
    desc.attributes = attrs;
    desc.attribute_count = 3;
    desc.stride0 = sizeof(QuadVertex);
    desc.stride1 = 24;
    char error[512] = {};
    GPUPipeline* p = GPU_CreatePipeline(device_, &desc, error, sizeof error);
    ASSERT_NE(p, nullptr) << error;
    pipelines_.push_back(p);
    // Each instance moves the half-size quad to the centre of one quarter; with y up in clip
    // space, (−0.5, 0.5) lands on the top-left quarter.
    const float instances[4][6] = {{-0.5f, 0.5f, 1, 0, 0, 1},
                                   {0.5f, 0.5f, 0, 1, 0, 1},
                                   {-0.5f, -0.5f, 0, 0, 1, 1},
                                   {0.5f, -0.5f, 1, 1, 1, 1}};
    // The last argument 1 makes the buffer mappable; the buffer created with 0 near the end of the
    // suite cannot be mapped.
    GPUBuffer* ib = GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, sizeof instances, nullptr, 1);
    void* mapped = GPU_MapBuffer(device_, ib);
    ASSERT_NE(mapped, nullptr);
    memcpy(mapped, instances, sizeof instances);
    GPU_UnmapBuffer(device_, ib);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 32, 32, 0, 0);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPU_BeginPass(device_, &target);
    GPU_SetPipeline(device_, p);
    GPU_SetVertexBuffer(device_, 0, quad_vertices_, 0);
    GPU_SetVertexBuffer(device_, 1, ib, 0);
    GPU_SetIndexBuffer(device_, quad_indices_);
    // An instance count of 0 draws nothing, so the pixel keeps the fresh target's zeros, alpha
    // included.
    GPU_DrawIndexed(device_, 6, 0);  // no instances: nothing
    std::vector<uint8_t> none = Read(target, 8, 8, 1, 1);
    EXPECT_RGBA_NEAR(PixelAt(none, 1, 0, 0), 0, 0, 0, 0, 0);
    GPU_DrawIndexed(device_, 6, 4);
    GPU_EndPass(device_);
    std::vector<uint8_t> px = Read(target, 0, 0, 32, 32);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 8, 8), 255, 0, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 24, 8), 0, 255, 0, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 8, 24), 0, 0, 255, 255, 0);
    EXPECT_RGBA_NEAR(PixelAt(px, 32, 24, 24), 255, 255, 255, 255, 0);
    GPU_DestroyBuffer(ib);
    GPU_DestroyTexture(rt);
}

TEST_F(GpuDraw, ConstantBufferArrayFollowedByScalarUsesDirect3DOffsets) {
    const char* src = R"(
cbuffer Layout : register(b1) { float4x4 m; float a[2]; float b; };
float4 vs(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * 2 - 1, 0.5, 1);
}
float4 ps() : SV_Target { return float4(a[0], a[1], b, m[0][0]); }
)";
    GPUPipelineDesc desc = {};
    desc.source = src;
    desc.vertex_entry = "vs";
    desc.pixel_entry = "ps";
    char error[512] = {};
    GPUPipeline* p = GPU_CreatePipeline(device_, &desc, error, sizeof error);
    ASSERT_NE(p, nullptr) << error;
    pipelines_.push_back(p);
    // In Direct3D packing m fills floats 0 to 15, each array element starts a new 16-byte register
    // (a[0] at float 16, a[1] at 20), and b packs right after a[1] at float 21.
    float data[24] = {};  // the engine's CPU-side layout: a[0] at 64, a[1] at 80, b at 84
    data[0] = 1.0f;
    data[16] = 0.25f;
    data[20] = 0.5f;
    data[21] = 0.75f;
    GPUBuffer* ub = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof data, data, 0);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 8, 8, 0, 0);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPU_BeginPass(device_, &target);
    GPU_SetPipeline(device_, p);
    GPU_SetUniformBuffer(device_, 1, ub);
    // Vertex ids 0, 1 and 2 give uv (0, 0), (2, 0) and (0, 2), a triangle covering the whole
    // target; the pixel reads a[0] 0.25, a[1] 0.5, b 0.75 and m[0][0] 1, that is 64, 128, 191 and
    // 255.
    GPU_Draw(device_, 3);
    GPU_EndPass(device_);
    std::vector<uint8_t> px = Read(target, 4, 4, 1, 1);
    EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 64, 128, 191, 255, 1);
    GPU_DestroyBuffer(ub);
    GPU_DestroyTexture(rt);
}

TEST_F(GpuDraw, GpuTimerMeasuresAFrame) {
    SKIP_WITHOUT_BACK_BUFFER();
    uint64_t tag = 0;
    float ms = -1;
    GPU_TimerBegin(device_);
    GPU_WaitFrame(device_);
    GPURenderTarget bb = GPU_BackBuffer(device_);
    GPU_BeginPass(device_, &bb);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    GPU_Clear(device_, grey, 1);
    GPU_EndPass(device_);
    // Tag 7 travels with the measurement and comes back from the poll.
    GPU_TimerEnd(device_, 7);
    EXPECT_EQ(GPU_TimerPoll(device_, &tag, &ms), 0) << "not submitted yet";
    GPU_Present(device_, 0);
    int result = 0;
    // Polls for up to 200 frames, sleeping 5 ms after each miss.
    for (int i = 0; i < 200 && result == 0; i++) {
        GPU_WaitFrame(device_);
        result = GPU_TimerPoll(device_, &tag, &ms);
        if (!result) GpuTestPlatform_Sleep(5);
    }
    ASSERT_EQ(result, 1);
    EXPECT_EQ(tag, 7u);
    EXPECT_GE(ms, 0.0f);
    // A measurement is returned once; the next poll finds nothing.
    EXPECT_EQ(GPU_TimerPoll(device_, &tag, &ms), 0) << "the measurement is consumed";
}

TEST_F(GpuDraw, BadInputFailsWithoutValidationErrors) {
    char error[512] = {};
    GPUPipelineDesc desc = {};
    desc.source = "float4 vs() : SV_Position {\n  return 0\n}\nfloat4 ps() : SV_Target { return 1; }\n";
    desc.vertex_entry = "vs";
    desc.pixel_entry = "ps";
    EXPECT_EQ(GPU_CreatePipeline(device_, &desc, error, sizeof error), nullptr);
    // The entry name, then the compiler's own message with its position.
    const char* compiler_prefix = api_ == GPU_API_VULKAN ? "vs: shader.hlsl(3," : "vs: ";
    EXPECT_EQ(std::string(error).rfind(compiler_prefix, 0), 0u) << error;
    EXPECT_GT(strlen(error), 4u) << error;

    desc.source = kQuadShader;
    desc.vertex_entry = "vs_quad";
    desc.pixel_entry = "ps_color";
    // A layout with POSITION alone does not match the quad shader's inputs and is refused with its
    // own message.
    const GPUVertexAttribute only_position = {"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0};
    desc.attributes = &only_position;
    desc.attribute_count = 1;
    EXPECT_EQ(GPU_CreatePipeline(device_, &desc, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Vertex duzeni shader ile uyusmuyor.");

    // Seventeen attributes are refused as an invalid description, as is a null pixel entry.
    GPUVertexAttribute many[17];
    for (GPUVertexAttribute& a : many) a = only_position;
    desc.attributes = many;
    desc.attribute_count = 17;
    EXPECT_EQ(GPU_CreatePipeline(device_, &desc, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Gecersiz pipeline tanimi.");
    desc.attribute_count = 1;
    desc.pixel_entry = nullptr;
    EXPECT_EQ(GPU_CreatePipeline(device_, &desc, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "Gecersiz pipeline tanimi.");
    desc.pixel_entry = "ps_color";

    EXPECT_EQ(GPU_CompileCheck(device_, nullptr, "vs", "ps", error, sizeof error), 0);
    EXPECT_STREQ(error, "kaynak yok");
    if (api_ == GPU_API_VULKAN) {
        // Vulkan's own limits: entry names of 63 characters, registers below 16.
        std::string long_entry(64, 'v');
        desc.vertex_entry = long_entry.c_str();
        EXPECT_EQ(GPU_CreatePipeline(device_, &desc, error, sizeof error), nullptr);
        EXPECT_STREQ(error, "Gecersiz pipeline tanimi.");
        const char* high = "cbuffer C : register(b16) { float4 c; };\n"
                           "float4 vs() : SV_Position { return c; }\nfloat4 ps() : SV_Target { return c; }\n";
        EXPECT_EQ(GPU_CompileCheck(device_, high, "vs", "ps", error, sizeof error), 0);
        EXPECT_STREQ(error, "vs: cbuffer: register(b0..b15) gerekli (Vulkan baglamasi 16)");
    }

    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Refused: a zero width, a 16385-wide render texture, format 4, a zero-size buffer and a
    // vertex buffer with neither data nor mapping.
    EXPECT_EQ(GPU_CreateTexture(device_, 0, 1, pixel, GPU_FILTER_LINEAR), nullptr);
    EXPECT_EQ(GPU_CreateRenderTexture(device_, 16385, 1), nullptr);
    EXPECT_EQ(GPU_CreateRenderTextureFormat(device_, 4, 4, 4), nullptr);
    EXPECT_EQ(GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, 0, pixel, 0), nullptr);
    EXPECT_EQ(GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, 16, nullptr, 0), nullptr);
    GPUBuffer* immutable = GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, 4, pixel, 0);
    EXPECT_EQ(GPU_MapBuffer(device_, immutable), nullptr);
    EXPECT_EQ(GPU_BufferSize(immutable), 4);
    GPU_DestroyBuffer(immutable);

    GPUTexture* plain = GPU_CreateTexture(device_, 1, 1, pixel, GPU_FILTER_LINEAR);
    int w = -5, h = -5;
    // A plain texture reports failure and leaves w and h as they were.
    EXPECT_EQ(GPU_TextureSize(plain, &w, &h), 0);
    EXPECT_EQ(w, -5);
    GPU_DestroyTexture(plain);

    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 8, 8, 0, 0);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    uint8_t out[4 * 16];
    // A rectangle past the edge (7 + 2 > 8), a negative origin, a zero width and a null output
    // fail; a 4x4 rectangle at (4, 4) ends exactly at the edge and succeeds.
    EXPECT_EQ(GPU_ReadPixels(device_, &target, 7, 7, 2, 1, out), 0);
    EXPECT_EQ(GPU_ReadPixels(device_, &target, -1, 0, 1, 1, out), 0);
    EXPECT_EQ(GPU_ReadPixels(device_, &target, 0, 0, 0, 1, out), 0);
    EXPECT_EQ(GPU_ReadPixels(device_, &target, 0, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(GPU_ReadPixels(device_, &target, 4, 4, 4, 4, out), 1);
    GPU_DestroyTexture(rt);
}

// Last in the suite: the back buffer follows the window to a new size.
TEST_F(GpuDraw, ZzResizeRebuildsTheSwapChain) {
    SKIP_WITHOUT_BACK_BUFFER();
    int w = 0, h = 0;
    GPURenderTarget bb = {};
    // The window may take a while to change, so the resize is retried up to 100 times, 10 ms
    // apart, until the back buffer reports 96x80.
    for (int i = 0; i < 100; i++) {
        GpuTestPlatform_ResizeWindow(window_, 96, 80, &w, &h);
        GPU_ResizeBackBuffer(device_, w, h);
        bb = GPU_BackBuffer(device_);
        if (bb.width == 96 && bb.height == 80) break;
        GpuTestPlatform_Sleep(10);
    }
    ASSERT_EQ(bb.width, 96);
    ASSERT_EQ(bb.height, 80);
    GPU_WaitFrame(device_);
    bb = GPU_BackBuffer(device_);
    GPU_BeginPass(device_, &bb);
    const float yellow[4] = {1, 1, 0, 1};
    GPU_Clear(device_, yellow, 1);
    // A pixel near the new bottom-right corner must take the clear, so the new buffer is the one
    // drawn to.
    std::vector<uint8_t> px = Read(bb, 90, 74, 1, 1);
    EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 255, 255, 0, 255, 0);
    GPU_EndPass(device_);
    GPU_Present(device_, 0);
    // Puts the window back to its original side length.
    GpuTestPlatform_ResizeWindow(window_, kWindowSide, kWindowSide, &w, &h);
}

// After the resize, as nothing can follow it: the device lost (through the
// loss seam) with frames still in flight keeps answering every call, and what
// those frames read is freed safely (the validation layer, where there is
// one, must see nothing destroyed in use).
TEST_F(GpuDraw, ZzzLostDeviceAnswersEveryCall) {
    SKIP_WITHOUT_BACK_BUFFER();
    GPUPipeline* pipeline = QuadPipeline("ps_color");
    ASSERT_NE(pipeline, nullptr);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 256, 256, 0, 0);
    ASSERT_NE(rt, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    // Four frames of 50 translucent quads each are queued and never waited for, so work is still
    // in flight at the loss.
    for (int frame = 0; frame < 4; frame++) {  // queued, never waited for
        GPURenderTarget target = GPU_RenderTextureTarget(rt);
        GPU_BeginPass(device_, &target);
        GPU_Clear(device_, blue, 1);
        for (int i = 0; i < 50; i++) DrawQuad(pipeline, Params(1, 0, 0, 0.1f));
        GPU_EndPass(device_);
        GPURenderTarget bb = GPU_BackBuffer(device_);
        GPU_BeginPass(device_, &bb);
        GPU_Clear(device_, blue, 1);
        GPU_EndPass(device_);
        GPU_Present(device_, 0);
    }
    EXPECT_EQ(GPU_DeviceLost(device_), 0);
    // After the simulated loss the render texture those frames used is destroyed, and a whole
    // frame with timer, pass, draw and present is still called.
    GPU_LoseDevice(device_);
    EXPECT_EQ(GPU_DeviceLost(device_), 1);
    GPU_DestroyTexture(rt);
    GPU_TimerBegin(device_);
    GPU_WaitFrame(device_);
    GPURenderTarget bb = GPU_BackBuffer(device_);
    GPU_BeginPass(device_, &bb);
    GPU_Clear(device_, blue, 1);
    DrawQuad(pipeline, Params(1, 0, 0, 1));
    GPU_EndPass(device_);
    GPU_TimerEnd(device_, 1);
    GPU_Present(device_, 0);
    GPU_WaitFrame(device_);
    uint64_t tag = 0;
    float ms = 0;
    // The poll result is not checked; only that the device stays lost.
    GPU_TimerPoll(device_, &tag, &ms);
    EXPECT_EQ(GPU_DeviceLost(device_), 1) << "the loss is for good";
}

}  // namespace
