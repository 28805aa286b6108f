#pragma once
// The tilemap collider: every occupied cell of the entity's Tilemap whose tile
// asks for collision becomes convex pieces (the sprite's physics shape or the
// grid cell's outline), kept per chunk so that an edit rebuilds only its
// chunk, with the edges shared between pieces marked.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "world/entity/entity.h"

struct App;
struct Grid;
struct Tilemap;

struct TilemapCollider2D {
    float offset[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    uint8_t used_by_composite;
    float density;
    uint32_t material;
    float extrusion_factor;  // every piece grows outward by max(this, 0)
    // runtime, written by the tilemap collider sync
    int32_t slot_count;           // slots of the geometry, used and free (a free slot is an empty piece)
    int32_t geometry_revision;    // raised whenever a slot changed
    ConvexPiece* slots;           // owned by the physics world
};

void TilemapCollider2D_OnAdd(App* app, void* record, Entity entity);

// The convex pieces of every cell of the tilemap in its local frame, shared
// edges marked and grown by max(extrusion, 0); only the first `capacity` are
// written and a null `out` only counts. 0 without a context or Tilemap.
int32_t Physics2D_TilemapShapes(App* app, const Tilemap* tilemap, const Grid* grid, float extrusion,
                                ConvexPiece* out, int32_t capacity);
