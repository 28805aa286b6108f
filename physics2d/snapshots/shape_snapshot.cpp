// Shape snapshots: plain copies of placed shapes with their owner's motion
// and one-way data, gathered by box or by owning entity.

#include "physics2d/snapshots/shape_snapshot.h"

#include <cstring>

#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/queries/query_common.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/entity/entity.h"

// Fills one snapshot from a shape row; mover_row >= 0 for a mover's shape,
// body_row >= 0 for a shape of a body.
static void Snapshot(const Physics2DState* w, const PhysicsShape2D* shape, const PlacedShape2D* placed, int moving,
                     int32_t mover_row, int32_t body_row, ShapeSnapshot2D* out) {
    // Zeroing first means that any field no later branch writes stays 0. Static and trigger shapes
    // have no mover or body row, so their body, velocity, angular velocity and rotation centre
    // stay 0.
    memset(out, 0, sizeof *out);
    memcpy(out->bounds, placed->bounds, sizeof out->bounds);
    // The count is capped at the snapshot's eight slots. Points 0..3 come from the placed record
    // and points 4..7 from its `more` array, two floats each. For a 6-vertex polygon, points 4 and
    // 5 read more[0..1] and more[2..3].
    const int32_t count = placed->count < 8 ? placed->count : 8;
    out->count = count;
    for (int32_t i = 0; i < count; i++) {
        const float* p = i < 4 ? placed->points[i] : (placed->more ? placed->more + 2 * (i - 4) : nullptr);
        // With no `more` array the copy ends after the first four points, while out->count keeps
        // the capped count.
        if (!p) break;
        out->points[i][0] = p[0];
        out->points[i][1] = p[1];
    }
    out->radius = placed->radius;
    out->entity = shape->entity;
    out->layer = uint32_t(shape->layer);
    out->moving = uint8_t(moving);
    out->one_way = placed->one_way;
    if (out->one_way) {
        float sine, cosine;
        // The up direction is the y axis rotated by the surface angle, (-sin, cos). A surface
        // angle of 90 gives up (-1, 0). The threshold adds 0.001 to the platform arc cosine.
        SinCosDeg(placed->surface_angle, &sine, &cosine);
        out->one_way_up[0] = -sine;
        out->one_way_up[1] = cosine;
        out->one_way_threshold = shape->platform_arc_cos + 0.001f;
    }
    // A mover's velocity comes from the mover query, and it turns about the shape frame's world
    // position. Returning here skips the body lookup.
    if (mover_row >= 0) {
        QueryMoverVelocity(w, mover_row, out->velocity, &out->angular_velocity);
        out->rotation_center[0] = shape->position[0];
        out->rotation_center[1] = shape->position[1];
        return;
    }
    // Only a row that indexes the current step's bodies is read; otherwise body and velocity stay
    // 0.
    if (body_row < 0 || !w->step || body_row >= w->step->body_count) return;
    const PhysicsBody2D* body = &w->step->bodies[body_row];
    out->body = body->entity;
    const Rigidbody2D* rb = body->rigidbody;
    if (!rb) return;
    out->velocity[0] = rb->velocity[0];
    out->velocity[1] = rb->velocity[1];
    out->angular_velocity = rb->angular_velocity;
    // A body that is in the world turns about its world centre of mass; otherwise it turns about
    // its position.
    const float* center = rb->in_world ? rb->world_center_of_mass : rb->position;
    out->rotation_center[0] = center[0];
    out->rotation_center[1] = center[1];
}

int32_t Physics2D_GatherShapes(App* app, const float box[4], uint32_t layer_mask, int include_moving,
                               ShapeSnapshot2D* out, int32_t capacity) {
    QueryScratch2D* scratch = nullptr;
    // A null box returns 0 without touching the world. QueryWorld also hands back the scratch
    // record that GatherCandidates fills.
    const Physics2DState* w = box ? QueryWorld(app, &scratch) : nullptr;
    if (!w) return 0;
    GatherCandidates(w, scratch, -1, layer_mask, 0, box);
    // Candidate indices run statics first (0..S-1), then movers (S..S+M-1), then the rest.
    // Negative counts are clamped to 0 so the unsigned comparisons hold.
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    int32_t found = 0;
    for (int32_t c = 0; c < scratch->candidate_count; c++) {
        const uint32_t index = scratch->candidates[c];
        if (index >= S && !include_moving) continue;
        const ShapeAt2D at = ShapeAt(w, index);
        const PhysicsShape2D* shape = at.row;
        if (!shape || !at.placed || at.placed->count <= 0 || shape->is_trigger || !Entity_IsAlive(app, shape->entity))
            continue;
        // Only indices in the mover range get a mover row. With S=3 and M=2, index 4 becomes mover
        // row 1 and index 5 gets -1.
        const int32_t mover_row = index >= S && index < S + M ? int32_t(index - S) : -1;
        // found keeps counting past capacity, so the return is the full total and a caller can
        // grow its array and call again.
        if (out && found < capacity) Snapshot(w, shape, at.placed, index >= S, mover_row, RigidBodyRowOf(w, index), &out[found]);
        found++;
    }
    return found;
}

// This is a linear search, so when an entity is listed twice only its first position is reported.
static int32_t OwnerIndex(const Entity* entities, int32_t count, Entity entity) {
    for (int32_t k = 0; k < count; k++)
        if (entities[k] == entity) return k;
    return -1;
}

int32_t Physics2D_EntityShapes(App* app, const Entity* entities, int32_t entity_count, ShapeSnapshot2D* out,
                               int32_t* owners, int32_t capacity) {
    if (!app || !app->physics2d || !entities || entity_count <= 0) return 0;
    const Physics2DState* w = app->physics2d;
    if (!w->query_index_ready) return 0;
    int32_t found = 0;
    auto visit = [&](const PhysicsShape2D* shape, const PlacedShape2D* placed, int moving, int32_t mover_row,
                     int32_t body_row) {
        // Shapes without placed geometry are skipped before the owner search.
        if (!shape || !placed || placed->count <= 0) return;
        const int32_t k = OwnerIndex(entities, entity_count, shape->entity);
        if (k < 0) return;
        if (out && found < capacity) {
            Snapshot(w, shape, placed, moving, mover_row, body_row, &out[found]);
            // owners[found] pairs each written snapshot with its owner's position in `entities`.
            if (owners) owners[found] = k;
        }
        found++;
    };
    // The visit order sets the output order. Static and trigger shapes pass no rows, so they carry
    // no motion. Body shapes take their body row from rigid_shape_body when that array exists.
    for (int32_t i = 0; i < w->static_count; i++) visit(&w->static_shapes[i], &w->static_placed[i], 0, -1, -1);
    for (int32_t i = 0; i < w->trigger_count; i++) visit(&w->trigger_shapes[i], &w->trigger_placed[i], 0, -1, -1);
    for (int32_t i = 0; i < w->mover_count; i++) visit(QueryMoverShape(w, i), QueryMoverPlaced(w, i), 1, i, -1);
    for (int32_t i = 0; i < w->rigid_shape_count; i++)
        visit(&w->rigid_shapes[i], &w->rigid_placed[i], 1, -1, w->rigid_shape_body ? w->rigid_shape_body[i] : -1);
    return found;
}

int32_t Physics2D_StaticsVersion(App* app) {
    return app && app->physics2d ? app->physics2d->statics_version : 0;
}
