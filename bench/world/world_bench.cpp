// World store and phase benchmarks. After the benchmarks the program prints
// how long one Update phase takes to walk its pool compared with a plain loop
// over the same array of records (target: within 1.5x).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/world.h"

namespace {

// The record shared by the phase's pool and the plain loop, so both walk the same 16-byte layout.
struct Mover {
    float position[2];
    float velocity[2];
};

inline void Step(Mover* m, float dt) {
    m->position[0] += m->velocity[0] * dt;
    m->position[1] += m->velocity[1] * dt;
}

// A phase callback touches only its batch's range [first, end) of the pool array, at a fixed step
// of 1/60.
void MoverUpdate(App*, const PhaseBatch* batch) {
    Mover* movers = static_cast<Mover*>(batch->components);
    for (int32_t i = batch->first; i < batch->end; i++) Step(&movers[i], 1.0f / 60.0f);
}

// The callback signature carries no user data, so the spawned type travels in a global; it stays
// -1 until an Engine is built.
int32_t g_spawn_type = -1;
void SpawnerUpdate(App* app, const PhaseBatch* batch) {
    for (int32_t i = batch->first; i < batch->end; i++) {
        Entity e = Entity_Create(app);
        Component_Add(app, e, g_spawn_type);
    }
}

// The parallel descriptor differs from the plain one only in its fifth field; BM_UpdatePhase picks
// it whenever it asks for workers, and the spawner's fifth field is also 1.
const KST_TypeDesc mover_desc = {"Mover", sizeof(Mover), alignof(Mover), 1, 0, 0, 0, nullptr, 0, MoverUpdate};
const KST_TypeDesc parallel_mover_desc = {"ParallelMover", sizeof(Mover), alignof(Mover), 1, 1, 0, 0, nullptr, 0,
                                          MoverUpdate};
const KST_TypeDesc spawner_desc = {"Spawner", 4, 4, 1, 1, 0, 0, nullptr, 0, SpawnerUpdate};

struct Engine {
    App app{};
    int32_t mover = -1, parallel_mover = -1, spawner = -1;
    explicit Engine(int workers) {
        KST_JobSettings settings{};
        // A worker count of zero or less is stored as -1; positive counts pass through.
        settings.worker_count = workers > 0 ? workers : -1;
        Job_Init(&app, &settings);
        World_Init(&app);
        mover = Type_Register(&app, &mover_desc);
        parallel_mover = Type_Register(&app, &parallel_mover_desc);
        spawner = Type_Register(&app, &spawner_desc);
        // Each new Engine points the spawner at its own mover type.
        g_spawn_type = mover;
    }
    ~Engine() {
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        Job_Shutdown(&app);
    }
    // Each record's velocity is (i, 1); the cast to Mover holds for both mover types, which share
    // its size and alignment.
    void Fill(int32_t type, int n) {
        for (int i = 0; i < n; i++) {
            Mover* m = static_cast<Mover*>(Component_Add(&app, Entity_Create(&app), type));
            m->velocity[0] = (float)i, m->velocity[1] = 1;
        }
    }
};

void BM_CreateDestroyWithTwoComponents(benchmark::State& state) {
    Engine engine(0);
    std::vector<Entity> entities((size_t)state.range(0));
    // One untimed round first, so slot and pool storage has grown already.
    for (Entity& e : entities) {
        e = Entity_Create(&engine.app);
        // Type 0 is the one BM_TransformUpdateWorld casts to Transform.
        Component_Add(&engine.app, e, 0);
        Component_Add(&engine.app, e, engine.mover);
    }
    for (Entity e : entities) Entity_Destroy(&engine.app, e);
    for (auto _ : state) {
        for (Entity& e : entities) {
            e = Entity_Create(&engine.app);
            Component_Add(&engine.app, e, 0);
            Component_Add(&engine.app, e, engine.mover);
        }
        // Each iteration creates range(0) entities with two components each and destroys them all,
        // so slots freed here are reused on the next pass.
        for (Entity e : entities) Entity_Destroy(&engine.app, e);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateDestroyWithTwoComponents)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AddRemoveComponent(benchmark::State& state) {
    Engine engine(0);
    std::vector<Entity> entities((size_t)state.range(0));
    // The entities are made once, outside timing; only the add and remove of one component per
    // entity is measured.
    for (Entity& e : entities) e = Entity_Create(&engine.app);
    for (auto _ : state) {
        for (Entity e : entities) Component_Add(&engine.app, e, engine.mover);
        for (Entity e : entities) Component_Remove(&engine.app, e, engine.mover);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddRemoveComponent)->Arg(100000)->Unit(benchmark::kMillisecond);

// World_Update with one type that has an Update callback: the Update phase
// plus the (empty) rest of the frame.
void BM_UpdatePhase(benchmark::State& state) {
    // range(1) is the worker count: 0 runs the plain mover type, 3 the parallel one.
    int workers = (int)state.range(1);
    Engine engine(workers);
    engine.Fill(workers ? engine.parallel_mover : engine.mover, (int)state.range(0));
    for (auto _ : state) World_Update(&engine.app);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdatePhase)->Args({100000, 0})->Args({100000, 3})->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
    std::vector<Mover> movers((size_t)state.range(0));
    for (size_t i = 0; i < movers.size(); i++) movers[i].velocity[0] = (float)i, movers[i].velocity[1] = 1;
    for (auto _ : state) {
        for (Mover& m : movers) Step(&m, 1.0f / 60.0f);
        // ClobberMemory keeps the stores to movers from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainLoop)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Transforms in chains of depth 8 (one root with 7 descendants, repeated).
void BM_TransformUpdateWorld(benchmark::State& state) {
    Engine engine((int)state.range(1));
    Entity previous = 0;
    for (int i = 0; i < state.range(0); i++) {
        Entity e = Entity_Create(&engine.app);
        Transform* t = static_cast<Transform*>(Component_Add(&engine.app, e, 0));
        t->position[0] = 1, t->rotation[2] = 10;
        // Every i divisible by 8 starts a new root and the next seven each take the one before as
        // parent: i 0 is a root, 1 to 7 go down one level each, and i 8 starts over.
        if (i % 8 != 0) Transform_SetParent(&engine.app, e, previous);
        previous = e;
    }
    for (auto _ : state) Transform_UpdateWorld(&engine.app);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformUpdateWorld)
    ->Args({100000, 0})
    ->Args({100000, 3})
    ->Args({2000, 3})  // below the parallel threshold: runs inline
    ->Unit(benchmark::kMicrosecond);

// A parallel phase whose every item creates an entity with a component; the
// commands apply when the phase ends.
void BM_DeferredChangesFromParallelPhase(benchmark::State& state) {
    // Three workers, with the spawner type marked like the parallel mover, so its callback runs
    // under the parallel phase.
    Engine engine(3);
    std::vector<Entity> spawners;
    for (int i = 0; i < state.range(0); i++) {
        Entity e = Entity_Create(&engine.app);
        Component_Add(&engine.app, e, engine.spawner);
        spawners.push_back(e);
    }
    for (auto _ : state) {
        World_Update(&engine.app);
        state.PauseTiming();
        // Untimed cleanup: every entity holding a mover, that is each one spawned this iteration,
        // is destroyed, so the next World_Update starts again from the spawners alone.
        for (uint32_t slot = 0; slot < Entity_IndexEnd(&engine.app); slot++) {
            Entity e = Entity_AtIndex(&engine.app, slot);
            if (e && Component_Has(&engine.app, e, engine.mover)) Entity_Destroy(&engine.app, e);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeferredChangesFromParallelPhase)->Arg(100000)->Unit(benchmark::kMillisecond);

// One Update phase over its pool against a plain loop over the same records.
void PrintPhaseRatio() {
    const int n = 100000;
    Engine engine(0);
    engine.Fill(engine.mover, n);
    // A plain copy of the pool's first n records, so both timings step the same data in the same
    // order.
    std::vector<Mover> plain(static_cast<Mover*>(Component_Items(&engine.app, engine.mover)),
                             static_cast<Mover*>(Component_Items(&engine.app, engine.mover)) + n);
    // Both figures come from bench::BestOf over 200 calls and are printed times 1e6 as
    // microseconds.
    double phase = bench::BestOf(200, [&] { World_Update(&engine.app); });
    double loop = bench::BestOf(200, [&] {
        for (Mover& m : plain) Step(&m, 1.0f / 60.0f);
        benchmark::ClobberMemory();
    });
    std::printf("Update phase over %d records: %.1f us, plain loop: %.1f us, ratio %.2fx (target 1.5x)\n", n,
                phase * 1e6, loop * 1e6, phase / loop);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Google Benchmark shuts down, and whatever the benchmark filter.
    PrintPhaseRatio();
    return 0;
}
