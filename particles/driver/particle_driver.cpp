// The particle frame driver: prepares every running system (frames, gravity,
// culling, time step, emitter motion), simulates them (on the job workers
// from four systems on), then on the main thread applies body forces, raises
// the particle events and carries out stop actions. Also the hooks' side of
// the component lifecycle and the teardown at world shutdown.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "particles/forces/force_field.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/physics2d.h"
#include "render/components/render_components.h"
#include "sprites/physics_shape/physics_shape.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Runs the particle frame. Each update first marks the sub-emitter targets of running parents. It
// then prepares every live record whose entity is alive, active and enabled, and that is playing
// and not paused, filling parallel prepared arrays with the record, component, time step, travel
// distance and velocity. The prepared entries are simulated on the calling thread when fewer than
// kParallelFrom are prepared or no job workers exist, and otherwise as a parallel job that is
// waited on. Sub-emitter spawning, body forces, events and stop actions then run on the main
// thread in prepared order, while component hooks create, reset or free records and
// Particles_ClearWorld frees the whole state.
const int32_t kParallelFrom = 4;

ParticleSystem* SystemOf(App* app, Entity entity) {
    return static_cast<ParticleSystem*>(Component_Get(app, entity, KST_TYPE_PARTICLE_SYSTEM));
}

int GrowPrepared(ParticleState* ps, int32_t needed) {
    if (needed <= ps->prepared_capacity) return 1;
    // Capacity doubles from the old size, or from 32 when empty, until it covers needed; e.g. 70
    // from empty goes 32, 64, 128.
    int32_t capacity = ps->prepared_capacity > 0 ? ps->prepared_capacity : 32;
    while (capacity < needed) capacity *= 2;
    void* a = realloc(ps->prepared, sizeof(ParticleSim*) * size_t(capacity));
    // Each array keeps its new block as soon as it grows; a failure stops the chain and returns 0
    // with prepared_capacity unchanged.
    if (a) ps->prepared = static_cast<ParticleSim**>(a);
    void* b = a ? realloc(ps->prepared_components, sizeof(ParticleSystem*) * size_t(capacity)) : nullptr;
    if (b) ps->prepared_components = static_cast<const ParticleSystem**>(b);
    void* c = b ? realloc(ps->prepared_dt, sizeof(float) * size_t(capacity)) : nullptr;
    if (c) ps->prepared_dt = static_cast<float*>(c);
    void* d = c ? realloc(ps->prepared_distance, sizeof(float) * size_t(capacity)) : nullptr;
    if (d) ps->prepared_distance = static_cast<float*>(d);
    void* e = d ? realloc(ps->prepared_velocity, sizeof(float[3]) * size_t(capacity)) : nullptr;
    if (!e) return 0;
    ps->prepared_velocity = static_cast<float(*)[3]>(e);
    ps->prepared_capacity = capacity;
    return 1;
}

// Simulates prepared entries first to end-1; each index reads only its own entries of the prepared
// arrays.
void SimJob_Run(void* context, int32_t first, int32_t end, int32_t) {
    ParticleState* ps = static_cast<ParticleState*>(context);
    for (int32_t k = first; k < end; k++)
        Simulate(ps->prepared_components[k], ps->prepared[k], ps->prepared_dt[k], ps->prepared_distance[k],
                 ps->prepared_velocity[k]);
}

