// Direct3D 11: the device and swap chain, fixed samplers and clear states,
// back-buffer views and resize, present and frame wait, GPU timers, buffers,
// textures, render textures and read-back.

#include <dxgi1_6.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/d3d11/d3d11_internal.h"

namespace {

// The largest side ValidSide accepts, matching the Direct3D 11 limit for 2D texture dimensions.
constexpr int kMaxSide = 16384;

// Draws a full-screen triangle from vertex ids alone, with no vertex buffer. Ids 0, 1, 2 map to
// clip positions (-1,1), (3,1) and (-1,-3), which cover the whole viewport. Depth is 1, and the
// colour comes from the 16-byte constant buffer at b0.
const char kClearShader[] =
    "cbuffer ClearColor : register(b0) { float4 clear_color; };\n"
    "float4 VS(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 uv = float2((id << 1) & 2, id & 2);\n"
    "    return float4(uv * float2(2, -2) + float2(-1, 1), 1, 1);\n"
    "}\n"
    "float4 PS() : SV_Target { return clear_color; }\n";

int ValidSide(int side) { return side >= 1 && side <= kMaxSide; }

// DXGI refuses ResizeBuffers while views of the back buffer exist, so resizing calls this first.
// The depth buffer is tied to the old size and goes with them.
void ReleaseBackBufferViews(GPUDevice* d) {
    D11_SafeRelease(d->depth_dsv);
    D11_SafeRelease(d->depth_texture);
    D11_SafeRelease(d->back_srv);
    D11_SafeRelease(d->back_rtv);
}

// Creates an RTV and an SRV on buffer 0, records its size, and builds a matching D24S8 depth
// buffer. The local reference is released once the views hold the buffer. On partial failure the
// already-created views stay in d for the caller to release.
int CreateBackBufferViews(GPUDevice* d) {
    ID3D11Texture2D* back = nullptr;
    if (FAILED(d->swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&back))) return 0;
    HRESULT hr = d->device->CreateRenderTargetView(back, nullptr, &d->back_rtv);
    if (SUCCEEDED(hr)) hr = d->device->CreateShaderResourceView(back, nullptr, &d->back_srv);
    D3D11_TEXTURE2D_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    if (FAILED(hr)) return 0;
    d->back_width = (int32_t)desc.Width;
    d->back_height = (int32_t)desc.Height;
    D3D11_TEXTURE2D_DESC dd = {};
    dd.Width = desc.Width;
    dd.Height = desc.Height;
    dd.MipLevels = 1;
    dd.ArraySize = 1;
    dd.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dd.SampleDesc.Count = 1;
    dd.Usage = D3D11_USAGE_DEFAULT;
    dd.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(d->device->CreateTexture2D(&dd, nullptr, &d->depth_texture))) return 0;
    return SUCCEEDED(d->device->CreateDepthStencilView(d->depth_texture, nullptr, &d->depth_dsv));
}

