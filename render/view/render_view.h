#pragma once
// One camera's view for one frame, a plain value record, and the per-view work
// records that view preparation fills: view items, sort pairs, silhouette
// slots, the culling record and sorting groups.

#include <cstdint>

#include "gpu/gpu.h"
#include "world/entity/entity.h"

struct RenderList;

struct RenderView {
    GPURenderTarget target;
    float viewport[4];  // pixels inside the target, y from the top
    float view[16];
    float projection[16];
    float camera_position[3];
    float camera_forward[3];
    int32_t orthographic;
    int32_t clear_mode;
    float background[4];
    int32_t world_view;  // gathers the world's components and the frame list's world entries
    RenderList** extra_lists;
    int32_t extra_list_count;  // negative: none
    int32_t debug_mode;
    Entity camera_entity;
    uint64_t view_ids[2];  // tell apart views of one camera; 0, 0 for the camera loop's own
    int32_t post_processing;
    int32_t antialiasing;
    uint32_t excluded_layers;
    uint32_t excluded_volumes;
    int32_t volume_trigger_set;
    float volume_trigger_position[3];
    float pixel_snap_scale;
};

// Draw types of view items, the renderer's pipeline table indices. Every one
// of the 51 slots is built at start-up; 14 to 24 serve the 2D-light passes.
enum DrawType : uint8_t {
    DRAW_TYPE_SPRITE = 0,
    DRAW_TYPE_MESH_OPAQUE = 1,
    DRAW_TYPE_MESH_OPAQUE_MIRRORED = 2,  // front faces culled
    DRAW_TYPE_MESH_TRANSPARENT = 3,
    DRAW_TYPE_MESH_TRANSPARENT_MIRRORED = 4,
    DRAW_TYPE_SPRITE_WIRE = 5,
    DRAW_TYPE_MESH_WIRE = 6,
    DRAW_TYPE_TEXT = 7,
    DRAW_TYPE_TEXT_WIRE = 8,  // text and UI quads
    DRAW_TYPE_SPRITE_NO_DEPTH = 9,
    DRAW_TYPE_TEXT_NO_DEPTH = 10,
    DRAW_TYPE_UI = 11,
    DRAW_TYPE_UI_NO_DEPTH = 12,
    DRAW_TYPE_SPRITE_LIT = 13,
    DRAW_TYPE_LIGHT_ADDITIVE = 14,
    DRAW_TYPE_LIGHT_PREMULTIPLIED = 15,
    DRAW_TYPE_LIGHT_FLAT_ADDITIVE = 16,
    DRAW_TYPE_LIGHT_FLAT_PREMULTIPLIED = 17,
    DRAW_TYPE_LIGHT_ID_ADDITIVE = 18,
    DRAW_TYPE_LIGHT_ID_PREMULTIPLIED = 19,
    DRAW_TYPE_NORMAL_MAP = 20,
    DRAW_TYPE_SHADOW_EDGE = 21,
    DRAW_TYPE_LIGHT_FLAT = 22,
    DRAW_TYPE_LIGHT_ID = 23,
    DRAW_TYPE_SPRITE_SHADOW = 24,
    DRAW_TYPE_CORNERS = 25,
    DRAW_TYPE_CORNERS_LIT = 26,
    DRAW_TYPE_CORNERS_WIRE = 27,
    DRAW_TYPE_CORNERS_NORMALS = 28,
    DRAW_TYPE_MASK_WRITE = 29,
    DRAW_TYPE_MASK_CLEAR = 30,
    DRAW_TYPE_TRIANGLES = 31,
    DRAW_TYPE_TRIANGLES_LIT = 32,
    DRAW_TYPE_TRIANGLES_WIRE = 33,
    DRAW_TYPE_TRIANGLES_NORMALS = 34,
    // Mask-interaction variants: the inside form, the outside form one above.
    DRAW_TYPE_SPRITE_INSIDE_MASK = 35,
    DRAW_TYPE_SPRITE_OUTSIDE_MASK = 36,
    DRAW_TYPE_SPRITE_LIT_INSIDE_MASK = 37,
    DRAW_TYPE_SPRITE_LIT_OUTSIDE_MASK = 38,
    DRAW_TYPE_CORNERS_INSIDE_MASK = 39,
    DRAW_TYPE_CORNERS_OUTSIDE_MASK = 40,
    DRAW_TYPE_CORNERS_LIT_INSIDE_MASK = 41,
    DRAW_TYPE_CORNERS_LIT_OUTSIDE_MASK = 42,
    DRAW_TYPE_MESH_TRANSPARENT_INSIDE_MASK = 43,
    DRAW_TYPE_MESH_TRANSPARENT_OUTSIDE_MASK = 44,
    DRAW_TYPE_MESH_TRANSPARENT_MIRRORED_INSIDE_MASK = 45,
    DRAW_TYPE_MESH_TRANSPARENT_MIRRORED_OUTSIDE_MASK = 46,
    DRAW_TYPE_TRIANGLES_INSIDE_MASK = 47,
    DRAW_TYPE_TRIANGLES_OUTSIDE_MASK = 48,
    DRAW_TYPE_TRIANGLES_LIT_INSIDE_MASK = 49,
    DRAW_TYPE_TRIANGLES_LIT_OUTSIDE_MASK = 50,
    DRAW_TYPE_COUNT = 51,
};

// Where an item's instance rows come from.
enum InstanceSource : uint8_t {
    INSTANCE_PREPARED = 0,      // rows at `source`
    INSTANCE_SPRITE_SIMPLE = 1, // built from the SpriteRenderer at `source`
    INSTANCE_SPRITE_DRAWN = 2,  // sliced or tiled, built from the SpriteRenderer
    INSTANCE_MESH_WORLD = 3,    // one mesh instance from `world`
    INSTANCE_SKIN = 4,          // triangles of the SpriteRenderer's baked skin
};

struct ViewItem {
    uint64_t key;
    const void* source;
    const float* world;
    int32_t count;  // 0 nothing to draw, -1 culled by the frustum
    int32_t texture;
    int32_t mesh;
    int32_t material;
    int32_t block;
    int32_t group;
    uint8_t kind;
    uint8_t type;
    uint8_t instance_source;
    uint8_t stencil_mode;
    uint8_t stencil_ref;
    uint8_t unlit;
    uint8_t light_slot;
    uint8_t mask_interaction;
    uint8_t own_texture;
    uint8_t occlusion;
    uint8_t silhouette_mode;
};

// A key and a view item index; with bit 31 set the index names a sorting group.
struct SortPair {
    uint64_t key;
    uint32_t index;
};

enum : uint32_t { SORT_PAIR_GROUP = 0x80000000u };

struct SilhouetteSlot {
    float color[4];
    int32_t material;
};

enum ViewSortKind { VIEW_SORT_DISTANCE = 0, VIEW_SORT_DEPTH = 1, VIEW_SORT_AXIS = 2 };

struct ViewInfo {
    float planes[6][4];  // left, right, bottom, top, near, far; inside when a·p + d >= 0
    int32_t sort_kind;   // ViewSortKind
    float camera_position[3];
    float sort_axis[3];
    float camera_forward[3];
    int32_t layer_count;
    int32_t layer_ids[32];
    Entity camera_entity;
    uint32_t culled_layers;
    const uint8_t* entity_layers;  // by entity index; null: no layer rule
};

struct SortGroup {
    uint64_t key;
    int32_t parent;  // enclosing group number, 0 at the root
    int32_t order;
    int32_t layer_index;
    float sort_y;
};
