// Custom-shader pipelines, built lazily per (shader, state key) and kept
// until the shader's version changes, and the binding of a material's
// constants, time and textures for them. Main thread only.

#include "render/pipelines/custom_pipelines.h"

#include "core/app.h"
#include "gpu/gpu.h"
#include "render/materials/material.h"
#include "render/pipelines/pipeline_set.h"
#include "render/programs/programs.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "render/view/view_state.h"

namespace {

// Lit types select the PSLit entry in the normal pass.
bool IsLit(int type) {
    return type == DRAW_TYPE_SPRITE_LIT || type == DRAW_TYPE_CORNERS_LIT || type == DRAW_TYPE_TRIANGLES_LIT;
}
// Only these occluding types can take silhouette schemes 2 and 3 in CustomPipeline.
bool IsOccluding(int type) {
    return type == DRAW_TYPE_SPRITE || type == DRAW_TYPE_SPRITE_LIT || type == DRAW_TYPE_TRIANGLES ||
           type == DRAW_TYPE_TRIANGLES_LIT;
}
// Opaque mesh types get the depth-write bit and never a mask.
bool IsOpaqueMesh(int type) { return type == DRAW_TYPE_MESH_OPAQUE || type == DRAW_TYPE_MESH_OPAQUE_MIRRORED; }
bool IsNoDepth(int type) { return type == DRAW_TYPE_SPRITE_NO_DEPTH || type == DRAW_TYPE_UI_NO_DEPTH; }
bool IsFrontCulled(int type) {
    return type == DRAW_TYPE_MESH_OPAQUE_MIRRORED || type == DRAW_TYPE_MESH_TRANSPARENT_MIRRORED;
}

// The geometry variant of an item, -1 when custom shaders do not draw it.
int VariantOf(const ViewItem* item) {
    // Only kind and type decide the variant. The result fills bits 0-2 of the key and picks the
    // generated source and vertex layout.
    int type = item->type;
    switch (item->kind) {
        case DRAW_ENTRY_SPRITES:
            if (type == DRAW_TYPE_SPRITE || type == DRAW_TYPE_SPRITE_NO_DEPTH || type == DRAW_TYPE_SPRITE_LIT)
                return SHADER_VARIANT_SPRITE_AFFINE;
            if (type == DRAW_TYPE_CORNERS || type == DRAW_TYPE_CORNERS_LIT) return SHADER_VARIANT_SPRITE_CORNERS;
            if (type == DRAW_TYPE_TRIANGLES || type == DRAW_TYPE_TRIANGLES_LIT)
                return SHADER_VARIANT_SPRITE_TRIANGLES;
            // A sprite entry of any other type draws built-in.
            return -1;
        case DRAW_ENTRY_MESH: return SHADER_VARIANT_MESH;
        case DRAW_ENTRY_UI_QUADS:
            return type == DRAW_TYPE_UI || type == DRAW_TYPE_UI_NO_DEPTH ? SHADER_VARIANT_UI : -1;
        default: return -1;  // text never draws custom
    }
}

// Stencil preset of a UI stencil mode 1..4.
int StencilModePreset(int mode) { return mode == 1 ? 1 : mode == 4 ? 3 : 2; }

// This decodes the fields that CustomPipeline packed into the key. A null result is stored in the
// slot, and since CustomSlot asks for a rebuild only on a new key or version, a failed build is
// not retried until the shader's version changes.
GPUPipeline* BuildCustom(App* app, Renderer* renderer, int32_t shader, int key) {
    int variant = key & CUSTOM_KEY_VARIANT_MASK;
    int pass = (key >> CUSTOM_KEY_PASS_SHIFT) & 3;
    int lit = (key & CUSTOM_KEY_LIT) != 0;
    int front = (key & CUSTOM_KEY_FRONT_CULLED) != 0;
    int no_depth = (key & CUSTOM_KEY_NO_DEPTH) != 0;
    int mask = (key >> CUSTOM_KEY_MASK_SHIFT) & 3;
    int stencil_mode = (key >> CUSTOM_KEY_STENCIL_SHIFT) & 7;
    int scheme = (key >> CUSTOM_KEY_SCHEME_SHIFT) & 3;
    bool mesh = variant == SHADER_VARIANT_MESH;

    const char* source = Shader_GeneratedSource(app, shader, variant);
    if (!source) return nullptr;

    // The sprite affine variant keeps the sprite layout. UI reads the text attributes with the
    // quad vertex stride and the UI instance stride. Corners and triangles read the trail
    // attributes with the sprite strides.
    const GPUVertexAttribute* attributes = sprite_attributes;
    int count = SPRITE_ATTRIBUTE_COUNT, stride0 = QUAD_VERTEX_STRIDE, stride1 = SPRITE_INSTANCE_STRIDE;
    if (mesh) {
        attributes = mesh_attributes;
        count = MESH_ATTRIBUTE_COUNT;
        stride0 = MESH_VERTEX_STRIDE;
        stride1 = MESH_INSTANCE_STRIDE;
    } else if (variant == SHADER_VARIANT_UI) {
        attributes = text_attributes;
        count = TEXT_ATTRIBUTE_COUNT;
        stride1 = UI_INSTANCE_STRIDE;
    } else if (variant != SHADER_VARIANT_SPRITE_AFFINE) {
        attributes = trail_attributes;
        count = TRAIL_ATTRIBUTE_COUNT;
    }

    static const char* const kEntries[4] = {"PS", "PSWire", "PSNormal", "PSSil"};
    // pass is 0..3, as checked by CustomPipeline, so kEntries never overruns. Only the lit normal
    // pass swaps in PSLit.
    const char* entry = pass == CUSTOM_PASS_NORMAL && lit ? "PSLit" : kEntries[pass];

    // Only the normal pass follows the shader's blend; the wire, normal-map and silhouette passes
    // always alpha-blend.
    int blend = GPU_BLEND_ALPHA;
    if (pass == CUSTOM_PASS_NORMAL) {
        switch (Shader_Blend(app, shader)) {
            case SHADER_BLEND_ADDITIVE: blend = GPU_BLEND_ADDITIVE; break;
            case SHADER_BLEND_PREMULTIPLIED: blend = GPU_BLEND_PREMULTIPLIED; break;
            case SHADER_BLEND_OPAQUE: blend = GPU_BLEND_NONE; break;
            default: blend = GPU_BLEND_ALPHA; break;
        }
    }
    int cull = 0;
    // Sprites and UI never cull. Meshes cull back faces, or front faces when mirrored, except in
    // the wire pass.
    if (mesh && pass != CUSTOM_PASS_WIRE) cull = front ? 2 : 1;

    int depth_mode = PIPELINE_DEPTH_TEST;
    // No-depth types and the normal-map pass turn depth off even when the depth-write bit is set.
    // Otherwise opaque meshes and the mesh wire pass write depth, and the rest only test it.
    if (no_depth || pass == CUSTOM_PASS_NORMAL_MAP) depth_mode = PIPELINE_DEPTH_OFF;
    else if ((key & CUSTOM_KEY_DEPTH_WRITE) || (mesh && pass == CUSTOM_PASS_WIRE)) depth_mode = PIPELINE_DEPTH_WRITE;

    // A UI stencil mode overrides the mask preset. mask is at most 2 when it comes from
    // CustomPipeline; a value of 3 would fall back to index 0.
    int base = stencil_mode ? StencilModePreset(stencil_mode) : sil_mask_base[mask < 3 ? mask : 0];
    // Stencil modes 3 and 4 write the stencil without any color output.
    int color_off = stencil_mode == 3 || stencil_mode == 4;
    int mode = base, compare = 0, pass_op = 0;
    uint8_t read = 0, write = 0;
    // Scheme 0 keeps the base mode with zero compare, op and masks. Schemes 2 and 3 replace the
    // mode with 8 and use the base only to choose compare and, in scheme 3, the read mask.
    if (scheme == 1) {
        read = write = 127;
    } else if (scheme == 2) {
        mode = 8;
        compare = base == 6 ? 5 : base == 7 ? 6 : 0;
        pass_op = 2;
        read = 127;
        write = 128;
    } else if (scheme == 3) {
        mode = 8;
        pass_op = 1;
        write = 128;
        compare = base == 6 ? 5 : 2;
        read = base == 0 ? 128 : 255;
    }
    return CreatePipelineEx(renderer->device, source, entry, attributes, count, stride0, stride1, blend, cull,
                            depth_mode, pass == CUSTOM_PASS_WIRE, mode, compare, pass_op, read, write, color_off);
}

}  // namespace

