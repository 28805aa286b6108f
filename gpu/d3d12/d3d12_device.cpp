// Direct3D 12: loading the runtime, the device with its queue, root
// signature, descriptor heaps and swap chain, command recording and
// submission with fence serials, the retire list, present and frame wait,
// device loss, debug-layer messages and the GPU timers.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/d3d12/d3d12_internal.h"

namespace {

// Signature of D3D12SerializeRootSignature, which is looked up by name in the loaded module at run
// time rather than imported.
typedef HRESULT(WINAPI* SerializeRootSignatureFn)(const D3D12_ROOT_SIGNATURE_DESC* desc,
                                                   D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                                                   ID3DBlob** error_blob);

// The runtime, loaded once per process: its absence is an ordinary creation
// failure, so the front end can move on to the next back end.
struct Runtime {
    // Set before the load is tried, so a missing runtime is looked for only once and every later
    // call returns the same answer.
    int tried;
    HMODULE module;
    PFN_D3D12_CREATE_DEVICE create_device;
    // Optional: it is only consulted when the debug layer is asked for, and LoadRuntime succeeds
    // without it.
    PFN_D3D12_GET_DEBUG_INTERFACE get_debug_interface;
    SerializeRootSignatureFn serialize_root_signature;
};
Runtime g_runtime;

// Returns 1 only when both D3D12CreateDevice and D3D12SerializeRootSignature were found. Later
// calls reuse the cached pointers and never reload the module.
int LoadRuntime() {
    if (!g_runtime.tried) {
        g_runtime.tried = 1;
        g_runtime.module = LoadLibraryW(L"d3d12.dll");
        if (g_runtime.module) {
            g_runtime.create_device =
                (PFN_D3D12_CREATE_DEVICE)(void*)GetProcAddress(g_runtime.module, "D3D12CreateDevice");
            g_runtime.get_debug_interface =
                (PFN_D3D12_GET_DEBUG_INTERFACE)(void*)GetProcAddress(g_runtime.module, "D3D12GetDebugInterface");
            g_runtime.serialize_root_signature =
                (SerializeRootSignatureFn)(void*)GetProcAddress(g_runtime.module, "D3D12SerializeRootSignature");
        }
    }
    return g_runtime.create_device && g_runtime.serialize_root_signature;
}

// Frees one retired entry by its kind. A chunk goes back through D12_FreeChunk, an object loses
// one COM reference, and a descriptor index returns to the heap it came from. Unknown kinds are
// ignored.
void Release(GPUDevice* d, D12Retired& e) {
    switch (e.kind) {
        case D12_RETIRE_CHUNK: D12_FreeChunk(d, e.chunk); break;
        case D12_RETIRE_OBJECT:
            if (e.object) e.object->Release();
            break;
        case D12_RETIRE_SRV: D12_DescFree(&d->srv_heap, e.index); break;
        case D12_RETIRE_RTV: D12_DescFree(&d->rtv_heap, e.index); break;
        case D12_RETIRE_DSV: D12_DescFree(&d->dsv_heap, e.index); break;
        default: break;
    }
}

// Waits until the fence has reached `target` by the rule of GPU_WaitVerdict;
// 1 when it has, 0 when the device is removed or the fence stood still for
// too long.
int AwaitFence(GPUDevice* d, uint64_t target, int software) {
    // GetCompletedValue gives UINT64_MAX once the device is removed, so that value is checked
    // before the comparison with the target.
    uint64_t reached = d->fence->GetCompletedValue();
    int still = 0, noticed = 0;
    for (;;) {
        if (reached == UINT64_MAX) return 0;  // a removed device
        if (reached >= target) return 1;
        // The event is re-armed on every pass because it is auto-reset. Each wait lasts at most
        // one GPU_WAIT_STEP_MS step.
        d->fence->SetEventOnCompletion(target, d->fence_event);
        DWORD w = WaitForSingleObject(d->fence_event, GPU_WAIT_STEP_MS);
        uint64_t now = d->fence->GetCompletedValue();
        const int moved = now != reached;
        reached = now;
        // Counts consecutive steps without fence progress. For example, with the fence at 5 and a
        // target of 8, a timed-out step that still reads 5 makes still 1, and a later read of 6
        // resets it to 0.
        still = moved ? 0 : still + 1;
        GPUWaitOutcome outcome = w == WAIT_OBJECT_0 ? GPU_WAIT_REACHED
                                 : w == WAIT_TIMEOUT ? GPU_WAIT_TIMED_OUT
                                                     : GPU_WAIT_FAILED;
        // The event fired, so the fence passed the target (or the device was removed). The checks
        // at the top of the loop return in both cases.
        if (outcome == GPU_WAIT_REACHED) continue;  // checked against the target above
        // GPU_WaitVerdict weighs a timeout or failed wait against progress, stall length and
        // software rendering. Any verdict other than waiting again gives up.
        if (GPU_WaitVerdict(outcome, moved, still, software) != GPU_WAIT_AGAIN) return 0;
        // The notice is printed at most once per wait, on the first step that saw no progress.
        if (still > 0 && !noticed) {
            GPU_PrintWaitNotice("Direct3D 12");
            noticed = 1;
        }
    }
}

// Marks the device lost: everything submitted counts as finished and is freed
// at once, so the work the queue already took (up to the fence value
// `signalled`) is waited for first, by the device's rule. That holds after a
// wait that has just given up too: on a busy machine a software rasteriser
// can stand still for longer than a hardware step on work it still runs.
void MarkLost(GPUDevice* d, uint64_t signalled) {
    // Idempotent: a second loss report changes nothing.
    if (d->lost) return;
    // The wait's result is ignored, because the device is marked lost whether or not the fence
    // catches up.
    if (d->fence && d->completed < signalled) AwaitFence(d, signalled, d->software);
    d->lost = 1;
    // After this, comparisons against completed agree with D12_Finished, which already treats
    // every serial as finished once lost is set.
    d->completed = d->last_submitted;
}

// Builds the one root signature shared by all pipelines. Parameters 0 to 15 are root constant
// buffer views for registers b0 to b15. Parameter 16 is a table of 16 texture views starting at
// t0. Parameter 17 is a table of 16 samplers starting at s0.
int CreateRootSignature(GPUDevice* d) {
    D3D12_ROOT_PARAMETER params[18] = {};
    for (int i = 0; i < 16; i++) {
        params[i].ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        params[i].Descriptor.ShaderRegister = (UINT)i;
        params[i].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    }
    // Fields in order: range type, 16 descriptors, base register 0, register space 0, offset 0
    // within the table.
    D3D12_DESCRIPTOR_RANGE textures = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 16, 0, 0, 0};
    D3D12_DESCRIPTOR_RANGE samplers = {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 16, 0, 0, 0};
    params[16].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[16].DescriptorTable = {1, &textures};
    params[16].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    params[17].ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    params[17].DescriptorTable = {1, &samplers};
    params[17].ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
    D3D12_ROOT_SIGNATURE_DESC desc = {18, params, 0, nullptr,
                                      D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    // Version 1 serialisation. On failure the error blob, when present, holds readable text that
    // is printed before both blobs are released.
    HRESULT hr = g_runtime.serialize_root_signature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors);
    if (FAILED(hr)) {
        if (errors)
            fprintf(stderr, "[GPU D3D12] kok imza: %.*s\n", (int)errors->GetBufferSize(),
                    (const char*)errors->GetBufferPointer());
        D12_SafeRelease(errors);
        D12_SafeRelease(blob);
        return 0;
    }
    D12_SafeRelease(errors);
    // Node mask 0 means the single-GPU case.
    hr = d->device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                        __uuidof(ID3D12RootSignature), (void**)&d->root_signature);
    blob->Release();
    return SUCCEEDED(hr);
}

