#pragma once
// Records and internal operations shared by the files of the Direct3D 12
// back end: the device, command recording, submission and the retire list
// (d3d12_device.cpp); upload memory, descriptors, buffers, textures and
// read-back (d3d12_resources.cpp); pipelines, passes and draws
// (d3d12_pipeline.cpp). Windows only.

#include <d3d12.h>
#include <d3d12sdklayers.h>
#include <dxgi1_6.h>

#include <cstdint>
#include <vector>

#include "gpu/d3d12/d3d12_backend.h"
#include "gpu/d3d_common/d3d_common.h"

constexpr int kD12Slots = 8;                    // recording slots
constexpr int kD12TimerSlots = 6;
constexpr int kD12VisibleRegion = 32768;        // shader-visible descriptors per recording slot
constexpr int kD12SamplerTables = 128;          // tables of 16 samplers
constexpr uint32_t kD12ZeroChunkSize = 65536;
constexpr uint64_t kD12PageSize = 16u << 20;
constexpr uint64_t kD12DedicatedAbove = 8u << 20;
constexpr int kD12MaxDrawsPerList = 199999;

// A texture, render-texture colour or depth buffer, or swap-chain buffer.
struct D12Res {
    ID3D12Resource* resource;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t mips;
    D3D12_RESOURCE_STATES state;  // at the end of the commands recorded so far
    int is_depth;
    int srv;  // CPU CBV/SRV/UAV descriptor index, -1 when none
    int rtv;
    int dsv;
};

struct D12Chunk {
    int32_t page;  // -1 for none
    uint32_t offset;
    uint32_t size;
    int32_t size_class;  // 0..15 for 256 << class bytes, -1 for a dedicated page
};

struct D12Page {
    ID3D12Resource* resource;  // null: the row is free
    uint8_t* cpu;
    uint64_t gpu;
    uint64_t size;
    uint64_t used;
    int dedicated;
};

enum { D12_RETIRE_CHUNK = 0, D12_RETIRE_OBJECT = 1, D12_RETIRE_SRV = 2, D12_RETIRE_RTV = 3, D12_RETIRE_DSV = 4 };

struct D12Retired {
    uint64_t serial;
    int kind;
    D12Chunk chunk;
    IUnknown* object;
    int index;
};

struct D12CpuHeap {
    ID3D12DescriptorHeap* heap;
    SIZE_T start;
    UINT increment;
    int capacity;
    int count;  // never-used indices start here
    std::vector<int> free_stack;
};

struct D12Slot {
    ID3D12CommandAllocator* allocator;
    ID3D12GraphicsCommandList* list;
    ID3D12CommandAllocator* upload_allocator;
    ID3D12GraphicsCommandList* upload_list;
    uint64_t serial;
    int upload_used;
    int descriptors_used;
};

struct D12Timer {
    uint64_t tag;
    uint64_t serial;
    int state;  // 0 free, 1 begun, 2 ended
};

struct GPUPipeline;
struct GPUBuffer;

struct GPUDevice {
    IDXGIFactory4* factory;
    ID3D12Device* device;
    ID3D12CommandQueue* queue;
    ID3D12InfoQueue* info_queue;
    ID3D12RootSignature* root_signature;
    int lost;
    int software;  // the WARP or another software adapter: waits by the software rule

    SDL_Window* window;
    HWND hwnd;
    IDXGISwapChain3* swap_chain;
    UINT swap_flags;
    int tearing;
    HANDLE frame_latency_waitable;
    D12Res swap[3];
    int back_index;
    int32_t back_width;
    int32_t back_height;
    D12Res back_depth;
    D12Res back_marker;  // stands for the current swap-chain buffer in back-buffer records

    ID3D12Fence* fence;
    HANDLE fence_event;
    uint64_t last_submitted;
    uint64_t completed;

    D12Slot slots[kD12Slots];
    int next_slot;
    D12Slot* recording;
    uint64_t frame_serials[2];
    int frame_index;
    int draws_in_list;

    std::vector<D12Retired> retire;  // a ring
    size_t retire_head;
    size_t retire_count;

