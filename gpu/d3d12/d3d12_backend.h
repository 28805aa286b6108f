#pragma once
// Direct3D 12 beyond the operation table.

#include <windows.h>

#include "gpu/gpu_backend.h"

// A device without a window or swap chain (its back-buffer record is all
// null): it draws into render textures only. For the tests, where the
// system cannot give a Direct3D 12 swap chain. Null with the reason.
GPUDevice* D12_CreateDeviceWithoutWindow(char* error, int error_size);
