// Direct3D 12: upload memory (persistently mapped pages cut into
// power-of-two chunks, recycled through the retire list), CPU descriptors,
// and the buffer, texture, render-texture, mipmap and read-back operations.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/d3d12/d3d12_internal.h"

namespace {

// Manages upload memory, CPU descriptors and resources for textures and buffers on Direct3D 12.
// Upload memory is persistently mapped upload-heap pages, which D12_ChunkAlloc carves into chunks
// of power-of-two size. Chunks are not freed at once: they are retired with a submission serial
// through the retire queue, and D12_FreeChunk later returns each one to its size-class list or
// releases its dedicated page. Textures are committed default-heap resources with views in CPU
// descriptor heaps. Their pixels pass through an upload chunk and CopyTextureRegion, and
// GenerateMips then draws the lower levels. Static buffers are copied once into default-heap
// memory, while dynamic and uniform buffers stay in upload chunks that map or unmap replaces.
const D3D12_RESOURCE_STATES kShaderResource =
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
// Largest accepted width or height. 16384 is the Direct3D 12 limit for a 2D texture side, and it
// caps a full mip chain at 15 levels.
constexpr int kMaxSide = 16384;

// Mipmaps: each level a bilinear 2 x 2 reduction of the one above, drawn as a
// full-screen triangle. The target level's size comes in b0, and the source
// view holds its one level only, so a plain Sample reads it (the HLSL
// compiler under Wine has neither GetDimensions nor SampleLevel).
const char kMipShader[] =
    "cbuffer Level : register(b0) { float2 target_size; };\n"
    "Texture2D source : register(t0);\n"
    "SamplerState source_sampler : register(s0);\n"
    "float4 VS(uint id : SV_VertexID) : SV_Position {\n"
    "    float2 uv = float2((id << 1) & 2, id & 2);\n"
    "    return float4(uv * float2(2, -2) + float2(-1, 1), 0, 1);\n"
    "}\n"
    "float4 PS(float4 position : SV_Position) : SV_Target {\n"
    "    return source.Sample(source_sampler, position.xy / target_size);\n"
    "}\n";

// Nonzero only for 1..kMaxSide, so zero, negative and oversized sides are rejected before any
// resource is made.
int ValidSide(int side) { return side >= 1 && side <= kMaxSide; }

// Default CPU page and memory pool properties, with node masks of 0 for the single-adapter case.
D3D12_HEAP_PROPERTIES HeapOf(D3D12_HEAP_TYPE type) {
    return D3D12_HEAP_PROPERTIES{type, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
}

// Direct3D 12 describes a buffer as a one-row, single-level, row-major resource whose Width is its
// byte size.
D3D12_RESOURCE_DESC BufferDesc(uint64_t size) {
    D3D12_RESOURCE_DESC rd = {};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    rd.Width = size;
    rd.Height = rd.DepthOrArraySize = rd.MipLevels = 1;
    rd.SampleDesc.Count = 1;
    rd.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    return rd;
}

// Creates an upload-heap buffer of size bytes, maps it once for its lifetime, and returns its row
// in d->pages, or -1 on failure. Empty rows, such as those left by D12_FreeChunk releasing a
// dedicated page, are reused first, so rows that live chunks refer to never move.
int NewPage(GPUDevice* d, uint64_t size, int dedicated) {
    int row = -1;
    for (size_t i = 0; i < d->pages.size(); i++)
        if (!d->pages[i].resource) {
            row = (int)i;
            break;
        }
    if (row < 0) {
        if (d->pages.capacity() == 0) d->pages.reserve(16);
        d->pages.push_back(D12Page{});
        row = (int)d->pages.size() - 1;
    }
    D12Page& p = d->pages[row];
    D3D12_HEAP_PROPERTIES hp = HeapOf(D3D12_HEAP_TYPE_UPLOAD);
    D3D12_RESOURCE_DESC rd = BufferDesc(size);
    void* cpu = nullptr;
    // An empty read range tells the driver the CPU only writes this memory and never reads it.
    D3D12_RANGE none = {0, 0};
    if (FAILED(d->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, D3D12_RESOURCE_STATE_GENERIC_READ,
                                                  nullptr, __uuidof(ID3D12Resource), (void**)&p.resource)))
        return -1;
    // When mapping fails the resource is released, which leaves the row empty so a later call can
    // reuse it.
    if (FAILED(p.resource->Map(0, &none, &cpu))) {
        D12_SafeRelease(p.resource);
        return -1;
    }
    p.cpu = (uint8_t*)cpu;
    p.gpu = p.resource->GetGPUVirtualAddress();
    p.size = size;
    p.used = 0;
    p.dedicated = dedicated;
    return row;
}

// Fills r and creates a single-sample 2D texture in the default heap, starting in state. It adds a
// full SRV, plus a DSV for depth or an RTV for single-level render targets. Returns 1 on success.
// On failure r->resource is null, and any descriptor already taken has been retired through
// D12_FreeRes.
int CreateRes(GPUDevice* d, D12Res* r, int width, int height, DXGI_FORMAT format, int mips,
              D3D12_RESOURCE_FLAGS flags, D3D12_RESOURCE_STATES state) {
    *r = D12Res{nullptr, (int32_t)format, width, height, mips, state, format == DXGI_FORMAT_D24_UNORM_S8_UINT, -1, -1, -1};
    D3D12_RESOURCE_DESC rd = {};
    rd.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    rd.Width = (UINT64)width;
    rd.Height = (UINT)height;
    rd.DepthOrArraySize = 1;
    rd.MipLevels = (UINT16)mips;
    rd.SampleDesc.Count = 1;
    D3D12_CLEAR_VALUE clear = {};
    D3D12_CLEAR_VALUE* clear_value = nullptr;
    // Depth uses a typeless format so the same memory can be viewed as D24_UNORM_S8_UINT for depth
    // writes and as R24_UNORM_X8_TYPELESS for sampling.
    if (r->is_depth) {
        rd.Format = DXGI_FORMAT_R24G8_TYPELESS;
        rd.Flags = D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
        clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        clear.DepthStencil = {1.0f, 0};
        clear_value = &clear;
    } else {
        rd.Format = format;
        rd.Flags = flags;
        // Mipmapped textures also carry ALLOW_RENDER_TARGET, but only so GenerateMips can render
        // into single levels. They get no optimized clear value and no whole-texture RTV.
        if ((flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && mips == 1) {
            clear.Format = format;  // transparent black
            clear_value = &clear;
        }
    }
    D3D12_HEAP_PROPERTIES hp = HeapOf(D3D12_HEAP_TYPE_DEFAULT);
    if (FAILED(d->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, state, clear_value,
                                                  __uuidof(ID3D12Resource), (void**)&r->resource))) {
        r->resource = nullptr;
        return 0;
    }
    r->srv = D12_DescAlloc(&d->srv_heap);
    if (r->srv < 0) {
        D12_FreeRes(d, r);
        return 0;
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC sv = {};
    sv.Format = r->is_depth ? DXGI_FORMAT_R24_UNORM_X8_TYPELESS : format;
    sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    sv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The SRV spans every level, which is what normal sampling uses. GenerateMips makes its own
    // one-level views.
    sv.Texture2D.MipLevels = (UINT)mips;
    d->device->CreateShaderResourceView(r->resource, &sv, D12_Desc(&d->srv_heap, r->srv));
    if (r->is_depth) {
        r->dsv = D12_DescAlloc(&d->dsv_heap);
        if (r->dsv < 0) {
            D12_FreeRes(d, r);
            return 0;
        }
        D3D12_DEPTH_STENCIL_VIEW_DESC dv = {};
        dv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        dv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        d->device->CreateDepthStencilView(r->resource, &dv, D12_Desc(&d->dsv_heap, r->dsv));
    } else if ((flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && mips == 1) {
        r->rtv = D12_DescAlloc(&d->rtv_heap);
        if (r->rtv < 0) {
            D12_FreeRes(d, r);
            return 0;
        }
        d->device->CreateRenderTargetView(r->resource, nullptr, D12_Desc(&d->rtv_heap, r->rtv));
    }
    return 1;
}

// New render targets start transparent black (depth 1, stencil 0), ready to be sampled.
void ClearNew(GPUDevice* d, D12Res* r) {
    // Recorded on the upload list, so the clear runs with that list's submission. Whichever branch
    // runs, the resource ends in the combined pixel and non-pixel shader-resource state. A record
    // with neither RTV nor DSV gets only that final transition.
    ID3D12GraphicsCommandList* list = D12_UploadList(d);
    if (r->is_depth) {
        D12_Transition(list, r, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        list->ClearDepthStencilView(D12_Desc(&d->dsv_heap, r->dsv), D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL,
                                    1.0f, 0, 0, nullptr);
    } else if (r->rtv >= 0) {
        const float clear[4] = {0, 0, 0, 0};
        D12_Transition(list, r, D3D12_RESOURCE_STATE_RENDER_TARGET);
        list->ClearRenderTargetView(D12_Desc(&d->rtv_heap, r->rtv), clear, 0, nullptr);
    }
    D12_Transition(list, r, kShaderResource);
}

// A transition from a state to the same state records nothing. Otherwise one barrier is recorded
// for subresource sub, which may be D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES.
void SubresourceBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* res, UINT sub, D3D12_RESOURCE_STATES from,
                        D3D12_RESOURCE_STATES to) {
    if (from == to) return;
    D3D12_RESOURCE_BARRIER b = {};
    b.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    b.Transition.pResource = res;
    b.Transition.Subresource = sub;
    b.Transition.StateBefore = from;
    b.Transition.StateAfter = to;
    list->ResourceBarrier(1, &b);
}

// Fills the level below each level of a texture whose levels all wait in the
// copy-destination state.
void GenerateMips(GPUDevice* d, ID3D12GraphicsCommandList* list, D12Res* r) {
    // States of the first 16 levels, tracked one by one. The loop moves levels separately, which
    // r->state, a single value for the whole resource, cannot express.
    D3D12_RESOURCE_STATES states[16];
    for (D3D12_RESOURCE_STATES& s : states) s = D3D12_RESOURCE_STATE_COPY_DEST;
    // Level i is drawn from level i - 1, and with no mip pipeline the loop is skipped. Example: a
    // 100 x 60 texture has 7 levels, so i runs 1..6 with targets 50x30, 25x15, 12x7, 6x3, 3x1 and
    // 1x1.
    for (int i = 1; i < r->mips && i <= 15 && d->mip_pipeline; i++) {
        int srv = D12_DescAlloc(&d->srv_heap);
        int rtv = srv >= 0 ? D12_DescAlloc(&d->rtv_heap) : -1;
        int visible = rtv >= 0 ? D12_VisibleAlloc(d, 1) : -1;
        D12Chunk size_chunk = {-1, 0, 0, 0};
        // Each level needs one CPU SRV, one CPU RTV, one shader-visible slot and a 16-byte
        // constant chunk. If any of them is missing, the CPU descriptors already taken go back to
        // their heaps and generation stops at this level.
        if (visible < 0 || !D12_ChunkAlloc(d, 16, &size_chunk)) {
            if (srv >= 0) D12_DescFree(&d->srv_heap, srv);
            if (rtv >= 0) D12_DescFree(&d->rtv_heap, rtv);
            fprintf(stderr, "[GPU D3D12] mipmap zinciri uretilemedi (tanimlayici yok)\n");
            break;
        }
        // The source level becomes readable and the target level writable. states[] records both,
        // so later iterations and the final pass start from the right state.
        SubresourceBarrier(list, r->resource, (UINT)(i - 1), states[i - 1], kShaderResource);
        states[i - 1] = kShaderResource;
        SubresourceBarrier(list, r->resource, (UINT)i, states[i], D3D12_RESOURCE_STATE_RENDER_TARGET);
        states[i] = D3D12_RESOURCE_STATE_RENDER_TARGET;
        D3D12_SHADER_RESOURCE_VIEW_DESC sv = {};
        sv.Format = (DXGI_FORMAT)r->format;
        sv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        sv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // A one-level view of level i - 1, so a Sample with no explicit level can read only the
        // source level.
        sv.Texture2D.MostDetailedMip = (UINT)(i - 1);
        sv.Texture2D.MipLevels = 1;
        d->device->CreateShaderResourceView(r->resource, &sv, D12_Desc(&d->srv_heap, srv));
        D3D12_RENDER_TARGET_VIEW_DESC rv = {};
        rv.Format = (DXGI_FORMAT)r->format;
        rv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        rv.Texture2D.MipSlice = (UINT)i;
        D3D12_CPU_DESCRIPTOR_HANDLE rtv_handle = D12_Desc(&d->rtv_heap, rtv);
        d->device->CreateRenderTargetView(r->resource, &rv, rtv_handle);
        // The CPU SRV is copied into the recording slot's shader-visible region, because
        // descriptor tables can point only at shader-visible descriptors.
        D3D12_CPU_DESCRIPTOR_HANDLE dst = {d->visible_cpu + (SIZE_T)visible * d->visible_increment};
        d->device->CopyDescriptorsSimple(1, dst, D12_Desc(&d->srv_heap, srv), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        // Both CPU descriptors go to the retire queue, tagged with the next submission's serial,
        // instead of straight back to their heaps.
        uint64_t serial = d->last_submitted + 1;
        D12Retired e = {};
        e.serial = serial;
        e.kind = D12_RETIRE_SRV;
        e.index = srv;
        D12_PushRetire(d, e);
        e.kind = D12_RETIRE_RTV;
        e.index = rtv;
        D12_PushRetire(d, e);
        // Each level halves the size but never drops below 1. For example, height 60 at i = 6
        // gives 60 >> 6 = 0, which is clamped to 1.
        int w = r->width >> i > 0 ? r->width >> i : 1;
        int h = r->height >> i > 0 ? r->height >> i : 1;
        // Four floats fill the 16-byte constant chunk: target_size takes the first two and the
        // rest is padding.
        float size[4] = {(float)w, (float)h, 0, 0};
        memcpy(D12_ChunkCpu(d, size_chunk), size, sizeof size);
        D3D12_VIEWPORT vp = {0, 0, (float)w, (float)h, 0, 1};
        D3D12_RECT scissor = {0, 0, w, h};
        list->RSSetViewports(1, &vp);
        list->RSSetScissorRects(1, &scissor);
        list->SetPipelineState(d->mip_pipeline);
        // Root parameter 0 is the b0 constant buffer, 16 the SRV table and 17 the sampler table,
        // the layout of the shared d->root_signature that mip_pipeline was built with.
        list->SetGraphicsRootConstantBufferView(0, D12_ChunkGpu(d, size_chunk));
        list->SetGraphicsRootDescriptorTable(16, D3D12_GPU_DESCRIPTOR_HANDLE{d->visible_gpu + (UINT64)visible * d->visible_increment});
        list->SetGraphicsRootDescriptorTable(17, D3D12_GPU_DESCRIPTOR_HANDLE{d->sampler_gpu});
        list->OMSetRenderTargets(1, &rtv_handle, FALSE, nullptr);
        list->DrawInstanced(3, 1, 0, 0);
        D12_RetireChunk(d, &size_chunk, serial);
    }
    // Every tracked level ends readable by shaders. This includes the last level drawn, still in
    // the render-target state, and any levels the loop never reached, still in copy-dest.
    for (int i = 0; i < r->mips && i < 16; i++) SubresourceBarrier(list, r->resource, (UINT)i, states[i], kShaderResource);
    if (r->mips > 16)
        for (int i = 16; i < r->mips; i++)
            SubresourceBarrier(list, r->resource, (UINT)i, D3D12_RESOURCE_STATE_COPY_DEST, kShaderResource);
    // Only now does the single recorded state match every subresource again, so later
    // D12_Transition calls start from the true state.
    r->state = kShaderResource;
}

// Copies a width x height block into level 0 of r at (x, y) through an upload chunk, then leaves r
// readable by shaders. It regenerates the lower levels first when generate_mips is set and r has
// more than one level. Returns 0 only when no chunk is available.
int UploadRegion(GPUDevice* d, ID3D12GraphicsCommandList* list, D12Res* r, int bpp, int x, int y, int width,
                 int height, const void* pixels, int source_pitch, int generate_mips) {
    // Rows in a copy footprint must start on 256-byte boundaries. A 100-pixel RGBA row of 400
    // bytes gets a pitch of 512.
    uint32_t pitch = ((uint32_t)(bpp * width) + 255u) & ~255u;
    D12Chunk chunk;
    // The 512 spare bytes let the start move up to the 512-byte placement alignment that texture
    // copies need. Chunk offsets are only 256-aligned, so at most 256 bytes are skipped. Example:
    // 100 x 50 RGBA asks for 50 * 512 + 512 = 26112 bytes, served from the 32768-byte class.
    if (!D12_ChunkAlloc(d, (uint64_t)height * pitch + 512, &chunk)) return 0;
    uint32_t offset = (chunk.offset + 511u) & ~511u;
    uint8_t* dst = d->pages[chunk.page].cpu + offset;
    // Each row is read at source_pitch and only bpp * width bytes are copied, so padding at either
    // end is never touched.
    for (int row = 0; row < height; row++)
        memcpy(dst + (size_t)row * pitch, (const uint8_t*)pixels + (size_t)row * source_pitch, (size_t)bpp * width);
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = d->pages[chunk.page].resource;
    // Retiring clears chunk.page, so the page's buffer is taken first.
    D12_RetireChunk(d, &chunk, d->last_submitted + 1);
    // The whole resource, every level included, goes to copy-dest, which is the starting state
    // GenerateMips assumes for all levels.
    D12_Transition(list, r, D3D12_RESOURCE_STATE_COPY_DEST);
    src.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    src.PlacedFootprint.Offset = offset;
    src.PlacedFootprint.Footprint = {(DXGI_FORMAT)r->format, (UINT)width, (UINT)height, 1, pitch};
    D3D12_TEXTURE_COPY_LOCATION dst_location = {};
    dst_location.pResource = r->resource;
    dst_location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    dst_location.SubresourceIndex = 0;
    D3D12_BOX box = {0, 0, 0, (UINT)width, (UINT)height, 1};
    list->CopyTextureRegion(&dst_location, (UINT)x, (UINT)y, 0, &src, &box);
    if (!generate_mips || r->mips <= 1) {
        D12_Transition(list, r, kShaderResource);
        return 1;
    }
    GenerateMips(d, list, r);
    return 1;
}

// Allocates a zeroed texture whose color record has no resource and descriptor indices of -1, so
// destroying it releases nothing.
GPUTexture* NewTexture(GPUDevice* d, GPUFilter filter) {
    GPUTexture* t = (GPUTexture*)calloc(1, sizeof(GPUTexture));
    if (!t) return nullptr;
    t->device = d;
    t->filter = filter;
    t->color = D12Res{nullptr, 0, 0, 0, 0, D3D12_RESOURCE_STATE_COMMON, 0, -1, -1, -1};
    return t;
}

GPUTexture* CreatePixelTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter, int mipmaps) {
    if (!d || !pixels || !ValidSide(width) || !ValidSide(height)) return nullptr;
    int levels = 1;
    // The level count is the number of halvings of the longer side down to 1, plus one. For 100 x
    // 60 that gives 7 levels: 100, 50, 25, 12, 6, 3, 1.
    if (mipmaps)
        for (int side = width > height ? width : height; side > 1; side >>= 1) levels++;
    GPUTexture* t = NewTexture(d, filter);
    if (!t) return nullptr;
    // Only mipmapped textures need render-target use, for GenerateMips.
    D3D12_RESOURCE_FLAGS flags = levels > 1 ? D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET : D3D12_RESOURCE_FLAG_NONE;
    if (!CreateRes(d, &t->color, width, height, DXGI_FORMAT_R8G8B8A8_UNORM, levels, flags,
                   D3D12_RESOURCE_STATE_COMMON)) {
        free(t);
        return nullptr;
    }
    // Only these RGBA textures are marked updatable, which D12_ReplaceTexture requires.
    t->updatable = 1;
    t->bytes_per_pixel = 4;
    // The initial pixels go on the upload list with mip generation requested. UploadRegion skips
    // generation when there is a single level.
    UploadRegion(d, D12_UploadList(d), &t->color, 4, 0, 0, width, height, pixels, width * 4, 1);
    return t;
}

// Creates a single-level render texture in format, cleared and left in the shader-resource state,
// plus a separate depth-stencil record when depth is set.
GPUTexture* CreateTarget(GPUDevice* d, int width, int height, DXGI_FORMAT format, int depth) {
    if (!d || !ValidSide(width) || !ValidSide(height)) return nullptr;
    GPUTexture* t = NewTexture(d, GPU_FILTER_LINEAR);
    if (!t) return nullptr;
    t->render_texture = 1;
    t->bytes_per_pixel = 4;
    if (!CreateRes(d, &t->color, width, height, format, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                   D3D12_RESOURCE_STATE_RENDER_TARGET)) {
        free(t);
        return nullptr;
    }
    ClearNew(d, &t->color);
    if (depth) {
        t->depth = (D12Res*)calloc(1, sizeof(D12Res));
        // If the depth record cannot be allocated or created, the whole texture, color included,
        // is torn down through D12_DestroyTexture.
        if (!t->depth || !D12_CreateDepthRes(d, t->depth, width, height)) {
            D12_DestroyTexture(t);
            return nullptr;
        }
        ClearNew(d, t->depth);
    }
    return t;
}

// Buffer memory is retired with the serial of the buffer's last use. D12_RetireChunk ignores a
// chunk whose page is -1.
void RetireBufferMemory(GPUDevice* d, GPUBuffer* b, D12Chunk* chunk) { D12_RetireChunk(d, chunk, b->last_use); }

}  // namespace

// ---------------------------------------------------------------- upload memory

int D12_ChunkAlloc(GPUDevice* d, uint64_t length, D12Chunk* out) {
    // Requests round up to a multiple of 256, and a length of 0 is taken as 256.
    uint64_t rounded = length == 0 ? 256 : (length + 255) & ~(uint64_t)255;
    // Requests above kD12DedicatedAbove get a page of their own, marked full, with size class -1
    // so that D12_FreeChunk releases the page instead of pooling it. Sizes beyond the 32-bit chunk
    // size field are refused.
    if (rounded > kD12DedicatedAbove) {
        if (rounded > 0xFFFFFFFFull) return 0;
        int page = NewPage(d, rounded, 1);
        if (page < 0) return 0;
        d->pages[page].used = rounded;
        *out = D12Chunk{page, 0, (uint32_t)rounded, -1};
        return 1;
    }
    // The size class is the smallest power of two, from 256 up, that holds the request. For
    // example, 300 rounds to 512 (class 1), and 1024 stays 1024 (class 2).
    int size_class = 0;
    while ((256ull << size_class) < rounded) size_class++;
    uint32_t size = 256u << size_class;
    std::vector<D12Chunk>& free_list = d->free_chunks[size_class];
    // Freed chunks of the same class are reused last-in first-out before any new space is carved.
    if (!free_list.empty()) {
        *out = free_list.back();
        free_list.pop_back();
        return 1;
    }
    // The current page is bump-allocated. When its tail is too small, a fresh standard page
    // becomes current and the old tail stays unused, since chunks return only to class lists,
    // never to a page.
    if (d->current_page < 0 || d->pages[d->current_page].size - d->pages[d->current_page].used < size) {
        int page = NewPage(d, kD12PageSize, 0);
        if (page < 0) return 0;
        d->current_page = page;
    }
    D12Page& p = d->pages[d->current_page];
    *out = D12Chunk{d->current_page, (uint32_t)p.used, size, size_class};
    p.used += size;
    return 1;
}

// A chunk's CPU pointer and GPU address are its page's mapped base plus the chunk offset.
uint8_t* D12_ChunkCpu(GPUDevice* d, const D12Chunk& c) { return d->pages[c.page].cpu + c.offset; }
uint64_t D12_ChunkGpu(GPUDevice* d, const D12Chunk& c) { return d->pages[c.page].gpu + c.offset; }

// Does nothing when page is -1. A dedicated chunk releases its page and empties the row for
// NewPage to reuse. A pooled chunk goes back to its class list.
void D12_FreeChunk(GPUDevice* d, const D12Chunk& c) {
    if (c.page < 0) return;
    if (c.size_class < 0) {
        D12Page& p = d->pages[c.page];
        D12_SafeRelease(p.resource);
        p = D12Page{};
        return;
    }
    d->free_chunks[c.size_class].push_back(c);
}

// Queues the chunk for release at serial, then sets chunk->page to -1. Retiring the same D12Chunk
// a second time is therefore a no-op.
void D12_RetireChunk(GPUDevice* d, D12Chunk* chunk, uint64_t serial) {
    if (chunk->page < 0) return;
    D12Retired e = {};
    e.serial = serial;
    e.kind = D12_RETIRE_CHUNK;
    e.chunk = *chunk;
    D12_PushRetire(d, e);
    chunk->page = -1;
}

// Releases every page and drops all chunk bookkeeping, pending retire entries included. Any
// D12Chunk still held elsewhere then names a row that no longer exists.
void D12_ReleasePages(GPUDevice* d) {
    for (D12Page& p : d->pages) D12_SafeRelease(p.resource);
    d->pages.clear();
    for (std::vector<D12Chunk>& list : d->free_chunks) list.clear();
    d->current_page = -1;
    d->retire.clear();
    d->retire_count = d->retire_head = 0;
}

// ---------------------------------------------------------------- descriptors

int D12_DescHeapInit(GPUDevice* d, D12CpuHeap* heap, D3D12_DESCRIPTOR_HEAP_TYPE type, int capacity) {
    // A CPU-only heap with no shader-visible flag. Views built here are copied into shader-visible
    // memory when a draw needs them.
    D3D12_DESCRIPTOR_HEAP_DESC hd = {type, (UINT)capacity, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    if (FAILED(d->device->CreateDescriptorHeap(&hd, __uuidof(ID3D12DescriptorHeap), (void**)&heap->heap))) return 0;
    heap->start = heap->heap->GetCPUDescriptorHandleForHeapStart().ptr;
    heap->increment = d->device->GetDescriptorHandleIncrementSize(type);
    heap->capacity = capacity;
    heap->count = 0;
    // Reserving capacity up front means D12_DescFree, which never grows the stack past capacity,
    // pushes without reallocating.
    heap->free_stack.reserve((size_t)capacity);
    return 1;
}

void D12_DescHeapRelease(D12CpuHeap* heap) {
    D12_SafeRelease(heap->heap);
    heap->free_stack.clear();
}

// Returns freed indices first, most recently freed first, then the next never-used index, and -1
// once capacity is exhausted.
int D12_DescAlloc(D12CpuHeap* heap) {
    if (!heap->free_stack.empty()) {
        int index = heap->free_stack.back();
        heap->free_stack.pop_back();
        return index;
    }
    if (heap->count < heap->capacity) return heap->count++;
    fprintf(stderr, "[GPU D3D12] tanimlayici yigini doldu (%d)\n", heap->capacity);
    return -1;
}

void D12_DescFree(D12CpuHeap* heap, int index) {
    // Negative indices are ignored, so a record's unused -1 fields can be passed in directly.
    if (index >= 0 && heap->free_stack.size() < (size_t)heap->capacity) heap->free_stack.push_back(index);
}

D3D12_CPU_DESCRIPTOR_HANDLE D12_Desc(const D12CpuHeap* heap, int index) {
    // The handle is heap start + index * increment, where increment is the device's descriptor
    // size for this heap type.
    return D3D12_CPU_DESCRIPTOR_HANDLE{heap->start + (SIZE_T)index * heap->increment};
}

// Each command slot owns kD12VisibleRegion consecutive shader-visible descriptors. With a region
// of R, slot 2 having used 5 returns 2R + 5. Returns -1, taking nothing, when count would run past
// the region.
int D12_VisibleAlloc(GPUDevice* d, int count) {
    D12Slot* s = D12_Recording(d);
    if (s->descriptors_used + count > kD12VisibleRegion) return -1;
    int index = (int)(s - d->slots) * kD12VisibleRegion + s->descriptors_used;
    s->descriptors_used += count;
    return index;
}

// ---------------------------------------------------------------- resource records

int D12_CreateDepthRes(GPUDevice* d, D12Res* r, int width, int height) {
    // Depth records are single-level, carry the depth-stencil flag and start in depth-write.
    return CreateRes(d, r, width, height, DXGI_FORMAT_D24_UNORM_S8_UINT, 1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                     D3D12_RESOURCE_STATE_DEPTH_WRITE);
}

// Queues each descriptor the record owns, and then its resource, for release at the next
// submission's serial. It then clears the record so that it owns nothing; -1 indices are skipped.
void D12_FreeRes(GPUDevice* d, D12Res* r) {
    uint64_t serial = d->last_submitted + 1;
    D12Retired e = {};
    e.serial = serial;
    const int kinds[3] = {D12_RETIRE_SRV, D12_RETIRE_RTV, D12_RETIRE_DSV};
    const int indices[3] = {r->srv, r->rtv, r->dsv};
    for (int i = 0; i < 3; i++)
        if (indices[i] >= 0) {
            e.kind = kinds[i];
            e.index = indices[i];
            D12_PushRetire(d, e);
        }
    D12_RetireObject(d, r->resource, serial);
    r->resource = nullptr;
    r->srv = r->rtv = r->dsv = -1;
}

// Moves all subresources at once and records the new state in r->state. A record with no resource,
// or one already in state, gets no barrier.
void D12_Transition(ID3D12GraphicsCommandList* list, D12Res* r, D3D12_RESOURCE_STATES state) {
    if (!r->resource || r->state == state) return;
    SubresourceBarrier(list, r->resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, r->state, state);
    r->state = state;
}

// Builds the pipeline GenerateMips draws with, on the shared root signature. Returns 0 after
// printing error when either shader fails to compile, or nonzero when pipeline creation succeeds.
int D12_CreateMipPipeline(GPUDevice* d) {
    char error[512];
    ID3DBlob* vs = D12_CompileForMips(kMipShader, "VS", "vs_5_0", error, sizeof error);
    // The pixel shader is compiled only if the vertex shader compiled, and both write into the
    // same error buffer.
    ID3DBlob* ps = vs ? D12_CompileForMips(kMipShader, "PS", "ps_5_0", error, sizeof error) : nullptr;
    if (!vs || !ps) {
        fprintf(stderr, "[GPU D3D12] %s\n", error);
        D12_SafeRelease(vs);
        return 0;
    }
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd = {};
    pd.pRootSignature = d->root_signature;
    pd.VS = {vs->GetBufferPointer(), vs->GetBufferSize()};
    pd.PS = {ps->GetBufferPointer(), ps->GetBufferSize()};
    // BlendEnable stays false from zero-initialization, so these factors only supply valid values.
    // The shader output overwrites the level.
    pd.BlendState.RenderTarget[0].SrcBlend = pd.BlendState.RenderTarget[0].SrcBlendAlpha = D3D12_BLEND_ONE;
    pd.BlendState.RenderTarget[0].DestBlend = pd.BlendState.RenderTarget[0].DestBlendAlpha = D3D12_BLEND_ZERO;
    pd.BlendState.RenderTarget[0].BlendOp = pd.BlendState.RenderTarget[0].BlendOpAlpha = D3D12_BLEND_OP_ADD;
    pd.BlendState.RenderTarget[0].LogicOp = D3D12_LOGIC_OP_NOOP;
    pd.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pd.SampleMask = 0xFFFFFFFFu;
    pd.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // With culling off, the full-screen triangle draws whatever its winding. The zeroed
    // depth-stencil state leaves depth testing off.
    pd.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pd.RasterizerState.DepthClipEnable = TRUE;
    pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pd.NumRenderTargets = 1;
    // Only RGBA8 levels can be drawn, which matches the only format CreatePixelTexture gives
    // mipmapped textures.
    pd.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pd.SampleDesc.Count = 1;
    HRESULT hr = d->device->CreateGraphicsPipelineState(&pd, __uuidof(ID3D12PipelineState), (void**)&d->mip_pipeline);
    vs->Release();
    ps->Release();
    return SUCCEEDED(hr);
}

// Clears every binding that points at r. If r was a bound color or depth target, target_bound is
// reset so that targets are bound again later.
void D12_UnbindTexture(GPUDevice* d, D12Res* r) {
    for (D12Res*& slot : d->textures)
        if (slot == r) slot = nullptr;
    if (d->color_target == r || d->depth_target == r) {
        if (d->color_target == r) d->color_target = nullptr;
        if (d->depth_target == r) d->depth_target = nullptr;
        d->target_bound = 0;
    }
}

// ---------------------------------------------------------------- buffers

GPUBuffer* D12_CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic) {
    // Sizes from 1 to 2^31 - 1 bytes are accepted, and a static buffer must come with data.
    if (!d || size < 1 || size > 2147483647 || (!data && !dynamic)) return nullptr;
    GPUBuffer* b = (GPUBuffer*)calloc(1, sizeof(GPUBuffer));
    if (!b) return nullptr;
    *b = GPUBuffer{d, type, size, dynamic ? 1 : 0, nullptr, {-1, 0, 0, 0}, nullptr, {-1, 0, 0, 0}, 0, 0, 0, 0};
    // Uniform buffers keep a CPU shadow and live only in upload memory. A chunk is taken here only
    // when data is given; otherwise D12_UnmapBuffer supplies one.
    if (type == GPU_BUFFER_UNIFORM) {
        b->cpu_copy = (uint8_t*)calloc(1, (size_t)size);
        if (!b->cpu_copy || (data && !D12_ChunkAlloc(d, (uint64_t)size, &b->chunk))) {
            free(b->cpu_copy);
            free(b);
            return nullptr;
        }
        if (data) {
            memcpy(b->cpu_copy, data, (size_t)size);
            memcpy(D12_ChunkCpu(d, b->chunk), data, (size_t)size);
        }
        return b;
    }
    if (!data) return b;  // dynamic without data: draws read zeros until mapped
    if (!D12_ChunkAlloc(d, (uint64_t)size, &b->chunk)) {
        free(b);
        return nullptr;
    }
    memcpy(D12_ChunkCpu(d, b->chunk), data, (size_t)size);
    // Dynamic vertex and index buffers are read straight from the upload chunk.
    if (dynamic) return b;
    D3D12_HEAP_PROPERTIES hp = HeapOf(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC rd = BufferDesc((uint64_t)size);
    // The buffer starts in COMMON. Buffers are implicitly promoted to COPY_DEST by the copy, which
    // is why the barrier below starts from COPY_DEST.
    if (FAILED(d->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                  __uuidof(ID3D12Resource), (void**)&b->committed))) {
        D12_FreeChunk(d, b->chunk);
        free(b);
        return nullptr;
    }
    ID3D12GraphicsCommandList* list = D12_UploadList(d);
    list->CopyBufferRegion(b->committed, 0, d->pages[b->chunk.page].resource, b->chunk.offset, (UINT64)size);
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = b->committed;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_COPY_DEST;
    barrier.Transition.StateAfter =
        D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER | D3D12_RESOURCE_STATE_INDEX_BUFFER;
    list->ResourceBarrier(1, &barrier);
    // last_use is the serial of the submission carrying the copy. The staging chunk is retired
    // with that serial, leaving the buffer with no chunk.
    b->last_use = d->last_submitted + 1;
    D12_RetireChunk(d, &b->chunk, b->last_use);
    return b;
}

// Retires both chunks and the committed resource with the buffer's last-use serial, removes it
// from every vertex, index and uniform binding, then frees the record.
void D12_DestroyBuffer(GPUBuffer* b) {
    if (!b) return;
    GPUDevice* d = b->device;
    RetireBufferMemory(d, b, &b->chunk);
    RetireBufferMemory(d, b, &b->padded);
    D12_RetireObject(d, b->committed, b->last_use);
    for (GPUBuffer*& vb : d->vertex_buffers)
        if (vb == b) vb = nullptr;
    if (d->index_buffer == b) d->index_buffer = nullptr;
    for (GPUBuffer*& ub : d->uniform_buffers)
        if (ub == b) ub = nullptr;
    free(b->cpu_copy);
    free(b);
}

int64_t D12_BufferSize(GPUBuffer* b) { return b ? b->size : 0; }

// Each map of a dynamic vertex or index buffer takes a fresh chunk and retires the old one with
// last_use, so new writes never land in memory a pending submission reads. Uniform buffers return
// only the CPU shadow. Static buffers get null, and so does any map when no chunk is available,
// which keeps the old chunk in place.
void* D12_MapBuffer(GPUDevice* d, GPUBuffer* b) {
    if (!d || !b || !b->dynamic) return nullptr;
    if (b->type == GPU_BUFFER_UNIFORM) return b->cpu_copy;
    D12Chunk fresh;
    if (!D12_ChunkAlloc(d, (uint64_t)b->size, &fresh)) return nullptr;
    RetireBufferMemory(d, b, &b->chunk);
    b->chunk = fresh;
    b->update_count++;
    // last_use goes back to 0 because nothing recorded yet refers to the new chunk.
    b->last_use = 0;
    return D12_ChunkCpu(d, fresh);
}

// Only dynamic uniform buffers do work here: the shadow is copied into a fresh chunk that replaces
// the retired one. If no chunk is available, the previous GPU contents stay.
void D12_UnmapBuffer(GPUDevice* d, GPUBuffer* b) {
    if (!d || !b || !b->dynamic || b->type != GPU_BUFFER_UNIFORM) return;
    D12Chunk fresh;
    if (!D12_ChunkAlloc(d, (uint64_t)b->size, &fresh)) return;
    RetireBufferMemory(d, b, &b->chunk);
    b->chunk = fresh;
    b->update_count++;
    b->last_use = 0;
    memcpy(D12_ChunkCpu(d, fresh), b->cpu_copy, (size_t)b->size);
}

// ---------------------------------------------------------------- textures

GPUTexture* D12_CreateTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter) {
    // Always requests a full mip chain.
    return CreatePixelTexture(d, width, height, pixels, filter, 1);
}

GPUTexture* D12_CreateTextureEx(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps) {
    return CreatePixelTexture(d, width, height, pixels, filter, mipmaps ? 1 : 0);
}

// Creates a single-level R8 or RGBA8 texture, not marked updatable, and fills it with pixels or
// zeros. It starts in copy-dest so the first upload needs no barrier.
GPUTexture* D12_CreateDynamicTexture(GPUDevice* d, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter) {
    if (!d || !ValidSide(width) || !ValidSide(height)) return nullptr;
    int bpp = one_channel ? 1 : 4;
    GPUTexture* t = NewTexture(d, filter);
    if (!t) return nullptr;
    if (!CreateRes(d, &t->color, width, height, one_channel ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM, 1,
                   D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_COPY_DEST)) {
        free(t);
        return nullptr;
    }
    t->bytes_per_pixel = bpp;
    std::vector<uint8_t> zeros;
    if (!pixels) {
        zeros.assign((size_t)width * height * bpp, 0);
        pixels = zeros.data();
    }
    UploadRegion(d, D12_UploadList(d), &t->color, bpp, 0, 0, width, height, pixels, width * bpp, 0);
    return t;
}

void D12_UpdateTexture(GPUDevice* d, GPUTexture* t, int x, int y, int width, int height, const void* pixels,
                       int row_pitch) {
    // Empty or out-of-range rectangles are ignored; the 64-bit sums keep x + width from
    // overflowing int. The copy is recorded on the current recording list into level 0 only, and
    // lower levels are not regenerated.
    if (!d || !t || d->lost || width <= 0 || height <= 0 || !pixels || x < 0 || y < 0) return;
    if ((int64_t)x + width > t->color.width || (int64_t)y + height > t->color.height) return;
    UploadRegion(d, D12_Recording(d)->list, &t->color, t->bytes_per_pixel, x, y, width, height, pixels, row_pitch, 0);
}

int D12_ReplaceTexture(GPUDevice* d, GPUTexture* t, const void* pixels) {
    if (!d || !t || !pixels || !t->updatable || d->lost) return 0;
    // Rewrites the whole texture at a pitch of width * 4 on the recording list and regenerates its
    // mip levels there.
    D12Slot* s = D12_Recording(d);
    // Mipmap generation replaces the list's target, pipeline, tables and viewport.
    d->target_bound = 0;
    d->list_pso = nullptr;
    d->list_textures_valid = 0;
    d->list_sampler_bound = 0;
    d->viewport_dirty = 1;
    // Storing all ones invalidates the cached address of root constant buffer 0, so the next draw
    // binds it again.
    d->list_cbv[0] = ~0ull;
    return UploadRegion(d, s->list, &t->color, 4, 0, 0, t->color.width, t->color.height, pixels, t->color.width * 4, 1);
}

// Unbinds and retires the color record and any depth record before freeing them. Records whose
// resource is null skip retiring.
void D12_DestroyTexture(GPUTexture* t) {
    if (!t) return;
    GPUDevice* d = t->device;
    D12_UnbindTexture(d, &t->color);
    if (t->color.resource) D12_FreeRes(d, &t->color);
    if (t->depth) {
        D12_UnbindTexture(d, t->depth);
        if (t->depth->resource) D12_FreeRes(d, t->depth);
        free(t->depth);
    }
    free(t);
}

GPUTexture* D12_CreateRenderTexture(GPUDevice* d, int width, int height) {
    // The default render texture is 16-bit float RGBA without depth.
    return CreateTarget(d, width, height, DXGI_FORMAT_R16G16B16A16_FLOAT, 0);
}

GPUTexture* D12_CreateRenderTextureEx(GPUDevice* d, int width, int height, int hdr, int depth) {
    return CreateTarget(d, width, height, hdr ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R8G8B8A8_UNORM, depth);
}

GPUTexture* D12_CreateRenderTextureFormat(GPUDevice* d, int width, int height, int format) {
    // format indexes kD3DRenderFormats and may only be 0 to 3. Any other value returns null.
    if (format < 0 || format > 3) return nullptr;
    return CreateTarget(d, width, height, (DXGI_FORMAT)kD3DRenderFormats[format], 0);
}

GPURenderTarget D12_RenderTextureTarget(GPUTexture* t) {
    if (!t || !t->render_texture) return GPURenderTarget{};
    return GPURenderTarget{&t->color, t->depth, t->color.width, t->color.height, &t->color};
}

int D12_TextureSize(GPUTexture* t, int* out_width, int* out_height) {
    // Reports a size only for render textures. For other textures it returns 0 and leaves the
    // outputs untouched.
    if (!t || !t->render_texture) return 0;
    if (out_width) *out_width = t->color.width;
    if (out_height) *out_height = t->color.height;
    return 1;
}

// ---------------------------------------------------------------- read-back

int D12_ReadPixels(GPUDevice* d, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba) {
    // Copies a rectangle of an RGBA8 or BGRA8 target into out_rgba as RGBA, blocking until the GPU
    // has finished. Returns 0 for other formats, out-of-range rectangles, device loss, or a failed
    // buffer creation or map.
    if (!d || d->lost || !target || !target->color || !out_rgba || width <= 0 || height <= 0) return 0;
    D12Res* r = D12_Resolve(d, (D12Res*)target->color);
    int blue_first = r->format == DXGI_FORMAT_B8G8R8A8_UNORM;
    if (!r->resource || (r->format != DXGI_FORMAT_R8G8B8A8_UNORM && !blue_first)) return 0;
    if (x < 0 || y < 0 || (int64_t)x + width > r->width || (int64_t)y + height > r->height) return 0;
    // The read-back rows use the same 256-byte pitch rule as uploads; a 100-pixel row takes 512
    // bytes.
    uint32_t pitch = ((uint32_t)width * 4 + 255u) & ~255u;
    D3D12_HEAP_PROPERTIES hp = HeapOf(D3D12_HEAP_TYPE_READBACK);
    D3D12_RESOURCE_DESC rd = BufferDesc((uint64_t)height * pitch);
    ID3D12Resource* buffer = nullptr;
    if (FAILED(d->device->CreateCommittedResource(&hp, D3D12_HEAP_FLAG_NONE, &rd, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                  __uuidof(ID3D12Resource), (void**)&buffer)))
        return 0;
    ID3D12GraphicsCommandList* list = D12_Recording(d)->list;
    // The target's state is restored after the copy, so callers find it as they left it.
    D3D12_RESOURCE_STATES before = r->state;
    D12_Transition(list, r, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = r->resource;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION dst = {};
    dst.pResource = buffer;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    dst.PlacedFootprint.Footprint = {(DXGI_FORMAT)r->format, (UINT)width, (UINT)height, 1, pitch};
    D3D12_BOX box = {(UINT)x, (UINT)y, 0, (UINT)(x + width), (UINT)(y + height), 1};
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, &box);
    D12_Transition(list, r, before);
    // Submits the recording list and waits on its serial, so the copy is complete before the
    // buffer is mapped.
    uint64_t serial = D12_Submit(d);
    if (!D12_Finished(d, serial)) D12_WaitSerial(d, serial);
    if (d->lost) {
        buffer->Release();
        return 0;
    }
    void* mapped = nullptr;
    // The CPU reads the whole range, then unmaps with an empty written range because it wrote
    // nothing.
    D3D12_RANGE range = {0, (SIZE_T)height * pitch};
    int ok = SUCCEEDED(buffer->Map(0, &range, &mapped));
    if (ok) {
        D3D_CopyRowsToRGBA((const uint8_t*)mapped, pitch, width, height, blue_first, out_rgba);
        D3D12_RANGE nothing = {0, 0};
        buffer->Unmap(0, &nothing);
    }
    buffer->Release();
    return ok;
}
