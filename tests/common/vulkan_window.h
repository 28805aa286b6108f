#pragma once
// A small SDL window with a Vulkan device on it, for suites that run on the
// suite's X server (the validation layer follows KST_GPU_DEBUG).
#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "gpu/gpu.h"

struct TestVulkanWindow {
    SDL_Window* window = nullptr;
    GPUDevice* device = nullptr;
    std::string error;

    // 1 when both exist; else `error` says what failed.
    int Open(const char* title) {
        // Keep the driver and layer loaded so their process-lifetime
        // allocations stay attributable to them at exit.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return error = SDL_GetError(), 0;
        window = SDL_CreateWindow(title, 0, 0, 32, 32, 0);
        if (!window) return error = SDL_GetError(), 0;
        int vulkan = GPU_API_VULKAN;
        GPU_SetAPIs(&vulkan, 1);
        char text[512] = {};
        device = GPU_CreateDevice(window, text, sizeof text);
        if (!device) return error = text, 0;
        return 1;
    }
    void Close() {
        if (device) GPU_DestroyDevice(device);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        device = nullptr;
        window = nullptr;
    }
};
