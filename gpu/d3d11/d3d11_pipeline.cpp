// Direct3D 11: the shader cache, the optional dump of pipeline sources,
// pipelines with their fixed states, passes, clears, bindings and draws, and
// the back end's operation table.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gpu/d3d11/d3d11_internal.h"

namespace {

// Each entry holds one compiled shader; 128 entries are reused in turn, so the oldest insertion is
// evicted first regardless of how recently it was hit.
constexpr int kCacheEntries = 128;

struct CompiledShader {
    uint64_t key;
    uint64_t length;
    // Set by D11_Compile and released only when the slot is overwritten; a null code marks a slot
    // that has never been filled.
    ID3DBlob* code;  // one reference held by the cache
};

// Shared by every device of this back end; entries live until overwritten.
CompiledShader g_compiled[kCacheEntries];
// Next slot to overwrite; advances modulo kCacheEntries after every successful compile that missed
// the cache.
int g_compiled_next = 0;

// The pipeline's source, entries and attributes, for looking at what the
// renderer compiled; an existing file is left alone.
void DumpSource(const GPUPipelineDesc* desc) {
    // Dumping is off unless this environment variable names a non-empty folder.
    const char* folder = getenv("KST_SHADER_DUMP");
    if (!folder || !*folder) return;
    // The file name hashes the source and both entry names, so the same pipeline source maps to
    // the same file on every run.
    uint32_t h = 0x811C9DC5u;
    for (const char* text : {desc->source, desc->vertex_entry, desc->pixel_entry})
        for (const char* p = text; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    char path[1024];
    snprintf(path, sizeof path, "%s/%08x.hlsl", folder, h);
    // Opening for reading only tests whether the file exists; if it does, the first dump is kept
    // and nothing is written.
    FILE* f = fopen(path, "rb");
    if (f) {
        fclose(f);
        return;
    }
    f = fopen(path, "wb");
    if (!f) return;
    // The "//@" header lines record the entries and each attribute's semantic, index, format and
    // instance flag ahead of the source text.
    fprintf(f, "//@ vs %s ps %s\n", desc->vertex_entry, desc->pixel_entry);
    for (int i = 0; i < desc->attribute_count; i++) {
        const GPUVertexAttribute& a = desc->attributes[i];
        fprintf(f, "//@ attr %s %d %d %d\n", a.semantic_name ? a.semantic_name : "", (int)a.semantic_index,
                (int)a.format, (int)a.instance);
    }
    fwrite(desc->source, 1, strlen(desc->source), f);
    fclose(f);
}

// The copy in d->viewport lets D11_Clear decide whether the viewport covers the whole target; the
// depth range is always 0 to 1.
void SetViewport(GPUDevice* d, float x, float y, float width, float height) {
    D3D11_VIEWPORT vp = {x, y, width, height, 0.0f, 1.0f};
    d->context->RSSetViewports(1, &vp);
    float stored[6] = {x, y, width, height, 0.0f, 1.0f};
    memcpy(d->viewport, stored, sizeof stored);
}

// Uses the stride and offset cached in the device, so it must run after either of them changes for
// the slot.
void BindVertexBuffer(GPUDevice* d, int slot) {
    UINT stride = (UINT)d->strides[slot], offset = d->vertex_offsets[slot];
    d->context->IASetVertexBuffers((UINT)slot, 1, &d->vertex_buffers[slot], &stride, &offset);
}

// Only slots 0 to 3 are cleared; this runs before a render target is set or unset so a texture
// still bound for sampling is not also the output.
void UnbindPixelTextures(GPUDevice* d) {
    ID3D11ShaderResourceView* none[4] = {};
    d->context->PSSetShaderResources(0, 4, none);
}

void BindPixelTexture(GPUDevice* d, int slot, ID3D11ShaderResourceView* view, ID3D11SamplerState* sampler) {
    // A slot outside 0 to 15 or a null view is ignored; the sampler is bound as given.
    if (!d || slot < 0 || slot > 15 || !view) return;
    d->context->PSSetShaderResources((UINT)slot, 1, &view);
    d->context->PSSetSamplers((UINT)slot, 1, &sampler);
}

// Works on a partly built pipeline because calloc zeroes every member and D11_SafeRelease skips
// nulls; releases in reverse order of creation, then frees the record.
void ReleasePipeline(GPUPipeline* p) {
    D11_SafeRelease(p->blend);
    D11_SafeRelease(p->depth);
    D11_SafeRelease(p->raster);
    D11_SafeRelease(p->layout);
    D11_SafeRelease(p->ps);
    D11_SafeRelease(p->vs);
    free(p);
}

// The rasteriser, depth-stencil and blend states of a description; 0 when
// one cannot be made.
int CreateStates(GPUDevice* d, const GPUPipelineDesc* desc, GPUPipeline* p) {
    D3D11_RASTERIZER_DESC rd = {};
    rd.FillMode = desc->wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    // Cull 1 is back faces, 2 is front faces, any other value culls nothing; clockwise triangles
    // are front faces.
    rd.CullMode = desc->cull == 1 ? D3D11_CULL_BACK : desc->cull == 2 ? D3D11_CULL_FRONT : D3D11_CULL_NONE;
    rd.FrontCounterClockwise = FALSE;
    if (desc->wireframe) {
        // Wireframe lines get a negative bias so they pass the less-or-equal depth test over the
        // filled surface they outline.
        rd.DepthBias = -2000;
        rd.SlopeScaledDepthBias = -1.0f;
    }
    rd.DepthClipEnable = TRUE;
    D3D11_DEPTH_STENCIL_DESC ds = {};
    ds.DepthEnable = desc->depth_test != 0;
    ds.DepthWriteMask = desc->depth_write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    // Depth test 2 makes every fragment pass while the write mask still follows depth_write; any
    // other nonzero value compares less-or-equal.
    ds.DepthFunc = desc->depth_test == 2 ? D3D11_COMPARISON_ALWAYS : D3D11_COMPARISON_LESS_EQUAL;
    D3DStencil s = D3D_ResolveStencil(desc);
    ds.StencilEnable = s.enabled;
    ds.StencilReadMask = s.read_mask;
    ds.StencilWriteMask = s.write_mask;
    ds.FrontFace.StencilFailOp = ds.FrontFace.StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    ds.FrontFace.StencilPassOp = (D3D11_STENCIL_OP)kD3DStencilOps[s.pass_index];
    ds.FrontFace.StencilFunc = (D3D11_COMPARISON_FUNC)kD3DCompareFuncs[s.compare_index];
    // Front and back faces share one stencil setup; failing either test always keeps the stored
    // value.
    ds.BackFace = ds.FrontFace;
    D3DBlend b = D3D_ResolveBlend(desc->blend, desc->color_write_off);
    D3D11_BLEND_DESC bd = {};
    D3D11_RENDER_TARGET_BLEND_DESC& rt = bd.RenderTarget[0];
    rt.BlendEnable = b.enable;
    rt.SrcBlend = (D3D11_BLEND)b.src;
    rt.DestBlend = (D3D11_BLEND)b.dst;
    rt.BlendOp = (D3D11_BLEND_OP)b.op;
    rt.SrcBlendAlpha = (D3D11_BLEND)b.src_alpha;
    rt.DestBlendAlpha = (D3D11_BLEND)b.dst_alpha;
    rt.BlendOpAlpha = (D3D11_BLEND_OP)b.op_alpha;
    rt.RenderTargetWriteMask = b.write_mask;
    // Stops at the first failure; states already created stay in p and are released by the caller
    // through ReleasePipeline.
    return SUCCEEDED(d->device->CreateRasterizerState(&rd, &p->raster)) &&
           SUCCEEDED(d->device->CreateDepthStencilState(&ds, &p->depth)) &&
           SUCCEEDED(d->device->CreateBlendState(&bd, &p->blend));
}

}  // namespace

ID3DBlob* D11_Compile(const char* source, const char* entry, const char* profile, char* error, int error_size) {
    size_t length = strlen(source);
    uint64_t key = D3D_ShaderKey(source, length, entry, profile);
    // A hit needs both the key and the source length to match; the caller gets its own reference
    // on top of the cache's.
    for (CompiledShader& c : g_compiled)
        if (c.code && c.key == key && c.length == length) {
            c.code->AddRef();
            return c.code;
        }
    ID3DBlob* code = D3D_CompileSource(source, length, entry, profile, error, error_size);
    // A failed compile leaves the cache untouched.
    if (!code) return nullptr;
    CompiledShader& slot = g_compiled[g_compiled_next];
    g_compiled_next = (g_compiled_next + 1) % kCacheEntries;
    // Overwriting drops the evicted blob's cache reference; callers that still hold it keep it
    // alive.
    if (slot.code) slot.code->Release();
    slot = CompiledShader{key, length, code};
    // One reference stays with the cache and this extra one goes to the caller.
    code->AddRef();
    return code;
}

namespace {

int D11_CompileCheck(GPUDevice* d, const char* source, const char* vertex_entry, const char* pixel_entry,
                     char* error, int error_size) {
    if (!source || !vertex_entry || !pixel_entry) {
        D3D_SetError(error, error_size, "kaynak yok");
        return 0;
    }
    // Both stages go through the cache, so a later D11_CreatePipeline with the same source reuses
    // these blobs; the pixel stage is tried only if the vertex stage compiled, so error keeps the
    // first failure.
    ID3DBlob* vs = D11_Compile(source, vertex_entry, "vs_5_0", error, error_size);
    ID3DBlob* ps = vs ? D11_Compile(source, pixel_entry, "ps_5_0", error, error_size) : nullptr;
    int ok = vs && ps;
    if (vs) vs->Release();
    if (ps) ps->Release();
    return ok;
}

GPUPipeline* D11_CreatePipeline(GPUDevice* d, const GPUPipelineDesc* desc, char* error, int error_size) {
    // The limit of 16 attributes matches the fixed elements array below.
    if (!d || !desc || !desc->source || !desc->vertex_entry || !desc->pixel_entry || desc->attribute_count > 16 ||
        (desc->attribute_count > 0 && !desc->attributes)) {
        D3D_SetError(error, error_size, "Gecersiz pipeline tanimi.");
        return nullptr;
    }
    DumpSource(desc);
    ID3DBlob* vs = D11_Compile(desc->source, desc->vertex_entry, "vs_5_0", error, error_size);
    ID3DBlob* ps = vs ? D11_Compile(desc->source, desc->pixel_entry, "ps_5_0", error, error_size) : nullptr;
    if (!vs || !ps) {
        if (vs) vs->Release();
        return nullptr;
    }
    // Zeroed allocation lets ReleasePipeline clean up after any later failure.
    GPUPipeline* p = (GPUPipeline*)calloc(1, sizeof(GPUPipeline));
    int ok = p && SUCCEEDED(d->device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &p->vs)) &&
             SUCCEEDED(d->device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &p->ps));
    if (ok && desc->attribute_count > 0) {
        D3D11_INPUT_ELEMENT_DESC elements[16];
        for (int i = 0; i < desc->attribute_count; i++) {
            const GPUVertexAttribute& a = desc->attributes[i];
            // Instanced attributes read from buffer slot 1 and advance once per instance; all
            // others read from slot 0 per vertex.
            elements[i] = D3D11_INPUT_ELEMENT_DESC{a.semantic_name ? a.semantic_name : "",
                                                   a.semantic_index,
                                                   (DXGI_FORMAT)D3D_AttributeFormat(a.format),
                                                   a.instance ? 1u : 0u,
                                                   a.offset,
                                                   a.instance ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA,
                                                   a.instance ? 1u : 0u};
        }
        // The layout is checked against the vertex shader's input signature, so a mismatch fails
        // here rather than at draw time.
        if (FAILED(d->device->CreateInputLayout(elements, (UINT)desc->attribute_count, vs->GetBufferPointer(),
                                                vs->GetBufferSize(), &p->layout))) {
            D3D_SetError(error, error_size, "Vertex duzeni shader ile uyusmuyor.");
            ok = 0;
            p->layout = nullptr;
            vs->Release();
            ps->Release();
            ReleasePipeline(p);
            return nullptr;
        }
    }
    vs->Release();
    ps->Release();
    if (!ok) {
        // Reached when calloc or shader creation failed; ok stays 0 in both cases.
        if (p) ReleasePipeline(p);
        return nullptr;
    }
    // Strides are kept in the pipeline and applied to the bound vertex buffers by D11_SetPipeline.
    p->stride0 = desc->stride0;
    p->stride1 = desc->stride1;
    if (!CreateStates(d, desc, p)) {
        D3D_SetError(error, error_size, "Pipeline durumlari olusturulamadi.");
        ReleasePipeline(p);
        return nullptr;
    }
    return p;
}

