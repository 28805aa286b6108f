// The SpriteShapeRenderer component: field table, defaults and descriptor.

#include "sprites/shape/sprite_shape_renderer.h"

#include <cstddef>

#include "world/types/engine_types.h"

// Color is the only field given a default here: opaque white (1, 1, 1, 1).
void SpriteShapeRenderer_OnAdd(App*, void* record, Entity) {
    SpriteShapeRenderer* r = static_cast<SpriteShapeRenderer*>(record);
    r->color[0] = r->color[1] = r->color[2] = r->color[3] = 1.0f;
}

namespace {

// Each entry gives a field's name, kind and byte offset; every field of the record except
// property_block is listed, so property_block is not serialized.
const KST_FieldDesc sprite_shape_renderer_fields[] = {
    {"color", FIELD_COLOR, offsetof(SpriteShapeRenderer, color)},
    {"unlit", FIELD_BOOL, offsetof(SpriteShapeRenderer, unlit)},
    {"sorting_layer", FIELD_SORTING_LAYER, offsetof(SpriteShapeRenderer, sorting_layer)},
    {"order_in_layer", FIELD_INT, offsetof(SpriteShapeRenderer, order_in_layer)},
    {"mask_interaction", FIELD_INT, offsetof(SpriteShapeRenderer, mask_interaction)},
    {"material", FIELD_MATERIAL, offsetof(SpriteShapeRenderer, material)},
    {"occlusion", FIELD_INT, offsetof(SpriteShapeRenderer, occlusion)},
};

}  // namespace

// Size, alignment and the field count come from the record and the table above, and
// SpriteShapeRenderer_OnAdd is the add hook.
const KST_TypeDesc sprite_shape_renderer_desc = {
    "SpriteShapeRenderer", sizeof(SpriteShapeRenderer), alignof(SpriteShapeRenderer), 0, 0, 0, 0,
    sprite_shape_renderer_fields, int32_t(sizeof sprite_shape_renderer_fields / sizeof *sprite_shape_renderer_fields),
    nullptr, nullptr, nullptr,
    SpriteShapeRenderer_OnAdd, nullptr, nullptr, nullptr,
};
