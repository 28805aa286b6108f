// The clock of a particle system: starting a run, the frame step with its
// start delay, cycles and emission over time, distance and bursts, the end of
// a run, Play with prewarm and the manual fast-forward.

#include <SDL.h>

#include <cmath>

#include "particles/particle_sim.h"
#include "particles/particle_system.h"

namespace {

const float kManualStep = 1.0f / 60.0f;
const int32_t kMaxSegments = 1000;
const float kMaxPrewarm = 300.0f;  // seconds
// The most a fast-forward simulates (seconds); it skips the clock over the rest.
const double kMaxFastForward = 300.0;

void ResetBursts(const ParticleSystem* ps, ParticleSim* sim) {
    const int32_t bursts = ps->burst_count < 8 ? ps->burst_count : 8;
    for (int32_t i = 0; i < 8; i++) {
        sim->burst_cycles_done[i] = 0;
        sim->burst_next_time[i] = i < bursts ? fmaxf(ps->bursts[i].time, 0.0f) : 1e30f;
    }
}

// A particle count from a float: rounded down, NaN as 0, and at most what the
// ring can ever hold, so an absurd rate neither overflows nor spins.
int32_t CountOf(double value) {
    if (!(value > 0.0)) return 0;
    return value >= double(INT32_MAX) ? INT32_MAX : int32_t(value);
}

void MarkStopped(ParticleSim* sim) {
    sim->stop_reported = 1;
    sim->playing = 0;
    sim->stop_pending = 1;
}

// Emits n particles spread over a segment; stops early once a full ring
// refuses them, since the rest would add nothing either.
void EmitSpread(const ParticleSystem* ps, ParticleSim* sim, int32_t n, float m, float l, float h, float D,
                const float v[3]) {
    for (int32_t i = FirstKeptSpawn(ps, sim, n); i < n; i++) {
        if (ps->ring_buffer_mode == 0 && sim->count >= sim->capacity) return;
        const float o = (float(i) + 0.5f) / float(n) * l;
        const float P = l - o + h;
        const float offset[3] = {-P * v[0], -P * v[1], -P * v[2]};
        Spawn(ps, sim, i, n, offset, P, (m + o) / D);
    }
}

void Step(const ParticleSystem* ps, ParticleSim* sim, float dt, float distance, const float v[3]) {
    if (!sim->playing || sim->paused || !(dt > 0.0f)) return;
    const int32_t wanted = ps->max_particles > 1 ? ps->max_particles : 1;
    if (sim->capacity != wanted) Reserve(sim, wanted);  // on failure the old ring stays (none at first)
    if (sim->driven_by_parent) {
        StepParticles(ps, sim, dt, 0.0f);
        return;
    }
    const float D = CycleLength(ps);
    const float t0 = sim->time / D;
    if (sim->delay_left > 0.0f) {
        const float before = sim->delay_left;
        sim->delay_left -= dt;
        if (sim->delay_left > 0.0f) {
            StepParticles(ps, sim, dt, t0);
            return;
        }
        sim->delay_left = 0.0f;
        dt -= before;
    }
    StepParticles(ps, sim, dt, t0);
    const float arc_r = Rand01(&sim->random_state);
    sim->arc_phase += MinMaxCurve_Evaluate(&ps->arc_speed, sim->time / D, arc_r) * dt;

    float h = dt;
    const int32_t bursts = ps->burst_count < 8 ? ps->burst_count : 8;
    for (int32_t segment = 0;; segment++) {
        // An absurd step (a huge or infinite simulation speed) would cut into
        // endless cycles: what it cannot spend in kMaxSegments is dropped.
        if (segment >= kMaxSegments) break;
        if (!sim->emitting) {
            if (sim->count == 0 && !sim->stop_reported) MarkStopped(sim);
            return;
        }
        const float m = sim->time;
        float l = fminf(D - m, h);
        if (!(l > 0.0f)) l = 0.0f;
        h -= l;
        const float H = m + l;
        if (ps->emission_enabled) {
            const float r1 = Rand01(&sim->random_state);
            const float r2 = Rand01(&sim->random_state);
            const float a = sim->rate_accumulator + fmaxf(MinMaxCurve_Evaluate(&ps->rate_over_time, m / D, r1), 0.0f) * l;
            const float nt = floorf(a);
            sim->rate_accumulator = std::isfinite(a - nt) ? a - nt : 0.0f;
            const float b = sim->distance_accumulator +
                            (l / dt) * distance * fmaxf(MinMaxCurve_Evaluate(&ps->rate_over_distance, m / D, r2), 0.0f);
            const float nd = floorf(b);
            sim->distance_accumulator = std::isfinite(b - nd) ? b - nd : 0.0f;
            const int64_t total = int64_t(CountOf(nt)) + CountOf(nd);
            const int32_t n = total > INT32_MAX ? INT32_MAX : int32_t(total);
            if (n > 0) EmitSpread(ps, sim, n, m, l, h, D, v);
            for (int32_t i = 0; i < bursts; i++) {
                const ParticleBurst* burst = &ps->bursts[i];
                while (H > sim->burst_next_time[i]) {
                    const float bt = sim->burst_next_time[i];
                    if (burst->cycles > 0 && sim->burst_cycles_done[i] >= burst->cycles) break;
                    if (bt >= m || sim->burst_cycles_done[i] == 0) {
                        if (Rand01(&sim->random_state) <= burst->probability) {
                            const float r = Rand01(&sim->random_state);
                            const int32_t c = CountOf(floor(double(MinMaxCurve_Evaluate(&burst->count, bt / D, r)) + 0.5));
                            const float Y = H - fmaxf(m, bt) + h;
                            const float offset[3] = {-Y * v[0], -Y * v[1], -Y * v[2]};
                            for (int32_t j = FirstKeptSpawn(ps, sim, c); j < c; j++) {
                                if (ps->ring_buffer_mode == 0 && sim->count >= sim->capacity) break;
                                Spawn(ps, sim, j, c, offset, Y, bt / D);
                            }
                        }
                    }
                    sim->burst_cycles_done[i]++;
                    if (burst->interval <= 1e-4f || !std::isfinite(burst->interval)) {
                        sim->burst_next_time[i] = 1e30f;
                        break;
                    }
                    sim->burst_next_time[i] += burst->interval;
                    if (sim->burst_next_time[i] == bt) {  // too small to move the time on: no further cycle
                        sim->burst_next_time[i] = 1e30f;
                        break;
                    }
                }
            }
        }
        sim->time = m + l;
        if (sim->time >= D - 1e-6f) {
            if (!ps->looping) {
                sim->emitting = 0;
                sim->time = D;
            } else {
                sim->time = 0.0f;
                ResetBursts(ps, sim);
            }
        }
        if (!(h > 0.0f)) break;
        if (l == 0.0f && !ps->looping) break;
    }
    if (!sim->emitting && sim->count == 0 && !sim->stop_reported) MarkStopped(sim);
}

// Steps of at most 1/60 s over `total` seconds, counted with an integer so
// that a long run ends (a float sum stops growing near 280,000 s).
void RunManualSteps(const ParticleSystem* ps, ParticleSim* sim, float total) {
    if (!(total > 0.0f)) return;
    const double steps_exact = ceil(double(total) / double(kManualStep) - 1e-6);
    const int64_t steps = steps_exact < 9.2e18 ? int64_t(steps_exact) : INT64_MAX;
    for (int64_t k = 0; k < steps; k++) {
        const float done = float(double(k) * double(kManualStep));
        const float dt = fminf(total - done, kManualStep);
        if (dt > 0.0f) SimulateStill(ps, sim, dt);
    }
}

// The largest magnitude a curve takes over its time range, at both ends of
// its random range (the two-curve and two-constant modes lie in between).
double CurvePeak(const MinMaxCurve* curve) {
    double peak = 0.0;
    for (int k = 0; k <= 32; k++)
        for (float r : {0.0f, 1.0f}) peak = fmax(peak, fabs(double(MinMaxCurve_Evaluate(curve, float(k) / 32.0f, r))));
    return peak;
}

// Seconds a particle and its trail can last, and a second for the step that
// notices the end: nothing older than that is still shown. Unbounded while
// particles wait to be replaced.
double ParticleMemory(const ParticleSystem* ps) {
    if (ps->ring_buffer_mode != 0) return HUGE_VAL;
    double life = CurvePeak(&ps->start_lifetime);
    if (ps->lifetime_by_speed_enabled) life *= CurvePeak(&ps->lifetime_by_speed);
    if (ps->trails_enabled) {
        if (ps->trails_size_affects_lifetime) return HUGE_VAL;
        life += life * CurvePeak(&ps->trails_lifetime);
    }
    return life + 1.0;
}

// Seconds until the system's own clock ends its emission: never for a looping
// one; at once for one that no longer emits or whose parent emits for it.
double EmissionLeft(const ParticleSystem* ps, const ParticleSim* sim) {
    if (!sim->emitting || sim->driven_by_parent) return 0.0;
    if (ps->looping) return HUGE_VAL;
    return double(sim->delay_left) + fmax(double(CycleLength(ps)) - double(sim->time), 0.0);
}

// Counts the burst times of the cycle before `t` as done without emitting,
// as the step counts the cycles it passes; a long run of short intervals is
// jumped over, its last few stepped.
void PassBursts(const ParticleSystem* ps, ParticleSim* sim, float t) {
    const int32_t bursts = ps->burst_count < 8 ? ps->burst_count : 8;
    for (int32_t i = 0; i < bursts; i++) {
        const ParticleBurst* burst = &ps->bursts[i];
        float& next = sim->burst_next_time[i];
        int32_t& done = sim->burst_cycles_done[i];
        const bool repeats = burst->interval > 1e-4f && std::isfinite(burst->interval);
        if (repeats && t > next) {
            double jump = floor((double(t) - double(next)) / double(burst->interval)) - 2.0;
            if (burst->cycles > 0) jump = fmin(jump, double(burst->cycles) - double(done));
            jump = fmin(jump, double(INT32_MAX / 2) - double(done));
            if (jump > 0.0) {
                done += int32_t(jump);
                next = float(double(next) + jump * double(burst->interval));
            }
        }
        while (t > next) {
            if (burst->cycles > 0 && done >= burst->cycles) break;
            const float bt = next;
            done++;
            if (!repeats) {
                next = 1e30f;
                break;
            }
            next += burst->interval;
            if (next == bt) {
                next = 1e30f;
                break;
            }
        }
    }
}

// Moves the clock on to `end` - `window` seconds from now without simulating:
// start delay, cycle time and phase, emission end, burst schedule and arc as
// the steps would leave them. The particles held now are dropped: each is dead
// by the end of the window, or older than the window can show. The rate
// fraction carried between steps stays. A huge `end` is kept apart from the
// window so that the cycle phase stays exact.
void SkipClock(const ParticleSystem* ps, ParticleSim* sim, double end, double window) {
    const double skip = end - window;
    if (!(skip > 0.0)) return;
    sim->count = 0;
    sim->head = 0;
    TrailReset(sim);
    if (sim->driven_by_parent) return;  // it runs no clock of its own
    const double delay = sim->delay_left;
    if (skip < delay) {
        sim->delay_left = float(delay - skip);
        return;
    }
    sim->delay_left = 0.0f;
    const double D = CycleLength(ps), m = sim->time;
    const double after = skip - delay;  // clock time past the delay
    const double arc = double(sim->arc_phase) + double(MinMaxCurve_Evaluate(&ps->arc_speed, float(m / D), 0.5f)) * after;
    if (std::isfinite(arc)) sim->arc_phase = float(fmod(arc, 2.0));  // the arc modes read it modulo 1 or 2
    if (!sim->emitting) return;
    if (m + after < D - 1e-6) {
        sim->time = float(m + after);
        PassBursts(ps, sim, sim->time);
        return;
    }
    if (!ps->looping) {
        sim->emitting = 0;
        sim->time = float(D);
        return;
    }
    // The phase of the cycle at the skip: (end - window - delay - (D - m)) mod D,
    // taken by parts. An endless run has no phase; it keeps the one it has.
    double phase = m;
    if (std::isfinite(end)) {
        phase = fmod(fmod(end, D) - fmod(window + delay + (D - m), D), D);
        if (phase < 0.0) phase += D;
    }
    sim->time = float(phase) < float(D) ? float(phase) : 0.0f;
    ResetBursts(ps, sim);
    PassBursts(ps, sim, sim->time);
}

// A fast-forward by `total` seconds ends in the state a full run of steps
// reaches, while simulating at most kMaxFastForward seconds: all of it when
// short; else the clock skips to the last stretch that still decides what
// shows, and only that stretch is stepped. A system that must have finished
// by then is left stopped and empty, its stop reported once by the step that
// finds it so; a looping one lands on its true cycle phase.
//
// Where particles can outlive that stretch (lifetimes beyond kMaxFastForward,
// ring buffers that keep them until replaced) no bounded run gives the true
// state: the particles older than the stretch are missing. When the emission
// ended before the stretch and such particles would still show, the run ends
// instead half a stretch after the emission did (or after a full stretch):
// the system shows the last particles it emitted, younger than they would be,
// and its clock (no longer emitting, at the cycle's end) is the true one.
void FastForward(const ParticleSystem* ps, ParticleSim* sim, float total) {
    const double memory = ParticleMemory(ps);
    // The particles held now may have been given longer lives than the system
    // gives (ParticleSystem_SetParticles): the stretch covers them too.
    double held = 0.0;
    for (int32_t j = 0, i = sim->head; j < sim->count && sim->capacity > 0; j++, i = (i + 1) % sim->capacity)
        held = fmax(held, double(sim->lifetime[i]) - double(sim->age[i]) + 1.0);
    const double window = fmin(fmax(memory, held), kMaxFastForward);
    if (!(double(total) > window)) {
        RunManualSteps(ps, sim, total);
        return;
    }
    double end = total;
    const double emission = EmissionLeft(ps, sim);
    const double all_gone = fmax(emission + memory, held);
    if (emission < end - window && !(end >= all_gone)) end = fmax(emission + window / 2.0, window);
    SkipClock(ps, sim, end, window);
    RunManualSteps(ps, sim, float(window));
}

}  // namespace

