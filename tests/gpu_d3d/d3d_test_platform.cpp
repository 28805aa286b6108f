// The GPU tests' platform half in the Windows build: a plain Win32 window and
// the Direct3D back end named by KST_GPU_API. Neither back end has a
// validation layer under Wine.

#include <windows.h>

#include <cstdlib>

#include "core/platform/win32/win32_window.h"
#include "tests/gpu/gpu_test_util.h"

int GpuTestPlatform_Setup() {
    const char* name = getenv("KST_GPU_API");
    int api = name && *name ? GPU_APIFromName(name) : GPU_API_D3D11;
    return api == GPU_API_D3D12 ? GPU_API_D3D12 : GPU_API_D3D11;
}

SDL_Window* GpuTestPlatform_CreateWindow(int width, int height) {
    SDL_Window* window = KST_Win32CreateWindow(L"gpu test", width, height);
    if (!window) ADD_FAILURE() << "CreateWindowExW failed: " << GetLastError();
    return window;
}

void GpuTestPlatform_DestroyWindow(SDL_Window* window) { KST_Win32DestroyWindow(window); }

void GpuTestPlatform_ResizeWindow(SDL_Window* window, int width, int height, int* out_width, int* out_height) {
    KST_Win32SetWindowSize(window, width, height);
    KST_Win32GetWindowSize(window, out_width, out_height);
}

void GpuTestPlatform_Sleep(int ms) { Sleep((DWORD)ms); }

int GpuTestPlatform_ValidationMessages(GPUDevice*) { return -1; }
