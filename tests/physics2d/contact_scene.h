/*
 * Builds small test scenes and reads back the contacts the physics step found. Each entity gets a
 * transform, an optional 2D rigid body and one collider. SceneEntity is the shared base: every
 * shape helper calls it first and then adds its own collider. A body_type of zero or more adds a
 * rigidbody with gravity turned off, while STATIC_SHAPE leaves the collider without a body.
 * SceneContacts and ContactsBetween return null or an empty list until app->physics2d and its step
 * record exist.
 */
#pragma once
// Scenes for the broad-phase and contact tests: boxes, circles, edge chains
// and polygons as statics or bodies, and the contact table they produce.

#include <vector>

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/physics2d.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Any negative value makes SceneEntity skip the rigidbody, so the collider becomes a static shape.
enum { STATIC_SHAPE = -1 };

inline Entity SceneEntity(App* app, float x, float y, float angle, int body_type) {
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    // Only the third rotation component is written from the angle; the other components keep
    // whatever Component_Add left in them.
    t->rotation[2] = angle;
    if (body_type >= 0) {
        Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(app, e, KST_TYPE_RIGIDBODY2D));
        r->body_type = body_type;
        // With gravity off, bodies stay where the test put them; tests that want a body to fall
        // set gravity_scale back to 1.
        r->gravity_scale = 0.0f;
    }
    return e;
}

inline Entity SceneBox(App* app, float x, float y, float w, float h, int body_type, float angle = 0.0f) {
    const Entity e = SceneEntity(app, x, y, angle, body_type);
    BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(app, e, KST_TYPE_BOX_COLLIDER2D));
    b->size[0] = w;
    b->size[1] = h;
    return e;
}

inline Entity SceneCircle(App* app, float x, float y, float r, int body_type) {
    const Entity e = SceneEntity(app, x, y, 0.0f, body_type);
    static_cast<CircleCollider2D*>(Component_Add(app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = r;
    return e;
}

inline Entity SceneChain(App* app, const std::vector<float>& points, int body_type) {
    const Entity e = SceneEntity(app, 0.0f, 0.0f, 0.0f, body_type);
    EdgeCollider2D* edge = static_cast<EdgeCollider2D*>(Component_Add(app, e, KST_TYPE_EDGE_COLLIDER2D));
    // The points are flat x,y pairs and the count passed on is the number of pairs, so {-4, 0, 0,
    // 0, 4, 0} gives 3 points and an odd trailing value is dropped.
    EdgeCollider2D_SetPoints(app, edge, points.data(), int(points.size() / 2));
    return e;
}

inline Entity ScenePolygon(App* app, const std::vector<float>& points, int body_type) {
    const Entity e = SceneEntity(app, 0.0f, 0.0f, 0.0f, body_type);
    PolygonCollider2D* p = static_cast<PolygonCollider2D*>(Component_Add(app, e, KST_TYPE_POLYGON_COLLIDER2D));
    PolygonCollider2D_SetPoints(app, p, points.data(), int(points.size() / 2));
    return e;
}

inline void SceneMove(App* app, Entity e, float x, float y) {
    Transform* t = static_cast<Transform*>(Component_Get(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
}

inline Rigidbody2D* SceneBody(App* app, Entity e) {
    return static_cast<Rigidbody2D*>(Component_Get(app, e, KST_TYPE_RIGIDBODY2D));
}

inline ContactTable2D* SceneContacts(App* app) {
    Physics2DState* w = app->physics2d;
    // This is null before the physics world or its step record has been created, and callers must
    // allow for that.
    return w && w->step ? &w->step->contact_table : nullptr;
}

// The contacts between the shapes of two entities.
inline std::vector<const Contact2D*> ContactsBetween(App* app, Entity a, Entity b) {
    std::vector<const Contact2D*> found;
    const ContactTable2D* t = SceneContacts(app);
    // The t check in the loop condition turns a missing table into an empty result instead of a
    // dereference.
    for (int32_t i = 0; t && i < t->count; i++) {
        const Contact2D& c = t->contacts[i];
        // A pair can be stored in either order, so both orders are matched.
        if ((c.entity_a == a && c.entity_b == b) || (c.entity_a == b && c.entity_b == a)) found.push_back(&c);
    }
    return found;
}
