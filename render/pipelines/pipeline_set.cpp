// Start-up of the renderer's GPU objects. The first group of pipelines is
// always attempted whole, so one start shows every broken entry of it; later
// failures stop at once. Whatever was made stays in the record and is freed
// by GPUResources_Release.

#include "render/pipelines/pipeline_set.h"

#include <SDL.h>

#include <cstdio>

#include "render/lighting/gi_programs.h"
#include "render/lighting/light_programs.h"
#include "render/post/post_programs.h"
#include "render/programs/programs.h"
#include "render/renderer.h"

namespace {

// Vertex layouts a pipeline can be built with. LAYOUT_NONE falls to LayoutOf's default of no
// attributes and zero strides; the post and GI gi_program pipelines use it because they draw
// without vertex buffers.
enum Layout : uint8_t { LAYOUT_SPRITE, LAYOUT_TRAIL, LAYOUT_MESH, LAYOUT_TEXT, LAYOUT_NONE };

// Attribute table and strides for one layout. stride0 and stride1 go unchanged into the pipeline
// description's fields of the same names.
struct LayoutInfo {
    const GPUVertexAttribute* attributes;
    int count;
    int stride0;
    int stride1;
};

// Sprite and trail share both strides but differ in attribute tables. Text keeps the quad vertex
// stride but uses the UI instance stride. Any value outside the four named layouts, LAYOUT_NONE
// included, yields null attributes and zero strides.
LayoutInfo LayoutOf(int layout) {
    switch (layout) {
        case LAYOUT_SPRITE: return {sprite_attributes, SPRITE_ATTRIBUTE_COUNT, QUAD_VERTEX_STRIDE, SPRITE_INSTANCE_STRIDE};
        case LAYOUT_TRAIL: return {trail_attributes, TRAIL_ATTRIBUTE_COUNT, QUAD_VERTEX_STRIDE, SPRITE_INSTANCE_STRIDE};
        case LAYOUT_MESH: return {mesh_attributes, MESH_ATTRIBUTE_COUNT, MESH_VERTEX_STRIDE, MESH_INSTANCE_STRIDE};
        case LAYOUT_TEXT: return {text_attributes, TEXT_ATTRIBUTE_COUNT, QUAD_VERTEX_STRIDE, UI_INSTANCE_STRIDE};
        default: return {nullptr, 0, 0, 0};
    }
}

// One pipeline of the built-in table. Defaults of the table: blend alpha, no
// culling, depth test without write, no stencil, colour writes on.
struct SlotRow {
    // Draw type this row fills in gpu->table; RowOf searches the table by it.
    uint8_t slot;
    // Address of the program source pointer, read only when BuildRow dereferences it.
    const char* const* program;
    const char* vertex_entry;
    const char* pixel_entry;
    // A Layout value, turned into attributes and strides by LayoutOf.
    uint8_t layout;
    int8_t blend;
    // Passed straight to the cull state. Only the mirrored mesh rows use 2, and the other mesh
    // rows use 1.
    uint8_t cull;
    // One of the PIPELINE_DEPTH_* values; BuildRow splits it into separate test and write flags.
    int8_t depth_mode;
    uint8_t wireframe;
    // Stencil mode of the base table entry. It is 4 for mask write, 5 for mask clear and 0
    // elsewhere. Masked variants ignore it and pass their own preset 6 or 7.
    uint8_t stencil;
    // Set only on the two mask rows, so those pipelines change the stencil and leave colour
    // untouched.
    uint8_t color_write_off;
};

// Short aliases keep each table row on one line.
constexpr int8_t A = GPU_BLEND_ALPHA, O = GPU_BLEND_NONE, ADD = GPU_BLEND_ADDITIVE, PRE = GPU_BLEND_PREMULTIPLIED,
                 MAX = GPU_BLEND_MAX;
constexpr int8_t TEST = PIPELINE_DEPTH_TEST, WRITE = PIPELINE_DEPTH_WRITE, OFF = PIPELINE_DEPTH_OFF;

// Slots 0 to 34 in the order they are built.
const SlotRow kSlots[] = {
    {DRAW_TYPE_SPRITE, &sprite_program, "VS", "PS", LAYOUT_SPRITE, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_SPRITE_WIRE, &sprite_program, "VS", "PSWire", LAYOUT_SPRITE, A, 0, TEST, 1, 0, 0},
    {DRAW_TYPE_MESH_OPAQUE, &mesh_program, "VS", "PS", LAYOUT_MESH, O, 1, WRITE, 0, 0, 0},
    {DRAW_TYPE_MESH_OPAQUE_MIRRORED, &mesh_program, "VS", "PS", LAYOUT_MESH, O, 2, WRITE, 0, 0, 0},
    {DRAW_TYPE_MESH_TRANSPARENT, &mesh_program, "VS", "PS", LAYOUT_MESH, A, 1, TEST, 0, 0, 0},
    {DRAW_TYPE_MESH_TRANSPARENT_MIRRORED, &mesh_program, "VS", "PS", LAYOUT_MESH, A, 2, TEST, 0, 0, 0},
    {DRAW_TYPE_MESH_WIRE, &mesh_program, "VS", "PSWire", LAYOUT_MESH, A, 0, WRITE, 1, 0, 0},
    {DRAW_TYPE_TEXT, &text_program, "VS", "PS", LAYOUT_TEXT, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_TEXT_WIRE, &text_program, "VS", "PSWire", LAYOUT_TEXT, A, 0, TEST, 1, 0, 0},
    {DRAW_TYPE_SPRITE_NO_DEPTH, &sprite_program, "VS", "PS", LAYOUT_SPRITE, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_TEXT_NO_DEPTH, &text_program, "VS", "PS", LAYOUT_TEXT, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_UI, &ui_quad_program, "VS", "PS", LAYOUT_TEXT, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_UI_NO_DEPTH, &ui_quad_program, "VS", "PS", LAYOUT_TEXT, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_SPRITE_LIT, &sprite_program, "VS", "PSLit", LAYOUT_SPRITE, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_LIGHT_ADDITIVE, &light_program, "VS", "PS", LAYOUT_SPRITE, ADD, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_PREMULTIPLIED, &light_program, "VS", "PS", LAYOUT_SPRITE, PRE, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_FLAT_ADDITIVE, &light_flat_program, "VS", "PS", LAYOUT_SPRITE, ADD, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_FLAT_PREMULTIPLIED, &light_flat_program, "VS", "PS", LAYOUT_SPRITE, PRE, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_ID_ADDITIVE, &light_sprite_program, "VS", "PS", LAYOUT_SPRITE, ADD, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_ID_PREMULTIPLIED, &light_sprite_program, "VS", "PS", LAYOUT_SPRITE, PRE, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_NORMAL_MAP, &normal_map_program, "VS", "PS", LAYOUT_SPRITE, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_SHADOW_EDGE, &shadow_edge_program, "VS", "PS", LAYOUT_SPRITE, MAX, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_FLAT, &light_flat_program, "VSFlat", "PSFlat", LAYOUT_SPRITE, O, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_LIGHT_ID, &light_sprite_program, "VS", "PSId", LAYOUT_SPRITE, O, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_SPRITE_SHADOW, &sprite_shadow_program, "VS", "PS", LAYOUT_SPRITE, MAX, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_CORNERS, &corner_program, "VS", "PS", LAYOUT_TRAIL, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_CORNERS_LIT, &corner_program, "VS", "PSLit", LAYOUT_TRAIL, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_CORNERS_WIRE, &corner_program, "VS", "PSWire", LAYOUT_TRAIL, A, 0, TEST, 1, 0, 0},
    {DRAW_TYPE_CORNERS_NORMALS, &corner_program, "VS", "PSNormal", LAYOUT_TRAIL, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_TRIANGLES, &triangle_program, "VS", "PS", LAYOUT_TRAIL, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_TRIANGLES_LIT, &triangle_program, "VS", "PSLit", LAYOUT_TRAIL, A, 0, TEST, 0, 0, 0},
    {DRAW_TYPE_TRIANGLES_WIRE, &triangle_program, "VS", "PSWire", LAYOUT_TRAIL, A, 0, TEST, 1, 0, 0},
    {DRAW_TYPE_TRIANGLES_NORMALS, &triangle_program, "VS", "PSNormal", LAYOUT_TRAIL, A, 0, OFF, 0, 0, 0},
    {DRAW_TYPE_MASK_WRITE, &sprite_program, "VS", "PSMask", LAYOUT_SPRITE, A, 0, TEST, 0, 4, 1},
    {DRAW_TYPE_MASK_CLEAR, &sprite_program, "VS", "PSMask", LAYOUT_SPRITE, A, 0, TEST, 0, 5, 1},
};
// Pins the row count. A new base draw type needs a row here and a new count.
static_assert(sizeof kSlots / sizeof kSlots[0] == 35, "slots 0 to 34");

// Linear search; null when no row has that slot. BuildMaskedVariants dereferences the result
// directly, so every entry of kMaskedBase must have a row in kSlots.
const SlotRow* RowOf(int slot) {
    for (const SlotRow& row : kSlots)
        if (row.slot == slot) return &row;
    return nullptr;
}

// The masked variants: the plain form's row with a mask-interaction stencil.
// Per group (plain, lit) the members are sprite, corners, triangles, mesh;
// the lit group's mesh member is the front-culled mesh, which has no lit entry.
const uint8_t kMaskedBase[2][4] = {
    {DRAW_TYPE_SPRITE, DRAW_TYPE_CORNERS, DRAW_TYPE_TRIANGLES, DRAW_TYPE_MESH_TRANSPARENT},
    {DRAW_TYPE_SPRITE_LIT, DRAW_TYPE_CORNERS_LIT, DRAW_TYPE_TRIANGLES_LIT, DRAW_TYPE_MESH_TRANSPARENT_MIRRORED},
};

void PrintShaderError(const char* error) { fprintf(stderr, "[KST_Render] Shader: %s\n", error); }

// Starts from a zeroed description, so fields not named here stay zero. The error buffer is
// emptied first, so if GPU_CreatePipeline writes no message the caller prints an empty string
// rather than stale stack bytes.
GPUPipeline* Build(GPUDevice* device, const char* source, const char* vertex_entry, const char* pixel_entry,
                   const LayoutInfo& layout, int blend, int cull, int depth_test, int depth_write, int wireframe,
                   int stencil_mode, int compare, int pass_op, uint8_t read_mask, uint8_t write_mask,
                   int color_write_off, char* error, int error_size) {
    GPUPipelineDesc desc = {};
    desc.source = source;
    desc.vertex_entry = vertex_entry;
    desc.pixel_entry = pixel_entry;
    desc.attributes = layout.attributes;
    desc.attribute_count = layout.count;
    desc.stride0 = layout.stride0;
    desc.stride1 = layout.stride1;
    desc.blend = blend;
    desc.cull = cull;
    desc.depth_test = depth_test;
    desc.depth_write = depth_write;
    desc.wireframe = wireframe;
    desc.stencil_mode = stencil_mode;
    desc.stencil_compare = compare;
    desc.stencil_pass_op = pass_op;
    desc.stencil_read_mask = read_mask;
    desc.stencil_write_mask = write_mask;
    desc.color_write_off = color_write_off;
    error[0] = '\0';
    return GPU_CreatePipeline(device, &desc, error, error_size);
}

// Depth mapping: OFF (-1) gives test 0 and write 0, TEST (0) gives test 1 and write 0, WRITE (1)
// gives test 1 and write 1. The stencil compare, pass op and both masks are always 0. Only the
// stencil mode varies by caller.
GPUPipeline* BuildRow(GPUDevice* device, const SlotRow& row, int stencil_mode) {
    char error[1024];
    LayoutInfo layout = LayoutOf(row.layout);
    int depth_test = row.depth_mode == PIPELINE_DEPTH_OFF ? 0 : 1;
    int depth_write = row.depth_mode == PIPELINE_DEPTH_WRITE ? 1 : 0;
    GPUPipeline* pipeline = Build(device, *row.program, row.vertex_entry, row.pixel_entry, layout, row.blend, row.cull,
                                  depth_test, depth_write, row.wireframe, stencil_mode, 0, 0, 0, 0,
                                  row.color_write_off, error, sizeof error);
    if (!pipeline) PrintShaderError(error);
    return pipeline;
}

// The 16 masked variants; 0 when a member that fails the start is missing.
int BuildMaskedVariants(GPUDevice* device, RenderGPU* gpu) {
    // 2 groups × 2 presets × 4 members make 16 pipelines. Presets 6 and 7 match sil_mask_base[1]
    // and [2], and preset − 5 gives mask interaction 1 or 2. For example, group 1, preset 7,
    // member 2 takes base DRAW_TYPE_TRIANGLES_LIT and fills slot
    // DRAW_TYPE_TRIANGLES_LIT_INSIDE_MASK + 1.
    for (int group = 0; group < 2; group++) {
        for (int preset = 6; preset <= 7; preset++) {
            int failed_late = 0;
            for (int member = 0; member < 4; member++) {
                int base = kMaskedBase[group][member];
                int slot = RenderMaskedType(base, preset - 5);
                // Uses the base row's program, entries, layout, blend, cull and depth, replacing
                // only the stencil mode with the preset.
                gpu->table[slot] = BuildRow(device, *RowOf(base), preset);
                if (gpu->table[slot]) continue;
                // Sprite and corners failures wait for the triangle and mesh
                // members of the same preset, so their messages show too.
                if (member >= 2) return 0;
                // Remembered instead of returned so the loop still tries the triangle and mesh
                // members.
                failed_late = 1;
            }
            // Returning here skips the remaining presets and groups, whose table entries are left
            // as they were.
            if (failed_late) return 0;
        }
    }
    return 1;
}

// Builds 2 programs × 2 depth states × 4 modes = 16 pipelines, one per ui_stencil entry. For
// example, mode 3 with depth off on the text program lands at index 2 + 4 + 8 = 14 and uses
// stencil preset ui_stencil_ops[2] = 2 with colour writes off from ui_stencil_hidden[2] = 1. Depth
// is never written. The first failure stops the whole build.
int BuildUIStencil(GPUDevice* device, RenderGPU* gpu) {
    for (int text = 0; text < 2; text++) {
        for (int depth_off = 0; depth_off < 2; depth_off++) {
            for (int mode = 1; mode <= 4; mode++) {
                char error[1024];
                GPUPipeline* pipeline =
                    Build(device, text ? text_program : ui_quad_program, "VS", "PS", LayoutOf(LAYOUT_TEXT),
                          GPU_BLEND_ALPHA, 0, depth_off ? 0 : 1, 0, 0, ui_stencil_ops[mode - 1], 0, 0, 0, 0,
                          ui_stencil_hidden[mode - 1], error, sizeof error);
                gpu->ui_stencil[RenderUIStencilIndex(mode, depth_off, text)] = pipeline;
                if (!pipeline) {
                    PrintShaderError(error);
                    return 0;
                }
            }
        }
    }
    return 1;
}

// Ordered like PostPipeline: index i picks both the pixel entry and the gpu->post slot.
const char* const kPostEntries[RENDER_POST_PIPELINE_COUNT] = {
    "PSCopy", "PSFinal", "PSPrefilter", "PSBlurH", "PSBlurV", "PSUpsample",
    "PSLut",  "PSPanini", "PSFxaa",     "PSDepth", "PSUpscale",
};

// Full-screen passes test depth with the value -1, which means less-equal.
constexpr int kFullScreenDepthTest = -1;

// Every post pipeline has no vertex layout and no blending. Only POST_DEPTH differs: it passes
// depth test 2, writes depth and turns colour writes off, so it outputs depth alone. The others
// test with kFullScreenDepthTest and never write depth. The first failure stops the loop.
int BuildPost(GPUDevice* device, RenderGPU* gpu) {
    for (int i = 0; i < RENDER_POST_PIPELINE_COUNT; i++) {
        char error[512];
        int depth = i == POST_DEPTH;
        gpu->post[i] = Build(device, post_program, "VS", kPostEntries[i], LayoutOf(LAYOUT_NONE), GPU_BLEND_NONE, 0,
                             depth ? 2 : kFullScreenDepthTest, depth, 0, 0, 0, 0, 0, 0, depth, error, sizeof error);
        if (!gpu->post[i]) {
            SDL_Log("[KST_Render] post-processing shader (%s): %s", kPostEntries[i], error);
            return 0;
        }
    }
    return 1;
}

// Ordered like GIPipeline, so an entry's index is also its gpu->gi slot.
const char* const kGIEntries[RENDER_GI_PIPELINE_COUNT] = {
    "PSSil", "PSEmit", "PSEmitTex", "PSCircle", "PSSeed", "PSJump",
    "PSDist", "PSCascade", "PSProbe", "PSFinal", "PSApply", "PSTri",
};

// Three phases. The scene passes (silhouette to circle) use the sprite layout with depth off; a
// failure is printed but the loop continues. The triangle pass uses its own vertex entry, and the
// seed-to-apply passes have no vertex layout. In those last two phases a failure returns at once.
// Only GI_APPLY blends, additively.
int BuildGI(GPUDevice* device, RenderGPU* gpu) {
    char error[1024];
    for (int i = GI_SILHOUETTE; i <= GI_CIRCLE; i++) {
        gpu->gi[i] = Build(device, gi_scene_program, "VS", kGIEntries[i], LayoutOf(LAYOUT_SPRITE), GPU_BLEND_NONE, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, error, sizeof error);
        if (!gpu->gi[i]) PrintShaderError(error);
    }
    gpu->gi[GI_TRIANGLE] = Build(device, gi_scene_program, "VSTri", kGIEntries[GI_TRIANGLE], LayoutOf(LAYOUT_SPRITE),
                                 GPU_BLEND_NONE, 0, kFullScreenDepthTest, 0, 0, 0, 0, 0, 0, 0, 0, error,
                                 sizeof error);
    if (!gpu->gi[GI_TRIANGLE]) {
        fprintf(stderr, "[KST_Render] GI: %s\n", error);
        return 0;
    }
    for (int i = GI_SEED; i <= GI_APPLY; i++) {
        gpu->gi[i] = Build(device, gi_program, "VS", kGIEntries[i], LayoutOf(LAYOUT_NONE),
                           i == GI_APPLY ? GPU_BLEND_ADDITIVE : GPU_BLEND_NONE, 0, kFullScreenDepthTest, 0, 0, 0, 0, 0,
                           0, 0, 0, error, sizeof error);
        if (!gpu->gi[i]) {
            fprintf(stderr, "[KST_Render] GI (%s): %s\n", kGIEntries[i], error);
            return 0;
        }
    }
    // Catches failures from the first phase, which did not return. GI_TRIANGLE lies past GI_APPLY
    // and was already checked on its own.
    for (int i = GI_SILHOUETTE; i <= GI_APPLY; i++)
        if (!gpu->gi[i]) return 0;
    return 1;
}

// A 1×1 RGBA texture with linear filtering, used for the default textures.
GPUTexture* Pixel(GPUDevice* device, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t rgba[4] = {r, g, b, a};
    return GPU_CreateTexture(device, 1, 1, rgba, GPU_FILTER_LINEAR);
}

// An uninitialised uniform buffer of the given size.
GPUBuffer* Constants(GPUDevice* device, int bytes) {
    return GPU_CreateBuffer(device, GPU_BUFFER_UNIFORM, bytes, nullptr, 1);
}

}  // namespace