    std::vector<D12Page> pages;
    int current_page;
    std::vector<D12Chunk> free_chunks[16];

    D12CpuHeap rtv_heap;
    D12CpuHeap dsv_heap;
    D12CpuHeap srv_heap;
    ID3D12DescriptorHeap* visible_heap;
    SIZE_T visible_cpu;
    UINT64 visible_gpu;
    UINT visible_increment;
    ID3D12DescriptorHeap* sampler_heap;
    SIZE_T sampler_cpu;
    UINT64 sampler_gpu;
    UINT sampler_increment;
    uint64_t sampler_codes[kD12SamplerTables];
    int sampler_table_count;

    int null_srv;
    D12Chunk zero_chunk;
    ID3D12PipelineState* mip_pipeline;

    // Pass and binding state.
    D12Res* color_target;
    D12Res* depth_target;
    int32_t target_width;
    int32_t target_height;
    int target_bound;
    float viewport[4];
    int viewport_dirty;
    uint32_t stencil_ref;
    int stencil_dirty;
    GPUPipeline* pipeline;
    GPUBuffer* vertex_buffers[2];
    uint32_t vertex_offsets[2];
    GPUBuffer* index_buffer;
    GPUBuffer* uniform_buffers[16];
    D12Res* textures[16];
    int sampler_codes_bound[16];  // 1 linear-clamp, 2 point-clamp, 3 linear-wrap, 4 point-wrap
    // What the current command list holds.
    ID3D12PipelineState* list_pso;
    uint64_t list_cbv[16];
    ID3D12Resource* list_textures[16];
    int list_textures_valid;
    uint64_t list_sampler_code;
    int list_sampler_bound;
    D3D12_VERTEX_BUFFER_VIEW list_vbv[2];
    D3D12_INDEX_BUFFER_VIEW list_ibv;

    ID3D12QueryHeap* query_heap;
    ID3D12Resource* timer_readback;
    uint64_t* timer_values;  // mapped for the device's life
    uint64_t timestamp_frequency;
    D12Timer timers[kD12TimerSlots];
    int timer_write;
    int timer_read;

    int debug_errors;
    int debug_warnings;
};

struct GPUBuffer {
    GPUDevice* device;
    int type;
    int64_t size;
    int dynamic;
    ID3D12Resource* committed;  // immutable vertex and index buffers
    D12Chunk chunk;
    uint8_t* cpu_copy;  // uniform buffers
    D12Chunk padded;    // uniform buffers read beyond their size
    uint64_t padded_update;
    uint32_t padded_size;
    uint64_t last_use;
    uint64_t update_count;
};

struct GPUTexture {
    GPUDevice* device;
    D12Res color;
    D12Res* depth;
    GPUFilter filter;
    int render_texture;
    int updatable;
    int bytes_per_pixel;
};

template <typename T>
inline void D12_SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// ---------------------------------------------------------------- d3d12_device.cpp

D12Slot* D12_Recording(GPUDevice* d);
void D12_BeginList(GPUDevice* d, ID3D12GraphicsCommandList* list);
uint64_t D12_Submit(GPUDevice* d);
void D12_WaitSerial(GPUDevice* d, uint64_t serial);
void D12_IdleQueue(GPUDevice* d);
void D12_Collect(GPUDevice* d);
void D12_PushRetire(GPUDevice* d, const D12Retired& entry);
void D12_RetireObject(GPUDevice* d, IUnknown* object, uint64_t serial);
void D12_DrainMessages(GPUDevice* d);
int D12_Finished(GPUDevice* d, uint64_t serial);
// The upload list of the current recording, begun on first use.
ID3D12GraphicsCommandList* D12_UploadList(GPUDevice* d);
// Forgets what the current command list holds, so the next draw binds again.
void D12_InvalidateListState(GPUDevice* d);
// The swap-chain buffer for the back-buffer marker, else the record itself.
D12Res* D12_Resolve(GPUDevice* d, D12Res* record);

// ---------------------------------------------------------------- d3d12_resources.cpp

