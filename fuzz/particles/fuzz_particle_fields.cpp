// A ParticleSystem with arbitrary field values (each field the input names,
// filled from the bytes that follow), stepped for a few frames and driven
// through the control calls. The ring is kept small so that no frame
// allocates more than a few megabytes.
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
#include "fuzz/particles/particle_field_input.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

int Quiet(void*, int, const char*) { return 0; }

App* Engine() {
    static App* app = [] {
        KST_SetLogHandler(Quiet, nullptr);
        App* a = new App{};
        World_Init(a);
        return a;
    }();
    return app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    App* app = Engine();
    Input in{data, size};
    const Entity parent = Entity_Create(app);
    Component_Add(app, parent, KST_TYPE_TRANSFORM);
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    Transform_SetParent(app, e, parent);
    ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(app, e, KST_TYPE_PARTICLE_SYSTEM));
    ps->auto_random_seed = 0;
    ps->culling_mode = PARTICLE_CULL_ALWAYS;
    uint8_t* record = reinterpret_cast<uint8_t*>(ps);
    while (in.at + 2 <= in.size) {
        uint16_t index = 0;
        in.Take(&index, sizeof index);
        if (index == 0xFFFF) {  // moves the emitter
            t->position[0] = in.Float();
            t->rotation[2] = in.Float();
            continue;
        }
        SetField(&in, record, &particle_system_fields[index % uint16_t(particle_system_field_count)]);
    }
    // Rings far beyond what a frame can fill belong to the unit tests.
    if (ps->max_particles > 256) ps->max_particles = 256;
    for (int frame = 0; frame < 6; frame++) {
        Particles_Update(app, 1.0f / 60.0f, 1.0f / 30.0f);
        t->position[1] += 0.5f;
        if (frame == 2) ParticleSystem_Emit(app, e, int32_t(size % 300));
        if (frame == 3) ParticleSystem_Simulate(app, parent, 0.05f, 1, frame & 1);
    }
    ParticleRecord particles[16];
    ParticleSystem_GetParticles(app, e, particles, 16);
    ParticleSystem_SetParticles(app, e, particles, 16);
    float custom[16][4];
    ParticleSystem_GetCustomData(app, e, 0, custom, 16);
    ParticleSystem_GetCustomData(app, e, 1, custom, 16);
    Particles_Update(app, 1.0f / 60.0f, 1.0f / 60.0f);
    World_Clear(app);
    return 0;
}
