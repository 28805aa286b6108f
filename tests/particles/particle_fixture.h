#pragma once
// Shared fixture of the particle tests: an engine context with a world (and,
// when asked, job workers), helpers that make particle systems with fixed
// seeds that always simulate, and a bare record with identity frames for the
// emission, spawning and module tests that drive the passes directly.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "timeline/timeline.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

class ParticleTest : public ::testing::Test {
protected:
    App app{};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> events;

    void SetUp() override { ASSERT_EQ(World_Init(&app), 1); }
    void TearDown() override {
        World_Clear(&app);
        World_Shutdown(&app);
        Timeline_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Job_Shutdown(&app);
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }
    void StartJobs(int32_t workers) {
        KST_JobSettings settings{};
        settings.worker_count = workers;
        ASSERT_EQ(Job_Init(&app, &settings), 1);
    }
    // Records every delivery of the named event.
    void Listen(const char* name) {
        Event_Subscribe(
            &app, name,
            [](App* a, uint32_t id, const void* payload, int32_t size, void* user) {
                auto* list = static_cast<std::vector<std::pair<std::string, std::vector<uint8_t>>>*>(user);
                const uint8_t* bytes = static_cast<const uint8_t*>(payload);
                list->push_back({Event_Name(a, id), std::vector<uint8_t>(bytes, bytes + size)});
            },
            &events, 0);
    }
    // An entity at (x, y) with a Transform and a ParticleSystem that has a
    // fixed seed, simulates unseen and emits on the circle shape.
    Entity MakeSystem(float x = 0.0f, float y = 0.0f, Entity parent = 0) {
        const Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        if (parent) Transform_SetParent(&app, e, parent);
        ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
        ps->auto_random_seed = 0;
        ps->random_seed = 7;
        ps->culling_mode = PARTICLE_CULL_ALWAYS;
        ps->shape_type = PARTICLE_SHAPE_CIRCLE;
        return e;
    }
    ParticleSystem* PS(Entity e) {
        return static_cast<ParticleSystem*>(Component_Get(&app, e, KST_TYPE_PARTICLE_SYSTEM));
    }
    ParticleSim* Sim(Entity e) { return SimOf(&app, e, 0); }
    // One frame of the particle driver.
    void Frame(float dt = 1.0f / 60.0f) { Particles_Update(&app, dt, dt); }
    std::vector<ParticleRecord> Particles(Entity e) {
        std::vector<ParticleRecord> out(size_t(ParticleSystem_ParticleCount(&app, e)));
        out.resize(size_t(ParticleSystem_GetParticles(&app, e, out.data(), int32_t(out.size()))));
        return out;
    }
};

// A ParticleSystem record with its defaults and a fixed seed, and a record
// of the context with identity frames, ready for the passes.
struct BareSystem {
    App app{};
    ParticleSystem ps{};
    ParticleSim* sim = nullptr;

    BareSystem() {
        ParticleSystem_OnAdd(nullptr, &ps, 0);
        ps.auto_random_seed = 0;
        ps.random_seed = 7;
        sim = SimOf(&app, Entity_Make(1, 1), 1);
        for (int k = 0; k < 3; k++) {
            sim->sim_axes[k][k] = 1.0f;
            sim->emitter_axes[k][k] = 1.0f;
            sim->emitter_scale[k] = 1.0f;
        }
    }
    ~BareSystem() { Particles_ClearWorld(&app); }
    BareSystem(const BareSystem&) = delete;
    BareSystem& operator=(const BareSystem&) = delete;
    void Start() {
        Reserve(sim, ps.max_particles > 1 ? ps.max_particles : 1);
        StartSystem(&ps, sim);
    }
    void Step(float dt) {
        const float still[3] = {0.0f, 0.0f, 0.0f};
        Simulate(&ps, sim, dt, 0.0f, still);
    }
    // Emits one particle through the spawn pass.
    int32_t SpawnOne(int32_t index = 0, int32_t count = 1) {
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        Spawn(&ps, sim, index, count, zero, 0.0f, 0.0f);
        return RingSlot(sim, sim->count - 1);
    }
};
