// Direct3D 12: shader compilation with reflection, pipelines (native
// pipeline states made lazily per pair of target formats), pass and binding
// state, the preparation of each draw, clears, sampler tables, and the back
// end's operation table.

#include <d3dcompiler.h>
// The reflection interface id of the compiler library the back end links
// (d3dcompiler_47), defined here rather than taken from a GUID library.
#include <initguid.h>
#include <d3d11shader.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/d3d12/d3d12_internal.h"

namespace {

// Size of the compilation cache ring. The 129th distinct compilation overwrites the oldest entry
// and releases its code.
constexpr int kCacheEntries = 128;
// Most native pipeline states one pipeline keeps, one per pair of colour and depth formats.
// StateFor drops the oldest when a ninth pair appears.
constexpr int kMaxStates = 8;
// Sixteen 3-bit fields, one per sampler register, each holding 1. WriteSamplerTable reads field s
// as (code >> 3*s) & 7.
constexpr uint64_t kDefaultSamplerCode = 0x249249249249ull;  // every register linear-clamp

// A vertex-shader input found by reflection: its semantic name (cut to 31 characters) and semantic
// index, later matched against the pipeline's attributes.
struct ShaderInput {
    char name[32];
    uint32_t index;
};

// One cache entry: the compiled code and what reflection found in it. Each mask has bit m set when
// register m (0..15) is used, and cbuffer_sizes holds the bytes the shader reads at each
// constant-buffer register. An entry whose code is null is empty.
struct CompiledShader {
    uint64_t key;
    uint64_t length;
    ID3DBlob* code;
    uint32_t cbuffer_mask;
    uint32_t texture_mask;
    uint32_t sampler_mask;
    uint32_t cbuffer_sizes[16];
    ShaderInput inputs[16];
    int input_count;
};

// Shared by every caller in the process and filled in ring order through g_compiled_next.
CompiledShader g_compiled[kCacheEntries];
int g_compiled_next = 0;

// A native pipeline state made for one colour format and one depth format. A format of 0 means
// that target is absent.
struct PipelineState {
    int32_t color_format;
    int32_t depth_format;
    ID3D12PipelineState* state;
};

}  // namespace

// A shader pair with its reflected needs, its input layout and its fixed-function settings. The
// native states are made later by StateFor, per pair of target formats, because they depend on the
// targets current at draw time.
struct GPUPipeline {
    GPUDevice* device;
    ID3DBlob* vs;
    ID3DBlob* ps;
    uint32_t cbuffer_mask;
    uint32_t texture_mask;
    uint32_t sampler_mask;
    uint32_t cbuffer_sizes[16];
    D3D12_INPUT_ELEMENT_DESC elements[16];
    // Owns the semantic-name strings that elements[i].SemanticName points at, so the layout stays
    // valid for as long as the pipeline exists.
    char element_names[16][32];
    int attribute_count;
    int32_t strides[2];
    int32_t blend;
    int32_t cull;
    int32_t depth_test;
    int32_t depth_write;
    int32_t wireframe;
    int32_t stencil_mode;
    int32_t color_write_off;
    D3DStencil stencil;
    PipelineState states[kMaxStates];
    int state_count;
};