int32_t FirstKeptSpawn(const ParticleSystem* ps, const ParticleSim* sim, int32_t n) {
    return ps->ring_buffer_mode != 0 && n > sim->capacity ? n - sim->capacity : 0;
}

float CycleLength(const ParticleSystem* ps) { return ps->duration > 0.05f ? ps->duration : 0.05f; }

void StartSystem(const ParticleSystem* ps, ParticleSim* sim) {
    uint32_t seed;
    if (ps->auto_random_seed) {
        const uint32_t s = uint32_t(SDL_GetPerformanceCounter()) * 0x9E3779B1u;
        seed = s == sim->random_state ? 1u : s ^ sim->random_state;
    } else {
        seed = ps->random_seed ? ps->random_seed : 1u;
    }
    sim->random_state = seed;
    sim->time = 0.0f;
    sim->rate_accumulator = 0.0f;
    sim->distance_accumulator = 0.0f;
    sim->arc_phase = 0.0f;
    sim->has_last_position = 0;
    sim->playing = 1;
    sim->paused = 0;
    sim->emitting = 1;
    sim->stop_reported = 0;
    // A stop of the last run that no update served (one reached while
    // fast-forwarding) is not this run's: its action never comes due now.
    sim->stop_pending = 0;
    if (ps->prewarm && ps->looping) {
        sim->delay_left = 0.0f;
    } else {
        const float r = Rand01(&sim->random_state);
        const float delay = MinMaxCurve_Evaluate(&ps->start_delay, 0.0f, r);
        sim->delay_left = delay > 0.0f ? delay : 0.0f;
    }
    ResetBursts(ps, sim);
}

