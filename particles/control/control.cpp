// The scripting interface of particle systems: play, pause, stop, clear,
// fast-forward and emit (alone or over a Transform subtree), the state
// queries, and reading and writing the particles and their custom data.

#include <cmath>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Drives particle systems from scripts. Each command finds the entity's ParticleSystem component
// and its simulation record, then sets the record's play flags, counters or particle arrays
// directly. Play, pause, stop, clear and simulate go through ForSystems, so with children they
// reach every system in the entity's Transform subtree. The queries go through Find, which creates
// no record and reports a missing one as an idle system. GetParticles and SetParticles convert
// between the ring of per-particle arrays and flat ParticleRecord lists in ring order, and
// GetCustomData evaluates the component's two custom streams for each particle.
ParticleSystem* SystemOf(App* app, Entity entity) {
    return static_cast<ParticleSystem*>(Component_Get(app, entity, KST_TYPE_PARTICLE_SYSTEM));
}

// Runs `op` on the entity's system and, with children, on every system of
// its subtree in pre-order. The ops change no hierarchy, so the walk follows
// the links and needs no stack however deep the subtree is.
template <typename Op>
void ForSystems(App* app, Entity entity, int children, const Op& op) {
    // A null app or a dead root ends the walk before any record is touched.
    if (!app || !Entity_IsAlive(app, entity)) return;
    // Without children the step yields 0 after the root, so only the root is visited; with
    // children Transform_NextInSubtree, given the root, yields each next entity until it returns
    // 0.
    for (Entity e = entity; e; e = children ? Transform_NextInSubtree(app, entity, e) : 0) {
        ParticleSystem* ps = SystemOf(app, e);
        if (!ps) continue;
        // Asked with 1, unlike Find's 0, so a system without a record can get one before the op
        // runs.
        ParticleSim* sim = SimOf(app, e, 1);
        if (sim) op(e, ps, sim);
    }
}

// The entity's record without creating one; null for a dead entity.
ParticleSim* Find(App* app, Entity entity) {
    if (!app) return nullptr;
    if (!Entity_IsAlive(app, entity)) {
        SimOf(app, entity, 0);  // frees a stale record
        return nullptr;
    }
    return SimOf(app, entity, 0);
}

}  // namespace

void ParticleSystem_Play(App* app, Entity entity, int children) {
    ForSystems(app, entity, children,
               [app](Entity e, ParticleSystem* ps, ParticleSim* sim) { PlayOne(app, e, ps, sim); });
}

void ParticleSystem_Pause(App* app, Entity entity, int children) {
    ForSystems(app, entity, children, [](Entity, ParticleSystem*, ParticleSim* sim) {
        // Only a playing system is marked paused, so pausing a stopped one leaves IsPaused at 0.
        if (sim->playing) sim->paused = 1;
    });
}

void ParticleSystem_Stop(App* app, Entity entity, int children, int32_t behaviour) {
    ForSystems(app, entity, children, [behaviour](Entity, ParticleSystem*, ParticleSim* sim) {
        // playing stays set: only emission, pause and a pending restart end here, so the update
        // keeps stepping the particles already alive.
        sim->paused = 0;
        sim->emitting = 0;
        sim->restart = 0;
        // Behaviour 1 also drops every particle at once by emptying the ring; any other value
        // keeps them.
        if (behaviour == 1) {
            sim->count = 0;
            sim->head = 0;
        }
    });
}

void ParticleSystem_Clear(App* app, Entity entity, int children) {
    ForSystems(app, entity, children, [](Entity, ParticleSystem*, ParticleSim* sim) {
        // The play flags are untouched, so a playing, emitting system starts refilling the empty
        // ring.
        sim->count = 0;
        sim->head = 0;
        TrailReset(sim);
    });
}

void ParticleSystem_Simulate(App* app, Entity entity, float time, int children, int32_t restart) {
    ForSystems(app, entity, children, [app, time, restart](Entity e, ParticleSystem* ps, ParticleSim* sim) {
        SimulateOne(app, e, ps, sim, time, restart);
    });
}

