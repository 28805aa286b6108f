#pragma once
// The static shape index: a hashed grid of six cell sizes over the static
// shapes, rebuilt only when a static changes, with the per-pass check that
// finds such changes.

#include <cstdint>

#include "physics2d/effectors/effectors.h"
#include "world/entity/entity.h"

struct App;
struct Physics2DState;

// Where a static shape comes from.
struct StaticSource2D {
    void* transform;
    const void* component;
    int32_t collider_kind;
    Entity entity;
    int32_t piece;
    int32_t piece_count;  // the collider's pieces when the tables were built
};

// Everything a static shape's geometry and surface depend on, compared whole.
struct StaticCheck2D {
    float transform[9];
    float values[16];  // by collider kind
    uint32_t counts[2];
    int32_t layer;
    uint32_t material;
    uint32_t used_by_effector;
    // the entity's platform and surface effectors, only for a collider used by effectors
    PlatformEffector2D platform;
    uint32_t platform_enabled;
    SurfaceEffector2D surface;
    uint32_t surface_enabled;
};

struct StaticCell2D {
    int32_t x, y, level;
    uint32_t first_item;
    uint32_t item_count;
    uint32_t fill_cursor;
    uint32_t stamp;
};

// A static shape covering more cells than this goes to the oversized list.
enum { STATIC_MAX_CELLS_PER_SHAPE = 4096 };

// Cells of a bounds box at a cell size, each coordinate clamped to
// +-1,000,000 (NaN gives cell 0).
void CellRange(const float bounds[4], float cell, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// Rebuilds the cell table and the item lists from the bounds and levels; 0
// when memory ran out, the index then finding no static until a build succeeds.
int StaticBuild(Physics2DState* world, const float (*bounds)[4], const uint32_t* levels, int32_t count);
// Replaces the cell table by one of `capacity` slots; 0 without memory.
int StaticGrow(Physics2DState* world, uint32_t capacity);
// The per-pass check of the statics; refreshes them and rebuilds the index
// when one changed, clears `lists_built` when their number changed.
void RefreshStatics(Physics2DState* world, App* app);
// Refreshes the static shapes of the tilemap slots that the tilemap collider
// sync marked dirty and empties the dirty lists; with `full` only empties
// them. 1 when a static shape was refreshed.
int TilemapStaticsRefresh(Physics2DState* world, App* app, int full);
// The cell of the current build, or null.
const StaticCell2D* StaticFindCell(const Physics2DState* world, int32_t x, int32_t y, int32_t level);
// Level of a static shape's bounds (0..5).
uint32_t StaticLevelOf(const Physics2DState* world, const float bounds[4]);