// A linear scan covers all slots. A matching slot with an older version loses its pipeline and is
// flagged for rebuild; a missing slot is appended with a null pipeline and flagged too.
CustomPipelineSlot* CustomSlot(Renderer* renderer, int32_t shader, int32_t key, int32_t version, int* rebuild) {
    if (rebuild) *rebuild = 0;
    if (!renderer) return nullptr;
    CustomShaderState* state = &renderer->custom;
    for (int32_t i = 0; i < state->slot_count; i++) {
        CustomPipelineSlot* slot = &state->slots[i];
        if (slot->shader != shader || slot->key != key) continue;
        if (slot->version != version) {
            GPU_DestroyPipeline(slot->pipeline);
            slot->pipeline = nullptr;
            slot->version = version;
            if (rebuild) *rebuild = 1;
        }
        return slot;
    }
    // If the cache cannot grow, the result is null and *rebuild stays 0.
    if (!View_GrowArray(&state->slots, &state->slot_capacity, int64_t(state->slot_count) + 1)) return nullptr;
    CustomPipelineSlot* slot = &state->slots[state->slot_count++];
    *slot = CustomPipelineSlot{shader, version, key, nullptr};
    if (rebuild) *rebuild = 1;
    return slot;
}

GPUPipeline* CustomPipeline(App* app, Renderer* renderer, const ViewItem* item, int pass) {
    if (!app || !renderer || !renderer->device || !item || pass < 0 || pass > 3) return nullptr;
    int variant = VariantOf(item);
    // Items without a material draw built-in, as do text and any sprite or UI type that has no
    // variant.
    if (variant < 0 || item->material == 0) return nullptr;
    int32_t shader = Material_GetShader(app, item->material);
    if (shader == 0 || !Shader_IsValid(app, shader)) return nullptr;
    int kind = Shader_Kind(app, shader);
    // A mesh variant needs a mesh shader, and every other variant needs a sprite shader.
    if (variant == SHADER_VARIANT_MESH ? kind != SHADER_MESH : kind != SHADER_SPRITE) return nullptr;

    int type = item->type;
    bool mask_pass = pass == CUSTOM_PASS_NORMAL || pass == CUSTOM_PASS_SILHOUETTE;
    int key = variant | (pass << CUSTOM_KEY_PASS_SHIFT);
    if (IsLit(type)) key |= CUSTOM_KEY_LIT;
    if (IsFrontCulled(type)) key |= CUSTOM_KEY_FRONT_CULLED;
    if (IsNoDepth(type)) key |= CUSTOM_KEY_NO_DEPTH;
    // Depth write is set only in the normal and silhouette passes, so the wire and normal-map keys
    // of opaque and transparent meshes coincide.
    if (IsOpaqueMesh(type) && mask_pass) key |= CUSTOM_KEY_DEPTH_WRITE;

    int stencil = 0;
    // Stencil modes reach the key only for UI in the normal pass; modes 5 and up are dropped to 0.
    if (pass == CUSTOM_PASS_NORMAL && variant == SHADER_VARIANT_UI && item->stencil_mode < 5)
        stencil = item->stencil_mode;
    int interaction = item->mask_interaction > 2 ? 0 : item->mask_interaction;
    // Mask interactions above 2 count as 0, and opaque meshes and no-depth types never mask.
    int mask = mask_pass && !IsOpaqueMesh(type) && !IsNoDepth(type) ? interaction : 0;

    int scheme = 0;
    // Schemes apply only while silhouettes are active and only in mask passes. For example, a UI
    // quad with stencil_mode 2 and mask 0 falls to the last branch. It gets scheme 1 in the normal
    // pass, where stencil is 2, but scheme 0 in the silhouette pass, where stencil stays 0.
    if (renderer->silhouettes_active && mask_pass) {
        bool sprite_kind = item->kind == DRAW_ENTRY_SPRITES;
        if (sprite_kind && item->silhouette_mode != 0 && IsOccluding(type)) {
            scheme = 3;
        } else if (sprite_kind && IsOccluding(type) && item->occlusion != 0) {
            scheme = 2;
        } else {
            bool stencil_kind = item->kind == DRAW_ENTRY_TEXT || item->kind == DRAW_ENTRY_UI_QUADS;
            int masking = stencil_kind ? item->stencil_mode : item->mask_interaction;
            if (mask != 0 || masking == 0) {
                scheme = masking != 0 ? 1 : 0;
            } else {
                scheme = stencil != 0 ? 1 : 0;
                mask = 0;
            }
        }
    }
    key |= (mask << CUSTOM_KEY_MASK_SHIFT) | (stencil << CUSTOM_KEY_STENCIL_SHIFT) |
           (scheme << CUSTOM_KEY_SCHEME_SHIFT);

    int rebuild = 0;
    CustomPipelineSlot* slot = CustomSlot(renderer, shader, key, Shader_Version(app, shader), &rebuild);
    if (!slot) return nullptr;
    // A cached slot may hold a null pipeline from a failed build; the item then draws built-in.
    if (!rebuild) return slot->pipeline;
    slot->pipeline = BuildCustom(app, renderer, shader, key);
    return slot->pipeline;
}
