// The GPU side of textures. Every call is guarded so that the database works
// without a device: textures then stay CPU-side (size and sprites only).

#include "assets/asset_database_record.h"
#include "gpu/gpu.h"

GPUTexture* AssetGpu_Create(GPUDevice* device, int width, int height, const void* rgba, int filter, int mipmaps) {
    if (!device || !rgba) return nullptr;
    return GPU_CreateTextureEx(device, width, height, rgba, GPUFilter(filter == 1 ? 1 : 0), mipmaps ? 1 : 0);
}

int AssetGpu_Replace(GPUDevice* device, GPUTexture* texture, const void* rgba) {
    if (!device || !texture || !rgba) return 0;
    return GPU_ReplaceTexture(device, texture, rgba);
}

void AssetGpu_Destroy(GPUTexture* texture) {
    if (texture) GPU_DestroyTexture(texture);
}
