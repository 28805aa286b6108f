// One simulation step of the live particles: ageing and death (or the ring
// buffer's hold and loop), gravity, the modules over lifetime (force,
// inherited velocity, velocity with orbit, offset, radial and speed modifier,
// limit and drag, rotation over lifetime and by speed), integration, and the
// death sub-emitter events. Dead particles are compacted in the same pass.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

// Converts the orbital rates, given in degrees per second, to radians.
const float kDegToRad = 0.017453292f;

float Dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length3(const float a[3]) { return sqrtf(Dot3(a, a)); }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// MM with the constant mode answered without hashing (the same value).
inline float Value(const MinMaxCurve* c, float t, uint32_t seed, uint32_t salt) {
    // In constant mode the curve's max is returned directly.
    return c->mode == MINMAX_CURVE_CONSTANT ? c->max : MM(c, t, seed, salt);
}

// A constant curve at 0 counts as inactive; any other mode counts as active even if it evaluates
// to 0.
int CurveActive(const MinMaxCurve* c) { return c->mode != MINMAX_CURVE_CONSTANT || c->max != 0.0f; }

// The per-step frames: emitter axes in simulation space and the simulation rows.
struct Frames {
    float E[3][3];  // E[k]: emitter axis k in simulation space
    // S[c] is simulation axis c in world space. WorldToSim projects onto these rows and SimToWorld
    // combines them; the two are inverses only when the rows are orthonormal.
    const float (*S)[3];
    // Emitter position relative to the simulation origin, in simulation space.
    float Pe[3];
    // Emitter velocity in simulation space, used by inherit mode 1.
    float Ve[3];
    void LocalToSim(const float w[3], float out[3]) const {
        for (int c = 0; c < 3; c++) out[c] = w[0] * E[0][c] + w[1] * E[1][c] + w[2] * E[2][c];
    }
    void SimToLocal(const float v[3], float out[3]) const {
        for (int k = 0; k < 3; k++) out[k] = Dot3(E[k], v);
    }
    void WorldToSim(const float w[3], float out[3]) const {
        for (int c = 0; c < 3; c++) out[c] = Dot3(S[c], w);
    }
    void SimToWorld(const float v[3], float out[3]) const {
        for (int c = 0; c < 3; c++) out[c] = v[0] * S[0][c] + v[1] * S[1][c] + v[2] * S[2][c];
    }
};

// Rodrigues' rotation of v about axis by angle radians. It is a pure rotation only for a unit
// axis.
void RotateAround(float out[3], const float v[3], const float axis[3], float angle) {
    const float c = cosf(angle), s = sinf(angle);
    const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                            axis[0] * v[1] - axis[1] * v[0]};
    const float d = Dot3(axis, v) * (1.0f - c);
    for (int k = 0; k < 3; k++) out[k] = v[k] * c + cross[k] * s + axis[k] * d;
}

void Normalize3(float out[3], const float v[3]) {
    const float length = Length3(v);
    // A vector of length at most 1e-8 becomes zero instead of dividing by a tiny length.
    for (int k = 0; k < 3; k++) out[k] = length > 1e-8f ? v[k] / length : 0.0f;
}

// Sizes the scratch streams that collision, triggers and birth sub-emitters
// read; 1 when all they need exists.
int PrepareScratch(const ParticleSystem* ps, ParticleSim* sim, int birth_sub) {
    // The four reallocs are chained so that each runs only if the one before succeeded. On failure
    // 0 is returned and scratch_capacity stays old, so the next step retries. The new marks and
    // exit bits are zeroed, which TriggerPass and DropRemoved rely on.
    if (sim->scratch_capacity != sim->capacity) {
        const size_t n = size_t(sim->capacity);
        void* previous = realloc(sim->previous_position, n * sizeof *sim->previous_position);
        if (previous) sim->previous_position = static_cast<float(*)[3]>(previous);
        void* speed = previous ? realloc(sim->speed_factor, n * sizeof *sim->speed_factor) : nullptr;
        if (speed) sim->speed_factor = static_cast<float*>(speed);
        void* marks = speed ? realloc(sim->removal_mark, n) : nullptr;
        if (marks) sim->removal_mark = static_cast<uint8_t*>(marks);
        void* bits = marks ? realloc(sim->trigger_exit_bits, n) : nullptr;
        if (bits) sim->trigger_exit_bits = static_cast<uint8_t*>(bits);
        if (!bits) return 0;
        memset(sim->removal_mark, 0, n);
        memset(sim->trigger_exit_bits, 0, n);
        sim->scratch_capacity = sim->capacity;
    }
    if (ps->trigger_enabled && !sim->trigger_state) {
        // Zeroed, so every particle starts outside all trigger colliders and its first hit counts
        // as an enter.
        sim->trigger_state = static_cast<uint8_t*>(calloc(size_t(sim->capacity), 1));
        if (!sim->trigger_state) return 0;
    }
    if (birth_sub && !sim->birth_sub_state) {
        // Sixteen floats per particle, zeroed.
        sim->birth_sub_state = static_cast<float(*)[16]>(calloc(size_t(sim->capacity), sizeof *sim->birth_sub_state));
        if (!sim->birth_sub_state) return 0;
    }
    return 1;
}

