// Milliseconds per tick on one thread for 1,000 boxes falling into a
// container and for a stack of 20 boxes: the baselines that the parallel
// solve improves on.

#include <cstdio>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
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
    Scene() { World_Init(&app); }
    ~Scene() { PhysicsBench_Close(&app); }
    void Box(float x, float y, float w, float h, bool body) {
        const Entity e = bench::PlaceEntity(&app, x, y);
        if (body) Component_Add(&app, e, KST_TYPE_RIGIDBODY2D);
        BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
        b->size[0] = w, b->size[1] = h;
    }
};

// A container 40 wide with 1,000 boxes dropped into it, ticked until they pile up.
struct Container : Scene {
    Container() {
        Box(0.0f, -0.5f, 42.0f, 1.0f, false);
        Box(-20.5f, 30.0f, 1.0f, 60.0f, false);
        Box(20.5f, 30.0f, 1.0f, 60.0f, false);
        for (int i = 0; i < 1000; i++) Box(-18.0f + float(i % 37), 2.0f + float(i / 37) * 1.2f, 0.9f, 0.9f, true);
        for (int i = 0; i < 60; i++) Physics2D_Tick(&app);
    }
};

struct Stack : Scene {
    Stack() {
        Box(0.0f, -0.5f, 20.0f, 1.0f, false);
        for (int i = 0; i < 20; i++) Box(0.0f, 0.5f + float(i), 1.0f, 1.0f, true);
        Physics2D_Tick(&app);
    }
};

Container& SharedContainer() {
    static Container scene;
    return scene;
}
Stack& SharedStack() {
    static Stack scene;
    return scene;
}

// Every body is woken before each tick, so that every tick solves the whole
// scene, also after it has come to rest and would otherwise sleep.
void WakeAndTick(Scene& s) {
    const int32_t n = Component_Count(&s.app, KST_TYPE_RIGIDBODY2D);
    Rigidbody2D* items = static_cast<Rigidbody2D*>(Component_Items(&s.app, KST_TYPE_RIGIDBODY2D));
    for (int32_t i = 0; i < n; i++) Rigidbody2D_WakeUp(&items[i]);
    Physics2D_Tick(&s.app);
}
void ContainerTick() { WakeAndTick(SharedContainer()); }
void StackTick() { WakeAndTick(SharedStack()); }

void BM_ContainerTick(benchmark::State& state) {
    for (auto _ : state) ContainerTick();
}
BENCHMARK(BM_ContainerTick)->Unit(benchmark::kMillisecond);

void BM_StackTick(benchmark::State& state) {
    for (auto _ : state) StackTick();
}
BENCHMARK(BM_StackTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double container = bench::BestOf(20, [] { ContainerTick(); });
    const double stack = bench::BestOf(50, [] { StackTick(); });
    printf("one thread: 1,000 boxes in a container %.3f ms per tick; 20-box stack %.3f ms per tick\n",
           container * 1e3, stack * 1e3);
    benchmark::Shutdown();
    return 0;
}