// Creates a shader-visible heap and returns its CPU and GPU start addresses and the descriptor
// stride. Descriptor i then lives at start + i * increment.
int CreateVisibleHeap(GPUDevice* d, D3D12_DESCRIPTOR_HEAP_TYPE type, int count, ID3D12DescriptorHeap** heap,
                      SIZE_T* cpu, UINT64* gpu, UINT* increment) {
    D3D12_DESCRIPTOR_HEAP_DESC hd = {type, (UINT)count, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    if (FAILED(d->device->CreateDescriptorHeap(&hd, __uuidof(ID3D12DescriptorHeap), (void**)heap))) return 0;
    *cpu = (*heap)->GetCPUDescriptorHandleForHeapStart().ptr;
    *gpu = (*heap)->GetGPUDescriptorHandleForHeapStart().ptr;
    *increment = d->device->GetDescriptorHandleIncrementSize(type);
    return 1;
}

int CreateObjects(GPUDevice* d) {
    // A single direct queue carries both upload and draw lists.
    D3D12_COMMAND_QUEUE_DESC qd = {D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    if (FAILED(d->device->CreateCommandQueue(&qd, __uuidof(ID3D12CommandQueue), (void**)&d->queue))) return 0;
    // The fence starts at 0 and submission serials start at 1, so serial 0 always counts as
    // finished.
    if (FAILED(d->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), (void**)&d->fence))) return 0;
    // Auto-reset and initially unsignalled; AwaitFence arms it with SetEventOnCompletion before
    // each wait.
    d->fence_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!d->fence_event || !CreateRootSignature(d)) return 0;
    // Every slot gets a main allocator and list plus an upload pair. A newly created list is open,
    // so it is closed here, because D12_Recording and D12_UploadList Reset them and Reset needs a
    // closed list.
    for (D12Slot& s : d->slots) {
        ID3D12CommandAllocator** allocators[2] = {&s.allocator, &s.upload_allocator};
        ID3D12GraphicsCommandList** lists[2] = {&s.list, &s.upload_list};
        for (int i = 0; i < 2; i++) {
            if (FAILED(d->device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                                         (void**)allocators[i])))
                return 0;
            if (FAILED(d->device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, *allocators[i], nullptr,
                                                    __uuidof(ID3D12GraphicsCommandList), (void**)lists[i])))
                return 0;
            (*lists[i])->Close();
        }
    }
    // The pools that D12_DescAlloc hands indices from, with room for 4096 render target views,
    // 1024 depth views and 32768 shader resource views.
    if (!D12_DescHeapInit(d, &d->rtv_heap, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4096) ||
        !D12_DescHeapInit(d, &d->dsv_heap, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1024) ||
        !D12_DescHeapInit(d, &d->srv_heap, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 32768))
        return 0;
    // The visible view heap is sized as one region of kD12VisibleRegion descriptors per slot. The
    // sampler heap holds kD12SamplerTables tables of 16, matching the 16-sampler range of
    // parameter 17.
    if (!CreateVisibleHeap(d, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD12VisibleRegion * kD12Slots, &d->visible_heap,
                           &d->visible_cpu, &d->visible_gpu, &d->visible_increment) ||
        !CreateVisibleHeap(d, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kD12SamplerTables * 16, &d->sampler_heap,
                           &d->sampler_cpu, &d->sampler_gpu, &d->sampler_increment))
        return 0;
    if (!D12_SamplerTableInit(d)) return 0;
    // The view that unbound texture registers read: zeros.
    d->null_srv = D12_DescAlloc(&d->srv_heap);
    if (d->null_srv < 0) return 0;
    D3D12_SHADER_RESOURCE_VIEW_DESC nv = {};
    nv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    nv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    nv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    nv.Texture2D.MipLevels = 1;
    // A null resource together with a full view description gives a null descriptor. That is why
    // the format and dimension must be filled in.
    d->device->CreateShaderResourceView(nullptr, &nv, D12_Desc(&d->srv_heap, d->null_srv));
    // The zero chunk is the address bound to every constant buffer register that has no buffer
    // (see D12_BeginList and D12_InvalidateListState). It is cleared once here.
    if (!D12_ChunkAlloc(d, kD12ZeroChunkSize, &d->zero_chunk)) return 0;
    memset(D12_ChunkCpu(d, d->zero_chunk), 0, kD12ZeroChunkSize);
    return D12_CreateMipPipeline(d);
}

