// Random renderer and trail settings over random particle streams, drawn
// through the view submission into a render list (no GPU): every renderer
// field and the trails and lights fields of the ParticleSystem take raw
// bytes (sprite, mesh and material ids included, so many name nothing),
// the particles' positions, sizes, velocities and ages are raw floats, and
// the particle list grows between two views of one frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "fuzz/fuzz_scratch.h"
#include "fuzz/particles/particle_field_input.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/render/particle_renderer.h"
#include "render/lighting/light_components.h"
#include "render/render.h"
#include "render/render_list.h"
#include "render/view/render_view.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

int Quiet(void*, int, const char*) { return 0; }

// Engine is built once, on the first input, through the static lambda in Get. The app and its
// render list then live for the whole run, and each input empties the world at its end.
struct Engine {
    App* app;
    RenderList* list;
};

Engine& Get() {
    static Engine engine = [] {
        KST_SetLogHandler(Quiet, nullptr);
        App* a = new App{};
        Asset_Init(a, FuzzScratchFolder().c_str(), nullptr);
        World_Init(a);
        Render_Init(a, nullptr);
        return Engine{a, RenderList_Create()};
    }();
    return engine;
}

// The fields of the particle system the drawing reads.
const char* const kDrawFields[] = {
    "simulation_space", "sheet_enabled", "sheet_mode", "sheet_tiles_x", "sheet_tiles_y", "sheet_sprite_count",
    "lights_enabled", "lights_ratio", "lights_random_distribution", "lights_max", "lights_range_multiplier",
    "trails_enabled", "trails_mode", "trails_texture_mode", "trails_ribbon_count", "trails_world_space",
    "trails_width_over_trail", "trails_color_over_trail", "trails_split_sub_emitter_ribbons",
    "trails_attach_ribbons_to_transform", "trails_size_affects_width", "trails_color_over_lifetime"};

// The search is linear by name and returns nullptr when no field has that name, so the loop that
// sets fields just skips it.
const KST_FieldDesc* SystemField(const char* name) {
    for (int32_t k = 0; k < particle_system_field_count; k++)
        if (strcmp(particle_system_fields[k].name, name) == 0) return &particle_system_fields[k];
    return nullptr;
}

