// The platform and surface members of a shape record, reset on every read.
// The effector components' records arrive with the effectors; until then
// every shape takes the reset values.

#include "physics2d/shapes/shape.h"

void ApplyPlatform(App*, PhysicsShape2D* shape) {
    shape->one_way = 0;
    shape->has_platform = 0;
    shape->platform_grouping = 0;
    shape->platform_side_friction = 1;
    shape->platform_side_bounce = 1;
    shape->platform_arc_cos = 0.0f;
    shape->platform_rotational_offset = 0.0f;
    shape->platform_side_arc_cos = 2.0f;
    shape->platform_mask = -1;
    shape->has_surface = 0;
    shape->surface_use_friction = 0;
    shape->surface_use_bounce = 0;
    shape->surface_use_contact_force = 0;
}
