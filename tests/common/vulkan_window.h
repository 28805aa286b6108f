#pragma once
// A small SDL window with a Vulkan device on it, for suites that run on the
// suite's X server (the validation layer follows KST_GPU_DEBUG).
#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "gpu/gpu.h"
#include "tests/common/vulkan_device.h"

struct TestVulkanWindow {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    std::string error;

    // 1 when both exist; else `error` says what failed.
    int Open(const char* title) { return Test_OpenVulkanDevice(title, &window, &device, &error); }
    void Close() {
        if (device) GPU_DestroyDevice(device);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        device = nullptr;
        window = nullptr;
    }
};
