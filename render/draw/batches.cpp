// Batching and draw submission: consecutive sorted items that can share a
// pipeline, bindings and one instanced draw form a batch. Each batch picks a
// built-in, masked, UI stencil, silhouette or custom pipeline, sets its
// stencil reference and draws its rows straight from the instance buffer.

#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/assets/mesh.h"
#include "render/draw/draw.h"
#include "render/materials/material.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/pipelines/pipeline_set.h"
#include "render/programs/programs.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "render/shaders/shader_language.h"
#include "render/view/view.h"

namespace {

// GPU layer stencil compare and pass-operation values.
enum { CMP_ALWAYS = 0, CMP_EQUAL = 2, CMP_LESS_EQUAL = 5, CMP_GREATER = 6 };
enum { OP_ZERO = 1, OP_REPLACE = 2 };
// Stencil presets passed to CreatePipelineEx. 4 and 5 match the mask write and clear pipelines,
// which also turn colour output off.
enum { STENCIL_CUSTOM = 8, STENCIL_MASK_WRITE = 4, STENCIL_MASK_CLEAR = 5 };
// UI stencil mode 4 is the one WireframeBatch skips.
enum { UI_STENCIL_POP = 4 };

int IsLit(uint8_t type) {
    return type == DRAW_TYPE_SPRITE_LIT || type == DRAW_TYPE_CORNERS_LIT || type == DRAW_TYPE_TRIANGLES_LIT;
}
int IsOccluding(uint8_t type) {
    return type == DRAW_TYPE_SPRITE || type == DRAW_TYPE_SPRITE_LIT || type == DRAW_TYPE_TRIANGLES ||
           type == DRAW_TYPE_TRIANGLES_LIT;
}
int IsCorners(uint8_t type) { return type == DRAW_TYPE_CORNERS || type == DRAW_TYPE_CORNERS_LIT; }
int IsTriangles(uint8_t type) { return type == DRAW_TYPE_TRIANGLES || type == DRAW_TYPE_TRIANGLES_LIT; }
int IsQuadKind(uint8_t kind) {
    return kind == DRAW_ENTRY_SPRITES || kind == DRAW_ENTRY_TEXT || kind == DRAW_ENTRY_UI_QUADS;
}
int IsScreenKind(uint8_t kind) { return kind == DRAW_ENTRY_TEXT || kind == DRAW_ENTRY_UI_QUADS; }
// Occlusion values of 2 and above form one class for batching.
int OcclusionClass(uint8_t occlusion) { return occlusion >= 2 ? 2 : occlusion; }
// Bytes per instance row: 80 for sprites, 64 for meshes and 160 for text, UI and any other kind.
int32_t Stride(uint8_t kind) {
    return kind == DRAW_ENTRY_SPRITES ? 80 : kind == DRAW_ENTRY_MESH ? 64 : 160;
}
// Interaction values above 2 are treated as 0, no masking.
int MaskIndex(uint8_t interaction) { return interaction <= 2 ? interaction : 0; }

// Compares a candidate only with the batch's first item. Kind and type must match. With
// silhouettes active, the occlusion class, silhouette mode and (for mode 1) the colour must match
// as well.
int Joins(const Renderer* r, const ViewItem& f, const SilhouetteSlot& fs, const ViewItem& it,
          const SilhouetteSlot& is) {
    if (it.kind != f.kind || it.type != f.type) return 0;
    if (r->silhouettes_active) {
        if (OcclusionClass(it.occlusion) != OcclusionClass(f.occlusion)) return 0;
        if (it.silhouette_mode != f.silhouette_mode) return 0;
        if (f.silhouette_mode == 1 && memcmp(fs.color, is.color, sizeof fs.color) != 0) return 0;
    }
    // Screen items also need the same stencil mode and reference, since one reference is set per
    // batch.
    if (IsScreenKind(f.kind))
        return it.texture == f.texture && it.stencil_mode == f.stencil_mode && it.stencil_ref == f.stencil_ref &&
               it.material == f.material && it.block == f.block;
    // Lit sprites need the same light slot because DrawQuads binds one light texture per batch.
    if (f.kind == DRAW_ENTRY_SPRITES)
        return it.texture == f.texture && it.mask_interaction == f.mask_interaction &&
               it.own_texture == f.own_texture && it.material == f.material && it.block == f.block &&
               (!IsLit(f.type) || it.light_slot == f.light_slot);
    return it.material == f.material && it.block == f.block && it.mesh == f.mesh &&
           it.mask_interaction == f.mask_interaction;
}

// Instances of a batch: its rows run from the first item's offset to the end
// of the last item's rows.
uint32_t BatchInstances(const Renderer* r, const SortPair* pairs, int32_t start, int32_t end) {
    const ViewState& v = r->view;
    const ViewItem& f = v.items[pairs[start].index];
    const ViewItem& last = v.items[pairs[end - 1].index];
    uint32_t span = v.instance_offsets[end - 1] - v.instance_offsets[start];
    return uint32_t(last.count) + span / uint32_t(Stride(f.kind));
}

// Setting sil_failed stops every later silhouette pipeline from being built.
void SilFailed(Renderer* r, const char* what) {
    r->draw.sil_failed = 1;
    SDL_Log("[KST_Render] siluet pipeline'ı kurulamadı (%s): siluetler kapandı", what);
}

// A silhouette pipeline made with CreatePipelineEx on first need.
GPUPipeline* SilFixed(Renderer* r, GPUPipeline** slot, const char* what, const char* source, const char* entry,
                      const GPUVertexAttribute* attributes, int attribute_count, int stride0, int stride1, int cull,
                      int depth_mode, int preset, int color_off) {
    // Each slot is built once. After any failure the null result is returned without retrying.
    if (*slot) return *slot;
    if (r->draw.sil_failed) return nullptr;
    *slot = CreatePipelineEx(r->device, source, entry, attributes, attribute_count, stride0, stride1,
                             GPU_BLEND_ALPHA, cull, depth_mode, 0, preset, 0, 0, 127, 127, color_off);
    if (!*slot) SilFailed(r, what);
    return *slot;
}

// Geometry2 indexes the affine and triangle caches. Geometry3 also separates corners and is passed
// to SilMake as its geometry.
int Geometry2(uint8_t type) { return IsTriangles(type) ? 1 : 0; }
int Geometry3(uint8_t type) { return IsCorners(type) ? 1 : IsTriangles(type) ? 2 : 0; }

// The checks run in order and the first match wins: silhouette draw, occluder mark, mask write or
// clear, masked transparent mesh, UI stencil, masked sprite, then the plain table entry.
GPUPipeline* SilhouettePipeline(Renderer* r, const ViewItem& f) {
    DrawState& d = r->draw;
    int mask = MaskIndex(f.mask_interaction);
    const char* entry = IsLit(f.type) ? "PSLit" : "PS";
    if (f.silhouette_mode != 0) {
        GPUPipeline** slot = &d.sil_draw[Geometry2(f.type)][mask];
        if (*slot || d.sil_failed) return *slot;
        return SilMake(r, slot, Geometry2(f.type) ? SIL_GEOMETRY_TRIANGLES : SIL_GEOMETRY_AFFINE, "PSSil", 0,
                       sil_mask_base[mask], SIL_SCHEME_DRAW);
    }
    // Occluding sprites with non-zero occlusion mark the stencil that later silhouette draws test.
    if (f.kind == DRAW_ENTRY_SPRITES && IsOccluding(f.type) && f.occlusion != 0) {
        GPUPipeline** slot = &d.sil_mark[Geometry2(f.type)][IsLit(f.type)][mask];
        if (*slot || d.sil_failed) return *slot;
        return SilMake(r, slot, Geometry2(f.type) ? SIL_GEOMETRY_TRIANGLES : SIL_GEOMETRY_AFFINE, entry, 0,
                       sil_mask_base[mask], SIL_SCHEME_MARK);
    }
    if (f.type == DRAW_TYPE_MASK_WRITE || f.type == DRAW_TYPE_MASK_CLEAR) {
        int clear = f.type == DRAW_TYPE_MASK_CLEAR;
        return SilFixed(r, &d.sil_mask_write[clear], "PSMask", sprite_program, "PSMask", sprite_attributes,
                        SPRITE_ATTRIBUTE_COUNT, QUAD_VERTEX_STRIDE, SPRITE_INSTANCE_STRIDE, 0, PIPELINE_DEPTH_TEST,
                        clear ? STENCIL_MASK_CLEAR : STENCIL_MASK_WRITE, 1);
    }
    if (f.kind == DRAW_ENTRY_MESH && mask != 0 &&
        (f.type == DRAW_TYPE_MESH_TRANSPARENT || f.type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED)) {
        int front = f.type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED;
        return SilFixed(r, &d.sil_mesh[front][mask - 1], "PS", mesh_program, "PS", mesh_attributes,
                        MESH_ATTRIBUTE_COUNT, MESH_VERTEX_STRIDE, MESH_INSTANCE_STRIDE, front ? 2 : 1,
                        PIPELINE_DEPTH_TEST, sil_mask_base[mask], 0);
    }
    // UI stencil modes 1–4 index the ops and hidden tables at mode − 1.
    if (IsScreenKind(f.kind) && f.stencil_mode >= 1 && f.stencil_mode <= 4) {
        int no_depth = f.type == DRAW_TYPE_TEXT_NO_DEPTH || f.type == DRAW_TYPE_UI_NO_DEPTH;
        int text = f.kind == DRAW_ENTRY_TEXT;
        GPUPipeline** slot = &d.sil_ui[RenderUIStencilIndex(f.stencil_mode, no_depth, text)];
        if (*slot) return *slot;
        if (d.sil_failed) return nullptr;
        *slot = CreatePipelineEx(r->device, text ? text_program : ui_quad_program, "PS", text_attributes,
                                 TEXT_ATTRIBUTE_COUNT, QUAD_VERTEX_STRIDE, UI_INSTANCE_STRIDE, GPU_BLEND_ALPHA, 0,
                                 no_depth ? PIPELINE_DEPTH_OFF : PIPELINE_DEPTH_TEST, 0,
                                 ui_stencil_ops[f.stencil_mode - 1], 0, 0, 127, 127,
                                 ui_stencil_hidden[f.stencil_mode - 1]);
        if (!*slot) SilFailed(r, "UI Mask");
        return *slot;
    }
    if (f.kind == DRAW_ENTRY_SPRITES && mask != 0 && (IsOccluding(f.type) || IsCorners(f.type))) {
        int geometry = Geometry3(f.type);
        GPUPipeline** slot = &d.sil_masked[geometry][IsLit(f.type)][mask - 1];
        if (*slot || d.sil_failed) return *slot;
        return SilMake(r, slot, geometry, entry, 0, sil_mask_base[mask], SIL_SCHEME_MASKED);
    }
    return r->resources.table[f.type];
}

// The stencil reference of a batch while silhouettes are active.
uint32_t SilhouetteReference(const ViewItem& f) {
    if (f.silhouette_mode != 0) return 128u + (f.mask_interaction == 1 ? 1u : 0u);
    if (f.occlusion == 0 || f.kind != DRAW_ENTRY_SPRITES)
        return IsScreenKind(f.kind) && f.stencil_mode ? f.stencil_ref : 1u;
    if (!IsOccluding(f.type)) return 1u;
    return (f.occlusion == 1 ? 128u : 0u) + (f.mask_interaction == 1 || f.mask_interaction == 2 ? 1u : 0u);
}

// The masked or UI stencil form of a built-in batch without silhouettes, and
// its reference (-1: none).
GPUPipeline* BuiltinPipeline(Renderer* r, const ViewItem& f, int64_t* reference) {
    const RenderGPU& g = r->resources;
    int mask = MaskIndex(f.mask_interaction);
    *reference = -1;
    if (f.kind == DRAW_ENTRY_SPRITES && mask != 0) {
        int slot = -1;
        if (f.type == DRAW_TYPE_SPRITE || f.type == DRAW_TYPE_SPRITE_LIT)
            slot = 35 + 2 * (f.type == DRAW_TYPE_SPRITE_LIT);
        else if (IsCorners(f.type)) slot = 39 + 2 * (f.type == DRAW_TYPE_CORNERS_LIT);
        else if (IsTriangles(f.type)) slot = 47 + 2 * (f.type == DRAW_TYPE_TRIANGLES_LIT);
        if (slot >= 0) {
            *reference = 1;
            return g.table[slot + mask - 1];
        }
    }
    if (f.kind == DRAW_ENTRY_MESH && mask != 0 &&
        (f.type == DRAW_TYPE_MESH_TRANSPARENT || f.type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED)) {
        *reference = 1;
        return g.table[43 + 2 * (f.type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED) + mask - 1];
    }
    if (IsScreenKind(f.kind) && f.stencil_mode >= 1 && f.stencil_mode <= 4) {
        *reference = f.stencil_ref;
        int no_depth = f.type == DRAW_TYPE_TEXT_NO_DEPTH || f.type == DRAW_TYPE_UI_NO_DEPTH;
        return g.ui_stencil[RenderUIStencilIndex(f.stencil_mode, no_depth, f.kind == DRAW_ENTRY_TEXT)];
    }
    // Types outside the table give no pipeline, so the batch is skipped.
    return f.type < DRAW_TYPE_COUNT ? g.table[f.type] : nullptr;
}

int WireframeSlot(const ViewItem& f) {
    if (IsScreenKind(f.kind)) return DRAW_TYPE_TEXT_WIRE;
    if (f.kind == DRAW_ENTRY_MESH) return DRAW_TYPE_MESH_WIRE;
    if (IsCorners(f.type)) return DRAW_TYPE_CORNERS_WIRE;
    if (IsTriangles(f.type)) return DRAW_TYPE_TRIANGLES_WIRE;
    return DRAW_TYPE_SPRITE_WIRE;
}

// Carries binding state across a whole DrawBatches call so repeated binds are skipped.
// custom_pair_valid stays 0 until the first CustomBind.
struct Submitter {
    App* app;
    Renderer* r;
    GPUDevice* device;
    RenderStats* stats;
    GPUPipeline* bound;
    int32_t custom_material;
    uint32_t custom_block;
    int custom_pair_valid;
};

// Each pipeline change rebinds uniform buffers 0 and 1. BindSilhouetteColor may then replace slot
// 1.
void Bind(Submitter& s, GPUPipeline* pipeline) {
    if (pipeline == s.bound) return;
    GPU_SetPipeline(s.device, pipeline);
    GPU_SetUniformBuffer(s.device, 0, s.r->resources.view);
    GPU_SetUniformBuffer(s.device, 1, s.r->resources.material);
    s.bound = pipeline;
}

// A custom pipeline: bound when it changes, with CustomBind whenever the
// pipeline or the (material, block) pair changes.
void BindCustom(Submitter& s, GPUPipeline* pipeline, const ViewItem& f) {
    uint32_t block = uint32_t(f.block);
    int changed = pipeline != s.bound;
    if (changed) Bind(s, pipeline);
    if (changed || !s.custom_pair_valid || s.custom_material != f.material || s.custom_block != block) {
        CustomBind(s.app, s.r, f.material, block);
        s.custom_material = f.material;
        s.custom_block = block;
        s.custom_pair_valid = 1;
    }
}

// Creates the 16-byte buffer on first use and rewrites it only when the colour differs from the
// last one written. A failed map leaves the record unchanged, so the write is tried again next
// time.
void BindSilhouetteColor(Submitter& s, const float color[4]) {
    DrawState& d = s.r->draw;
    if (!d.sil_color) d.sil_color = GPU_CreateBuffer(s.device, GPU_BUFFER_UNIFORM, 16, nullptr, 1);
    if (!d.sil_color) return;
    if (!d.sil_color_valid || memcmp(d.sil_color_written, color, sizeof d.sil_color_written) != 0) {
        void* mapped = GPU_MapBuffer(s.device, d.sil_color);
        if (mapped) {
            memcpy(mapped, color, 16);
            GPU_UnmapBuffer(s.device, d.sil_color);
            memcpy(d.sil_color_written, color, sizeof d.sil_color_written);
            d.sil_color_valid = 1;
        }
    }
    GPU_SetUniformBuffer(s.device, 1, d.sil_color);
}

// A wireframe draw adds only a draw call. Silhouette quads are left out of quad_instances.
void Count(Submitter& s, const ViewItem& f, uint32_t indices, uint32_t instances, int wireframe) {
    if (!s.stats) return;
    s.stats->draw_calls++;
    if (wireframe) return;
    s.stats->triangles += indices / 3 * instances;
    if (f.kind == DRAW_ENTRY_MESH) s.stats->mesh_instances += instances;
    else if (f.kind == DRAW_ENTRY_TEXT) s.stats->text_instances += instances;
    else if (f.silhouette_mode == 0) s.stats->quad_instances += instances;
}

// Every quad batch uses the shared 6-index quad, with instance rows starting at offset.
void DrawQuads(Submitter& s, const ViewItem& f, uint32_t offset, uint32_t instances, int custom, int wireframe) {
    Renderer* r = s.r;
    GPU_SetVertexBuffer(s.device, 0, r->resources.quad_vertices, 0);
    GPU_SetIndexBuffer(s.device, r->resources.quad_indices);
    GPUTexture* texture = Texture_GPU(s.app, uint32_t(f.texture));
    if (f.own_texture) GPU_SetTextureWrap(s.device, 0, texture);
    else GPU_SetTexture(s.device, 0, texture);
    if (!wireframe && IsLit(f.type)) {
        GPUTexture* light = f.light_slot != 0 && f.light_slot <= LIGHT_TEXTURE_SLOTS
                                ? r->lighting.light_textures[f.light_slot]
                                : nullptr;
        // A lit batch without a light texture samples white, never the light
        // of whichever batch bound t1 before it.
        GPU_SetTexture(s.device, 1, light ? light : r->resources.white);
    } else if (custom && !wireframe) {
        GPU_SetTexture(s.device, 1, r->resources.white);
    }
    GPU_SetVertexBuffer(s.device, 1, r->draw.instances, offset);
    GPU_DrawIndexed(s.device, 6, instances);
    Count(s, f, 6, instances, wireframe);
}

// Skips the draw when the mesh has no GPU buffers or no indices. Each mesh batch rewrites the
// shared material buffer.
void DrawMesh(Submitter& s, const ViewItem& f, uint32_t offset, uint32_t instances, int wireframe) {
    GPUBuffer *vertices = nullptr, *indices = nullptr;
    int32_t index_count = 0;
    if (!Mesh_GPU(s.app, f.mesh, &vertices, &indices, &index_count) || index_count <= 0) return;
    GPU_SetVertexBuffer(s.device, 0, vertices, 0);
    GPU_SetIndexBuffer(s.device, indices);
    const MaterialInfo* m = f.material ? Material_Get(s.app, f.material) : nullptr;
    // Colour RGBA, a lit flag, then a cutoff that is −1 unless the material is in cutout mode.
    // With no material the mesh is drawn white and lit.
    float constants[8] = {1, 1, 1, 1, 1.0f, -1.0f, 0, 0};
    if (m) {
        memcpy(constants, m->color, 16);
        constants[4] = m->lit ? 1.0f : 0.0f;
        constants[5] = m->mode == MATERIAL_CUTOUT ? m->cutoff : -1.0f;
    }
    void* mapped = GPU_MapBuffer(s.device, s.r->resources.material);
    if (mapped) {
        memcpy(mapped, constants, sizeof constants);
        GPU_UnmapBuffer(s.device, s.r->resources.material);
    }
    GPU_SetTexture(s.device, 0, Texture_GPU(s.app, m ? uint32_t(m->texture) : 0u));
    GPU_SetVertexBuffer(s.device, 1, s.r->draw.instances, offset);
    GPU_DrawIndexed(s.device, uint32_t(index_count), instances);
    Count(s, f, uint32_t(index_count), instances, wireframe);
}

void DrawBatch(Submitter& s, const ViewItem& f, uint32_t offset, uint32_t instances, int custom, int wireframe) {
    if (f.kind == DRAW_ENTRY_MESH) DrawMesh(s, f, offset, instances, wireframe);
    else if (IsQuadKind(f.kind)) DrawQuads(s, f, offset, instances, custom, wireframe);
}

// A custom material pipeline, never used for text, takes priority. Otherwise the built-in or
// silhouette pipeline is chosen. The stencil reference is set before binding in both paths.
void NormalBatch(Submitter& s, const SortPair* pairs, int32_t start, int32_t end) {
    Renderer* r = s.r;
    const ViewItem& f = r->view.items[pairs[start].index];
    const SilhouetteSlot& slot = r->view.silhouettes[pairs[start].index];
    uint32_t offset = r->view.instance_offsets[start];
    uint32_t instances = BatchInstances(r, pairs, start, end);
    int active = r->silhouettes_active;

    GPUPipeline* custom = nullptr;
    if (f.material && f.kind != DRAW_ENTRY_TEXT)
        custom = CustomPipeline(s.app, r, &f,
                                f.silhouette_mode == 1 ? CUSTOM_PASS_SILHOUETTE : CUSTOM_PASS_NORMAL);
    if (custom) {
        if (active) GPU_SetStencilRef(s.device, SilhouetteReference(f));
        else if (IsScreenKind(f.kind) && f.stencil_mode) GPU_SetStencilRef(s.device, f.stencil_ref);
        else if (f.mask_interaction) GPU_SetStencilRef(s.device, 1);
        BindCustom(s, custom, f);
        if (f.silhouette_mode == 1) BindSilhouetteColor(s, slot.color);
        DrawBatch(s, f, offset, instances, 1, 0);
        return;
    }

    GPUPipeline* pipeline;
    if (!active) {
        int64_t reference;
        pipeline = BuiltinPipeline(r, f, &reference);
        if (reference >= 0) GPU_SetStencilRef(s.device, uint32_t(reference));
    } else {
        pipeline = SilhouettePipeline(r, f);
        GPU_SetStencilRef(s.device, SilhouetteReference(f));
        // When silhouette pipelines cannot be built, batches that need stencil are dropped and the
        // rest fall back to the plain table pipeline.
        if (!pipeline && r->draw.sil_failed) {
            if (f.stencil_mode || f.mask_interaction || f.silhouette_mode) return;
            pipeline = f.type < DRAW_TYPE_COUNT ? r->resources.table[f.type] : nullptr;
        }
    }
    if (!pipeline) return;
    Bind(s, pipeline);
    // Mode 2 draws the slot colour with alpha forced to 1.
    if (f.silhouette_mode == 1) BindSilhouetteColor(s, slot.color);
    else if (f.silhouette_mode == 2) {
        float opaque[4] = {slot.color[0], slot.color[1], slot.color[2], 1.0f};
        BindSilhouetteColor(s, opaque);
    }
    DrawBatch(s, f, offset, instances, 0, 0);
}

// Silhouette draws, mask writes and clears, and UI stencil pops are not drawn in wireframe. No
// stencil reference is set here.
void WireframeBatch(Submitter& s, const SortPair* pairs, int32_t start, int32_t end) {
    Renderer* r = s.r;
    const ViewItem& f = r->view.items[pairs[start].index];
    if (f.silhouette_mode != 0 || f.type == DRAW_TYPE_MASK_WRITE || f.type == DRAW_TYPE_MASK_CLEAR ||
        (IsScreenKind(f.kind) && f.stencil_mode == UI_STENCIL_POP))
        return;
    uint32_t offset = r->view.instance_offsets[start];
    uint32_t instances = BatchInstances(r, pairs, start, end);
    GPUPipeline* custom = nullptr;
    if (f.material && f.kind != DRAW_ENTRY_TEXT) custom = CustomPipeline(s.app, r, &f, CUSTOM_PASS_WIRE);
    if (custom) {
        BindCustom(s, custom, f);
    } else {
        GPUPipeline* pipeline = r->resources.table[WireframeSlot(f)];
        if (!pipeline) return;
        Bind(s, pipeline);
    }
    DrawBatch(s, f, offset, instances, custom != nullptr, 1);
}

// Whether the material's custom shader would draw the item (valid, of the
// kind its geometry needs), without building anything.
int CustomUsable(App* app, const ViewItem& f) {
    if (!f.material || f.kind == DRAW_ENTRY_TEXT) return 0;
    int mesh = f.kind == DRAW_ENTRY_MESH;
    if (f.kind == DRAW_ENTRY_SPRITES) {
        if (!(f.type == DRAW_TYPE_SPRITE || f.type == DRAW_TYPE_SPRITE_NO_DEPTH || f.type == DRAW_TYPE_SPRITE_LIT ||
              IsCorners(f.type) || IsTriangles(f.type)))
            return 0;
    } else if (f.kind == DRAW_ENTRY_UI_QUADS) {
        if (f.type != DRAW_TYPE_UI && f.type != DRAW_TYPE_UI_NO_DEPTH) return 0;
    } else if (!mesh) {
        return 0;
    }
    int32_t shader = Material_GetShader(app, f.material);
    if (!shader || !Shader_IsValid(app, shader)) return 0;
    return Shader_Kind(app, shader) == (mesh ? SHADER_MESH : SHADER_SPRITE);
}

// The top two key bits give the class. For class 1, bits 54–61 hold the sorting layer and bits
// 38–53 hold the order biased by 32768, so a field of 32763 reads as −5.
void Describe(App* app, Renderer* r, const SortPair* pairs, int32_t start, int32_t end, RenderBatchInfo* out) {
    const ViewItem& f = r->view.items[pairs[start].index];
    memset(out, 0, sizeof *out);
    uint64_t key = pairs[start].key;
    out->key_class = int32_t(key >> 62);
    out->is_mesh = f.kind == DRAW_ENTRY_MESH;
    out->is_text = f.kind == DRAW_ENTRY_TEXT;
    out->front_culled = f.type == DRAW_TYPE_MESH_OPAQUE_MIRRORED || f.type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED;
    out->texture = f.texture;
    out->mesh = f.mesh;
    out->material = f.material;
    out->custom = CustomUsable(app, f);
    uint32_t block = uint32_t(f.block);
    // A block with CUSTOM_BLOCK_SLOT set is an index into the binding table, and an out-of-range
    // index reports block 0.
    if (block & CUSTOM_BLOCK_SLOT) {
        uint32_t slot = block & ~CUSTOM_BLOCK_SLOT;
        const BlockBindingTable& t = r->bindings;
        out->block = slot < uint32_t(t.binding_count) ? int32_t(t.bindings[slot].block) : 0;
        out->block_from_slot = 1;
    } else {
        out->block = f.block;
    }
    for (int32_t i = start; i < end; i++) out->instances += r->view.items[pairs[i].index].count;
    if (out->key_class == 1) {
        out->sorting_layer = int32_t((key >> 54) & 0xFF);
        out->order_in_layer = int32_t((key >> 38) & 0xFFFF) - 32768;
    }
    out->lit = IsLit(f.type);
    out->light_slot = out->lit ? f.light_slot : 0;
    out->corners = IsCorners(f.type);
    out->triangles = IsTriangles(f.type);
    out->occlusion = r->silhouettes_active ? f.occlusion : 0;
    out->silhouette_mode = f.silhouette_mode;
    out->mask_write = f.type == DRAW_TYPE_MASK_WRITE ? 1 : f.type == DRAW_TYPE_MASK_CLEAR ? -1 : 0;
}

}  // namespace

