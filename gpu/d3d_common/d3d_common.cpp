/*
 * Turns the back-end-neutral pipeline description into Direct3D values and holds helpers that the
 * Direct3D back ends call. Index tables map description numbers to native enums, and two resolvers
 * return plain structs whose indices point into those tables. The remaining functions hash a
 * shader compilation, wrap D3DCompile so failure text lands in the caller's buffer, and repack
 * read-back rows. No function keeps state, so they can be called in any order.
 */
#include "gpu/d3d_common/d3d_common.h"

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi1_6.h>

#include <cstdio>
#include <cstring>

#include "core/platform/native_window.h"

// Indexed by the description's stencil operation number 0..5; D3D_ResolveStencil only ever
// produces pass indices in that range.
const int kD3DStencilOps[6] = {D3D11_STENCIL_OP_KEEP,     D3D11_STENCIL_OP_ZERO,     D3D11_STENCIL_OP_REPLACE,
                               D3D11_STENCIL_OP_INCR_SAT, D3D11_STENCIL_OP_DECR_SAT, D3D11_STENCIL_OP_INVERT};
// Index 0 is always, so an out-of-range custom compare value, which D3D_ResolveStencil clamps to
// 0, becomes a test that always passes.
const int kD3DCompareFuncs[8] = {D3D11_COMPARISON_ALWAYS, D3D11_COMPARISON_NEVER,      D3D11_COMPARISON_EQUAL,
                                 D3D11_COMPARISON_NOT_EQUAL, D3D11_COMPARISON_LESS,    D3D11_COMPARISON_LESS_EQUAL,
                                 D3D11_COMPARISON_GREATER, D3D11_COMPARISON_GREATER_EQUAL};
// Nothing here bounds-checks the index, so callers must keep the render format in 0..3.
const int kD3DRenderFormats[4] = {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16_FLOAT,
                                  DXGI_FORMAT_R16G16_FLOAT};

// Formats 0..3 give two-, three- and four-component 32-bit float, then four-component 32-bit uint;
// for example 1 gives R32G32B32_FLOAT. Because the parameter is unsigned, a negative value wraps
// above 3 and also yields UNKNOWN.
int D3D_AttributeFormat(uint32_t format) {
    static const int kFormats[4] = {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                    DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_UINT};
    return format < 4 ? kFormats[format] : (int)DXGI_FORMAT_UNKNOWN;
}

D3DStencil D3D_ResolveStencil(const GPUPipelineDesc* desc) {
    // Presets 1..7: pass operation and compare index.
    static const int kPresetPass[7] = {0, 3, 4, 3, 4, 0, 0};
    static const int kPresetCompare[7] = {2, 2, 2, 0, 0, 5, 6};
    D3DStencil s = {};
    // A zero read mask stands for all bits, so 0 itself can't be requested; the read mask is set
    // even when stencil stays off.
    s.read_mask = desc->stencil_read_mask ? desc->stencil_read_mask : 255;
    // Mode 0 returns with enabled, both indices and the write mask all zero.
    if (desc->stencil_mode == 0) return s;
    s.enabled = 1;
    if (desc->stencil_mode <= 7) {
        s.pass_index = kPresetPass[desc->stencil_mode - 1];
        s.compare_index = kPresetCompare[desc->stencil_mode - 1];
    } else {
        // Modes above 7 take the explicit fields, each reset to 0 when outside its table, so the
        // result always indexes kD3DCompareFuncs and kD3DStencilOps.
        s.compare_index = desc->stencil_compare >= 0 && desc->stencil_compare <= 7 ? desc->stencil_compare : 0;
        s.pass_index = desc->stencil_pass_op >= 0 && desc->stencil_pass_op <= 5 ? desc->stencil_pass_op : 0;
    }
    // A keeping operation writes nothing.
    s.write_mask = s.pass_index == 0 ? 0 : desc->stencil_write_mask ? desc->stencil_write_mask : 255;
    return s;
}

// Starts opaque (blending off, source one, destination zero), so any preset not listed, including
// unknown values, draws without blending. The write mask is set after the switch because each
// preset literal leaves it 0.
D3DBlend D3D_ResolveBlend(int preset, int color_write_off) {
    D3DBlend b = {0, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD,
                  D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 0};
    switch (preset) {
        case GPU_BLEND_ALPHA:
            b = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                 D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 0};
            break;
        case GPU_BLEND_ADDITIVE:
            b = {1, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD,
                 D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, 0};
            break;
        case GPU_BLEND_PREMULTIPLIED:
            b = {1, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                 D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 0};
            break;
        case GPU_BLEND_MAX:
            b = {1, D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_MAX,
                 D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_MAX, 0};
            break;
        default: break;
    }
    b.write_mask = color_write_off ? 0 : D3D11_COLOR_WRITE_ENABLE_ALL;
    return b;
}

