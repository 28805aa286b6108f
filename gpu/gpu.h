#pragma once
// The engine's GPU device interface. Every draw of the engine goes through the
// GPU_ functions below; each forwards to the operation table of the back end
// that created the device (Vulkan here; the Direct3D entries exist so the
// back-end chain and the player settings keep their meaning).
//
// Conventions: 1 success / 0 failure, null handles make a call a no-op that
// returns its failure value, main thread only.

#include <cstdint>

struct SDL_Window;

// Opaque records owned by the back end that created them.
struct GPUDevice;
struct GPUBuffer;
struct GPUTexture;
struct GPUPipeline;

// Back-end ids.
enum GPUApi {
    GPU_API_AUTO = 0,
    GPU_API_D3D11 = 1,
    GPU_API_D3D12 = 2,
    GPU_API_VULKAN = 3,
    GPU_API_WEBGPU = 4,
    GPU_API_WEBGL2 = 5,
};

// Filter chosen when a texture is made; the sampler is this filter with
// clamped (GPU_SetTexture) or repeating (GPU_SetTextureWrap) addressing.
typedef int32_t GPUFilter;
enum { GPU_FILTER_LINEAR = 0, GPU_FILTER_POINT = 1 };

// Buffer types.
enum {
    GPU_BUFFER_VERTEX = 0,
    GPU_BUFFER_INDEX16 = 1,
    GPU_BUFFER_INDEX32 = 2,
    GPU_BUFFER_UNIFORM = 3,
};

// Render-texture formats of GPU_CreateRenderTextureFormat.
enum GPURenderFormat {
    GPU_RENDER_FORMAT_RGBA8 = 0,
    GPU_RENDER_FORMAT_RGBA16F = 1,
    GPU_RENDER_FORMAT_R16F = 2,
    GPU_RENDER_FORMAT_RG16F = 3,
};

// Vertex attribute formats.
enum {
    GPU_FORMAT_FLOAT2 = 0,
    GPU_FORMAT_FLOAT3 = 1,
    GPU_FORMAT_FLOAT4 = 2,
    GPU_FORMAT_UINT4 = 3,
};

// Blend presets.
enum {
    GPU_BLEND_NONE = 0,
    GPU_BLEND_ALPHA = 1,
    GPU_BLEND_ADDITIVE = 2,
    GPU_BLEND_PREMULTIPLIED = 3,
    GPU_BLEND_MAX = 4,
};

// Where a pass draws. Returned by value; an all-null record names no target.
// A back-buffer record stays valid across presents but not across
// GPU_ResizeBackBuffer.
struct GPURenderTarget {
    void* color;       // opaque colour target
    void* depth;       // opaque depth-stencil target, null when none
    int32_t width;
    int32_t height;
    void* color_view;  // opaque sampling view of the colour, null when not sampleable
};

struct GPUVertexAttribute {
    const char* semantic_name;  // matched without regard to case
    uint32_t semantic_index;
    uint32_t format;            // GPU_FORMAT_*
    uint32_t offset;            // bytes within the vertex
    uint32_t instance;          // 0: per vertex from slot 0; 1: per instance from slot 1
};

// Read only during GPU_CreatePipeline.
struct GPUPipelineDesc {
    const char* source;         // HLSL with both entry points
    const char* vertex_entry;
    const char* pixel_entry;
    const GPUVertexAttribute* attributes;
    int32_t attribute_count;    // at most 16
    int32_t stride0;            // vertex-buffer slot 0
    int32_t stride1;            // vertex-buffer slot 1
    int32_t blend;              // GPU_BLEND_*
    int32_t cull;               // 0 none, 1 back, 2 front (front faces are clockwise)
    int32_t depth_test;         // 0 off, 1 less-or-equal, 2 always
    int32_t depth_write;
    int32_t wireframe;
    int32_t stencil_mode;       // 0 off, 1..7 presets, 8+ custom
    int32_t color_write_off;
    int32_t stencil_compare;    // custom mode: 0 always .. 7 greater-or-equal
    int32_t stencil_pass_op;    // custom mode: 0 keep .. 5 invert
    uint8_t stencil_read_mask;  // 0 means 255
    uint8_t stencil_write_mask; // 0 means 255
};

// ---------------------------------------------------------------- front end

const char* GPU_APIName(int api);
int GPU_APIFromName(const char* name);
void GPU_SetAPIs(const int* ids, int count);
int GPU_ActiveAPI();

// ---------------------------------------------------------------- operations