// Timers are optional. Any failure leaves query_heap null, which turns D12_TimerBegin,
// D12_TimerEnd and D12_TimerPoll into no-ops.
void CreateTimers(GPUDevice* d) {
    UINT64 frequency = 0;
    if (FAILED(d->queue->GetTimestampFrequency(&frequency)) || frequency == 0) return;
    // Two timestamps per timer slot: the begin stamp at query 2*i and the end stamp at 2*i+1.
    D3D12_QUERY_HEAP_DESC qd = {D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 2 * kD12TimerSlots, 0};
    if (FAILED(d->device->CreateQueryHeap(&qd, __uuidof(ID3D12QueryHeap), (void**)&d->query_heap))) return;
    D3D12_HEAP_PROPERTIES hp = {D3D12_HEAP_TYPE_READBACK, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC rd = {};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // 16 bytes per slot, which is two 64-bit tick values.
    rd.Width = 16 * kD12TimerSlots;
    rd.Height = rd.DepthOrArraySize = rd.MipLevels = 1;
    rd.SampleDesc.Count = 1;
    rd.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    void* mapped = nullptr;
    // A readback buffer must be created in the copy-destination state. It stays mapped for the
    // device's lifetime, so D12_TimerPoll reads timer_values directly once the fence has passed.
    if (FAILED(d->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                  __uuidof(ID3D12Resource), (void**)&d->timer_readback)) ||
        FAILED(d->timer_readback->Map(0, nullptr, &mapped))) {
        D12_SafeRelease(d->timer_readback);
        D12_SafeRelease(d->query_heap);
        return;
    }
    d->timer_values = (uint64_t*)mapped;
    d->timestamp_frequency = frequency;
}

// Frees each back buffer's views and resource and resets the records to "no resource, indices -1".
// The index checks then make repeated or partial calls harmless.
void ReleaseSwapViews(GPUDevice* d) {
    for (D12Res& r : d->swap) {
        if (r.rtv >= 0) D12_DescFree(&d->rtv_heap, r.rtv);
        if (r.srv >= 0) D12_DescFree(&d->srv_heap, r.srv);
        D12_SafeRelease(r.resource);
        r = D12Res{nullptr, 0, 0, 0, 0, D3D12_RESOURCE_STATE_COMMON, 0, -1, -1, -1};
    }
    // Views are freed only while a depth resource exists. The record is reset in every case, to
    // the same value CreateDeviceObjects gives it.
    if (d->back_depth.resource) {
        if (d->back_depth.srv >= 0) D12_DescFree(&d->srv_heap, d->back_depth.srv);
        if (d->back_depth.dsv >= 0) D12_DescFree(&d->dsv_heap, d->back_depth.dsv);
        D12_SafeRelease(d->back_depth.resource);
    }
    d->back_depth = D12Res{nullptr, 0, 0, 0, 0, D3D12_RESOURCE_STATE_COMMON, 1, -1, -1, -1};
}

// Reads the buffer size from the swap chain itself, so after ResizeBuffers the views, back_width
// and back_height and the depth buffer all match the new size.
int CreateSwapViews(GPUDevice* d) {
    DXGI_SWAP_CHAIN_DESC1 sd;
    if (FAILED(d->swap_chain->GetDesc1(&sd))) return 0;
    // Three buffers, matching BufferCount in CreateSwapChain.
    for (int i = 0; i < 3; i++) {
        D12Res& r = d->swap[i];
        // Records start in the present state, which is the state a swap chain's buffers are in
        // when handed out.
        r = D12Res{nullptr, DXGI_FORMAT_R8G8B8A8_UNORM, (int32_t)sd.Width, (int32_t)sd.Height, 1,
                   D3D12_RESOURCE_STATE_PRESENT, 0, -1, -1, -1};
        if (FAILED(d->swap_chain->GetBuffer((UINT)i, __uuidof(ID3D12Resource), (void**)&r.resource))) return 0;
        r.rtv = D12_DescAlloc(&d->rtv_heap);
        r.srv = D12_DescAlloc(&d->srv_heap);
        // Returning here leaves partly filled records. D12_ResizeBackBuffer and Fail free them
        // through ReleaseSwapViews.
        if (r.rtv < 0 || r.srv < 0) return 0;
        d->device->CreateRenderTargetView(r.resource, nullptr, D12_Desc(&d->rtv_heap, r.rtv));
        d->device->CreateShaderResourceView(r.resource, nullptr, D12_Desc(&d->srv_heap, r.srv));
    }
    d->back_width = (int32_t)sd.Width;
    d->back_height = (int32_t)sd.Height;
    d->back_index = (int)d->swap_chain->GetCurrentBackBufferIndex();
    return D12_CreateDepthRes(d, &d->back_depth, (int)sd.Width, (int)sd.Height);
}

