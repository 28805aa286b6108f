#pragma once
// The working records the geometry build hands between its fill, edge and
// batch stages. Private to sprites/shape.

#include <cstdint>

#include "sprites/shape/spline.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_profile.h"

struct App;
struct SpriteShapeController;

struct SpriteShapeQuad {
    uint32_t sprite;
    uint32_t texture;  // of the sprite's draw record, 0 when it has none
    int32_t order;
    int32_t sequence;  // creation index within the build
    SpriteShapeVertex v[4];  // drawn as (0, 1, 2) and (0, 2, 3)
};

struct SpriteShapeQuadList {
    App* app;
    SpriteShapeQuad* quads;
    int32_t count;
    int32_t capacity;
    int32_t sequence;
    int32_t limit;  // quads one build may make: hostile outlines must not ask for millions
};

// What the edge stage reads of one build.
struct SpriteShapeOutline {
    const SplinePoint* points;
    int32_t point_count;
    const Vec2f* positions;  // tessellated
    const int32_t* segments;
    const float* heights;
    int32_t n;
    int closed;
};

// Appends a quad with the next sequence number; false when it could not be
// stored or the build's limit is reached.
bool ShapeQuads_Add(SpriteShapeQuadList& list, const SpriteShapeQuad& quad);
// The edge pieces and corners of a profile with at least one angle range.
void SpriteShape_BuildEdges(SpriteShapeQuadList& list, const SpriteShapeOutline& outline,
                            const SpriteShapeController* controller, const SpriteShapeProfileData* profile,
                            SpriteShapeGeometry* geometry);