GPUDevice* GPU_CreateDevice(SDL_Window* window, char* error, int error_size);
GPUDevice* GPU_CreateDeviceShared(void* native_device, void* native_context);
uint64_t GPU_WindowFlags();
void GPU_DestroyDevice(GPUDevice* device);
void GPU_ResizeBackBuffer(GPUDevice* device, int width, int height);
GPURenderTarget GPU_BackBuffer(GPUDevice* device);
void GPU_Present(GPUDevice* device, int sync_interval);
void GPU_WaitFrame(GPUDevice* device);

void GPU_TimerBegin(GPUDevice* device);
void GPU_TimerEnd(GPUDevice* device, uint64_t tag);
int GPU_TimerPoll(GPUDevice* device, uint64_t* out_tag, float* out_ms);

GPUBuffer* GPU_CreateBuffer(GPUDevice* device, int type, int64_t size, const void* data, int dynamic);
void GPU_DestroyBuffer(GPUBuffer* buffer);
int64_t GPU_BufferSize(GPUBuffer* buffer);
void* GPU_MapBuffer(GPUDevice* device, GPUBuffer* buffer);
void GPU_UnmapBuffer(GPUDevice* device, GPUBuffer* buffer);

GPUTexture* GPU_CreateTexture(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter);
GPUTexture* GPU_CreateTextureEx(GPUDevice* device, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps);
GPUTexture* GPU_CreateDynamicTexture(GPUDevice* device, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter);
void GPU_UpdateTexture(GPUDevice* device, GPUTexture* texture, int x, int y, int width, int height,
                       const void* pixels, int row_pitch);
int GPU_ReplaceTexture(GPUDevice* device, GPUTexture* texture, const void* pixels);
void GPU_DestroyTexture(GPUTexture* texture);
void* GPU_TextureNative(GPUTexture* texture);
GPUTexture* GPU_CreateRenderTexture(GPUDevice* device, int width, int height);
GPUTexture* GPU_CreateRenderTextureEx(GPUDevice* device, int width, int height, int hdr, int depth);
GPUTexture* GPU_CreateRenderTextureFormat(GPUDevice* device, int width, int height, int format);
GPURenderTarget GPU_RenderTextureTarget(GPUTexture* texture);
int GPU_TextureSize(GPUTexture* texture, int* out_width, int* out_height);

GPUPipeline* GPU_CreatePipeline(GPUDevice* device, const GPUPipelineDesc* desc, char* error, int error_size);
int GPU_CompileCheck(GPUDevice* device, const char* source, const char* vertex_entry, const char* pixel_entry,
                     char* error, int error_size);
void GPU_DestroyPipeline(GPUPipeline* pipeline);

void GPU_BeginPass(GPUDevice* device, const GPURenderTarget* target);
void GPU_SetViewport(GPUDevice* device, float x, float y, float width, float height);
void GPU_Clear(GPUDevice* device, const float* color, int depth_stencil);
void GPU_SetPipeline(GPUDevice* device, GPUPipeline* pipeline);
void GPU_SetStencilRef(GPUDevice* device, uint32_t reference);
void GPU_SetVertexBuffer(GPUDevice* device, int slot, GPUBuffer* buffer, uint32_t offset);
void GPU_SetIndexBuffer(GPUDevice* device, GPUBuffer* buffer);
void GPU_SetUniformBuffer(GPUDevice* device, int slot, GPUBuffer* buffer);
void GPU_SetTexture(GPUDevice* device, int slot, GPUTexture* texture);
void GPU_SetTextureWrap(GPUDevice* device, int slot, GPUTexture* texture);
void GPU_SetDepthTexture(GPUDevice* device, int slot, GPUTexture* render_texture);
void GPU_DrawIndexed(GPUDevice* device, uint32_t index_count, uint32_t instance_count);
void GPU_Draw(GPUDevice* device, uint32_t vertex_count);
void GPU_SetTargetTexture(GPUDevice* device, int slot, const GPURenderTarget* target, int point);
void GPU_EndPass(GPUDevice* device);
int GPU_ReadPixels(GPUDevice* device, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba);

// 1 once the device is lost for good (the driver reported it, or its work
// stopped; see the back ends' wait rules). A lost device keeps answering every
// call, but draws nothing more: the caller is expected to shut down.
int GPU_DeviceLost(GPUDevice* device);

// The environment variable that makes the front end mark the device lost at
// the start of that present (1 = the first), as a failed wait would: lets
// tests drive the loss path of a whole program.
#define GPU_LOSE_AT_PRESENT_ENV "KST_GPU_LOSE_AT_PRESENT"
// The environment variable that makes the Vulkan back end's wait for the GPU
// give up on the chosen one (1 = the first) of the waits that find their work
// still running, as a wait that found the GPU standing still would: lets
// tests lose the device by its own wait with that work in flight.
#define GPU_GIVE_UP_AT_WAIT_ENV "KST_GPU_GIVE_UP_AT_WAIT"