// Flip-discard, three buffers, a frame-latency waitable object, and tearing when the factory
// reports support. If creation with those flags fails, it is retried once with no flags and
// tearing off.
int CreateSwapChain(GPUDevice* d) {
    d->tearing = D3D_TearingSupported(d->factory);
    DXGI_SWAP_CHAIN_DESC1 sd = {};
    sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.SampleDesc.Count = 1;
    // Shader input allows the shader resource views that CreateSwapViews makes for each buffer.
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT;
    sd.BufferCount = 3;
    sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    sd.Flags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    if (d->tearing) sd.Flags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    IDXGISwapChain1* sc1 = nullptr;
    if (FAILED(d->factory->CreateSwapChainForHwnd(d->queue, d->hwnd, &sd, nullptr, nullptr, &sc1))) {
        sd.Flags = 0;
        d->tearing = 0;
        if (FAILED(d->factory->CreateSwapChainForHwnd(d->queue, d->hwnd, &sd, nullptr, nullptr, &sc1))) return 0;
    }
    HRESULT hr = sc1->QueryInterface(__uuidof(IDXGISwapChain3), (void**)&d->swap_chain);
    sc1->Release();
    if (FAILED(hr)) return 0;
    // Kept because ResizeBuffers must be given the flags the chain was created with.
    d->swap_flags = sd.Flags;
    // Stops DXGI from handling Alt+Enter itself.
    d->factory->MakeWindowAssociation(d->hwnd, DXGI_MWA_NO_ALT_ENTER);
    // Only set when the first attempt succeeded. After the fallback there is no waitable object,
    // and D12_WaitFrame waits on serials alone.
    if (sd.Flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) {
        // A latency of 2 matches the two frame serials that D12_Present keeps.
        d->swap_chain->SetMaximumFrameLatency(2);
        d->frame_latency_waitable = d->swap_chain->GetFrameLatencyWaitableObject();
    }
    return 1;
}

// Looks the adapter up by the device's LUID and prints its name as UTF-8. The name stays "?" if
// the lookup fails.
void PrintAdapter(GPUDevice* d) {
    LUID luid = d->device->GetAdapterLuid();
    IDXGIAdapter1* adapter = nullptr;
    char name[129] = "?";
    if (SUCCEEDED(d->factory->EnumAdapterByLuid(luid, __uuidof(IDXGIAdapter1), (void**)&adapter))) {
        DXGI_ADAPTER_DESC1 desc;
        if (SUCCEEDED(adapter->GetDesc1(&desc)))
            WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, 128, nullptr, nullptr);
        adapter->Release();
    }
    // WideCharToMultiByte may fill all 128 bytes without a terminator when it truncates, so byte
    // 128 is set explicitly.
    name[128] = 0;
    printf("[GPU] Direct3D 12: %s\n", name);
}

// The first hardware adapter with feature level 11.0, else the software one.
int CreateNativeDevice(GPUDevice* d) {
    // The loop ends when enumeration reports no more adapters. An adapter whose description cannot
    // be read is treated as hardware.
    IDXGIAdapter1* adapter = nullptr;
    for (UINT i = 0; d->factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; i++) {
        DXGI_ADAPTER_DESC1 desc;
        int software = SUCCEEDED(adapter->GetDesc1(&desc)) && (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE);
        if (!software && SUCCEEDED(g_runtime.create_device(adapter, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device),
                                                           (void**)&d->device))) {
            adapter->Release();
            return 1;
        }
        adapter->Release();
    }
    // The software adapter is tried only after every hardware adapter failed. d->software then
    // makes AwaitFence more patient.
    IDXGIAdapter* warp = nullptr;
    if (SUCCEEDED(d->factory->EnumWarpAdapter(__uuidof(IDXGIAdapter), (void**)&warp))) {
        HRESULT hr = g_runtime.create_device(warp, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), (void**)&d->device);
        warp->Release();
        d->software = 1;
        if (SUCCEEDED(hr)) return 1;
    }
    // Left null on failure so that Fail skips D12_DrainMessages and nothing stale is released.
    d->device = nullptr;
    return 0;
}