int CreateCommonStates(GPUDevice* d) {
    // Bit 0 selects point or linear filtering, and bit 1 selects wrap or clamp. Index 0 is linear
    // clamp, 1 is point clamp, 2 is linear wrap and 3 is point wrap.
    for (int i = 0; i < 4; i++) {
        D3D11_SAMPLER_DESC sd = {};
        sd.Filter = (i & 1) ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        D3D11_TEXTURE_ADDRESS_MODE mode = i >= 2 ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.AddressU = sd.AddressV = sd.AddressW = mode;
        sd.MaxAnisotropy = 1;
        sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sd.MaxLOD = FLT_MAX;
        if (FAILED(d->device->CreateSamplerState(&sd, &d->samplers[i]))) return 0;
    }
    char message[256];
    ID3DBlob* vs = D11_Compile(kClearShader, "VS", "vs_5_0", message, sizeof message);
    // The pixel shader is compiled only when the vertex shader compiled. Both blobs are released
    // whatever the outcome, because the shader objects no longer need them.
    ID3DBlob* ps = vs ? D11_Compile(kClearShader, "PS", "ps_5_0", message, sizeof message) : nullptr;
    int ok = vs && ps &&
             SUCCEEDED(d->device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &d->clear_vs)) &&
             SUCCEEDED(d->device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &d->clear_ps));
    if (vs) vs->Release();
    if (ps) ps->Release();
    if (!ok) {
        fprintf(stderr, "[GPU] %s\n", message);
        return 0;
    }
    D3D11_BUFFER_DESC cb = {};
    // Exactly one float4 clear colour. Default usage means it is filled with UpdateSubresource,
    // not mapped.
    cb.ByteWidth = 16;
    cb.Usage = D3D11_USAGE_DEFAULT;
    cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    if (FAILED(d->device->CreateBuffer(&cb, nullptr, &d->clear_color))) return 0;
    // Two otherwise identical blend states: one overwrites every channel, and one with a write
    // mask of 0 leaves colour untouched, so a draw can change depth and stencil alone.
    D3D11_BLEND_DESC bd = {};
    bd.RenderTarget[0].SrcBlend = bd.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
    bd.RenderTarget[0].DestBlend = bd.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
    bd.RenderTarget[0].BlendOp = bd.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
    bd.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    if (FAILED(d->device->CreateBlendState(&bd, &d->blend_write_all))) return 0;
    bd.RenderTarget[0].RenderTargetWriteMask = 0;
    if (FAILED(d->device->CreateBlendState(&bd, &d->blend_write_none))) return 0;
    // Always passes, writes depth and replaces stencil on both faces. Drawing the clear triangle
    // with it sets depth to 1 and stencil to the bound reference value.
    D3D11_DEPTH_STENCIL_DESC ds = {};
    ds.DepthEnable = TRUE;
    ds.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    ds.DepthFunc = D3D11_COMPARISON_ALWAYS;
    ds.StencilEnable = TRUE;
    ds.StencilReadMask = ds.StencilWriteMask = 0xFF;
    ds.FrontFace.StencilFailOp = ds.FrontFace.StencilDepthFailOp = ds.FrontFace.StencilPassOp = D3D11_STENCIL_OP_REPLACE;
    ds.FrontFace.StencilFunc = D3D11_COMPARISON_ALWAYS;
    ds.BackFace = ds.FrontFace;
    if (FAILED(d->device->CreateDepthStencilState(&ds, &d->depth_clear))) return 0;
    // Zero-initialisation leaves depth and stencil disabled. The depth function is still set,
    // since a zero value is not a valid comparison.
    D3D11_DEPTH_STENCIL_DESC off = {};
    off.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
    off.DepthFunc = D3D11_COMPARISON_ALWAYS;
    if (FAILED(d->device->CreateDepthStencilState(&off, &d->depth_off))) return 0;
    D3D11_RASTERIZER_DESC rd = {};
    rd.FillMode = D3D11_FILL_SOLID;
    // No culling, so the clear triangle and any other geometry draw whatever their winding.
    rd.CullMode = D3D11_CULL_NONE;
    rd.DepthClipEnable = TRUE;
    return SUCCEEDED(d->device->CreateRasterizerState(&rd, &d->raster_solid));
}

