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
#include "tests/common/vulkan_device.h"

namespace fs = std::filesystem;

TEST(RenderGpu, MeshBuffersAndTheRendererOnADevice) {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(Test_CreateVulkanDevice("render", &window, &device));

    // The process id in the folder name keeps test processes running at the same time from
    // sharing, or deleting, each other's folder.
    fs::path root = fs::temp_directory_path() / ("kst_render_gpu_" + std::to_string(getpid()));
    fs::create_directories(root);
    static App app;
    ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
    // The folder is empty, so meshes 1 to 6 exist once Asset_Init returns. Each vertex takes 32
    // bytes, matching a position, a normal and a texture coordinate of eight four-byte values as
    // in tri below, and each index is a four-byte uint32_t.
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
    // A created mesh takes the next id after the six built in, so the first one is 7.
    int32_t made = Mesh_Create(&app, tri, 3, indices, 3);
    ASSERT_EQ(made, 7);
    int32_t count = 0;
    // Null buffer outputs are accepted and only the index count is written. Id 8 was never made,
    // so the lookup returns 0.
    EXPECT_EQ(Mesh_GPU(&app, made, nullptr, nullptr, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Mesh_GPU(&app, 8, nullptr, nullptr, &count), 0);

    ASSERT_EQ(Render_Init(&app, device), 1);
    EXPECT_EQ(app.renderer->device, device);
    // Three empty frames run the renderer's per-frame path on the device with nothing to draw.
    for (int frame = 0; frame < 3; frame++) Render_EndFrame(&app);
    Render_Shutdown(&app);
    Asset_Shutdown(&app);
    // Counted after both shutdowns but before the device goes, so messages raised while freeing
    // meshes and renderer resources are included.
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    GPU_DestroyDevice(device);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(root);
}
