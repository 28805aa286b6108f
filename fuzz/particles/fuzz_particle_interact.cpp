// Particle systems and a force field with arbitrary field values (each field
// the input names, filled from the bytes that follow) in a small physics
// world: static boxes, a circle, an edge, a one-way platform, a dynamic body
// and a trigger, stepped for a few frames with collision, triggers, the
// trigger lists and sub-emitters in play.
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "particles/forces/force_field.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

#include "particle_field_input.h"

namespace {

// Log handler that discards every message and returns 0.
int Quiet(void*, int, const char*) { return 0; }

// Builds one App per process in a function-local static, with the log handler installed before
// World_Init so initialization output is dropped too. Every run reuses this App, so each run
// builds its own entities on it and ends with World_Clear.
App* Engine() {
    static App* app = [] {
        KST_SetLogHandler(Quiet, nullptr);
        App* a = new App{};
        World_Init(a);
        return a;
    }();
    return app;
}

// Gives a new entity a Transform at (x, y). Any negative body_type adds no Rigidbody2D; zero or
// above adds one with that body type.
Entity Place(App* app, float x, float y, int body_type) {
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    if (body_type >= 0) static_cast<Rigidbody2D*>(Component_Add(app, e, KST_TYPE_RIGIDBODY2D))->body_type = body_type;
    return e;
}

// Places an entity and adds a box collider w wide and h high; body_type goes straight to Place.
Entity Box(App* app, float x, float y, float w, float h, int body_type) {
    const Entity e = Place(app, x, y, body_type);
    BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(app, e, KST_TYPE_BOX_COLLIDER2D));
    b->size[0] = w;
    b->size[1] = h;
    return e;
}

