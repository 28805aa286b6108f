#pragma once
// Records shared by the two files of the Direct3D 11 back end: the device
// and its resources (d3d11_device.cpp) and the pipelines and passes
// (d3d11_pipeline.cpp). Windows only.

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>

#include "gpu/d3d_common/d3d_common.h"

constexpr int kD11TimerSlots = 6;

struct D11Timer {
    ID3D11Query* disjoint;
    ID3D11Query* begin;
    ID3D11Query* end;
    uint64_t tag;
    int state;  // 0 free, 1 begun, 2 ended
};

struct GPUDevice {
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    int owns_native;
    IDXGISwapChain1* swap_chain;
    ID3D11RenderTargetView* back_rtv;
    ID3D11ShaderResourceView* back_srv;
    ID3D11Texture2D* depth_texture;
    ID3D11DepthStencilView* depth_dsv;
    int32_t back_width;
    int32_t back_height;
    UINT swap_flags;
    int tearing;
    int lost;  // the device was removed (or the loss seam said so); presents stop
    HANDLE frame_latency_waitable;
    // Clamping sampler of filter f at f, repeating one at 2 + f.
    ID3D11SamplerState* samplers[4];
    // The clear of a partial viewport: a full-screen triangle with these states.
    ID3D11VertexShader* clear_vs;
    ID3D11PixelShader* clear_ps;
    ID3D11Buffer* clear_color;
    ID3D11BlendState* blend_write_all;
    ID3D11BlendState* blend_write_none;
    ID3D11DepthStencilState* depth_clear;
    ID3D11DepthStencilState* depth_off;
    ID3D11RasterizerState* raster_solid;
    GPURenderTarget target;
    float viewport[6];  // x, y, width, height, min depth, max depth
    int32_t strides[2];
    ID3D11Buffer* vertex_buffers[2];  // held by reference
    uint32_t vertex_offsets[2];
    uint32_t stencil_ref;
    ID3D11DepthStencilState* pipeline_depth_state;  // of the bound pipeline; null after a pass begins
    D11Timer timers[kD11TimerSlots];
    int timer_write;
    int timer_read;
};

struct GPUBuffer {
    ID3D11Buffer* buffer;
    int type;
    int64_t size;
    int dynamic;
};

struct GPUTexture {
    ID3D11ShaderResourceView* srv;
    GPUFilter filter;
    ID3D11RenderTargetView* rtv;  // set exactly for render textures
    ID3D11DepthStencilView* dsv;
    ID3D11ShaderResourceView* depth_srv;
    int32_t width;
    int32_t height;
    int updatable;
    int mipmapped;
};

struct GPUPipeline {
    ID3D11VertexShader* vs;
    ID3D11PixelShader* ps;
    ID3D11InputLayout* layout;
    ID3D11RasterizerState* raster;
    ID3D11DepthStencilState* depth;
    ID3D11BlendState* blend;
    int32_t stride0;
    int32_t stride1;
};

template <typename T>
inline void D11_SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Compiles through the process-wide cache; the caller owns one reference.
ID3DBlob* D11_Compile(const char* source, const char* entry, const char* profile, char* error, int error_size);

// Operations of the table, in d3d11_device.cpp.
GPUDevice* D11_CreateDevice(SDL_Window* window, char* error, int error_size);
GPUDevice* D11_CreateDeviceShared(void* native_device, void* native_context);
uint64_t D11_WindowFlags();
void D11_DestroyDevice(GPUDevice* d);
void D11_ResizeBackBuffer(GPUDevice* d, int width, int height);
GPURenderTarget D11_BackBuffer(GPUDevice* d);
void D11_Present(GPUDevice* d, int interval);
int D11_DeviceLost(GPUDevice* d);
void D11_LoseDevice(GPUDevice* d);
void D11_WaitFrame(GPUDevice* d);
void D11_TimerBegin(GPUDevice* d);
void D11_TimerEnd(GPUDevice* d, uint64_t tag);
int D11_TimerPoll(GPUDevice* d, uint64_t* out_tag, float* out_ms);
GPUBuffer* D11_CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic);
void D11_DestroyBuffer(GPUBuffer* b);
int64_t D11_BufferSize(GPUBuffer* b);
void* D11_MapBuffer(GPUDevice* d, GPUBuffer* b);
void D11_UnmapBuffer(GPUDevice* d, GPUBuffer* b);
GPUTexture* D11_CreateTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter);
GPUTexture* D11_CreateTextureEx(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps);
GPUTexture* D11_CreateDynamicTexture(GPUDevice* d, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter);
void D11_UpdateTexture(GPUDevice* d, GPUTexture* t, int x, int y, int width, int height, const void* pixels,
                       int row_pitch);
int D11_ReplaceTexture(GPUDevice* d, GPUTexture* t, const void* pixels);
void D11_DestroyTexture(GPUTexture* t);
void* D11_TextureNative(GPUTexture* t);
GPUTexture* D11_CreateRenderTexture(GPUDevice* d, int width, int height);
GPUTexture* D11_CreateRenderTextureEx(GPUDevice* d, int width, int height, int hdr, int depth);
GPUTexture* D11_CreateRenderTextureFormat(GPUDevice* d, int width, int height, int format);
GPURenderTarget D11_RenderTextureTarget(GPUTexture* t);
int D11_TextureSize(GPUTexture* t, int* out_width, int* out_height);
int D11_ReadPixels(GPUDevice* d, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba);
