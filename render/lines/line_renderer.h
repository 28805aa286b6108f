#pragma once
// Ribbon components: LineRenderer draws a polyline kept in the point-list
// store; TrailRenderer draws the path its entity travelled, as time-stamped
// points that age out. Both share the ribbon geometry of line_geometry.h.

#include <cstdint>

#include "render/lines/line_points.h"
#include "world/curves/curves.h"
#include "world/entity/entity.h"

struct App;

struct LineRenderer {
    LinePoints positions;
    uint8_t loop;
    uint8_t use_world_space;
    uint8_t unlit;
    MinMaxCurve width;
    float width_multiplier;
    MinMaxGradient color;
    int32_t corner_vertices;   // 0-90 extra vertices bending each corner
    int32_t end_cap_vertices;  // 0-90 extra vertices bending each open end
    int32_t alignment;         // 0 faces the camera, 1 the transform's plane
    int32_t texture_mode;      // 0 stretch, 1 tile, 2 per segment, 3 repeat per segment
    float texture_scale;
    float texture_scale_y;
    uint32_t sprite;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t mask_interaction;
    int32_t material;
    int32_t property_block;  // set by code, not serialized
};

struct TrailRenderer {
    float time;
    float min_vertex_distance;
    uint8_t autodestruct;
    uint8_t emitting;
    uint8_t unlit;
    MinMaxCurve width;
    float width_multiplier;
    MinMaxGradient color;
    int32_t corner_vertices;
    int32_t end_cap_vertices;
    int32_t alignment;
    int32_t texture_mode;
    float texture_scale;
    float texture_scale_y;
    uint32_t sprite;
    uint32_t sorting_layer;
    int32_t order_in_layer;
    int32_t mask_interaction;
    int32_t material;
    int32_t property_block;
};

void LineRenderer_OnAdd(App* app, void* record, Entity entity);
void LineRenderer_OnRemove(App* app, void* record, Entity entity);
void TrailRenderer_OnAdd(App* app, void* record, Entity entity);
void TrailRenderer_OnRemove(App* app, void* record, Entity entity);

int32_t LineRenderer_PositionCount(App* app, Entity entity);
int LineRenderer_SetPositions(App* app, Entity entity, const float* points, int32_t count);
int LineRenderer_SetPosition(App* app, Entity entity, int32_t index, const float point[3]);
int32_t LineRenderer_GetPositions(App* app, Entity entity, float* out, int32_t capacity);
int32_t LineRenderer_Simplify(App* app, Entity entity, float tolerance);
int32_t LinePoints_Simplify(App* app, const float* points, int32_t count, float tolerance, float* out);
// Douglas-Peucker in 3D; `out` may be `points`. Returns the points written.
int32_t SimplifyPoints(const float* points, int32_t n, float tolerance, float* out);

int32_t TrailRenderer_PositionCount(App* app, Entity entity);
int32_t TrailRenderer_GetPositions(App* app, Entity entity, float* out, int32_t capacity);
int TrailRenderer_SetPosition(App* app, Entity entity, int32_t index, const float point[3]);
int32_t TrailRenderer_AddPositions(App* app, Entity entity, const float* points, int32_t count);
int TrailRenderer_AddPosition(App* app, Entity entity, const float point[3]);
void TrailRenderer_Clear(App* app, Entity entity);
// The oldest live point and the count (no lock), or null for none.
const float* Trails_Points(App* app, Entity entity, int32_t* count);
void Trails_Removed(App* app, Entity entity);
void Trails_Update(App* app, float delta_time);
