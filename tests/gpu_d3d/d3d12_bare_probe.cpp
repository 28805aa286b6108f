// Bare Direct3D 12 calls outside the back end, the plainest valid ones: a
// draw reading one texel of a cleared texture through a descriptor table, and
// a swap chain on a window. They tell what the runtime cannot do from a fault
// of the back end. Each runs in its own probe process, which ends right
// after, so nothing is released.

#include <d3d12.h>
#include <d3dcompiler.h>
#include <dxgi1_4.h>
#include <windows.h>

#include <cstring>

#include "tests/gpu_d3d/d3d_test_platform.h"

namespace {

// Pointer types matching D3D12CreateDevice and D3D12SerializeRootSignature, looked up with
// GetProcAddress once d3d12.dll is loaded at run time.
typedef HRESULT(WINAPI* CreateDeviceFn)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
typedef HRESULT(WINAPI* SerializeFn)(const D3D12_ROOT_SIGNATURE_DESC*, D3D_ROOT_SIGNATURE_VERSION, ID3DBlob**,
                                     ID3DBlob**);

// The vertex shader makes a triangle from SV_VertexID alone. Ids 0, 1 and 2 give (0,0), (2,0) and
// (0,2), and p * 2 - 1 maps them to (-1,-1), (3,-1) and (-1,3), which covers the whole viewport.
// The pixel shader reads texel (0,0) of mip 0 with Load, so the root signature needs no sampler.
const char kProgram[] =
    "Texture2D t0 : register(t0);\n"
    "float4 vs(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 p = float2((id << 1) & 2, id & 2); return float4(p * 2 - 1, 0, 1); }\n"
    "float4 ps(float4 p : SV_Position) : SV_Target { return t0.Load(int3(0, 0, 0)); }\n";

// fence_value is the last value signalled on the fence; each Submit raises it by one before
// signalling.
struct Bare {
    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    ID3D12Fence* fence = nullptr;
    UINT64 fence_value = 0;
};

// Closes the list, runs it, signals the next fence value and waits up to 10 seconds for it through
// an event. It returns false on any failure or on a timeout. The allocator and list are reset only
// after the wait, because an allocator must not be reset while the GPU may still run its commands.
// The reset lets the same list record again.
bool Submit(Bare* b) {
    if (FAILED(b->list->Close())) return false;
    ID3D12CommandList* lists[1] = {b->list};
    b->queue->ExecuteCommandLists(1, lists);
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!done || FAILED(b->queue->Signal(b->fence, ++b->fence_value)) ||
        FAILED(b->fence->SetEventOnCompletion(b->fence_value, done)) || WaitForSingleObject(done, 10000) != WAIT_OBJECT_0)
        return false;
    CloseHandle(done);
    return SUCCEEDED(b->allocator->Reset()) && SUCCEEDED(b->list->Reset(b->allocator, nullptr));
}

// Records one transition barrier over all subresources. `from` must be the state the resource is
// really in at that point of the list.
void Transition(Bare* b, ID3D12Resource* r, D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = r;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = from;
    barrier.Transition.StateAfter = to;
    b->list->ResourceBarrier(1, &barrier);
}

// Makes a resource in its own implicit heap of the given type with no optimized clear value, or
// returns nullptr.
ID3D12Resource* Committed(Bare* b, D3D12_HEAP_TYPE heap, const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state) {
    D3D12_HEAP_PROPERTIES hp = {heap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    ID3D12Resource* r = nullptr;
    if (FAILED(b->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                                  __uuidof(ID3D12Resource), (void**)&r)))
        return nullptr;
    return r;
}

// A 1x1 RGBA8 render texture, and its render-target view in a fresh heap.
ID3D12Resource* RenderTexture(Bare* b, D3D12_CPU_DESCRIPTOR_HANDLE* rtv) {
    // The texture is created already in the render-target state, so it can be cleared or drawn to
    // without a barrier first.
    D3D12_RESOURCE_DESC rd = {};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    rd.Width = rd.Height = 1;
    rd.DepthOrArraySize = rd.MipLevels = 1;
    rd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rd.SampleDesc.Count = 1;
    rd.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    ID3D12Resource* r = Committed(b, D3D12_HEAP_TYPE_DEFAULT, rd, D3D12_RESOURCE_STATE_RENDER_TARGET);
    // One RTV descriptor in a heap that is not shader visible; RTV heaps cannot be shader visible.
    D3D12_DESCRIPTOR_HEAP_DESC hd = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    if (!r || FAILED(b->device->CreateDescriptorHeap(&hd, __uuidof(ID3D12DescriptorHeap), (void**)&heap))) return nullptr;
    *rtv = heap->GetCPUDescriptorHandleForHeapStart();
    b->device->CreateRenderTargetView(r, nullptr, *rtv);
    return r;
}

