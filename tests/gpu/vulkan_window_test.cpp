// A window made for Vulkan gets its surface through the platform layer; the
// fixture's plain window takes the native X11 path.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"

// Makes a 32x32 window flagged for Vulkan on the X11 video driver, with the back end's debug
// validation switched on, and allows only the Vulkan API for device creation. Each of three frames
// clears the back buffer. On the last frame the corner pixel (31,31) is read back inside the pass.
// Green 0.5 in an 8-bit channel is 127.5, so the check accepts 127 to 129; red 0 and blue 255 must
// be exact.
TEST(VulkanWindow, VulkanFlaggedWindowPresentsAndReadsBack) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("KST_GPU_DEBUG", "1", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("vk", 0, 0, 32, 32, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    // The process-wide validation total is taken before the device exists, so messages raised
    // while it is created or destroyed are caught as well. The per-device count checked after the
    // frames does not cover those.
    const int validation_at_start = VKN_ValidationMessageTotal();
    GPUDevice* device = GPU_CreateDevice(window, error, sizeof error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_EQ(GPU_ActiveAPI(), GPU_API_VULKAN);
    for (int frame = 0; frame < 3; frame++) {
        GPU_WaitFrame(device);
        GPURenderTarget bb = GPU_BackBuffer(device);
        ASSERT_EQ(bb.width, 32);
        GPU_BeginPass(device, &bb);
        const float color[4] = {0.0f, 0.5f, 1.0f, 1.0f};
        GPU_Clear(device, color, 1);
        if (frame == 2) {
            uint8_t px[4] = {};
            EXPECT_EQ(GPU_ReadPixels(device, &bb, 31, 31, 1, 1, px), 1);
            EXPECT_NEAR(px[0], 0, 0);
            EXPECT_NEAR(px[1], 128, 1);
            EXPECT_NEAR(px[2], 255, 0);
        }
        GPU_EndPass(device);
        // Frame 1 presents with interval 1, and frames 0 and 2 present with 0. The interval
        // changes twice, so the read-back on frame 2 runs on a rebuilt swap chain.
        GPU_Present(device, frame == 1 ? 1 : 0);  // a change of interval rebuilds the swap chain
    }
    EXPECT_EQ(VKN_ValidationActive(device), 1);
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    GPU_DestroyDevice(device);
    EXPECT_EQ(VKN_ValidationMessageTotal(), validation_at_start) << "from creation to destruction";
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
