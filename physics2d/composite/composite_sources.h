#pragma once
// The source colliders of a composite as convex pieces in the composite's
// frame: boxes, capsules and circles from their sizes, polygon and tilemap
// colliders from their cached pieces.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "world/entity/entity.h"

struct App;

// A 2D affine map: p -> p.x * column_x + p.y * column_y + translation.
struct SourceMatrix2D {
    float column_x[2];
    float column_y[2];
    float translation[2];
};

// The map from a source entity's frame to the composite entity's frame: the
// local Transforms from the source up to (not including) the composite.
void SourceMatrix(App* app, Entity source, Entity composite, SourceMatrix2D* out);

// The number of pieces the source collider (component type and record) makes
// under the matrix; only the first `capacity` are written, a null `out` only
// counts. 0 for an unsupported type, a null record or matrix, or a degenerate source.
int32_t Physics2D_CompositeSourceShapes(int32_t type, const void* record, const SourceMatrix2D* matrix,
                                        float vertex_distance, ConvexPiece* out, int32_t capacity);
