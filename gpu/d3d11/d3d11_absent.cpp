// Direct3D 11 exists only on Windows. The entry stays in the table so the
// back-end ids, the player settings and the fallback chain keep their
// meaning: device creation fails with a reason and the chain moves on.

#include <cstdio>

#include "gpu/gpu_backend.h"

static GPUDevice* D11_CreateDevice(SDL_Window* window, char* error, int error_size) {
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "Direct3D 11 bu platformda yok");
    return nullptr;
}

const GPUBackend gpu_backend_D11 = GPU_UNSUPPORTED_BACKEND("D11", D11_CreateDevice);
