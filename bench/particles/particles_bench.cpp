// Particle simulation speed: particles updated per millisecond for one system
// of 1,000,000 particles under gravity only, against a plain structure-of-
// arrays loop doing the same integration, ageing and death compaction (the
// physical limit), and with the velocity, limit and rotation modules on; and
// one frame of 100 systems of 10,000 particles, serial and on the job workers.
// Goals: gravity only within 1.5x of the plain loop; the 100 systems faster
// with workers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "physics2d/physics2d.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// A million particles in both the engine system and the plain peer.
const int32_t kBig = 1000000;
const float kStep = 1.0f / 60.0f;

// Lifetimes that let one particle in a hundred die in each step.
float LifetimeOf(int32_t i) { return i % 100 == 0 ? 0.5f * kStep : 1e6f; }

// One record of a million particles with identity frames.
struct BigSystem {
    // `ages` and `lifetimes` keep the starting values, so Refill can restore them before each
    // step.
    App app{};
    ParticleSystem ps{};
    ParticleSim* sim = nullptr;
    std::vector<float> ages, lifetimes;

    explicit BigSystem(bool modules) {
        // The fields are set after ParticleSystem_OnAdd, so these values are the ones Advance
        // sees.
        ParticleSystem_OnAdd(nullptr, &ps, 0);
        ps.max_particles = kBig;
        ps.gravity_modifier = MinMaxCurve_Constant(1.0f);
        if (modules) {
            ps.velocity_enabled = 1;
            ps.velocity_x = MinMaxCurve_Constant(0.5f);
            ps.limit_enabled = 1;
            ps.limit_speed = MinMaxCurve_Constant(3.0f);
            ps.dampen = 0.1f;
            ps.rotation_enabled = 1;
        }
        sim = SimOf(&app, Entity_Make(1, 1), 1);
        // Capacity for a million is reserved before the loop below writes the streams by index.
        Reserve(sim, kBig);
        // Identity simulation and emitter axes with scale 1.
        for (int k = 0; k < 3; k++) sim->sim_axes[k][k] = sim->emitter_axes[k][k] = sim->emitter_scale[k] = 1.0f;
        sim->gravity[1] = -9.81f;
        for (int32_t i = 0; i < kBig; i++) {
            for (int c = 0; c < 3; c++) {
                // Positions run from 0 to 9.6 and velocities from 0 to 2.4; for example, i = 100
                // gives position 0.3 and velocity 1.8 on each axis.
                sim->position[i][c] = float(i % 97) * 0.1f;
                sim->velocity[i][c] = float(i % 13) * 0.2f;
                sim->rotation[i][c] = 0.0f;
                sim->birth_size[i][c] = 1.0f;
            }
            for (int c = 0; c < 4; c++) sim->birth_color[i][c] = 1.0f;
            // The `| 1u` keeps every seed odd, and so never zero.
            sim->seed[i] = uint32_t(i) * 2654435761u | 1u;
            ages.push_back(0.0f);
            lifetimes.push_back(LifetimeOf(i));
        }
        Refill();
    }
    ~BigSystem() { Particles_ClearWorld(&app); }
    // Restores every age and lifetime and resets the count and head, so each step starts from the
    // same million live particles.
    void Refill() {
        memcpy(sim->age, ages.data(), sizeof(float) * ages.size());
        memcpy(sim->lifetime, lifetimes.data(), sizeof(float) * lifetimes.size());
        sim->count = kBig;
        sim->head = 0;
    }
};

// Refill runs with the timer paused, so only Advance is timed. Every hundredth particle has a
// lifetime of half a step, so each step kills 10,000 and leaves 990,000.
void Step(benchmark::State& state, bool modules) {
    BigSystem big(modules);
    for (auto _ : state) {
        state.PauseTiming();
        big.Refill();
        state.ResumeTiming();
        Advance(&big.ps, big.sim, kStep, 0.0f);
        benchmark::DoNotOptimize(big.sim->count);
    }
    // Counts the full million for each step, the particles that die included.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBig);
}

void GravityOnly(benchmark::State& state) { Step(state, false); }
void WithModules(benchmark::State& state) { Step(state, true); }