int CreateSwapChain(GPUDevice* d, HWND hwnd) {
    IDXGIDevice* dxgi_device = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIFactory2* factory = nullptr;
    int ok = 0;
    // The factory must come from the device's own adapter for the swap chain to belong to that
    // device.
    if (SUCCEEDED(d->device->QueryInterface(__uuidof(IDXGIDevice), (void**)&dxgi_device)) &&
        SUCCEEDED(dxgi_device->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetParent(__uuidof(IDXGIFactory2), (void**)&factory))) {
        d->tearing = D3D_TearingSupported(factory);
        DXGI_SWAP_CHAIN_DESC1 sd = {};
        sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        sd.SampleDesc.Count = 1;
        sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
        // Flip-discard with three buffers and a waitable frame-latency object. Tearing is
        // requested only when the factory reports support for it.
        sd.BufferCount = 3;
        sd.Scaling = DXGI_SCALING_STRETCH;
        sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        sd.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        sd.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
        if (d->tearing) sd.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
        // If creation with these flags fails, it retries with no flags and tearing off. swap_flags
        // then records what actually succeeded, because ResizeBuffers must be passed the same
        // flags.
        if (FAILED(factory->CreateSwapChainForHwnd(d->device, hwnd, &sd, nullptr, nullptr, &d->swap_chain))) {
            sd.Flags = 0;
            d->tearing = 0;
            if (FAILED(factory->CreateSwapChainForHwnd(d->device, hwnd, &sd, nullptr, nullptr, &d->swap_chain)))
                d->swap_chain = nullptr;
        }
        if (d->swap_chain) {
            d->swap_flags = sd.Flags;
            // Stops DXGI's built-in Alt+Enter full-screen switch for this window.
            factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
            IDXGISwapChain2* sc2 = nullptr;
            if ((sd.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) &&
                SUCCEEDED(d->swap_chain->QueryInterface(__uuidof(IDXGISwapChain2), (void**)&sc2))) {
                // Limits queued frames to two. D11_WaitFrame blocks on the returned handle, which
                // D11_DestroyDevice closes.
                sc2->SetMaximumFrameLatency(2);
                d->frame_latency_waitable = sc2->GetFrameLatencyWaitableObject();
                sc2->Release();
            }
            ok = 1;
        }
    }
    // The intermediate DXGI objects are released on every path; only the swap chain is kept, in d.
    if (factory) factory->Release();
    if (adapter) adapter->Release();
    if (dxgi_device) dxgi_device->Release();
    return ok;
}

// Takes ownership of srv: if the wrapper cannot be allocated, the view is released here.
GPUTexture* NewTexture(ID3D11ShaderResourceView* srv, GPUFilter filter, int width, int height) {
    GPUTexture* t = (GPUTexture*)calloc(1, sizeof(GPUTexture));
    if (!t) {
        srv->Release();
        return nullptr;
    }
    t->srv = srv;
    t->filter = filter;
    t->width = width;
    t->height = height;
    return t;
}

// An RGBA8 texture from tightly packed pixels; with mipmaps the full chain,
// generated on the GPU from level 0.
GPUTexture* CreatePixelTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter, int mipmaps) {
    if (!d || !pixels || !ValidSide(width) || !ValidSide(height)) return nullptr;
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = (UINT)width;
    td.Height = (UINT)height;
    // MipLevels 0 requests the full chain, and GenerateMips requires both the render-target
    // binding and the misc flag.
    td.MipLevels = mipmaps ? 0 : 1;
    td.ArraySize = 1;
    td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE | (mipmaps ? D3D11_BIND_RENDER_TARGET : 0);
    td.MiscFlags = mipmaps ? D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
    ID3D11Texture2D* tex = nullptr;
    D3D11_SUBRESOURCE_DATA init = {pixels, (UINT)width * 4, 0};
    // A chain cannot take initial data for its lower levels: fill level 0 after.
    if (FAILED(d->device->CreateTexture2D(&td, mipmaps ? nullptr : &init, &tex))) return nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    HRESULT hr = d->device->CreateShaderResourceView(tex, nullptr, &srv);
    // Mip generation runs only when the SRV exists, since GenerateMips works through that view.
    if (SUCCEEDED(hr) && mipmaps) {
        d->context->UpdateSubresource(tex, 0, nullptr, pixels, (UINT)width * 4, 0);
        d->context->GenerateMips(srv);
    }
    // The view keeps the texture alive, so the local reference can go in every case.
    tex->Release();
    if (FAILED(hr)) return nullptr;
    GPUTexture* t = NewTexture(srv, filter, width, height);
    if (t) {
        // Only these textures accept D11_ReplaceTexture, which assumes tightly packed rows of
        // width*4 bytes.
        t->updatable = 1;
        t->mipmapped = mipmaps ? 1 : 0;
    }
    return t;
}