// The texel of a render texture in the render-target state, or 0.
UINT32 ReadTexel(Bare* b, ID3D12Resource* texture) {
    D3D12_RESOURCE_DESC rd = {};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    // The buffer is 256 bytes although one RGBA8 texel takes 4, because a placed footprint's row
    // pitch must be a multiple of the 256-byte texture data pitch alignment.
    rd.Width = 256;
    rd.Height = rd.DepthOrArraySize = rd.MipLevels = 1;
    rd.SampleDesc.Count = 1;
    rd.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    ID3D12Resource* buffer = Committed(b, D3D12_HEAP_TYPE_READBACK, rd, D3D12_RESOURCE_STATE_COPY_DEST);
    if (!buffer) return 0;
    // The texture goes to copy source for the copy and back again, so it leaves in the
    // render-target state its callers expect.
    Transition(b, texture, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = texture;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION dst = {};
    dst.pResource = buffer;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    // Format RGBA8, width 1, height 1, depth 1, row pitch 256: the texel lands in the first 4
    // bytes of the buffer.
    dst.PlacedFootprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, 1, 1, 1, 256};
    b->list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    Transition(b, texture, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET);
    void* mapped = nullptr;
    UINT32 texel = 0;
    // The commands recorded before this call run here along with the copy. The texel stays 0 when
    // submission or mapping fails.
    if (Submit(b) && SUCCEEDED(buffer->Map(0, nullptr, &mapped))) memcpy(&texel, mapped, 4);
    return texel;
}

ID3D12PipelineState* LoadPipeline(Bare* b, ID3D12RootSignature* root) {
    ID3DBlob* vs = nullptr;
    ID3DBlob* ps = nullptr;
    // Both entries come from the same source, compiled at shader model 5.0 with no defines or
    // includes.
    if (FAILED(D3DCompile(kProgram, sizeof kProgram - 1, "probe", nullptr, nullptr, "vs", "vs_5_0", 0, 0, &vs, nullptr)) ||
        FAILED(D3DCompile(kProgram, sizeof kProgram - 1, "probe", nullptr, nullptr, "ps", "ps_5_0", 0, 0, &ps, nullptr)))
        return nullptr;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd = {};
    pd.pRootSignature = root;
    pd.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    pd.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    // A zeroed desc leaves blending off and gives a write mask of 0, so the mask must be set or
    // the target is never written. No input layout is given because the vertex shader reads only
    // SV_VertexID.
    pd.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pd.SampleMask = ~0u;
    pd.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // With culling off, the winding of the generated triangle does not matter. Depth stays
    // disabled from the zeroed desc, and there is no depth format.
    pd.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pd.RasterizerState.DepthClipEnable = TRUE;
    pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pd.NumRenderTargets = 1;
    pd.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pd.SampleDesc.Count = 1;
    ID3D12PipelineState* pipeline = nullptr;
    if (FAILED(b->device->CreateGraphicsPipelineState(&pd, __uuidof(ID3D12PipelineState), (void**)&pipeline)))
        return nullptr;
    return pipeline;
}

// A device and its direct queue from d3d12.dll, loaded here so that the test
// program also starts without it.
bool BareDevice(Bare* b) {
    HMODULE dll = LoadLibraryW(L"d3d12.dll");
    CreateDeviceFn create = dll ? (CreateDeviceFn)(void*)GetProcAddress(dll, "D3D12CreateDevice") : nullptr;
    D3D12_COMMAND_QUEUE_DESC qd = {D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    // A null adapter picks the default one. Feature level 11_0 is the lowest that
    // D3D12CreateDevice accepts.
    return create && SUCCEEDED(create(nullptr, D3D_FEATURE_LEVEL_11_0, __uuidof(ID3D12Device), (void**)&b->device)) &&
           SUCCEEDED(b->device->CreateCommandQueue(&qd, __uuidof(ID3D12CommandQueue), (void**)&b->queue));
}

}  // namespace

// Returns 0 when a flip-discard swap chain can be made for a small visible window on the device's
// direct queue, and 1 otherwise. A D3D12 swap chain presents through a queue, so the queue is
// passed rather than the device. Width and height of 0 take the window's client size. Flip-discard
// needs at least two buffers and a sample count of 1.
int D3D12Probe_BareSwapChain() {
    Bare b;
    IDXGIFactory2* factory = nullptr;
    HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 32, 32, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!window || !BareDevice(&b) || FAILED(CreateDXGIFactory2(0, __uuidof(IDXGIFactory2), (void**)&factory)))
        return 1;
    DXGI_SWAP_CHAIN_DESC1 sd = {};
    sd.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sd.SampleDesc.Count = 1;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 2;
    sd.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    IDXGISwapChain1* chain = nullptr;
    return SUCCEEDED(factory->CreateSwapChainForHwnd(b.queue, window, &sd, nullptr, nullptr,
                                                     &chain))
               ? 0
               : 1;
}

