#pragma once
// Scenes built by benchmarks: entities placed in the plane and the sprites
// they show.

#include "assets/asset_database.h"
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

// A sprite of a whole square texture of `side` pixels, pivot in the middle.
inline uint32_t SquareSprite(App* app, uint32_t texture, float side, float pixels_per_unit) {
    Sprite s{};
    s.texture = texture;
    s.width = s.height = side;
    s.pivot_x = s.pivot_y = 0.5f;
    s.pixels_per_unit = pixels_per_unit;
    return Sprite_Create(app, &s);
}

}  // namespace bench
