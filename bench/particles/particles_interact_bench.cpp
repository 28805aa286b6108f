// Particle interaction speed: one frame of 100 systems of 1,000 particles
// with noise and collision (gathered shapes, and cached voxels), serial and on
// the job workers; one collision step of 100,000 particles among 1,000 static
// shapes through the shape grid against testing every shape for every
// particle; and noise sampled for a million particles.
// Goals: the grid at least 10x faster than testing every shape; the 100
// systems faster with workers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "particles/particle_sim.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Times particle noise and collision in three setups. First, a full update of 100 emitting systems
// among boxes, with two collision qualities, serial and with workers. Second, one collision pass
// over 100,000 prepared particles against 1,000 static boxes, compared with a loop that tests
// every gathered shape. Third, noise sampling for a million positions at two qualities. World owns
// the app and tears down world, physics and jobs in its destructor. The derived scenes place
// static boxes and update the world before adding particles. main registers the runs by name and
// prints ratios from the reported times.
const float kStep = 1.0f / 60.0f;

Entity StaticBox(App* app, float x, float y, float w, float h) {
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(app, e, KST_TYPE_BOX_COLLIDER2D));
    b->size[0] = w;
    b->size[1] = h;
    return e;
}

struct World {
    App app{};
    // Starts job workers only for a nonzero count, so 0 means the serial runs have no job system.
    explicit World(int32_t workers) {
        World_Init(&app);
        if (workers != 0) {
            KST_JobSettings settings{};
            settings.worker_count = workers;
            Job_Init(&app, &settings);
        }
    }
    ~World() {
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Job_Shutdown(&app);
    }
};

// 100 fountains over a floor with a row of boxes.
struct HundredSystems : World {
    // Places a 400-wide floor at y = -5 and 40 boxes at y = -2, spaced 10 apart from x = -200.
    // Then it adds 100 systems 4 apart from x = -200 to 196. Fixed seeds i + 1 with auto seeding
    // off keep every run's particles the same.
    HundredSystems(int32_t workers, int32_t quality) : World(workers) {
        StaticBox(&app, 0, -5, 400, 1);
        for (int k = 0; k < 40; k++) StaticBox(&app, float(k) * 10.0f - 200.0f, -2, 2, 1);
        World_Update(&app);
        for (int i = 0; i < 100; i++) {
            const Entity e = Entity_Create(&app);
            static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM))->position[0] = float(i) * 4.0f - 200.0f;
            ParticleSystem* ps = static_cast<ParticleSystem*>(Component_Add(&app, e, KST_TYPE_PARTICLE_SYSTEM));
            ps->auto_random_seed = 0;
            ps->random_seed = uint32_t(i + 1);
            ps->culling_mode = PARTICLE_CULL_ALWAYS;
            ps->simulation_space = 1;
            ps->max_particles = 1000;
            ps->start_lifetime = MinMaxCurve_Constant(1.0f);
            // 1,000 particles per second living 1 s each keeps a system near its cap of 1,000. A
            // one-second simulation before Play starts each system about full.
            ps->rate_over_time = MinMaxCurve_Constant(1000.0f);
            ps->gravity_modifier = MinMaxCurve_Constant(1.0f);
            ps->noise_enabled = 1;
            ps->noise_strength_x = MinMaxCurve_Constant(2.0f);
            ps->noise_frequency = 0.5f;
            ps->collision_enabled = 1;
            ps->collision_type = 1;
            ps->collision_quality = quality;
            ParticleSystem_Simulate(&app, e, 1.0f, 0, 1);
            ParticleSystem_Play(&app, e, 0);
        }
    }
};

void Frames(benchmark::State& state, int32_t workers, int32_t quality) {
    HundredSystems world(workers, quality);
    for (auto _ : state) Particles_Update(&world.app, kStep, kStep);
    // Counts 100 systems of 1,000 particles per frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100 * 1000);
}

void GatheredSerial(benchmark::State& s) { Frames(s, 0, 0); }
void GatheredWorkers(benchmark::State& s) { Frames(s, 3, 0); }
void VoxelSerial(benchmark::State& s) { Frames(s, 0, 1); }
void VoxelWorkers(benchmark::State& s) { Frames(s, 3, 1); }