// Builds a colour target with an SRV and an RTV, plus an optional depth buffer. The depth texture
// is typeless R24G8 so that it can be viewed both as D24S8 for depth and as R24 for sampling.
GPUTexture* CreateTarget(GPUDevice* d, int width, int height, DXGI_FORMAT format, int depth) {
    if (!d || !ValidSide(width) || !ValidSide(height)) return nullptr;
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = (UINT)width;
    td.Height = (UINT)height;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = format;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* tex = nullptr;
    if (FAILED(d->device->CreateTexture2D(&td, nullptr, &tex))) return nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    HRESULT hr = d->device->CreateShaderResourceView(tex, nullptr, &srv);
    if (SUCCEEDED(hr)) hr = d->device->CreateRenderTargetView(tex, nullptr, &rtv);
    tex->Release();
    // The SRV may exist while the RTV failed. Only the SRV needs releasing, since rtv is still
    // null.
    if (FAILED(hr)) {
        D11_SafeRelease(srv);
        return nullptr;
    }
    // NewTexture already releases the SRV when it fails, so only the RTV is left to release here.
    GPUTexture* t = NewTexture(srv, GPU_FILTER_LINEAR, width, height);
    if (!t) {
        rtv->Release();
        return nullptr;
    }
    t->rtv = rtv;
    if (!depth) return t;
    td.Format = DXGI_FORMAT_R24G8_TYPELESS;
    td.BindFlags = D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* dtex = nullptr;
    hr = d->device->CreateTexture2D(&td, nullptr, &dtex);
    if (SUCCEEDED(hr)) {
        D3D11_DEPTH_STENCIL_VIEW_DESC dv = {};
        dv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
        hr = d->device->CreateDepthStencilView(dtex, &dv, &t->dsv);
        if (SUCCEEDED(hr)) {
            D3D11_SHADER_RESOURCE_VIEW_DESC sv = {};
            sv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
            sv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            sv.Texture2D.MipLevels = 1;
            hr = d->device->CreateShaderResourceView(dtex, &sv, &t->depth_srv);
        }
        dtex->Release();  // the views hold it
    }
    // Destroying the wrapper releases the colour views and whichever depth view was already made.
    if (FAILED(hr)) {
        D11_DestroyTexture(t);
        return nullptr;
    }
    return t;
}

}  // namespace

// ---------------------------------------------------------------- device

GPUDevice* D11_CreateDevice(SDL_Window* window, char* error, int error_size) {
    // Tries a hardware device first and falls back to the WARP software rasterizer. Then it
    // creates the swap chain, the back-buffer views and the shared states, in that order, because
    // the views read the chain.
    HWND hwnd = D3D_WindowHandle(window);
    if (!hwnd) {
        D3D_SetError(error, error_size, "Pencerenin HWND'si alinamadi.");
        return nullptr;
    }
    GPUDevice* d = (GPUDevice*)calloc(1, sizeof(GPUDevice));
    if (!d) {
        D3D_SetError(error, error_size, "D3D11 cihazi olusturulamadi.");
        return nullptr;
    }
    // Marks the device and context as owned, so D11_DestroyDevice releases them.
    d->owns_native = 1;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                   &d->device, nullptr, &d->context);
    if (FAILED(hr))
        hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &d->device,
                               nullptr, &d->context);
    if (FAILED(hr)) {
        D3D_SetError(error, error_size, "D3D11 cihazi olusturulamadi.");
        D11_DestroyDevice(d);
        return nullptr;
    }
    if (!CreateSwapChain(d, hwnd) || !CreateBackBufferViews(d) || !CreateCommonStates(d)) {
        D3D_SetError(error, error_size, "Swapchain veya GPU durumlari olusturulamadi.");
        D11_DestroyDevice(d);
        return nullptr;
    }
    return d;
}

// Wraps a caller's device and context without owning them, since owns_native stays 0 from calloc.
// There is no swap chain, so resize and present return early, and D11_BackBuffer gives an empty
// target.
GPUDevice* D11_CreateDeviceShared(void* native_device, void* native_context) {
    if (!native_device || !native_context) return nullptr;
    GPUDevice* d = (GPUDevice*)calloc(1, sizeof(GPUDevice));
    if (!d) return nullptr;
    d->device = (ID3D11Device*)native_device;
    d->context = (ID3D11DeviceContext*)native_context;
    if (!CreateCommonStates(d)) {
        D11_DestroyDevice(d);
        return nullptr;
    }
    return d;
}

// The D3D11 path asks SDL for no extra window flags.
uint64_t D11_WindowFlags() { return 0; }

