#pragma once
// The rows a render list stores: GPU instance rows, draw entries and the side
// rows that view preparation reads beside the world's components.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "render/lighting/gi_emitter.h"
#include "render/lighting/light_components.h"
#include "render/lines/line_renderer.h"
#include "render/sprites/sprite_params.h"
#include "world/entity/entity.h"

// ---------------------------------------------------------------- instance rows

// One sprite-like quad or triangle, 80 bytes, the layout the GPU reads. This is
// the affine form; the corners and triangle forms reuse the same 80 bytes.
struct SpriteInstance {
    float c0[4];     // rows of the 3x4 corner-to-world transform
    float c1[4];
    float c2[4];
    float uv[4];     // u, v, width, height
    float color[4];
};
static_assert(sizeof(SpriteInstance) == 80, "SpriteInstance is a GPU row");

// One mesh instance, 64 bytes: the object-to-world rows and a colour.
struct MeshInstance {
    float c0[4];
    float c1[4];
    float c2[4];
    float color[4];
};
static_assert(sizeof(MeshInstance) == 64, "MeshInstance is a GPU row");

// One UI quad or text glyph, 160 bytes.
struct UIInstance {
    float c0[4];
    float c1[4];
    float c2[4];
    float uv[4];
    float color[4];
    float outline_color[4];  // text only; UI quads leave it zero
    float params[4];
    float clip_u[4];
    float clip_v[4];
    float clip_soft[4];
};
static_assert(sizeof(UIInstance) == 160, "UIInstance is a GPU row");

// ---------------------------------------------------------------- draw entries

enum DrawEntryKind : uint8_t {
    DRAW_ENTRY_SPRITES = 0,
    DRAW_ENTRY_MESH = 1,
    DRAW_ENTRY_TEXT = 2,
    DRAW_ENTRY_UI_QUADS = 3,
};

enum { DRAW_ENTRY_MAX_ORDER = 16383 };

// One draw submission. Adders start from an all-zero entry.
struct DrawEntry {
    uint8_t kind;               // DrawEntryKind
    uint8_t mirrored;           // meshes: negative-determinant instances
    uint8_t screen;             // 1: drawn only by the frame list's overlay pass
    uint8_t has_order;          // order replaces the texture in the sort key
    uint8_t stencil_mode;       // UI masking: 0 none, 1 reference only, 2-4 mask modes 1-3
    uint8_t stencil_ref;
    uint8_t has_sort_point;
    uint8_t unlit;
    uint8_t corners_form;       // rows are corners-form SpriteInstances (trails)
    uint8_t triangle_form;      // rows are triangle-form SpriteInstances
    uint8_t own_texture;        // sprite-shape pieces drawn with the sprite's own texture
    uint8_t layer;              // entity layer 0-31
    uint8_t mask_interaction;   // 0 none, 1 or 2
    uint8_t occlusion;          // 0 none, 1-3
    uint16_t order;             // 0-16383, used when has_order is 1
    int32_t first;              // first instance row in the kind's row array
    int32_t count;              // instance rows
    int32_t texture;
    int32_t mesh;
    int32_t material;           // 0: built-in
    int32_t property_block;     // 0 none, a block index, or a binding slot with bit 31 set
    int32_t sorting_layer;      // sorting-layer id
    int32_t order_in_layer;
    int32_t sorting_group;      // 1-based SortingGroupRow, 0 none
    int32_t silhouette;         // 1-based SilhouetteRow, 0 none
    float sphere_center[3];
    float sphere_radius;
    float sort_point[3];
    Entity camera;              // canvases drawn through one camera
    Entity owner;               // set by RenderList_SetOwnerSince
    const SpriteInstance* instances;  // sprites drawn by reference; null: rows of the list
};

// ---------------------------------------------------------------- side rows

// Component records copied into side rows. Their field tables and hooks come
// with the components' own module; the layouts here are the serialized order.
struct SpriteMask {
    uint32_t sprite;
    float alpha_cutoff;
    uint8_t is_custom_range;
    uint32_t front_sorting_layer;
    int32_t front_sorting_order;
    uint32_t back_sorting_layer;
    int32_t back_sorting_order;
};

struct SortingGroup {
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t sort_at_root;
};

struct SilhouetteRow {
    float color[4];
    int32_t material;
};

struct SpriteMaskRow {
    SpriteMask mask;
    float world[16];  // identity when none was given
    uint8_t layer;
};

struct SortingGroupRow {
    SortingGroup group;
    float position[3];
    int32_t parent;   // an earlier row, -1 none
};

struct EntityGroupRow {
    Entity entity;
    int32_t sorting_group;  // 1-based
};

// The rows below are written and read by the line renderers and the 2D
// lighting and post-processing code; this module keeps their storage and the
// fields the Since calls stamp.
struct LineRendererRow {
    LineRenderer line_renderer;  // its positions handle is not drawn: the row's points are
    int32_t first_point;
    int32_t point_count;
    float matrix[16];
    uint8_t layer;
    int32_t sorting_group;
};

struct LinePoint3 {
    float x, y, z;
};

// One light of a render list: the whole component record and its matrix.
struct Light2DEntry {
    Light2D light;
    float world[16];  // identity when none was given
    uint8_t layer;
};

// A volume item: the Volume component's five fields, its shapes' range in
// the list's shape array and its layer (0 for items of RenderList_AddVolume).
struct VolumeRow {
    uint8_t is_global;
    float blend_distance;
    float weight;
    float priority;
    int32_t profile;
    int32_t first_shape;
    int32_t shape_count;
    uint8_t layer;
};

struct VolumeShapeRow {
    uint8_t bytes[80];  // one ColliderShape2D, copied whole
};

// The sprite of a list caster: what of a sprite description the caster uses.
struct CasterSpriteDesc {
    uint32_t sprite;
    float color[4];
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t flip_x;
    uint8_t flip_y;
};

// One shadow caster of a render list; its pieces are world-space rows of the
// list's ConvexPiece array.
struct ShadowCasterRow {
    ShadowCaster2D caster;
    float world[16];
    int32_t has_sprite;
    CasterSpriteDesc sprite;  // zeros without a sprite
    int32_t first_piece;
    int32_t piece_count;
    uint32_t composite_key;  // casters with the same nonzero key share one ID slot
    int32_t sorting_group;
};

// One global-illumination emitter of a render list.
struct GIEmitterRow {
    GIEmitter2D emitter;
    float world[16];
    int32_t has_sprite;
    SpriteDrawParams sprite;  // zeros without a sprite; sprite, colour and flips are used
    uint8_t layer;
};