// Writes the message, drains validation messages so they explain the failure, destroys whatever
// was built, and returns null so callers can write `return Fail(...)`.
GPUDevice* Fail(GPUDevice* d, char* error, int error_size, const char* message) {
    D3D_SetError(error, error_size, message);
    if (d->device) D12_DrainMessages(d);
    D12_DestroyDevice(d);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- device

namespace {

// Everything of a device but its swap chain, which the caller adds.
GPUDevice* CreateDeviceObjects(SDL_Window* window, HWND hwnd, char* error, int error_size) {
    // Without the runtime, nothing is allocated and the error is reported so the front end can try
    // another back end.
    if (!LoadRuntime()) {
        D3D_SetError(error, error_size, "d3d12.dll yok (Windows 10 ve sonrasi gerekli).");
        return nullptr;
    }
    // Value-initialisation zeroes every field. The lines below set the fields whose "none" value
    // is -1.
    GPUDevice* d = new GPUDevice{};
    d->window = window;
    d->hwnd = hwnd;
    d->current_page = -1;
    d->null_srv = -1;
    d->zero_chunk.page = -1;
    // A placeholder record with no resource. D12_Resolve maps it to the current swap buffer, so
    // targets handed out by D12_BackBuffer stay valid across presents.
    d->back_marker = D12Res{nullptr, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, 1, D3D12_RESOURCE_STATE_COMMON, 0, -1, -1, -1};
    for (D12Res& r : d->swap) r = D12Res{nullptr, 0, 0, 0, 0, D3D12_RESOURCE_STATE_COMMON, 0, -1, -1, -1};
    d->back_depth = D12Res{nullptr, 0, 0, 0, 0, D3D12_RESOURCE_STATE_COMMON, 1, -1, -1, -1};
    const char* debug = getenv("KST_GPU_DEBUG");
    // Only a value starting with '1' enables debugging.
    int debug_mode = debug && debug[0] == '1';
    if (debug_mode) {
        ID3D12Debug* layer = nullptr;
        if (g_runtime.get_debug_interface &&
            SUCCEEDED(g_runtime.get_debug_interface(__uuidof(ID3D12Debug), (void**)&layer))) {
            // The debug layer has to be enabled before the device is created, which is why this
            // runs before CreateNativeDevice.
            layer->EnableDebugLayer();
            layer->Release();
        } else {
            fprintf(stderr, "[GPU D3D12] KST_GPU_DEBUG: hata ayiklama katmani yok (Graphics Tools)\n");
        }
    }
    if (FAILED(CreateDXGIFactory1(__uuidof(IDXGIFactory4), (void**)&d->factory)))
        return Fail(d, error, error_size, "DXGI fabrikasi olusturulamadi.");
    if (!CreateNativeDevice(d))
        return Fail(d, error, error_size,
                    "Direct3D 12 cihazi olusturulamadi (ekran karti feature level 11.0 vermiyor).");
    if (debug_mode && SUCCEEDED(d->device->QueryInterface(__uuidof(ID3D12InfoQueue), (void**)&d->info_queue))) {
        // Info and plain messages are not stored at all. D12_DrainMessages would skip them anyway,
        // since it counts warnings and worse.
        D3D12_MESSAGE_SEVERITY denied_severities[2] = {D3D12_MESSAGE_SEVERITY_INFO, D3D12_MESSAGE_SEVERITY_MESSAGE};
        // Clears with a value other than the optimised one are intended.
        D3D12_MESSAGE_ID denied_ids[2] = {D3D12_MESSAGE_ID_CLEARRENDERTARGETVIEW_MISMATCHINGCLEARVALUE,
                                          D3D12_MESSAGE_ID_CLEARDEPTHSTENCILVIEW_MISMATCHINGCLEARVALUE};
        D3D12_INFO_QUEUE_FILTER filter = {};
        filter.DenyList.NumSeverities = 2;
        filter.DenyList.pSeverityList = denied_severities;
        filter.DenyList.NumIDs = 2;
        filter.DenyList.pIDList = denied_ids;
        d->info_queue->PushStorageFilter(&filter);
    }
    if (!CreateObjects(d)) return Fail(d, error, error_size, "Direct3D 12 nesneleri olusturulamadi.");
    // Timer failure does not fail the device; query_heap just stays null.
    CreateTimers(d);
    return d;
}

}  // namespace

// Order matters: the swap chain needs the queue from CreateDeviceObjects, and the views need the
// swap chain.
GPUDevice* D12_CreateDevice(SDL_Window* window, char* error, int error_size) {
    HWND hwnd = D3D_WindowHandle(window);
    if (!hwnd) {
        D3D_SetError(error, error_size, "Pencerenin HWND'si alinamadi.");
        return nullptr;
    }
    GPUDevice* d = CreateDeviceObjects(window, hwnd, error, error_size);
    if (!d) return nullptr;
    if (!CreateSwapChain(d)) return Fail(d, error, error_size, "Direct3D 12 swapchain'i olusturulamadi.");
    if (!CreateSwapViews(d)) return Fail(d, error, error_size, "Direct3D 12 arka tampon gorunumleri olusturulamadi.");
    PrintAdapter(d);
    // Reports anything the debug layer collected during creation.
    D12_DrainMessages(d);
    return d;
}

// swap_chain stays null, so D12_Present, D12_ResizeBackBuffer and D12_BackBuffer return early.
// D12_WaitFrame has no waitable object to wait on.
GPUDevice* D12_CreateDeviceWithoutWindow(char* error, int error_size) {
    GPUDevice* d = CreateDeviceObjects(nullptr, nullptr, error, error_size);
    if (d) PrintAdapter(d);
    return d;
}

// Accepts a partly built device from Fail. Every release checks for null first.
void D12_DestroyDevice(GPUDevice* d) {
    if (!d) return;
    // Without a queue or fence there was never any GPU work to wait for.
    if (d->queue && d->fence) D12_IdleQueue(d);
    // Forcing completed to UINT64_MAX makes every retire entry count as finished, so D12_Collect
    // frees them all. The real value is put back afterwards.
    d->completed = UINT64_MAX;
    D12_Collect(d);
    d->completed = d->last_submitted;
    // Views and retired objects go before the pages and descriptor heaps they refer to. The device
    // and factory are released last.
    ReleaseSwapViews(d);
    if (d->frame_latency_waitable) CloseHandle(d->frame_latency_waitable);
    D12_SafeRelease(d->swap_chain);
    for (D12Slot& s : d->slots) {
        D12_SafeRelease(s.list);
        D12_SafeRelease(s.allocator);
        D12_SafeRelease(s.upload_list);
        D12_SafeRelease(s.upload_allocator);
    }
    D12_ReleasePages(d);
    D12_SafeRelease(d->mip_pipeline);
    D12_SafeRelease(d->timer_readback);
    D12_SafeRelease(d->query_heap);
    D12_SafeRelease(d->visible_heap);
    D12_SafeRelease(d->sampler_heap);
    D12_DescHeapRelease(&d->rtv_heap);
    D12_DescHeapRelease(&d->dsv_heap);
    D12_DescHeapRelease(&d->srv_heap);
    D12_SafeRelease(d->root_signature);
    D12_SafeRelease(d->fence);
    if (d->fence_event) CloseHandle(d->fence_event);
    D12_SafeRelease(d->queue);
    // The final drain runs before the info queue is released, so the totals include messages from
    // teardown.
    if (d->info_queue) {
        D12_DrainMessages(d);
        if (d->debug_errors || d->debug_warnings)
            fprintf(stderr, "[GPU D3D12] dogrulama: %d hata, %d uyari\n", d->debug_errors, d->debug_warnings);
    }
    D12_SafeRelease(d->info_queue);
    D12_SafeRelease(d->device);
    D12_SafeRelease(d->factory);
    delete d;
}

// Zero or negative sizes, for example from a minimised window, and unchanged sizes are ignored.
void D12_ResizeBackBuffer(GPUDevice* d, int width, int height) {
    if (!d || !d->swap_chain || width <= 0 || height <= 0) return;
    if (width == d->back_width && height == d->back_height) return;
    // All references to the buffers must be gone before ResizeBuffers, so the queue is drained and
    // the views are freed first.
    D12_IdleQueue(d);
    ReleaseSwapViews(d);
    // Bound targets may point at the released views, so binding starts over.
    d->color_target = nullptr;
    d->depth_target = nullptr;
    d->target_bound = 0;
    // A count of 0 and an unknown format keep the existing buffer count and format.
    d->swap_chain->ResizeBuffers(0, (UINT)width, (UINT)height, DXGI_FORMAT_UNKNOWN, d->swap_flags);
    // On failure the partial views are freed. swap[0].resource then stays null and D12_BackBuffer
    // returns an empty target.
    if (!CreateSwapViews(d)) ReleaseSwapViews(d);
}

// Returns an empty target when there is no swap chain, no buffers, or the device is lost.
GPURenderTarget D12_BackBuffer(GPUDevice* d) {
    if (!d || !d->swap_chain || !d->swap[0].resource || d->lost) return GPURenderTarget{};
    return GPURenderTarget{&d->back_marker, &d->back_depth, d->back_width, d->back_height, &d->back_marker};
}

// Moves the current back buffer to the present state in the open list (D12_Recording opens one if
// needed), submits, then presents.
void D12_Present(GPUDevice* d, int interval) {
    if (!d || !d->swap_chain) return;
    D12Slot* slot = D12_Recording(d);
    D12Res* back = &d->swap[d->back_index];
    if (back->resource && back->state != D3D12_RESOURCE_STATE_PRESENT)
        D12_Transition(slot->list, back, D3D12_RESOURCE_STATE_PRESENT);
    uint64_t serial = D12_Submit(d);
    if (!d->lost) {
        // Tearing is only allowed with a sync interval of 0. Positive intervals are capped at 4,
        // the largest DXGI accepts; an interval of 6 presents with 4.
        HRESULT hr = interval <= 0 ? d->swap_chain->Present(0, d->tearing ? DXGI_PRESENT_ALLOW_TEARING : 0)
                                   : d->swap_chain->Present((UINT)(interval < 4 ? interval : 4), 0);
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
            fprintf(stderr, "[GPU D3D12] cihaz kaldirildi (sunum)\n");
            MarkLost(d, d->last_submitted);
        } else if (hr == DXGI_STATUS_OCCLUDED) {
            // While the window is hidden, a short sleep keeps the frame loop from spinning.
            Sleep(20);
        }
    }
    // A two-entry ring. D12_WaitFrame waits on the entry at frame_index, which is the serial
    // stored two presents earlier. For example, frame 7 stores into entry 1 and frame 8 into entry
    // 0, and the wait before frame 9 uses frame 7's serial.
    d->frame_serials[d->frame_index] = serial;
    d->frame_index = (d->frame_index + 1) % 2;
    // The flip model rotates buffers, so the index is read again after every present.
    d->back_index = (int)d->swap_chain->GetCurrentBackBufferIndex();
    d->target_bound = 0;
}