// The record's trigger colliders' shapes, grown to what physics reports.
void PrepareTriggerShapes(App* app, ParticleSim* sim, const ParticleSystem* ps) {
    // The count is reset first, so a disabled trigger, an empty list or a failed growth leaves no
    // shapes.
    sim->trigger_shape_count = 0;
    if (!ps->trigger_enabled) return;
    // At most 8 colliders are queried.
    const int32_t n = ps->trigger_collider_count < 8 ? ps->trigger_collider_count : 8;
    if (n <= 0) return;
    int32_t found = Physics2D_EntityShapes(app, ps->trigger_colliders, n, sim->trigger_shapes,
                                           sim->trigger_shape_collider, sim->trigger_shape_capacity);
    // A reported total above the room means the arrays are grown to exactly that total and the
    // query is repeated.
    if (found > sim->trigger_shape_capacity) {
        void* shapes = realloc(sim->trigger_shapes, sizeof(ShapeSnapshot2D) * size_t(found));
        if (shapes) sim->trigger_shapes = static_cast<ShapeSnapshot2D*>(shapes);
        void* owners = shapes ? realloc(sim->trigger_shape_collider, sizeof(int32_t) * size_t(found)) : nullptr;
        if (owners) sim->trigger_shape_collider = static_cast<int32_t*>(owners);
        if (!owners) return;
        sim->trigger_shape_capacity = found;
        found = Physics2D_EntityShapes(app, ps->trigger_colliders, n, sim->trigger_shapes, sim->trigger_shape_collider,
                                       sim->trigger_shape_capacity);
    }
    // The stored count never exceeds the room the arrays have.
    sim->trigger_shape_count = found < sim->trigger_shape_capacity ? found : sim->trigger_shape_capacity;
}

// "ParticleCollision" once per distinct collider of the system's events, in
// the order they were recorded; a list that cannot grow ends the reports.
void ReportCollisions(App* app, ParticleState* ps, const ParticleSim* sim) {
    // reported_colliders is shared scratch, refilled from the start for each system, so duplicates
    // are only dropped within one system's events.
    int32_t reported = 0;
    for (int32_t k = 0; k < sim->collision_event_count; k++) {
        const Entity collider = sim->collision_events[k].collider;
        bool seen = false;
        for (int32_t r = 0; r < reported && !seen; r++) seen = ps->reported_colliders[r] == collider;
        if (seen) continue;
        void* list = ps->reported_colliders;
        if (!GrowOwned(&list, &ps->reported_capacity, reported + 1, sizeof(Entity), 16)) return;
        ps->reported_colliders = static_cast<Entity*>(list);
        ps->reported_colliders[reported++] = collider;
        // The event carries two entities: the system's and the collider's.
        const Entity payload[2] = {sim->entity, collider};
        Event_Emit(app, "ParticleCollision", payload, int32_t(sizeof payload));
    }
}

}  // namespace

void Particles_Gravity(App* app, float out[2]) {
    // Only the x and y gravity of the 2D physics settings are used.
    KST_Physics2DRigidSettings settings;
    Physics2D_GetRigidSettings(app, &settings);
    out[0] = settings.gravity[0];
    out[1] = settings.gravity[1];
}

