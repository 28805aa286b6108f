#pragma once
// Scenes built by benchmarks: entities placed in the plane.

#include "core/app.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace bench {

// A new entity with a Transform at (x, y).
inline Entity PlaceEntity(App* app, float x, float y) {
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    return e;
}

}  // namespace bench