// A circle collider of radius r on an entity with no Rigidbody2D.
Entity Circle(App* app, float x, float y, float r) {
    const Entity e = Place(app, x, y, -1);
    static_cast<CircleCollider2D*>(Component_Add(app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = r;
    return e;
}

}  // namespace

// Builds the scene and two systems, then applies input records to their fields. It steps five
// frames, works the trigger-list and collision-event calls, and clears the world for the next run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    Input in{data, size};
    // the world
    Box(app, 0, -3, 12, 1, -1);
    const Entity ledge = Box(app, 2, 0, 3, 0.2f, -1);
    // The effector flag plus a PlatformEffector2D make the ledge the one-way platform. The ledge
    // is also listed as a trigger collider below, so trigger lists see a collider that is not a
    // trigger.
    static_cast<BoxCollider2D*>(Component_Get(app, ledge, KST_TYPE_BOX_COLLIDER2D))->used_by_effector = 1;
    Component_Add(app, ledge, KST_TYPE_PLATFORM_EFFECTOR2D);
    Circle(app, -3, -1, 0.7f);
    const Entity edge = Place(app, 0, 0, -1);
    // Two points, (-5, 2) and (-4, 3), so the edge collider is a single segment.
    const float points[4] = {-5, 2, -4, 3};
    EdgeCollider2D_SetPoints(app, static_cast<EdgeCollider2D*>(Component_Add(app, edge, KST_TYPE_EDGE_COLLIDER2D)),
                             points, 2);
    // The only dynamic body; nothing below refers to it, hence the (void) cast.
    const Entity body = Box(app, 1, -1.5f, 1, 1, RIGIDBODY2D_DYNAMIC);
    const Entity sensor = Circle(app, 0, 0, 1.5f);
    // is_trigger turns this circle into the trigger volume that both systems list.
    static_cast<CircleCollider2D*>(Component_Get(app, sensor, KST_TYPE_CIRCLE_COLLIDER2D))->is_trigger = 1;
    const Entity field_entity = Place(app, 0, 0, -1);
    ParticleSystemForceField* field = static_cast<ParticleSystemForceField*>(
        Component_Add(app, field_entity, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD));

    // two systems, each the other's sub-emitter target
    Entity systems[2];
    ParticleSystem* ps[2];
    // These settings are written before the input loop, so any of them can be overwritten by the
    // fuzz records that follow.
    for (int k = 0; k < 2; k++) {
        systems[k] = Place(app, 0, 2, -1);
        ps[k] = static_cast<ParticleSystem*>(Component_Add(app, systems[k], KST_TYPE_PARTICLE_SYSTEM));
        ps[k]->auto_random_seed = 0;
        ps[k]->culling_mode = PARTICLE_CULL_ALWAYS;
        ps[k]->collision_enabled = 1;
        ps[k]->collision_type = 1;
        ps[k]->trigger_enabled = 1;
        ps[k]->trigger_collider_count = 2;
        ps[k]->trigger_colliders[0] = sensor;
        ps[k]->trigger_colliders[1] = ledge;
        ps[k]->external_enabled = 1;
        ps[k]->sub_enabled = 1;
        ps[k]->sub_count = 2;
        // subs[0] points each system at itself, and subs[1] (set below) at the other. With
        // sub_count 2 this makes a cycle: 0 feeds 0 and 1, and 1 feeds 1 and 0.
        ps[k]->subs[0].system = systems[k];
    }
    ps[0]->subs[1].system = systems[1];
    ps[1]->subs[1].system = systems[0];
    ps[0]->collision_collider_force = 1.0f;
    (void)body;

    // Each record is a 16-bit index followed by that field's bytes, and the loop stops once fewer
    // than 2 bytes remain. With bit 15 set, the whole index modulo the count picks a force-field
    // field. Otherwise bit 14 picks the system and the low 14 bits pick its field. Example: 0x4005
    // sets field 5 % count of ps[1]. A short tail leaves the field as it was, yet the index bytes
    // are still consumed, so the loop always advances.
    while (in.at + 2 <= in.size) {
        uint16_t index = 0;
        in.Take(&index, sizeof index);
        if (index & 0x8000) {
            SetField(&in, reinterpret_cast<uint8_t*>(field),
                     &particle_force_field_fields[index % uint16_t(particle_force_field_field_count)]);
        } else {
            const int k = (index >> 14) & 1;
            SetField(&in, reinterpret_cast<uint8_t*>(ps[k]),
                     &particle_system_fields[(index & 0x3FFF) % uint16_t(particle_system_field_count)]);
        }
    }
    // Whatever the records wrote, each system's max_particles ends at 256 or below.
    for (int k = 0; k < 2; k++)
        if (ps[k]->max_particles > 256) ps[k]->max_particles = 256;

    World_Update(app);  // the physics tables
    // Frame 1 emits size % 200 particles from system 0 (an input of 450 bytes emits 50). Frame 2
    // fires sub-emitter size % 3. Index 2 equals the sub_count set above, unless a record changed
    // it.
    for (int frame = 0; frame < 5; frame++) {
        Particles_Update(app, 1.0f / 60.0f, 1.0f / 30.0f);
        if (frame == 1) ParticleSystem_Emit(app, systems[0], int32_t(size % 200));
        if (frame == 2) ParticleSystem_TriggerSubEmitter(app, systems[0], uint32_t(size % 3), nullptr, 0);
    }
    ParticleRecord records[16];
    // For each of lists 0 to 3: up to 16 records are read and the first gets zero lifetime. The
    // colliders of particle 0 are read, and the first min(n, 16) records are written back.
    for (int list = 0; list < 4; list++) {
        const int32_t n = ParticleSystem_GetTriggerParticles(app, systems[0], list, records, 16);
        if (n > 0) records[0].remaining_lifetime = 0.0f;
        Entity colliders[8];
        ParticleSystem_GetTriggerColliders(app, systems[0], list, 0, colliders, 8);
        ParticleSystem_SetTriggerParticles(app, systems[0], list, records, n < 16 ? n : 16);
    }
    ParticleCollisionEvent events[8];
    ParticleSystem_GetCollisionEvents(app, systems[0], 0, events, 8);
    // Passes the first 4 records left in the buffer by the last list as sub-emitter input.
    ParticleSystem_TriggerSubEmitter(app, systems[1], 1, records, 4);
    World_Update(app);
    // Empties the shared App's world so the next run starts from no entities.
    World_Clear(app);
    return 0;
}
