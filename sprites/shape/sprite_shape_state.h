#pragma once
// The engine context's sprite shape state: the profile table with its free
// list and lock, the per-entity-slot geometry cache and the collider counter.
// Private to sprites/shape.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/file/file.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_profile.h"

struct App;

struct SpriteShapeProfileSlot {
    uint8_t in_use;
    uint8_t made_in_memory;  // only such rows can be freed
    uint8_t found;
    uint8_t builtin;
    char path[SPRITE_SHAPE_PROFILE_PATH_SIZE];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the row is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    SpriteShapeProfileData profile;
    // 1 for a new row; a reused row continues after the freed row's last
    // revision, so a stale handle never keeps a change key built from the
    // freed profile.
    int32_t revision;
};

struct SpriteShapeCacheRow {
    uint64_t key;  // change key of the last build
    uint32_t generation;
    uint8_t valid;
    SpriteShapeGeometry geometry;
    uint64_t collider_key;  // 0 while the controller does not update colliders
    int32_t edge_points;     // the points handle of the edge collider last written
    int32_t polygon_points;  // the same for the polygon collider
};

struct SpriteShapeState {
    SpriteShapeProfileSlot* rows;
    int32_t row_count;
    int32_t row_capacity;
    int32_t* free_rows;  // a stack of row indices
    int32_t free_count;
    int32_t free_capacity;
    std::mutex mutex;  // row allocation and release
    SpriteShapeCacheRow* cache;
    int32_t cache_capacity;
    std::atomic<int32_t> collider_counter;
    int32_t collider_seen;
    int32_t edge_sprite;  // the built-in edge sprite, 0 until made
    SpriteShapeUpdateStats stats;
};

// The state, made on first use when `create` is set; null on failure.
SpriteShapeState* SpriteShapeState_Get(App* app, int create);
// The row of a valid handle, else null.
SpriteShapeProfileSlot* SpriteShapeState_Profile(App* app, SpriteShapeProfile handle);
// The cache row of an entity slot, growing the rows (64, then doubling); null on failure.
SpriteShapeCacheRow* SpriteShapeState_CacheRow(SpriteShapeState* state, uint32_t slot);
