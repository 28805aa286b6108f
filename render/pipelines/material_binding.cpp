// Binding a material for a custom-shader draw: the shader clock at b3, the
// material's packed constants at b2 and its textures at t4..t7. Constants of
// a (material, block) pair live in a table of buffers rewritten only when a
// version changes; a block bound to the frame list gets per-frame copies from
// a pool, so later changes to the block in the same frame do not reach draws
// recorded before them.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/materials/material.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "render/view/view_state.h"

namespace {

// Both ids are mixed so that one material paired with different blocks spreads over the table.
uint32_t MbufHash(int32_t material, int32_t block) {
    return (uint32_t(material) * 0x9E3779B1u) ^ (uint32_t(block) * 0x9E37u + 0x3B0B54BFu);
}

// The index is a power-of-two table searched by linear probing. Entries hold row + 1 so that 0 can
// mean empty. Rows never leave a live index except by a full rebuild, so the first empty entry
// ends the search.
int32_t MbufFind(const CustomShaderState* state, int32_t material, int32_t block) {
    if (!state->buffer_index || state->buffer_index_size <= 0) return -1;
    uint32_t mask = uint32_t(state->buffer_index_size - 1);
    // probes ends the scan after one full pass when the table has no empty entry.
    for (uint32_t i = MbufHash(material, block) & mask, probes = 0; probes <= mask; i = (i + 1) & mask, probes++) {
        int32_t entry = state->buffer_index[i];
        if (entry == 0) return -1;
        const MaterialBufferRow& row = state->buffers[entry - 1];
        if (row.material == material && row.block == block) return entry - 1;
    }
    return -1;
}

GPUBuffer* NewMaterialBuffer(GPUDevice* device) {
    return GPU_CreateBuffer(device, GPU_BUFFER_UNIFORM, MATERIAL_CONSTANTS_BYTES, nullptr, 1);
}

// Zero-fills the whole 512 bytes so stale bytes of a longer earlier layout
// never reach the shader.
int Upload(GPUDevice* device, GPUBuffer* buffer, const uint8_t* data, int32_t size) {
    void* p = GPU_MapBuffer(device, buffer);
    if (!p) return 0;
    memset(p, 0, MATERIAL_CONSTANTS_BYTES);
    // At most MATERIAL_CONSTANTS_BYTES are copied, even when the packed size is larger.
    memcpy(p, data, size_t(size < MATERIAL_CONSTANTS_BYTES ? size : MATERIAL_CONSTANTS_BYTES));
    GPU_UnmapBuffer(device, buffer);
    return 1;
}

// The copy buffer of a bound slot for this material, made or reused from the
// frame's pool; null when none can be had.
GPUBuffer* SlotBuffer(Renderer* renderer, BlockBinding* binding, int32_t material, const uint8_t* data,
                      int32_t size) {
    CustomShaderState* state = &renderer->custom;
    // A material already copied into this slot's chain reuses its buffer, so several draws of one
    // material through one slot upload only once.
    for (int32_t e = binding->first_buffer; e >= 0 && e < state->pool_size; e = state->pool[e].next)
        if (state->pool[e].material == material) return state->pool[e].buffer;

    // copy_buffers_in_use is the next free pool entry. The pool grows by one buffer only when
    // every existing entry is taken.
    int32_t index = renderer->copy_buffers_in_use;
    if (index >= state->pool_size) {
        if (!View_GrowArray(&state->pool, &state->pool_capacity, int64_t(state->pool_size) + 1)) return nullptr;
        GPUBuffer* buffer = NewMaterialBuffer(renderer->device);
        if (!buffer) return nullptr;
        state->pool[state->pool_size++] = CopyBufferEntry{buffer, 0, -1};
    }
    CopyBufferEntry* entry = &state->pool[index];
    // On upload failure the entry is neither linked nor counted, so the next request reuses it.
    if (!Upload(renderer->device, entry->buffer, data, size)) return nullptr;
    entry->material = material;
    // The new entry is pushed onto the front of the slot's chain.
    entry->next = binding->first_buffer;
    binding->first_buffer = index;
    renderer->copy_buffers_in_use++;
    return entry->buffer;
}

GPUBuffer* TableBuffer(App* app, Renderer* renderer, int32_t material, int32_t block, const uint8_t* data,
                       int32_t size) {
    CustomShaderState* state = &renderer->custom;
    int32_t row_index = MbufFind(state, material, block);
    // A new row starts with both versions 0, and the index is rehashed in full before the row is
    // looked up again.
    if (row_index < 0) {
        if (!View_GrowArray(&state->buffers, &state->buffer_capacity, int64_t(state->buffer_count) + 1)) return nullptr;
        GPUBuffer* buffer = NewMaterialBuffer(renderer->device);
        if (!buffer) return nullptr;
        state->buffers[state->buffer_count++] = MaterialBufferRow{material, block, 0, 0, buffer};
        MbufTableRebuild(renderer);
        row_index = MbufFind(state, material, block);
        if (row_index < 0) return nullptr;
    }
    MaterialBufferRow* row = &state->buffers[row_index];
    int32_t material_version = Material_Version(app, material);
    // Without a live block the block version is 0, which matches a row keyed with block 0.
    int32_t block_version = block > 0 ? PropertyBlock_Version(app, block) : 0;
    // The buffer is reused only when both versions match and the material's version is nonzero; a
    // material version of 0 rewrites the buffer on every call.
    if (row->buffer && material_version != 0 && material_version == row->material_version &&
        block_version == row->block_version)
        return row->buffer;
    // On upload failure the stored versions stay as they were, so the next call tries again.
    if (!row->buffer || !Upload(renderer->device, row->buffer, data, size)) return nullptr;
    row->material_version = material_version;
    row->block_version = block_version;
    return row->buffer;
}

GPUTexture* DefaultTexture(const RenderGPU* gpu, int kind) {
    switch (kind) {
        case SHADER_TEXTURE_BLACK: return gpu->black;
        case SHADER_TEXTURE_GRAY: return gpu->grey;
        case SHADER_TEXTURE_NORMAL: return gpu->flat_normal;
        // Kinds other than black, gray and normal fall back to white.
        default: return gpu->white;
    }
}

// The shader clock as KST_Time = (time, step, sin, cos), written only when
// the time moved since the last write.
void BindGlobals(Renderer* renderer) {
    CustomShaderState* state = &renderer->custom;
    GPUBuffer* globals = renderer->resources.globals;
    double time = renderer->shader_time;
    // Writing only when the time has moved skips mapping the buffer on binds where the time is
    // unchanged.
    if (time != state->globals_time || std::isnan(time) || std::isnan(state->globals_time)) {
        float* p = static_cast<float*>(GPU_MapBuffer(renderer->device, globals));
        if (p) {
            p[0] = float(time);
            p[1] = renderer->shader_delta;
            p[2] = float(std::sin(time));
            p[3] = float(std::cos(time));
            GPU_UnmapBuffer(renderer->device, globals);
            // The time is recorded only after a successful write, so a failed map is retried on
            // the next bind.
            state->globals_time = time;
        }
    }
    // b3 is bound on every call, even when it was not rewritten.
    GPU_SetUniformBuffer(renderer->device, 3, globals);
}

}  // namespace

