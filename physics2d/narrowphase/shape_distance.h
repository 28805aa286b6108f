#pragma once
// Geometry on placed shapes shared by the contacts, continuous collision, the
// triggers, the mover and the queries: closest points of two cores, overlap
// by separating axes, signed gaps and separations, the best separating edge,
// the one-point manifold of a circle and a linear sweep.
//
// A placed shape is a core (a point, a segment or a convex counter-clockwise
// polygon of up to 8 vertices) grown by its radius.

#include <cstdint>

struct PlacedShape2D;

struct ManifoldPoint2D {
    float position[2];
    float separation;
    uint32_t id;
};

// A normal from A to B and up to two points.
struct Manifold2D {
    float normal[2];
    int32_t point_count;
    ManifoldPoint2D points[2];
};

// Vertex k of a placed core (vertices beyond the fourth live in `more`).
inline const float* ShapeVertex(const PlacedShape2D& s, int32_t k);

// Edge normals (dy, -dx) / length, zero for a zero-length edge, of the edges
// from vertex i to vertex (i + 1) mod count; a segment has two opposite edges.
// Returns the number of edges (0 for a point or an empty shape).
int32_t EdgeNormals(const PlacedShape2D& s, float normals[8][2]);

// Distance of the two cores (radii ignored) with the closest points;
// 1.8439089e19 with nothing written when no pair of vertex and edge exists.
float CoreDistance(const PlacedShape2D& a, const PlacedShape2D& b, float on_a[2], float on_b[2]);
// 1 when the cores overlap on every separating axis, with the smallest depth
// and its normal from A towards B.
int CoreOverlap(const PlacedShape2D& a, const PlacedShape2D& b, float* depth, float normal[2]);
// Signed gap of the surfaces with the surface points and the normal.
float ShapeGap(const PlacedShape2D& a, const PlacedShape2D& b, float on_a[2], float on_b[2], float normal[2]);
// Signed separation of the surfaces, normal from A to B.
float Separation(const PlacedShape2D& a, const PlacedShape2D& b, float normal[2]);
// The largest, over A's edges with a non-zero normal, of the smallest signed
// distance of B's core vertices from that edge; `edge` receives the edge.
float MaxSeparationN(const PlacedShape2D& a, const float (*normals)[2], int32_t count, const PlacedShape2D& b,
                     int32_t* edge);
// A circle of radius r at p against shape s: 1 with a one-point manifold
// (normal from s to the circle) when it lies within the margin.
int CollidePoint(const PlacedShape2D& s, const float p[2], float r, float margin, Manifold2D* out);
// A moving by t * motion, t in [0, 1), against B: 1 with the first t at which
// they come within `target` of each other and the normal there.
int Sweep(const PlacedShape2D& a, const float motion[2], const PlacedShape2D& b, float target, float* fraction,
          float normal[2]);

#include "physics2d/shapes/shape.h"

inline const float* ShapeVertex(const PlacedShape2D& s, int32_t k) {
    return k < 4 ? s.points[k] : s.more + 2 * (k - 4);
}
