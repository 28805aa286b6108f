// Field tables, defaults and descriptors of the renderer's world components.

#include "render/components/render_components.h"

#include <cstddef>

#include "assets/asset_database.h"
#include "render/render_rows.h"
#include "world/types/engine_types.h"

// Only the non-zero defaults are set: opaque white colour, adaptive stretch 0.5 and a white
// silhouette at half alpha. Every other field stays as the record arrived.
void SpriteRenderer_OnAdd(App*, void* record, Entity) {
    SpriteRenderer* s = static_cast<SpriteRenderer*>(record);
    s->color[0] = s->color[1] = s->color[2] = s->color[3] = 1.0f;
    s->adaptive_stretch = 0.5f;
    s->silhouette_color[0] = s->silhouette_color[1] = s->silhouette_color[2] = 1.0f;
    s->silhouette_color[3] = 0.5f;
}

// Without an app there is no square sprite to look up, so the mask sprite stays 0.
void SpriteMask_OnAdd(App* app, void* record, Entity) {
    SpriteMask* m = static_cast<SpriteMask*>(record);
    m->sprite = app ? Sprite_Square(app) : 0;
    m->alpha_cutoff = 0.2f;
}

// A new filter points at mesh 1, not 0.
void MeshFilter_OnAdd(App*, void* record, Entity) { static_cast<MeshFilter*>(record)->mesh = 1; }

// Defaults to a warm colour of 255, 244 and 214 over 255 at intensity 1.
void Light_OnAdd(App*, void* record, Entity) {
    Light* l = static_cast<Light*>(record);
    l->type = 0;
    l->color[0] = 1.0f;
    l->color[1] = 244.0f / 255.0f;
    l->color[2] = 214.0f / 255.0f;
    l->color[3] = 1.0f;
    l->intensity = 1.0f;
}