// Returns 0 when the drawn texel matches the cleared colour, kD3D12ProbeReadsZeros when the
// read-back is all zeros, and 1 for any other failure or colour.
int D3D12Probe_TextureRead() {
    HMODULE dll = LoadLibraryW(L"d3d12.dll");
    SerializeFn serialize = dll ? (SerializeFn)(void*)GetProcAddress(dll, "D3D12SerializeRootSignature") : nullptr;
    Bare b;
    if (!serialize || !BareDevice(&b) ||
        FAILED(b.device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, __uuidof(ID3D12CommandAllocator),
                                                (void**)&b.allocator)) ||
        FAILED(b.device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, b.allocator, nullptr,
                                           __uuidof(ID3D12GraphicsCommandList), (void**)&b.list)) ||
        FAILED(b.device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __uuidof(ID3D12Fence), (void**)&b.fence)))
        return 1;

    // The source: cleared to a colour, then readable by pixel shaders.
    D3D12_CPU_DESCRIPTOR_HANDLE source_rtv, target_rtv;
    // Both textures start as render targets: the source is cleared, and the target is drawn to.
    ID3D12Resource* source = RenderTexture(&b, &source_rtv);
    ID3D12Resource* target = RenderTexture(&b, &target_rtv);
    if (!source || !target) return 1;
    const float colour[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    // The clear must be recorded while the source is still a render target; the barrier after it
    // makes it readable by the pixel shader.
    b.list->ClearRenderTargetView(source_rtv, colour, 0, nullptr);
    Transition(&b, source, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);

    // One shader-visible heap holding the view, one table of one view (t0).
    D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 0};
    // The table holds the one-SRV range at register t0, space 0, starting at the table's first
    // slot, and is seen only by the pixel shader.
    D3D12_ROOT_PARAMETER table = {};
    table.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    table.DescriptorTable = {1, &range};
    table.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
    D3D12_ROOT_SIGNATURE_DESC rsd = {1, &table, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ID3DBlob* blob = nullptr;
    ID3D12RootSignature* root = nullptr;
    if (FAILED(serialize(&rsd, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr)) ||
        FAILED(b.device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                             __uuidof(ID3D12RootSignature), (void**)&root)))
        return 1;
    // A descriptor table can only point into a shader-visible CBV/SRV/UAV heap, so the view goes
    // into a one-entry heap of that kind.
    D3D12_DESCRIPTOR_HEAP_DESC hd = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ID3D12DescriptorHeap* views = nullptr;
    if (FAILED(b.device->CreateDescriptorHeap(&hd, __uuidof(ID3D12DescriptorHeap), (void**)&views))) return 1;
    D3D12_SHADER_RESOURCE_VIEW_DESC sv = {};
    sv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    // The default component mapping passes red, green, blue and alpha through unchanged.
    sv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    sv.Texture2D.MipLevels = 1;
    b.device->CreateShaderResourceView(source, &sv, views->GetCPUDescriptorHandleForHeapStart());
    ID3D12PipelineState* pipeline = LoadPipeline(&b, root);
    if (!pipeline) return 1;

    // The heap is bound before the table whose GPU handle points at its start.
    ID3D12DescriptorHeap* heaps[1] = {views};
    b.list->SetDescriptorHeaps(1, heaps);
    b.list->SetGraphicsRootSignature(root);
    b.list->SetPipelineState(pipeline);
    b.list->SetGraphicsRootDescriptorTable(0, views->GetGPUDescriptorHandleForHeapStart());
    // A 1x1 viewport and scissor match the target. Three vertices and one instance draw the
    // covering triangle over its single pixel.
    D3D12_VIEWPORT viewport = {0, 0, 1, 1, 0, 1};
    D3D12_RECT scissor = {0, 0, 1, 1};
    b.list->RSSetViewports(1, &viewport);
    b.list->RSSetScissorRects(1, &scissor);
    b.list->OMSetRenderTargets(1, &target_rtv, FALSE, nullptr);
    b.list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    b.list->DrawInstanced(3, 1, 0, 0);
    // ReadTexel submits the draw together with its copy, so the draw runs on the GPU only there.
    UINT32 texel = ReadTexel(&b, target);
    // Little-endian RGBA (0, 128, 255, 255); a runtime that cannot read gives 0.
    if (texel == 0) return kD3D12ProbeReadsZeros;
    // Read as a little-endian UINT32, byte 0 is red, byte 1 green, and the top 16 bits are blue
    // and alpha. The cleared (0, 0.5, 1, 1) gives red 0 (1 is tolerated), green 127 or 128, and
    // 0xFFFF on top. For example, 0xFFFF8000 passes.
    return (texel & 0xFF) <= 1 && ((texel >> 8) & 0xFF) >= 127 && ((texel >> 8) & 0xFF) <= 128 && (texel >> 16) == 0xFFFF
               ? 0
               : 1;
}