void Simulate(const ParticleSystem* ps, ParticleSim* sim, float dt, float distance, const float velocity[3]) {
    Step(ps, sim, dt, distance, velocity);
}

void SimulateStill(const ParticleSystem* ps, ParticleSim* sim, float dt) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    Step(ps, sim, dt, 0.0f, still);
}

void PlayOne(App* app, Entity entity, const ParticleSystem* ps, ParticleSim* sim) {
    sim->restart = 0;
    if (sim->playing) {
        if (sim->paused) {
            sim->paused = 0;
            return;
        }
        if (sim->emitting) return;
    }
    StartSystem(ps, sim);
    if (ps->prewarm && ps->looping) {
        float gravity[2];
        Particles_Gravity(app, gravity);
        PrepareSim(app, sim, ps, gravity);
        // A cycle of absurd length prewarms only its last part, so that a
        // scene value cannot stall the frame that plays it. The bursts of the
        // skipped part count as passed, as a fast-forward's skip counts them,
        // rather than firing late in the first step.
        const float cycle = CycleLength(ps);
        if (cycle > kMaxPrewarm) {
            sim->time = cycle - kMaxPrewarm;
            PassBursts(ps, sim, sim->time);
        }
        RunManualSteps(ps, sim, fminf(cycle, kMaxPrewarm));
    }
    (void)entity;
}

void SimulateOne(App* app, Entity entity, const ParticleSystem* ps, ParticleSim* sim, float time, int restart) {
    if (restart || !sim->playing) {
        sim->count = 0;
        sim->head = 0;
        StartSystem(ps, sim);
    }
    sim->paused = 0;
    sim->restart = 0;
    float gravity[2];
    Particles_Gravity(app, gravity);
    PrepareSim(app, sim, ps, gravity);
    FastForward(ps, sim, time);
    // A stop reached while fast-forwarding (a script's or a director's scrub)
    // carries out no stop action: scrubbing must not destroy or deactivate
    // the object. The stop stays reported, so no later update acts on it.
    sim->stop_pending = 0;
    sim->paused = sim->playing;
    (void)entity;
}
