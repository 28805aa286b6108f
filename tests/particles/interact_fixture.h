#pragma once
// Particle tests against a real 2D physics world: systems that do not emit,
// whose particles the tests place by hand, stepped over colliders that a
// first world pass has made queryable.

#include "particle_fixture.h"

#include "../physics2d/contact_scene.h"
#include "particles/forces/force_field.h"
#include "physics2d/effectors/effectors.h"

class InteractTest : public ParticleTest {
protected:
    // A system at the origin (simulation frame = world) that emits nothing,
    // has no gravity and keeps running.
    Entity Quiet(float x = 0.0f, float y = 0.0f) {
        const Entity e = MakeSystem(x, y);
        ParticleSystem* ps = PS(e);
        ps->emission_enabled = 0;
        ps->gravity_modifier = MinMaxCurve_Constant(0.0f);
        ps->collision_type = 1;
        ps->collision_bounce = MinMaxCurve_Constant(0.0f);
        return e;
    }
    // Readies the physics tables (and starts the systems).
    void Ready() { World_Update(&app); }
    static ParticleRecord Particle(float x, float y, float vx, float vy, float size = 0.0f, float lifetime = 10.0f) {
        ParticleRecord r{};
        r.position[0] = x;
        r.position[1] = y;
        r.velocity[0] = vx;
        r.velocity[1] = vy;
        for (float& s : r.start_size) s = size;
        for (float& c : r.start_color) c = 1.0f;
        r.start_lifetime = lifetime;
        r.remaining_lifetime = lifetime;
        r.random_seed = 99;
        return r;
    }
    void Place(Entity e, std::vector<ParticleRecord> records) {
        ParticleSystem_SetParticles(&app, e, records.data(), int32_t(records.size()));
    }
    // A force-field entity at (x, y) with its defaults.
    ParticleSystemForceField* Field(float x, float y, Entity* out = nullptr) {
        const Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        if (out) *out = e;
        return static_cast<ParticleSystemForceField*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM_FORCE_FIELD));
    }
};
