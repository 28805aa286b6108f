/*
 * Sets up the GPU test fixture. Each suite gets one window and device, made in SetUpTestSuite and
 * destroyed in TearDownTestSuite, and each test gets the unit quad's buffers, made in SetUp.
 * QuadPipeline builds pipelines from the shared shader and records them so TearDown destroys them.
 * DrawQuad binds the quad with a uniform buffer made for that draw, and Read copies pixels back.
 * Validation counts are taken at each start and compared at each end, both per test and across the
 * suite.
 */
#include "tests/gpu/gpu_test_util.h"


// Registers 0 of each kind; the pixel entries differ in what they output.
const char* const kQuadShader = R"(
cbuffer QuadParams : register(b0) {
    float4 tint;
    float2 quad_offset;
    float2 quad_scale;
    float quad_depth;
};
Texture2D tex0 : register(t0);
SamplerState smp0 : register(s0);
struct VSIn { float2 pos : POSITION; float2 uv : TEXCOORD0; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
VSOut vs_quad(VSIn i) {
    VSOut o;
    o.pos = float4(i.pos * quad_scale + quad_offset, quad_depth, 1.0);
    o.uv = i.uv;
    return o;
}
float4 ps_color(VSOut i) : SV_Target { return tint; }
float4 ps_texture(VSOut i) : SV_Target { return tex0.Sample(smp0, i.uv) * tint; }
)";

// These are static, so every test of the suite shares one window and device.
SDL_Window* GpuTest::window_ = nullptr;
GPUDevice* GpuTest::device_ = nullptr;
int GpuTest::validation_at_start_ = 0;
int GpuTest::api_ = 0;
GpuTestLimits GpuTest::limits_;

void GpuTest::SetUpTestSuite() {
    // The platform prepares the process before any window exists; its result is the API the device
    // must end up on.
    api_ = GpuTestPlatform_Setup();
    window_ = GpuTestPlatform_CreateWindow(kWindowSide, kWindowSide);
    ASSERT_NE(window_, nullptr);
    char error[512] = {};
    // Counted from before the device exists to after it is gone, so what
    // creation and destruction report fails the suite too.
    validation_at_start_ = GpuTestPlatform_ValidationTotal();
    device_ = GpuTestPlatform_CreateDevice(window_, api_, &limits_, error, sizeof error);
    ASSERT_NE(device_, nullptr) << error;
    // Fails the suite if the front end settled on a back end other than the one asked for.
    ASSERT_EQ(GPU_ActiveAPI(), api_);
}

void GpuTest::TearDownTestSuite() {
    // The device goes before the window it was made on, and the total is compared after
    // destruction so messages from destruction count too.
    if (device_) GPU_DestroyDevice(device_);
    device_ = nullptr;
    EXPECT_EQ(GpuTestPlatform_ValidationTotal(), validation_at_start_)
        << "validation reported problems while the device was made, used or destroyed (see standard error)";
    if (window_) GpuTestPlatform_DestroyWindow(window_);
    window_ = nullptr;
}

void GpuTest::SetUp() {
    ASSERT_NE(device_, nullptr);
    validation_before_ = GpuTestPlatform_ValidationMessages(device_);
    // Corners are in clip space from the top left, clockwise, with uv (0,0) at the top left;
    // indices 0-1-2 and 0-2-3 form two triangles that cover the whole target at scale 1 and offset
    // 0.
    static const QuadVertex kQuad[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    quad_vertices_ = GPU_CreateBuffer(device_, GPU_BUFFER_VERTEX, sizeof kQuad, kQuad, 0);
    quad_indices_ = GPU_CreateBuffer(device_, GPU_BUFFER_INDEX16, sizeof kIndices, kIndices, 0);
    params_ = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof(QuadParams), nullptr, 1);
    ASSERT_TRUE(quad_vertices_ && quad_indices_ && params_);
}

void GpuTest::TearDown() {
    for (GPUPipeline* p : pipelines_) GPU_DestroyPipeline(p);
    GPU_DestroyBuffer(quad_vertices_);
    GPU_DestroyBuffer(quad_indices_);
    GPU_DestroyBuffer(params_);
    GPU_WaitFrame(device_);
    EXPECT_EQ(GpuTestPlatform_ValidationMessages(device_), validation_before_)
        << "validation reported problems (see standard error)";
}

GPUPipeline* GpuTest::QuadPipeline(const char* pixel_entry, GPUPipelineDesc desc) {
    // POSITION at byte 0 and TEXCOORD at byte 8 match QuadVertex's x,y followed by u,v; the stride
    // is its 16 bytes.
    static const GPUVertexAttribute kAttributes[2] = {{"POSITION", 0, GPU_FORMAT_FLOAT2, 0, 0},
                                                      {"TEXCOORD", 0, GPU_FORMAT_FLOAT2, 8, 0}};
    // The caller's overrides keep every field except the shader and the vertex layout, which are
    // always set here.
    desc.source = kQuadShader;
    desc.vertex_entry = "vs_quad";
    desc.pixel_entry = pixel_entry;
    desc.attributes = kAttributes;
    desc.attribute_count = 2;
    desc.stride0 = sizeof(QuadVertex);
    char error[512] = {};
    GPUPipeline* p = GPU_CreatePipeline(device_, &desc, error, sizeof error);
    EXPECT_NE(p, nullptr) << error;
    if (p) pipelines_.push_back(p);
    return p;
}

QuadParams GpuTest::Params(float r, float g, float b, float a, float ox, float oy, float sx, float sy, float depth) {
    // Zeroed first so pad stays 0; the shader computes position * scale + offset, so sx 0.5 with
    // ox 0.5 puts the quad's x in [0, 1], the right half.
    QuadParams p = {};
    p.tint[0] = r;
    p.tint[1] = g;
    p.tint[2] = b;
    p.tint[3] = a;
    p.offset[0] = ox;
    p.offset[1] = oy;
    p.scale[0] = sx;
    p.scale[1] = sy;
    p.depth = depth;
    return p;
}

void GpuTest::DrawQuad(GPUPipeline* pipeline, const QuadParams& params) {
    // A fresh uniform buffer per draw keeps earlier draws' values intact.
    GPUBuffer* ub = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof params, &params, 0);
    GPU_SetPipeline(device_, pipeline);
    GPU_SetVertexBuffer(device_, 0, quad_vertices_, 0);
    GPU_SetIndexBuffer(device_, quad_indices_);
    GPU_SetUniformBuffer(device_, 0, ub);
    GPU_DrawIndexed(device_, 6, 1);
    GPU_DestroyBuffer(ub);
}

std::vector<uint8_t> GpuTest::Read(const GPURenderTarget& target, int x, int y, int w, int h) {
    // Four bytes per pixel, zero-filled, with w * h * 4 computed in size_t rather than int;
    // PixelAt indexes it using the same w as the row width.
    std::vector<uint8_t> px((size_t)w * h * 4, 0);
    EXPECT_EQ(GPU_ReadPixels(device_, &target, x, y, w, h, px.data()), 1);
    return px;
}