void ParticleSystem_Emit(App* app, Entity entity, int32_t count) {
    // A zero or negative count, a null app or a dead entity emits nothing and creates no record.
    if (!app || count <= 0 || !Entity_IsAlive(app, entity)) return;
    const ParticleSystem* ps = SystemOf(app, entity);
    if (!ps) return;
    ParticleSim* sim = SimOf(app, entity, 1);
    if (!sim) return;
    // The ring gets room for max_particles, or one slot when that is 0 or negative; a failed
    // reservation emits nothing.
    if (!Reserve(sim, ps->max_particles > 1 ? ps->max_particles : 1)) return;
    float gravity[2];
    Particles_Gravity(app, gravity);
    // The frame, gravity and links are refreshed now, so the burst spawns at the emitter's current
    // pose.
    PrepareSim(app, sim, ps, gravity);
    // A stopped system is started so the burst is simulated, but with emitting off, so it adds no
    // regular emission.
    if (!sim->playing) {
        StartSystem(ps, sim);
        sim->emitting = 0;
    }
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    // t is the time as a fraction of the cycle length, e.g. time 1.5 in a 3-second cycle gives
    // 0.5.
    const float t = sim->time / CycleLength(ps);
    // The loop begins at FirstKeptSpawn's index while Spawn still gets i and count, so each
    // particle keeps its place in the whole burst.
    for (int32_t i = FirstKeptSpawn(ps, sim, count); i < count; i++) {
        if (ps->ring_buffer_mode == 0 && sim->count >= sim->capacity) break;  // the rest would add nothing
        Spawn(ps, sim, i, count, zero, 0.0f, t);
    }
}

int32_t ParticleSystem_IsAlive(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    // Alive while emitting, while any particle remains, or while a restart is pending; e.g. after
    // Stop with behaviour 0 and 5 particles left it stays 1.
    return sim && ((sim->playing && sim->emitting) || sim->count > 0 || sim->restart) ? 1 : 0;
}

int32_t ParticleSystem_IsPlaying(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    return sim && sim->playing && !sim->paused ? 1 : 0;
}

int32_t ParticleSystem_IsPaused(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    return sim && sim->playing && sim->paused ? 1 : 0;
}

int32_t ParticleSystem_IsStopped(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    // A missing record counts as stopped, and so does a dead entity, whose record Find frees.
    return sim && sim->playing ? 0 : 1;
}

int32_t ParticleSystem_ParticleCount(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    return sim ? sim->count : 0;
}

float ParticleSystem_Time(App* app, Entity entity) {
    const ParticleSim* sim = Find(app, entity);
    return sim ? sim->time : 0.0f;
}

// i is a raw ring slot; callers map through RingSlot first.
void ReadParticle(const ParticleSim* sim, int32_t i, ParticleRecord* r) {
    const int visual = sim->visual_modules_active;
    memcpy(r->position, sim->position[i], sizeof r->position);
    memcpy(r->velocity, sim->velocity[i], sizeof r->velocity);
    memcpy(r->rotation, sim->rotation[i], sizeof r->rotation);
    memcpy(r->start_size, sim->birth_size[i], sizeof r->start_size);
    memcpy(r->start_color, sim->birth_color[i], sizeof r->start_color);
    r->start_lifetime = sim->lifetime[i];
    // e.g. lifetime 2 and age 0.5 give a remaining lifetime of 1.5.
    r->remaining_lifetime = sim->lifetime[i] - sim->age[i];
    r->random_seed = sim->seed[i];
    // With no visual module active the birth size and color are reported in place of the per-frame
    // arrays.
    memcpy(r->size, visual ? sim->size[i] : sim->birth_size[i], sizeof r->size);
    memcpy(r->color, visual ? sim->color[i] : sim->birth_color[i], sizeof r->color);
}

void WriteParticle(ParticleSim* sim, int32_t i, const ParticleRecord* r) {
    memcpy(sim->position[i], r->position, sizeof r->position);
    memcpy(sim->velocity[i], r->velocity, sizeof r->velocity);
    memcpy(sim->rotation[i], r->rotation, sizeof r->rotation);
    memcpy(sim->birth_size[i], r->start_size, sizeof r->start_size);
    memcpy(sim->birth_color[i], r->start_color, sizeof r->start_color);
    // The floor keeps lifetime positive, since GetCustomData divides age by it.
    sim->lifetime[i] = fmaxf(r->start_lifetime, 1e-4f);
    // a remaining lifetime above the lifetime means a newborn, never a negative age
    sim->age[i] = fmaxf(sim->lifetime[i] - r->remaining_lifetime, 0.0f);
}

