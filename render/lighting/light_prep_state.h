#pragma once
// The renderer's per-view 2D light and shadow caster state: prepared lights,
// light sets, shadow-light spheres, view casters and their pieces, the caster
// cache and the work arrays of the parallel caster phase. Arrays grow by
// doubling from 256 rows, are reused from view to view and never shrink.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "render/render_rows.h"

struct SpriteRenderer;
struct Tilemap;
struct TilemapRenderer;

enum {
    LIGHT_SET_MAX = 32,
    SHADOW_LIGHT_SPHERE_MAX = 64,
    CASTER_PIECES_MAX = 64,    // collider pieces of one collider or list entry
    CASTER_OWN_PIECES_MAX = 32,
};

struct PreparedLight2D {
    Light2D light;
    float world[16];
    float position[3];
    float radius;
    int32_t index;    // gather position
    int32_t visible;
};

struct LightSet {
    int32_t first;  // in the light index list
    int32_t count;
    int32_t layer_index;  // the view sorting layer that made it
};

struct ShadowLightSphere {
    float x, y;
    float range;
    float height;  // 0 for a light without height
};

struct ViewCaster {
    int32_t first_piece;
    int32_t piece_count;
    int32_t order_index;
    float center[2];
    float radius;
    float z;
    int32_t casting_option;
    uint32_t target_bits;
    int32_t has_silhouette;
    SpriteInstance silhouette;
    int32_t silhouette_texture;
    int64_t layer_order_key;
    uint32_t composite_key;
    float id_slot;
    int32_t projection;
    float height;
    float base_offset;
    float fade;
    int32_t has_ground;
    SpriteInstance ground;
    int32_t ground_texture;
    float ground_bottom;
    float bottom_y;
    int32_t sorting_group;
    int64_t group_key;
    float depth;
};

struct CasterCacheRow {
    const SpriteRenderer* sprite_renderer;  // enabled, or null
    int32_t first_collider;
    int32_t collider_count;
    int32_t colliders_listed;
    uint32_t composite_group;  // entity index + 1 of the composite, 0 none
    Tilemap* tilemap;
    const TilemapRenderer* tilemap_renderer;  // enabled, or null
};

struct ColliderRef {
    int32_t type;
    const void* component;
};

// One worker's casters and pieces in the parallel build.
struct CasterBucket {
    ViewCaster* casters;
    int32_t caster_count;
    int32_t caster_capacity;
    ConvexPiece* pieces;
    int32_t piece_count;
    int32_t piece_capacity;
    ConvexPiece* collider_pieces;
    int32_t collider_piece_capacity;
};

struct CasterSortKey {
    int64_t group_key;
    float depth;
    uint32_t sorting_group;
    int64_t layer_order_key;
    float bottom_y;
    int32_t caster;
    int32_t position;
};

struct LightPrepState {
    PreparedLight2D* lights;
    int32_t light_count;
    int32_t light_capacity;
    int32_t* light_indices;
    int32_t light_index_capacity;
    LightSet sets[LIGHT_SET_MAX];
    int32_t set_count;
    uint8_t layer_sets[LIGHT_SET_MAX];  // 1-based set of each view layer, 0 none
    int32_t first_global;

    ShadowLightSphere spheres[SHADOW_LIGHT_SPHERE_MAX];
    int32_t sphere_count;  // may exceed 64: then reach culling is off
    uint8_t caster_culling;
    uint8_t reach_culling;
    uint8_t all_height;
    float extra_reach;
    float camera_y;

    ViewCaster* casters;
    int32_t caster_count;
    int32_t caster_capacity;
    ViewCaster* sorted;
    int32_t sorted_capacity;
    ConvexPiece* pieces;
    int32_t piece_count;
    int32_t piece_capacity;

    CasterCacheRow* cache;
    int32_t cache_count;
    int32_t cache_capacity;
    uint64_t cache_change;
    uint8_t cache_valid;
    ColliderRef* colliders;
    int32_t collider_count;
    int32_t collider_capacity;
    ConvexPiece* scratch;
    int32_t scratch_capacity;

    CasterBucket* buckets;
    int32_t bucket_count;
    uint32_t* slots;
    int32_t slot_capacity;
    int64_t* merge_table;  // per block of 256: casters before it, pieces before it
    int32_t merge_capacity;
    uint8_t* cull;
    int32_t cull_capacity;

    CasterSortKey* keys;
    int32_t key_capacity;
    uint64_t* radix_keys;  // five per caster
    int32_t* radix_index;  // two index arrays of the caster capacity
    int32_t radix_capacity;
    uint32_t* histogram;  // 28 x 256
};

void LightPrepState_Free(LightPrepState* state);