void D11_DestroyDevice(GPUDevice* d) {
    if (!d) return;
    D11_SafeRelease(d->vertex_buffers[0]);
    D11_SafeRelease(d->vertex_buffers[1]);
    D11_SafeRelease(d->raster_solid);
    D11_SafeRelease(d->depth_off);
    D11_SafeRelease(d->depth_clear);
    D11_SafeRelease(d->blend_write_none);
    D11_SafeRelease(d->blend_write_all);
    D11_SafeRelease(d->clear_color);
    D11_SafeRelease(d->clear_ps);
    D11_SafeRelease(d->clear_vs);
    for (D11Timer& t : d->timers) {
        D11_SafeRelease(t.disjoint);
        D11_SafeRelease(t.begin);
        D11_SafeRelease(t.end);
    }
    // The sampler array is released by reference, so each slot is also nulled.
    for (ID3D11SamplerState*& s : d->samplers) D11_SafeRelease(s);
    ReleaseBackBufferViews(d);
    if (d->frame_latency_waitable) CloseHandle(d->frame_latency_waitable);
    D11_SafeRelease(d->swap_chain);
    // Only an owned context is cleared and released. A shared context is left exactly as the
    // caller bound it.
    if (d->owns_native) {
        if (d->context) d->context->ClearState();
        D11_SafeRelease(d->context);
        D11_SafeRelease(d->device);
    }
    free(d);
}

void D11_ResizeBackBuffer(GPUDevice* d, int width, int height) {
    if (!d || !d->swap_chain || width <= 0 || height <= 0) return;
    // The same size with live views is a no-op. Targets are unbound and views released before the
    // resize, as DXGI requires.
    if (width == d->back_width && height == d->back_height && d->back_rtv) return;
    d->context->OMSetRenderTargets(0, nullptr, nullptr);
    ReleaseBackBufferViews(d);
    // A count of 0 and DXGI_FORMAT_UNKNOWN keep the existing buffer count and format. If the views
    // cannot be rebuilt, they are released again, so D11_BackBuffer returns an empty target rather
    // than a partial one.
    d->swap_chain->ResizeBuffers(0, (UINT)width, (UINT)height, DXGI_FORMAT_UNKNOWN, d->swap_flags);
    if (!CreateBackBufferViews(d)) ReleaseBackBufferViews(d);
}

GPURenderTarget D11_BackBuffer(GPUDevice* d) {
    if (!d || !d->back_rtv) return GPURenderTarget{};
    return GPURenderTarget{d->back_rtv, d->depth_dsv, d->back_width, d->back_height, d->back_srv};
}

void D11_Present(GPUDevice* d, int interval) {
    if (!d || !d->swap_chain || d->lost) return;
    // An interval of 0 or less presents immediately, tearing when supported. Positive intervals
    // sync to vblank, capped at 4, the largest interval DXGI accepts.
    HRESULT hr = interval <= 0 ? d->swap_chain->Present(0, d->tearing ? DXGI_PRESENT_ALLOW_TEARING : 0)
                               : d->swap_chain->Present((UINT)(interval < 4 ? interval : 4), 0);
    // A removed or reset device is flagged lost, and every later present returns early. An
    // occluded window sleeps 20 ms so the loop does not spin while hidden.
    if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
        fprintf(stderr, "[GPU D3D11] cihaz kaldirildi (sunum)\n");
        d->lost = 1;
    } else if (hr == DXGI_STATUS_OCCLUDED) {
        Sleep(20);
    }
}

int D11_DeviceLost(GPUDevice* d) { return d && d->lost; }

// The runtime keeps what the device still uses alive by itself, so a loss
// needs no draining here.
void D11_LoseDevice(GPUDevice* d) {
    // Sets the same lost flag a failed present would; repeated calls log only once.
    if (!d || d->lost) return;
    fprintf(stderr, "[GPU D3D11] cihaz kayip sayildi (istenen kayip)\n");
    d->lost = 1;
}

void D11_WaitFrame(GPUDevice* d) {
    // Blocks for up to one second, alertably, until the swap chain can take another frame. It does
    // nothing for a shared device or a chain created without the waitable flag.
    if (d && d->frame_latency_waitable) WaitForSingleObjectEx(d->frame_latency_waitable, 1000, TRUE);
}

// ---------------------------------------------------------------- timers

