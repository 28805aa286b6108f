// Sub-emitters: a parent's particles queue events (birth, collision, death,
// trigger, manual) on the parent's record while it simulates; after the
// simulation the main thread turns each queue into particles of the target
// systems, with the inherited colour, size, rotation and lifetime.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "particles/interact/interact_math.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"

namespace {

// These are bits of a sub-emitter link's properties, choosing which parent values a child particle
// takes.
enum { INHERIT_COLOR = 1, INHERIT_SIZE = 2, INHERIT_ROTATION = 4, INHERIT_LIFETIME = 8, INHERIT_DURATION = 16 };

const ParticleSystem* SystemOf(App* app, Entity entity) {
    return static_cast<const ParticleSystem*>(Component_Get(app, entity, KST_TYPE_PARTICLE_SYSTEM));
}

// Appends a zeroed event and grows the queue as needed. It returns null when GrowOwned fails, and
// callers then drop the event.
SubEmitEvent* NewEvent(ParticleSim* sim) {
    void* queue = sim->sub_queue;
    if (!GrowOwned(&queue, &sim->sub_queue_capacity, sim->sub_queue_count + 1, sizeof(SubEmitEvent), 64)) return nullptr;
    sim->sub_queue = static_cast<SubEmitEvent*>(queue);
    SubEmitEvent* e = &sim->sub_queue[sim->sub_queue_count++];
    memset(e, 0, sizeof *e);
    return e;
}

// A count from a curve or accumulator, kept in a range a loop can afford.
int32_t WholeCount(float v) {
    // NaN and non-positive values give 0, large values stop at 1000000, and the rest are
    // truncated: 3.7 gives 3.
    if (!(v > 0.0f)) return 0;
    return v >= 1e6f ? 1000000 : int32_t(v);
}

// The particles of one burst event (count -1): the target's bursts at time 0
// with the slot's probability; -1 when the event is skipped.
int32_t BurstCount(const ParticleSystem* target, ParticleSim* tsim, float probability) {
    // Every draw here comes from the target's generator. The slot probability is tested first.
    // Then each of up to 8 bursts repeats its cycles (at most 1000), with its own probability test
    // and a rounded count: count 2.6 over 3 passing cycles adds 9. The total stops at 1000000.
    if (probability < 1.0f && probability < Rand01(&tsim->random_state)) return -1;
    if (target->burst_count <= 0) return -1;
    int64_t n = 0;
    const int32_t bursts = target->burst_count < 8 ? target->burst_count : 8;
    for (int32_t b = 0; b < bursts; b++) {
        const ParticleBurst& burst = target->bursts[b];
        const int32_t repeats = burst.cycles > 1 ? (burst.cycles < 1000 ? burst.cycles : 1000) : 1;
        for (int32_t k = 0; k < repeats; k++) {
            if (!(Rand01(&tsim->random_state) <= burst.probability)) continue;
            const float r = Rand01(&tsim->random_state);
            n += WholeCount(floorf(MinMaxCurve_Evaluate(&burst.count, 0.0f, r) + 0.5f));
            if (n > 1000000) n = 1000000;
        }
    }
    return int32_t(n);
}

void EmitForEvent(const ParticleSystem* parent, const SubEmitEvent& e, const ParticleSystem* target, ParticleSim* tsim,
                  float dt) {
    const ParticleSubEmitter& link = parent->subs[e.slot];
    int32_t count = e.count;
    if (count < 0) {
        count = BurstCount(target, tsim, link.probability);
        if (count < 0) return;
    }
    // q is the parent particle's remaining life fraction: lifetime 2 and age 0.5 give 0.75. A
    // parent with no lifetime keeps 1.
    const float q = e.lifetime > 0.0f ? fmaxf(e.lifetime - e.age, 0.0f) / e.lifetime : 1.0f;
    // With INHERIT_DURATION, the child's start curves are read at the parent's life fraction
    // instead of at time 0.
    const float birth_t =
        (link.properties & INHERIT_DURATION) && e.lifetime > 0.0f ? fminf(e.age / e.lifetime, 1.0f) : 0.0f;
    // Spawn reads emitter_velocity for lifetime by speed and for inheritance. It is therefore
    // swapped for the parent particle's velocity during this event and restored afterwards.
    float saved_velocity[3];
    memcpy(saved_velocity, tsim->emitter_velocity, sizeof saved_velocity);
    memcpy(tsim->emitter_velocity, e.velocity, sizeof saved_velocity);
    for (int32_t i = FirstKeptSpawn(target, tsim, count); i < count; i++) {
        float position[3], pre = 0.0f;
        // Counted events spread particles over midpoints along the parent's path this step and
        // pre-age the earlier ones: count 2 gives o 0.25 and 0.75, pre-aged by 0.75 and 0.25 of
        // dt. Burst events put every particle at the event point with no pre-age.
        if (e.count >= 0) {
            const float o = (float(i) + 0.5f) / float(count);
            for (int c = 0; c < 3; c++) position[c] = e.from_position[c] + (e.to_position[c] - e.from_position[c]) * o;
            pre = (1.0f - o) * dt;
        } else {
            memcpy(position, e.from_position, sizeof position);
        }
        float offset[3];
        // Spawn adds offset to the target emitter's own position, so the offset is the event point
        // relative to it.
        for (int c = 0; c < 3; c++) offset[c] = position[c] - tsim->emitter_position[c];
        const int32_t before = tsim->count;
        Spawn(target, tsim, i, count, offset, pre, birth_t);
        // Without ring mode, an unchanged count means the target is full, and further spawns would
        // fail too.
        if (tsim->count == before && target->ring_buffer_mode == 0) break;
        if (tsim->count <= 0) continue;
        // The newly spawned particle is the last live one.
        const int32_t s = RingSlot(tsim, tsim->count - 1);
        // Children of one parent particle share that particle's seed as their ribbon group.
        if (tsim->ribbon_group) tsim->ribbon_group[s] = e.seed;
        if (link.properties & INHERIT_COLOR)
            for (int c = 0; c < 4; c++) tsim->birth_color[s][c] *= e.color[c];
        if (link.properties & INHERIT_SIZE)
            for (int c = 0; c < 3; c++) tsim->birth_size[s][c] *= e.size[c];
        if (link.properties & INHERIT_ROTATION)
            for (int c = 0; c < 3; c++) tsim->rotation[s][c] += e.rotation[c];
        if (link.properties & INHERIT_LIFETIME) tsim->lifetime[s] = fmaxf(tsim->lifetime[s] * q, 1e-4f);
        // The inherited multipliers are applied after Spawn has run Visuals, so it runs again
        // here. Otherwise the current size and colour are copied from the adjusted birth values.
        if (tsim->visual_modules_active) {
            const float* v = tsim->velocity[s];
            Visuals(target, tsim, s, fminf(tsim->age[s] / tsim->lifetime[s], 1.0f),
                    sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f);
        } else {
            memcpy(tsim->size[s], tsim->birth_size[s], sizeof tsim->size[s]);
            memcpy(tsim->color[s], tsim->birth_color[s], sizeof tsim->color[s]);
        }
    }
    memcpy(tsim->emitter_velocity, saved_velocity, sizeof saved_velocity);
}

}  // namespace

