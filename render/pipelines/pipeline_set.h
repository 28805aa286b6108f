#pragma once
// The renderer's built-in GPU objects: the 51-slot pipeline table indexed by a
// view item's draw type, the UI stencil pipelines, the 2D-light, post and GI
// pipelines, the shared quad buffers, constant buffers and default textures.
// CreateGPUResources makes them once at start-up; none is rebuilt while the
// renderer lives. GPUResources_Release frees whatever exists.

#include <cstdint>

#include "gpu/gpu.h"
#include "render/view/render_view.h"

struct Renderer;

enum {
    RENDER_UI_STENCIL_COUNT = 16,
    RENDER_POST_PIPELINE_COUNT = 11,
    RENDER_GI_PIPELINE_COUNT = 12,
    RENDER_POST_BUFFER_COUNT = 3,
    RENDER_GI_BUFFER_COUNT = 2,
};

// Byte sizes of the constant buffers made at start-up.
enum {
    RENDER_VIEW_BYTES = 128,
    RENDER_MATERIAL_BYTES = 32,
    RENDER_LIGHT2D_BYTES = 48,
    RENDER_GLOBALS_BYTES = 16,
    RENDER_POST_PARAMS_BYTES = 16,
    RENDER_COLOR_GRADING_WIDTH = 1024,
    RENDER_COLOR_GRADING_HEIGHT = 32,
};
inline constexpr int32_t render_post_buffer_bytes[RENDER_POST_BUFFER_COUNT] = {128, 320, 128};
inline constexpr int32_t render_gi_buffer_bytes[RENDER_GI_BUFFER_COUNT] = {80, 128};

// Order of the renderer's post pipeline array.
enum PostPipeline {
    POST_COPY = 0, POST_FINAL, POST_PREFILTER, POST_BLUR_H, POST_BLUR_V, POST_UPSAMPLE,
    POST_LUT, POST_PANINI, POST_FXAA, POST_DEPTH, POST_UPSCALE,
};

// Order of the renderer's GI pipeline array (GIPass program indices).
enum GIPipeline {
    GI_SILHOUETTE = 0, GI_EMIT, GI_EMIT_TEXTURE, GI_CIRCLE, GI_SEED, GI_JUMP, GI_DISTANCE,
    GI_CASCADE, GI_PROBE, GI_FINAL, GI_APPLY, GI_TRIANGLE,
};

struct RenderGPU {
    GPUPipeline* table[DRAW_TYPE_COUNT];  // by draw type
    // Index RenderUIStencilIndex(mode, depth off, text).
    GPUPipeline* ui_stencil[RENDER_UI_STENCIL_COUNT];
    GPUPipeline* post[RENDER_POST_PIPELINE_COUNT];
    GPUPipeline* gi[RENDER_GI_PIPELINE_COUNT];

    GPUBuffer* quad_vertices;  // four float2 corners (0,0) (1,0) (1,1) (0,1)
    GPUBuffer* quad_indices;   // 0 1 2 0 2 3, 16-bit
    GPUBuffer* view;           // View, b0 of every built-in program
    GPUBuffer* material;       // Material, b1 of the mesh program
    GPUBuffer* light2d;        // the 2D-light passes' Light2D
    GPUBuffer* post_buffers[RENDER_POST_BUFFER_COUNT];
    GPUBuffer* globals;        // KST_Globals, b3 of custom shaders
    GPUBuffer* post_params;    // b4 of custom post passes
    GPUBuffer* gi_buffers[RENDER_GI_BUFFER_COUNT];

    GPUTexture* flat_normal;    // 1x1 (128, 128, 255, 255)
    GPUTexture* color_grading;  // 1024 x 32 float render texture
    GPUTexture* white;          // 1x1 defaults of custom-shader textures; white is
    GPUTexture* black;          // also the light texture of lit draws without a light
    GPUTexture* grey;
};

// The UI stencil pipeline of a stencil mode 1..4, depth test off or on, UI
// quad or text program.
inline int RenderUIStencilIndex(int mode, int depth_off, int text) {
    return (mode - 1) + 4 * (depth_off ? 1 : 0) + 8 * (text ? 1 : 0);
}
// Stencil preset and hidden colour of UI stencil modes 1..4.
inline constexpr uint8_t ui_stencil_ops[4] = {1, 2, 2, 3};
inline constexpr uint8_t ui_stencil_hidden[4] = {0, 0, 1, 1};
// Stencil preset of a mask interaction 0 (none), 1 (inside), 2 (outside).
inline constexpr uint8_t sil_mask_base[3] = {0, 6, 7};

// The masked variant of a draw type under mask interaction 1 (inside) or 2
// (outside); the draw type itself for interaction 0 or a type without one.
int RenderMaskedType(int draw_type, int mask_interaction);

// Depth modes of CreatePipelineEx.
enum { PIPELINE_DEPTH_OFF = -1, PIPELINE_DEPTH_TEST = 0, PIPELINE_DEPTH_WRITE = 1 };

// A pipeline with vertex entry "VS" and the given states; on failure prints
// "[KST_Render] Shader: <error>" to standard error and returns null.
GPUPipeline* CreatePipelineEx(GPUDevice* device, const char* source, const char* pixel_entry,
                              const GPUVertexAttribute* attributes, int attribute_count, int stride0, int stride1,
                              int blend, int cull, int depth_mode, int wireframe, int stencil_mode,
                              int stencil_compare, int stencil_pass_op, uint8_t read_mask, uint8_t write_mask,
                              int color_write_off);

// 1 when every built-in pipeline, buffer and texture exists. Whatever it made
// stays in the record for GPUResources_Release, also on failure.
int CreateGPUResources(Renderer* renderer);
void GPUResources_Release(RenderGPU* gpu);