int D12_DeviceLost(GPUDevice* d) { return d && d->lost; }

// Puts the device into the lost state on request, after waiting for submitted work as MarkLost
// does.
void D12_LoseDevice(GPUDevice* d) {
    if (!d || d->lost) return;
    fprintf(stderr, "[GPU D3D12] cihaz kayip sayildi (istenen kayip)\n");
    MarkLost(d, d->last_submitted);
}

// The latency wait is capped at 1000 ms and is alertable. Before any frame has been presented, the
// stored serial is 0, which is already finished.
void D12_WaitFrame(GPUDevice* d) {
    if (!d) return;
    if (d->frame_latency_waitable) WaitForSingleObjectEx(d->frame_latency_waitable, 1000, TRUE);
    if (!d->lost) D12_WaitSerial(d, d->frame_serials[d->frame_index]);
}

// ---------------------------------------------------------------- recording and submission

D12Res* D12_Resolve(GPUDevice* d, D12Res* record) {
    // Turns the back-buffer placeholder into the swap buffer that is current at recording time.
    // Any other record passes through unchanged.
    return record == &d->back_marker ? &d->swap[d->back_index] : record;
}

// Once lost, every serial counts as finished, so retired objects are freed without waiting.
int D12_Finished(GPUDevice* d, uint64_t serial) { return d->lost || serial <= d->completed; }

