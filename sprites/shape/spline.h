#pragma once
// Splines of sprite shapes: control points packed four LinePoints rows each,
// whole-list edits (one revision per edit), tessellation into a polyline of
// cubic Bezier segments, and the vertex normal every offset polyline uses.

#include <cstdint>

#include "render/lines/line_points.h"

struct App;

struct SplinePoint {
    float position[3];
    float left_tangent[3];   // relative; shapes the segment ending here
    float right_tangent[3];  // relative; shapes the segment starting here
    int32_t mode;            // 0: tangents count as zero; 1, 2: used
    float height;            // 0.1 to 4, scales the edge sprites' height
    int32_t sprite_index;    // picks the edge sprite of the outgoing segment
    uint8_t corner;          // a corner piece may sit here
};

struct Vec2f {
    float x, y;
};

SplinePoint* Spline_DefaultPoint(SplinePoint* out, float x, float y, float z);
void Spline_PackPoint(const SplinePoint* point, float rows[12]);
void Spline_UnpackPoint(const float rows[12], SplinePoint* out);
int32_t Spline_PointCount(App* app, LinePoints handle);
// Count-then-fill: the point count, the first min(capacity, count) unpacked into out.
int32_t Spline_Get(App* app, LinePoints handle, SplinePoint* out, int32_t capacity);
int Spline_GetPoint(App* app, LinePoints handle, int32_t index, SplinePoint* out);
int Spline_Set(App* app, LinePoints handle, const SplinePoint* points, int32_t count);
int Spline_SetPoint(App* app, LinePoints handle, int32_t index, const SplinePoint* point);
int Spline_InsertPoint(App* app, LinePoints handle, int32_t index, const SplinePoint* point);
int Spline_RemovePoint(App* app, LinePoints handle, int32_t index);
void Spline_SegmentControls(const SplinePoint* points, int32_t count, int32_t segment, Vec2f out[4]);
// Count-then-fill over three optional output arrays; 0 for null points or
// fewer than 2. Allocates nothing.
int32_t SpriteShape_Tessellate(const SplinePoint* points, int32_t count, int closed, int32_t steps,
                               Vec2f* positions, int32_t* segments, float* heights, int32_t capacity);
// The miter normal of polyline point `index`, at most 4 long.
Vec2f PathNormal(const Vec2f* polyline, int32_t count, int closed, int32_t index);
