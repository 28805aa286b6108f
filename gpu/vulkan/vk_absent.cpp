// The Windows build has no Vulkan back end (the engine's HLSL-to-SPIR-V
// compiler is not built there); the entry keeps the back-end ids and the
// fallback chain meaningful.

#include <cstdio>

#include "gpu/gpu_backend.h"

static GPUDevice* VKN_CreateDevice(SDL_Window* window, char* error, int error_size) {
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "Vulkan bu derlemede yok");
    return nullptr;
}

const GPUBackend gpu_backend_VKN = GPU_UNSUPPORTED_BACKEND("VKN", VKN_CreateDevice);
