/*
 * Maps back-end names to ids and ids to display names, and answers the device calls with one
 * static record and calls that do nothing; GPU_SetAPIs ignores its list and GPU_ActiveAPI reports
 * GPU_API_AUTO.
 */
#include "gpu/gpu.h"
#include <cstring>
// Exact, case-sensitive match; null or any other name gives -1.
int GPU_APIFromName(const char* name) {
    if (!name) return -1;
    if (!strcmp(name, "auto")) return GPU_API_AUTO;
    if (!strcmp(name, "d3d11")) return GPU_API_D3D11;
    if (!strcmp(name, "d3d12")) return GPU_API_D3D12;
    if (!strcmp(name, "vulkan")) return GPU_API_VULKAN;
    return -1;
}
const char* GPU_APIName(int api) {
    switch (api) {
        case GPU_API_D3D11: return "Direct3D 11";
        case GPU_API_D3D12: return "Direct3D 12";
        case GPU_API_VULKAN: return "Vulkan";
        default: return "Yok";
    }
}
void GPU_SetAPIs(const int*, int) {}
int GPU_ActiveAPI(void) { return 0; }
struct GPUDevice {
    int unused;
};
static GPUDevice g_placeholder_device;
// Every call returns the same static record, so creation never fails and the error buffer is never
// written.
GPUDevice* GPU_CreateDevice(SDL_Window*, char*, int) { return &g_placeholder_device; }
void GPU_DestroyDevice(GPUDevice*) {}
void GPU_WaitFrame(GPUDevice*) {}
GPURenderTarget GPU_BackBuffer(GPUDevice*) { return GPURenderTarget{}; }
void GPU_Present(GPUDevice*, int) {}
