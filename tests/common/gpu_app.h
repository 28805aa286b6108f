#pragma once
// An engine context (assets in a scratch folder, world, renderer) on a real
// Vulkan device of the suite's X server, opened once per suite. Closing it
// expects that the validation layer reported nothing over the whole suite.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "tests/common/vulkan_device.h"
#include "world/world.h"

struct Test_GpuApp {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    App* app = nullptr;
    std::filesystem::path root;
};

// Leaves app null when the device or a subsystem cannot be had (reported).
inline void Test_OpenGpuApp(const char* name, Test_GpuApp* g) {
    Test_CreateVulkanDevice(name, &g->window, &g->device);
    if (!g->device) return;
    g->root = std::filesystem::temp_directory_path() / ("kst_" + std::string(name) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(g->root);
    g->app = new App();
    ASSERT_EQ(Asset_Init(g->app, g->root.c_str(), g->device), 1);
    ASSERT_EQ(World_Init(g->app), 1);
    ASSERT_EQ(Render_Init(g->app, g->device), 1);
}

inline void Test_CloseGpuApp(Test_GpuApp* g) {
    if (g->app) {
        Render_Shutdown(g->app);
        World_Clear(g->app);
        World_Shutdown(g->app);
        Asset_Shutdown(g->app);
        delete g->app;
        g->app = nullptr;
    }
    if (g->device) {
        EXPECT_EQ(VKN_ValidationMessageCount(g->device), 0);
        GPU_DestroyDevice(g->device);
        g->device = nullptr;
    }
    if (g->window) SDL_DestroyWindow(g->window);
    g->window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!g->root.empty()) std::filesystem::remove_all(g->root);
}

// A suite fixture on one shared GPU app: derive as
// `class Name : public Test_GpuSuite<Name>` with a `static constexpr const
// char* kSuite` (public) naming the window and scratch folder.
template <class Suite>
class Test_GpuSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Test_OpenGpuApp(Suite::kSuite, &gpu_);
        device_ = gpu_.device;
        app_ = gpu_.app;
    }
    static void TearDownTestSuite() {
        Test_CloseGpuApp(&gpu_);
        device_ = nullptr;
        app_ = nullptr;
    }
    static inline Test_GpuApp gpu_;
    static inline GPUDevice* device_ = nullptr;
    static inline App* app_ = nullptr;
};

// A size x size render texture for one test, and the validation layer's
// message count so far.
inline void Test_OpenTarget(GPUDevice* device, int size, GPUTexture** texture, GPURenderTarget* target,
                            int* messages_before) {
    *texture = GPU_CreateRenderTextureEx(device, size, size, 0, 1);
    ASSERT_NE(*texture, nullptr);
    *target = GPU_RenderTextureTarget(*texture);
    *messages_before = VKN_ValidationMessageCount(device);
}

// Expects that the validation layer said nothing since the target opened;
// frees its texture.
inline void Test_CloseTarget(GPUDevice* device, GPUTexture* texture, int messages_before) {
    EXPECT_EQ(VKN_ValidationMessageCount(device), messages_before);
    GPU_DestroyTexture(texture);
}

// One pixel of an RGBA8 read-back.
struct Test_Rgba {
    int r, g, b, a;
};

// The pixel of a square `size` read-back at world (x, y) of a view seeing x,
// y in [-half, half]; points outside take the nearest edge pixel.
inline Test_Rgba Test_PixelAt(const std::vector<uint8_t>& pixels, int size, float half, float x, float y) {
    int px = int(std::floor(size / 2 + x * size / (2 * half)));
    int py = int(std::floor(size / 2 - y * size / (2 * half)));
    px = px < 0 ? 0 : (px >= size ? size - 1 : px);
    py = py < 0 ? 0 : (py >= size ? size - 1 : py);
    const uint8_t* p = &pixels[(size_t(py) * size_t(size) + size_t(px)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Reads a square `size` target back as RGBA8 rows; KST_DUMP_DIR=folder keeps
// the colour as "<test name>.ppm" there.
inline std::vector<uint8_t> Test_ReadTarget(GPUDevice* device, GPURenderTarget* target, int size) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 4);
    EXPECT_EQ(GPU_ReadPixels(device, target, 0, 0, size, size, pixels.data()), 1);
    if (const char* dump = getenv("KST_DUMP_DIR")) {
        std::string path =
            std::string(dump) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm";
        if (FILE* f = fopen(path.c_str(), "wb")) {
            fprintf(f, "P6 %d %d 255\n", size, size);
            for (size_t i = 0; i < pixels.size(); i += 4) fwrite(&pixels[i], 1, 3, f);
            fclose(f);
        }
    }
    return pixels;
}

// The view constants of a view for passes that draw outside the direct view
// pass: its view-projection, and white light.
inline ViewConstants Test_ViewConstants(const RenderView& v) {
    ViewConstants c{};
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += v.projection[k * 4 + row] * v.view[col * 4 + k];
            c.viewproj[col * 4 + row] = sum;
        }
    c.light_color[3] = 1.0f;
    return c;
}

inline void Test_WriteViewConstants(GPUDevice* device, Renderer* r, const ViewConstants& c) {
    void* mapped = GPU_MapBuffer(device, r->resources.view);
    ASSERT_NE(mapped, nullptr);
    memcpy(mapped, &c, sizeof c);
    GPU_UnmapBuffer(device, r->resources.view);
}