void SubPush(ParticleSim* sim, int32_t slot, int32_t count, const float from[3], const float to[3],
             const float velocity[3], int32_t index) {
    SubEmitEvent* e = NewEvent(sim);
    if (!e) return;
    e->slot = slot;
    e->count = count;
    memcpy(e->from_position, from, sizeof e->from_position);
    memcpy(e->to_position, to, sizeof e->to_position);
    memcpy(e->velocity, velocity, sizeof e->velocity);
    // The parent's current colour and size are captured when visual modules change them, and its
    // birth values otherwise.
    memcpy(e->color, sim->visual_modules_active ? sim->color[index] : sim->birth_color[index], sizeof e->color);
    memcpy(e->size, sim->visual_modules_active ? sim->size[index] : sim->birth_size[index], sizeof e->size);
    memcpy(e->rotation, sim->rotation[index], sizeof e->rotation);
    e->age = sim->age[index];
    e->lifetime = sim->lifetime[index];
    e->seed = sim->seed[index];
}

void SubDeath(const ParticleSystem* ps, ParticleSim* sim, int32_t index) {
    // Turns the dying particle's position and velocity into world space before its death events
    // are queued, using total velocity when velocity modules are active.
    const SimFrame frame(sim);
    float position[3], velocity[3];
    frame.PointToWorld(sim->position[index], position);
    frame.VectorToWorld(sim->velocity_modules_active ? sim->total_velocity[index] : sim->velocity[index], velocity);
    PushDeathEvents(ps, sim, index, position, velocity);
}

