#pragma once
// A Vulkan device on a small window of the suite's X server, for suites that
// draw for real. The driver and the validation layer stay loaded so their
// process-lifetime allocations stay attributable to them at exit.

#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include "gpu/gpu.h"

// Fills *window and *device; a failure is reported and leaves them null.
inline void Test_CreateVulkanDevice(const char* title, SDL_Window** window, GPUDevice** device) {
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    *window = SDL_CreateWindow(title, 0, 0, 32, 32, 0);
    ASSERT_NE(*window, nullptr) << SDL_GetError();
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char error[512] = {};
    *device = GPU_CreateDevice(*window, error, sizeof error);
    ASSERT_NE(*device, nullptr) << error;
}