namespace {

// Fills the masks, constant-buffer sizes and inputs of a fresh entry. If reflection fails, it
// assumes every register of each kind is in use and every constant buffer is 16 bytes, so draws
// bind everything rather than too little.
void Reflect(CompiledShader* c) {
    ID3D11ShaderReflection* reflection = nullptr;
    if (FAILED(D3DReflect(c->code->GetBufferPointer(), c->code->GetBufferSize(), IID_ID3D11ShaderReflection,
                          (void**)&reflection))) {
        c->cbuffer_mask = c->texture_mask = c->sampler_mask = 0xFFFF;
        for (uint32_t& s : c->cbuffer_sizes) s = 16;
        return;
    }
    D3D11_SHADER_DESC desc;
    reflection->GetDesc(&desc);
    for (UINT i = 0; i < desc.InputParameters && c->input_count < 16; i++) {
        D3D11_SIGNATURE_PARAMETER_DESC p;
        // System-value inputs come from the pipeline stage, not from a vertex buffer, so they are
        // left out of the attribute check.
        if (FAILED(reflection->GetInputParameterDesc(i, &p)) || p.SystemValueType != D3D_NAME_UNDEFINED) continue;
        ShaderInput& in = c->inputs[c->input_count++];
        snprintf(in.name, sizeof in.name, "%s", p.SemanticName ? p.SemanticName : "");
        in.index = p.SemanticIndex;
    }
    for (UINT i = 0; i < desc.BoundResources; i++) {
        D3D11_SHADER_INPUT_BIND_DESC b;
        if (FAILED(reflection->GetResourceBindingDesc(i, &b))) continue;
        // A BindCount of 0 counts as one register, and registers above 15 are ignored. For
        // example, a binding at t14 with count 4 marks only 14 and 15.
        UINT count = b.BindCount ? b.BindCount : 1;
        for (UINT m = b.BindPoint; m < b.BindPoint + count && m <= 15; m++) {
            if (b.Type == D3D_SIT_CBUFFER) {
                c->cbuffer_mask |= 1u << m;
                D3D11_SHADER_BUFFER_DESC cb = {};
                ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByName(b.Name);
                // The size that reflection reports for this named buffer, or 16 bytes when the
                // size is unknown or zero. UniformAddress pads buffers that are shorter than this.
                c->cbuffer_sizes[m] = buffer && SUCCEEDED(buffer->GetDesc(&cb)) && cb.Size ? cb.Size : 16;
            } else if (b.Type == D3D_SIT_TEXTURE) {
                c->texture_mask |= 1u << m;
            } else if (b.Type == D3D_SIT_SAMPLER) {
                c->sampler_mask |= 1u << m;
            }
        }
    }
    reflection->Release();
}

// The cache entry of a compilation (the cache keeps the code's reference).
CompiledShader* Compile(const char* source, const char* entry, const char* profile, char* error, int error_size) {
    size_t length = strlen(source);
    // The key covers the source, entry and profile, and a hit also needs the same source length.
    // Failed compilations are never cached, so they are retried on each call.
    uint64_t key = D3D_ShaderKey(source, length, entry, profile);
    for (CompiledShader& c : g_compiled)
        if (c.code && c.key == key && c.length == length) return &c;
    ID3DBlob* code = D3D_CompileSource(source, length, entry, profile, error, error_size);
    if (!code) return nullptr;
    // The next ring entry is overwritten even if it is in use, and its old code is released here.
    // A pointer returned earlier therefore stays valid only until 128 more new compilations, so
    // holders keep their own reference.
    CompiledShader& slot = g_compiled[g_compiled_next];
    g_compiled_next = (g_compiled_next + 1) % kCacheEntries;
    if (slot.code) slot.code->Release();
    // Clears the old masks and inputs, because Reflect only ORs bits into them.
    slot = CompiledShader{};
    slot.key = key;
    slot.length = length;
    slot.code = code;
    Reflect(&slot);
    return &slot;
}

// Case-insensitive equality of whole strings: "texcoord" matches "TEXCOORD" but not "TEXCOORD0".
bool SameName(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    return *a == *b;
}

// Clears the cached list state when it holds this object, so a later state created at the same
// address is not skipped by the pointer compare in Prepare. The object is retired against serial
// last_submitted + 1 rather than released at once, because recorded commands may still use it.
void ForgetState(GPUDevice* d, ID3D12PipelineState* state) {
    if (d->list_pso == state) d->list_pso = nullptr;
    D12_RetireObject(d, state, d->last_submitted + 1);
}

void FillBlend(D3D12_RENDER_TARGET_BLEND_DESC* rt, const GPUPipeline* p) {
    // The shared resolver turns the pipeline's blend mode and colour-write switch into the factors
    // and write mask used below for the single render target.
    D3DBlend b = D3D_ResolveBlend(p->blend, p->color_write_off);
    rt->BlendEnable = b.enable;
    rt->LogicOpEnable = FALSE;
    rt->SrcBlend = (D3D12_BLEND)b.src;
    rt->DestBlend = (D3D12_BLEND)b.dst;
    rt->BlendOp = (D3D12_BLEND_OP)b.op;
    rt->SrcBlendAlpha = (D3D12_BLEND)b.src_alpha;
    rt->DestBlendAlpha = (D3D12_BLEND)b.dst_alpha;
    rt->BlendOpAlpha = (D3D12_BLEND_OP)b.op_alpha;
    rt->LogicOp = D3D12_LOGIC_OP_NOOP;
    rt->RenderTargetWriteMask = b.write_mask;
}

// Builds one native graphics state for the given target formats and returns null on failure. The
// HRESULT goes to *result so the caller can report it.
ID3D12PipelineState* CreateState(GPUDevice* d, GPUPipeline* p, int color_format, int depth_format, HRESULT* result) {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pd = {};
    pd.pRootSignature = d->root_signature;
    pd.VS = {p->vs->GetBufferPointer(), p->vs->GetBufferSize()};
    pd.PS = {p->ps->GetBufferPointer(), p->ps->GetBufferSize()};
    FillBlend(&pd.BlendState.RenderTarget[0], p);
    pd.SampleMask = 0xFFFFFFFFu;
    D3D12_RASTERIZER_DESC& rs = pd.RasterizerState;
    rs.FillMode = p->wireframe ? D3D12_FILL_MODE_WIREFRAME : D3D12_FILL_MODE_SOLID;
    // cull 1 removes back faces, cull 2 removes front faces, and any other value removes none.
    // With FrontCounterClockwise false, clockwise triangles are front-facing.
    rs.CullMode = p->cull == 1 ? D3D12_CULL_MODE_BACK : p->cull == 2 ? D3D12_CULL_MODE_FRONT : D3D12_CULL_MODE_NONE;
    rs.FrontCounterClockwise = FALSE;
    // Wireframe lines get a negative constant bias and a negative slope bias. This pulls them
    // toward the viewer so they pass the less-equal test over solid geometry at the same depth.
    if (p->wireframe) {
        rs.DepthBias = -2000;
        rs.SlopeScaledDepthBias = -1.0f;
    }
    rs.DepthClipEnable = TRUE;
    // Without a depth target, the zero-initialised desc leaves depth and stencil disabled, which a
    // state with no DSV format needs.
    if (depth_format) {
        D3D12_DEPTH_STENCIL_DESC& ds = pd.DepthStencilState;
        ds.DepthEnable = p->depth_test != 0;
        ds.DepthWriteMask = p->depth_write ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
        // depth_test 2 passes regardless of depth, and any other non-zero value tests
        // less-or-equal. For example, depth_test 2 with depth_write 1 always overwrites depth.
        ds.DepthFunc = p->depth_test == 2 ? D3D12_COMPARISON_FUNC_ALWAYS : D3D12_COMPARISON_FUNC_LESS_EQUAL;
        ds.StencilEnable = p->stencil.enabled;
        ds.StencilReadMask = p->stencil.read_mask;
        ds.StencilWriteMask = p->stencil.write_mask;
        ds.FrontFace.StencilFailOp = ds.FrontFace.StencilDepthFailOp = D3D12_STENCIL_OP_KEEP;
        ds.FrontFace.StencilPassOp = (D3D12_STENCIL_OP)kD3DStencilOps[p->stencil.pass_index];
        ds.FrontFace.StencilFunc = (D3D12_COMPARISON_FUNC)kD3DCompareFuncs[p->stencil.compare_index];
        // Back faces use the same stencil operations as front faces.
        ds.BackFace = ds.FrontFace;
    }
    // A pipeline with no attributes gets an empty layout, for shaders that take no vertex inputs.
    pd.InputLayout = {p->attribute_count ? p->elements : nullptr, (UINT)p->attribute_count};
    pd.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    // Only triangle topology is used, with at most one colour target. A depth-only pass gets zero
    // render targets and DXGI_FORMAT_UNKNOWN as its RTV format.
    pd.NumRenderTargets = color_format ? 1 : 0;
    pd.RTVFormats[0] = (DXGI_FORMAT)color_format;
    pd.DSVFormat = (DXGI_FORMAT)depth_format;
    pd.SampleDesc.Count = 1;
    ID3D12PipelineState* state = nullptr;
    *result = d->device->CreateGraphicsPipelineState(&pd, __uuidof(ID3D12PipelineState), (void**)&state);
    return SUCCEEDED(*result) ? state : nullptr;
}

// The pipeline's native state for the current targets, made on first use.
ID3D12PipelineState* StateFor(GPUDevice* d, GPUPipeline* p) {
    // The colour format comes from the resolved record, so the back-buffer marker yields the
    // current swap-chain buffer's format. Any depth target is taken to be D24S8.
    int color = d->color_target ? D12_Resolve(d, d->color_target)->format : 0;
    int depth = d->depth_target ? (int)DXGI_FORMAT_D24_UNORM_S8_UINT : 0;
    for (int i = 0; i < p->state_count; i++)
        if (p->states[i].color_format == color && p->states[i].depth_format == depth) return p->states[i].state;
    HRESULT hr = S_OK;
    ID3D12PipelineState* state = CreateState(d, p, color, depth, &hr);
    D12_DrainMessages(d);
    if (!state) {
        fprintf(stderr, "[GPU D3D12] pipeline olusturulamadi (0x%08lx)\n", (unsigned long)hr);
        return nullptr;
    }
    // When the list is full, the oldest state is retired and the rest shift down. For example,
    // with 8 states, states[0] goes and the new state lands at index 7.
    if (p->state_count == kMaxStates) {
        ForgetState(d, p->states[0].state);
        memmove(&p->states[0], &p->states[1], sizeof(PipelineState) * (kMaxStates - 1));
        p->state_count--;
    }
    p->states[p->state_count++] = PipelineState{color, depth, state};
    return state;
}

D3D12_SAMPLER_DESC SamplerOf(int code) {
    // Code 0 is treated as the default 1. In e, bit 0 chooses point over linear filtering and bit
    // 1 chooses wrap over clamp. Code 4 gives e = 3, point-wrap; code 1 gives e = 0, linear-clamp.
    int e = (code ? code : 1) - 1;
    D3D12_SAMPLER_DESC s = {};
    s.Filter = (e & 1) ? D3D12_FILTER_MIN_MAG_MIP_POINT : D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    D3D12_TEXTURE_ADDRESS_MODE mode = (e & 2) ? D3D12_TEXTURE_ADDRESS_MODE_WRAP : D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    s.AddressU = s.AddressV = s.AddressW = mode;
    s.MaxAnisotropy = 1;
    s.ComparisonFunc = D3D12_COMPARISON_FUNC_NEVER;
    // A MaxLOD of FLT_MAX lets every mip level be sampled.
    s.MaxLOD = FLT_MAX;
    return s;
}

// Writes the 16 samplers of the given table into the shader-visible sampler heap at descriptor
// table * 16 + s, so table 2, register 3 lands at descriptor 35. The code is stored so
// SamplerTable can find this table again.
void WriteSamplerTable(GPUDevice* d, int table, uint64_t code) {
    for (int s = 0; s < 16; s++) {
        D3D12_SAMPLER_DESC desc = SamplerOf((int)((code >> (3 * s)) & 7));
        D3D12_CPU_DESCRIPTOR_HANDLE h = {d->sampler_cpu + (SIZE_T)(table * 16 + s) * d->sampler_increment};
        d->device->CreateSampler(&desc, h);
    }
    d->sampler_codes[table] = code;
}

// The table of a sampler code; 0 with *recycled set when the heap had to be
// reused (the recording was submitted and the draw must start over).
uint64_t SamplerTable(GPUDevice* d, uint64_t code, int* recycled) {
    *recycled = 0;
    // Searches linearly over the tables written so far. A table's GPU address is sampler_gpu plus
    // t * 16 descriptors.
    for (int t = 0; t < d->sampler_table_count; t++)
        if (d->sampler_codes[t] == code) return d->sampler_gpu + (UINT64)t * 16 * d->sampler_increment;
    // When every table is used, this submits and waits until the GPU has finished, because only
    // then may tables still referenced by submitted lists be rewritten. The count restarts at 1,
    // which keeps the default table 0.
    if (d->sampler_table_count == kD12SamplerTables) {
        int was_recording = d->recording != nullptr;
        uint64_t serial = D12_Submit(d);
        D12_WaitSerial(d, serial);
        // The list that records next has no sampler table bound.
        d->list_sampler_bound = 0;
        d->sampler_table_count = 1;
        *recycled = was_recording;
    }
    // A new code takes the next table. For example, with 5 tables written it becomes table 5,
    // starting at descriptor 80.
    int t = d->sampler_table_count++;
    WriteSamplerTable(d, t, code);
    return d->sampler_gpu + (UINT64)t * 16 * d->sampler_increment;
}

// Sets up the output targets on the list before a draw or clear. The targets move to their
// writable states on each call, but the render targets and viewport are set again only when
// BeginPass or SetViewport marked them.
void BindTarget(GPUDevice* d, ID3D12GraphicsCommandList* list) {
    D12Res* color = d->color_target ? D12_Resolve(d, d->color_target) : nullptr;
    D12Res* depth = d->depth_target;
    if (color && color->resource) D12_Transition(list, color, D3D12_RESOURCE_STATE_RENDER_TARGET);
    if (depth && depth->resource) D12_Transition(list, depth, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    if (!d->target_bound) {
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = {}, dsv = {};
        int has_color = color && color->rtv >= 0, has_depth = depth && depth->dsv >= 0;
        if (has_color) rtv = D12_Desc(&d->rtv_heap, color->rtv);
        if (has_depth) dsv = D12_Desc(&d->dsv_heap, depth->dsv);
        list->OMSetRenderTargets(has_color ? 1 : 0, has_color ? &rtv : nullptr, FALSE, has_depth ? &dsv : nullptr);
        d->target_bound = 1;
    }
    if (d->viewport_dirty) {
        D3D12_VIEWPORT vp = {d->viewport[0], d->viewport[1], d->viewport[2], d->viewport[3], 0.0f, 1.0f};
        // The scissor always covers the whole target, whatever the viewport is.
        D3D12_RECT scissor = {0, 0, d->target_width, d->target_height};
        list->RSSetViewports(1, &vp);
        list->RSSetScissorRects(1, &scissor);
        d->viewport_dirty = 0;
    }
}

// A texture can be sampled only if it has a resource and a shader-resource descriptor, and it is
// neither the current colour target nor the current depth target.
bool UsableTexture(GPUDevice* d, D12Res* r) {
    return r && r->resource && r->srv >= 0 && r != D12_Resolve(d, d->color_target ? d->color_target : nullptr) &&
           r != d->depth_target;
}

// Address of the constant data a draw reads at register b.
uint64_t UniformAddress(GPUDevice* d, GPUPipeline* p, int b) {
    // There are four cases. No buffer bound reads the zero chunk. A buffer chunk at least as large
    // as the shader's read size is used as it is. A buffer with neither a chunk nor a CPU copy
    // reads the zero chunk. Otherwise a padded copy is used.
    GPUBuffer* buffer = d->uniform_buffers[b];
    uint32_t needed = p->cbuffer_sizes[b];
    if (!buffer) return D12_ChunkGpu(d, d->zero_chunk);
    D12Chunk* chunk = nullptr;
    if (buffer->chunk.page >= 0 && buffer->chunk.size >= needed) {
        chunk = &buffer->chunk;
    } else if (buffer->chunk.page < 0 && !buffer->cpu_copy) {
        return D12_ChunkGpu(d, d->zero_chunk);
    } else {
        // The shader reads past the buffer: a padded copy, zeros after the data.
        if (buffer->padded.page < 0 || buffer->padded_update != buffer->update_count || buffer->padded_size < needed) {
            // The padded copy is rebuilt when it is missing, older than the buffer's latest
            // update, or smaller than needed. The old copy is retired at the buffer's last use, so
            // the GPU can finish reading it first.
            D12_RetireChunk(d, &buffer->padded, buffer->last_use);
            D12Chunk fresh;
            if (D12_ChunkAlloc(d, needed, &fresh)) {
                uint8_t* cpu = D12_ChunkCpu(d, fresh);
                // Example: a 48-byte buffer read as 64 bytes copies 48 bytes and zeroes the rest
                // of the chunk, from byte 48 to the chunk's end.
                size_t copy = (size_t)buffer->size < needed ? (size_t)buffer->size : needed;
                if (buffer->cpu_copy) memcpy(cpu, buffer->cpu_copy, copy);
                else memset(cpu, 0, copy);
                memset(cpu + copy, 0, fresh.size - copy);
                buffer->padded = fresh;
                buffer->padded_update = buffer->update_count;
                buffer->padded_size = needed;
            }
        }
        // If allocation failed and no copy exists yet, the draw reads zeros.
        if (buffer->padded.page < 0) return D12_ChunkGpu(d, d->zero_chunk);
        chunk = &buffer->padded;
    }
    // Stamps the recording in progress as this buffer's last use. That serial is what a replaced
    // padded copy is retired against.
    buffer->last_use = d->last_submitted + 1;
    return D12_ChunkGpu(d, *chunk);
}

// Immutable buffers live in a committed resource. Otherwise the buffer's upload chunk is used, or
// the zero chunk when it has none. Each draw that binds the buffer stamps last_use.
uint64_t BufferAddress(GPUDevice* d, GPUBuffer* b) {
    b->last_use = d->last_submitted + 1;
    if (b->committed) return b->committed->GetGPUVirtualAddress();
    return b->chunk.page >= 0 ? D12_ChunkGpu(d, b->chunk) : D12_ChunkGpu(d, d->zero_chunk);
}

// Records everything a draw needs on the current list and returns 1. It returns 0 when the draw
// must be skipped: no pipeline, no target, a lost device, no native state or no index buffer. Each
// binding is compared with what the list holds and set only when it changes. The loop starts over,
// up to three times, when the descriptor region fills or the sampler heap is recycled, because the
// submission starts a new list that needs everything bound again. After three attempts the draw is
// dropped.
int Prepare(GPUDevice* d, int indexed) {
    for (int attempt = 0; attempt < 3; attempt++) {
        GPUPipeline* p = d->pipeline;
        if (!p || (!d->color_target && !d->depth_target) || d->lost) return 0;
        D12Slot* slot = D12_Recording(d);
        ID3D12GraphicsCommandList* list = slot->list;
        D12Res* usable[16] = {};
        // Textures are moved to a readable state before the targets are bound, and only for
        // registers the pipeline reads.
        for (int t = 0; t < 16; t++) {
            if (!(p->texture_mask & (1u << t))) continue;
            D12Res* r = d->textures[t] ? D12_Resolve(d, d->textures[t]) : nullptr;
            if (!UsableTexture(d, r)) continue;
            D12_Transition(list, r, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
            usable[t] = r;
        }
        BindTarget(d, list);
        ID3D12PipelineState* state = StateFor(d, p);
        if (!state) return 0;
        // Skips SetPipelineState when the list already holds this state.
        if (state != d->list_pso) {
            list->SetPipelineState(state);
            d->list_pso = state;
        }
        if (d->stencil_dirty) {
            list->OMSetStencilRef(d->stencil_ref);
            d->stencil_dirty = 0;
        }
        // Root parameters 0..15 are the constant-buffer views of registers b0..b15. Each is set
        // only for registers the pipeline reads.
        for (int b = 0; b < 16; b++) {
            if (!(p->cbuffer_mask & (1u << b))) continue;
            uint64_t address = UniformAddress(d, p, b);
            if (address != d->list_cbv[b]) {
                list->SetGraphicsRootConstantBufferView((UINT)b, address);
                d->list_cbv[b] = address;
            }
        }
        if (p->texture_mask) {
            // The current table can be reused only when every read register holds the same
            // resource as when the table was last written. Registers the pipeline does not read do
            // not matter.
            bool same = d->list_textures_valid;
            for (int t = 0; t < 16 && same; t++)
                if ((p->texture_mask & (1u << t)) && d->list_textures[t] != (usable[t] ? usable[t]->resource : nullptr))
                    same = false;
            if (!same) {
                // A new table takes 16 descriptors from this recording's region. When the region
                // is full, the recording is submitted and the draw starts over on a fresh one.
                int first = D12_VisibleAlloc(d, 16);
                if (first < 0) {
                    D12_Submit(d);
                    continue;
                }
                for (int t = 0; t < 16; t++) {
                    // Registers that are unread or unusable get the null descriptor, so the table
                    // never keeps a stale entry.
                    int index = usable[t] && (p->texture_mask & (1u << t)) ? usable[t]->srv : d->null_srv;
                    D3D12_CPU_DESCRIPTOR_HANDLE dst = {d->visible_cpu + (SIZE_T)(first + t) * d->visible_increment};
                    d->device->CopyDescriptorsSimple(1, dst, D12_Desc(&d->srv_heap, index),
                                                     D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                    d->list_textures[t] = usable[t] ? usable[t]->resource : nullptr;
                }
                // Root parameter 16 is the texture table and 17 is the sampler table.
                list->SetGraphicsRootDescriptorTable(16, D3D12_GPU_DESCRIPTOR_HANDLE{d->visible_gpu + (UINT64)first * d->visible_increment});
                d->list_textures_valid = 1;
            }
        }
        if (p->sampler_mask) {
            uint64_t code = 0;
            for (int s = 0; s < 16; s++) {
                // Registers the pipeline samples take the code bound with their texture. All
                // others, and unbound ones, take 1 (linear-clamp). For example, a point-wrap
                // texture at s0 alone gives 0x24924924924C: the default code with its lowest field
                // set to 4.
                int c = (p->sampler_mask & (1u << s)) && d->sampler_codes_bound[s] ? d->sampler_codes_bound[s] : 1;
                code |= (uint64_t)c << (3 * s);
            }
            if (!d->list_sampler_bound || code != d->list_sampler_code) {
                int recycled = 0;
                uint64_t table = SamplerTable(d, code, &recycled);
                // The heap was recycled while recording and the old list was submitted, so the
                // whole draw is prepared again.
                if (recycled) continue;
                D12Slot* now = D12_Recording(d);
                now->list->SetGraphicsRootDescriptorTable(17, D3D12_GPU_DESCRIPTOR_HANDLE{table});
                d->list_sampler_code = code;
                d->list_sampler_bound = 1;
                if (now != slot) continue;  // the heap was recycled between recordings
            }
        }
        for (int v = 0; v < 2; v++) {
            GPUBuffer* b = d->vertex_buffers[v];
            // A stream with no stride and no buffer is skipped. A stream with a stride but no
            // buffer reads from the zero chunk, so its attributes read as zeros.
            if (!p->strides[v] && !b) continue;
            D3D12_VERTEX_BUFFER_VIEW view;
            if (!b) {
                view = {D12_ChunkGpu(d, d->zero_chunk), kD12ZeroChunkSize, (UINT)p->strides[v]};
            } else {
                uint64_t offset = d->vertex_offsets[v];
                view.BufferLocation = BufferAddress(d, b) + offset;
                // The view runs from the offset to the buffer's end. A 1000-byte buffer at offset
                // 256 gives 744 bytes, and an offset past the end gives an empty view.
                view.SizeInBytes = offset < (uint64_t)b->size ? (UINT)(b->size - (int64_t)offset) : 0;
                view.StrideInBytes = (UINT)p->strides[v];
            }
            // Compared byte for byte with the view the list holds, so unchanged streams are not
            // set again.
            if (memcmp(&view, &d->list_vbv[v], sizeof view) != 0) {
                list->IASetVertexBuffers((UINT)v, 1, &view);
                d->list_vbv[v] = view;
            }
        }
        if (indexed) {
            GPUBuffer* b = d->index_buffer;
            // An indexed draw with no index buffer is skipped.
            if (!b) return 0;
            // The index width follows the buffer type: 32-bit for GPU_BUFFER_INDEX32, otherwise
            // 16-bit.
            D3D12_INDEX_BUFFER_VIEW view = {BufferAddress(d, b), (UINT)b->size,
                                            b->type == GPU_BUFFER_INDEX32 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT};
            if (memcmp(&view, &d->list_ibv, sizeof view) != 0) {
                list->IASetIndexBuffer(&view);
                d->list_ibv = view;
            }
        }
        return 1;
    }
    return 0;
}

void AfterDraw(GPUDevice* d) {
    // The 200000th draw on a list submits it, which bounds the size of one command list.
    if (++d->draws_in_list > kD12MaxDrawsPerList) D12_Submit(d);
}

void ClearTextureSlots(GPUDevice* d) {
    for (int t = 0; t < 4; t++) d->textures[t] = nullptr;
}

// ---------------------------------------------------------------- operations

GPUDevice* D12_CreateDeviceShared(void*, void*) { return nullptr; }
uint64_t D12_WindowFlags() { return 0; }
void* D12_TextureNative(GPUTexture*) { return nullptr; }

int D12_CompileCheck(GPUDevice* d, const char* source, const char* vertex_entry, const char* pixel_entry,
                     char* error, int error_size) {
    // Missing source or entry names fail with an error message and no compilation.
    if (!source || !vertex_entry || !pixel_entry) {
        D3D_SetError(error, error_size, "kaynak yok");
        return 0;
    }
    // Compiles both entries with shader model 5.0 profiles. Successful compilations stay in the
    // cache, so a later pipeline built from the same source reuses them.
    return Compile(source, vertex_entry, "vs_5_0", error, error_size) &&
           Compile(source, pixel_entry, "ps_5_0", error, error_size);
}

// Native states are retired rather than released, because lists may still use them. The device
// stops pointing at the pipeline if it is the current one.
void D12_DestroyPipeline(GPUPipeline* p) {
    if (!p) return;
    GPUDevice* d = p->device;
    for (int i = 0; i < p->state_count; i++) ForgetState(d, p->states[i].state);
    D12_SafeRelease(p->vs);
    D12_SafeRelease(p->ps);
    if (d->pipeline == p) d->pipeline = nullptr;
    free(p);
}

GPUPipeline* D12_CreatePipeline(GPUDevice* d, const GPUPipelineDesc* desc, char* error, int error_size) {
    // At most 16 attributes are allowed, and a positive count needs an attribute array.
    if (!d || !desc || !desc->source || !desc->vertex_entry || !desc->pixel_entry || desc->attribute_count > 16 ||
        (desc->attribute_count > 0 && !desc->attributes)) {
        D3D_SetError(error, error_size, "Gecersiz pipeline tanimi.");
        return nullptr;
    }
    CompiledShader* vs = Compile(desc->source, desc->vertex_entry, "vs_5_0", error, error_size);
    if (!vs) return nullptr;
    // Copied before the pixel compilation can overwrite the entry.
    CompiledShader vertex = *vs;
    // Takes the pipeline's own reference before the pixel compilation can release the cached one
    // by overwriting its ring entry.
    vertex.code->AddRef();
    CompiledShader* ps = Compile(desc->source, desc->pixel_entry, "ps_5_0", error, error_size);
    if (!ps) {
        vertex.code->Release();
        return nullptr;
    }
    GPUPipeline* p = (GPUPipeline*)calloc(1, sizeof(GPUPipeline));
    if (!p) {
        vertex.code->Release();
        return nullptr;
    }
    p->device = d;
    p->vs = vertex.code;
    p->ps = ps->code;
    p->ps->AddRef();
    // The pipeline reads a register when either stage does.
    p->cbuffer_mask = vertex.cbuffer_mask | ps->cbuffer_mask;
    p->texture_mask = vertex.texture_mask | ps->texture_mask;
    p->sampler_mask = vertex.sampler_mask | ps->sampler_mask;
    for (int i = 0; i < 16; i++) {
        // Each constant-buffer size is the larger of the two stages' sizes, capped at 65536 bytes,
        // the limit of one constant-buffer view.
        uint32_t size = vertex.cbuffer_sizes[i] > ps->cbuffer_sizes[i] ? vertex.cbuffer_sizes[i] : ps->cbuffer_sizes[i];
        p->cbuffer_sizes[i] = size > 65536 ? 65536 : size;
    }
    p->attribute_count = desc->attribute_count > 0 ? desc->attribute_count : 0;
    for (int i = 0; i < p->attribute_count; i++) {
        const GPUVertexAttribute& a = desc->attributes[i];
        snprintf(p->element_names[i], sizeof p->element_names[i], "%s", a.semantic_name ? a.semantic_name : "");
        // Per-instance attributes read stream 1 and advance once per instance. Per-vertex
        // attributes read stream 0. Streams 0 and 1 use strides[0] and strides[1].
        p->elements[i] = D3D12_INPUT_ELEMENT_DESC{p->element_names[i],
                                                  a.semantic_index,
                                                  (DXGI_FORMAT)D3D_AttributeFormat(a.format),
                                                  a.instance ? 1u : 0u,
                                                  a.offset,
                                                  a.instance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                                                             : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
                                                  a.instance ? 1u : 0u};
    }
    p->strides[0] = desc->stride0;
    p->strides[1] = desc->stride1;
    p->blend = desc->blend;
    p->cull = desc->cull;
    p->depth_test = desc->depth_test;
    p->depth_write = desc->depth_write;
    p->wireframe = desc->wireframe;
    p->stencil_mode = desc->stencil_mode;
    p->color_write_off = desc->color_write_off;
    p->stencil = D3D_ResolveStencil(desc);
    // Every shader input needs an attribute of the same semantic and index.
    for (int i = 0; i < vertex.input_count; i++) {
        // For example, shader input TEXCOORD1 needs an attribute named texcoord (in any case) with
        // index 1.
        bool found = false;
        for (int a = 0; a < p->attribute_count && !found; a++)
            found = SameName(vertex.inputs[i].name, p->element_names[a]) &&
                    vertex.inputs[i].index == p->elements[a].SemanticIndex;
        if (!found) {
            D3D_SetError(error, error_size, "Vertex duzeni shader ile uyusmuyor.");
            // D12_DestroyPipeline releases both shader references the pipeline holds.
            D12_DestroyPipeline(p);
            return nullptr;
        }
    }
    return p;
}

// Starts a pass on a target with a viewport covering the whole target. Clearing target_bound makes
// the next draw or clear set the new targets.
void D12_BeginPass(GPUDevice* d, const GPURenderTarget* target) {
    if (!d || !target) return;
    d->color_target = (D12Res*)target->color;
    d->depth_target = (D12Res*)target->depth;
    d->target_width = target->width;
    d->target_height = target->height;
    d->target_bound = 0;
    float vp[4] = {0, 0, (float)target->width, (float)target->height};
    memcpy(d->viewport, vp, sizeof vp);
    d->viewport_dirty = 1;
    ClearTextureSlots(d);
}

// With no targets set, later draws and clears do nothing until the next BeginPass.
void D12_EndPass(GPUDevice* d) {
    if (!d) return;
    d->target_bound = 0;
    ClearTextureSlots(d);
    d->color_target = nullptr;
    d->depth_target = nullptr;
}

void D12_SetViewport(GPUDevice* d, float x, float y, float width, float height) {
    if (!d) return;
    float vp[4] = {x, y, width, height};
    memcpy(d->viewport, vp, sizeof vp);
    d->viewport_dirty = 1;
}

void D12_SetPipeline(GPUDevice* d, GPUPipeline* p) {
    if (d) d->pipeline = p;
}

void D12_SetStencilRef(GPUDevice* d, uint32_t reference) {
    // Marks the reference dirty only when it changes, so Prepare sets it once per change.
    if (!d || reference == d->stencil_ref) return;
    d->stencil_ref = reference;
    d->stencil_dirty = 1;
}

// A null buffer, or a slot other than 0 or 1, is ignored and the previous binding stays.
void D12_SetVertexBuffer(GPUDevice* d, int slot, GPUBuffer* b, uint32_t offset) {
    if (!d || !b || slot < 0 || slot > 1) return;
    d->vertex_buffers[slot] = b;
    d->vertex_offsets[slot] = offset;
}

void D12_SetIndexBuffer(GPUDevice* d, GPUBuffer* b) {
    if (d && b) d->index_buffer = b;
}

void D12_SetUniformBuffer(GPUDevice* d, int slot, GPUBuffer* b) {
    if (d && b && slot >= 0 && slot <= 15) d->uniform_buffers[slot] = b;
}

// Records a texture and its sampler code for a register: 1 linear-clamp, 2 point-clamp, 3
// linear-wrap, 4 point-wrap. Prepare binds both at the next draw.
void BindTexture(GPUDevice* d, int slot, D12Res* r, int code) {
    if (!d || !r || slot < 0 || slot > 15) return;
    d->textures[slot] = r;
    d->sampler_codes_bound[slot] = code;
}

void D12_SetTexture(GPUDevice* d, int slot, GPUTexture* t) {
    // Point filtering gives code 2, and any other filter gives code 1.
    if (t) BindTexture(d, slot, &t->color, (t->filter == GPU_FILTER_POINT ? 1 : 0) + 1);
}

void D12_SetTextureWrap(GPUDevice* d, int slot, GPUTexture* t) {
    // The wrap codes are 4 for point filtering and 3 for any other filter.
    if (t) BindTexture(d, slot, &t->color, (t->filter == GPU_FILTER_POINT ? 1 : 0) + 3);
}

void D12_SetDepthTexture(GPUDevice* d, int slot, GPUTexture* t) {
    // Depth textures always sample with point-clamp.
    if (t && t->depth) BindTexture(d, slot, t->depth, 2);
}

void D12_SetTargetTexture(GPUDevice* d, int slot, const GPURenderTarget* target, int point) {
    // point == 1 gives point-clamp, and any other value gives linear-clamp.
    if (target && target->color_view) BindTexture(d, slot, (D12Res*)target->color_view, point == 1 ? 2 : 1);
}

void D12_Clear(GPUDevice* d, const float* color, int depth_stencil) {
    // Clears only inside an active pass on a live device. BindTarget first moves the targets to
    // their writable states.
    if (!d || (!color && !depth_stencil) || (!d->color_target && !d->depth_target) || d->lost) return;
    ID3D12GraphicsCommandList* list = D12_Recording(d)->list;
    BindTarget(d, list);
    // The rectangle is the viewport with each edge rounded up and clamped to the target. A
    // viewport at x 10.5 with width 100 clears columns 11 to 111. An empty result clears nothing.
    LONG left = (LONG)std::fmax(0.0, std::ceil(d->viewport[0]));
    LONG top = (LONG)std::fmax(0.0, std::ceil(d->viewport[1]));
    LONG right = (LONG)std::fmin((double)d->target_width, std::ceil(d->viewport[0] + d->viewport[2]));
    LONG bottom = (LONG)std::fmin((double)d->target_height, std::ceil(d->viewport[1] + d->viewport[3]));
    if (right <= left || bottom <= top) return;
    D3D12_RECT rect = {left, top, right, bottom};
    D12Res* target = d->color_target ? D12_Resolve(d, d->color_target) : nullptr;
    if (color && target && target->rtv >= 0) list->ClearRenderTargetView(D12_Desc(&d->rtv_heap, target->rtv), color, 1, &rect);
    // Depth is cleared to 1.0 and stencil to 0, always together.
    if (depth_stencil && d->depth_target && d->depth_target->dsv >= 0)
        list->ClearDepthStencilView(D12_Desc(&d->dsv_heap, d->depth_target->dsv),
                                    D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL, 1.0f, 0, 1, &rect);
}

void D12_DrawIndexed(GPUDevice* d, uint32_t index_count, uint32_t instance_count) {
    if (!d || index_count == 0 || instance_count == 0 || !Prepare(d, 1)) return;
    // Prepare may have changed the recording, so the list is read after it returns.
    d->recording->list->DrawIndexedInstanced(index_count, instance_count, 0, 0, 0);
    AfterDraw(d);
}

void D12_Draw(GPUDevice* d, uint32_t vertex_count) {
    if (!d || vertex_count == 0 || !Prepare(d, 0)) return;
    // Draws a single instance.
    d->recording->list->DrawInstanced(vertex_count, 1, 0, 0);
    AfterDraw(d);
}

}  // namespace

// Returns the caller's own reference to the code, which the caller releases, because the cache's
// entry may be overwritten later.
ID3DBlob* D12_CompileForMips(const char* source, const char* entry, const char* profile, char* error, int error_size) {
    CompiledShader* c = Compile(source, entry, profile, error, error_size);
    if (!c) return nullptr;
    c->code->AddRef();
    return c->code;
}

// Table 0 holds the default code. SamplerTable's recycling keeps it, because the count restarts at
// table 1.
int D12_SamplerTableInit(GPUDevice* d) {
    d->sampler_table_count = 1;
    WriteSamplerTable(d, 0, kDefaultSamplerCode);
    return 1;
}

// A positional initializer, so the functions must appear in the order of GPUBackend's fields.
const GPUBackend gpu_backend_D12 = {
    "D12",
    D12_CreateDevice,
    D12_CreateDeviceShared,
    D12_WindowFlags,
    D12_DestroyDevice,
    D12_ResizeBackBuffer,
    D12_BackBuffer,
    D12_Present,
    D12_WaitFrame,
    D12_TimerBegin,
    D12_TimerEnd,
    D12_TimerPoll,
    D12_CreateBuffer,
    D12_DestroyBuffer,
    D12_BufferSize,
    D12_MapBuffer,
    D12_UnmapBuffer,
    D12_CreateTexture,
    D12_CreateTextureEx,
    D12_CreateDynamicTexture,
    D12_UpdateTexture,
    D12_ReplaceTexture,
    D12_DestroyTexture,
    D12_TextureNative,
    D12_CreateRenderTexture,
    D12_CreateRenderTextureEx,
    D12_CreateRenderTextureFormat,
    D12_RenderTextureTarget,
    D12_TextureSize,
    D12_CreatePipeline,
    D12_CompileCheck,
    D12_DestroyPipeline,
    D12_BeginPass,
    D12_SetViewport,
    D12_Clear,
    D12_SetPipeline,
    D12_SetStencilRef,
    D12_SetVertexBuffer,
    D12_SetIndexBuffer,
    D12_SetUniformBuffer,
    D12_SetTexture,
    D12_SetTextureWrap,
    D12_SetDepthTexture,
    D12_DrawIndexed,
    D12_Draw,
    D12_SetTargetTexture,
    D12_EndPass,
    D12_ReadPixels,
    D12_DeviceLost,
    D12_LoseDevice,
};
