#pragma once
// Temporary placed shapes of the casts and overlaps, and moved copies of
// placed shapes (with room for the vertices beyond the fourth).

#include <cstdint>

#include "physics2d/shapes/shape.h"

struct QueryShape2D {
    PhysicsShape2D shape;
    PlacedShape2D placed;
};

// Each returns 0 for a non-finite argument (nothing placed).
int QueryCircle(QueryShape2D* q, const float center[2], float radius);
int QueryBox(QueryShape2D* q, const float center[2], const float size[2], float angle);
int QueryCapsule(QueryShape2D* q, const float center[2], const float size[2], int32_t capsule_direction, float angle);

struct MovedShape2D {
    PlacedShape2D placed;
    float more[8];
};
// A copy of `from` moved by `offset`.
void MoveShape(const PlacedShape2D& from, const float offset[2], MovedShape2D* out);
