#pragma once
struct SDL_Window;
struct GPUDevice;

enum GPUAPI { GPU_API_AUTO = 0, GPU_API_D3D11 = 1, GPU_API_D3D12 = 2, GPU_API_VULKAN = 3 };

struct GPURenderTarget {
    void* handle;
    int width;
    int height;
};

// Back-end id for a name ("auto" 0, "d3d11" 1, "d3d12" 2, "vulkan" 3); -1 unknown.
int GPU_APIFromName(const char* name);
const char* GPU_APIName(int api);
void GPU_SetAPIs(const int* ids, int count);
int GPU_ActiveAPI(void);
GPUDevice* GPU_CreateDevice(SDL_Window* window, char* error, int error_size);
void GPU_DestroyDevice(GPUDevice* device);
void GPU_WaitFrame(GPUDevice* device);
GPURenderTarget GPU_BackBuffer(GPUDevice* device);
void GPU_Present(GPUDevice* device, int vsync_count);