// Returns the exclusive end of the batch that starts at start, always at least start + 1.
int32_t BatchEnd(Renderer* renderer, const SortPair* pairs, int32_t count, int32_t start) {
    const ViewState& v = renderer->view;
    const ViewItem& f = v.items[pairs[start].index];
    const SilhouetteSlot& fs = v.silhouettes[pairs[start].index];
    int32_t end = start + 1;
    while (end < count &&
           Joins(renderer, f, fs, v.items[pairs[end].index], v.silhouettes[pairs[end].index]))
        end++;
    return end;
}

// Draws nothing without an instance buffer. Batches are drawn in sort order through one Submitter,
// so bindings carry over between batches.
void DrawBatches(App* app, Renderer* renderer, const SortPair* pairs, int32_t count, int wireframe,
                 RenderStats* stats) {
    if (!app || !renderer || !pairs || count < 1 || !renderer->draw.instances) return;
    Submitter s = {app, renderer, renderer->device, stats, nullptr, 0, 0, 0};
    for (int32_t start = 0; start < count;) {
        int32_t end = BatchEnd(renderer, pairs, count, start);
        if (wireframe) WireframeBatch(s, pairs, start, end);
        else NormalBatch(s, pairs, start, end);
        start = end;
    }
}

// Program and strides follow the geometry, and meshes cull by cull_base + 1. The mark scheme
// writes bit 128 by replace. The draw scheme tests the reference and zeroes bit 128 after drawing.
GPUPipeline* SilMake(Renderer* renderer, GPUPipeline** slot, int geometry, const char* pixel_entry, int cull_base,
                     int mask_preset, int scheme) {
    if (!renderer || !slot || !pixel_entry) return nullptr;
    const char* source = sprite_program;
    const GPUVertexAttribute* attributes = sprite_attributes;
    int attribute_count = SPRITE_ATTRIBUTE_COUNT, stride0 = QUAD_VERTEX_STRIDE, stride1 = SPRITE_INSTANCE_STRIDE;
    int cull = 0;
    if (geometry == SIL_GEOMETRY_CORNERS || geometry == SIL_GEOMETRY_TRIANGLES) {
        source = geometry == SIL_GEOMETRY_CORNERS ? corner_program : triangle_program;
        attributes = trail_attributes;
        attribute_count = TRAIL_ATTRIBUTE_COUNT;
    } else if (geometry == SIL_GEOMETRY_MESH) {
        source = mesh_program;
        attributes = mesh_attributes;
        attribute_count = MESH_ATTRIBUTE_COUNT;
        stride0 = MESH_VERTEX_STRIDE;
        stride1 = MESH_INSTANCE_STRIDE;
        cull = cull_base + 1;
    }
    int stencil = mask_preset, compare = 0, op = 0;
    uint8_t read = 127, write = 127;
    if (scheme == SIL_SCHEME_MARK) {
        stencil = STENCIL_CUSTOM;
        compare = mask_preset == 6 ? CMP_LESS_EQUAL : mask_preset == 7 ? CMP_GREATER : CMP_ALWAYS;
        op = OP_REPLACE;
        write = 128;
    } else if (scheme == SIL_SCHEME_DRAW) {
        stencil = STENCIL_CUSTOM;
        compare = mask_preset == 6 ? CMP_LESS_EQUAL : CMP_EQUAL;
        // With no mask preset only the occluder bit is compared. Otherwise all bits are, so the
        // mask bit must match too.
        read = mask_preset == 0 ? 128 : 255;
        op = OP_ZERO;
        write = 128;
    }
    // Presets 4 and 5, mask write and clear, only touch the stencil.
    int color_off = mask_preset == 4 || mask_preset == 5;
    *slot = CreatePipelineEx(renderer->device, source, pixel_entry, attributes, attribute_count, stride0, stride1,
                             GPU_BLEND_ALPHA, cull, PIPELINE_DEPTH_TEST, 0, stencil, compare, op, read, write,
                             color_off);
    if (!*slot) SilFailed(renderer, pixel_entry);
    return *slot;
}

// Groups the prepared view into batches without drawing. It returns the total count but fills at
// most record_count records, and leaves silhouettes_active at 0.
int Render_DebugBatches(App* app, const RenderView* view, RenderBatchInfo* records, int32_t record_count) {
    if (!app || !app->renderer || !view) return 0;
    Renderer* r = app->renderer;
    int32_t count = 0;
    SortPair* pairs = PrepareView(app, view, &count, nullptr);
    int batches = 0;
    for (int32_t start = 0; pairs && start < count; batches++) {
        int32_t end = BatchEnd(r, pairs, count, start);
        if (records && batches < record_count) Describe(app, r, pairs, start, end, &records[batches]);
        start = end;
    }
    r->silhouettes_active = 0;
    return batches;
}
