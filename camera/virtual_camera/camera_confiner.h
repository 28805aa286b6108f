#pragma once
// The camera confiner: keeps a virtual camera's whole view inside a 2D shape
// by moving its centre to the nearest point of the region the view's centre
// may occupy (the shape shrunk by the view rectangle).

#include <cstdint>

#include "world/entity/entity.h"

struct App;
struct VirtualCamera;
struct VirtualCameraState;

// Component type 78.
struct CameraConfiner2D {
    Entity bounding_shape;
    float damping;  // seconds
};

// Closed loops of 2D points; the owner frees both arrays with free().
struct CameraRegion {
    float* points;  // x, y per point
    int32_t* counts;
    int32_t loop_count;
};

// Builds the region for paths of 2D points (x, y pairs) and a view of half
// size (hx, hy): 1 and at least one loop, or 0. Paths may be concave; points
// that are not finite are left out; a path that crosses itself fails.
int BuildRegion(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                CameraRegion* out);
// BuildRegion, shrinking the half sizes when the view does not fit.
int BuildRegionFitting(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                       CameraRegion* out);
// The point itself inside any loop, else the nearest point on the loops' edges.
void RegionNearest(const CameraRegion* region, const float p[2], float out[2]);
void CameraRegion_Free(CameraRegion* region);
// The nearest point of the fitting region, or the point when none can be built.
void CameraConfiner_Confine(const float* points, const int32_t* counts, int32_t path_count, float hx, float hy,
                            const float p[2], float out[2]);
// The camera's confiner correction for this frame (into its run-time fields).
void VirtualCamera_Confine(App* app, VirtualCameraState* state, Entity entity, VirtualCamera* camera,
                           const float framed[3], int orthographic, float pixel_perfect_size, float aspect,
                           float dt);
// Frees cache rows unused for more than 600 frames (all of them when all is 1).
void CameraConfiner_TrimCache(VirtualCameraState* state, int all);
