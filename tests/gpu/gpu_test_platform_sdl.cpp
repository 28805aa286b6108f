// The GPU tests' platform half on Linux: an SDL window on the suite's X
// server and the Vulkan back end with its validation layer on.

#include <dlfcn.h>

#include <cstdlib>

#include <SDL2/SDL.h>

#include "gpu/vulkan/vk_diagnostics.h"
#include "tests/gpu/gpu_test_util.h"

int GpuTestPlatform_Setup() {
    // A real X window (the suite runs under xvfb-run) and validation on, so
    // that any validation message fails the test.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("KST_GPU_DEBUG", "1", 1);
    // The loader unloads the driver and the layer with the instance; kept
    // loaded, their process-lifetime allocations stay attributable to them
    // (and so to the leak suppressions) at exit.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    dlopen("libVkLayer_khronos_validation.so", RTLD_NOW | RTLD_NODELETE);
    return GPU_API_VULKAN;
}

SDL_Window* GpuTestPlatform_CreateWindow(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow("gpu test", 0, 0, width, height, 0);
    if (!window) ADD_FAILURE() << SDL_GetError();
    return window;
}

GPUDevice* GpuTestPlatform_CreateDevice(SDL_Window* window, int api, GpuTestLimits*, char* error, int error_size) {
    GPU_SetAPIs(&api, 1);
    return GPU_CreateDevice(window, error, error_size);
}

void GpuTestPlatform_DestroyWindow(SDL_Window* window) {
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GpuTestPlatform_ResizeWindow(SDL_Window* window, int width, int height, int* out_width, int* out_height) {
    SDL_SetWindowSize(window, width, height);
    SDL_PumpEvents();
    SDL_GetWindowSizeInPixels(window, out_width, out_height);
}

void GpuTestPlatform_Sleep(int ms) { SDL_Delay((Uint32)ms); }

int GpuTestPlatform_ValidationMessages(GPUDevice* device) {
    EXPECT_EQ(VKN_ValidationActive(device), 1) << "the validation layer must be installed and on";
    return VKN_ValidationMessageCount(device);
}

int GpuTestPlatform_ValidationTotal() { return VKN_ValidationMessageTotal(); }
