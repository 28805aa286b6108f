// Shape snapshots: plain copies of placed shapes with their owner's motion
// and one-way data, gathered by box or by owning entity.

#include "physics2d/snapshots/shape_snapshot.h"

#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/world/physics_world.h"
#include "world/entity/entity.h"

// Fills one snapshot from a shape row; body_row < 0 for shapes of no body.
static void Snapshot(const Physics2DState* w, const PhysicsShape2D* shape, int moving, int32_t body_row,
                     ShapeSnapshot2D* out) {
    memset(out, 0, sizeof *out);
    const PlacedShape2D* placed = shape->placed;
    memcpy(out->bounds, placed->bounds, sizeof out->bounds);
    const int32_t count = placed->count < 8 ? placed->count : 8;
    out->count = count;
    for (int32_t i = 0; i < count; i++) {
        const float* p = i < 4 ? placed->points[i] : (placed->more ? placed->more + 2 * (i - 4) : nullptr);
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
        SinCosDeg(placed->surface_angle, &sine, &cosine);
        out->one_way_up[0] = -sine;
        out->one_way_up[1] = cosine;
        out->one_way_threshold = shape->platform_arc_cos + 0.001f;
    }
    if (body_row < 0 || !w->step || body_row >= w->step->body_count) return;
    const PhysicsBody2D* body = &w->step->bodies[body_row];
    out->body = body->entity;
    const Rigidbody2D* rb = body->rigidbody;
    if (!rb) return;
    out->velocity[0] = rb->velocity[0];
    out->velocity[1] = rb->velocity[1];
    out->angular_velocity = rb->angular_velocity;
    const float* center = rb->in_world ? rb->world_center_of_mass : rb->position;
    out->rotation_center[0] = center[0];
    out->rotation_center[1] = center[1];
}

static int Placed(const PhysicsShape2D* shape) { return shape->placed && shape->placed->count > 0; }

int32_t Physics2D_GatherShapes(App* app, const float box[4], uint32_t layer_mask, int include_moving,
                               ShapeSnapshot2D* out, int32_t capacity) {
    if (!app || !app->physics2d || !box) return 0;
    const Physics2DState* w = app->physics2d;
    const int32_t worker = Job_CurrentWorker();
    if (!w->query_index_ready || worker < 0 || worker >= w->worker_scratch_count || !w->worker_scratch) return 0;
    QueryScratch2D* scratch = &w->worker_scratch[worker];
    GatherCandidates(w, scratch, -1, layer_mask, 0, box);
    const uint32_t S = uint32_t(w->static_count > 0 ? w->static_count : 0);
    const uint32_t M = uint32_t(w->mover_count > 0 ? w->mover_count : 0);
    int32_t found = 0;
    for (int32_t c = 0; c < scratch->candidate_count; c++) {
        const uint32_t index = scratch->candidates[c];
        const PhysicsShape2D* shape = nullptr;
        int32_t body_row = -1;
        if (index < S) {
            shape = &w->static_shapes[index];
        } else if (index >= S + M && index - S - M < uint32_t(w->rigid_shape_count)) {
            if (!include_moving) continue;
            shape = &w->rigid_shapes[index - S - M];
            body_row = w->rigid_shape_body ? w->rigid_shape_body[index - S - M] : -1;
        } else {
            continue;  // mover shapes have no table yet
        }
        if (!Placed(shape) || shape->is_trigger || !Entity_IsAlive(app, shape->entity)) continue;
        if (out && found < capacity) Snapshot(w, shape, index >= S, body_row, &out[found]);
        found++;
    }
    return found;
}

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
    auto visit = [&](const PhysicsShape2D* shape, int moving, int32_t body_row) {
        const int32_t k = OwnerIndex(entities, entity_count, shape->entity);
        if (k < 0 || !Placed(shape)) return;
        if (out && found < capacity) {
            Snapshot(w, shape, moving, body_row, &out[found]);
            if (owners) owners[found] = k;
        }
        found++;
    };
    for (int32_t i = 0; i < w->static_count; i++) visit(&w->static_shapes[i], 0, -1);
    for (int32_t i = 0; i < w->trigger_count; i++) visit(&w->trigger_shapes[i], 0, -1);
    for (int32_t i = 0; i < w->rigid_shape_count; i++)
        visit(&w->rigid_shapes[i], 1, w->rigid_shape_body ? w->rigid_shape_body[i] : -1);
    return found;
}

int32_t Physics2D_StaticsVersion(App* app) {
    return app && app->physics2d ? app->physics2d->statics_version : 0;
}
