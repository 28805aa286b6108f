// The cost of the physics events and effectors: a rain of 1,000 bodies on
// pegs with the three collision events subscribed against none, a trigger
// update finding 10,000 overlaps on the calling thread against all job
// workers, and 1,000 bodies in a buoyancy pool, in milliseconds per tick.

#include <cstdio>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/driver/stages.h"
#include "physics2d/effectors/effectors.h"
#include "physics2d/physics2d.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

struct Scene {
    App app{};
    // Owns one App: the constructor opens a world and job system with the given worker count
    // through PhysicsBench_Open, and the destructor tears down everything a physics run brings up,
    // so each Scene is a separate engine context.
    explicit Scene(int32_t workers) { PhysicsBench_Open(&app, workers); }
    ~Scene() { PhysicsBench_Close(&app); }
    // Places an entity at (x, y). Only when body is true does it get a Rigidbody2D; otherwise it
    // carries just the collider the caller adds next.
    Entity At(float x, float y, bool body) {
        const Entity e = bench::PlaceEntity(&app, x, y);
        if (body) Component_Add(&app, e, KST_TYPE_RIGIDBODY2D);
        return e;
    }
    // Returns the collider so callers can set further fields such as is_trigger or
    // used_by_effector after sizing it.
    BoxCollider2D* Box(Entity e, float w, float h) {
        BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
        b->size[0] = w, b->size[1] = h;
        return b;
    }
    void Circle(Entity e, float r) {
        static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = r;
    }
    // Every body awake before each tick, so every tick does the whole work.
    void WakeAndTick() {
        // Component_Items is read as a contiguous array of Component_Count rigidbodies, and each
        // one is woken by index.
        const int32_t n = Component_Count(&app, KST_TYPE_RIGIDBODY2D);
        Rigidbody2D* items = static_cast<Rigidbody2D*>(Component_Items(&app, KST_TYPE_RIGIDBODY2D));
        for (int32_t i = 0; i < n; i++) Rigidbody2D_WakeUp(&items[i]);
        Physics2D_Tick(&app);
        // Dispatch runs after the tick, so delivering whatever events the tick raised falls inside
        // the timed work.
        Event_Dispatch(&app);
    }
};

// 1,000 circles rained onto a floor of staggered pegs inside a container.
struct Rain : Scene {
    // Counts callback calls. It is never reset, so it keeps growing over every tick run with
    // listeners on, including those run from main.
    int64_t payloads = 0;
    // One handle per event name in Listen's order; 0 means that event is not subscribed.
    uint32_t subscriptions[3] = {0, 0, 0};
    Rain() : Scene(0) {
        // A floor 42 wide with its top at y = 0, and two walls 60 tall at x = ±20.5, form the
        // container.
        Box(At(0.0f, -0.5f, false), 42.0f, 1.0f);
        Box(At(-20.5f, 30.0f, false), 1.0f, 60.0f);
        Box(At(20.5f, 30.0f, false), 1.0f, 60.0f);
        // Four rows of 12 pegs of radius 0.3, 3 apart, with odd rows shifted by 1.5. For example,
        // row 1, k = 0 sits at (-15.5, 7).
        for (int row = 0; row < 4; row++)
            for (int k = 0; k < 12; k++) Circle(At(-17.0f + 3.0f * float(k) + 1.5f * float(row & 1), 4.0f + 3.0f * float(row), false), 0.3f);
        // Bodies go 37 to a row from x = -18 to 18, rows 1.1 apart from y = 18. For example, i =
        // 999 gives i % 37 = 0 and i / 37 = 27, so (-18, 47.7).
        for (int i = 0; i < 1000; i++) Circle(At(-18.0f + float(i % 37), 18.0f + float(i / 37) * 1.1f, true), 0.4f);
        // Ninety ticks during construction let the rain reach the pegs, so timed ticks measure
        // settled contact rather than free fall.
        for (int i = 0; i < 90; i++) WakeAndTick();
    }
    // Ignores the event type and payload; it only bumps payloads on the Rain passed as user data.
    static void Count(App*, uint32_t, const void*, int32_t, void* user) { static_cast<Rain*>(user)->payloads++; }
    // Idempotent per event: it subscribes only the handles not held and unsubscribes only those
    // held. Calling it before every tick therefore costs nothing once the state matches.
    void Listen(bool on) {
        static const char* const names[3] = {"CollisionExit2D", "CollisionEnter2D", "CollisionStay2D"};
        for (int k = 0; k < 3; k++) {
            if (on && !subscriptions[k]) subscriptions[k] = Event_Subscribe(&app, names[k], Count, this, 0);
            if (!on && subscriptions[k]) Event_Unsubscribe(&app, subscriptions[k]), subscriptions[k] = 0;
        }
    }
};

// A function-local static built on first use. Both rain benchmarks and main share this one scene,
// so body positions and subscriptions carry over between them.
Rain& SharedRain() {
    static Rain scene;
    return scene;
}
void RainTick(bool events) {
    Rain& rain = SharedRain();
    // Sets the listener state before every tick, so a run without events never inherits
    // subscriptions left by a run with them.
    rain.Listen(events);
    rain.WakeAndTick();
}