// Copies the per-particle values the step does not rewrite from slot i to w.
void MoveParticle(ParticleSim* sim, int32_t i, int32_t w, int copy_rotation, int copy_total) {
    // copy_rotation is 1 from SimpleLoop, which never writes rotation; the full loop writes
    // rotation at the target itself and passes 0.
    memcpy(sim->birth_size[w], sim->birth_size[i], sizeof sim->birth_size[w]);
    memcpy(sim->birth_color[w], sim->birth_color[i], sizeof sim->birth_color[w]);
    sim->lifetime[w] = sim->lifetime[i];
    sim->seed[w] = sim->seed[i];
    if (copy_rotation) memcpy(sim->rotation[w], sim->rotation[i], sizeof sim->rotation[w]);
    if (copy_total) memcpy(sim->total_velocity[w], sim->total_velocity[i], sizeof sim->total_velocity[w]);
    if (sim->trigger_state) sim->trigger_state[w] = sim->trigger_state[i];
    if (sim->trail_slot) sim->trail_slot[w] = sim->trail_slot[i];
    if (sim->particle_id) sim->particle_id[w] = sim->particle_id[i];
    if (sim->ribbon_group) sim->ribbon_group[w] = sim->ribbon_group[i];
    if (sim->birth_sub_state) memcpy(sim->birth_sub_state[w], sim->birth_sub_state[i], sizeof sim->birth_sub_state[w]);
}

// Ageing of one particle by the ring-buffer mode, with its new age in *age_out.
// Returns 0 when the particle died (mode 0; its death events are queued) or is
// held frozen at its lifetime (mode 1), 1 when it steps on.
int AgeParticle(const ParticleSystem* ps, ParticleSim* sim, int32_t i, float dt, int death_events, float* age_out) {
    // Mode 0 kills when the new age reaches the lifetime; for example, lifetime 2, age 1.95 and dt
    // 0.1 give 2.05, which dies. Mode 1 clamps the age to the lifetime, then holds the particle,
    // comparing the old age. Other modes wrap into the loop range: lifetime 4 and range (0.25,
    // 0.75) give lo 1 and hi 3, so age 3.2 becomes 1.2. When lo is not below hi, the age just
    // keeps growing.
    float a = sim->age[i] + dt;
    const float lifetime = sim->lifetime[i];
    if (ps->ring_buffer_mode == 0) {
        if (a >= lifetime) {
            if (death_events) SubDeath(ps, sim, i);
            return 0;
        }
    } else if (ps->ring_buffer_mode == 1) {
        if (sim->age[i] >= lifetime) {
            if (sim->previous_position_valid) {
                // A held particle has no movement this step, so its previous position equals its
                // position and its speed factor is 1.
                memcpy(sim->previous_position[i], sim->position[i], sizeof sim->previous_position[i]);
                sim->speed_factor[i] = 1.0f;
            }
            return 0;
        }
        a = fminf(a, lifetime);
    } else {
        const float lo = Clamp01(ps->ring_buffer_loop_range[0]) * lifetime;
        const float hi = Clamp01(ps->ring_buffer_loop_range[1]) * lifetime;
        if (lo < hi && a >= hi) a = lo + fmodf(a - lo, hi - lo);
    }
    *age_out = a;
    return 1;
}