const int32_t kMany = 100000;

// 100,000 particles falling through a field of 1,000 small static boxes.
struct Crowd : World {
    ParticleSystem ps{};
    ParticleSim* sim = nullptr;
    std::vector<float> start, end;
    Crowd() : World(0) {
        // Lays out 40 columns 5 apart by 25 rows 4 apart, covering x in [0, 195] and y in [0, 96]
        // with 1 by 0.5 boxes.
        for (int k = 0; k < 1000; k++) StaticBox(&app, float(k % 40) * 5.0f, float(k / 40) * 4.0f, 1.0f, 0.5f);
        World_Update(&app);
        ParticleSystem_OnAdd(nullptr, &ps, 0);
        ps.max_particles = kMany;
        ps.collision_enabled = 1;
        ps.collision_type = 1;
        ps.collision_max_shapes = 100000;
        sim = SimOf(&app, Entity_Make(1, 1), 1);
        Reserve(sim, kMany);
        // Identity axes and unit scale keep particle coordinates equal to world coordinates.
        for (int k = 0; k < 3; k++) sim->sim_axes[k][k] = sim->emitter_axes[k][k] = sim->emitter_scale[k] = 1.0f;
        sim->app = &app;
        for (int32_t i = 0; i < kMany; i++) {
            // The multiplications spread the particles over x in [0, 200) and y in [0, 100),
            // across the box field. For i = 1, x = 15761 × 0.01 = 157.61 and y = 503 × 0.01 =
            // 5.03.
            const float x = float((uint32_t(i) * 2654435761u) % 20000u) * 0.01f;
            const float y = float((uint32_t(i) * 40503u) % 10000u) * 0.01f;
            // Each path drops 0.3 units, which is the distance a velocity of -18 covers in one
            // 1/60 s step.
            start.insert(start.end(), {x, y + 0.3f, 0.0f});
            end.insert(end.end(), {x, y, 0.0f});
            for (int c = 0; c < 3; c++) sim->birth_size[i][c] = 0.1f;
            for (int c = 0; c < 4; c++) sim->birth_color[i][c] = 1.0f;
            sim->lifetime[i] = 100.0f;
            sim->age[i] = 0.0f;
            // OR-ing in 1 makes every seed odd, so no particle gets a zero seed.
            sim->seed[i] = uint32_t(i) | 1u;
        }
        sim->count = kMany;
        Advance(&ps, sim, 1e-6f, 0.0f);  // sizes the scratch streams
        Refill();
    }
    // Restores the positions, velocities, ages and count before each pass, so every timed
    // collision step starts from the same state. Visual and velocity modules are marked inactive.
    void Refill() {
        sim->count = kMany;
        sim->head = 0;
        for (int32_t i = 0; i < kMany; i++) {
            memcpy(sim->previous_position[i], &start[size_t(i) * 3], sizeof(float) * 3);
            memcpy(sim->position[i], &end[size_t(i) * 3], sizeof(float) * 3);
            sim->velocity[i][0] = 0.0f;
            sim->velocity[i][1] = -18.0f;
            sim->velocity[i][2] = 0.0f;
            sim->age[i] = 0.0f;
        }
        sim->previous_position_valid = 1;
        sim->velocity_modules_active = sim->visual_modules_active = 0;
    }
};

