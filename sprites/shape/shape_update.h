#pragma once
// What the sprite shape update shares with its collider bake. Private to sprites/shape.

#include "sprites/shape/sprite_shape.h"
#include "sprites/shape/sprite_shape_state.h"

// Writes the shape's collider outline into the entity's edge and polygon
// colliders: all that exist when forced, else those whose point list is new to
// the row. 0 when the outline cannot be allocated: the colliders keep their points.
int SpriteShape_BakeCollider(App* app, Entity entity, const SpriteShapeController* controller,
                             SpriteShapeCacheRow* row, int force);
