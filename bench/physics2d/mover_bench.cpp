// Milliseconds per tick of 10,000 movers walking a static level, in ordered
// and in parallel mode, on the calling thread against all job workers.

#include <cstdio>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

struct Level {
    App app{};
    // The mover contact mode is set before any collider exists, so the whole level is built and
    // warmed up under one mode.
    Level(int32_t workers, int parallel) {
        PhysicsBench_Open(&app, workers);
        Physics2D_SetMoverContacts(&app, parallel);
        // 100 floors of 200 units, a wall box every 10 units, 100 movers per floor
        for (int row = 0; row < 100; row++) {
            // Floors are 8 apart. Each floor is 200 wide and 1 thick, with its top at y.
            const float y = float(row) * 8.0f;
            Box(0.0f, y - 0.5f, 200.0f, 1.0f);
            // Twenty walls 0.5 wide and 2 tall, at x = -95 to 95 in steps of 10, centred 1 above
            // the floor top so they stand on it.
            for (int k = 0; k < 20; k++) Box(-95.0f + 10.0f * float(k), y + 1.0f, 0.5f, 2.0f);
            for (int i = 0; i < 100; i++) {
                // Movers are 0.8×1 boxes, 2 apart from x = -96.7, centred at y + 0.51. That puts
                // their bottoms 0.01 above the floor top.
                const Entity e = Box(-97.0f + 2.0f * float(i) + 0.3f, y + 0.51f, 0.8f, 1.0f);
                Mover2D* m = static_cast<Mover2D*>(Component_Add(&app, e, KST_TYPE_MOVER2D));
                m->profile = 2;
                // Odd movers start walking right at 3 and even movers walk left, so neighbours
                // head toward each other.
                m->velocity[0] = i % 2 ? 3.0f : -3.0f;
                m->velocity[1] = -1.0f;
            }
        }
        // Five warm-up ticks put the movers in contact with floor and walls before timing.
        for (int i = 0; i < 5; i++) Tick();
    }
    ~Level() { PhysicsBench_Close(&app); }
    // Box adds only a collider; movers get their Mover2D from the caller.
    Entity Box(float x, float y, float w, float h) {
        const Entity e = bench::PlaceEntity(&app, x, y);
        BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
        b->size[0] = w, b->size[1] = h;
        return e;
    }
    // Walkers turn round at walls: the velocity is set again every tick, as game code does.
    void Tick() {
        const int32_t n = Component_Count(&app, KST_TYPE_MOVER2D);
        Mover2D* movers = static_cast<Mover2D*>(Component_Items(&app, KST_TYPE_MOVER2D));
        for (int32_t i = 0; i < n; i++) {
            Mover2D& m = movers[i];
            // The new horizontal speed follows the sign of the first contact normal's x. A
            // positive x gives +3, anything else gives -3.
            if (m.on_wall) m.velocity[0] = m.contact_normals[0][0] > 0.0f ? 3.0f : -3.0f;
            // A steady -1 downward each tick keeps every mover pressed onto its floor.
            m.velocity[1] = -1.0f;
        }
        Physics2D_Tick(&app);
    }
};

Level& Shared(bool workers, int parallel) {
    // All four levels are declared together, so the first call builds all 40,000 movers at once.
    static Level ordered_alone(-1, 0), ordered_all(0, 0), parallel_alone(-1, 1), parallel_all(0, 1);
    return parallel ? (workers ? parallel_all : parallel_alone) : (workers ? ordered_all : ordered_alone);
}

void BM_OrderedOneThread(benchmark::State& state) {
    for (auto _ : state) Shared(false, 0).Tick();
}
BENCHMARK(BM_OrderedOneThread)->Unit(benchmark::kMillisecond);
void BM_OrderedAllWorkers(benchmark::State& state) {
    for (auto _ : state) Shared(true, 0).Tick();
}
BENCHMARK(BM_OrderedAllWorkers)->Unit(benchmark::kMillisecond);
void BM_ParallelOneThread(benchmark::State& state) {
    for (auto _ : state) Shared(false, 1).Tick();
}
BENCHMARK(BM_ParallelOneThread)->Unit(benchmark::kMillisecond);
void BM_ParallelAllWorkers(benchmark::State& state) {
    for (auto _ : state) Shared(true, 1).Tick();
}
BENCHMARK(BM_ParallelAllWorkers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double oa = bench::BestOf(20, [] { Shared(false, 0).Tick(); });
    const double ow = bench::BestOf(20, [] { Shared(true, 0).Tick(); });
    const double pa = bench::BestOf(20, [] { Shared(false, 1).Tick(); });
    const double pw = bench::BestOf(20, [] { Shared(true, 1).Tick(); });
    const int32_t workers = Job_WorkerCount(&Shared(true, 0).app);
    printf("10,000 movers, ordered mode: %.3f ms per tick on one thread, %.3f ms with %d job workers (%.2fx faster)\n",
           oa * 1e3, ow * 1e3, workers, oa / ow);
    printf("10,000 movers, parallel mode: %.3f ms per tick on one thread, %.3f ms with %d job workers (%.2fx faster)\n",
           pa * 1e3, pw * 1e3, workers, pa / pw);
    // Old time over new time: above 1 means parallel mode is faster in that setting.
    printf("parallel against ordered: %.2fx on one thread, %.2fx with all workers\n", oa / pa, ow / pw);
    benchmark::Shutdown();
    return 0;
}
