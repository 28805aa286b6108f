#pragma once
// The operation table each back end fills: slot 0 is the back end's short
// name, slots 1..47 the operations in the order of the GPU_ functions, then
// the loss query and the loss seam (a table may leave those two null).
// Only the GPU layer (front end and back ends) includes this header.

#include "gpu/gpu.h"

struct GPUBackend {
    const char* name;
    GPUDevice* (*CreateDevice)(SDL_Window* window, char* error, int error_size);
    GPUDevice* (*CreateDeviceShared)(void* native_device, void* native_context);
    uint64_t (*WindowFlags)();
    void (*DestroyDevice)(GPUDevice* device);
    void (*ResizeBackBuffer)(GPUDevice* device, int width, int height);
    GPURenderTarget (*BackBuffer)(GPUDevice* device);
    void (*Present)(GPUDevice* device, int sync_interval);
    void (*WaitFrame)(GPUDevice* device);
    void (*TimerBegin)(GPUDevice* device);
    void (*TimerEnd)(GPUDevice* device, uint64_t tag);
    int (*TimerPoll)(GPUDevice* device, uint64_t* out_tag, float* out_ms);
    GPUBuffer* (*CreateBuffer)(GPUDevice* device, int type, int64_t size, const void* data, int dynamic);
    void (*DestroyBuffer)(GPUBuffer* buffer);
    int64_t (*BufferSize)(GPUBuffer* buffer);
    void* (*MapBuffer)(GPUDevice* device, GPUBuffer* buffer);
    void (*UnmapBuffer)(GPUDevice* device, GPUBuffer* buffer);
    GPUTexture* (*CreateTexture)(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter);
    GPUTexture* (*CreateTextureEx)(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter,
                                   int mipmaps);
    GPUTexture* (*CreateDynamicTexture)(GPUDevice* device, int width, int height, int one_channel,
                                        const void* pixels, GPUFilter filter);
    void (*UpdateTexture)(GPUDevice* device, GPUTexture* texture, int x, int y, int width, int height,
                          const void* pixels, int row_pitch);
    int (*ReplaceTexture)(GPUDevice* device, GPUTexture* texture, const void* pixels);
    void (*DestroyTexture)(GPUTexture* texture);
    void* (*TextureNative)(GPUTexture* texture);
    GPUTexture* (*CreateRenderTexture)(GPUDevice* device, int width, int height);
    GPUTexture* (*CreateRenderTextureEx)(GPUDevice* device, int width, int height, int hdr, int depth);
    GPUTexture* (*CreateRenderTextureFormat)(GPUDevice* device, int width, int height, int format);
    GPURenderTarget (*RenderTextureTarget)(GPUTexture* texture);
    int (*TextureSize)(GPUTexture* texture, int* out_width, int* out_height);
    GPUPipeline* (*CreatePipeline)(GPUDevice* device, const GPUPipelineDesc* desc, char* error, int error_size);
    int (*CompileCheck)(GPUDevice* device, const char* source, const char* vertex_entry, const char* pixel_entry,
                        char* error, int error_size);
    void (*DestroyPipeline)(GPUPipeline* pipeline);
    void (*BeginPass)(GPUDevice* device, const GPURenderTarget* target);
    void (*SetViewport)(GPUDevice* device, float x, float y, float width, float height);
    void (*Clear)(GPUDevice* device, const float* color, int depth_stencil);
    void (*SetPipeline)(GPUDevice* device, GPUPipeline* pipeline);
    void (*SetStencilRef)(GPUDevice* device, uint32_t reference);
    void (*SetVertexBuffer)(GPUDevice* device, int slot, GPUBuffer* buffer, uint32_t offset);
    void (*SetIndexBuffer)(GPUDevice* device, GPUBuffer* buffer);
    void (*SetUniformBuffer)(GPUDevice* device, int slot, GPUBuffer* buffer);
    void (*SetTexture)(GPUDevice* device, int slot, GPUTexture* texture);
    void (*SetTextureWrap)(GPUDevice* device, int slot, GPUTexture* texture);
    void (*SetDepthTexture)(GPUDevice* device, int slot, GPUTexture* render_texture);
    void (*DrawIndexed)(GPUDevice* device, uint32_t index_count, uint32_t instance_count);
    void (*Draw)(GPUDevice* device, uint32_t vertex_count);
    void (*SetTargetTexture)(GPUDevice* device, int slot, const GPURenderTarget* target, int point);
    void (*EndPass)(GPUDevice* device);
    int (*ReadPixels)(GPUDevice* device, const GPURenderTarget* target, int x, int y, int width, int height,
                      void* out_rgba);
    int (*DeviceLost)(GPUDevice* device);
    // Marks the device lost as a failed wait does, message included.
    void (*LoseDevice)(GPUDevice* device);
};