void D11_DestroyPipeline(GPUPipeline* p) {
    if (p) ReleasePipeline(p);
}

void D11_BeginPass(GPUDevice* d, const GPURenderTarget* target) {
    if (!d || !target) return;
    d->target = *target;
    // Cleared so D11_SetStencilRef does not reapply a depth state from before this pass.
    d->pipeline_depth_state = nullptr;
    UnbindPixelTextures(d);
    ID3D11RenderTargetView* rtv = (ID3D11RenderTargetView*)target->color;
    d->context->OMSetRenderTargets(1, &rtv, (ID3D11DepthStencilView*)target->depth);
    // Geometry, hull and domain stages are turned off because pipelines here set only vertex and
    // pixel shaders.
    d->context->GSSetShader(nullptr, nullptr, 0);
    d->context->HSSetShader(nullptr, nullptr, 0);
    d->context->DSSetShader(nullptr, nullptr, 0);
    d->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetViewport(d, 0, 0, (float)target->width, (float)target->height);
}

void D11_SetViewport(GPUDevice* d, float x, float y, float width, float height) {
    if (d) SetViewport(d, x, y, width, height);
}

void D11_Clear(GPUDevice* d, const float* color, int depth_stencil) {
    if (!d || (!color && !depth_stencil)) return;
    const float* vp = d->viewport;
    // Example: on an 800 by 600 target, a viewport of 0, 0, 800, 600 takes this direct path, while
    // 100, 0, 400, 600 draws the triangle below.
    if (vp[0] <= 0 && vp[1] <= 0 && vp[2] >= (float)d->target.width && vp[3] >= (float)d->target.height) {
        if (color && d->target.color) d->context->ClearRenderTargetView((ID3D11RenderTargetView*)d->target.color, color);
        if (depth_stencil && d->target.depth)
            d->context->ClearDepthStencilView((ID3D11DepthStencilView*)d->target.depth,
                                              D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
        return;
    }
    // Only the viewport's rectangle: a full-screen triangle clipped by it.
    static const float kBlack[4] = {0, 0, 0, 1};
    // With only depth_stencil requested, black is uploaded but blend_write_none keeps the color
    // target unchanged.
    d->context->UpdateSubresource(d->clear_color, 0, nullptr, color ? color : kBlack, 0, 0);
    // This path overwrites the layout, shaders, pixel constant buffer 0, rasteriser, blend and
    // depth states, so a pipeline must be set again before drawing.
    d->context->IASetInputLayout(nullptr);
    d->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    d->context->VSSetShader(d->clear_vs, nullptr, 0);
    d->context->PSSetShader(d->clear_ps, nullptr, 0);
    d->context->PSSetConstantBuffers(0, 1, &d->clear_color);
    d->context->RSSetState(d->raster_solid);
    d->context->OMSetBlendState(color ? d->blend_write_all : d->blend_write_none, nullptr, 0xFFFFFFFFu);
    d->context->OMSetDepthStencilState(depth_stencil ? d->depth_clear : d->depth_off, 0);
    // The clear's depth state is now bound, so a later stencil reference change must not reapply
    // the previous pipeline's state.
    d->pipeline_depth_state = nullptr;
    d->context->Draw(3, 0);
}

void D11_SetPipeline(GPUDevice* d, GPUPipeline* p) {
    if (!d || !p) return;
    d->context->IASetInputLayout(p->layout);
    d->context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    d->context->VSSetShader(p->vs, nullptr, 0);
    d->context->PSSetShader(p->ps, nullptr, 0);
    d->context->RSSetState(p->raster);
    // The stored stencil reference goes with the depth state, so a reference set before the
    // pipeline still applies.
    d->context->OMSetDepthStencilState(p->depth, d->stencil_ref);
    d->pipeline_depth_state = p->depth;
    d->context->OMSetBlendState(p->blend, nullptr, 0xFFFFFFFFu);
    const int32_t strides[2] = {p->stride0, p->stride1};
    for (int slot = 0; slot < 2; slot++) {
        // Rebinding happens only for a slot whose stride changed and that already has a buffer;
        // otherwise the new stride is used at the next D11_SetVertexBuffer.
        if (strides[slot] == d->strides[slot]) continue;
        d->strides[slot] = strides[slot];
        if (d->vertex_buffers[slot]) BindVertexBuffer(d, slot);
    }
}

void D11_SetStencilRef(GPUDevice* d, uint32_t reference) {
    // Without a pipeline depth state bound, the value is only stored until the next
    // D11_SetPipeline.
    if (!d || reference == d->stencil_ref) return;
    d->stencil_ref = reference;
    if (d->pipeline_depth_state) d->context->OMSetDepthStencilState(d->pipeline_depth_state, reference);
}

void D11_SetVertexBuffer(GPUDevice* d, int slot, GPUBuffer* b, uint32_t offset) {
    if (!d || !b || slot < 0 || slot > 1) return;
    // The device holds its own reference, taken before the old one is dropped, so a bound buffer
    // outlives its GPUBuffer record; the binding is always refreshed because the offset may
    // differ.
    if (d->vertex_buffers[slot] != b->buffer) {
        b->buffer->AddRef();
        if (d->vertex_buffers[slot]) d->vertex_buffers[slot]->Release();
        d->vertex_buffers[slot] = b->buffer;
    }
    d->vertex_offsets[slot] = offset;
    BindVertexBuffer(d, slot);
}

void D11_SetIndexBuffer(GPUDevice* d, GPUBuffer* b) {
    if (!d || !b) return;
    // Index width follows the buffer type: 32-bit for GPU_BUFFER_INDEX32, 16-bit for every other
    // type.
    d->context->IASetIndexBuffer(b->buffer, b->type == GPU_BUFFER_INDEX32 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT, 0);
}

void D11_SetUniformBuffer(GPUDevice* d, int slot, GPUBuffer* b) {
    if (!d || !b || slot < 0 || slot > 15) return;
    // The same buffer is bound at the same slot for both stages.
    d->context->VSSetConstantBuffers((UINT)slot, 1, &b->buffer);
    d->context->PSSetConstantBuffers((UINT)slot, 1, &b->buffer);
}

void D11_SetTexture(GPUDevice* d, int slot, GPUTexture* t) {
    // Point-filtered textures use sampler 1 and every other filter uses sampler 0, both clamping.
    if (d && t) BindPixelTexture(d, slot, t->srv, d->samplers[t->filter == GPU_FILTER_POINT ? 1 : 0]);
}

void D11_SetTextureWrap(GPUDevice* d, int slot, GPUTexture* t) {
    // Same choice as D11_SetTexture, but among the repeating samplers 3 and 2.
    if (d && t) BindPixelTexture(d, slot, t->srv, d->samplers[t->filter == GPU_FILTER_POINT ? 3 : 2]);
}

void D11_SetDepthTexture(GPUDevice* d, int slot, GPUTexture* t) {
    // Depth textures always use sampler 1, the one D11_SetTexture picks for point filtering.
    if (d && t && t->depth_srv) BindPixelTexture(d, slot, t->depth_srv, d->samplers[1]);
}

void D11_SetTargetTexture(GPUDevice* d, int slot, const GPURenderTarget* target, int point) {
    if (d && target && target->color_view)
        BindPixelTexture(d, slot, (ID3D11ShaderResourceView*)target->color_view, d->samplers[point == 1 ? 1 : 0]);
}

void D11_DrawIndexed(GPUDevice* d, uint32_t index_count, uint32_t instance_count) {
    // A zero index or instance count draws nothing; indices start at 0 with base vertex 0.
    if (!d || index_count == 0 || instance_count == 0) return;
    d->context->DrawIndexedInstanced(index_count, instance_count, 0, 0, 0);
}

void D11_Draw(GPUDevice* d, uint32_t vertex_count) {
    if (!d || vertex_count == 0) return;
    // Draws without a layout; the pipeline's layout comes back only with the next D11_SetPipeline,
    // so an indexed draw right after this one has no layout.
    d->context->IASetInputLayout(nullptr);
    d->context->Draw(vertex_count, 0);
}

void D11_EndPass(GPUDevice* d) {
    if (!d) return;
    // Unbinding textures and targets lets this pass's target be sampled in the next pass.
    UnbindPixelTextures(d);
    d->context->OMSetRenderTargets(0, nullptr, nullptr);
    d->target = GPURenderTarget{};
}

}  // namespace

