// Light and caster entries of render lists, the light render scale, and the
// release of the per-view light state.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/app.h"
#include "render/lighting/light2d.h"
#include "render/post/post.h"
#include "render/render_list.h"
#include "render/renderer.h"
#include "render/sprites/sprite_submit.h"

namespace {

// Used as the light's world matrix when the caller passes none.
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Limits the light render scale to the range 0.05 to 1. For example, 0.01 becomes 0.05 and 2
// becomes 1. NaN fails both comparisons and becomes 0.05.
float ClampScale(float scale) { return scale >= 0.05f ? (scale <= 1.0f ? scale : 1.0f) : 0.05f; }

}  // namespace

void RenderList_AddLight2D(RenderList* list, const Light2D* light, const float* world) {
    if (!list || !light) return;
    // The list mutex is held from reservation to the count increment. Callers on different threads
    // therefore each get their own row, and a row is counted only after it has been written.
    std::lock_guard lock(list->mutex);
    Light2DEntry* row = static_cast<Light2DEntry*>(RenderList_Reserve(list, RENDER_LIST_LIGHTS, 1));
    // A failed reservation drops the light without reporting an error.
    if (!row) return;
    // Zeroing first leaves any entry bytes not copied below at zero.
    memset(row, 0, sizeof *row);
    row->light = *light;
    memcpy(row->world, world ? world : kIdentityMatrix, sizeof row->world);
    list->arrays[RENDER_LIST_LIGHTS].count++;
}

void RenderList_AddShadowCaster2D(RenderList* list, const ShadowCaster2D* caster, const float* world,
                                  const SpriteDrawParams* sprite, const int32_t* collider_types,
                                  const void* const* colliders, int32_t collider_count, uint32_t composite_key) {
    // A caster needs its world matrix, because both the collider pieces and the copied row are
    // built from it.
    if (!list || !caster || !world) return;
    // Collider pieces are made outside the lock: they are the slow part.
    ConvexPiece pieces[CASTER_PIECES_MAX];
    int32_t piece_count = 0;
    if (caster->casting_source == CASTER_SOURCE_COLLIDERS && collider_types && colliders) {
        // Each call receives only the room still left, so the total stays at 64 or fewer however
        // many colliders are passed. A null collider is skipped.
        for (int32_t i = 0; i < collider_count && piece_count < CASTER_PIECES_MAX; i++) {
            if (!colliders[i]) continue;
            piece_count += ColliderWorldPieces(collider_types[i], colliders[i], world, pieces + piece_count,
                                               CASTER_PIECES_MAX - piece_count);
        }
    }
    std::lock_guard lock(list->mutex);
    ConvexPiece* piece_rows = nullptr;
    // Pieces are reserved before the caster row. If either reservation fails, the whole entry is
    // dropped and neither count grows.
    if (piece_count > 0) {
        piece_rows = static_cast<ConvexPiece*>(RenderList_Reserve(list, RENDER_LIST_CONVEX_PIECES, piece_count));
        if (!piece_rows) return;
    }
    ShadowCasterRow* row = static_cast<ShadowCasterRow*>(RenderList_Reserve(list, RENDER_LIST_SHADOW_CASTERS, 1));
    if (!row) return;
    memset(row, 0, sizeof *row);
    row->caster = *caster;
    memcpy(row->world, world, sizeof row->world);
    if (sprite) {
        row->has_sprite = 1;
        row->sprite.sprite = sprite->sprite;
        memcpy(row->sprite.color, sprite->color, sizeof row->sprite.color);
        row->sprite.sorting_layer = sprite->sorting_layer;
        row->sprite.order_in_layer = sprite->order_in_layer;
        row->sprite.flip_x = sprite->flip_x;
        row->sprite.flip_y = sprite->flip_y;
    }
    RenderArray& piece_array = list->arrays[RENDER_LIST_CONVEX_PIECES];
    // Counts are raised only at the end, so the current piece count is the index of the first
    // piece this entry copies. The caster's pieces are the piece_count rows starting there.
    row->first_piece = piece_array.count;
    row->piece_count = piece_count;
    row->composite_key = composite_key;
    if (piece_count > 0) memcpy(piece_rows, pieces, size_t(piece_count) * sizeof(ConvexPiece));
    piece_array.count += piece_count;
    list->arrays[RENDER_LIST_SHADOW_CASTERS].count++;
}

float Render_GetLightRenderScale(App* app) {
    // Without a renderer the getter reports 0.5.
    return app && app->renderer ? app->renderer->light_render_scale : 0.5f;
}

void Render_SetLightRenderScale(App* app, float scale) {
    if (app && app->renderer) app->renderer->light_render_scale = ClampScale(scale);
}

// Frees every array in the state and then zeroes it. The state can then be refilled from empty,
// and a second free passes only null pointers.
void LightPrepState_Free(LightPrepState* s) {
    if (!s) return;
    free(s->lights);
    free(s->light_indices);
    free(s->casters);
    free(s->sorted);
    free(s->pieces);
    free(s->cache);
    free(s->colliders);
    free(s->scratch);
    // Each bucket's arrays are freed before the bucket array that holds them. A null bucket array
    // skips the loop.
    for (int32_t i = 0; s->buckets && i < s->bucket_count; i++) {
        free(s->buckets[i].casters);
        free(s->buckets[i].pieces);
        free(s->buckets[i].collider_pieces);
    }
    free(s->buckets);
    free(s->slots);
    free(s->merge_table);
    free(s->cull);
    free(s->keys);
    free(s->radix_keys);
    free(s->radix_index);
    free(s->histogram);
    memset(s, 0, sizeof *s);
}
