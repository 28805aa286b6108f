#pragma once
// Colliders carried by a mover: the pose of an entity through its parent
// chain, where the nearest ancestor with an enabled, posed Mover2D stands in
// with the mover's physics pose (a trigger under a mover moves with it).

#include "world/entity/entity.h"

struct App;

// World position, angle (degrees) and scale of the entity; returns the mover
// ancestor found (0 when the chain reaches the root without one).
Entity PoseThroughMovers(App* app, Entity entity, float position[2], float* angle, float scale[2]);
