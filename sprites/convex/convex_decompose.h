#pragma once
// Cutting a simple polygon (an outline without holes) into convex pieces of
// at most 8 points, the only polygons the 2D physics collides.

#include <cstdint>

#include "core/geometry/convex_piece.h"

// Cleans the polygon (repeated and near-collinear points removed), winds it
// counter-clockwise, clips ears and merges neighbouring pieces while their
// union stays convex. Writes up to `capacity` pieces (edge flags 0) and
// returns how many; 0 for fewer than 3 usable points. `points` (x, y pairs) is
// only read.
int32_t Polygon_ConvexDecompose(const float* points, int32_t count, ConvexPiece* pieces, int32_t capacity);
