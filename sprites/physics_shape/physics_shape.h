#pragma once
// Per-sprite physics shapes: convex pieces in the sprite's local units (pixels
// relative to the pivot, divided by pixels per unit), built from the custom
// outlines of the texture's ".meta", else from the texture file's alpha, else
// from the sprite's rectangle, and kept until the sprite or its texture changes.
//
// Threads: only Sprite_GetPhysicsShape and Sprite_GetPhysicsShapeRadius build,
// and only the main thread calls them. The SpriteShape_Peek functions only
// read; job workers may call them while no build runs.

#include <cstdint>

#include "core/geometry/convex_piece.h"

struct App;
struct AssetDatabase;

// Where a silhouette stands: all lengths in units relative to the pivot,
// heights above the first non-empty row. Fields without a value stay 0.
struct SpriteSilhouetteBase {
    float bottom;
    float base_height;
    float base_left, base_right;
    float narrow_left, narrow_right, narrow_height;
};

// The piece count, with *pieces pointing into the cache (valid until the
// sprite's next rebuild); rebuilds a stale row first. 0 and null for an
// invalid sprite or when the cache cannot grow.
int32_t Sprite_GetPhysicsShape(App* app, uint32_t sprite, const ConvexPiece** pieces);
// As Sprite_GetPhysicsShape, and computes (once per build) the bounding radius
// around the pivot, the lowest point and the silhouette rows.
int32_t Sprite_GetPhysicsShapeRadius(App* app, uint32_t sprite, float* radius);

// Reads without building: 0 for an invalid sprite or a row without pieces,
// -1 when the row is missing or stale (or the radius is asked for and not
// computed yet), else the piece count.
int32_t SpriteShape_Peek(App* app, uint32_t sprite, const ConvexPiece** pieces, float* radius);
int32_t SpriteShape_PeekBottom(App* app, uint32_t sprite, float* bottom);
// 1 with *value = the silhouette base as a fraction of the rectangle's height.
int32_t SpriteShape_PeekSilhouetteBase(App* app, uint32_t sprite, float fraction, float* value);

// How far above its lowest row the silhouette first reaches 80 % of the
// greatest width among the lowest `fraction` of its rows, in units.
float Sprite_SilhouetteBase(App* app, uint32_t sprite, float fraction);
// 1 with the record filled; 0 with it zeroed when there is no silhouette.
int Sprite_GetSilhouetteBase(App* app, uint32_t sprite, float fraction, SpriteSilhouetteBase* out);

// The sprite's texture version (changes with every import or pixel change); 0 when invalid.
int32_t Sprite_ShapeVersion(App* app, uint32_t sprite);

// Frees every cached shape (asset database shutdown).
void SpriteShape_FreeAll(AssetDatabase* db);
