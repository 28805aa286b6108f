// The broad phase and the contacts at scale: pair finding for 20,000 moving
// shapes in one step on the calling thread against all job workers, the grid
// key sort against std::stable_sort on the same keys, and the narrow phase
// per contact for box-box, circle-polygon and capsule-polygon pairs.

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/pair_finding.h"
#include "physics2d/broadphase/shape_grid.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/physics2d.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Times the 2D physics broad and narrow phases. Scene wraps a benchmark app and places entities
// with optional rigid bodies and box colliders. PairScene scatters 20,000 boxes and re-finds every
// pair from an empty contact table. NarrowScene lays out 2,000 overlapping pairs of one collider
// kind and reruns the contact update over all of them. Keys copies the grid keys from the
// calling-thread pair scene and sorts the same shuffled copy two ways. Scenes are function-local
// statics built on first use. After the registered benchmarks run, main times the same operations
// again with BestOf and prints ratios.
struct Scene {
    App app{};
    explicit Scene(int32_t workers) { PhysicsBench_Open(&app, workers); }
    ~Scene() { PhysicsBench_Close(&app); }
    Entity Add(float x, float y, float angle, int body_type) {
        const Entity e = bench::PlaceEntity(&app, x, y);
        static_cast<Transform*>(Component_Get(&app, e, KST_TYPE_TRANSFORM))->rotation[2] = angle;
        // A negative body type leaves the entity without a rigid body. Rigid bodies get zero
        // gravity scale, so shapes do not drift between steps.
        if (body_type >= 0) {
            Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
            r->body_type = body_type;
            r->gravity_scale = 0.0f;
        }
        return e;
    }
    void Box(float x, float y, float w, float h, float angle, int body_type) {
        BoxCollider2D* b =
            static_cast<BoxCollider2D*>(Component_Add(&app, Add(x, y, angle, body_type), KST_TYPE_BOX_COLLIDER2D));
        b->size[0] = w, b->size[1] = h;
    }
    Physics2DState* World() { return app.physics2d; }
};

// 20,000 boxes scattered so that each overlaps a few others.
struct PairScene : Scene {
    explicit PairScene(int32_t workers) : Scene(workers) {
        // A fixed seed gives the same layout every run. 20,000 boxes of side 0.5 to 1.5 over a
        // 300-unit square overlap only a few neighbours each.
        std::mt19937 random(20000);
        std::uniform_real_distribution<float> place(-150.0f, 150.0f), size(0.5f, 1.5f), angle(-90.0f, 90.0f);
        for (int i = 0; i < 20000; i++) Box(place(random), place(random), size(random), size(random), angle(random), 0);
        // One tick builds the world state, including the body grid whose keys Keys copies.
        Physics2D_Tick(&app);
    }
    // Every shape's fat box counts as remade, the table starts empty: every pair is new.
    int32_t FindAll() {
        Physics2DState* w = World();
        ContactsClear(&w->step->contact_table);
        // Marks every rigid shape as moved, so FindNewPairs treats all fat boxes as remade.
        std::fill(w->step->rigid_moved, w->step->rigid_moved + w->rigid_shape_count, uint8_t(1));
        FindNewPairs(w, &app);
        return w->step->contact_table.count;
    }
};