// The peer: the same streams as plain arrays, the same integration, ageing
// and in-place death compaction, written as a hand-made loop.
struct Plain {
    // Eighteen float streams plus the seeds, in place of the engine record's vector streams.
    std::vector<float> px, py, pz, vx, vy, vz, rx, ry, rz, sx, sy, sz, cr, cg, cb, ca, age, life;
    std::vector<uint32_t> seed;
    int32_t count = 0;
    Plain() {
        // Every value starts at 1 because no value changes the cost of the loop; Refill sets only
        // ages and lifetimes.
        for (auto* v : {&px, &py, &pz, &vx, &vy, &vz, &rx, &ry, &rz, &sx, &sy, &sz, &cr, &cg, &cb, &ca, &age, &life})
            v->assign(size_t(kBig), 1.0f);
        seed.assign(size_t(kBig), 1u);
    }
    void Refill() {
        for (int32_t i = 0; i < kBig; i++) age[size_t(i)] = 0.0f, life[size_t(i)] = LifetimeOf(i);
        count = kBig;
    }
    // `w` is the write index and never passes `i`, so survivors are packed down in place. Y uses
    // the mean of the old and new velocity: with vy = 0, gy = -9.81 and dt = 1/60, v1 = -0.1635
    // and y moves by about -0.00136.
    void Update(float dt, float gy) {
        int32_t w = 0;
        for (int32_t i = 0; i < count; i++) {
            const float a = age[size_t(i)] + dt;
            if (a >= life[size_t(i)]) continue;
            const float v1 = vy[size_t(i)] + gy * dt;
            px[size_t(w)] = px[size_t(i)] + vx[size_t(i)] * dt;
            py[size_t(w)] = py[size_t(i)] + (vy[size_t(i)] + v1) * 0.5f * dt;
            pz[size_t(w)] = pz[size_t(i)] + vz[size_t(i)] * dt;
            vx[size_t(w)] = vx[size_t(i)];
            vy[size_t(w)] = v1;
            vz[size_t(w)] = vz[size_t(i)];
            age[size_t(w)] = a;
            // Streams the step leaves unchanged are copied only after a death has opened a gap.
            // Particle 0 dies in the first step, so from i = 1 on, w = i - 1 and nearly every
            // survivor is copied.
            if (w != i) {
                rx[size_t(w)] = rx[size_t(i)], ry[size_t(w)] = ry[size_t(i)], rz[size_t(w)] = rz[size_t(i)];
                sx[size_t(w)] = sx[size_t(i)], sy[size_t(w)] = sy[size_t(i)], sz[size_t(w)] = sz[size_t(i)];
                cr[size_t(w)] = cr[size_t(i)], cg[size_t(w)] = cg[size_t(i)], cb[size_t(w)] = cb[size_t(i)];
                ca[size_t(w)] = ca[size_t(i)];
                life[size_t(w)] = life[size_t(i)];
                seed[size_t(w)] = seed[size_t(i)];
            }
            w++;
        }
        count = w;
    }
};

// Same shape as Step: the refill is untimed and one Update is timed for each iteration.
void PlainLoop(benchmark::State& state) {
    Plain plain;
    for (auto _ : state) {
        state.PauseTiming();
        plain.Refill();
        state.ResumeTiming();
        plain.Update(kStep, -9.81f);
        benchmark::DoNotOptimize(plain.count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBig);
}

// 100 systems of 10,000 live particles in a world; workers 0 means no job system.
struct HundredSystems {
    App app{};
    explicit HundredSystems(int32_t workers) {
        World_Init(&app);
        // With `workers` 0 the job system is never started, which gives the serial case.
        if (workers != 0) {
            KST_JobSettings settings{};
            settings.worker_count = workers;
            Job_Init(&app, &settings);
        }
        for (int i = 0; i < 100; i++) {
            const Entity e = Entity_Create(&app);
            Component_Add(&app, e, KST_TYPE_TRANSFORM);
            ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
            ps->auto_random_seed = 0;
            ps->random_seed = uint32_t(i + 1);
            ps->culling_mode = PARTICLE_CULL_ALWAYS;
            ps->shape_type = PARTICLE_SHAPE_CIRCLE;
            ps->max_particles = 10000;
            ps->rate_over_time = MinMaxCurve_Constant(2000.0f);
            ps->gravity_modifier = MinMaxCurve_Constant(1.0f);
            // At 2,000 per second, five seconds of warm-up emits 10,000, the max_particles cap,
            // before Play.
            ParticleSystem_Simulate(&app, e, 5.0f, 0, 1);
            ParticleSystem_Play(&app, e, 0);
        }
    }
    ~HundredSystems() {
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Job_Shutdown(&app);
    }
};

// Counts 100 x 10,000 particles for each frame, whatever the live counts are.
void Frames(benchmark::State& state, int32_t workers) {
    HundredSystems world(workers);
    for (auto _ : state) Particles_Update(&world.app, kStep, kStep);
    state.SetItemsProcessed(int64_t(state.iterations()) * 100 * 10000);
}

void Serial(benchmark::State& state) { Frames(state, 0); }
// The workers case asks for 3 job workers.
void Parallel(benchmark::State& state) { Frames(state, 3); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("particles/1M-gravity", GravityOnly)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/1M-plain-loop", PlainLoop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/1M-velocity-limit-rotation", WithModules)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100x10000-serial", Serial)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100x10000-workers", Parallel)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Returns 0 when a benchmark has no time, and each printout below checks for that.
    auto time = [&](const char* name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double ours = time("particles/1M-gravity"), plain = time("particles/1M-plain-loop");
    const double modules = time("particles/1M-velocity-limit-rotation");
    const double serial = time("particles/100x10000-serial"), parallel = time("particles/100x10000-workers");
    printf("\nParticles updated per millisecond (1,000,000 particles, one step):\n");
    // With times in milliseconds, as printed, 10 ms for a million would give 100,000 particles per
    // millisecond.
    if (ours > 0) printf("  gravity only       %.0f\n", kBig / ours);
    if (plain > 0) printf("  plain loop         %.0f\n", kBig / plain);
    if (modules > 0) printf("  with modules       %.0f\n", kBig / modules);
    if (ours > 0 && plain > 0) printf("  ours / plain loop: %.2f (goal at most 1.5)\n", ours / plain);
    // A ratio above 1 means the frame on workers was faster than the serial one.
    if (serial > 0 && parallel > 0)
        printf("100 systems of 10,000: serial %.2f ms, workers %.2f ms, serial / workers %.2f (goal above 1)\n", serial,
               parallel, serial / parallel);
    return 0;
}
