#pragma once
// Skin deformation: once per frame every skinned sprite whose bones are all
// alive becomes a skin item with one matrix per bone (bone world matrix ×
// inverse bind pose); views deform only the items they see (or that always
// update), at most once a frame, into triangle-form SpriteInstance rows.

#include <cstdint>

#include "render/render_rows.h"
#include "world/entity/entity.h"

struct App;
struct Renderer;
struct RenderList;
struct RenderView;
struct SpriteRenderer;
struct SpriteSkinBake;
struct ViewInfo;
struct ViewItem;

struct SkinItem {
    Entity entity;
    const SpriteRenderer* renderer;  // valid this frame
    const SpriteSkinBake* bake;      // valid this frame
    const Entity* bones;             // into the entity list, valid this frame
    int32_t first_triangle;
    int32_t triangle_count;
    int32_t first_vertex;
    int32_t first_bone;
    float deformed_center[3];
    float deformed_radius;  // valid once deformed
    float bone_center[3];
    float bone_radius;      // valid when always_update is off
    float sort_point[3];
    uint32_t texture;
    uint32_t color[2];  // four halves
    uint8_t always_update;
    uint8_t deformed;
};

// The renderer's skin working set; every array only grows.
struct SkinState {
    SkinItem* items;
    int32_t item_count;
    int32_t item_capacity;
    float* bone_matrices;  // 16 per bone of every item, items in order
    int32_t matrix_capacity;
    SpriteInstance* triangles;
    int32_t triangle_capacity;
    float* vertices;  // x, y, z per deformed vertex
    int32_t vertex_capacity;
    // Per entity slot: the skin frame stamp of its item and the item's index.
    int32_t* stamps;
    int32_t* rows;
    int32_t entity_capacity;
    int32_t frame_stamp;
    // The SpriteRenderer of each active SpriteSkin, rebuilt when the world's
    // structure or the active SpriteSkin count changes.
    const SpriteRenderer** renderer_cache;
    int32_t cache_capacity;
    int32_t cache_count;
    uint64_t cache_change;
    uint8_t cache_valid;
    int32_t* deform_list;
    int32_t deform_capacity;
};

// Parameters of RenderList_AddSpriteSkin.
struct SpriteSkinDraw {
    int32_t sprite;
    const float* bone_matrices;  // one world matrix per bone, in the bake's bone order
    int32_t bone_matrix_count;
    float color[4];
    int32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t unlit;
    int32_t mask_interaction;  // 1 and 2 kept, else 0
    float world[16];
    uint8_t flip_x, flip_y;
    int32_t material;
    int32_t property_block;
    int32_t sort_point;  // 2: the bottom centre; else the matrix's translation
    int32_t occlusion;   // 1-3 kept, else 0
    float silhouette_color[4];  // all 0: the default (1, 1, 1, 0.5)
    int32_t silhouette_material;
};

struct SkinMatrixJob {
    App* app;
    Renderer* renderer;
};

struct SkinDeformJob {
    App* app;
    Renderer* renderer;
    const int32_t* items;  // item indices
};

enum {
    SKIN_PARALLEL_BONES = 1024,
    SKIN_PARALLEL_VERTICES = 4096,
};

void SkinState_Free(SkinState* state);
// Once per frame (the first call after Render_EndFrame): items and all bone matrices.
void SkinFrame(App* app, Renderer* renderer);
void SkinMatrixJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
void SkinDeformJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
// W × diag(fx, fy, 1) × W⁻¹: the mirror about the entity's own axes through its origin.
void SkinFlip(float out[16], const float* world, int flip_x, int flip_y);
// One deformed vertex per bake vertex, in bake order, and one triangle row
// per index triple; `matrices` point at the item's first bone.
void SkinDeform(const SpriteSkinBake* bake, const float* matrices, const uint32_t color[2], float* out_vertices,
                SpriteInstance* out_rows, float out_min[3], float out_max[3]);
// The index of the entity's skin item this frame, or -1.
int32_t Skin_ItemOf(const Renderer* renderer, Entity entity);
// View preparation: prepares skins, builds the frame's items and deforms the
// ones this view needs (world views with usable transforms only).
void PrepareSkins(App* app, Renderer* renderer, const ViewInfo* info, int world_usable);
// The items of the view's deformed, visible skins from view item `first` on, at most `capacity`.
int32_t GatherSkins(App* app, Renderer* renderer, const ViewInfo* info, int32_t first, int32_t capacity);

int RenderList_AddSpriteSkin(App* app, RenderList* list, const SpriteSkinDraw* params);
int Render_DebugSkins(App* app, int32_t* deformed);