// Initialised by position, so the order must match the fields of GPUBackend exactly.
const GPUBackend gpu_backend_D11 = {
    "D11",
    D11_CreateDevice,
    D11_CreateDeviceShared,
    D11_WindowFlags,
    D11_DestroyDevice,
    D11_ResizeBackBuffer,
    D11_BackBuffer,
    D11_Present,
    D11_WaitFrame,
    D11_TimerBegin,
    D11_TimerEnd,
    D11_TimerPoll,
    D11_CreateBuffer,
    D11_DestroyBuffer,
    D11_BufferSize,
    D11_MapBuffer,
    D11_UnmapBuffer,
    D11_CreateTexture,
    D11_CreateTextureEx,
    D11_CreateDynamicTexture,
    D11_UpdateTexture,
    D11_ReplaceTexture,
    D11_DestroyTexture,
    D11_TextureNative,
    D11_CreateRenderTexture,
    D11_CreateRenderTextureEx,
    D11_CreateRenderTextureFormat,
    D11_RenderTextureTarget,
    D11_TextureSize,
    D11_CreatePipeline,
    D11_CompileCheck,
    D11_DestroyPipeline,
    D11_BeginPass,
    D11_SetViewport,
    D11_Clear,
    D11_SetPipeline,
    D11_SetStencilRef,
    D11_SetVertexBuffer,
    D11_SetIndexBuffer,
    D11_SetUniformBuffer,
    D11_SetTexture,
    D11_SetTextureWrap,
    D11_SetDepthTexture,
    D11_DrawIndexed,
    D11_Draw,
    D11_SetTargetTexture,
    D11_EndPass,
    D11_ReadPixels,
    D11_DeviceLost,
    D11_LoseDevice,
};
