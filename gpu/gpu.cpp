// The GPU front end: the back-end choice and the forwarding of every GPU_
// call to the operation table of the active back end.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu_backend.h"

namespace {

// GPU_SetAPIs drops any ids past this count.
constexpr int kMaxPreferred = 8;
// Environment parsing stops after this many accepted candidates, which also bounds the arrays in
// GPU_CreateDevice.
constexpr int kMaxCandidates = 8;
constexpr int kNameMax = 31;  // characters kept of a normalised name or a token

// Maps a normalised alias to an API id from 0 (auto) to 5; several aliases share one id.
struct ApiName {
    const char* name;
    int id;
};

// Searched in this order; the first exact match of the normalised name wins.
const ApiName kApiNames[] = {
    {"auto", 0},   {"direct3d11", 1}, {"d3d11", 1},  {"dx11", 1},   {"direct3d12", 2}, {"d3d12", 2},
    {"dx12", 2},   {"vulkan", 3},     {"vk", 3},     {"webgpu", 4}, {"webgl2", 5},     {"webgl", 5},
};

// Process-wide front-end state held in the single g_gpu. Every forwarded call goes through active,
// so objects must be used with the table that made them; a later successful GPU_CreateDevice or
// GPU_CreateDeviceShared replaces active for all calls.
struct FrontEnd {
    int preferred[kMaxPreferred];
    int preferred_count;
    int active_api;
    const GPUBackend* active;  // starts at Direct3D 11, like before any device exists
    // Indexed directly by API id 1..3; slot 0 is never used.
    const GPUBackend* overrides[4];
    long presents;       // presents of the current device
    long lose_at_present;  // GPU_LOSE_AT_PRESENT_ENV, 0 when unset
};

FrontEnd g_gpu = {{0}, 0, 0, &gpu_backend_D11, {nullptr, nullptr, nullptr, nullptr}, 0, 0};

// An override wins over the built-in table. Ids outside 1..3 give null, but ChooseCandidates only
// yields 1..3, so GPU_CreateDevice always gets a table.
const GPUBackend* TableOf(int api) {
    if (api < 1 || api > 3) return nullptr;
    if (g_gpu.overrides[api]) return g_gpu.overrides[api];
    if (api == 1) return &gpu_backend_D11;
    if (api == 2) return &gpu_backend_D12;
    return &gpu_backend_VKN;
}

// Upper-case ASCII letters become lower case, lower-case letters and digits
// stay, everything else goes; at most 31 characters are kept.
void NormaliseName(const char* text, char* out) {
    int n = 0;
    for (const char* p = text; *p && n < kNameMax; p++) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') out[n++] = (char)(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out[n++] = c;
    }
    out[n] = 0;
}

// Candidates from KST_GPU_API: tokens split at ',' and ';', each at most 31
// characters (the rest of a longer token starts the next one).
int CandidatesFromEnvironment(int* out) {
    const char* env = getenv("KST_GPU_API");
    if (!env || !*env) return 0;
    int count = 0;
    const char* p = env;
    while (*p && count < kMaxCandidates) {
        while (*p == ',' || *p == ';') p++;
        if (!*p) break;
        char token[kNameMax + 1];
        int n = 0;
        while (*p && *p != ',' && *p != ';' && n < kNameMax) token[n++] = *p++;
        token[n] = 0;
        int id = GPU_APIFromName(token);
        if (id < 0) {
            fprintf(stderr, "[GPU] KST_GPU_API: bilinmeyen API '%s'\n", token);
            // An unknown token is reported on stderr and skipped without counting against the
            // limit.
            continue;
        }
        if (id >= 1 && id <= 3) out[count++] = id;
    }
    return count;
}

// Precedence is the environment, then the list from GPU_SetAPIs, then Direct3D 11 alone, so the
// result is never empty. An environment value whose tokens all drop falls through to the preferred
// list.
int ChooseCandidates(int* out) {
    int count = CandidatesFromEnvironment(out);
    if (count > 0) return count;
    for (int i = 0; i < g_gpu.preferred_count; i++) {
        int id = g_gpu.preferred[i];
        if (id >= 1 && id <= 3) out[count++] = id;
    }
    if (count > 0) return count;
    out[0] = GPU_API_D3D11;
    return 1;
}

}  // namespace