// Interaction 1 maps to the type's _INSIDE_MASK slot and 2 to the slot right after it, so each
// outside variant must follow its inside one in the draw-type numbering. For example,
// (DRAW_TYPE_SPRITE, 2) gives DRAW_TYPE_SPRITE_INSIDE_MASK + 1. Other interactions, and the types
// without a case below, come back unchanged.
int RenderMaskedType(int draw_type, int mask_interaction) {
    if (mask_interaction != 1 && mask_interaction != 2) return draw_type;
    int inside;
    switch (draw_type) {
        case DRAW_TYPE_SPRITE: inside = DRAW_TYPE_SPRITE_INSIDE_MASK; break;
        case DRAW_TYPE_SPRITE_LIT: inside = DRAW_TYPE_SPRITE_LIT_INSIDE_MASK; break;
        case DRAW_TYPE_CORNERS: inside = DRAW_TYPE_CORNERS_INSIDE_MASK; break;
        case DRAW_TYPE_CORNERS_LIT: inside = DRAW_TYPE_CORNERS_LIT_INSIDE_MASK; break;
        case DRAW_TYPE_MESH_TRANSPARENT: inside = DRAW_TYPE_MESH_TRANSPARENT_INSIDE_MASK; break;
        case DRAW_TYPE_MESH_TRANSPARENT_MIRRORED: inside = DRAW_TYPE_MESH_TRANSPARENT_MIRRORED_INSIDE_MASK; break;
        case DRAW_TYPE_TRIANGLES: inside = DRAW_TYPE_TRIANGLES_INSIDE_MASK; break;
        case DRAW_TYPE_TRIANGLES_LIT: inside = DRAW_TYPE_TRIANGLES_LIT_INSIDE_MASK; break;
        default: return draw_type;
    }
    return inside + (mask_interaction - 1);
}

