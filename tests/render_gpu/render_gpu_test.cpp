// With a GPU device the meshes live on it and the renderer starts on it, all
// without a validation message.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/render.h"
#include "render/renderer.h"

namespace fs = std::filesystem;

TEST(RenderGpu, MeshBuffersAndTheRendererOnADevice) {
    // Keep the driver and layer loaded so their process-lifetime allocations
    // stay attributable to them at exit.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("render", 0, 0, 32, 32, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    GPUDevice* device = GPU_CreateDevice(window, error, sizeof error);
    ASSERT_NE(device, nullptr) << error;

    fs::path root = fs::temp_directory_path() / ("kst_render_gpu_" + std::to_string(getpid()));
    fs::create_directories(root);
    static App app;
    ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
    for (int32_t id = 1; id <= 6; id++) {
        GPUBuffer* vertices = nullptr;
        GPUBuffer* indices = nullptr;
        int32_t index_count = 0;
        ASSERT_EQ(Mesh_GPU(&app, id, &vertices, &indices, &index_count), 1) << id;
        const Mesh* mesh = Mesh_Get(&app, id);
        EXPECT_EQ(GPU_BufferSize(vertices), int64_t(mesh->vertex_count) * 32);
        EXPECT_EQ(GPU_BufferSize(indices), int64_t(mesh->index_count) * 4);
        EXPECT_EQ(index_count, mesh->index_count);
    }
    const MeshVertex tri[3] = {{{0, 0, 0}, {0, 0, -1}, {0, 0}}, {{0, 1, 0}, {0, 0, -1}, {0, 1}},
                               {{1, 0, 0}, {0, 0, -1}, {1, 0}}};
    const uint32_t indices[3] = {0, 1, 2};
    int32_t made = Mesh_Create(&app, tri, 3, indices, 3);
    ASSERT_EQ(made, 7);
    int32_t count = 0;
    EXPECT_EQ(Mesh_GPU(&app, made, nullptr, nullptr, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Mesh_GPU(&app, 8, nullptr, nullptr, &count), 0);

    ASSERT_EQ(Render_Init(&app, device), 1);
    EXPECT_EQ(app.renderer->device, device);
    for (int frame = 0; frame < 3; frame++) Render_EndFrame(&app);
    Render_Shutdown(&app);
    Asset_Shutdown(&app);
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    GPU_DestroyDevice(device);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(root);
}