// Takes effect at the next TableOf lookup and leaves an already active table untouched; passing
// null restores the built-in table.
void GPU_OverrideBackend(int api, const GPUBackend* table) {
    if (api >= 1 && api <= 3) g_gpu.overrides[api] = table;
}

const char* GPU_APIName(int api) {
    switch (api) {
        case 0: return "Auto";
        case 1: return "Direct3D 11";
        case 2: return "Direct3D 12";
        case 3: return "Vulkan";
        case 4: return "WebGPU";
        case 5: return "WebGL 2";
        default: return "?";
    }
}

// Returns -1 for null, empty or unknown names and 0 for auto; callers must treat 0 as not a
// concrete back end.
int GPU_APIFromName(const char* name) {
    if (!name || !*name) return -1;
    char normal[kNameMax + 1];
    NormaliseName(name, normal);
    for (const ApiName& row : kApiNames)
        if (!strcmp(row.name, normal)) return row.id;
    return -1;
}

// Ids are stored unchecked and filtered later by ChooseCandidates; a null list or a count of zero
// or less clears the preference.
void GPU_SetAPIs(const int* ids, int count) {
    if (!ids || count <= 0) {
        g_gpu.preferred_count = 0;
        return;
    }
    if (count > kMaxPreferred) count = kMaxPreferred;
    for (int i = 0; i < count; i++) g_gpu.preferred[i] = ids[i];
    g_gpu.preferred_count = count;
}

// Stays 0 until a device has been created.
int GPU_ActiveAPI() { return g_gpu.active_api; }

// Reached and failed outcomes decide at once; otherwise any movement retries, and a stalled GPU is
// given up once still_steps hits the software or hardware limit. For example, a software device
// that is not moving and is still below its limit returns again.
GPUWaitVerdict GPU_WaitVerdict(GPUWaitOutcome outcome, int moved, int still_steps, int software) {
    if (outcome == GPU_WAIT_REACHED) return GPU_WAIT_DONE;
    if (outcome == GPU_WAIT_FAILED) return GPU_WAIT_LOST;
    if (moved) return GPU_WAIT_AGAIN;
    return still_steps < (software ? GPU_STILL_LIMIT_SOFTWARE : GPU_STILL_LIMIT_HARDWARE) ? GPU_WAIT_AGAIN
                                                                                          : GPU_WAIT_LOST;
}

void GPU_PrintWaitNotice(const char* api) {
    // Seconds are the software limit times the step in milliseconds, divided by 1000 in integer
    // arithmetic, so they round down.
    printf("[GPU] %s: GPU yanit vermiyor, bekleniyor (en fazla %d sn)\n", api,
           GPU_STILL_LIMIT_SOFTWARE * GPU_WAIT_STEP_MS / 1000);
}

// Tries candidates in order and keeps the first device created. On total failure, the error buffer
// gets each back end's reason joined by " | ", and the result is null.
GPUDevice* GPU_CreateDevice(SDL_Window* window, char* error, int error_size) {
    int candidates[kMaxCandidates];
    int count = ChooseCandidates(candidates);
    char joined[1024];
    size_t joined_len = 0;
    joined[0] = 0;
    for (int i = 0; i < count; i++) {
        int api = candidates[i];
        const GPUBackend* table = TableOf(api);
        char reason[512];
        reason[0] = 0;
        GPUDevice* device = table->CreateDevice(window, reason, (int)sizeof(reason));
        // Success resets the present counter for the new device; a notice is printed only when an
        // earlier candidate failed.
        if (device) {
            g_gpu.active = table;
            g_gpu.active_api = api;
            const char* lose = getenv(GPU_LOSE_AT_PRESENT_ENV);
            g_gpu.presents = 0;
            // A non-numeric or absent value gives 0, which disables the forced loss.
            g_gpu.lose_at_present = lose ? atol(lose) : 0;
            if (i > 0) printf("[GPU] %s kullaniliyor\n", GPU_APIName(api));
            return device;
        }
        printf("[GPU] %s kullanilamadi: %s\n", GPU_APIName(api), reason[0] ? reason : "bilinmeyen hata");
        // snprintf returns the length it wanted, so the clamp pins joined_len at 1023 once the
        // buffer is full, and later failures are no longer appended.
        if (joined_len < sizeof(joined) - 1) {
            int n = snprintf(joined + joined_len, sizeof(joined) - joined_len, "%s%s: %s", i > 0 ? " | " : "",
                             GPU_APIName(api), reason[0] ? reason : "hata");
            if (n > 0) joined_len += (size_t)n;
            if (joined_len > sizeof(joined) - 1) joined_len = sizeof(joined) - 1;
        }
    }
    if (error && error_size > 0) snprintf(error, (size_t)error_size, "%s", joined);
    return nullptr;
}

