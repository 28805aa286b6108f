#pragma once
// Custom-shader pipelines and material binding: items whose material names a
// shader asset draw with a pipeline built from the shader's generated HLSL,
// cached per shader, state key and shader version. CustomBind binds what the
// generated program reads beyond the built-in buffers: KST_Globals (b3), the
// material constant buffer (b2) and the shader's textures (t4..t7).

#include <cstdint>

struct App;
struct Renderer;
struct ViewItem;
struct GPUPipeline;
struct GPUBuffer;

struct CustomPipelineSlot {
    int32_t shader;
    int32_t version;  // Shader_Version the pipeline was built for
    int32_t key;      // variant key: CUSTOM_KEY_* fields
    GPUPipeline* pipeline;  // null until built, or when the build failed
};

// Variant key fields.
enum {
    CUSTOM_KEY_VARIANT_MASK = 0x7,  // bits 0-2: geometry variant
    CUSTOM_KEY_PASS_SHIFT = 3,      // bits 3-4
    CUSTOM_KEY_LIT = 1 << 5,
    CUSTOM_KEY_MASK_SHIFT = 6,      // bits 6-7: mask interaction
    CUSTOM_KEY_FRONT_CULLED = 1 << 8,
    CUSTOM_KEY_NO_DEPTH = 1 << 9,
    CUSTOM_KEY_STENCIL_SHIFT = 10,  // bits 10-12: stencil mode
    CUSTOM_KEY_SCHEME_SHIFT = 13,   // bits 13-14: silhouette stencil scheme
    // Opaque mesh types write depth; without this bit an opaque and a
    // transparent mesh of one shader would share one pipeline.
    CUSTOM_KEY_DEPTH_WRITE = 1 << 15,
};

// Passes of CustomPipeline.
enum { CUSTOM_PASS_NORMAL = 0, CUSTOM_PASS_WIRE = 1, CUSTOM_PASS_NORMAL_MAP = 2, CUSTOM_PASS_SILHOUETTE = 3 };

// One (material, property block) constant buffer, rewritten when either
// version changes.
struct MaterialBufferRow {
    int32_t material;
    int32_t block;
    int32_t material_version;
    int32_t block_version;
    GPUBuffer* buffer;  // 512 bytes, dynamic
};

// A per-frame copy buffer of a bound property-block slot.
struct CopyBufferEntry {
    GPUBuffer* buffer;  // 512 bytes, dynamic
    int32_t material;
    int32_t next;  // next entry of the same slot's chain, -1 none
};

// The renderer's custom-shader state. The pool's in-use count and peak are
// the renderer's copy_buffers_in_use and copy_buffers_peak.
struct CustomShaderState {
    CustomPipelineSlot* slots;
    int32_t slot_count;
    int32_t slot_capacity;

    MaterialBufferRow* buffers;
    int32_t buffer_count;
    int32_t buffer_capacity;
    int32_t* buffer_index;  // open addressing: 0 empty, else row + 1
    int32_t buffer_index_size;

    CopyBufferEntry* pool;
    int32_t pool_size;
    int32_t pool_capacity;

    double globals_time;  // shader time last written to KST_Globals, -1 at start
};

enum : uint32_t { CUSTOM_BLOCK_SLOT = 0x80000000u };  // block argument names a bound slot

// The cache row of a shader and key, appended when missing; *rebuild is set
// when the caller must build the row's pipeline. Null only when the cache
// cannot grow.
CustomPipelineSlot* CustomSlot(Renderer* renderer, int32_t shader, int32_t key, int32_t version, int* rebuild);
// The custom pipeline of a view item in a pass, or null to draw it built-in.
GPUPipeline* CustomPipeline(App* app, Renderer* renderer, const ViewItem* item, int pass);
// Binds b3, b2 and t4..t7 for the material; block is 0, a property block
// handle, or a bound slot index with CUSTOM_BLOCK_SLOT set.
void CustomBind(App* app, Renderer* renderer, int32_t material, uint32_t block);
void MbufTableRebuild(Renderer* renderer);
// Render_EndFrame's periodic release: buffers of dead property blocks and the
// copy-buffer pool beyond the recorded peak.
void CustomShaders_ReleaseDead(App* app, Renderer* renderer);
void CustomShaders_Free(CustomShaderState* state);