int D12_ChunkAlloc(GPUDevice* d, uint64_t length, D12Chunk* out);
uint8_t* D12_ChunkCpu(GPUDevice* d, const D12Chunk& c);
uint64_t D12_ChunkGpu(GPUDevice* d, const D12Chunk& c);
void D12_RetireChunk(GPUDevice* d, D12Chunk* chunk, uint64_t serial);
void D12_FreeChunk(GPUDevice* d, const D12Chunk& c);
void D12_ReleasePages(GPUDevice* d);
int D12_DescAlloc(D12CpuHeap* heap);
void D12_DescFree(D12CpuHeap* heap, int index);
D3D12_CPU_DESCRIPTOR_HANDLE D12_Desc(const D12CpuHeap* heap, int index);
int D12_DescHeapInit(GPUDevice* d, D12CpuHeap* heap, D3D12_DESCRIPTOR_HEAP_TYPE type, int capacity);
void D12_DescHeapRelease(D12CpuHeap* heap);
int D12_CreateDepthRes(GPUDevice* d, D12Res* r, int width, int height);
void D12_FreeRes(GPUDevice* d, D12Res* r);
void D12_Transition(ID3D12GraphicsCommandList* list, D12Res* r, D3D12_RESOURCE_STATES state);
int D12_CreateMipPipeline(GPUDevice* d);
// Takes "count" descriptors of the recording's shader-visible region; -1 when full.
int D12_VisibleAlloc(GPUDevice* d, int count);
void D12_UnbindTexture(GPUDevice* d, D12Res* r);

// ---------------------------------------------------------------- d3d12_pipeline.cpp

ID3DBlob* D12_CompileForMips(const char* source, const char* entry, const char* profile, char* error, int error_size);
int D12_SamplerTableInit(GPUDevice* d);

// Operations of the table.
GPUDevice* D12_CreateDevice(SDL_Window* window, char* error, int error_size);
void D12_DestroyDevice(GPUDevice* d);
void D12_ResizeBackBuffer(GPUDevice* d, int width, int height);
GPURenderTarget D12_BackBuffer(GPUDevice* d);
void D12_Present(GPUDevice* d, int interval);
int D12_DeviceLost(GPUDevice* d);
void D12_LoseDevice(GPUDevice* d);
void D12_WaitFrame(GPUDevice* d);
void D12_TimerBegin(GPUDevice* d);
void D12_TimerEnd(GPUDevice* d, uint64_t tag);
int D12_TimerPoll(GPUDevice* d, uint64_t* out_tag, float* out_ms);
GPUBuffer* D12_CreateBuffer(GPUDevice* d, int type, int64_t size, const void* data, int dynamic);
void D12_DestroyBuffer(GPUBuffer* b);
int64_t D12_BufferSize(GPUBuffer* b);
void* D12_MapBuffer(GPUDevice* d, GPUBuffer* b);
void D12_UnmapBuffer(GPUDevice* d, GPUBuffer* b);
GPUTexture* D12_CreateTexture(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter);
GPUTexture* D12_CreateTextureEx(GPUDevice* d, int width, int height, const void* pixels, GPUFilter filter,
                                int mipmaps);
GPUTexture* D12_CreateDynamicTexture(GPUDevice* d, int width, int height, int one_channel, const void* pixels,
                                     GPUFilter filter);
void D12_UpdateTexture(GPUDevice* d, GPUTexture* t, int x, int y, int width, int height, const void* pixels,
                       int row_pitch);
int D12_ReplaceTexture(GPUDevice* d, GPUTexture* t, const void* pixels);
void D12_DestroyTexture(GPUTexture* t);
GPUTexture* D12_CreateRenderTexture(GPUDevice* d, int width, int height);
GPUTexture* D12_CreateRenderTextureEx(GPUDevice* d, int width, int height, int hdr, int depth);
GPUTexture* D12_CreateRenderTextureFormat(GPUDevice* d, int width, int height, int format);
GPURenderTarget D12_RenderTextureTarget(GPUTexture* t);
int D12_TextureSize(GPUTexture* t, int* out_width, int* out_height);
int D12_ReadPixels(GPUDevice* d, const GPURenderTarget* target, int x, int y, int width, int height,
                   void* out_rgba);