// Particles fills n records from the input. Colours are fixed at 1, start lifetime is 1 plus a
// byte (1 to 256) and remaining lifetime is a bare byte (0 to 255), so remaining can exceed start.
void Particles(Input* in, int32_t n, ParticleRecord* out) {
    for (int32_t k = 0; k < n; k++) {
        ParticleRecord r{};
        for (float& f : r.position) f = in->Float();
        for (float& f : r.velocity) f = in->Float();
        r.rotation[2] = in->Float();
        for (float& f : r.start_size) f = in->Float();
        for (float& f : r.start_color) f = 1.0f;
        r.start_lifetime = 1.0f + float(in->Byte());
        r.remaining_lifetime = float(in->Byte());
        r.random_seed = in->Byte() * 2654435761u;
        out[k] = r;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Engine& engine = Get();
    App* app = engine.app;
    Input in{data, size};
    const Entity e = Entity_Create(app);
    Component_Add(app, e, KST_TYPE_TRANSFORM);
    // The seed and play-on-awake flags are set here and are not in kDrawFields, so the raw field
    // fill below leaves them alone. max_particles 512 matches the particles array and the Reserve
    // call.
    ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(app, e, KST_TYPE_PARTICLE_SYSTEM));
    ps->auto_random_seed = 0;
    ps->play_on_awake = 0;
    ps->max_particles = 512;
    const Entity light = Entity_Create(app);
    Component_Add(app, light, KST_TYPE_TRANSFORM);
    Light2D* light_record = static_cast<Light2D*>(Component_Add(app, light, KST_TYPE_LIGHT2D));
    // The light type takes byte % 5, one of five values from 0 to 4.
    light_record->light_type = in.Byte() % 5;
    // The system's light field names the light entity created just above.
    ps->lights_light = light;
    uint8_t* system = reinterpret_cast<uint8_t*>(ps);
    for (const char* name : kDrawFields)
        if (const KST_FieldDesc* field = SystemField(name)) SetField(&in, system, field);
    ParticleSystemRenderer* r =
        static_cast<ParticleSystemRenderer*>(Component_Add(app, e, KST_TYPE_PARTICLE_SYSTEM_RENDERER));
    for (int32_t k = 0; k < particle_renderer_field_count; k++)
        SetField(&in, reinterpret_cast<uint8_t*>(r), &particle_renderer_fields[k]);
    // property_block is forced to 0 after the raw fill of every renderer field.
    r->property_block = 0;

    RenderView view{};
    // The view matrices and camera vectors are raw floats and may be non-finite.
    for (float& f : view.view) f = in.Float();
    for (float& f : view.projection) f = in.Float();
    for (float& f : view.camera_position) f = in.Float();
    for (float& f : view.camera_forward) f = in.Float();
    view.orthographic = in.Byte() & 1;
    // The camera takes one of twelve small ids, which may not name any live entity.
    view.camera_entity = Entity_Make(in.Byte() % 12 + 1, 1);
    view.world_view = 1;

    ParticleSim* sim = SimOf(app, e, 1);
    // The optional arrays and trails are attached only when the sim exists and Reserve succeeds.
    // Each array is zeroed and sized to the sim's capacity.
    if (sim && Reserve(sim, ps->max_particles)) {
        if (in.Byte() & 1) sim->particle_id = static_cast<int32_t*>(calloc(size_t(sim->capacity), sizeof(int32_t)));
        if (in.Byte() & 1) sim->ribbon_group = static_cast<uint32_t*>(calloc(size_t(sim->capacity), sizeof(uint32_t)));
        // a few particle-mode trails of random points
        const int32_t slots = in.Byte() % 4;
        // At least one slot is allocated even when slots is 0, so calloc is never asked for zero
        // items; trail_count still records the true count.
        sim->trails = static_cast<TrailSlot*>(calloc(size_t(slots > 0 ? slots : 1), sizeof(TrailSlot)));
        if (sim->trails) {
            sim->trail_count = slots;
            for (int32_t s = 0; s < slots; s++) {
                TrailSlot* slot = &sim->trails[s];
                slot->in_use = 1;
                slot->orphaned = in.Byte() & 1;
                slot->width_scale = in.Float();
                for (float& c : slot->color) c = 1.0f;
                for (float& f : slot->last_position) f = in.Float();
                // Each slot gets up to 255·8 = 2040 points. x advances 0.01 per point plus a small
                // random jitter, y cycles through 0 to 6, and each point's time is its index.
                const int32_t points = in.Byte() * 8;
                for (int32_t p = 0; p < points; p++) {
                    const float at[3] = {float(p) * 0.01f + in.Float() * 1e-3f, float(p % 7), 0.0f};
                    TrailPush(slot, at, double(p));
                }
            }
        }
    }
    ParticleRecord particles[512];
    // The first view draws 0 to 63 particles.
    const int32_t first = in.Byte() % 64;
    Particles(&in, first, particles);
    ParticleSystem_SetParticles(app, e, particles, first);
    Transform_UpdateWorld(app);
    RenderList_Clear(engine.list);
    Particles_SubmitView(app, &view, engine.list);
    // the list grows before the next view of the frame
    int32_t second = first + in.Byte() * 2;
    if (second > 512) second = 512;
    // These are new records read from further input; they replace the first batch rather than add
    // to it.
    Particles(&in, second, particles);
    ParticleSystem_SetParticles(app, e, particles, second);
    RenderList_Clear(engine.list);
    Particles_SubmitView(app, &view, engine.list);
    RenderList_Clear(engine.list);
    // The world is cleared while the app persists, so the next input starts from an empty world
    // with the same engine.
    World_Clear(app);
    return 0;
}