// Each byte is xored into the hash and then multiplied. The 0xFF between entry and profile keeps
// entry "ab" with profile "c" apart from "a" with "bc". Source is read by length, so embedded NULs
// count; entry and profile must be non-null and NUL-terminated.
uint64_t D3D_ShaderKey(const char* source, size_t length, const char* entry, const char* profile) {
    uint64_t h = 0x14650FB0739D0383ull;
    auto step = [&h](uint8_t byte) { h = (h ^ byte) * 0x100000001B3ull; };
    for (size_t i = 0; i < length; i++) step((uint8_t)source[i]);
    for (const char* p = entry; *p; p++) step((uint8_t)*p);
    step(0xFF);
    for (const char* p = profile; *p; p++) step((uint8_t)*p);
    return h;
}

ID3DBlob* D3D_CompileSource(const char* source, size_t length, const char* entry, const char* profile, char* error,
                            int error_size) {
    ID3DBlob* code = nullptr;
    ID3DBlob* messages = nullptr;
    // The caller owns a returned blob and must release it; on failure the result is null and the
    // error buffer holds the text.
    HRESULT hr = D3DCompile(source, length, nullptr, nullptr, nullptr, entry, profile, D3DCOMPILE_OPTIMIZATION_LEVEL3,
                            0, &code, &messages);
    if (SUCCEEDED(hr) && code) {
        if (messages) messages->Release();
        return code;
    }
    // A failing result can still come with a code blob; it is released so only null escapes.
    if (code) code->Release();
    // The message blob need not end in a NUL: copy it by its size.
    char text[4096];
    int n = 0;
    if (messages) {
        size_t size = messages->GetBufferSize();
        const char* m = (const char*)messages->GetBufferPointer();
        // Copying stops at the blob size, an embedded NUL or 4095 characters, which leaves room
        // for the terminator written at index n.
        while ((size_t)n < size && n < (int)sizeof(text) - 1 && m[n]) {
            text[n] = m[n];
            n++;
        }
        while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
        messages->Release();
    }
    text[n] = 0;
    char formatted[4096];
    // Without compiler text, a fixed fallback word takes its place; the combined line is cut at
    // 4095 characters.
    snprintf(formatted, sizeof formatted, "%s: %s", entry, n ? text : "derlenemedi");
    D3D_SetError(error, error_size, formatted);
    return nullptr;
}

HWND D3D_WindowHandle(SDL_Window* window) { return (HWND)KST_WindowNativeHandle(window); }

// Output rows are packed at width*4 bytes whatever src_pitch is, so out needs width*height*4
// bytes. For example, width 3 with pitch 16 copies 12 bytes per row and skips 4 padding bytes.
// With blue_first, bytes 0 and 2 of each pixel swap, turning BGRA into RGBA.
void D3D_CopyRowsToRGBA(const uint8_t* src, size_t src_pitch, int width, int height, int blue_first, void* out) {
    uint8_t* dst = (uint8_t*)out;
    size_t row_bytes = (size_t)width * 4;
    for (int y = 0; y < height; y++) {
        uint8_t* row = dst + (size_t)y * row_bytes;
        memcpy(row, src + (size_t)y * src_pitch, row_bytes);
        if (blue_first)
            for (int x = 0; x < width; x++) {
                uint8_t t = row[x * 4];
                row[x * 4] = row[x * 4 + 2];
                row[x * 4 + 2] = t;
            }
    }
}

void D3D_SetError(char* error, int error_size, const char* message) {
    // A null buffer or a size of zero or less is ignored; longer messages are cut and still
    // NUL-terminated.
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "%s", message);
}

// Reaches IDXGIFactory5 through QueryInterface; a null factory, or one without that interface,
// reports 0. The extra reference is released before the result is returned.
int D3D_TearingSupported(IUnknown* factory) {
    IDXGIFactory5* f5 = nullptr;
    if (!factory || FAILED(factory->QueryInterface(__uuidof(IDXGIFactory5), (void**)&f5))) return 0;
    BOOL allow = FALSE;
    HRESULT hr = f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allow, sizeof allow);
    f5->Release();
    return SUCCEEDED(hr) && allow;
}
