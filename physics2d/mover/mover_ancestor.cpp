// The pose of an entity whose parent chain may hold a mover.

#include "physics2d/mover/mover_ancestor.h"

#include <cmath>

#include "physics2d/mover/mover2d.h"
#include "physics2d/shapes/shape.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

// Walks up the parent chain, composing each parent's transform onto the entity's local pose. At
// the first enabled Mover2D with a valid pose, the mover's physics position and angle replace the
// rest of the chain and the walk stops.
Entity PoseThroughMovers(App* app, Entity entity, float position[2], float* angle, float scale[2]) {
    position[0] = position[1] = 0.0f;
    *angle = 0.0f;
    scale[0] = scale[1] = 1.0f;
    const Transform* t = static_cast<const Transform*>(Component_Get(app, entity, KST_TYPE_TRANSFORM));
    if (!t) return 0;
    // The walk starts from the entity's own local position, its z rotation and its x and y scale.
    float p[2] = {t->position[0], t->position[1]}, a = t->rotation[2], s[2] = {t->scale[0], t->scale[1]};
    Entity mover_ancestor = 0;
    // 64 levels at most: a cycle in the chain cannot hang the pass
    Entity parent = Transform_GetParent(app, entity);
    // A generation of 0 marks "no parent" and ends the walk.
    for (int depth = 0; depth < 64 && Entity_GenerationOf(parent) != 0; depth++) {
        const Mover2D* mover = static_cast<const Mover2D*>(Component_Get(app, parent, KST_TYPE_MOVER2D));
        float sine, cosine;
        // A mover carries only a position and an angle, so no mover scale is applied and s keeps
        // the scale gathered below it.
        if (mover && mover->pose_valid && Component_IsEnabled(app, parent, KST_TYPE_MOVER2D)) {
            SinCosDeg(mover->angle, &sine, &cosine);
            const float x = p[0], y = p[1];
            p[0] = mover->position[0] + cosine * x - sine * y;
            p[1] = mover->position[1] + sine * x + cosine * y;
            a += mover->angle;
            mover_ancestor = parent;
            break;
        }
        const Transform* pt = static_cast<const Transform*>(Component_Get(app, parent, KST_TYPE_TRANSFORM));
        // A parent without a Transform ends the walk, and the pose composed so far is returned.
        if (!pt) break;
        SinCosDeg(pt->rotation[2], &sine, &cosine);
        // The local position is scaled before it is rotated and moved. For example, p (1,0) under
        // a parent at (5,5) with scale (2,1) and rotation 90 becomes (5,7).
        const float x = p[0] * pt->scale[0], y = p[1] * pt->scale[1];
        p[0] = pt->position[0] + cosine * x - sine * y;
        p[1] = pt->position[1] + sine * x + cosine * y;
        a += pt->rotation[2];
        // Absolute values are used, so mirroring by a negative scale is not carried into the
        // returned scale.
        s[0] *= fabsf(pt->scale[0]);
        s[1] *= fabsf(pt->scale[1]);
        parent = Transform_GetParent(app, parent);
    }
    position[0] = p[0], position[1] = p[1];
    *angle = a;
    scale[0] = s[0], scale[1] = s[1];
    return mover_ancestor;
}
