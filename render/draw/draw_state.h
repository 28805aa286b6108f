#pragma once
// The renderer's state for drawing views: the instance buffer and its chunk
// table, the silhouette pipelines made on demand, the silhouette colour
// buffer, and the silhouette clean-up pipeline.

#include <cstdint>

struct GPUBuffer;
struct GPUPipeline;
struct Renderer;

struct DrawState {
    GPUBuffer* instances;  // dynamic vertex buffer of the current view's rows; grows, never shrinks
    // Per chunk of 1024 sorted items: its byte size, then its start offset.
    // 64-bit, so a view whose rows pass 4 GiB is refused instead of wrapping.
    int64_t* chunk_sizes;
    int32_t chunk_capacity;

    // Silhouette pipelines, empty until first needed.
    GPUPipeline* sil_mark[2][2][3];    // geometry (affine, triangles) x entry (PS, PSLit) x mask interaction 0-2
    GPUPipeline* sil_draw[2][3];       // geometry (affine, triangles) x mask interaction 0-2
    GPUPipeline* sil_masked[3][2][2];  // geometry (affine, corners, triangles) x entry x mask interaction 1-2
    GPUPipeline* sil_mesh[2][2];       // culled faces (back, front) x mask interaction 1-2
    GPUPipeline* sil_mask_write[2];    // mask write, mask clear
    GPUPipeline* sil_ui[16];           // by RenderUIStencilIndex
    uint8_t sil_failed;                // a silhouette pipeline could not be made: no more attempts

    GPUBuffer* sil_color;  // 16-byte Sil constant buffer
    float sil_color_written[4];
    uint8_t sil_color_valid;

    GPUPipeline* sil_clear;  // resets stencil bit 0x80 after a view with silhouettes
    uint8_t sil_clear_failed;
};

// Releases every GPU object and array of the state.
void DrawState_Free(DrawState* state);
