#pragma once
// The geometry of one sprite shape as its build leaves it and the renderer
// draws it: a triangulated fill and the quads of edges and corners, merged
// into batches that share a texture and an order. Coordinates are in the
// shape's local space; the renderer applies the entity's world matrix.

#include <cstdint>

struct SpriteShapeVertex {
    float x, y;  // local space, world units
    float u, v;
};

struct SpriteShapeBatch {
    uint32_t sprite;
    int32_t first_index;  // into the index array
    int32_t index_count;  // a multiple of 3
    // 1 for the fill, drawn with the sprite's own record and texture; edge
    // and corner batches follow the sprite's atlas binding.
    int32_t fill;
    int32_t order;  // the fill's is SPRITE_SHAPE_FILL_ORDER
};

enum : int32_t { SPRITE_SHAPE_FILL_ORDER = -2147483647 };

// Arrays are reused from build to build and only grow (64 entries, then
// doubling).
struct SpriteShapeGeometry {
    SpriteShapeVertex* vertices;
    int32_t vertex_count;
    int32_t vertex_capacity;
    uint32_t* indices;  // three per triangle, counter-clockwise for the fill
    int32_t index_count;
    int32_t index_capacity;
    SpriteShapeBatch* batches;  // in drawing order, the fill first
    int32_t batch_count;
    int32_t batch_capacity;
    float min_x, min_y, max_x, max_y;  // of all vertices; all 0 without any
    int32_t edge_run_count;
    int32_t corner_count;
};