// Heaps, root signature and topology do not survive a list Reset, so each list starts by setting
// them. All 16 constant buffer registers point at the zero chunk.
void D12_BeginList(GPUDevice* d, ID3D12GraphicsCommandList* list) {
    ID3D12DescriptorHeap* heaps[2] = {d->visible_heap, d->sampler_heap};
    list->SetDescriptorHeaps(2, heaps);
    list->SetGraphicsRootSignature(d->root_signature);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    uint64_t zero = D12_ChunkGpu(d, d->zero_chunk);
    for (UINT i = 0; i < 16; i++) list->SetGraphicsRootConstantBufferView(i, zero);
}

// Drops the cached bindings so that the next draw sets everything again. The constant buffer cache
// matches what D12_BeginList bound.
void D12_InvalidateListState(GPUDevice* d) {
    d->list_pso = nullptr;
    d->list_textures_valid = 0;
    d->list_sampler_bound = 0;
    memset(d->list_vbv, 0, sizeof d->list_vbv);
    memset(&d->list_ibv, 0, sizeof d->list_ibv);
    d->target_bound = 0;
    d->viewport_dirty = 1;
    d->stencil_dirty = 1;
    uint64_t zero = D12_ChunkGpu(d, d->zero_chunk);
    for (uint64_t& a : d->list_cbv) a = zero;
}

// Hands out slots round robin. A slot's previous submission must be finished before its allocator
// is Reset, so this waits when it is still running.
D12Slot* D12_Recording(GPUDevice* d) {
    if (d->recording) return d->recording;
    D12Slot* s = &d->slots[d->next_slot];
    d->next_slot = (d->next_slot + 1) % kD12Slots;
    if (!D12_Finished(d, s->serial)) D12_WaitSerial(d, s->serial);
    s->allocator->Reset();
    s->list->Reset(s->allocator, nullptr);
    // The upload pair is not reset here. D12_UploadList resets it lazily on first use in this
    // recording.
    s->upload_used = 0;
    s->descriptors_used = 0;
    d->recording = s;
    d->draws_in_list = 0;
    D12_BeginList(d, s->list);
    D12_InvalidateListState(d);
    return s;
}

// The upload list is submitted before the main list of the same slot, so uploads recorded here run
// before any draw in this recording.
ID3D12GraphicsCommandList* D12_UploadList(GPUDevice* d) {
    D12Slot* s = D12_Recording(d);
    if (!s->upload_used) {
        s->upload_allocator->Reset();
        s->upload_list->Reset(s->upload_allocator, nullptr);
        D12_BeginList(d, s->upload_list);
        s->upload_used = 1;
    }
    return s->upload_list;
}

// Closes and submits the open slot under the next serial, then signals the fence with that serial.
// With nothing recording, it returns the newest serial unchanged.
uint64_t D12_Submit(GPUDevice* d) {
    D12Slot* s = d->recording;
    if (!s) return d->last_submitted;
    if (s->upload_used) s->upload_list->Close();
    s->list->Close();
    uint64_t serial = ++d->last_submitted;
    s->serial = serial;
    d->recording = nullptr;
    // A lost device sends nothing to the GPU; the serial is marked completed at once.
    if (d->lost) {
        d->completed = serial;
    } else {
        ID3D12CommandList* lists[2];
        UINT count = 0;
        if (s->upload_used) lists[count++] = s->upload_list;
        lists[count++] = s->list;
        d->queue->ExecuteCommandLists(count, lists);
        // A failed signal means the fence can only have reached serial - 1, so that is the value
        // to wait for before marking the device lost.
        if (FAILED(d->queue->Signal(d->fence, serial))) MarkLost(d, serial - 1);
    }
    D12_DrainMessages(d);
    D12_Collect(d);
    return serial;
}

void D12_WaitSerial(GPUDevice* d, uint64_t serial) {
    // Serials not yet submitted are never signalled, so the target is clamped. A request for 12
    // while last_submitted is 10 waits for 10.
    uint64_t target = serial < d->last_submitted ? serial : d->last_submitted;
    if (!d->lost && !AwaitFence(d, target, d->software)) {
        fprintf(stderr, "[GPU D3D12] GPU yanit vermiyor; cihaz kayip sayildi\n");
        MarkLost(d, d->last_submitted);
    }
    D12_Collect(d);
}

// Submits the open work, then signals a fresh serial after everything on the queue and waits for
// it. completed is then set to last_submitted and the retire list is emptied of everything
// finished.
void D12_IdleQueue(GPUDevice* d) {
    D12_Submit(d);
    if (!d->lost) {
        uint64_t serial = ++d->last_submitted;
        if (FAILED(d->queue->Signal(d->fence, serial))) MarkLost(d, serial - 1);
        D12_WaitSerial(d, serial);
    }
    d->completed = d->last_submitted;
    D12_Collect(d);
}

// Updates completed from the fence and reports removal, then frees retire entries from the head.
// It stops at the first unfinished entry, so an entry waits behind any earlier one with a later
// serial.
void D12_Collect(GPUDevice* d) {
    if (!d->lost && d->fence) {
        uint64_t value = d->fence->GetCompletedValue();
        if (value == UINT64_MAX) {
            fprintf(stderr, "[GPU D3D12] cihaz kaldirildi (0x%08lx)\n", (unsigned long)d->device->GetDeviceRemovedReason());
            MarkLost(d, d->last_submitted);
        } else if (value > d->completed) {
            d->completed = value;
        }
    }
    while (d->retire_count > 0) {
        D12Retired& e = d->retire[d->retire_head];
        if (!D12_Finished(d, e.serial)) break;
        Release(d, e);
        d->retire_head = (d->retire_head + 1) % d->retire.size();
        d->retire_count--;
    }
}

