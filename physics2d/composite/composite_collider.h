#pragma once
// The composite collider: the box, capsule, circle, polygon and tilemap
// colliders of a body marked `used_by_composite` merged into one outline
// (with holes) and, in polygons mode, its convex pieces. Game code, the camera
// confiner and navigation read the outline paths through the accessors below.

#include <cstdint>

#include "core/geometry/convex_piece.h"
#include "world/entity/entity.h"

struct App;

enum CompositeGeometryType : int32_t {
    COMPOSITE_OUTLINES = 0,  // one edge segment per outline point
    COMPOSITE_POLYGONS = 1,  // one convex piece per shape
};

enum CompositeGenerationType : int32_t {
    COMPOSITE_SYNCHRONOUS = 0,  // rebuilt whenever a source changes
    COMPOSITE_MANUAL = 1,       // rebuilt on CompositeCollider2D_GenerateGeometry (or while it has none)
};

// One outline segment with its neighbours, in the composite's frame.
struct OutlineSegment2D {
    float previous[2];
    float start[2];
    float end[2];
    float next[2];
};

struct CompositeCollider2D {
    int32_t geometry_type;    // CompositeGeometryType
    int32_t generation_type;  // CompositeGenerationType
    float vertex_distance;    // union tolerance and vertex spacing of round sources
    float offset_distance;    // sources grow by this before the union when above 0
    float edge_radius;        // radius of the outline segments
    float offset[2];
    uint8_t is_trigger;
    uint8_t used_by_effector;
    float density;
    uint32_t material;
    // runtime, published by the composite sync; the arrays belong to the physics world
    uint32_t shape_count;  // segments in outlines mode, else convex pieces
    uint32_t geometry_version;
    uint8_t outlines_ready;
    uint8_t regenerate;
    int32_t path_count;
    ConvexPiece* pieces;
    OutlineSegment2D* segments;
    float* path_points;    // (x, y) pairs, path after path
    int32_t* path_counts;  // points per path
};

// What Physics2D_CompositeBuild makes; freed by Physics2D_CompositeFree.
struct CompositeGeometry2D {
    float* path_points;
    int32_t* path_counts;
    int32_t path_count;
    ConvexPiece* pieces;
    int32_t piece_count;
};

void CompositeCollider2D_OnAdd(App* app, void* record, Entity entity);

// Unites the pieces under the record's settings into `out` (cleared first);
// the number of outline paths.
int32_t Physics2D_CompositeBuild(const ConvexPiece* pieces, int32_t piece_count, const CompositeCollider2D* record,
                                 CompositeGeometry2D* out);
void Physics2D_CompositeFree(CompositeGeometry2D* geometry);

// Asks for a rebuild of the entity's composite and runs it now; the
// composite, or null without one.
CompositeCollider2D* CompositeCollider2D_GenerateGeometry(App* app, Entity entity);
int32_t CompositeCollider2D_PathCount(App* app, Entity entity);
// The sum of the points of all paths.
int32_t CompositeCollider2D_PointCount(App* app, Entity entity);
// The point count of path `path`; copies its first min(count, capacity)
// points, each plus the composite's offset, as (x, y) pairs into `out`.
int32_t CompositeCollider2D_GetPath(App* app, Entity entity, int32_t path, float* out, int32_t capacity);
uint32_t CompositeCollider2D_ShapeCount(App* app, Entity entity);