// The loop without velocity or visual modules: ageing, gravity, integration.
void SimpleLoop(const ParticleSystem* ps, ParticleSim* sim, float dt, float system_t, int death_events) {
    // Ring modes update each slot in place and keep count and head. Mode 0 copies survivors down
    // to w from slot 0, which is why Advance unrolls the ring first. For example, v=0, gravity
    // (0,-10,0), modifier 1 and dt 0.1 give v1=(0,-1,0) and a move of -0.05 from averaging v and
    // v1.
    const int ring = ps->ring_buffer_mode != 0;
    const int keep_previous = sim->previous_position_valid;
    const int constant_gravity = ps->gravity_modifier.mode == MINMAX_CURVE_CONSTANT;
    const float g_constant = ps->gravity_modifier.max;
    const float gx = sim->gravity[0], gy = sim->gravity[1], gz = sim->gravity[2];
    const int32_t n = sim->count;
    int32_t w = 0;
    int32_t i = sim->head;
    for (int32_t j = 0; j < n; j++, i = (i + 1 == sim->capacity ? 0 : i + 1)) {
        float a;
        if (!AgeParticle(ps, sim, i, dt, death_events, &a)) continue;
        const int32_t target = ring ? i : w;
        // The gravity modifier is sampled at system time rather than particle age, with salt 1,
        // the same as in the full loop.
        const float g = constant_gravity ? g_constant : MM(&ps->gravity_modifier, system_t, sim->seed[i], 1);
        const float* v = sim->velocity[i];
        const float v1[3] = {v[0] + gx * g * dt, v[1] + gy * g * dt, v[2] + gz * g * dt};
        const float* p = sim->position[i];
        const float p1[3] = {p[0] + (v[0] + v1[0]) * 0.5f * dt, p[1] + (v[1] + v1[1]) * 0.5f * dt,
                             p[2] + (v[2] + v1[2]) * 0.5f * dt};
        if (keep_previous) {
            memcpy(sim->previous_position[target], p, sizeof sim->previous_position[target]);
            sim->speed_factor[target] = 1.0f;
        }
        memcpy(sim->position[target], p1, sizeof p1);
        memcpy(sim->velocity[target], v1, sizeof v1);
        sim->age[target] = a;
        if (!ring) {
            // In mode 0 a dropped particle is never copied, so it vanishes when count becomes w.
            if (w != i) MoveParticle(sim, i, w, 1, 0);
            w++;
        }
    }
    if (!ring) {
        sim->count = w;
        sim->head = 0;
    }
}

}  // namespace

// Advance decides previous_position_valid. Collision, triggers and birth sub-emitters run only
// when the scratch streams are ready, since they read them; trails are fed in every case.
void StepParticles(const ParticleSystem* ps, ParticleSim* sim, float dt, float cycle_fraction) {
    Advance(ps, sim, dt, cycle_fraction);
    if (sim->previous_position_valid) {
        if (ps->collision_enabled) CollisionPass(ps, sim, dt);
        if (ps->trigger_enabled) TriggerPass(ps, sim);
        if (sim->sub_type_mask & 1) SubBirthPass(ps, sim, dt);
    }
    FeedTrails(ps, sim, dt);
}

