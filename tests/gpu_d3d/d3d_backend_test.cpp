// The Direct3D back ends' own cases: the shader dump, blue-first read-back,
// the draw-count split of a Direct3D 12 command list, texture uploads, sampler
// tables, and the fallback when the Direct3D 12 runtime is missing.

#include <d3d11.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/gpu_backend.h"
#include "tests/gpu/gpu_test_util.h"

namespace {

using D3DBackend = GpuTest;

// Reads the whole file in binary mode, 4096 bytes at a time. A file that cannot be opened gives an
// empty string, the same as an empty file, so a missing dump shows up as a failed comparison.
std::string ReadFile(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// Checks that the fixture's device came up on the back end the fixture asked for.
TEST_F(D3DBackend, RunsOnTheRequestedBackEnd) { EXPECT_EQ(GPU_ActiveAPI(), api_); }

TEST_F(D3DBackend, ShaderDumpIsWrittenOnceWithItsHeader) {
    if (api_ != GPU_API_D3D11) GTEST_SKIP() << "only the Direct3D 11 back end dumps pipeline sources";
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    std::string dir = std::string(folder) + "kst_shader_dump";
    CreateDirectoryA(dir.c_str(), nullptr);
    // The dump folder is named in the environment before any pipeline is built, so the back end
    // writes its dump there.
    _putenv_s("KST_SHADER_DUMP", dir.c_str());
    // 32-bit FNV-1a of the source, then both entry names.
    uint32_t h = 0x811C9DC5u;
    for (const char* text : {kQuadShader, "vs_quad", "ps_color"})
        for (const char* p = text; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    char name[16];
    snprintf(name, sizeof name, "%08x", h);
    std::string path = dir + "/" + name + ".hlsl";
    // Removing a dump left by an earlier run makes the first QuadPipeline call the one that writes
    // the file.
    remove(path.c_str());
    QuadPipeline("ps_color");
    std::string dumped = ReadFile(path);
    // Three header lines come before the unchanged source: the entry names, then one attribute
    // line each for POSITION and TEXCOORD.
    std::string header = "//@ vs vs_quad ps ps_color\n//@ attr POSITION 0 0 0\n//@ attr TEXCOORD 0 0 0\n";
    EXPECT_EQ(dumped, header + kQuadShader);
    // The dump is overwritten with other text and the same pipeline is built again, to show that a
    // second build leaves an existing file as it is.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("kept", f);
    fclose(f);
    QuadPipeline("ps_color");
    EXPECT_EQ(ReadFile(path), "kept") << "an existing dump is left alone";
    // An empty value removes the variable from this process's environment, so later tests write no
    // dumps.
    _putenv_s("KST_SHADER_DUMP", "");
    remove(path.c_str());
    RemoveDirectoryA(dir.c_str());
}

TEST_F(D3DBackend, BlueFirstTargetReadsBackAsRgba) {
    if (api_ != GPU_API_D3D11) GTEST_SKIP() << "the Direct3D 12 back end makes no blue-first targets of its own";
    // A blue-first target made on the back end's own device.
    GPUTexture* probe = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    ASSERT_NE(probe, nullptr);
    ID3D11ShaderResourceView* view = (ID3D11ShaderResourceView*)GPU_TextureNative(probe);
    ID3D11Device* device = nullptr;
    view->GetDevice(&device);
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = td.Height = 4;
    td.MipLevels = td.ArraySize = 1;
    // The B8G8R8A8 format makes this target blue-first, and it is created outside the back end.
    // GPU_ReadPixels therefore meets a format the back end did not choose.
    td.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.BindFlags = D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&td, nullptr, &texture)));
    ASSERT_TRUE(SUCCEEDED(device->CreateRenderTargetView(texture, nullptr, &rtv)));
    // Wraps the raw view as a 4 by 4 render target and leaves the other fields null.
    GPURenderTarget target = {rtv, nullptr, 4, 4, nullptr};
    GPU_BeginPass(device_, &target);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // The clear is red 1.0, green 0.5, blue 0. Read back in RGBA order this is 255, 128, 0, 255,
    // with a tolerance of 1 because 0.5 times 255 is 127.5. If the stored order leaked through,
    // red and blue would swap.
    GPU_Clear(device_, color, 0);
    GPU_EndPass(device_);
    std::vector<uint8_t> px = Read(target, 3, 3, 1, 1);
    EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 255, 128, 0, 255, 1);
    uint8_t out[8];
    // The region starts at x 3 and is 2 wide, so it reaches x 4 on a 4-wide target. The call must
    // return 0 for it.
    EXPECT_EQ(GPU_ReadPixels(device_, &target, 3, 0, 2, 1, out), 0) << "one pixel past the right edge";
    rtv->Release();
    texture->Release();
    device->Release();
    GPU_DestroyTexture(probe);
}

