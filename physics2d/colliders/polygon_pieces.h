#pragma once
// The convex pieces of polygon colliders: each outline is cut once per change
// of its point list, its shared inner edges are marked, and the pieces are
// kept in the physics world between steps.

#include <cstdint>

#include "core/geometry/convex_piece.h"

struct App;
struct Physics2DState;

struct PolygonGeometry2D {
    uint32_t component_id;
    int32_t points;     // the LinePoints handle last read
    uint64_t revision;  // its revision then; all bits set for a new row
    ConvexPiece* pieces;
    int32_t piece_count;
    int32_t piece_capacity;
    int32_t rebuilds;  // raised at every rebuild
    uint8_t seen;
};

// Brings the pieces of every PolygonCollider2D up to date (main thread,
// before the tables are used); a changed piece count clears `lists_built`.
void PolygonCollidersSync(Physics2DState* world, App* app);
// Sizes and refills the row index for `rows` rows; 0 when it cannot grow.
int PolyGeomTableRebuild(Physics2DState* world, int32_t rows);
// Marks every edge two pieces share in opposite directions.
void MarkInternalEdges(ConvexPiece* pieces, int32_t count);
// Frees the rows and the index.
void PolygonGeometry_Free(Physics2DState* world);