void PrepareSim(App* app, ParticleSim* sim, const ParticleSystem* ps, const float gravity[2]) {
    const Entity entity = sim->entity;
    // 1. the emitter's frame
    float matrix[16], world_scale[3];
    Transform_WorldMatrix(matrix, app, entity);
    Decompose(matrix, sim->emitter_position, sim->emitter_axes, world_scale);
    const Transform* transform = static_cast<const Transform*>(Component_Get(app, entity, KST_TYPE_TRANSFORM));
    // A nonzero scaling_mode takes the Transform's own scale; other values, or a missing
    // Transform, take the scale decomposed from the world matrix.
    memcpy(sim->emitter_scale, ps->scaling_mode != 0 && transform ? transform->scale : world_scale,
           sizeof sim->emitter_scale);
    // 2. the simulation frame
    if (ps->simulation_space == 1) {
        // Space 1 is the identity frame at the origin.
        memset(sim->sim_origin, 0, sizeof sim->sim_origin);
        memset(sim->sim_axes, 0, sizeof sim->sim_axes);
        for (int k = 0; k < 3; k++) sim->sim_axes[k][k] = 1.0f;
    } else if (ps->simulation_space == 2 && Entity_IsAlive(app, ps->custom_simulation_space)) {
        float custom[16];
        Transform_WorldMatrix(custom, app, ps->custom_simulation_space);
        Decompose(custom, sim->sim_origin, sim->sim_axes, nullptr);
    } else {
        // Space 0, any other value, and space 2 with a dead custom entity all simulate in the
        // emitter's own frame.
        memcpy(sim->sim_origin, sim->emitter_position, sizeof sim->sim_origin);
        memcpy(sim->sim_axes, sim->emitter_axes, sizeof sim->sim_axes);
    }
    // 3. gravity in the simulation frame
    sim->app = app;
    // Each axis row k is dotted with the 2D gravity, e.g. identity axes turn gravity (0, -9.8)
    // into (0, -9.8, 0).
    for (int k = 0; k < 3; k++) sim->gravity[k] = gravity[0] * sim->sim_axes[k][0] + gravity[1] * sim->sim_axes[k][1];
    // 4. sub-emitter links
    memset(sim->sub_systems, 0, sizeof sim->sub_systems);
    sim->sub_type_mask = 0;
    // Links are rebuilt on every preparation: of at most 8 slots, self and dead targets stay null,
    // and each type from 0 to 4 sets one bit of the mask.
    if (ps->sub_enabled) {
        const int32_t slots = ps->sub_count < 8 ? ps->sub_count : 8;
        for (int32_t i = 0; i < slots; i++) {
            const Entity target = ps->subs[i].system;
            if (target == entity || !Entity_IsAlive(app, target)) continue;
            sim->sub_systems[i] = SystemOf(app, target);
            if (sim->sub_systems[i] && ps->subs[i].type >= 0 && ps->subs[i].type <= 4)
                sim->sub_type_mask |= uint8_t(1u << ps->subs[i].type);
        }
    }
    // 5. the force fields acting on this system
    ParticleState* state = app->particles;
    sim->force_field_count = 0;
    // The list holds indices into the update's shared field copies.
    sim->force_fields = state ? state->field_copies : nullptr;
    if (ps->external_enabled && state && state->field_copy_count > 0) {
        void* list = sim->force_field_list;
        if (GrowOwned(&list, &sim->force_field_capacity, state->field_copy_count, sizeof(int32_t), 8)) {
            sim->force_field_list = static_cast<int32_t*>(list);
            const int32_t named = ps->external_count < 8 ? ps->external_count : 8;
            for (int32_t k = 0; k < state->field_copy_count; k++) {
                // Filter 1 accepts only fields named in the first 8 list entries; any other filter
                // accepts every field.
                bool acts = ps->external_filter != 1;
                for (int32_t e = 0; !acts && e < named; e++) acts = ps->external_list[e] == state->field_copies[k].entity;
                if (acts) sim->force_field_list[sim->force_field_count++] = k;
            }
        }
    }
    // Records which update these links were built in.
    sim->prepared_update = state ? state->update_counter : 0;
    // 6. collision planes
    sim->plane_count = 0;
    // Only collision type 0 uses planes: up to 8, skipping dead entities and those without a
    // Transform.
    if (ps->collision_enabled && ps->collision_type == 0) {
        const int32_t planes = ps->collision_plane_count < 8 ? ps->collision_plane_count : 8;
        for (int32_t i = 0; i < planes; i++) {
            const Entity plane = ps->collision_planes[i];
            if (!Entity_IsAlive(app, plane) || !Component_Has(app, plane, KST_TYPE_TRANSFORM)) continue;
            float m[16], axes[3][3];
            Transform_WorldMatrix(m, app, plane);
            const int32_t k = sim->plane_count++;
            Decompose(m, sim->plane_positions[k], axes, nullptr);
            // A plane's normal is the second axis of its world frame.
            memcpy(sim->plane_normals[k], axes[1], sizeof sim->plane_normals[k]);
            sim->plane_entities[k] = plane;
        }
    }
    // 7. trigger colliders
    PrepareTriggerShapes(app, sim, ps);
    // 8. the sprite outline of the sprite shapes
    sim->shape_points = nullptr;
    sim->shape_point_count = 0;
    if (ps->shape_enabled && (ps->shape_type == PARTICLE_SHAPE_SPRITE || ps->shape_type == PARTICLE_SHAPE_SPRITE_RENDERER)) {
        uint32_t sprite = ps->shape_sprite;
        // The renderer type takes the sprite from the entity's SpriteRenderer; no renderer or no
        // sprite leaves the outline empty.
        if (ps->shape_type == PARTICLE_SHAPE_SPRITE_RENDERER) {
            const SpriteRenderer* renderer =
                static_cast<const SpriteRenderer*>(Component_Get(app, entity, KST_TYPE_SPRITE_RENDERER));
            sprite = renderer ? renderer->sprite : 0;
        }
        if (sprite) {
            const ConvexPiece* pieces = nullptr;
            const int32_t n = Sprite_GetPhysicsShape(app, sprite, &pieces);
            // The outline points at the pieces Sprite_GetPhysicsShape hands back and is rebuilt on
            // every preparation.
            sim->shape_points = n > 0 ? pieces : nullptr;
            sim->shape_point_count = n > 0 ? n : 0;
        }
    }
}