void SubBirthPass(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    // Only sims that keep birth accumulators can run birth sub-emitters.
    if (!sim->birth_sub_state) return;
    const SimFrame frame(sim);
    const int32_t slots = ps->sub_count < 8 ? ps->sub_count : 8;
    for (int32_t jj = 0; jj < sim->count; jj++) {
        const int32_t i = RingSlot(sim, jj);
        // [t, o] is the age span covered this step. t stops at 0, so a particle born this step
        // covers only its own age, and a span with no length (dt 0) emits nothing.
        const float o = sim->age[i];
        const float t = fmaxf(o - dt, 0.0f);
        if (!(o > t)) continue;
        const uint32_t seed = sim->seed[i];
        float w[3], w0[3], velocity[3];
        frame.PointToWorld(sim->position[i], w);
        frame.PointToWorld(sim->previous_position[i], w0);
        frame.VectorToWorld(sim->velocity_modules_active ? sim->total_velocity[i] : sim->velocity[i], velocity);
        // This is the world distance covered this step, used for rate over distance.
        const float moved = sqrtf((w[0] - w0[0]) * (w[0] - w0[0]) + (w[1] - w0[1]) * (w[1] - w0[1]) +
                                  (w[2] - w0[2]) * (w[2] - w0[2]));
        for (int32_t j = 0; j < slots; j++) {
            const ParticleSubEmitter& link = ps->subs[j];
            const ParticleSystem* child = sim->sub_systems[j];
            if (link.type != PARTICLE_SUB_BIRTH || !child || !child->emission_enabled) continue;
            // The probability is tested against MinMax_RandomFraction of the particle's seed and
            // slot, not against the generator.
            if (link.probability < 1.0f && link.probability < MinMax_RandomFraction(seed, 150u + uint32_t(j))) continue;
            const int inherit = (link.properties & INHERIT_DURATION) != 0;
            // a is the child's cycle: the parent's lifetime with INHERIT_DURATION, and otherwise
            // the child's duration, at least 0.05.
            const float a = inherit ? sim->lifetime[i] : fmaxf(child->duration, 0.05f);
            if (!(a > 0.0f)) continue;
            const int looping = child->looping && !inherit;
            float F, H, G;
            // F is the curve time at the step's midpoint and H the time credited. Looping wraps
            // the midpoint: a 2, t 2.9 and o 3.1 give midpoint 3.0 and F 0.5. Otherwise spans past
            // the duration are dropped, and a span crossing it is clipped at G = a.
            if (looping) {
                F = fmodf((o + t) * 0.5f, a) / a;
                H = o - t;
                G = o;
            } else {
                if (t >= a) continue;
                G = fminf(o, a);
                H = G - t;
                F = (t + G) * 0.5f / a;
            }
            // Each slot carries two fractions, one for rate over time and one for rate over
            // distance. Rate 10 with H 0.016 adds 0.16 a step; after seven steps 1.12 emits 1 and
            // keeps 0.12.
            float* acc = sim->birth_sub_state[i];
            int64_t n = 0;
            acc[2 * j] += fmaxf(MM(&child->rate_over_time, F, seed, 151u + uint32_t(j)), 0.0f) * H;
            const float whole_time = floorf(acc[2 * j]);
            n += WholeCount(whole_time);
            acc[2 * j] -= whole_time;
            // Dividing by the full span scales the distance by the share that was credited, so a
            // clipped span emits proportionally less.
            acc[2 * j + 1] += moved * fmaxf(MM(&child->rate_over_distance, F, seed, 161u + uint32_t(j)), 0.0f) * H / (o - t);
            const float whole_distance = floorf(acc[2 * j + 1]);
            n += WholeCount(whole_distance);
            acc[2 * j + 1] -= whole_distance;
            const int32_t bursts = child->burst_count < 8 ? child->burst_count : 8;
            for (int32_t k = 0; k < bursts; k++) {
                const ParticleBurst& burst = child->bursts[k];
                // R of 0 means a single burst, and fewer than 1 cycle means practically unlimited
                // repeats.
                const double R = burst.interval > 1e-4f ? double(burst.interval) : 0.0;
                const int64_t M = burst.cycles < 1 ? 1000000 : burst.cycles;
                // Looping starts at the cycle that holds t, and cycles are walked until they pass
                // G, with a cap on the iterations.
                double c = looping ? floor(double(t) / a) * a : 0.0;
                for (int cycles = 0; c <= G && cycles < 100000; cycles++, c += a) {
                    // burst times at or before t only count for a newborn in the first cycle
                    const bool newborn = c == 0.0 && t < 0.999f * dt;
                    int64_t l = 0;
                    // Other spans skip straight to the first repeat that could fall after t.
                    if (!newborn && R > 0.0) l = int64_t(fmin(fmax(floor((t - burst.time - c) / R), 0.0), double(M)));
                    for (; l < M && (l == 0 || R > 0.0); l++) {
                        const double Y = burst.time + c + double(l) * R;
                        // Burst times must stay inside their cycle and not pass G. The span
                        // excludes t and includes G, so a time on a step boundary counts in one
                        // step only. A newborn also counts times at 0, so a burst at time 0 fires
                        // at birth.
                        if (!(Y - c < a) || !(Y <= G)) break;
                        if (!(t < Y || (newborn && Y >= 0.0))) continue;
                        // mix gives each burst and each repeat its own probability test.
                        const uint32_t mix = uint32_t(k) * 104729u + uint32_t(l) * 7919u;
                        if (!(burst.probability >= MinMax_RandomFraction(seed ^ mix, 171u + uint32_t(j)))) continue;
                        n += WholeCount(floorf(MM(&burst.count, F, seed, 181u + uint32_t(k)) + 0.5f));
                        if (R == 0.0) break;
                    }
                    if (!looping) break;
                }
            }
            if (n > 1000000) n = 1000000;
            // The event runs from the previous to the current world position so that EmitForEvent
            // can spread the particles along it.
            if (n > 0) SubPush(sim, j, int32_t(n), w0, w, velocity, i);
        }
    }
}