// 1,000 trigger boxes, each over 10 small bodies: 10,000 overlaps.
struct Triggers : Scene {
    // Workers follow PhysicsBench_Open: -1 runs on the calling thread alone, 0 uses the default
    // worker count.
    explicit Triggers(int32_t workers) : Scene(workers) {
        for (int t = 0; t < 1000; t++) {
            // Forty triggers to a row, 4 apart, giving 25 rows.
            const float x = 4.0f * float(t % 40), y = 4.0f * float(t / 40);
            Box(At(x, y, false), 3.0f, 3.0f)->is_trigger = 1;
            for (int k = 0; k < 10; k++) {
                // Ten bodies in two rows of five, from x - 1 to x + 1 in steps of 0.5 at y ± 0.5.
                // With radius 0.2 they all lie inside the 3×3 trigger around (x, y).
                const Entity e = At(x - 1.0f + 0.5f * float(k % 5), y - 0.5f + float(k / 5), true);
                // Zero gravity keeps the bodies where they were placed, so every timed Update sees
                // the same overlaps.
                static_cast<Rigidbody2D*>(Component_Get(&app, e, KST_TYPE_RIGIDBODY2D))->gravity_scale = 0.0f;
                Circle(e, 0.2f);
            }
        }
        // One tick and dispatch before timing, so each Update starts from a world that has already
        // been ticked.
        Physics2D_Tick(&app);
        Event_Dispatch(&app);
    }
    int32_t Update() { return TriggerUpdate(app.physics2d, &app); }
};

Triggers& SharedTriggers(bool workers) {
    // Both scenes are declared together, so the first call of either kind builds both.
    static Triggers alone(-1), all(0);
    return workers ? all : alone;
}

// 1,000 boxes and circles floating in a wide pool.
struct Pool : Scene {
    Pool() : Scene(0) {
        // The water box is 80 by 10 centred at y = -5, so it spans y from -10 to 0. It is a
        // trigger used by the buoyancy effector on the same entity.
        const Entity water = At(0.0f, -5.0f, false);
        BoxCollider2D* box = Box(water, 80.0f, 10.0f);
        box->is_trigger = 1;
        box->used_by_effector = 1;
        Component_Add(&app, water, KST_TYPE_BUOYANCY_EFFECTOR2D);
        // A solid floor just below the bottom of the pool.
        Box(At(0.0f, -10.5f, false), 82.0f, 1.0f);
        for (int i = 0; i < 1000; i++) {
            // Fifty-two bodies to a row, x from -39 to 37.5, rows 1.2 apart starting at y = 1,
            // just above the surface at y = 0.
            const Entity e = At(-39.0f + 1.5f * float(i % 52), 1.0f + 1.2f * float(i / 52), true);
            // Odd indexes get circles of radius 0.5 and even indexes get 0.9×0.7 boxes, so the
            // pool holds 500 of each.
            if (i % 2) Circle(e, 0.5f);
            else Box(e, 0.9f, 0.7f);
            static_cast<Rigidbody2D*>(Component_Get(&app, e, KST_TYPE_RIGIDBODY2D))->mass = 0.4f;
        }
        // 120 ticks let the bodies drop in and float before timing starts.
        for (int i = 0; i < 120; i++) WakeAndTick();
    }
};

Pool& SharedPool() {
    static Pool scene;
    return scene;
}

void BM_RainNoEvents(benchmark::State& state) {
    for (auto _ : state) RainTick(false);
}
BENCHMARK(BM_RainNoEvents)->Unit(benchmark::kMillisecond);

void BM_RainAllEvents(benchmark::State& state) {
    for (auto _ : state) RainTick(true);
    // Reports the running total of callbacks, not a per-iteration count.
    state.counters["payloads"] = double(SharedRain().payloads);
}
BENCHMARK(BM_RainAllEvents)->Unit(benchmark::kMillisecond);

void BM_TriggerUpdateAlone(benchmark::State& state) {
    // DoNotOptimize consumes the value returned by TriggerUpdate, so the call cannot be discarded.
    for (auto _ : state) benchmark::DoNotOptimize(SharedTriggers(false).Update());
}
BENCHMARK(BM_TriggerUpdateAlone)->Unit(benchmark::kMillisecond);

void BM_TriggerUpdateAllWorkers(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SharedTriggers(true).Update());
}
BENCHMARK(BM_TriggerUpdateAllWorkers)->Unit(benchmark::kMillisecond);

void BM_BuoyancyPool(benchmark::State& state) {
    for (auto _ : state) SharedPool().WakeAndTick();
}
BENCHMARK(BM_BuoyancyPool)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // BestOf results are scaled by 1e3 to print milliseconds.
    const double quiet = bench::BestOf(30, [] { RainTick(false); });
    const double loud = bench::BestOf(30, [] { RainTick(true); });
    const double alone = bench::BestOf(30, [] { SharedTriggers(false).Update(); });
    const double all = bench::BestOf(30, [] { SharedTriggers(true).Update(); });
    const double pool = bench::BestOf(30, [] { SharedPool().WakeAndTick(); });
    // Asks about the first entity listed with a box collider, passing no output buffer, and prints
    // only the returned count.
    const int32_t overlaps = Physics2D_TriggerOverlaps(&SharedTriggers(false).app,
                                                       Component_Entities(&SharedTriggers(false).app,
                                                                          KST_TYPE_BOX_COLLIDER2D)[0],
                                                       nullptr, 0);
    printf("rain of 1,000 bodies: %.3f ms per tick without subscribers, %.3f ms with all three collision events "
           "(%.2fx)\n",
           quiet * 1e3, loud * 1e3, loud / quiet);
    printf("trigger update, 10,000 overlaps (%d on the first trigger): %.3f ms on the calling thread, %.3f ms with "
           "%d job workers (%.2fx faster)\n",
           overlaps, alone * 1e3, all * 1e3, Job_WorkerCount(&SharedTriggers(true).app), alone / all);
    printf("1,000 bodies in a buoyancy pool: %.3f ms per tick\n", pool * 1e3);
    benchmark::Shutdown();
    return 0;
}
