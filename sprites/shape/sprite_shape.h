#pragma once
// Sprite shapes: the SpriteShapeController component, the geometry build
// (fill, edges, corners, batches), the collider points and the per-frame
// update. The renderer reads the cached geometry through SpriteShape_Geometry.

#include <cstdint>

#include "render/lines/line_points.h"
#include "sprites/shape/spline.h"
#include "sprites/shape/sprite_shape_geometry.h"
#include "sprites/shape/sprite_shape_profile.h"
#include "world/entity/entity.h"

struct App;

struct SpriteShapeController {
    SpriteShapeProfile profile;
    LinePoints spline;
    uint8_t open_ended;
    int32_t spline_detail;  // Bezier steps per curved segment, used as 1..64
    uint8_t adaptive_uv;
    uint8_t stretch_uv;
    uint8_t world_space_uv;
    float fill_pixels_per_unit;    // 0.0001 or less means 100
    float corner_angle_threshold;  // degrees; 0 or less means 30
    uint8_t update_collider;
    int32_t collider_detail;  // used as 1..64
    float collider_offset;
};
static_assert(sizeof(SpriteShapeController) == 40, "the record's size is part of the type's description");

void SpriteShapeController_OnAdd(App* app, void* record, Entity entity);
void SpriteShapeController_OnRemove(App* app, void* record, Entity entity);

// Rebuilds the geometry; 1 when done (also with nothing to draw), 0 for a
// null geometry or no memory for the tessellation (the geometry is empty).
int SpriteShape_Build(App* app, const SplinePoint* points, int32_t count, const SpriteShapeController* controller,
                      const SpriteShapeProfileData* profile, const float* world, SpriteShapeGeometry* geometry);
void SpriteShape_FreeGeometry(SpriteShapeGeometry* geometry);

// Count-then-fill: the collider outline of the spline.
int32_t SpriteShape_ColliderPoints(const SplinePoint* points, int32_t count, const SpriteShapeController* controller,
                                   Vec2f* out, int32_t capacity);

// What the last SpriteShapes_Update did, for tools and tests.
struct SpriteShapeUpdateStats {
    int32_t rebuilt;   // shapes rebuilt by the last update
    int32_t parallel;  // 1 when they were rebuilt on the job workers
};
// All zero before the first update.
SpriteShapeUpdateStats SpriteShapes_LastUpdate(App* app);