void Grid(benchmark::State& state) {
    Crowd crowd;
    for (auto _ : state) {
        // Refilling is excluded from the timing, so only CollisionPass is measured.
        state.PauseTiming();
        crowd.Refill();
        state.ResumeTiming();
        CollisionPass(&crowd.ps, crowd.sim, kStep);
        benchmark::DoNotOptimize(crowd.sim->count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMany);
}

// The baseline: the same shapes gathered once, every one tested against
// every particle's path.
void EveryShape(benchmark::State& state) {
    Crowd crowd;
    // This box encloses every placed box. A capacity of 2,000 exceeds the 1,000 shapes, and the
    // vector shrinks to the count actually gathered.
    const float box[4] = {-10, -10, 300, 200};
    std::vector<ShapeSnapshot2D> shapes(2000);
    shapes.resize(size_t(Physics2D_GatherShapes(&crowd.app, box, ~0u, 0, shapes.data(), 2000)));
    for (auto _ : state) {
        int32_t hits = 0;
        for (int32_t i = 0; i < kMany; i++) {
            const float* a = &crowd.start[size_t(i) * 3];
            const float* b = &crowd.end[size_t(i) * 3];
            // 0.05 is half the 0.1 birth size.
            const float r = 0.05f;
            // The segment's bounds are padded by r so that shapes whose bounds miss this padded
            // box are skipped before the distance test.
            const float seg[4] = {fminf(a[0], b[0]) - r, fminf(a[1], b[1]) - r, fmaxf(a[0], b[0]) + r,
                                  fmaxf(a[1], b[1]) + r};
            for (const ShapeSnapshot2D& s : shapes) {
                if (!(s.bounds[0] <= seg[2] && s.bounds[2] >= seg[0] && s.bounds[1] <= seg[3] && s.bounds[3] >= seg[1]))
                    continue;
                float n[2];
                // A hit is a distance under the particle radius plus the shape's radius. Summing
                // hits gives the loop a result that cannot be optimised away.
                hits += CoreDistance(&s, b, n) < r + s.radius;
            }
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMany);
}

const int32_t kNoise = 1000000;

void NoiseMillion(benchmark::State& state) {
    ParticleSystem ps{};
    ParticleSystem_OnAdd(nullptr, &ps, 0);
    // Arg 0 and Arg 2 are the runs main labels as 1D and 3D noise.
    ps.noise_quality = int32_t(state.range(0));
    ps.noise_octaves = 1;
    ps.noise_frequency = 0.5f;
    std::vector<float> positions(size_t(kNoise) * 3);
    // Coordinates repeat every 1,013 floats, spanning [0, 138.6] in steps of 0.137.
    for (size_t k = 0; k < positions.size(); k++) positions[k] = float(k % 1013) * 0.137f;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < kNoise; i++) {
            float out[3];
            NoiseSample(out, &ps, &positions[size_t(i) * 3], 0.3f);
            sum += out[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNoise);
}

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks are registered by name before Initialize, so command-line filters can select
    // them.
    benchmark::RegisterBenchmark("particles/100x1000-gathered-serial", GatheredSerial)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100x1000-gathered-workers", GatheredWorkers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100x1000-voxel-serial", VoxelSerial)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100x1000-voxel-workers", VoxelWorkers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100000-among-1000-grid", Grid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/100000-among-1000-every-shape", EveryShape)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("particles/noise-1M", NoiseMillion)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Returns 0 for a run that was filtered out or skipped, and every printed line below checks
    // for a positive time first.
    auto time = [&](const char* name) {
        auto it = reporter.times.find(name);
        return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double gs = time("particles/100x1000-gathered-serial"), gw = time("particles/100x1000-gathered-workers");
    const double vs = time("particles/100x1000-voxel-serial"), vw = time("particles/100x1000-voxel-workers");
    const double grid = time("particles/100000-among-1000-grid");
    const double every = time("particles/100000-among-1000-every-shape");
    const double n1 = time("particles/noise-1M/0"), n3 = time("particles/noise-1M/2");
    printf("\n");
    if (gs > 0 && gw > 0) printf("100 systems, gathered shapes: serial / workers %.2f (goal above 1)\n", gs / gw);
    if (vs > 0 && vw > 0) printf("100 systems, voxel cache:     serial / workers %.2f (goal above 1)\n", vs / vw);
    // Above 10 meets the goal that the grid is at least ten times faster than testing every shape.
    if (grid > 0 && every > 0) printf("every shape / grid: %.1f (goal at least 10)\n", every / grid);
    if (n1 > 0) printf("noise 1D: %.2f ms per million particles\n", n1);
    if (n3 > 0) printf("noise 3D: %.2f ms per million particles\n", n3);
    return 0;
}
