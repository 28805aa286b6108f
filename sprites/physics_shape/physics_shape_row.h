#pragma once
// The cache row of one sprite, shared by the cache and the silhouette code.
// Rows live in the asset database's `sprite_shapes` table, indexed by sprite id.

#include <cstdint>

#include "core/geometry/convex_piece.h"

struct App;

struct SpritePhysicsShape {
    uint8_t valid;
    int32_t texture_version;
    float rect[4];                 // x, y, width, height at build time (compared bit for bit)
    float pivot_x, pivot_y;        // at build time
    float pixels_per_unit;         // the sprite's own value at build time
    int32_t piece_count;
    ConvexPiece* pieces;
    float radius;
    float bottom;
    float* row_widths;             // row_count widths, then row_count starts, in pixels
    float* row_starts;             // points into the widths' allocation
    int32_t row_count;
    int32_t first_row, last_row;   // -1 when no row is non-empty
    uint8_t computed;              // radius, bottom and rows match the pieces
};

// Without building: 0 for an invalid sprite or a row without pieces, -1 when
// the row is missing or stale, else the piece count with *row set.
int32_t SpriteShape_PeekRow(App* app, uint32_t sprite, const SpritePhysicsShape** row);
// The sprite's row, built first when stale, with radius, bottom and rows
// computed; null for an invalid sprite or when the cache cannot grow.
const SpritePhysicsShape* SpriteShape_ComputedRow(App* app, uint32_t sprite);
