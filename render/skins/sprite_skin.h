#pragma once
// Sprite skins: a triangle mesh over a sprite's rectangle, a small bone
// hierarchy and up to four bone influences per vertex. One entry per sprite
// id, baked once per load version into the form deformation reads (units
// around the pivot, uvs, normalized weights, bind poses and their inverses).
// A skin comes from the texture's ".meta" or is set by code, which wins until
// cleared. The SpriteSkin component binds a skinned sprite to the entities
// acting as its bones.
//
// Matrices are affine 4x4 floats, column-major, translation in 12-14.

#include <cstdint>

#include "world/entity/entity.h"
#include "world/types/type_registry.h"

struct App;

struct SkinBone {
    char name[64];     // matched to entity names
    int32_t parent;    // -1 for a root; a valid skin lists parents first
    float x, y;        // sprite pixels: a root's from the rectangle's lower left, y up; a child's in its parent's frame
    float rotation;    // degrees, counter-clockwise, relative to the parent
    float extra;       // carried along, never read
};

// Four bone indices and their weights; an influence whose weight is not
// above 0 is ignored and its index need not be valid.
struct SkinWeight {
    uint16_t bones[4];
    float weights[4];
};

struct SpriteSkinSource {
    const float* vertices;  // x, y per vertex in sprite pixels
    int32_t vertex_count;
    const uint32_t* indices;  // three per triangle
    int32_t index_count;
    const SkinBone* bones;
    int32_t bone_count;
    const SkinWeight* weights;  // one per vertex; may be null without bones
};

struct SpriteSkinBake {
    int32_t vertex_count;
    int32_t index_count;
    int32_t bone_count;
    const float* positions;  // x, y, z per vertex in units around the pivot, z = 0
    const float* uvs;        // u, v per vertex, v = 0 at the top of the texture
    const uint32_t* indices;
    const SkinWeight* weights;  // normalized
    const float* inverse_bind_poses;  // 16 per bone
    const float* bind_poses;          // 16 per bone
    const SkinBone* bones;
    float bounds_min[3];
    float bounds_max[3];
};

// The SpriteSkin component (type 66). The skinned sprite is the `sprite` of
// the SpriteRenderer on the same entity.
struct SpriteSkin {
    Entity root_bone;       // bones are searched by name below it
    int32_t bones;          // entity list: one entity per bone, in bone order; 0 none
    uint8_t always_update;  // deform every frame, even unseen
    uint8_t auto_rebind;    // rebind by name when the renderer's sprite changes
    int32_t bound_sprite;   // the sprite of the last automatic rebind; not serialized
};

enum {
    SKIN_MAX_VERTICES = 1 << 20,
    SKIN_MAX_BONES = 65535,
};

extern const KST_TypeDesc sprite_skin_desc;

// The sprite's bake, or null without a usable skin. Lock-free for a current
// entry; valid until the entry is refreshed again or the table grows, so
// never kept beyond the frame.
const SpriteSkinBake* Sprite_SkinBake(App* app, uint32_t sprite);
// Brings every entry up to date when anything changed; view preparation
// calls it on the main thread before any job reads skins.
void Sprite_SkinsPrepare(App* app);
int Sprite_SetSkin(App* app, uint32_t sprite, const SpriteSkinSource* source);
void Sprite_ClearSkin(App* app, uint32_t sprite);
// Borrowed arrays, valid until the entry changes; 0 (output cleared) without a skin.
int Sprite_GetSkin(App* app, uint32_t sprite, SpriteSkinSource* out);
// 1 when the skin passes every rule a baked skin relies on; `weight_rows` is
// the number of weight rows the source holds.
int Skin_Validate(const SpriteSkinSource* source, int32_t weight_rows);

int SpriteSkin_SetBones(App* app, Entity entity, const Entity* bones, int32_t count);
const Entity* SpriteSkin_GetBones(App* app, Entity entity, int32_t* count);
// Binds every bone by name, storing 0 for a bone not found; 1 when all were found.
int SpriteSkin_Rebind(App* app, Entity entity);
// As Rebind, but stores the list only when every bone was found.
int SpriteSkin_AutoRebind(App* app, Entity entity);
void SpriteSkin_OnAdd(App* app, void* record, Entity entity);
void SpriteSkin_OnRemove(App* app, void* record, Entity entity);
