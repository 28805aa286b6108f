// Which body a collider belongs to: the first Rigidbody2D up its parent
// chain, unless a Mover2D claims it first.

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/tilemap/tilemap_collider.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Walks from the entity up its parents. It returns 0 if an enabled Mover2D is met first, if the
// first Rigidbody2D is static, or if no body exists. It returns 2 if the first body is disabled or
// not simulated. Otherwise it returns 1 and sets owner to that body's entity, if owner is not
// null.
int RigidOwnerOf(App* app, Entity entity, Entity* owner) {
    for (Entity e = entity; Entity_IsAlive(app, e); e = Transform_GetParent(app, e)) {
        // The mover check comes first, so a Mover2D on the same entity as a body wins.
        if (Component_IsEnabled(app, e, KST_TYPE_MOVER2D)) return 0;
        const Rigidbody2D* body = static_cast<const Rigidbody2D*>(Component_Get(app, e, KST_TYPE_RIGIDBODY2D));
        if (!body) continue;
        if (!Component_IsEnabled(app, e, KST_TYPE_RIGIDBODY2D) || !body->simulated) return 2;
        if (body->body_type == RIGIDBODY2D_STATIC) return 0;
        if (owner) *owner = e;
        return 1;
    }
    return 0;
}

// Edge and composite colliders have no flag here and get null, so they never count as used by a
// composite.
static const uint8_t* UsedByCompositeFlag(int32_t type, const void* component) {
    switch (type) {
        case KST_TYPE_BOX_COLLIDER2D: return &static_cast<const BoxCollider2D*>(component)->used_by_composite;
        case KST_TYPE_CAPSULE_COLLIDER2D: return &static_cast<const CapsuleCollider2D*>(component)->used_by_composite;
        case KST_TYPE_CIRCLE_COLLIDER2D: return &static_cast<const CircleCollider2D*>(component)->used_by_composite;
        case KST_TYPE_POLYGON_COLLIDER2D: return &static_cast<const PolygonCollider2D*>(component)->used_by_composite;
        case KST_TYPE_TILEMAP_COLLIDER2D: return &static_cast<const TilemapCollider2D*>(component)->used_by_composite;
        default: return nullptr;
    }
}

// Returns 0 at once when no composite exists anywhere, or when the collider's flag is absent or
// clear. Otherwise it finds the first ancestor holding any Rigidbody2D and reports whether that
// entity's composite is enabled.
int UsedByComposite(App* app, Entity entity, int32_t type, const void* component) {
    if (!component || Component_Count(app, KST_TYPE_COMPOSITE_COLLIDER2D) <= 0) return 0;
    const uint8_t* flag = UsedByCompositeFlag(type, component);
    if (!flag || !*flag) return 0;
    for (Entity e = entity; Entity_IsAlive(app, e); e = Transform_GetParent(app, e)) {
        if (Component_IsEnabled(app, e, KST_TYPE_MOVER2D)) return 0;
        // The body counts even when it is disabled, because only its presence is checked here.
        if (Component_Get(app, e, KST_TYPE_RIGIDBODY2D))
            return Component_IsEnabled(app, e, KST_TYPE_COMPOSITE_COLLIDER2D);
    }
    return 0;
}