static_assert(sizeof(GPUBackend) == 50 * sizeof(void*), "the operation table has 50 slots");

// The rule of a back end's wait for its GPU, asked after each step of
// GPU_WAIT_STEP_MS: a wait that reached its goal is done; one that failed
// otherwise than by time is a lost device; one whose progress counter moved
// during the step waits again. A counter that stood still is a lost device
// after GPU_STILL_LIMIT_HARDWARE such steps in a row on a hardware GPU, after
// GPU_STILL_LIMIT_SOFTWARE on a software rasteriser, which on a loaded
// machine can spend minutes on one heavy submission with nothing wrong.
enum GPUWaitOutcome { GPU_WAIT_REACHED, GPU_WAIT_TIMED_OUT, GPU_WAIT_FAILED };
enum GPUWaitVerdict { GPU_WAIT_DONE, GPU_WAIT_AGAIN, GPU_WAIT_LOST };
enum { GPU_WAIT_STEP_MS = 10000, GPU_STILL_LIMIT_HARDWARE = 1, GPU_STILL_LIMIT_SOFTWARE = 18 };
GPUWaitVerdict GPU_WaitVerdict(GPUWaitOutcome outcome, int moved, int still_steps, int software);
// The loss seam (GPU_LOSE_AT_PRESENT_ENV calls it): marks the device lost as
// a failed wait would; nothing for a back end without it.
void GPU_LoseDevice(GPUDevice* device);

// The notice a back end prints on the first still step it goes on waiting.
void GPU_PrintWaitNotice(const char* api);

extern const GPUBackend gpu_backend_D11;
extern const GPUBackend gpu_backend_D12;
extern const GPUBackend gpu_backend_VKN;

// Replaces the table used for an API id (1..3); null restores the built-in
// one. Lets tests drive the back-end chain with stand-in back ends.
void GPU_OverrideBackend(int api, const GPUBackend* table);