TEST_F(D3DBackend, TwoHundredThousandDrawsSplitTheCommandList) {
    if (api_ != GPU_API_D3D12) GTEST_SKIP() << "only the Direct3D 12 back end splits its command lists";
    GPUPipelineDesc desc = {};
    // Additive blending adds each draw's color to the target, so the final red counts the draws
    // that carried the step.
    desc.blend = GPU_BLEND_ADDITIVE;
    GPUPipeline* p = QuadPipeline("ps_color", desc);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    ASSERT_TRUE(p && rt);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    QuadParams nothing = Params(0, 0, 0, 0);
    QuadParams step = Params(1.0f / 255.0f, 0, 0, 0);  // one step of red per draw
    // Two uniform buffers let the switch to the stepping values be a single call partway through
    // the loop.
    GPUBuffer* zero_ub = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof nothing, &nothing, 0);
    GPUBuffer* step_ub = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof step, &step, 0);
    GPU_BeginPass(device_, &target);
    const float black[4] = {0, 0, 0, 0};
    GPU_Clear(device_, black, 0);
    GPU_SetPipeline(device_, p);
    GPU_SetVertexBuffer(device_, 0, quad_vertices_, 0);
    GPU_SetIndexBuffer(device_, quad_indices_);
    GPU_SetUniformBuffer(device_, 0, zero_ub);
    // 199,900 draws that add nothing, then 200 that add a step each: the list
    // is submitted after the 200,000th and the last 100 go into a new one.
    for (int i = 0; i < 200100; i++) {
        // Trace: 199,900 draws add 0, then 200 draws each add 1/255, so red ends at 200/255, which
        // is 200 in 8 bits. If the 100 draws on either side of the split were lost, it would read
        // 100.
        if (i == 199900) GPU_SetUniformBuffer(device_, 0, step_ub);
        GPU_DrawIndexed(device_, 6, 1);
    }
    GPU_EndPass(device_);
    std::vector<uint8_t> px = Read(target, 1, 1, 1, 1);
    SCOPED_TRACE("every draw on both sides of the split counts");
    // Alpha stays 0 because the clear left it at 0 and the step adds none. The tolerance is 0, so
    // one missing or doubled draw fails.
    EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 200, 0, 0, 0, 0);
    GPU_DestroyBuffer(zero_ub);
    GPU_DestroyBuffer(step_ub);
    GPU_DestroyTexture(rt);
}