namespace {

// Each entry gives a field's name, kind and byte offset. property_block has no entry here or in
// the mesh renderer's table.
const KST_FieldDesc sprite_renderer_fields[] = {
    {"sprite", FIELD_SPRITE, offsetof(SpriteRenderer, sprite)},
    {"color", FIELD_COLOR, offsetof(SpriteRenderer, color)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(SpriteRenderer, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(SpriteRenderer, order_in_layer)},
    {"flip_x", FIELD_BOOL, offsetof(SpriteRenderer, flip_x)},
    {"flip_y", FIELD_BOOL, offsetof(SpriteRenderer, flip_y)},
    {"unlit", FIELD_BOOL, offsetof(SpriteRenderer, unlit)},
    {"draw_mode", FIELD_INT, offsetof(SpriteRenderer, draw_mode)},
    {"size", FIELD_FLOAT2, offsetof(SpriteRenderer, size)},
    {"tile_mode", FIELD_INT, offsetof(SpriteRenderer, tile_mode)},
    {"adaptive_stretch", FIELD_FLOAT, offsetof(SpriteRenderer, adaptive_stretch)},
    {"mask_interaction", FIELD_INT, offsetof(SpriteRenderer, mask_interaction)},
    {"material", FIELD_MATERIAL, offsetof(SpriteRenderer, material)},
    {"sort_point", FIELD_INT, offsetof(SpriteRenderer, sort_point)},
    {"occlusion", FIELD_INT, offsetof(SpriteRenderer, occlusion)},
    {"silhouette_color", FIELD_COLOR, offsetof(SpriteRenderer, silhouette_color)},
    {"silhouette_material", FIELD_MATERIAL, offsetof(SpriteRenderer, silhouette_material)},
};

// The mesh filter's only field, read through its byte offset like the sprite renderer table.
const KST_FieldDesc mesh_filter_fields[] = {
    {"mesh", FIELD_MESH, offsetof(MeshFilter, mesh)},
};

const KST_FieldDesc mesh_renderer_fields[] = {
    {"material", FIELD_MATERIAL, offsetof(MeshRenderer, material)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(MeshRenderer, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(MeshRenderer, order_in_layer)},
};

// The front and back layer/order pairs are listed as separate fields, next to the is_custom_range
// flag.
const KST_FieldDesc sprite_mask_fields[] = {
    {"sprite", FIELD_SPRITE, offsetof(SpriteMask, sprite)},
    {"alpha_cutoff", FIELD_FLOAT, offsetof(SpriteMask, alpha_cutoff)},
    {"is_custom_range", FIELD_BOOL, offsetof(SpriteMask, is_custom_range)},
    {"front_sorting_layer", FIELD_SORTING_LAYER, offsetof(SpriteMask, front_sorting_layer)},
    {"front_sorting_order", FIELD_INT, offsetof(SpriteMask, front_sorting_order)},
    {"back_sorting_layer", FIELD_SORTING_LAYER, offsetof(SpriteMask, back_sorting_layer)},
    {"back_sorting_order", FIELD_INT, offsetof(SpriteMask, back_sorting_order)},
};

const KST_FieldDesc sorting_group_fields[] = {
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(SortingGroup, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(SortingGroup, order_in_layer)},
    {"sort_at_root", FIELD_BOOL, offsetof(SortingGroup, sort_at_root)},
};

// All three Light fields are listed, including type.
const KST_FieldDesc light_fields[] = {
    {"type", FIELD_INT, offsetof(Light, type)},
    {"color", FIELD_COLOR, offsetof(Light, color)},
    {"intensity", FIELD_FLOAT, offsetof(Light, intensity)},
};

// Takes the entry count from the array itself, so each descriptor's count stays in step with its
// table when fields are added.
template <typename T, int N>
constexpr int32_t Count(const T (&)[N]) { return N; }

}  // namespace

// Each descriptor gives the record's name, size and alignment, its field table and count, and in
// the thirteenth position its OnAdd hook.
const KST_TypeDesc sprite_renderer_desc = {
    "SpriteRenderer", sizeof(SpriteRenderer), alignof(SpriteRenderer), 0, 0, 0, 0,
    sprite_renderer_fields, Count(sprite_renderer_fields), nullptr, nullptr, nullptr,
    SpriteRenderer_OnAdd, nullptr, nullptr, nullptr,
};
const KST_TypeDesc mesh_filter_desc = {
    "MeshFilter", sizeof(MeshFilter), alignof(MeshFilter), 0, 0, 0, 0,
    mesh_filter_fields, Count(mesh_filter_fields), nullptr, nullptr, nullptr,
    MeshFilter_OnAdd, nullptr, nullptr, nullptr,
};
// MeshRenderer has no OnAdd hook, so a new one gets no defaults from here.
const KST_TypeDesc mesh_renderer_desc = {
    "MeshRenderer", sizeof(MeshRenderer), alignof(MeshRenderer), 0, 0, 0, 0,
    mesh_renderer_fields, Count(mesh_renderer_fields), nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};
const KST_TypeDesc sprite_mask_desc = {
    "SpriteMask", sizeof(SpriteMask), alignof(SpriteMask), 0, 0, 0, 0,
    sprite_mask_fields, Count(sprite_mask_fields), nullptr, nullptr, nullptr,
    SpriteMask_OnAdd, nullptr, nullptr, nullptr,
};
// SortingGroup also has no OnAdd hook.
const KST_TypeDesc sorting_group_desc = {
    "SortingGroup", sizeof(SortingGroup), alignof(SortingGroup), 0, 0, 0, 0,
    sorting_group_fields, Count(sorting_group_fields), nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};
// The Light descriptor sets its defaults through Light_OnAdd.
const KST_TypeDesc light_desc = {
    "Light", sizeof(Light), alignof(Light), 0, 0, 0, 0,
    light_fields, Count(light_fields), nullptr, nullptr, nullptr,
    Light_OnAdd, nullptr, nullptr, nullptr,
};