void CustomBind(App* app, Renderer* renderer, int32_t material, uint32_t block) {
    if (!app || !renderer || !renderer->device) return;
    BlockBindingTable* table = &renderer->bindings;
    BlockBinding* binding = nullptr;
    // A slot index counts only when the flag is set and the index is below binding_count. A
    // flagged index out of range gives no binding, and below it gives no live block either.
    if ((block & CUSTOM_BLOCK_SLOT) && int64_t(block & ~CUSTOM_BLOCK_SLOT) < table->binding_count)
        binding = &table->bindings[block & ~CUSTOM_BLOCK_SLOT];
    // A live block handle, or the block behind a bound slot.
    int32_t live = 0;
    if (binding) live = int32_t(binding->block);
    else if (!(block & CUSTOM_BLOCK_SLOT)) live = int32_t(block);
    // A block whose version reads 0 is treated as absent, so the material's own data is used.
    if (live > 0 && PropertyBlock_Version(app, live) == 0) live = 0;

    uint8_t data[MATERIAL_CONSTANTS_BYTES];
    int32_t size = 0, textures[4] = {}, defaults[4] = {}, texture_count = 0, shader = 0;
    int packed;
    // The data comes from the first source that applies: the slot's snapshot of values, then the
    // live block, then the material's cached shader data.
    if (binding && binding->snapshot_taken) {
        const MaterialValue* values =
            reinterpret_cast<const MaterialValue*>(table->values + size_t(binding->first_value) * PROPERTY_VALUE_BYTES);
        packed = Material_ShaderDataValues(app, material, values, binding->value_count, &shader, data, &size,
                                           textures, defaults, &texture_count);
    } else if (live > 0) {
        // A bound block that has not changed this frame still holds the
        // values its draws were recorded with.
        packed = Material_ShaderDataBlock(app, material, live, &shader, data, &size, textures, defaults,
                                          &texture_count);
    } else {
        const uint8_t* cached = nullptr;
        const int32_t* cached_textures = nullptr;
        const int32_t* cached_defaults = nullptr;
        packed = Material_ShaderData(app, material, &shader, &cached, &size, &cached_textures, &cached_defaults,
                                     &texture_count);
        if (packed) {
            // The cached path clamps to the local buffers, keeping at most
            // MATERIAL_CONSTANTS_BYTES of data and 4 textures.
            if (size > MATERIAL_CONSTANTS_BYTES) size = MATERIAL_CONSTANTS_BYTES;
            if (size > 0) memcpy(data, cached, size_t(size));
            if (texture_count > 4) texture_count = 4;
            for (int i = 0; i < texture_count; i++) {
                textures[i] = cached_textures[i];
                defaults[i] = cached_defaults[i];
            }
        }
    }
    // When packing fails nothing is bound, not even b3.
    if (!packed) return;

    BindGlobals(renderer);
    if (size > 0) {
        // A bound slot always takes a per-frame copy. Otherwise the table row is keyed by the
        // material and live, which is 0 when there is no live block.
        GPUBuffer* buffer = binding ? SlotBuffer(renderer, binding, material, data, size)
                                    : TableBuffer(app, renderer, material, live, data, size);
        // If no buffer can be had, b2 keeps whatever was bound before.
        if (buffer) GPU_SetUniformBuffer(renderer->device, 2, buffer);
    }
    for (int i = 0; i < texture_count && i < 4; i++) {
        // A handle of 0, or one with no GPU texture, binds the default texture of the declared
        // kind.
        GPUTexture* texture = textures[i] ? Texture_GPU(app, uint32_t(textures[i])) : nullptr;
        if (!texture) texture = DefaultTexture(&renderer->resources, defaults[i]);
        GPU_SetTextureWrap(renderer->device, 4 + i, texture);
    }
}