// Entries that are already finished are freed at once. Others go into a ring that starts at 256
// entries and doubles when full.
void D12_PushRetire(GPUDevice* d, const D12Retired& entry) {
    if (D12_Finished(d, entry.serial)) {
        D12Retired e = entry;
        Release(d, e);
        return;
    }
    if (d->retire_count == d->retire.size()) {
        // Grow to twice the capacity, keeping the entries in order.
        std::vector<D12Retired> grown(d->retire.empty() ? 256 : d->retire.size() * 2);
        // Unrolls the ring into the new array. With capacity 4, head 2 and count 4, the old slots
        // 2, 3, 0, 1 become 0 to 3, and the new entry lands at index 4.
        for (size_t i = 0; i < d->retire_count; i++) grown[i] = d->retire[(d->retire_head + i) % d->retire.size()];
        d->retire.swap(grown);
        d->retire_head = 0;
    }
    d->retire[(d->retire_head + d->retire_count) % d->retire.size()] = entry;
    d->retire_count++;
}

// A null object is ignored. Otherwise the object is released once the fence passes serial.
void D12_RetireObject(GPUDevice* d, IUnknown* object, uint64_t serial) {
    if (!object) return;
    D12Retired e = {};
    e.serial = serial;
    e.kind = D12_RETIRE_OBJECT;
    e.object = object;
    D12_PushRetire(d, e);
}

// Each message is read twice: the first call gives its size and the second fills a buffer of that
// size. Stored messages are cleared afterwards.
void D12_DrainMessages(GPUDevice* d) {
    if (!d->info_queue) return;
    UINT64 count = d->info_queue->GetNumStoredMessages();
    for (UINT64 i = 0; i < count; i++) {
        SIZE_T length = 0;
        if (FAILED(d->info_queue->GetMessage(i, nullptr, &length)) || length == 0) continue;
        D3D12_MESSAGE* m = (D3D12_MESSAGE*)malloc(length);
        if (!m) continue;
        // Severities are ordered corruption, error, warning, info, message, so this keeps the
        // first three and counts corruption as an error.
        if (SUCCEEDED(d->info_queue->GetMessage(i, m, &length)) && m->Severity <= D3D12_MESSAGE_SEVERITY_WARNING) {
            int warning = m->Severity == D3D12_MESSAGE_SEVERITY_WARNING;
            if (warning) d->debug_warnings++;
            else d->debug_errors++;
            // Only the first 200 are printed. Counting continues for the totals that
            // D12_DestroyDevice prints.
            if (d->debug_errors + d->debug_warnings <= 200)
                fprintf(stderr, "[GPU D3D12] dogrulama %s [%d]: %.*s\n", warning ? "uyarisi" : "HATASI", (int)m->ID,
                        (int)m->DescriptionByteLength, m->pDescription);
        }
        free(m);
    }
    d->info_queue->ClearStoredMessages();
}

// ---------------------------------------------------------------- timers

void D12_TimerBegin(GPUDevice* d) {
    if (!d || !d->query_heap || d->lost) return;
    D12Timer& t = d->timers[d->timer_write];
    if (t.state != 0) return;
    D12Slot* s = D12_Recording(d);
    s->list->EndQuery(d->query_heap, D3D12_QUERY_TYPE_TIMESTAMP, (UINT)(2 * d->timer_write));
    t.state = 1;
}

// Writes the end stamp and copies both stamps into the readback buffer at 8 bytes per stamp. With
// timer_write 3, that means queries 6 and 7 at byte offset 48.
void D12_TimerEnd(GPUDevice* d, uint64_t tag) {
    if (!d || !d->query_heap) return;
    D12Timer& t = d->timers[d->timer_write];
    if (t.state != 1) return;
    D12Slot* s = D12_Recording(d);
    UINT first = (UINT)(2 * d->timer_write);
    s->list->EndQuery(d->query_heap, D3D12_QUERY_TYPE_TIMESTAMP, first + 1);
    s->list->ResolveQueryData(d->query_heap, D3D12_QUERY_TYPE_TIMESTAMP, first, 2, d->timer_readback, first * 8);
    t.tag = tag;
    // The resolve sits in the open list, which D12_Submit will give the next serial.
    t.serial = d->last_submitted + 1;
    t.state = 2;
    d->timer_write = (d->timer_write + 1) % kD12TimerSlots;
}

// Returns 0 when the oldest timer is not ready, -1 when its values cannot be used (device lost, or
// end before begin), and 1 with the tag and milliseconds. Results come back in the order the
// timers were ended.
int D12_TimerPoll(GPUDevice* d, uint64_t* out_tag, float* out_ms) {
    if (!d || !d->query_heap) return 0;
    D12Timer& t = d->timers[d->timer_read];
    if (t.state != 2) return 0;
    D12_Collect(d);
    if (!D12_Finished(d, t.serial)) return 0;
    int slot = d->timer_read;
    t.state = 0;
    d->timer_read = (d->timer_read + 1) % kD12TimerSlots;
    uint64_t begin = d->timer_values[2 * slot], end = d->timer_values[2 * slot + 1];
    if (d->lost || end < begin) return -1;
    if (out_tag) *out_tag = t.tag;
    // Ticks times 1000 divided by ticks per second. For example, 2,500,000 ticks at 10 MHz gives
    // 250 ms.
    if (out_ms) *out_ms = (float)((double)(end - begin) * 1000.0 / (double)d->timestamp_frequency);
    return 1;
}