// Uses the same depth-mode split as BuildRow, with the caller's attributes and strides wrapped in
// a temporary LayoutInfo.
GPUPipeline* CreatePipelineEx(GPUDevice* device, const char* source, const char* pixel_entry,
                              const GPUVertexAttribute* attributes, int attribute_count, int stride0, int stride1,
                              int blend, int cull, int depth_mode, int wireframe, int stencil_mode,
                              int stencil_compare, int stencil_pass_op, uint8_t read_mask, uint8_t write_mask,
                              int color_write_off) {
    char error[1024];
    int depth_test = depth_mode == PIPELINE_DEPTH_OFF ? 0 : 1;
    int depth_write = depth_mode == PIPELINE_DEPTH_WRITE ? 1 : 0;
    GPUPipeline* pipeline =
        Build(device, source, "VS", pixel_entry, {attributes, attribute_count, stride0, stride1}, blend, cull,
              depth_test, depth_write, wireframe, stencil_mode, stencil_compare, stencil_pass_op, read_mask,
              write_mask, color_write_off, error, sizeof error);
    if (!pipeline) PrintShaderError(error);
    return pipeline;
}

int CreateGPUResources(Renderer* renderer) {
    if (!renderer || !renderer->device) return 0;
    GPUDevice* device = renderer->device;
    RenderGPU* gpu = &renderer->resources;

    // Fills each base slot with its own row stencil (0, 4 or 5), one row per draw type listed in
    // kSlots.
    for (const SlotRow& row : kSlots) gpu->table[row.slot] = BuildRow(device, row, row.stencil);
    if (!BuildMaskedVariants(device, gpu)) return 0;
    if (!BuildUIStencil(device, gpu)) return 0;
    // Checked only after the masked and UI stencil builds, so a broken base row does not stop
    // those from being attempted and reported.
    for (const SlotRow& row : kSlots)
        if (!gpu->table[row.slot]) return 0;

    // Four unit-square corners drawn as two triangles, 0-1-2 and 0-2-3.
    static const float kCorners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    gpu->quad_vertices = GPU_CreateBuffer(device, GPU_BUFFER_VERTEX, sizeof kCorners, kCorners, 0);
    gpu->quad_indices = GPU_CreateBuffer(device, GPU_BUFFER_INDEX16, sizeof kIndices, kIndices, 0);
    gpu->view = Constants(device, RENDER_VIEW_BYTES);
    gpu->material = Constants(device, RENDER_MATERIAL_BYTES);
    gpu->light2d = Constants(device, RENDER_LIGHT2D_BYTES);
    gpu->flat_normal = Pixel(device, 128, 128, 255, 255);
    // Checked as a group, so a single failure still leaves the others created;
    // GPUResources_Release frees them.
    if (!gpu->quad_vertices || !gpu->quad_indices || !gpu->view || !gpu->material || !gpu->light2d ||
        !gpu->flat_normal)
        return 0;

    if (!BuildPost(device, gpu)) return 0;
    // Sizes come from render_post_buffer_bytes: 128, 320 and 128 bytes.
    for (int i = 0; i < RENDER_POST_BUFFER_COUNT; i++) gpu->post_buffers[i] = Constants(device, render_post_buffer_bytes[i]);
    // Passes 1 and 0 in the positions Ensure uses for hdr and depth.
    gpu->color_grading =
        GPU_CreateRenderTextureEx(device, RENDER_COLOR_GRADING_WIDTH, RENDER_COLOR_GRADING_HEIGHT, 1, 0);
    for (GPUBuffer* buffer : gpu->post_buffers)
        if (!buffer) return 0;
    if (!gpu->color_grading) return 0;

    // Each default texture is checked as soon as it is made, so a failure leaves the later ones
    // unmade.
    if (!(gpu->white = Pixel(device, 255, 255, 255, 255))) return 0;
    if (!(gpu->black = Pixel(device, 0, 0, 0, 0))) return 0;
    if (!(gpu->grey = Pixel(device, 128, 128, 128, 255))) return 0;

    gpu->globals = Constants(device, RENDER_GLOBALS_BYTES);
    gpu->post_params = Constants(device, RENDER_POST_PARAMS_BYTES);
    // Set before the buffer check, so it happens even when that check fails.
    renderer->custom.globals_time = -1.0;
    if (!gpu->globals || !gpu->post_params) return 0;

    if (!BuildGI(device, gpu)) return 0;
    // GI constant buffers of 80 and 128 bytes, from render_gi_buffer_bytes.
    for (int i = 0; i < RENDER_GI_BUFFER_COUNT; i++) gpu->gi_buffers[i] = Constants(device, render_gi_buffer_bytes[i]);
    for (GPUBuffer* buffer : gpu->gi_buffers)
        if (!buffer) return 0;
    return 1;
}

