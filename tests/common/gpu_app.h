#pragma once
// An engine context (assets in a scratch folder, world, renderer) on a real
// Vulkan device of the suite's X server, opened once per suite. Closing it
// expects that the validation layer reported nothing over the whole suite.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/render.h"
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
