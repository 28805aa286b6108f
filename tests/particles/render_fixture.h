#pragma once
// Fixtures of the particle drawing tests: an engine context with assets, a
// world and a renderer without a GPU device, an orthographic view and helpers
// that place particles exactly; and a bare record whose quads are built
// directly through the quad job.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/render/particle_renderer.h"
#include "physics2d/physics2d.h"
#include "render/lighting/light_components.h"
#include "render/lines/line_points.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/view/render_view.h"
#include "sprites/sprites.h"
#include "tests/common/scratch_dir.h"
#include "tests/particles/particle_fixture.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

// An orthographic camera at z = -10 looking along +z that sees x and y in [-half, half].
inline RenderView ParticleOrthoView(float half = 10.0f) {
    RenderView v{};
    v.view[0] = v.view[5] = v.view[10] = v.view[15] = 1.0f;
    v.view[14] = 10.0f;
    v.projection[0] = v.projection[5] = 1.0f / half;
    v.projection[10] = 1.0f / 1000.0f;
    v.projection[15] = 1.0f;
    v.camera_position[2] = -10.0f;
    v.camera_forward[2] = 1.0f;
    v.orthographic = 1;
    v.world_view = 1;
    return v;
}

inline ParticleRecord ParticleAt(float x, float y, float size = 1.0f, float age = 0.0f) {
    ParticleRecord r{};
    r.position[0] = x;
    r.position[1] = y;
    r.start_size[0] = r.start_size[1] = r.start_size[2] = size;
    r.start_color[0] = r.start_color[1] = r.start_color[2] = r.start_color[3] = 1.0f;
    r.start_lifetime = 10.0f;
    r.remaining_lifetime = 10.0f - age;
    r.random_seed = 1;
    return r;
}

class ParticleDrawTest : public ::testing::Test {
protected:
    App app{};
    RenderList* list = nullptr;
    RenderView view = ParticleOrthoView();

    void SetUp() override {
        const std::string root = Test_ScratchDir("kst_particle_draw_").string();
        ASSERT_EQ(Asset_Init(&app, root.c_str(), nullptr), 1);
        ASSERT_EQ(World_Init(&app), 1);
        ASSERT_EQ(Render_Init(&app, nullptr), 1);
        list = RenderList_Create();
    }
    void TearDown() override {
        RenderList_Destroy(list);
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Lines_Shutdown(&app);
        SpriteShapes_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
    }
    // A system at (x, y) that never emits on its own, with a renderer.
    Entity MakeDrawn(float x = 0.0f, float y = 0.0f) {
        const Entity e = Entity_Create(&app);
        Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
        ps->auto_random_seed = 0;
        ps->random_seed = 7;
        ps->play_on_awake = 0;
        ps->emission_enabled = 0;
        ps->culling_mode = PARTICLE_CULL_ALWAYS;
        Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER);
        return e;
    }
    ParticleSystem* PS(Entity e) {
        return static_cast<ParticleSystem*>(Component_Get(&app, e, KST_TYPE_PARTICLE_SYSTEM));
    }
    ParticleSystemRenderer* Renderer(Entity e) {
        return static_cast<ParticleSystemRenderer*>(Component_Get(&app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER));
    }
    ParticleSim* Sim(Entity e) { return SimOf(&app, e, 0); }
    void Place(Entity e, const std::vector<ParticleRecord>& particles) {
        ParticleSystem_SetParticles(&app, e, particles.data(), int32_t(particles.size()));
    }
    // Gives the record a particle id stream (the particle step makes it in play).
    void WithIds(Entity e) {
        ParticleSim* sim = SimOf(&app, e, 1);
        ASSERT_EQ(Reserve(sim, PS(e)->max_particles), 1);
        sim->particle_id = static_cast<int32_t*>(calloc(size_t(sim->capacity), sizeof(int32_t)));
    }
    void Submit() {
        Transform_UpdateWorld(&app);
        RenderList_Clear(list);
        Particles_SubmitView(&app, &view, list);
    }
    std::vector<DrawEntry> Entries() {
        const DrawEntry* rows = RenderList_Rows<DrawEntry>(list, RENDER_LIST_ENTRIES);
        return std::vector<DrawEntry>(rows, rows + list->arrays[RENDER_LIST_ENTRIES].count);
    }
    int32_t LightCount() { return list->arrays[RENDER_LIST_LIGHTS].count; }
    const Light2DEntry* Lights() { return RenderList_Rows<Light2DEntry>(list, RENDER_LIST_LIGHTS); }
};

// A bare record with identity frames whose quads a hand-filled quad job
// builds, looking along +z from z = -10 with a 10-unit-high orthographic view.
struct QuadRig : BareSystem {
    ParticleSystemRenderer renderer{};
    RenderView view = ParticleOrthoView(5.0f);
    QuadJob job{};

    QuadRig() {
        ParticleSystemRenderer_OnAdd(nullptr, &renderer, 0);
        renderer.max_particle_size = 0.0f;
        Start();
        job.sim = sim;
        job.renderer = &renderer;
        job.view = &view;
        job.X[0] = job.Y[1] = job.Z[2] = 1.0f;
        job.R[0] = job.U[1] = job.F[2] = 1.0f;
        job.projection_scale = 1.0f / 5.0f;
        job.uv[2] = job.uv[3] = 1.0f;
        job.pivot[0] = job.pivot[1] = 0.5f;
    }
    // One particle at p with size (w, h, w) and rotation; returns its ring slot.
    int32_t Add(float x, float y, float w, float h, float rz = 0.0f, float rx = 0.0f) {
        const int32_t i = SpawnOne();
        const float p[3] = {x, y, 0.0f}, s[3] = {w, h, w}, r[3] = {rx, 0.0f, rz}, zero[3] = {};
        memcpy(sim->position[i], p, sizeof p);
        memcpy(sim->birth_size[i], s, sizeof s);
        memcpy(sim->rotation[i], r, sizeof r);
        memcpy(sim->velocity[i], zero, sizeof zero);
        sim->visual_modules_active = 0;
        sim->velocity_modules_active = 0;
        return i;
    }
    void Run() {
        const size_t n = size_t(sim->count);
        sim->quads = static_cast<SpriteInstance*>(realloc(sim->quads, n * sizeof(SpriteInstance)));
        sim->draw_order = static_cast<int32_t*>(realloc(sim->draw_order, n * sizeof(int32_t)));
        sim->world_positions = static_cast<float(*)[3]>(realloc(sim->world_positions, n * sizeof(float[3])));
        for (int32_t j = 0; j < sim->count; j++) {
            sim->draw_order[j] = j;
            memcpy(sim->world_positions[j], sim->position[RingSlot(sim, j)], sizeof(float[3]));
        }
        QuadJob_Run(&job, 0, sim->count, 0);
    }
    // Edge 1, edge 2 and origin of a quad, per axis.
    static void Edge(const SpriteInstance& q, int column, float out[3]) {
        out[0] = q.c0[column];
        out[1] = q.c1[column];
        out[2] = q.c2[column];
    }
};

inline int Test_StartWorkersForParticles(App* app, int workers) {
    Job_Shutdown(app);
    KST_JobSettings settings{};
    settings.worker_count = workers;
    return Job_Init(app, &settings);
}