void GPUResources_Release(RenderGPU* gpu) {
    if (!gpu) return;
    // Visits every slot of each array whether or not it was built.
    for (GPUPipeline*& p : gpu->table) GPU_DestroyPipeline(p);
    for (GPUPipeline*& p : gpu->ui_stencil) GPU_DestroyPipeline(p);
    for (GPUPipeline*& p : gpu->post) GPU_DestroyPipeline(p);
    for (GPUPipeline*& p : gpu->gi) GPU_DestroyPipeline(p);
    // Lists the post and GI buffers by index, so a change to RENDER_POST_BUFFER_COUNT or
    // RENDER_GI_BUFFER_COUNT needs this list changed too. The record is zeroed afterwards, so a
    // second call finds only nulls.
    GPUBuffer* buffers[] = {gpu->quad_vertices, gpu->quad_indices, gpu->view,           gpu->material,
                            gpu->light2d,       gpu->post_buffers[0], gpu->post_buffers[1], gpu->post_buffers[2],
                            gpu->globals,       gpu->post_params,  gpu->gi_buffers[0],  gpu->gi_buffers[1]};
    for (GPUBuffer* b : buffers) GPU_DestroyBuffer(b);
    GPUTexture* textures[] = {gpu->flat_normal, gpu->color_grading, gpu->white, gpu->black, gpu->grey};
    for (GPUTexture* t : textures) GPU_DestroyTexture(t);
    *gpu = RenderGPU{};
}
