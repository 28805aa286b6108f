#pragma once
// Polygon union and decomposition, in double precision on a tolerance grid.
// Polygon_Union merges counter-clockwise convex pieces into the outline loops
// of their union: outer outlines counter-clockwise, holes clockwise.
// Polygon_DecomposeWithHoles cuts such loops (inside by the even-odd rule)
// into convex pieces of at most 8 vertices, flagging the edges two pieces share.
// The composite collider, the camera confiner and navigation use both.

#include <cstdint>

#include "core/geometry/convex_piece.h"

// Outline loops as Polygon_Union returns them: all points one after another
// as (x, y) pairs, then the number of points of each loop. Free both arrays
// with free().
struct PolygonOutlines {
    float* points;
    int32_t* counts;
    int32_t loop_count;
};

// Unites the pieces; points closer than `tolerance` merge (0 or less means
// 1e-5). Returns the total number of output points, 0 on failure or when
// nothing remains; the outputs are then null, null and 0. When
// `out_short_of_memory` is given it tells an allocation failure (1: the
// result may miss loops, or be empty for that reason alone) from a union that
// is whole (0).
int32_t Polygon_Union(const ConvexPiece* pieces, int32_t piece_count, float tolerance, float** out_points,
                      int32_t** out_counts, int32_t* out_loop_count, int32_t* out_short_of_memory = nullptr);

// The number of convex pieces covering the region of the loops (`points` as
// (x, y) pairs, loop after loop); only the first min(result, capacity) are
// written, and a null `pieces` only counts. 0 for fewer than 3 points, a
// region of no height or want of memory, which `out_short_of_memory` (when
// given) tells apart with a 1.
int32_t Polygon_DecomposeWithHoles(const float* points, const int32_t* counts, int32_t loop_count,
                                   ConvexPiece* pieces, int32_t capacity, int32_t* out_short_of_memory = nullptr);

// Grows a convex counter-clockwise piece outward by `distance`, every edge
// moved by it (mitred corners); nothing for a distance of 0 or less or a
// piece of fewer than 3 vertices.
void ExtrudePolygon(ConvexPiece* piece, float distance);
