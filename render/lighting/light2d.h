#pragma once
// 2D lights and shadow casters: render-list entries, the per-view caster
// records and the functions the view's light preparation is built from.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "render/lighting/light_prep_state.h"

struct App;
struct Renderer;
struct RenderList;
struct RenderView;
struct ViewInfo;
struct SpriteDrawParams;

// ---- render-list entries (any thread)

// Appends a light; a null matrix is the identity. Nothing for a null list or light.
void RenderList_AddLight2D(RenderList* list, const Light2D* light, const float* world);
// Appends a caster and, for a collider-source caster given colliders, up to 64
// world-space pieces of them. Nothing for a null list, record or matrix.
void RenderList_AddShadowCaster2D(RenderList* list, const ShadowCaster2D* caster, const float* world,
                                  const SpriteDrawParams* sprite, const int32_t* collider_types,
                                  const void* const* colliders, int32_t collider_count, uint32_t composite_key);

// ---- caster shapes and culling

// What a caster uses of its sprite renderer or sprite description.
struct CasterSpriteInfo {
    uint32_t sprite;
    int32_t flip_x;
    int32_t flip_y;
    uint32_t sorting_layer;
    int32_t order_in_layer;
};

// The collider's world-space convex pieces (at most `capacity`); circles become 24-gons.
int32_t ColliderWorldPieces(int32_t type, const void* collider, const float* world, ConvexPiece* out,
                            int32_t capacity);
// An outline of n points as pieces of at most 8 points (fan pieces sharing
// edges when longer); nothing for 2 points or fewer.
int32_t OutlinePieces(const float (*points)[2], int32_t count, ConvexPiece* out, int32_t capacity);
// The ground line as a fraction of the sprite's height (0..0.95); -1 when a
// cached shape was stale inside a job.
int SpriteGroundBottom(App* app, const ShadowCaster2D* caster, uint32_t sprite, int in_job, float* out);
int CasterNeeded(const Renderer* renderer, const ViewInfo* info, const float center[2], float radius,
                 const ShadowCaster2D* caster, float height, float width);
int ShapeCasterNeeded(App* app, const Renderer* renderer, const ViewInfo* info, const ShadowCaster2D* caster,
                      const float* world, const CasterSpriteInfo* sprite);

struct TileChunkFilterData {
    const Renderer* renderer;
    const ViewInfo* info;
    const ShadowCaster2D* caster;
};
int TileChunkNear(void* data, const float center[3], float radius);

// ---- view caster records

// Growable caster and piece arrays a build writes into.
struct CasterTarget {
    ViewCaster** casters;
    int32_t* caster_count;
    int32_t* caster_capacity;
    ConvexPiece** pieces;
    int32_t* piece_count;
    int32_t* piece_capacity;
};

// 1 when a record was appended, 0 when the caster is not needed or has no
// shape, -1 when a cached sprite shape was stale inside a job.
int BuildViewCaster(App* app, const Renderer* renderer, const ViewInfo* info, const ShadowCaster2D* caster,
                    const float* world, const CasterSpriteInfo* sprite, const ConvexPiece* given, int32_t given_count,
                    uint32_t composite_key, int in_job, const CasterTarget* target);

// ---- the caster phase of a view
void GatherViewCasters(App* app, Renderer* renderer, const RenderView* view, const ViewInfo* info);
// Sort keys, order and ID slots of the gathered casters.
void SortViewCasters(App* app, Renderer* renderer, const ViewInfo* info);
// 1 when the radix sort placed the casters, 0 when the caller must sort otherwise.
int SortViewCastersRadix(App* app, LightPrepState* state);
int CasterCompare(const ViewCaster& a, const ViewCaster& b);

// ---- test functions
int32_t Render_DebugViewCasters(App* app);
// 1 when pseudo-random casters come out of the radix sort in comparison-sort order.
int Render_DebugCasterSortCheck(App* app, uint32_t seed, int32_t count, int groups);