void D11_TimerBegin(GPUDevice* d) {
    if (!d) return;
    // Timers form a ring of kD11TimerSlots slots. State 0 is free, 1 is begun, and 2 is ended and
    // awaiting data.
    D11Timer& t = d->timers[d->timer_write];
    // If the write slot is still waiting to be polled, this frame goes untimed rather than
    // overwriting it.
    if (t.state != 0) return;
    // Queries are created lazily once per slot. If any of the three fails, all three are released
    // so a later call retries cleanly.
    if (!t.disjoint) {
        D3D11_QUERY_DESC qd = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
        D3D11_QUERY_DESC qt = {D3D11_QUERY_TIMESTAMP, 0};
        if (FAILED(d->device->CreateQuery(&qd, &t.disjoint)) || FAILED(d->device->CreateQuery(&qt, &t.begin)) ||
            FAILED(d->device->CreateQuery(&qt, &t.end))) {
            D11_SafeRelease(t.disjoint);
            D11_SafeRelease(t.begin);
            D11_SafeRelease(t.end);
            return;
        }
    }
    // The disjoint query brackets both timestamps, so any clock change between them is detected.
    d->context->Begin(t.disjoint);
    d->context->End(t.begin);
    t.state = 1;
}

void D11_TimerEnd(GPUDevice* d, uint64_t tag) {
    if (!d) return;
    D11Timer& t = d->timers[d->timer_write];
    if (t.state != 1) return;
    d->context->End(t.end);
    d->context->End(t.disjoint);
    t.state = 2;
    t.tag = tag;
    // The write index advances only on a completed begin and end pair, keeping slots in submission
    // order for TimerPoll.
    d->timer_write = (d->timer_write + 1) % kD11TimerSlots;
}

// Reads only the oldest pending slot, so results come back in submission order. DONOTFLUSH means
// polling never forces the GPU to flush, and it returns 0 until all three results are ready.
int D11_TimerPoll(GPUDevice* d, uint64_t* out_tag, float* out_ms) {
    if (!d) return 0;
    D11Timer& t = d->timers[d->timer_read];
    if (t.state != 2) return 0;
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint;
    UINT64 begin = 0, end = 0;
    const UINT flags = D3D11_ASYNC_GETDATA_DONOTFLUSH;
    if (d->context->GetData(t.disjoint, &disjoint, sizeof disjoint, flags) != S_OK) return 0;
    if (d->context->GetData(t.begin, &begin, sizeof begin, flags) != S_OK) return 0;
    if (d->context->GetData(t.end, &end, sizeof end, flags) != S_OK) return 0;
    // The slot is freed before validation, so an unusable sample still releases the slot and
    // returns -1.
    t.state = 0;
    d->timer_read = (d->timer_read + 1) % kD11TimerSlots;
    if (disjoint.Disjoint || disjoint.Frequency == 0 || end < begin) return -1;
    if (out_tag) *out_tag = t.tag;
    // Ticks are converted to milliseconds: 2,500,000 ticks at 1,000,000,000 Hz give 2.5 ms.
    if (out_ms) *out_ms = (float)((double)(end - begin) * 1000.0 / (double)disjoint.Frequency);
    return 1;
}

// ---------------------------------------------------------------- buffers

GPUBuffer* D11_CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic) {
    // The size must fit a UINT byte width. An immutable buffer cannot be filled later, so it must
    // come with data. Any type other than vertex or uniform becomes an index buffer.
    if (!d || size < 1 || size > 2147483647 || (!data && !dynamic)) return nullptr;
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = (UINT)size;
    bd.Usage = dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_IMMUTABLE;
    bd.CPUAccessFlags = dynamic ? D3D11_CPU_ACCESS_WRITE : 0;
    bd.BindFlags = type == GPU_BUFFER_VERTEX    ? D3D11_BIND_VERTEX_BUFFER
                   : type == GPU_BUFFER_UNIFORM ? D3D11_BIND_CONSTANT_BUFFER
                                                : D3D11_BIND_INDEX_BUFFER;
    D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
    ID3D11Buffer* native = nullptr;
    if (FAILED(d->device->CreateBuffer(&bd, data ? &init : nullptr, &native))) return nullptr;
    GPUBuffer* b = (GPUBuffer*)calloc(1, sizeof(GPUBuffer));
    if (!b) {
        native->Release();
        return nullptr;
    }
    *b = GPUBuffer{native, type, size, dynamic ? 1 : 0};
    return b;
}

