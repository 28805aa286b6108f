#pragma once
// The renderer's per-view work arrays. They only grow (256 rows, then
// doubling) and are reused by every view and frame.

#include <cstdint>

#include "render/render_rows.h"
#include "render/view/render_view.h"

// One chunk of 1024 gathered components: its own outputs, so gather jobs need
// no atomics and the packing keeps the pair order for any worker count.
struct GatherChunk {
    int32_t visible;
    int32_t culled;
    int32_t first_pair;
    int32_t packed_offset;
    uint64_t key_or;
    uint64_t key_and;
    uint8_t occlusion_bits;
};

// One drawable piece of a sprite shape, built once per frame and shared by
// every view of it: its triangles are rows of the shape triangle array.
struct ShapePiece {
    Entity entity;
    const void* component;  // the SpriteShapeRenderer
    int32_t texture;
    int32_t first_row;
    int32_t triangle_count;
    float center[3];        // the whole shape's sphere
    float radius;
    float sort_point[3];    // the entity's world position
    uint16_t segment;       // batch index, at most 0x3fff
    uint8_t own_texture;
};

struct GroupBuildRow {
    int32_t component;
    Entity entity;
    int32_t parent;
    const void* sprite_renderer;  // the group entity's enabled SpriteRenderer, or null
};

struct ViewState {
    ViewItem* items;
    SilhouetteSlot* silhouettes;
    int32_t item_capacity;

    SortPair* packed;
    SortPair* scratch;
    uint32_t* instance_offsets;
    int32_t pair_capacity;

    GatherChunk* chunks;
    int32_t chunk_capacity;

    uint32_t histograms[16][256];

    SortGroup* groups;  // index 0 unused: groups are numbered from 1
    int32_t group_count;
    int32_t group_capacity;
    int32_t world_group_count;

    // World group build cache.
    uint32_t* entity_groups;  // group number by entity index
    uint32_t entity_group_capacity;
    GroupBuildRow* build_rows;
    int32_t build_capacity;
    Entity* walk_stack;
    int32_t walk_capacity;
    int32_t* depths;
    int32_t depth_capacity;
    int32_t cached_group_count;
    uint64_t cached_change;
    uint8_t cache_valid;

    int32_t list_group_base[64];
    uint64_t* entity_bindings;  // generation low, group number high
    uint32_t binding_capacity;

    // Group-aware sort.
    int32_t* group_start;
    int32_t* group_counter;
    int32_t group_counter_capacity;
    int32_t group_array_capacity;
    SortPair* members;
    int32_t member_capacity;
    SortPair* expanded;
    int32_t expanded_capacity;

    SpriteInstance* mask_rows;
    int32_t mask_capacity;

    // Sprite shapes of the current frame.
    ShapePiece* shape_pieces;
    int32_t shape_piece_count;
    int32_t shape_piece_capacity;
    SpriteInstance* shape_rows;
    int32_t shape_row_capacity;

    // Silhouettes of the current view.
    uint8_t occlusion_bits;
    uint64_t silhouette_point_key;
    int32_t silhouette_point_index;
};

void ViewState_Free(ViewState* state);

// The growth every view array shares: 256 rows when empty, then doubling.
// Contents are kept; 1 when the array holds at least `needed` rows.
int View_Grow(void** rows, int32_t* capacity, int64_t needed, size_t row_size);
// For tests of the failure paths: the nth growth from now (0: the next one)
// fails, once; -1 turns it off.
void View_FailGrowth(int32_t nth);
template <typename T>
inline int View_GrowArray(T** rows, int32_t* capacity, int64_t needed) {
    return View_Grow(reinterpret_cast<void**>(rows), capacity, needed, sizeof(T));
}
