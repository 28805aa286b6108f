// The sprite shape state on the engine context, its profile rows and its
// geometry cache rows, and the release of all of it.

#include "sprites/shape/sprite_shape_state.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/app.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/sprites.h"

SpriteShapeState* SpriteShapeState_Get(App* app, int create) {
    if (!app) return nullptr;
    // Made lazily; with std::nothrow a failed allocation leaves the pointer null, so the caller
    // gets null and a later call tries again.
    if (!app->sprite_shapes && create) app->sprite_shapes = new (std::nothrow) SpriteShapeState{};
    return app->sprite_shapes;
}

SpriteShapeProfileSlot* SpriteShapeState_Profile(App* app, SpriteShapeProfile handle) {
    SpriteShapeState* state = SpriteShapeState_Get(app, 0);
    // Handles are 1-based; a freed row keeps its index but fails the in_use check, so a stale
    // handle yields null.
    if (!state || handle < 1 || handle > state->row_count) return nullptr;
    SpriteShapeProfileSlot* row = &state->rows[handle - 1];
    return row->in_use ? row : nullptr;
}

SpriteShapeCacheRow* SpriteShapeState_CacheRow(SpriteShapeState* state, uint32_t slot) {
    // Slots from INT32_MAX / 2 up are refused so that doubling the capacity cannot overflow
    // int32_t; from capacity 0, slot 100 grows it to 64 and then to 128.
    if (slot >= uint32_t(INT32_MAX / 2)) return nullptr;
    if (int64_t(slot) >= state->cache_capacity) {
        int32_t capacity = state->cache_capacity ? state->cache_capacity : 64;
        while (int64_t(slot) >= capacity) capacity *= 2;
        // On failure the old array stays as it was; new rows are zeroed, so they start invalid and
        // with empty geometry.
        void* grown = realloc(state->cache, size_t(capacity) * sizeof(SpriteShapeCacheRow));
        if (!grown) return nullptr;
        state->cache = static_cast<SpriteShapeCacheRow*>(grown);
        memset(state->cache + state->cache_capacity, 0,
               size_t(capacity - state->cache_capacity) * sizeof(SpriteShapeCacheRow));
        state->cache_capacity = capacity;
    }
    return &state->cache[slot];
}

void SpriteShapes_ColliderAdded(App* app) {
    SpriteShapeState* state = SpriteShapeState_Get(app, 0);
    // SpriteShapes_Update compares this counter with collider_seen and re-bakes the collider of
    // every shape that updates colliders once it changes.
    if (state) state->collider_counter.fetch_add(1);
}

void SpriteShapes_Shutdown(App* app) {
    SpriteShapeState* state = SpriteShapeState_Get(app, 0);
    if (!state) return;
    // Every row up to capacity is released, zeroed ones included, before the arrays and then the
    // state itself.
    for (int32_t i = 0; i < state->cache_capacity; i++) SpriteShape_FreeGeometry(&state->cache[i].geometry);
    free(state->cache);
    free(state->rows);
    free(state->free_rows);
    delete state;
    app->sprite_shapes = nullptr;
}