void Particles_ComponentEnabled(App* app, Entity entity, int enabled) {
    // Enabling asks for the record with 1 and sets restart, so the next update can play it on
    // awake; disabling only resets a record that already exists.
    ParticleSim* sim = SimOf(app, entity, enabled ? 1 : 0);
    if (!sim) return;
    sim->count = 0;
    sim->head = 0;
    sim->playing = 0;
    sim->paused = 0;
    sim->emitting = 0;
    sim->stop_reported = 0;
    sim->restart = enabled ? 1 : 0;
}

void Particles_ComponentRemoved(App* app, Entity entity) {
    ParticleState* ps = app ? app->particles : nullptr;
    if (!ps || entity < (1ull << 32)) return;
    // Only a record in the entity's slot that belongs to this exact entity is freed; a slot that
    // is out of range, empty or held by another entity is left alone.
    const uint32_t slot = Entity_SlotOf(entity);
    if (int64_t(slot) >= ps->sim_capacity || !ps->sims[slot] || ps->sims[slot]->entity != entity) return;
    ParticleSim* sim = ps->sims[slot];
    for (int32_t i = 0; i < ps->live_count; i++) {
        if (ps->live[i] != sim) continue;
        // Swap-remove: the last live record fills the hole, so live order is not kept.
        ps->live[i] = ps->live[--ps->live_count];
        break;
    }
    ps->sims[slot] = nullptr;
    FreeSim(sim);
}

int32_t Particles_SystemCount(App* app) { return app && app->particles ? app->particles->live_count : 0; }