// external is 0 when off, 1 when the external pass returned 0, and 2 when it succeeded. A failed
// pass still selects the full loop, but its velocity deltas are applied only when external is 2.
void Advance(const ParticleSystem* ps, ParticleSim* sim, float dt, float system_t) {
    if (sim->capacity <= 0 || !sim->position) return;
    int external = 0;
    if (ps->external_enabled && sim->force_field_count > 0) external = 1 + ExternalPass(ps, sim, dt);
    const int external_ok = external == 2;
    const int noise = ps->noise_enabled;
    const int velocity_pass = external || noise || ps->force_enabled || ps->velocity_enabled || ps->limit_enabled ||
                              ps->rotation_enabled || ps->rotation_by_speed_enabled ||
                              (ps->inherit_enabled && ps->inherit_mode == 1);
    const int visual_pass = noise || ps->size_enabled || ps->size_by_speed_enabled || ps->color_enabled ||
                            ps->color_by_speed_enabled || ps->sheet_enabled;
    // Later code reads these flags to choose size or birth_size and total_velocity or velocity.
    sim->velocity_modules_active = uint8_t(velocity_pass);
    sim->visual_modules_active = uint8_t(visual_pass);
    const int birth_sub = (sim->sub_type_mask & 1) != 0;
    const int death_events = (sim->sub_type_mask & 4) != 0;
    // Cleared first so that every early return leaves the scratch-reading passes off for this
    // step.
    sim->previous_position_valid = 0;
    // Compaction writes from slot 0 on: a ring left turned by a ring-buffer
    // mode that was switched off is straightened first.
    if (ps->ring_buffer_mode == 0 && sim->head != 0 && !SimUnroll(sim)) return;
    if (ps->collision_enabled || ps->trigger_enabled || birth_sub)
        sim->previous_position_valid = uint8_t(PrepareScratch(ps, sim, birth_sub));

    if (!velocity_pass && !visual_pass) {
        SimpleLoop(ps, sim, dt, system_t, death_events);
        return;
    }

    const int orbital = CurveActive(&ps->orbital_x) || CurveActive(&ps->orbital_y) || CurveActive(&ps->orbital_z);
    const int radial = CurveActive(&ps->radial);
    // The noise scroll builds up as speed times dt, with the speed curve evaluated at fraction
    // 0.5.
    if (noise) sim->noise_scroll += MinMaxCurve_Evaluate(&ps->noise_scroll_speed, system_t, 0.5f) * dt;
    float damp = 1.0f;
    // damp is the fraction of speed above a limit that is kept this step, scaled so that dampen
    // applies per 1/30 s. For example, dampen 0.5 at dt 1/60 gives 0.5^0.5, about 0.707.
    if (ps->limit_enabled) damp = powf(1.0f - Clamp01(ps->dampen), 30.0f * dt);
    uint32_t K = 1;
    // Randomized force draws from a stream K that is reseeded each step from the advanced random
    // state, so each particle gets a fresh value every step. Otherwise r stays fixed per particle
    // from its seed.
    if (ps->force_enabled && ps->force_randomized) {
        Rand01(&sim->random_state);
        K = sim->random_state ^ 0x5BD1E995u;
    }
    Frames f;
    f.S = sim->sim_axes;
    for (int k = 0; k < 3; k++) f.WorldToSim(sim->emitter_axes[k], f.E[k]);
    float rel_emitter[3];
    for (int c = 0; c < 3; c++) rel_emitter[c] = sim->emitter_position[c] - sim->sim_origin[c];
    f.WorldToSim(rel_emitter, f.Pe);
    f.WorldToSim(sim->emitter_velocity, f.Ve);

    const int ring = ps->ring_buffer_mode != 0;
    const int keep_previous = sim->previous_position_valid;
    const int32_t n = sim->count;
    int32_t w = 0;
    int32_t i = sim->head;
    for (int32_t j = 0; j < n; j++, i = (i + 1 == sim->capacity ? 0 : i + 1)) {
        float a;
        if (!AgeParticle(ps, sim, i, dt, death_events, &a)) continue;
        const uint32_t seed = sim->seed[i];
        // t is the normalized age, capped at 1.
        const float t = fminf(1.0f, a / sim->lifetime[i]);
        const float g = Value(&ps->gravity_modifier, system_t, seed, 1);
        const float* v0 = sim->velocity[i];
        float v1[3];
        // v1 is the stored velocity: gravity, force and external deltas build up in it across
        // steps. A holds additive velocities that are applied each step but never stored.
        for (int c = 0; c < 3; c++) v1[c] = v0[c] + sim->gravity[c] * g * dt;
        float p1[3], rotation1[3], T[3] = {0.0f, 0.0f, 0.0f};
        float s = 1.0f, size_factor = 1.0f;
        if (velocity_pass) {
            if (ps->force_enabled) {
                float r;
                if (ps->force_randomized) {
                    r = Rand01(&K);
                } else {
                    r = MinMax_RandomFraction(seed, 11);
                }
                const float F[3] = {MinMaxCurve_Evaluate(&ps->force_x, t, r), MinMaxCurve_Evaluate(&ps->force_y, t, r),
                                    MinMaxCurve_Evaluate(&ps->force_z, t, r)};
                float Fs[3];
                if (ps->force_space == 1)
                    f.WorldToSim(F, Fs);
                else
                    f.LocalToSim(F, Fs);
                for (int c = 0; c < 3; c++) v1[c] += Fs[c] * dt;
            }
            if (external_ok)
                for (int c = 0; c < 3; c++) v1[c] += sim->external_delta[i][c];
            // Only the velocity change from gravity, force and external deltas, used for the
            // half-step correction in the position update.
            float dv[3];
            for (int c = 0; c < 3; c++) dv[c] = v1[c] - v0[c];
            float A[3] = {0.0f, 0.0f, 0.0f};
            // Inherit mode 1 adds the current emitter velocity times the multiplier every step,
            // without storing it.
            if (ps->inherit_enabled && ps->inherit_mode == 1) {
                const float m = Value(&ps->inherit_multiplier, t, seed, 12);
                for (int c = 0; c < 3; c++) A[c] = m * f.Ve[c];
            }
            float d[3] = {0.0f, 0.0f, 0.0f};
            if (ps->velocity_enabled) {
                const float u[3] = {Value(&ps->velocity_x, t, seed, 13), Value(&ps->velocity_y, t, seed, 14),
                                    Value(&ps->velocity_z, t, seed, 15)};
                float us[3];
                if (ps->velocity_space == 1)
                    f.WorldToSim(u, us);
                else
                    f.LocalToSim(u, us);
                for (int c = 0; c < 3; c++) A[c] += us[c];
                if (orbital || radial) {
                    const float o[3] = {Value(&ps->offset_x, t, seed, 16), Value(&ps->offset_y, t, seed, 17),
                                        Value(&ps->offset_z, t, seed, 18)};
                    float centre[3], rel[3];
                    f.LocalToSim(o, centre);
                    // For any simulation_space other than 0, the orbit and radial centre follows
                    // the emitter position Pe.
                    if (ps->simulation_space != 0)
                        for (int c = 0; c < 3; c++) centre[c] += f.Pe[c];
                    for (int c = 0; c < 3; c++) rel[c] = sim->position[i][c] - centre[c];
                    // The offset from the centre is turned about the emitter's x, then y, then z
                    // axis by rate times dt. The resulting displacement d is added straight to the
                    // position, not to the velocity. For example, 90 deg/s at dt 0.1 gives 9
                    // degrees, about 0.157 rad.
                    if (orbital) {
                        const float ax = Value(&ps->orbital_x, t, seed, 19), ay = Value(&ps->orbital_y, t, seed, 20);
                        const float az = Value(&ps->orbital_z, t, seed, 27);
                        float q[3] = {rel[0], rel[1], rel[2]}, q2[3];
                        if (ax != 0.0f) {
                            RotateAround(q2, q, f.E[0], ax * kDegToRad * dt);
                            memcpy(q, q2, sizeof q);
                        }
                        if (ay != 0.0f) {
                            RotateAround(q2, q, f.E[1], ay * kDegToRad * dt);
                            memcpy(q, q2, sizeof q);
                        }
                        if (az != 0.0f) {
                            RotateAround(q2, q, f.E[2], az * kDegToRad * dt);
                            memcpy(q, q2, sizeof q);
                        }
                        for (int c = 0; c < 3; c++) d[c] = q[c] - rel[c];
                    }
                    if (radial) {
                        const float rho = Value(&ps->radial, t, seed, 28);
                        // The radial push points away from the centre and is skipped for a
                        // particle at the centre.
                        if (rho != 0.0f && Dot3(rel, rel) > 1e-12f) {
                            float dir[3];
                            Normalize3(dir, rel);
                            for (int c = 0; c < 3; c++) A[c] += dir[c] * rho;
                        }
                    }
                }
                // s stays 1 unless the velocity module is enabled.
                s = Value(&ps->speed_modifier, t, seed, 29);
            }
            // These start neutral, so they hold when noise is off.
            float noise_rates[3] = {0.0f, 0.0f, 0.0f};
            if (noise) NoiseEffect(ps, sim, i, t, A, noise_rates, &size_factor);
            // T is the total velocity for this step: stored plus additive, scaled by the speed
            // modifier.
            for (int c = 0; c < 3; c++) T[c] = (v1[c] + A[c]) * s;
            if (ps->limit_enabled) {
                if (ps->limit_separate_axes) {
                    float Tw[3];
                    if (ps->limit_space == 1)
                        f.SimToWorld(T, Tw);
                    else
                        f.SimToLocal(T, Tw);
                    const float L[3] = {fabsf(Value(&ps->limit_x, t, seed, 81)), fabsf(Value(&ps->limit_y, t, seed, 82)),
                                        fabsf(Value(&ps->limit_z, t, seed, 83))};
                    for (int k = 0; k < 3; k++) {
                        const float m = fabsf(Tw[k]);
                        // The excess over the limit is cut by damp; for example, L=2, a component
                        // of 5 and damp 0.5 give 3.5 with the sign kept.
                        if (m > L[k]) Tw[k] = copysignf(L[k] + (m - L[k]) * damp, Tw[k]);
                    }
                    if (ps->limit_space == 1)
                        f.WorldToSim(Tw, T);
                    else
                        f.LocalToSim(Tw, T);
                } else {
                    const float L = fabsf(Value(&ps->limit_speed, t, seed, 84));
                    const float S = Length3(T);
                    if (S > L) {
                        // The excess speed is cut by damp; for example, L=2, S=5 and damp 0.5 give
                        // k=3.5/5=0.7.
                        const float k = (L + (S - L) * damp) / S;
                        for (int c = 0; c < 3; c++) T[c] *= k;
                    }
                }
                // Drag decays T by exp(-drag*dt). Drag can be multiplied by the squared half of
                // the larger size and by the current speed.
                float drag = Value(&ps->drag, t, seed, 85);
                if (drag > 0.0f) {
                    if (ps->drag_multiply_by_size) {
                        const float* size = sim->visual_modules_active ? sim->size[i] : sim->birth_size[i];
                        const float m = fmaxf(fabsf(size[0]), fabsf(size[1]));
                        drag *= (0.5f * m) * (0.5f * m);
                    }
                    if (ps->drag_multiply_by_velocity) drag *= Length3(T);
                    const float e = expf(-drag * dt);
                    for (int c = 0; c < 3; c++) T[c] *= e;
                }
                // Limit and drag are carried back into the stored velocity by undoing the scaling
                // and the additive part. With s=0, v1 is left as it was.
                if (s != 0.0f)
                    for (int c = 0; c < 3; c++) v1[c] = T[c] / s - A[c];
            }
            // With A=0, s=1 and no orbit, T - 0.5*dv equals (v0+v1)/2, the same averaging as
            // SimpleLoop.
            for (int c = 0; c < 3; c++) p1[c] = sim->position[i][c] + (T[c] - 0.5f * s * dv[c]) * dt + d[c];
            float omega[3] = {noise_rates[0], noise_rates[1], noise_rates[2]};
            if (ps->rotation_enabled) {
                omega[2] += Value(&ps->rotation_z, t, seed, 91);
                if (ps->rotation_separate_axes) {
                    omega[0] += Value(&ps->rotation_x, t, seed, 92);
                    omega[1] += Value(&ps->rotation_y, t, seed, 93);
                }
            }
            if (ps->rotation_by_speed_enabled) {
                const float lo = ps->rotation_by_speed_range[0], hi = ps->rotation_by_speed_range[1];
                // u places the speed within the range; for example, lo 0, hi 10 and speed 5 give
                // 0.5. An empty range gives 0.
                const float u = hi != lo ? Clamp01((Length3(T) - lo) / (hi - lo)) : 0.0f;
                omega[2] += Value(&ps->rotation_by_speed_z, u, seed, 94);
                if (ps->rotation_by_speed_separate_axes) {
                    omega[0] += Value(&ps->rotation_by_speed_x, u, seed, 95);
                    omega[1] += Value(&ps->rotation_by_speed_y, u, seed, 96);
                }
            }
            for (int c = 0; c < 3; c++) rotation1[c] = sim->rotation[i][c] + omega[c] * dt;
        } else {
            // With only visual modules on, motion matches SimpleLoop and rotation is carried over
            // unchanged.
            for (int c = 0; c < 3; c++) p1[c] = sim->position[i][c] + (v0[c] + v1[c]) * 0.5f * dt;
            memcpy(rotation1, sim->rotation[i], sizeof rotation1);
        }
        const int32_t target = ring ? i : w;
        if (keep_previous) {
            memcpy(sim->previous_position[target], sim->position[i], sizeof sim->previous_position[target]);
            // The speed modifier is stored for the scratch-reading passes.
            sim->speed_factor[target] = s;
        }
        memcpy(sim->position[target], p1, sizeof p1);
        memcpy(sim->velocity[target], v1, sizeof v1);
        sim->age[target] = a;
        memcpy(sim->rotation[target], rotation1, sizeof rotation1);
        // Written only when velocity modules ran; readers choose it through
        // velocity_modules_active.
        if (velocity_pass) memcpy(sim->total_velocity[target], T, sizeof T);
        // Rotation is already written at the target, so MoveParticle copies everything else.
        if (!ring && w != i) MoveParticle(sim, i, w, 0, 0);
        if (visual_pass) {
            const float speed = velocity_pass ? Length3(sim->total_velocity[target]) : Length3(v1);
            Visuals(ps, sim, target, t, speed, size_factor);
        }
        if (!ring) w++;
    }
    // In mode 0 the survivors now occupy slots 0..w-1, so the head resets to 0.
    if (!ring) {
        sim->count = w;
        sim->head = 0;
    }
}
