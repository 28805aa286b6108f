// The asset database with a GPU device: textures live on the device, are
// replaced in place or recreated on a size change, and go away at shutdown,
// all without a validation message.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "tests/common/vulkan_device.h"

namespace fs = std::filesystem;

// Writes an uncompressed 24-bit BMP, which stb_image reads like any image.
static void WriteBmp(const fs::path& path, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    const int row = (width * 3 + 3) & ~3;
    const uint32_t data_size = uint32_t(row * height), file_size = 54 + data_size;
    std::vector<uint8_t> bytes(file_size, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, file_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = 24;
    put32(34, data_size);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &bytes[54 + size_t(y) * size_t(row) + size_t(x) * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(AssetUpload, TexturesLiveOnTheDevice) {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(Test_CreateVulkanDevice("assets", &window, &device));

    fs::path root = fs::temp_directory_path() / ("kst_assets_gpu_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Assets");
    WriteBmp(root / "Assets" / "red.bmp", 4, 4, 255, 0, 0);

    static App app;
    ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
    EXPECT_NE(Texture_GPU(&app, 1), nullptr);  // the white square is on the device too

    uint32_t red = Texture_Load(&app, "Assets/red.bmp");
    ASSERT_NE(red, 0u);
    EXPECT_NE(Texture_GPU(&app, red), nullptr);
    EXPECT_EQ(Texture_IsResident(&app, red), 1);
    int width = 0, height = 0;
    ASSERT_EQ(Texture_Size(&app, red, &width, &height), 1);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);

    // Runtime textures take new pixels: same size in place, another size as a
    // new device texture. File-backed ones refuse.
    std::vector<uint8_t> green(4 * 4 * 4, 0);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    EXPECT_EQ(Texture_SetPixels(&app, red, 4, 4, green.data()), 0);
    uint32_t runtime = Texture_Create(&app, 4, 4, green.data(), 0);
    ASSERT_NE(runtime, 0u);
    EXPECT_NE(Texture_GPU(&app, runtime), nullptr);
    int32_t revision = Texture_Revision(&app, runtime);
    EXPECT_EQ(Texture_SetPixels(&app, runtime, 4, 4, green.data()), 1);
    EXPECT_EQ(Texture_Revision(&app, runtime), revision + 1);
    std::vector<uint8_t> wide(8 * 2 * 4, 255);
    EXPECT_EQ(Texture_SetPixels(&app, runtime, 8, 2, wide.data()), 1);
    EXPECT_NE(Texture_GPU(&app, runtime), nullptr);
    ASSERT_EQ(Texture_Size(&app, runtime, &width, &height), 1);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);

    Asset_Shutdown(&app);
    EXPECT_EQ(app.assets, nullptr);
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    GPU_DestroyDevice(device);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fs::remove_all(root);
}