void Particles_Update(App* app, float delta_time, float unscaled_delta_time) {
    ParticleState* ps = app ? app->particles : nullptr;
    // With no state, no live systems or no world, nothing runs, not even the counter.
    if (!ps || ps->live_count == 0 || !app->world) return;
    // PrepareSim copies this counter into each prepared record.
    ps->update_counter++;
    float gravity[2];
    Particles_Gravity(app, gravity);

    // The field copies are refreshed before any PrepareSim reads them.
    CopyForceFields(app, ps);

    // 3. sub-emitter targets of a running parent only step their particles
    // this update; a stopped or disabled parent lets them die out and stop
    for (int32_t k = 0; k < ps->live_count; k++) ps->live[k]->driven_by_parent = 0;
    for (int32_t k = 0; k < ps->live_count; k++) {
        const ParticleSim* parent = ps->live[k];
        const Entity entity = parent->entity;
        // An inactive or disabled parent drives nothing, so its targets stay unmarked this update.
        if (!Entity_IsActive(app, entity) || !Component_IsEnabled(app, entity, KST_TYPE_PARTICLE_SYSTEM)) continue;
        const ParticleSystem* system = SystemOf(app, entity);
        if (!system || !system->sub_enabled || system->sub_count <= 0) continue;
        // a parent that plays, or starts playing in this update
        if (!parent->playing && !(parent->restart && system->play_on_awake)) continue;
        const int32_t slots = system->sub_count < 8 ? system->sub_count : 8;
        for (int32_t i = 0; i < slots; i++) {
            const Entity target = system->subs[i].system;
            if (target == entity || !Entity_IsAlive(app, target)) continue;
            const ParticleSystem* child = SystemOf(app, target);
            if (!child) continue;
            ParticleSim* child_sim = SimOf(app, target, 1);
            if (!child_sim) continue;
            child_sim->driven_by_parent = 1;
            // Clearing restart stops the preparation pass from playing the target on awake itself.
            child_sim->restart = 0;
            if (!child_sim->playing) {
                StartSystem(child, child_sim);
                child_sim->emitting = 0;  // its parent emits for it
            }
        }
    }

    // 4. preparation
    if (!GrowPrepared(ps, ps->live_count)) return;
    int32_t prepared = 0;
    for (int32_t k = 0; k < ps->live_count; k++) {
        ParticleSim* sim = ps->live[k];
        const Entity entity = sim->entity;
        // Records of dead, inactive or disabled entities stay in live but are not stepped.
        if (!Entity_IsAlive(app, entity) || !Entity_IsActive(app, entity)) continue;
        const ParticleSystem* system = SystemOf(app, entity);
        if (!system || !Component_IsEnabled(app, entity, KST_TYPE_PARTICLE_SYSTEM)) continue;
        if (sim->restart) {
            sim->restart = 0;
            if (system->play_on_awake) PlayOne(app, entity, system, sim);
            // PlayOne ran in between, so the record is looked up again and skipped unless it is
            // still this entity's.
            if (SimOf(app, entity, 0) != sim) continue;
        }
        // Stopped or paused systems are not prepared, so they get no step, events or stop actions
        // this update.
        if (!sim->playing || sim->paused) continue;
        PrepareSim(app, sim, system, gravity);
        float delta[3] = {0.0f, 0.0f, 0.0f};
        float distance = 0.0f;
        if (sim->has_last_position) {
            for (int c = 0; c < 3; c++) delta[c] = sim->emitter_position[c] - sim->last_emitter_position[c];
            distance = sqrtf(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
        }
        sim->has_last_position = 1;
        memcpy(sim->last_emitter_position, sim->emitter_position, sizeof sim->last_emitter_position);
        // A negative simulation_speed counts as 0, delta_time 1 picks the unscaled step, and an
        // infinite or NaN product becomes 0.
        float dt = fmaxf(system->simulation_speed, 0.0f) * (system->delta_time == 1 ? unscaled_delta_time : delta_time);
        if (!std::isfinite(dt)) dt = 0.0f;
        // An unseen system is frozen in catch-up and pause modes, and in automatic mode only when
        // it loops.
        const int culled = !sim->visible && (system->culling_mode == PARTICLE_CULL_CATCH_UP ||
                                             system->culling_mode == PARTICLE_CULL_PAUSE ||
                                             (system->culling_mode == PARTICLE_CULL_AUTOMATIC && system->looping));
        float velocity[3] = {0.0f, 0.0f, 0.0f};
        if (culled) {
            // Catch-up banks the frozen time for the first visible step; e.g. three hidden steps
            // of 0.02 and then a visible one give dt 0.08.
            if (system->culling_mode == PARTICLE_CULL_CATCH_UP) sim->catchup_time += dt;
            dt = 0.0f;
        } else {
            dt += sim->catchup_time;
            sim->catchup_time = 0.0f;
            // Velocity is the travel since the last preparation over this dt, so a caught-up step
            // spreads the travel over the banked time as well.
            if (dt > 0.0f)
                for (int c = 0; c < 3; c++) velocity[c] = delta[c] / dt;
        }
        memcpy(sim->emitter_velocity, velocity, sizeof velocity);
        // emitter_velocity_mode 1 takes the Rigidbody2D's velocity when there is one, with z set
        // to 0.
        if (system->emitter_velocity_mode == 1) {
            const Rigidbody2D* body = static_cast<const Rigidbody2D*>(Component_Get(app, entity, KST_TYPE_RIGIDBODY2D));
            if (body) {
                sim->emitter_velocity[0] = body->velocity[0];
                sim->emitter_velocity[1] = body->velocity[1];
                sim->emitter_velocity[2] = 0.0f;
            }
        }
        ps->prepared[prepared] = sim;
        ps->prepared_components[prepared] = system;
        ps->prepared_dt[prepared] = dt;
        ps->prepared_distance[prepared] = distance;
        // The prepared velocity is 0 in space 0; otherwise it is the travel-based velocity, never
        // the rigidbody's.
        for (int c = 0; c < 3; c++) ps->prepared_velocity[prepared][c] = system->simulation_space == 0 ? 0.0f : velocity[c];
        prepared++;
    }

    // 5. simulation
    if (prepared < kParallelFrom || Job_WorkerCount(app) == 0) {
        // With fewer than four prepared systems, or without workers, the whole range runs on this
        // thread.
        SimJob_Run(ps, 0, prepared, 0);
    } else {
        // The job is waited on here, because every later step reads what the simulation wrote.
        Job_Complete(app, Job_ParallelFor(app, SimJob_Run, ps, prepared, 1, 0));
    }

    // 6. sub-emitter events become the targets' particles
    for (int32_t k = 0; k < prepared; k++)
        if (ps->prepared[k]->sub_queue_count > 0)
            SubProcess(app, ps, ps->prepared_components[k], ps->prepared[k], gravity, ps->prepared_dt[k]);

    // 7. body forces and events, in prepared order
    for (int32_t k = 0; k < prepared; k++) {
        ParticleSim* sim = ps->prepared[k];
        // Forces go only to living bodies with a Rigidbody2D; the list is then emptied, so each
        // force is applied once.
        for (int32_t f = 0; f < sim->body_force_count; f++) {
            const BodyForce* force = &sim->body_forces[f];
            if (!Entity_IsAlive(app, force->body)) continue;
            Rigidbody2D* body = static_cast<Rigidbody2D*>(Component_Get(app, force->body, KST_TYPE_RIGIDBODY2D));
            if (body) Rigidbody2D_AddForceAtPosition(body, force->force, force->point, 0);
        }
        sim->body_force_count = 0;
        // Flags are cleared before reporting, so each simulation's events are raised once.
        if (sim->collision_flag) {
            sim->collision_flag = 0;
            ReportCollisions(app, ps, sim);
        }
        if (sim->trigger_flag) {
            sim->trigger_flag = 0;
            Event_Emit(app, "ParticleTrigger", &sim->entity, int32_t(sizeof sim->entity));
        }
    }

    // 8. stop actions, collected first: carrying one out may free records
    struct StopAction {
        Entity entity;
        int32_t action;
    };
    // At least one entry is allocated; if the allocation fails, stop_pending stays set for a later
    // update.
    StopAction* stops = static_cast<StopAction*>(malloc(sizeof(StopAction) * size_t(prepared > 0 ? prepared : 1)));
    if (stops) {
        int32_t stop_count = 0;
        for (int32_t k = 0; k < prepared; k++) {
            ParticleSim* sim = ps->prepared[k];
            if (!sim->stop_pending) continue;
            sim->stop_pending = 0;
            stops[stop_count++] = StopAction{sim->entity, ps->prepared_components[k]->stop_action};
        }
        for (int32_t k = 0; k < stop_count; k++) {
            const Entity entity = stops[k].entity;
            // An earlier action, such as destroying an entity, may have killed this one.
            if (!Entity_IsAlive(app, entity)) continue;
            switch (stops[k].action) {
                case PARTICLE_STOP_DESTROY: Entity_Destroy(app, entity); break;
                case PARTICLE_STOP_CALLBACK: Event_Emit(app, "ParticleSystemStopped", &entity, int32_t(sizeof entity)); break;
                case PARTICLE_STOP_DISABLE: Entity_SetActive(app, entity, 0); break;
                default: break;
            }
        }
        free(stops);
    }

    // 9. the renderer marks again what it draws
    ps = app->particles;
    // The state is read again from app after the stop actions instead of reusing the earlier
    // pointer.
    if (ps)
        for (int32_t k = 0; k < ps->live_count; k++) ps->live[k]->visible = 0;
}

void Particles_ClearWorld(App* app) {
    ParticleState* ps = app ? app->particles : nullptr;
    if (!ps) return;
    // Each live record is freed before the arrays that list it; app->particles then becomes null,
    // so Particles_Update returns early.
    for (int32_t k = 0; k < ps->live_count; k++) FreeSim(ps->live[k]);
    free(ps->live);
    free(ps->sims);
    free(ps->field_copies);
    free(ps->prepared);
    free(ps->prepared_components);
    free(ps->prepared_dt);
    free(ps->prepared_distance);
    free(ps->prepared_velocity);
    free(ps->reported_colliders);
    free(ps->view_list);
    free(ps);
    app->particles = nullptr;
}