// The index size is the smallest power of two that is at least 64 and at least twice the row
// count, so the table is at most half full. For example, 40 rows want 80 entries, which gives 128.
void MbufTableRebuild(Renderer* renderer) {
    if (!renderer) return;
    CustomShaderState* state = &renderer->custom;
    int64_t wanted = 2 * int64_t(state->buffer_count);
    int32_t size = 64;
    while (size < wanted) size *= 2;
    if (size != state->buffer_index_size) {
        void* grown = realloc(state->buffer_index, size_t(size) * sizeof(int32_t));
        // On allocation failure the old index is kept as it was, and MbufFind returns -1 for any
        // row it lacks.
        if (!grown) return;
        state->buffer_index = static_cast<int32_t*>(grown);
        state->buffer_index_size = size;
    }
    // Every row is reinserted from scratch, so the index matches the row numbers after appends and
    // after compaction.
    memset(state->buffer_index, 0, size_t(size) * sizeof(int32_t));
    uint32_t mask = uint32_t(size - 1);
    for (int32_t row = 0; row < state->buffer_count; row++) {
        uint32_t i = MbufHash(state->buffers[row].material, state->buffers[row].block) & mask;
        while (state->buffer_index[i] != 0) i = (i + 1) & mask;
        state->buffer_index[i] = row + 1;
    }
}

void CustomShaders_ReleaseDead(App* app, Renderer* renderer) {
    if (!app || !renderer) return;
    CustomShaderState* state = &renderer->custom;
    int32_t kept = 0;
    // Rows with no block are always kept. Rows of dead blocks lose their buffer, and the remaining
    // rows are compacted in order.
    for (int32_t i = 0; i < state->buffer_count; i++) {
        MaterialBufferRow row = state->buffers[i];
        if (row.block != 0 && !PropertyBlock_Alive(app, row.block)) {
            GPU_DestroyBuffer(row.buffer);
            continue;
        }
        state->buffers[kept++] = row;
    }
    bool dropped = kept != state->buffer_count;
    state->buffer_count = kept;
    // Compaction shifts row numbers, so the index is rebuilt whenever a row was dropped.
    if (dropped) MbufTableRebuild(renderer);
    // The pool keeps as many copies as the busiest recent frame needed.
    while (state->pool_size > renderer->copy_buffers_peak) GPU_DestroyBuffer(state->pool[--state->pool_size].buffer);
}

// Every pipeline and buffer is destroyed, the arrays are freed and the state is zeroed, leaving
// all counts and pointers at zero.
void CustomShaders_Free(CustomShaderState* state) {
    if (!state) return;
    for (int32_t i = 0; i < state->slot_count; i++) GPU_DestroyPipeline(state->slots[i].pipeline);
    for (int32_t i = 0; i < state->buffer_count; i++) GPU_DestroyBuffer(state->buffers[i].buffer);
    for (int32_t i = 0; i < state->pool_size; i++) GPU_DestroyBuffer(state->pool[i].buffer);
    free(state->slots);
    free(state->buffers);
    free(state->buffer_index);
    free(state->pool);
    memset(state, 0, sizeof *state);
}