// Operations that do nothing and return their failure value, for back ends
// this platform does not have: such a table names its own CreateDevice (which
// explains the absence) and takes the rest from here.
namespace gpu_unsupported {
GPUDevice* CreateDeviceShared(void*, void*);
uint64_t WindowFlags();
void DestroyDevice(GPUDevice*);
void ResizeBackBuffer(GPUDevice*, int, int);
GPURenderTarget BackBuffer(GPUDevice*);
void Present(GPUDevice*, int);
void WaitFrame(GPUDevice*);
void TimerBegin(GPUDevice*);
void TimerEnd(GPUDevice*, uint64_t);
int TimerPoll(GPUDevice*, uint64_t*, float*);
GPUBuffer* CreateBuffer(GPUDevice*, int, int64_t, const void*, int);
void DestroyBuffer(GPUBuffer*);
int64_t BufferSize(GPUBuffer*);
void* MapBuffer(GPUDevice*, GPUBuffer*);
void UnmapBuffer(GPUDevice*, GPUBuffer*);
GPUTexture* CreateTexture(GPUDevice*, int, int, const void*, GPUFilter);
GPUTexture* CreateTextureEx(GPUDevice*, int, int, const void*, GPUFilter, int);
GPUTexture* CreateDynamicTexture(GPUDevice*, int, int, int, const void*, GPUFilter);
void UpdateTexture(GPUDevice*, GPUTexture*, int, int, int, int, const void*, int);
int ReplaceTexture(GPUDevice*, GPUTexture*, const void*);
void DestroyTexture(GPUTexture*);
void* TextureNative(GPUTexture*);
GPUTexture* CreateRenderTexture(GPUDevice*, int, int);
GPUTexture* CreateRenderTextureEx(GPUDevice*, int, int, int, int);
GPUTexture* CreateRenderTextureFormat(GPUDevice*, int, int, int);
GPURenderTarget RenderTextureTarget(GPUTexture*);
int TextureSize(GPUTexture*, int*, int*);
GPUPipeline* CreatePipeline(GPUDevice*, const GPUPipelineDesc*, char*, int);
int CompileCheck(GPUDevice*, const char*, const char*, const char*, char*, int);
void DestroyPipeline(GPUPipeline*);
void BeginPass(GPUDevice*, const GPURenderTarget*);
void SetViewport(GPUDevice*, float, float, float, float);
void Clear(GPUDevice*, const float*, int);
void SetPipeline(GPUDevice*, GPUPipeline*);
void SetStencilRef(GPUDevice*, uint32_t);
void SetVertexBuffer(GPUDevice*, int, GPUBuffer*, uint32_t);
void SetIndexBuffer(GPUDevice*, GPUBuffer*);
void SetUniformBuffer(GPUDevice*, int, GPUBuffer*);
void SetTexture(GPUDevice*, int, GPUTexture*);
void SetTextureWrap(GPUDevice*, int, GPUTexture*);
void SetDepthTexture(GPUDevice*, int, GPUTexture*);
void DrawIndexed(GPUDevice*, uint32_t, uint32_t);
void Draw(GPUDevice*, uint32_t);
void SetTargetTexture(GPUDevice*, int, const GPURenderTarget*, int);
void EndPass(GPUDevice*);
int ReadPixels(GPUDevice*, const GPURenderTarget*, int, int, int, int, void*);
}  // namespace gpu_unsupported

// The whole table of an absent back end: its short name and CreateDevice.
#define GPU_UNSUPPORTED_BACKEND(short_name, create_device)                                                   \
    {short_name, create_device, gpu_unsupported::CreateDeviceShared, gpu_unsupported::WindowFlags,          \
     gpu_unsupported::DestroyDevice, gpu_unsupported::ResizeBackBuffer, gpu_unsupported::BackBuffer,         \
     gpu_unsupported::Present, gpu_unsupported::WaitFrame, gpu_unsupported::TimerBegin,                     \
     gpu_unsupported::TimerEnd, gpu_unsupported::TimerPoll, gpu_unsupported::CreateBuffer,                  \
     gpu_unsupported::DestroyBuffer, gpu_unsupported::BufferSize, gpu_unsupported::MapBuffer,               \
     gpu_unsupported::UnmapBuffer, gpu_unsupported::CreateTexture, gpu_unsupported::CreateTextureEx,        \
     gpu_unsupported::CreateDynamicTexture, gpu_unsupported::UpdateTexture, gpu_unsupported::ReplaceTexture, \
     gpu_unsupported::DestroyTexture, gpu_unsupported::TextureNative, gpu_unsupported::CreateRenderTexture, \
     gpu_unsupported::CreateRenderTextureEx, gpu_unsupported::CreateRenderTextureFormat,                    \
     gpu_unsupported::RenderTextureTarget, gpu_unsupported::TextureSize, gpu_unsupported::CreatePipeline,   \
     gpu_unsupported::CompileCheck, gpu_unsupported::DestroyPipeline, gpu_unsupported::BeginPass,           \
     gpu_unsupported::SetViewport, gpu_unsupported::Clear, gpu_unsupported::SetPipeline,                    \
     gpu_unsupported::SetStencilRef, gpu_unsupported::SetVertexBuffer, gpu_unsupported::SetIndexBuffer,     \
     gpu_unsupported::SetUniformBuffer, gpu_unsupported::SetTexture, gpu_unsupported::SetTextureWrap,       \
     gpu_unsupported::SetDepthTexture, gpu_unsupported::DrawIndexed, gpu_unsupported::Draw,                 \
     gpu_unsupported::SetTargetTexture, gpu_unsupported::EndPass, gpu_unsupported::ReadPixels}