void SubProcess(App* app, ParticleState* state, const ParticleSystem* ps, ParticleSim* sim, const float gravity[2],
                float dt) {
    for (int32_t q = 0; q < sim->sub_queue_count; q++) {
        const SubEmitEvent e = sim->sub_queue[q];
        // The unsigned cast rejects negative slots as well as those above 7.
        if (uint32_t(e.slot) > 7) continue;
        const Entity target_entity = ps->subs[e.slot].system;
        // A system never feeds itself, and dead targets are skipped.
        if (target_entity == sim->entity || !Entity_IsAlive(app, target_entity)) continue;
        const ParticleSystem* target = SystemOf(app, target_entity);
        if (!target || !target->emission_enabled) continue;
        ParticleSim* tsim = SimOf(app, target_entity, 1);
        if (!tsim) continue;
        if (!tsim->playing) {
            StartSystem(target, tsim);
            // a target started for its parent never emits by itself
            tsim->emitting = 0;
        }
        tsim->driven_by_parent = 1;
        // A target is prepared at most once per update counter, unless it has no app yet.
        if (tsim->prepared_update != (state ? state->update_counter : 0) || !tsim->app)
            PrepareSim(app, tsim, target, gravity);
        // Target storage is resized to its max_particles, at least 1, and a failed Reserve skips
        // the event.
        const int32_t capacity = target->max_particles > 1 ? target->max_particles : 1;
        if (tsim->capacity != capacity && !Reserve(tsim, capacity)) continue;
        if (target->trails_enabled && target->trails_mode == 1 && target->trails_split_sub_emitter_ribbons &&
            !tsim->ribbon_group)
            tsim->ribbon_group = static_cast<uint32_t*>(calloc(size_t(tsim->capacity), sizeof(uint32_t)));
        EmitForEvent(ps, e, target, tsim, dt);
    }
    // Clears the whole queue, including the events skipped above.
    sim->sub_queue_count = 0;
}

void ParticleSystem_TriggerSubEmitter(App* app, Entity entity, uint32_t slot, const ParticleRecord* particles,
                                      int32_t n) {
    if (!app || !Entity_IsAlive(app, entity) || !app->particles) return;
    const ParticleSystem* ps = SystemOf(app, entity);
    // The slot must be below 8 and below the system's sub_count.
    if (!ps || slot > 7 || int64_t(slot) >= int64_t(ps->sub_count)) return;
    ParticleSim* sim = SimOf(app, entity, 0);
    if (!sim) return;
    float gravity[2];
    Particles_Gravity(app, gravity);
    PrepareSim(app, sim, ps, gravity);
    const SimFrame frame(sim);
    // Without records, every live particle becomes a burst event at its world position.
    if (!particles) {
        for (int32_t j = 0; j < sim->count; j++) {
            const int32_t i = RingSlot(sim, j);
            float position[3], velocity[3];
            frame.PointToWorld(sim->position[i], position);
            frame.VectorToWorld(sim->velocity_modules_active ? sim->total_velocity[i] : sim->velocity[i], velocity);
            SubPush(sim, int32_t(slot), -1, position, position, velocity, i);
        }
    } else {
        // Supplied records keep their position as given, while their velocity goes through
        // VectorToWorld. Age is the start lifetime minus the remaining lifetime.
        for (int32_t k = 0; k < n; k++) {
            const ParticleRecord& r = particles[k];
            SubEmitEvent* e = NewEvent(sim);
            if (!e) break;
            e->slot = int32_t(slot);
            e->count = -1;
            memcpy(e->from_position, r.position, sizeof e->from_position);
            memcpy(e->to_position, r.position, sizeof e->to_position);
            frame.VectorToWorld(r.velocity, e->velocity);
            memcpy(e->color, r.color, sizeof e->color);
            memcpy(e->size, r.size, sizeof e->size);
            memcpy(e->rotation, r.rotation, sizeof e->rotation);
            e->age = r.start_lifetime - r.remaining_lifetime;
            e->lifetime = r.start_lifetime;
            e->seed = r.random_seed;
        }
    }
    // Processes the events at once with dt 0, together with any events already queued on this sim.
    SubProcess(app, app->particles, ps, sim, gravity, 0.0f);
}