void D11_DestroyBuffer(GPUBuffer* b) {
    if (!b) return;
    D11_SafeRelease(b->buffer);
    free(b);
}

int64_t D11_BufferSize(GPUBuffer* b) { return b ? b->size : 0; }

void* D11_MapBuffer(GPUDevice* d, GPUBuffer* b) {
    if (!d || !b || !b->dynamic) return nullptr;
    D3D11_MAPPED_SUBRESOURCE mapped;
    // WRITE_DISCARD hands back fresh memory, and earlier contents are not preserved. The caller
    // must therefore write every byte it will draw from.
    if (FAILED(d->context->Map(b->buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return nullptr;
    return mapped.pData;
}

void D11_UnmapBuffer(GPUDevice* d, GPUBuffer* b) {
    if (d && b && b->dynamic) d->context->Unmap(b->buffer, 0);
}

// ---------------------------------------------------------------- textures

GPUTexture* D11_CreateTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter) {
    // The plain entry always builds the full mip chain.
    return CreatePixelTexture(d, width, height, pixels, filter, 1);
}

GPUTexture* D11_CreateTextureEx(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps) {
    return CreatePixelTexture(d, width, height, pixels, filter, mipmaps ? 1 : 0);
}

GPUTexture* D11_CreateDynamicTexture(GPUDevice* d, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter) {
    if (!d || !ValidSide(width) || !ValidSide(height)) return nullptr;
    // Without pixels, the texture starts zero-filled at 1 or 4 bytes per pixel.
    int bpp = one_channel ? 1 : 4;
    std::vector<uint8_t> zeros;
    if (!pixels) {
        zeros.assign((size_t)width * height * bpp, 0);
        pixels = zeros.data();
    }
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = (UINT)width;
    td.Height = (UINT)height;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = one_channel ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    // Default usage with no CPU access: updates go through UpdateSubresource in D11_UpdateTexture,
    // not through Map.
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    D3D11_SUBRESOURCE_DATA init = {pixels, (UINT)(width * bpp), 0};
    ID3D11Texture2D* tex = nullptr;
    if (FAILED(d->device->CreateTexture2D(&td, &init, &tex))) return nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    HRESULT hr = d->device->CreateShaderResourceView(tex, nullptr, &srv);
    tex->Release();
    if (FAILED(hr)) return nullptr;
    // Only render textures report their size; the box check of an update
    // reads the resource itself.
    return NewTexture(srv, filter, 0, 0);
}

void D11_UpdateTexture(GPUDevice* d, GPUTexture* t, int x, int y, int width, int height, const void* pixels,
                       int row_pitch) {
    // The box is checked against the real resource size. A region that does not fit is skipped
    // silently, and row_pitch is taken from the caller as given.
    if (!d || !t || !pixels || width <= 0 || height <= 0 || x < 0 || y < 0) return;
    ID3D11Resource* res = nullptr;
    t->srv->GetResource(&res);
    D3D11_TEXTURE2D_DESC desc;
    ((ID3D11Texture2D*)res)->GetDesc(&desc);
    if ((int64_t)x + width <= (int64_t)desc.Width && (int64_t)y + height <= (int64_t)desc.Height) {
        D3D11_BOX box = {(UINT)x, (UINT)y, 0, (UINT)(x + width), (UINT)(y + height), 1};
        d->context->UpdateSubresource(res, 0, &box, pixels, (UINT)row_pitch, 0);
    }
    res->Release();
}

int D11_ReplaceTexture(GPUDevice* d, GPUTexture* t, const void* pixels) {
    // Replaces the whole texture, so it needs a known size and the updatable flag. It regenerates
    // mips afterwards so the lower levels match level 0.
    if (!d || !t || !pixels || !t->updatable || t->width <= 0 || t->height <= 0) return 0;
    ID3D11Resource* res = nullptr;
    t->srv->GetResource(&res);
    d->context->UpdateSubresource(res, 0, nullptr, pixels, (UINT)t->width * 4, 0);
    res->Release();
    if (t->mipmapped) d->context->GenerateMips(t->srv);
    return 1;
}

void D11_DestroyTexture(GPUTexture* t) {
    if (!t) return;
    D11_SafeRelease(t->rtv);
    D11_SafeRelease(t->dsv);
    D11_SafeRelease(t->depth_srv);
    D11_SafeRelease(t->srv);
    free(t);
}

void* D11_TextureNative(GPUTexture* t) { return t ? t->srv : nullptr; }

// The default render texture is 16-bit float and has no depth buffer.
GPUTexture* D11_CreateRenderTexture(GPUDevice* d, int width, int height) {
    return CreateTarget(d, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT, 0);
}

GPUTexture* D11_CreateRenderTextureEx(GPUDevice* d, int width, int height, int hdr, int depth) {
    return CreateTarget(d, width, height, hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM, depth);
}

GPUTexture* D11_CreateRenderTextureFormat(GPUDevice* d, int width, int height, int format) {
    // The format argument indexes kD3DRenderFormats; values outside 0..3 are refused.
    if (format < 0 || format > 3) return nullptr;
    return CreateTarget(d, width, height, (DXGI_FORMAT)kD3DRenderFormats[format], 0);
}

GPURenderTarget D11_RenderTextureTarget(GPUTexture* t) {
    // A texture without an RTV cannot be a target, so an empty target is returned.
    if (!t || !t->rtv) return GPURenderTarget{};
    return GPURenderTarget{t->rtv, t->dsv, t->width, t->height, t->srv};
}

int D11_TextureSize(GPUTexture* t, int* out_width, int* out_height) {
    // Only render textures report a size; other textures return 0 and leave the outputs untouched.
    if (!t || !t->rtv) return 0;
    if (out_width) *out_width = t->width;
    if (out_height) *out_height = t->height;
    return 1;
}

// ---------------------------------------------------------------- read-back

int D11_ReadPixels(GPUDevice* d, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba) {
    // Reads back only single-sample RGBA8 or BGRA8 targets, and only a region lying fully inside
    // them. blue_first tells the row copy to swap channels.
    if (!d || !target || !target->color || !out_rgba || width <= 0 || height <= 0 || x < 0 || y < 0) return 0;
    ID3D11Resource* res = nullptr;
    ((ID3D11RenderTargetView*)target->color)->GetResource(&res);
    ID3D11Texture2D* src = (ID3D11Texture2D*)res;
    D3D11_TEXTURE2D_DESC desc;
    src->GetDesc(&desc);
    int blue_first = desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM || desc.Format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    int rgba = desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM || desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    if ((!blue_first && !rgba) || desc.SampleDesc.Count != 1 || (int64_t)x + width > (int64_t)desc.Width ||
        (int64_t)y + height > (int64_t)desc.Height) {
        res->Release();
        return 0;
    }
    D3D11_TEXTURE2D_DESC sd = {};
    sd.Width = desc.Width;
    sd.Height = desc.Height;
    sd.MipLevels = 1;
    sd.ArraySize = 1;
    sd.Format = desc.Format;
    sd.SampleDesc = desc.SampleDesc;
    sd.Usage = D3D11_USAGE_STAGING;
    sd.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    int ok = 0;
    if (SUCCEEDED(d->device->CreateTexture2D(&sd, nullptr, &staging))) {
        // Copies the whole texture into a same-sized staging texture. Mapping it for reading then
        // waits until the GPU has finished the copy.
        d->context->CopySubresourceRegion(staging, 0, 0, 0, 0, src, 0, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped;
        if (SUCCEEDED(d->context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            // Offsets to the region's first pixel. For x=10, y=2 and a row pitch of 5120, that is
            // byte 10280.
            const uint8_t* first = (const uint8_t*)mapped.pData + (size_t)y * mapped.RowPitch + (size_t)x * 4;
            D3D_CopyRowsToRGBA(first, mapped.RowPitch, width, height, blue_first, out_rgba);
            d->context->Unmap(staging, 0);
            ok = 1;
        }
        staging->Release();
    }
    res->Release();
    return ok;
}