// Always binds the Direct3D 11 slot, or its override. Unlike GPU_CreateDevice, it leaves the
// present counter and the forced-loss setting as they were.
GPUDevice* GPU_CreateDeviceShared(void* native_device, void* native_context) {
    g_gpu.active = TableOf(GPU_API_D3D11);
    g_gpu.active_api = GPU_API_D3D11;
    return g_gpu.active->CreateDeviceShared(native_device, native_context);
}

// Every other operation forwards its arguments unchanged to the active table.
uint64_t GPU_WindowFlags() { return g_gpu.active->WindowFlags(); }
void GPU_DestroyDevice(GPUDevice* d) { g_gpu.active->DestroyDevice(d); }
void GPU_ResizeBackBuffer(GPUDevice* d, int w, int h) { g_gpu.active->ResizeBackBuffer(d, w, h); }
GPURenderTarget GPU_BackBuffer(GPUDevice* d) { return g_gpu.active->BackBuffer(d); }
void GPU_Present(GPUDevice* d, int interval) {
    // With a forced-loss value of N, the N-th present loses the device just before presenting;
    // because the counter is incremented first, 0 never matches.
    if (d && ++g_gpu.presents == g_gpu.lose_at_present) GPU_LoseDevice(d);
    g_gpu.active->Present(d, interval);
}
void GPU_WaitFrame(GPUDevice* d) { g_gpu.active->WaitFrame(d); }
void GPU_TimerBegin(GPUDevice* d) { g_gpu.active->TimerBegin(d); }
void GPU_TimerEnd(GPUDevice* d, uint64_t tag) { g_gpu.active->TimerEnd(d, tag); }
int GPU_TimerPoll(GPUDevice* d, uint64_t* tag, float* ms) { return g_gpu.active->TimerPoll(d, tag, ms); }
GPUBuffer* GPU_CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic) {
    return g_gpu.active->CreateBuffer(d, type, size, data, dynamic);
}
void GPU_DestroyBuffer(GPUBuffer* b) { g_gpu.active->DestroyBuffer(b); }
int64_t GPU_BufferSize(GPUBuffer* b) { return g_gpu.active->BufferSize(b); }
void* GPU_MapBuffer(GPUDevice* d, GPUBuffer* b) { return g_gpu.active->MapBuffer(d, b); }
void GPU_UnmapBuffer(GPUDevice* d, GPUBuffer* b) { g_gpu.active->UnmapBuffer(d, b); }
GPUTexture* GPU_CreateTexture(GPUDevice* d, int w, int h, const void* pixels, GPUFilter filter) {
    return g_gpu.active->CreateTexture(d, w, h, pixels, filter);
}
GPUTexture* GPU_CreateTextureEx(GPUDevice* d, int w, int h, const void* pixels, GPUFilter filter, int mipmaps) {
    return g_gpu.active->CreateTextureEx(d, w, h, pixels, filter, mipmaps);
}
GPUTexture* GPU_CreateDynamicTexture(GPUDevice* d, int w, int h, int one_channel, const void* pixels,
                                     GPUFilter filter) {
    return g_gpu.active->CreateDynamicTexture(d, w, h, one_channel, pixels, filter);
}
void GPU_UpdateTexture(GPUDevice* d, GPUTexture* t, int x, int y, int w, int h, const void* pixels, int pitch) {
    g_gpu.active->UpdateTexture(d, t, x, y, w, h, pixels, pitch);
}
int GPU_ReplaceTexture(GPUDevice* d, GPUTexture* t, const void* pixels) {
    return g_gpu.active->ReplaceTexture(d, t, pixels);
}
void GPU_DestroyTexture(GPUTexture* t) { g_gpu.active->DestroyTexture(t); }
void* GPU_TextureNative(GPUTexture* t) { return g_gpu.active->TextureNative(t); }
GPUTexture* GPU_CreateRenderTexture(GPUDevice* d, int w, int h) { return g_gpu.active->CreateRenderTexture(d, w, h); }
GPUTexture* GPU_CreateRenderTextureEx(GPUDevice* d, int w, int h, int hdr, int depth) {
    return g_gpu.active->CreateRenderTextureEx(d, w, h, hdr, depth);
}
GPUTexture* GPU_CreateRenderTextureFormat(GPUDevice* d, int w, int h, int format) {
    return g_gpu.active->CreateRenderTextureFormat(d, w, h, format);
}
GPURenderTarget GPU_RenderTextureTarget(GPUTexture* t) { return g_gpu.active->RenderTextureTarget(t); }
int GPU_TextureSize(GPUTexture* t, int* w, int* h) { return g_gpu.active->TextureSize(t, w, h); }
GPUPipeline* GPU_CreatePipeline(GPUDevice* d, const GPUPipelineDesc* desc, char* error, int error_size) {
    return g_gpu.active->CreatePipeline(d, desc, error, error_size);
}
int GPU_CompileCheck(GPUDevice* d, const char* source, const char* vs, const char* ps, char* error, int error_size) {
    return g_gpu.active->CompileCheck(d, source, vs, ps, error, error_size);
}
void GPU_DestroyPipeline(GPUPipeline* p) { g_gpu.active->DestroyPipeline(p); }
void GPU_BeginPass(GPUDevice* d, const GPURenderTarget* target) { g_gpu.active->BeginPass(d, target); }
void GPU_SetViewport(GPUDevice* d, float x, float y, float w, float h) { g_gpu.active->SetViewport(d, x, y, w, h); }
void GPU_Clear(GPUDevice* d, const float* color, int depth_stencil) { g_gpu.active->Clear(d, color, depth_stencil); }
void GPU_SetPipeline(GPUDevice* d, GPUPipeline* p) { g_gpu.active->SetPipeline(d, p); }
void GPU_SetStencilRef(GPUDevice* d, uint32_t reference) { g_gpu.active->SetStencilRef(d, reference); }
void GPU_SetVertexBuffer(GPUDevice* d, int slot, GPUBuffer* b, uint32_t offset) {
    g_gpu.active->SetVertexBuffer(d, slot, b, offset);
}
void GPU_SetIndexBuffer(GPUDevice* d, GPUBuffer* b) { g_gpu.active->SetIndexBuffer(d, b); }
void GPU_SetUniformBuffer(GPUDevice* d, int slot, GPUBuffer* b) { g_gpu.active->SetUniformBuffer(d, slot, b); }
void GPU_SetTexture(GPUDevice* d, int slot, GPUTexture* t) { g_gpu.active->SetTexture(d, slot, t); }
void GPU_SetTextureWrap(GPUDevice* d, int slot, GPUTexture* t) { g_gpu.active->SetTextureWrap(d, slot, t); }
void GPU_SetDepthTexture(GPUDevice* d, int slot, GPUTexture* t) { g_gpu.active->SetDepthTexture(d, slot, t); }
void GPU_DrawIndexed(GPUDevice* d, uint32_t indices, uint32_t instances) {
    g_gpu.active->DrawIndexed(d, indices, instances);
}
void GPU_Draw(GPUDevice* d, uint32_t vertices) { g_gpu.active->Draw(d, vertices); }
void GPU_SetTargetTexture(GPUDevice* d, int slot, const GPURenderTarget* target, int point) {
    g_gpu.active->SetTargetTexture(d, slot, target, point);
}
void GPU_EndPass(GPUDevice* d) { g_gpu.active->EndPass(d); }
int GPU_ReadPixels(GPUDevice* d, const GPURenderTarget* target, int x, int y, int w, int h, void* out) {
    return g_gpu.active->ReadPixels(d, target, x, y, w, h, out);
}
void GPU_LoseDevice(GPUDevice* d) {
    // Loss is an optional operation; a back end without it, or a null device, makes this a no-op.
    if (d && g_gpu.active->LoseDevice) g_gpu.active->LoseDevice(d);
}
// Reports 0 for a null device or a back end without the query.
int GPU_DeviceLost(GPUDevice* d) { return d && g_gpu.active->DeviceLost ? g_gpu.active->DeviceLost(d) : 0; }
