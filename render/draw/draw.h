#pragma once
// Drawing a prepared view on the GPU: instance writing, batching and draw
// submission, and the direct view pass that runs every per-view stage into
// the view's own target.

#include <cstdint>

#include "render/view/render_view.h"

struct App;
struct Renderer;
struct RenderStats;
struct GPUPipeline;

// The 128-byte View constant buffer, b0 of every built-in program.
struct ViewConstants {
    float viewproj[16];  // projection x view, column-major (read as row_major)
    float wire_color[4];
    float light_dir[4];    // towards the directional light, w 0
    float light_color[4];  // colour times intensity, w 1
    float screen[4];       // viewport x, y, 1 / width, 1 / height
};
static_assert(sizeof(ViewConstants) == 128, "View is a 128-byte constant buffer");

// Draws the view into its target: prepare, write instances, clear, View
// constants, 2D GI and lights when the view has lights, batches, silhouette
// clean-up. The caller guarantees a renderer with a device and a target with
// a colour view.
void DrawViewDirect(App* app, const RenderView* view, RenderStats* stats);

// Writes the instance rows of `count` sorted items into the renderer's
// instance buffer and records each item's byte offset. 0: nothing may be drawn.
int WriteInstances(App* app, Renderer* renderer, const SortPair* pairs, int32_t count);

// Draws the sorted items into the pass the caller began.
void DrawBatches(App* app, Renderer* renderer, const SortPair* pairs, int32_t count, int wireframe,
                 RenderStats* stats);
// One past the last item that may join the batch starting at `start`.
int32_t BatchEnd(Renderer* renderer, const SortPair* pairs, int32_t count, int32_t start);

// Geometry of SilMake.
enum { SIL_GEOMETRY_AFFINE = 0, SIL_GEOMETRY_CORNERS = 1, SIL_GEOMETRY_TRIANGLES = 2, SIL_GEOMETRY_MESH = 3 };
// Stencil schemes of SilMake.
enum { SIL_SCHEME_MASKED = 1, SIL_SCHEME_MARK = 2, SIL_SCHEME_DRAW = 3 };
// Builds one silhouette pipeline into *slot (null on failure).
GPUPipeline* SilMake(Renderer* renderer, GPUPipeline** slot, int geometry, const char* pixel_entry, int cull_base,
                     int mask_preset, int scheme);

// One batch of a view as Render_DebugBatches reports it.
struct RenderBatchInfo {
    int32_t key_class;
    int32_t is_mesh;
    int32_t is_text;
    int32_t front_culled;
    int32_t texture;
    int32_t mesh;
    int32_t material;
    int32_t custom;
    int32_t block;
    int32_t block_from_slot;
    int32_t instances;
    int32_t sorting_layer;
    int32_t order_in_layer;
    int32_t lit;
    int32_t light_slot;
    int32_t corners;
    int32_t triangles;
    int32_t occlusion;
    int32_t silhouette_mode;
    int32_t mask_write;  // 1 write, -1 clear
};
// The number of batches the view would draw; the first `record_count`
// batches are described in `records`.
int Render_DebugBatches(App* app, const RenderView* view, RenderBatchInfo* records, int32_t record_count);
