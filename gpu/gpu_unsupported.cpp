// Failure-value operations shared by the tables of back ends this platform lacks.

#include "gpu/gpu_backend.h"

namespace gpu_unsupported {
// Returns null, the failure value, so a table built by GPU_UNSUPPORTED_BACKEND never hands out a
// shared device and can fail only through its own CreateDevice.
GPUDevice* CreateDeviceShared(void*, void*) { return nullptr; }
// No window flags are asked for on behalf of an absent back end.
uint64_t WindowFlags() { return 0; }
void DestroyDevice(GPUDevice*) {}
void ResizeBackBuffer(GPUDevice*, int, int) {}
// Value-initialised, so both pointers and the view are null and both sizes 0: the all-null record
// that names no target.
GPURenderTarget BackBuffer(GPUDevice*) { return GPURenderTarget{}; }
void Present(GPUDevice*, int) {}
void WaitFrame(GPUDevice*) {}
void TimerBegin(GPUDevice*) {}
void TimerEnd(GPUDevice*, uint64_t) {}
// 0 means no timing result; out_tag and out_ms keep whatever the caller put in them.
int TimerPoll(GPUDevice*, uint64_t*, float*) { return 0; }
GPUBuffer* CreateBuffer(GPUDevice*, int, int64_t, const void*, int) { return nullptr; }
void DestroyBuffer(GPUBuffer*) {}
// A buffer that was never made reports size 0.
int64_t BufferSize(GPUBuffer*) { return 0; }
void* MapBuffer(GPUDevice*, GPUBuffer*) { return nullptr; }
void UnmapBuffer(GPUDevice*, GPUBuffer*) {}
GPUTexture* CreateTexture(GPUDevice*, int, int, const void*, GPUFilter) { return nullptr; }
GPUTexture* CreateTextureEx(GPUDevice*, int, int, const void*, GPUFilter, int) { return nullptr; }
GPUTexture* CreateDynamicTexture(GPUDevice*, int, int, int, const void*, GPUFilter) { return nullptr; }
void UpdateTexture(GPUDevice*, GPUTexture*, int, int, int, int, const void*, int) {}
int ReplaceTexture(GPUDevice*, GPUTexture*, const void*) { return 0; }
void DestroyTexture(GPUTexture*) {}
void* TextureNative(GPUTexture*) { return nullptr; }
GPUTexture* CreateRenderTexture(GPUDevice*, int, int) { return nullptr; }
GPUTexture* CreateRenderTextureEx(GPUDevice*, int, int, int, int) { return nullptr; }
GPUTexture* CreateRenderTextureFormat(GPUDevice*, int, int, int) { return nullptr; }
GPURenderTarget RenderTextureTarget(GPUTexture*) { return GPURenderTarget{}; }
// Returns 0 without writing out_width or out_height, so callers must not read them after this
// failure.
int TextureSize(GPUTexture*, int*, int*) { return 0; }
GPUPipeline* CreatePipeline(GPUDevice*, const GPUPipelineDesc*, char*, int) { return nullptr; }
// Reports failure without writing the error buffer, which keeps whatever the caller put there.
int CompileCheck(GPUDevice*, const char*, const char*, const char*, char*, int) { return 0; }
void DestroyPipeline(GPUPipeline*) {}
void BeginPass(GPUDevice*, const GPURenderTarget*) {}
void SetViewport(GPUDevice*, float, float, float, float) {}
void Clear(GPUDevice*, const float*, int) {}
void SetPipeline(GPUDevice*, GPUPipeline*) {}
void SetStencilRef(GPUDevice*, uint32_t) {}
void SetVertexBuffer(GPUDevice*, int, GPUBuffer*, uint32_t) {}
void SetIndexBuffer(GPUDevice*, GPUBuffer*) {}
void SetUniformBuffer(GPUDevice*, int, GPUBuffer*) {}
void SetTexture(GPUDevice*, int, GPUTexture*) {}
void SetTextureWrap(GPUDevice*, int, GPUTexture*) {}
void SetDepthTexture(GPUDevice*, int, GPUTexture*) {}
void DrawIndexed(GPUDevice*, uint32_t, uint32_t) {}
void Draw(GPUDevice*, uint32_t) {}
void SetTargetTexture(GPUDevice*, int, const GPURenderTarget*, int) {}
void EndPass(GPUDevice*) {}
// Returns 0 with out_rgba left untouched; nothing is read.
int ReadPixels(GPUDevice*, const GPURenderTarget*, int, int, int, int, void*) { return 0; }
}  // namespace gpu_unsupported