// Uploads take their staging memory from pages shared by all uploads; a
// copy that named the wrong page ended the process inside the runtime.
TEST_F(D3DBackend, TexturesFromPixelsUploadWithoutEndingTheDevice) {
    // One buffer of 64*64*4 bytes, each byte 200, feeds every upload below. The smaller uploads
    // read only part of it.
    std::vector<uint8_t> pixels(64 * 64 * 4, 200);
    GPUTexture* mipped = GPU_CreateTexture(device_, 64, 64, pixels.data(), GPU_FILTER_LINEAR);  // mip chain drawn
    GPUTexture* odd = GPU_CreateTextureEx(device_, 3, 5, pixels.data(), GPU_FILTER_POINT, 0);
    GPUTexture* dynamic = GPU_CreateDynamicTexture(device_, 16, 16, 1, nullptr, GPU_FILTER_POINT);
    ASSERT_TRUE(mipped && odd && dynamic);
    // A partial update to a dynamic texture created without initial pixels. It is the third kind
    // of upload that takes staging memory.
    GPU_UpdateTexture(device_, dynamic, 3, 4, 5, 6, pixels.data(), 5);
    // The device still draws and reads back afterwards.
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    ASSERT_NE(rt, nullptr);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPU_BeginPass(device_, &target);
    const float color[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    GPU_Clear(device_, color, 0);
    GPU_EndPass(device_);
    // The magenta clear must come back exactly as 255, 0, 255, 255. A device ended during the
    // uploads fails here even if the uploads themselves returned normally.
    EXPECT_RGBA_NEAR(PixelAt(Read(target, 1, 1, 1, 1), 1, 0, 0), 255, 0, 255, 255, 0);
    // Destroys in the reverse order of creation.
    for (GPUTexture* t : {rt, dynamic, odd, mipped}) GPU_DestroyTexture(t);
}

TEST_F(D3DBackend, MoreSamplerCombinationsThanTablesReuseTheHeap) {
    if (api_ != GPU_API_D3D12) GTEST_SKIP() << "sampler tables are the Direct3D 12 back end's";
    // Eight texture registers, each point- or linear-sampled: every draw
    // below asks for another combination, 140 in all (128 tables fit).
    const char* src = R"(
Texture2D t0 : register(t0); Texture2D t1 : register(t1); Texture2D t2 : register(t2); Texture2D t3 : register(t3);
Texture2D t4 : register(t4); Texture2D t5 : register(t5); Texture2D t6 : register(t6); Texture2D t7 : register(t7);
SamplerState s0 : register(s0); SamplerState s1 : register(s1); SamplerState s2 : register(s2);
SamplerState s3 : register(s3); SamplerState s4 : register(s4); SamplerState s5 : register(s5);
SamplerState s6 : register(s6); SamplerState s7 : register(s7);
float4 vs(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * 2 - 1, 0.5, 1);
}
float4 ps(float4 p : SV_Position) : SV_Target {
    float2 uv = float2(0.5, 0.5);
    return (t0.Sample(s0, uv) + t1.Sample(s1, uv) + t2.Sample(s2, uv) + t3.Sample(s3, uv) +
            t4.Sample(s4, uv) + t5.Sample(s5, uv) + t6.Sample(s6, uv) + t7.Sample(s7, uv)) * 0.125;
}
)";
    GPUPipelineDesc desc = {};
    desc.source = src;
    desc.vertex_entry = "vs";
    desc.pixel_entry = "ps";
    char error[512] = {};
    GPUPipeline* p = GPU_CreatePipeline(device_, &desc, error, sizeof error);
    ASSERT_NE(p, nullptr) << error;
    pipelines_.push_back(p);
    GPUTexture* source = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    ASSERT_TRUE(source && rt);
    GPURenderTarget source_target = GPU_RenderTextureTarget(source);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPU_BeginPass(device_, &source_target);
    const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    GPU_Clear(device_, color, 0);
    GPU_EndPass(device_);
    std::vector<uint8_t> filled = Read(source_target, 2, 2, 1, 1);
    // The fill is checked first, so a later mismatch points at the sampling and not at the source
    // texture.
    EXPECT_RGBA_NEAR(PixelAt(filled, 1, 0, 0), 0, 128, 255, 255, 1);
    // Bit `slot` of the counter picks point or linear sampling for that slot. Every counter below
    // 256 has a distinct low byte, so each draw asks for a new combination, and the last 12 come
    // after the tables run out.
    for (int combination = 0; combination < 140; combination++) {
        GPU_BeginPass(device_, &target);
        const float black[4] = {0, 0, 0, 0};
        GPU_Clear(device_, black, 0);
        GPU_SetPipeline(device_, p);
        for (int slot = 0; slot < 8; slot++)
            GPU_SetTargetTexture(device_, slot, &source_target, (combination >> slot) & 1);
        GPU_Draw(device_, 3);
        GPU_EndPass(device_);
        // Reads back after combinations 19, 39 and so on up to 139, seven in all, and only where
        // texture reads work. Every sample of the uniform fill is the same color, so the average
        // of eight is that color again.
        if ((combination % 20 == 19 || combination == 139) && limits_.no_texture_reads.empty()) {
            std::vector<uint8_t> px = Read(target, 2, 2, 1, 1);
            SCOPED_TRACE(combination);
            EXPECT_RGBA_NEAR(PixelAt(px, 1, 0, 0), 0, 128, 255, 255, 1);
        }
    }
    GPU_DestroyTexture(rt);
    GPU_DestroyTexture(source);
    // All 140 draws ran; only what they drew cannot be told apart.
    SKIP_WITHOUT_TEXTURE_READS();
}

// Run by the ctest entry that disables d3d12.dll (WINEDLLOVERRIDES=d3d12=).
TEST(D3D12Missing, CreationNamesTheRuntimeAndTheChainMovesOn) {
    // Only the run that disables d3d12.dll sets this variable; in any other run the test skips.
    if (!getenv("KST_TEST_D3D12_DISABLED")) GTEST_SKIP() << "runs only with d3d12.dll disabled (gpu_d3d12_missing)";
    SDL_Window* window = GpuTestPlatform_CreateWindow(32, 32);
    ASSERT_NE(window, nullptr);
    char error[512] = {};
    // Calling the Direct3D 12 back end directly must fail and fill the buffer with exactly this
    // message.
    EXPECT_EQ(gpu_backend_D12.CreateDevice(window, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "d3d12.dll yok (Windows 10 ve sonrasi gerekli).");
    // With Direct3D 12 first and Direct3D 11 second, GPU_CreateDevice has to pass over the failing
    // first entry and come up on Direct3D 11.
    const int chain[2] = {GPU_API_D3D12, GPU_API_D3D11};
    GPU_SetAPIs(chain, 2);
    GPUDevice* device = GPU_CreateDevice(window, error, sizeof error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_EQ(GPU_ActiveAPI(), GPU_API_D3D11);
    GPU_DestroyDevice(device);
    GpuTestPlatform_DestroyWindow(window);
}

}  // namespace