// Many pairs of one kind, all overlapping, for the update pass alone.
struct NarrowScene : Scene {
    explicit NarrowScene(int kind) : Scene(-1) {
        // A hexagon of radius 0.5 centred on the origin.
        const std::vector<float> hexagon = {0.5f, 0, 0.25f, 0.43f, -0.25f, 0.43f, -0.5f, 0, -0.25f, -0.43f, 0.25f, -0.43f};
        for (int i = 0; i < 2000; i++) {
            // 50 columns by 40 rows, spaced 4 apart, so each pair touches only its own partner.
            const float x = float(i % 50) * 4.0f, y = float(i / 50) * 4.0f;
            if (kind == 0) {
                Box(x, y, 1.0f, 1.0f, 0.0f, -1);
                // Offset 0.95 up from a 1-unit box, so the two unit boxes overlap by 0.05 even
                // after the 7-degree turn.
                Box(x + 0.3f, y + 0.95f, 1.0f, 1.0f, 7.0f, 0);
                continue;
            }
            const Entity polygon = Add(x, y, 0.0f, -1);
            PolygonCollider2D* p =
                static_cast<PolygonCollider2D*>(Component_Add(&app, polygon, KST_TYPE_POLYGON_COLLIDER2D));
            PolygonCollider2D_SetPoints(&app, p, hexagon.data(), 6);
            // Placed 0.7 above the hexagon, whose top edge is at 0.43, so the 0.3 circle and the
            // 1.2-tall capsule both reach into it.
            const Entity other = Add(x + 0.2f, y + 0.7f, 20.0f, 0);
            if (kind == 1) {
                static_cast<CircleCollider2D*>(Component_Add(&app, other, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.3f;
            } else {
                CapsuleCollider2D* c =
                    static_cast<CapsuleCollider2D*>(Component_Add(&app, other, KST_TYPE_CAPSULE_COLLIDER2D));
                c->size[0] = 0.4f, c->size[1] = 1.2f;
            }
        }
        Physics2D_Tick(&app);
    }
    void Update() {
        // Runs the update job on the calling thread over the whole contact range [0, count), the
        // same work each iteration.
        ContactUpdateJob job{World(), 1.0f / 60.0f, 0};
        UpdateJob_Run(&job, 0, World()->step->contact_table.count, 0);
    }
    int32_t Contacts() { return World()->step->contact_table.count; }
};

PairScene& Alone() {
    static PairScene scene(-1);
    return scene;
}
PairScene& AllWorkers() {
    static PairScene scene(0);
    return scene;
}
NarrowScene& Narrow(int kind) {
    // All three scenes are built on the first call, whichever kind is asked for.
    static NarrowScene scenes[3] = {NarrowScene(0), NarrowScene(1), NarrowScene(2)};
    return scenes[kind];
}

struct Keys {
    std::vector<uint64_t> keys, scratch;
    std::vector<uint32_t> ids, scratch_ids, histogram;
    std::vector<std::pair<uint64_t, uint32_t>> pairs;
    Keys() {
        const ShapeGrid2D& grid = Alone().World()->body_grid;
        keys.assign(grid.keys, grid.keys + grid.count);
        // A fixed shuffle seed gives both sorts the same unsorted input.
        std::shuffle(keys.begin(), keys.end(), std::mt19937(5));
        scratch.resize(keys.size());
        ids.resize(keys.size());
        scratch_ids.resize(keys.size());
        histogram.resize(2048);
    }
    void Radix() {
        // Each call sorts a fresh copy, so every iteration starts from the shuffled order, not
        // from already sorted keys.
        std::vector<uint64_t> k = keys;
        for (uint32_t i = 0; i < ids.size(); i++) ids[i] = i;
        RadixSortKeys(k.data(), ids.data(), scratch.data(), scratch_ids.data(), histogram.data(), int32_t(k.size()));
        benchmark::DoNotOptimize(k.data());
    }
    void Stable() {
        std::vector<uint64_t> k = keys;
        pairs.clear();
        // Pairing each key with its index matches the ids RadixSortKeys carries. The stable sort
        // keeps equal keys in index order.
        for (uint32_t i = 0; i < k.size(); i++) pairs.push_back({k[i], i});
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(pairs.data());
    }
};

Keys& SharedKeys() {
    static Keys keys;
    return keys;
}

void BM_PairsCallingThread(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Alone().FindAll());
}
BENCHMARK(BM_PairsCallingThread)->Unit(benchmark::kMillisecond);

void BM_PairsAllWorkers(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(AllWorkers().FindAll());
}
BENCHMARK(BM_PairsAllWorkers)->Unit(benchmark::kMillisecond);

void BM_RadixSortKeys(benchmark::State& state) {
    for (auto _ : state) SharedKeys().Radix();
}
BENCHMARK(BM_RadixSortKeys)->Unit(benchmark::kMicrosecond);

void BM_StableSortKeys(benchmark::State& state) {
    for (auto _ : state) SharedKeys().Stable();
}
BENCHMARK(BM_StableSortKeys)->Unit(benchmark::kMicrosecond);

void BM_NarrowPhase(benchmark::State& state) {
    NarrowScene& scene = Narrow(int(state.range(0)));
    for (auto _ : state) scene.Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * scene.Contacts());
}
BENCHMARK(BM_NarrowPhase)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // BestOf results are multiplied by 1e3 for milliseconds. The pair count comes from one more
    // FindAll call.
    const double alone = bench::BestOf(5, [] { Alone().FindAll(); });
    const double shared = bench::BestOf(5, [] { AllWorkers().FindAll(); });
    printf("pair finding for 20,000 moving shapes (%d pairs): calling thread %.2f ms, %d workers %.2f ms: %.2fx\n",
           Alone().FindAll(), alone * 1e3, Job_WorkerCount(&AllWorkers().app), shared * 1e3, alone / shared);
    const double radix = bench::BestOf(20, [] { SharedKeys().Radix(); });
    const double stable = bench::BestOf(20, [] { SharedKeys().Stable(); });
    printf("sorting %zu grid keys: RadixSortKeys %.3f ms, std::stable_sort %.3f ms: %.2fx\n", SharedKeys().keys.size(),
           radix * 1e3, stable * 1e3, stable / radix);
    static const char* const kNames[3] = {"box-box", "circle-polygon", "capsule-polygon"};
    double per_contact[3];
    for (int kind = 0; kind < 3; kind++) {
        NarrowScene& scene = Narrow(kind);
        // Divides the best whole-update time by the contact count. The last column is each kind's
        // cost relative to box-box.
        per_contact[kind] = bench::BestOf(20, [&] { scene.Update(); }) / double(scene.Contacts());
        printf("narrow phase %s: %.1f ns per contact (%d contacts), %.2fx box-box\n", kNames[kind],
               per_contact[kind] * 1e9, scene.Contacts(), per_contact[kind] / per_contact[0]);
    }
    benchmark::Shutdown();
    return 0;
}
