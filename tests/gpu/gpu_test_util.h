#pragma once
// A small window with a device for the GPU tests, and the quad and shader
// helpers they share. The same tests run on Vulkan here and, in the Windows
// build under Wine, on each Direct3D back end (KST_GPU_API picks it). Where
// the back end has a validation layer (Vulkan), it is on and every test ends
// by checking that it said nothing; the suite checks it from before the device
// is made to after it is gone.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"

constexpr int kWindowSide = 64;

struct Rgba {
    int r, g, b, a;
};

inline Rgba PixelAt(const std::vector<uint8_t>& px, int width, int x, int y) {
    const uint8_t* p = &px[(size_t)(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

#define EXPECT_RGBA_NEAR(pixel, R, G, B, A, tol)                 \
    do {                                                         \
        Rgba p_ = (pixel);                                       \
        EXPECT_NEAR(p_.r, (R), (tol)) << "red";                  \
        EXPECT_NEAR(p_.g, (G), (tol)) << "green";                \
        EXPECT_NEAR(p_.b, (B), (tol)) << "blue";                 \
        EXPECT_NEAR(p_.a, (A), (tol)) << "alpha";                \
    } while (0)

// Position (clip space) and uv per vertex.
struct QuadVertex {
    float x, y, u, v;
};

// Constant buffer b0 of the shared shader: a tint, a quad offset and scale,
// and the depth the quad is drawn at.
struct QuadParams {
    float tint[4];
    float offset[2];
    float scale[2];
    float depth;
    float pad[3];
};

extern const char* const kQuadShader;

// The platform half of the fixture: an SDL window on Linux
// (gpu_test_platform_sdl.cpp), a plain Win32 window in the Windows build.
// The back end the suite runs on; prepares the process for it.
int GpuTestPlatform_Setup();
SDL_Window* GpuTestPlatform_CreateWindow(int width, int height);
// What the platform cannot carry for a back end, each with the reason (empty
// when it can): the tests that need it report themselves skipped.
struct GpuTestLimits {
    std::string no_back_buffer;      // a device without a swap chain is used
    std::string no_texture_reads;    // shaders reading textures
};
// The suite's device on the window, and what the platform cannot carry.
GPUDevice* GpuTestPlatform_CreateDevice(SDL_Window* window, int api, GpuTestLimits* limits, char* error,
                                        int error_size);
void GpuTestPlatform_DestroyWindow(SDL_Window* window);
// Asks for a new size and lets pending window events through; the window's
// pixel size afterwards.
void GpuTestPlatform_ResizeWindow(SDL_Window* window, int width, int height, int* out_width, int* out_height);
void GpuTestPlatform_Sleep(int ms);
// Messages the back end's validation layer reported so far; -1 without one.
int GpuTestPlatform_ValidationMessages(GPUDevice* device);
// Validation messages of the whole process so far, whatever device said them.
int GpuTestPlatform_ValidationTotal();

// Skips a test that needs what the platform cannot carry, naming the reason.
#define SKIP_UNLESS_CARRIED(reason)                     \
    do {                                                \
        if (!(reason).empty()) GTEST_SKIP() << (reason); \
    } while (0)
#define SKIP_WITHOUT_BACK_BUFFER() SKIP_UNLESS_CARRIED(limits_.no_back_buffer)
#define SKIP_WITHOUT_TEXTURE_READS() SKIP_UNLESS_CARRIED(limits_.no_texture_reads)

class GpuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Pipeline of the shared shader with the quad vertex layout.
    GPUPipeline* QuadPipeline(const char* pixel_entry, GPUPipelineDesc overrides = {});
    // Binds the unit quad, the params and draws it.
    void DrawQuad(GPUPipeline* pipeline, const QuadParams& params);
    QuadParams Params(float r, float g, float b, float a, float ox = 0, float oy = 0, float sx = 1, float sy = 1,
                      float depth = 0.5f);
    std::vector<uint8_t> Read(const GPURenderTarget& target, int x, int y, int w, int h);

    static SDL_Window* window_;
    static GPUDevice* device_;
    static int validation_at_start_;
    static int api_;
    static GpuTestLimits limits_;
    GPUBuffer* quad_vertices_ = nullptr;
    GPUBuffer* quad_indices_ = nullptr;
    GPUBuffer* params_ = nullptr;
    std::vector<GPUPipeline*> pipelines_;
    int validation_before_ = 0;
};
