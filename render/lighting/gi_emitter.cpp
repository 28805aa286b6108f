// GIEmitter2D: its field table, defaults and hook, and its render-list entry.

#include "render/lighting/gi_emitter.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "render/render_list.h"
#include "render/sprites/sprite_params.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

// Defaults: a sprite shape when the entity has a SpriteRenderer, otherwise a circle, including
// when there is no world. White colour, intensity 1, size 1.
void GIEmitter2D_OnAdd(App* app, void* record, Entity entity) {
    GIEmitter2D* e = static_cast<GIEmitter2D*>(record);
    int sprite = app && app->world && Component_Has(app, entity, KST_TYPE_SPRITE_RENDERER);
    e->shape = sprite ? GI_EMITTER_SPRITE : GI_EMITTER_CIRCLE;
    for (float& c : e->color) c = 1.0f;
    e->intensity = 1.0f;
    e->use_sprite_color = 1;
    e->alpha_cutoff = 0.1f;
    e->size[0] = e->size[1] = 1.0f;
}

void RenderList_AddGIEmitter2D(RenderList* list, const GIEmitter2D* emitter, const float* world,
                               const SpriteDrawParams* sprite) {
    if (!list || !emitter || !world) return;
    // The lock serialises appends to one list from several threads.
    std::lock_guard lock(list->mutex);
    GIEmitterRow* row = static_cast<GIEmitterRow*>(RenderList_Reserve(list, RENDER_LIST_GI_EMITTERS, 1));
    // A failed reserve drops the emitter silently.
    if (!row) return;
    // Zeroing leaves has_sprite and sprite at 0 for emitters without a sprite.
    memset(row, 0, sizeof *row);
    row->emitter = *emitter;
    memcpy(row->world, world, sizeof row->world);
    if (sprite) {
        row->has_sprite = 1;
        row->sprite = *sprite;
    }
    // The count grows only after the row is filled, still under the lock.
    list->arrays[RENDER_LIST_GI_EMITTERS].count++;
}

namespace {

// Name, kind and byte offset of each serialised field.
const KST_FieldDesc gi_emitter2d_fields[] = {
    {"shape", FIELD_INT, offsetof(GIEmitter2D, shape)},
    {"color", FIELD_COLOR, offsetof(GIEmitter2D, color)},
    {"intensity", FIELD_FLOAT, offsetof(GIEmitter2D, intensity)},
    {"use_sprite_color", FIELD_BOOL, offsetof(GIEmitter2D, use_sprite_color)},
    {"alpha_cutoff", FIELD_FLOAT, offsetof(GIEmitter2D, alpha_cutoff)},
    {"size", FIELD_FLOAT2, offsetof(GIEmitter2D, size)},
    {"offset", FIELD_FLOAT2, offsetof(GIEmitter2D, offset)},
};

}  // namespace

// Only the add hook is set; the other hooks are null.
const KST_TypeDesc gi_emitter2d_desc = {
    "GIEmitter2D", sizeof(GIEmitter2D), alignof(GIEmitter2D), 0, 0, 0, 0,
    gi_emitter2d_fields, int32_t(sizeof gi_emitter2d_fields / sizeof gi_emitter2d_fields[0]), nullptr, nullptr, nullptr,
    GIEmitter2D_OnAdd, nullptr, nullptr, nullptr,
};
