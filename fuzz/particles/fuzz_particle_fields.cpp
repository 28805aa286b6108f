// A ParticleSystem with arbitrary field values (each field the input names,
// filled from the bytes that follow), stepped for a few frames and driven
// through the control calls. Curves and gradients keep their key counts in
// range, as every reader of them does; everything else is taken raw. The
// ring is kept small so that no frame allocates more than a few megabytes.
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "core/log/log.h"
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

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool Take(void* out, size_t n) {
        if (at + n > size) return false;
        memcpy(out, data + at, n);
        at += n;
        return true;
    }
    uint8_t Byte() {
        uint8_t b = 0;
        Take(&b, 1);
        return b;
    }
    float Float() {
        float f = 0.0f;
        Take(&f, sizeof f);
        return f;
    }
};

void FillCurve(Input* in, Curve* curve) {
    curve->key_count = in->Byte() % (CURVE_MAX_KEYS + 1);
    for (int32_t k = 0; k < curve->key_count; k++) {
        curve->keys[k].time = float(k) / 8.0f;
        curve->keys[k].value = in->Float();
        curve->keys[k].in_tangent = in->Float();
        curve->keys[k].out_tangent = in->Float();
    }
}

void FillGradient(Input* in, Gradient* g) {
    g->mode = in->Byte() % 2;
    g->color_key_count = in->Byte() % (GRADIENT_MAX_KEYS + 1);
    for (int32_t k = 0; k < g->color_key_count; k++) {
        g->color_times[k] = float(k) / 8.0f;
        for (int c = 0; c < 3; c++) g->colors[k][c] = in->Float();
    }
    g->alpha_key_count = in->Byte() % (GRADIENT_MAX_KEYS + 1);
    for (int32_t k = 0; k < g->alpha_key_count; k++) {
        g->alpha_times[k] = float(k) / 8.0f;
        g->alphas[k] = in->Float();
    }
}

void SetField(Input* in, uint8_t* record, const KST_FieldDesc* field) {
    uint8_t* at = record + field->offset;
    switch (field->kind) {
        case FIELD_MINMAX_CURVE: {
            MinMaxCurve* c = reinterpret_cast<MinMaxCurve*>(at);
            c->mode = in->Byte() % 5;
            c->min = in->Float();
            c->max = in->Float();
            c->multiplier = in->Float();
            FillCurve(in, &c->min_curve);
            FillCurve(in, &c->max_curve);
            break;
        }
        case FIELD_MINMAX_GRADIENT: {
            MinMaxGradient* g = reinterpret_cast<MinMaxGradient*>(at);
            g->mode = in->Byte() % 6;
            for (int c = 0; c < 4; c++) g->min_color[c] = in->Float();
            for (int c = 0; c < 4; c++) g->max_color[c] = in->Float();
            FillGradient(in, &g->min_gradient);
            FillGradient(in, &g->max_gradient);
            break;
        }
        case FIELD_BOOL: *at = in->Byte(); break;
        default: in->Take(at, Field_KindSize(field->kind)); break;
    }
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
