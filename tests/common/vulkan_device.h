#pragma once
// A Vulkan device on a small window of the suite's X server, for suites that
// draw for real. The driver and the validation layer stay loaded so their
// process-lifetime allocations stay attributable to them at exit.

#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "gpu/gpu.h"

// Opens the window and the device: 1 when both exist, else 0 with *error
// saying what failed (what exists is left for the caller to close).
inline int Test_OpenVulkanDevice(const char* title, SDL_Window** window, GPUDevice** device, std::string* error) {
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    *window = nullptr;
    *device = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return *error = SDL_GetError(), 0;
    *window = SDL_CreateWindow(title, 0, 0, 32, 32, 0);
    if (!*window) return *error = SDL_GetError(), 0;
    int vulkan = GPU_API_VULKAN;
    GPU_SetAPIs(&vulkan, 1);
    char text[512] = {};
    *device = GPU_CreateDevice(*window, text, sizeof text);
    if (!*device) return *error = text, 0;
    return 1;
}

// Fills *window and *device; a failure is reported and leaves the device null.
inline void Test_CreateVulkanDevice(const char* title, SDL_Window** window, GPUDevice** device) {
    std::string error;
    ASSERT_EQ(Test_OpenVulkanDevice(title, window, device, &error), 1) << error;
}
