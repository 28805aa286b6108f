#pragma once
// What the two Direct3D back ends share: the fixed state tables of the
// pipeline description, the shader-cache key, the HLSL compiler call, the
// window's native handle and the read-back row copy. Windows only.

#include <windows.h>
#include <d3dcommon.h>

#include <cstdint>

#include "gpu/gpu_backend.h"

// Native values of the description's indices (the Direct3D 11 and 12 enums
// share these numbers).
extern const int kD3DStencilOps[6];     // keep, zero, replace, incr-sat, decr-sat, invert
extern const int kD3DCompareFuncs[8];   // always, never, equal, not-equal, less, less-equal, greater, greater-equal
extern const int kD3DRenderFormats[4];  // GPURenderFormat -> DXGI_FORMAT

// DXGI format of a vertex attribute format, DXGI_FORMAT_UNKNOWN when invalid.
int D3D_AttributeFormat(uint32_t format);

// The stencil state of a description, resolved from its mode.
struct D3DStencil {
    int enabled;
    int compare_index;  // into kD3DCompareFuncs
    int pass_index;     // into kD3DStencilOps
    uint8_t read_mask;
    uint8_t write_mask;
};
D3DStencil D3D_ResolveStencil(const GPUPipelineDesc* desc);

// Render target 0's blend of a preset (native blend and op values).
struct D3DBlend {
    int enable;
    int src, dst, op;
    int src_alpha, dst_alpha, op_alpha;
    uint8_t write_mask;
};
D3DBlend D3D_ResolveBlend(int preset, int color_write_off);

// Content key of a compilation: source bytes, entry, 0xFF, profile.
uint64_t D3D_ShaderKey(const char* source, size_t length, const char* entry, const char* profile);

// D3DCompile at optimisation level 3; on failure "%s: %s" (entry, compiler
// text or "derlenemedi") in the caller's buffer and null.
ID3DBlob* D3D_CompileSource(const char* source, size_t length, const char* entry, const char* profile, char* error,
                            int error_size);

// The HWND of the window through the window layer; null when there is none.
HWND D3D_WindowHandle(SDL_Window* window);

// Copies rows of RGBA8 or BGRA8 pixels into tightly packed RGBA rows.
void D3D_CopyRowsToRGBA(const uint8_t* src, size_t src_pitch, int width, int height, int blue_first, void* out);

// Writes the message into the caller's buffer when it has room.
void D3D_SetError(char* error, int error_size, const char* message);

// 1 when presenting with tearing is allowed on this system.
int D3D_TearingSupported(IUnknown* factory);