int32_t ParticleSystem_GetParticles(App* app, Entity entity, ParticleRecord* out, int32_t capacity) {
    const ParticleSim* sim = Find(app, entity);
    if (!sim || !out || capacity <= 0) return 0;
    // At most capacity particles are copied, the first in ring order; e.g. 40 particles into room
    // for 10 returns 10.
    const int32_t n = sim->count < capacity ? sim->count : capacity;
    for (int32_t j = 0; j < n; j++) ReadParticle(sim, RingSlot(sim, j), &out[j]);
    return n;
}

void ParticleSystem_SetParticles(App* app, Entity entity, const ParticleRecord* particles, int32_t n) {
    if (!app || !particles || n < 0 || !Entity_IsAlive(app, entity)) return;
    const ParticleSystem* ps = SystemOf(app, entity);
    if (!ps) return;
    ParticleSim* sim = SimOf(app, entity, 1);
    if (!sim || !Reserve(sim, ps->max_particles > 1 ? ps->max_particles : 1)) return;
    // With head at 0 the list fills slots 0 to count-1 in its own order; a longer list is cut,
    // e.g. 150 records into 100 slots keeps the first 100.
    sim->head = 0;
    sim->count = n < sim->capacity ? n : sim->capacity;
    for (int32_t i = 0; i < sim->count; i++) {
        const ParticleRecord* r = &particles[i];
        WriteParticle(sim, i, r);
        // A zero seed is stored as 1.
        sim->seed[i] = r->random_seed ? r->random_seed : 1u;
        // The derived arrays restart from the record: total velocity from velocity, current size
        // and color from the birth values, and sprite frame 0.
        memcpy(sim->total_velocity[i], r->velocity, sizeof r->velocity);
        memcpy(sim->size[i], r->start_size, sizeof r->start_size);
        memcpy(sim->color[i], r->start_color, sizeof r->start_color);
        sim->sheet_frame[i] = 0;
        // Optional arrays are reset only where allocated; each written particle takes a fresh id
        // from the system's counter.
        if (sim->trigger_state) sim->trigger_state[i] = 0;
        if (sim->trail_slot) sim->trail_slot[i] = -1;
        if (sim->particle_id) sim->particle_id[i] = sim->next_particle_id++;
        if (sim->ribbon_group) sim->ribbon_group[i] = 0;
        if (sim->birth_sub_state) memset(sim->birth_sub_state[i], 0, sizeof sim->birth_sub_state[i]);
    }
}

int32_t ParticleSystem_GetCustomData(App* app, Entity entity, int32_t stream, float (*out)[4], int32_t capacity) {
    const ParticleSim* sim = Find(app, entity);
    // Only streams 0 and 1 exist; any other value returns 0 and leaves out untouched.
    if (!sim || !out || capacity <= 0 || (stream != 0 && stream != 1)) return 0;
    const ParticleSystem* ps = SystemOf(app, entity);
    if (!ps) return 0;
    const ParticleCustomData* custom = &ps->custom[stream];
    const uint32_t s = uint32_t(stream);
    const int32_t n = sim->count < capacity ? sim->count : capacity;
    for (int32_t j = 0; j < n; j++) {
        const int32_t i = RingSlot(sim, j);
        // t is the fraction of life used, capped at 1 for a particle past its lifetime.
        const float t = fminf(sim->age[i] / sim->lifetime[i], 1.0f);
        const uint32_t seed = sim->seed[i];
        float* v = out[j];
        // Components left unfilled below read as 0, and so does every component for a mode other
        // than 1 or 2.
        v[0] = v[1] = v[2] = v[3] = 0.0f;
        if (custom->mode == 1) {
            // Each component draws with its own salt: stream 0 uses 101 to 104, stream 1 uses 105
            // to 108.
            v[0] = MM(&custom->x, t, seed, 4 * s + 101);
            if (custom->components >= 2) v[1] = MM(&custom->y, t, seed, 4 * s + 102);
            if (custom->components >= 3) v[2] = MM(&custom->z, t, seed, 4 * s + 103);
            if (custom->components >= 4) v[3] = MM(&custom->w, t, seed, 4 * s + 104);
        } else if (custom->mode == 2) {
            // The color mode fills all four values from the gradient, using salt 111 for stream 0
            // and 112 for stream 1.
            MinMaxGradient_Evaluate(v, &custom->color, t, MinMax_RandomFraction(seed, s + 111));
        }
    }
    return n;
}
