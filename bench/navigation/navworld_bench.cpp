// Navigation in the scene: a surface built from 2,000 box colliders over a
// 200 x 200 unit floor with a 200 x 200 cell tilemap, on all job workers
// against none; an update after one collider moved against the full build;
// and 1,000 walkers' paths to one destination through a path field against
// one path search per walker.
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "navigation/navmesh/nav_query.h"
#include "navigation/navmesh_world/navmesh_world.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/tiles/tile.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// One App holding a whole scene: the job system, the world, a navigation surface entity, a 200 x
// 200 floor, 2,000 obstacle boxes and a filled tilemap with a collider. Each benchmark builds its
// own Scene outside the timed loop, so only the navigation calls are measured.
struct Scene {
    App app{};
    Entity surface = 0;
    Entity moving = 0;

    // `workers` goes straight into the job settings; main registers 0 for the all-workers build
    // and -1 for the no-workers build.
    explicit Scene(int32_t workers) {
        KST_JobSettings jobs{workers, 0, 0};
        Job_Init(&app, &jobs);
        World_Init(&app);
        NavMesh_ResetSettings(&app);  // the navigation world, as reading the settings makes it
        surface = Make(0, 0);
        NavMeshSurface* s = static_cast<NavMeshSurface*>(Component_Add(&app, surface, KST_TYPE_NAV_MESH_SURFACE));
        s->use_geometry = 1;
        // The floor is centred at (100, 100) with size 200, so it spans 0 to 200 on both axes and
        // covers every obstacle position.
        Box(Make(100, 100), 200, 200);  // the floor

        // Obstacles: children of one entity whose modifier marks them not walkable.
        const Entity walls = Make(0, 0);
        NavMeshModifier* mod = static_cast<NavMeshModifier*>(Component_Add(&app, walls, KST_TYPE_NAV_MESH_MODIFIER));
        mod->override_area = 1;
        mod->area = NAV_AREA_BLOCKED;
        std::mt19937 random(17);
        // Centres stay within 2 to 198 and half-sizes reach at most 1.25, so a box at 2 spans 0.75
        // to 3.25 and never leaves the floor.
        std::uniform_real_distribution<float> at(2, 198), size(0.4f, 2.5f);
        for (int i = 0; i < 2000; i++) {
            const Entity e = Make(at(random), at(random));
            Transform_SetParent(&app, e, walls);
            Box(e, size(random), size(random));
            // `moving` is 0 until the first obstacle is made, so it keeps that first one for the
            // update benchmark.
            if (!moving) moving = e;
        }

        const Entity grid = Make(0, 0);
        Component_Add(&app, grid, KST_TYPE_GRID);
        const Entity layer = Make(0, 0);
        Transform_SetParent(&app, layer, grid);
        Tilemap* tilemap = static_cast<Tilemap*>(Component_Add(&app, layer, KST_TYPE_TILEMAP));
        Component_Add(&app, layer, KST_TYPE_TILEMAP_COLLIDER2D);
        const int32_t origin[3] = {0, 0, 0};
        // Fills cells 0 to 199 on both axes, 40,000 cells, all with the one tile created here.
        Tilemap_BoxFill(&app, tilemap, origin, Tile_Create(&app), 0, 0, 199, 199);
    }
    // Navigation is shut down before the world is cleared, and the job system is shut down last.
    ~Scene() {
        NavMesh_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Tilemap_Shutdown(&app);
        Job_Shutdown(&app);
    }
    Entity Make(float x, float y) { return bench::PlaceEntity(&app, x, y); }
    void Box(Entity e, float w, float h) {
        BoxCollider2D* box = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
        box->size[0] = w;
        box->size[1] = h;
    }
};

// Each timed iteration rebuilds the whole surface from the same unchanged scene.
void Build(benchmark::State& state, int32_t workers) {
    Scene scene(workers);
    for (auto _ : state) benchmark::DoNotOptimize(NavMeshSurface_BuildNavMesh(&scene.app, scene.surface));
}

// The full build runs once, untimed; then each iteration moves the first obstacle +1 and then -1
// on x in turn, so it swings between two places and never drifts. Each timed step includes that
// transform write and the update.
void UpdateOneMoved(benchmark::State& state) {
    Scene scene(0);
    NavMeshSurface_BuildNavMesh(&scene.app, scene.surface);
    bool flip = false;
    for (auto _ : state) {
        Transform* t = static_cast<Transform*>(Component_Get(&scene.app, scene.moving, KST_TYPE_TRANSFORM));
        t->position[0] += flip ? -1.0f : 1.0f;
        flip = !flip;
        benchmark::DoNotOptimize(NavMeshSurface_UpdateNavMesh(&scene.app, scene.surface));
    }
}

// The destination is moved onto the surface when a point lies within 5 units of (100, 100), and
// otherwise stays there. A start is kept only when the surface lies within 0.01 of it, so the
// 1,000 starts come from as many mt19937 draws (seed 3) as that takes.
struct Walkers {
    std::vector<NavPoint2> starts;
    NavPoint2 destination{100, 100};
    explicit Walkers(App* app) {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> at(2, 198);
        NavQueryHit hit;
        if (NavMesh_SamplePosition(app, destination, &hit, 5, nullptr)) destination = hit.position;
        while (starts.size() < 1000) {
            const NavPoint2 p{at(random), at(random)};
            if (NavMesh_SamplePosition(app, p, &hit, 0.01f, nullptr)) starts.push_back(p);
        }
    }
};

void Paths(benchmark::State& state, bool field) {
    Scene scene(0);
    NavMeshSurface_BuildNavMesh(&scene.app, scene.surface);
    // One navigation update of a sixtieth of a second runs after the build and before any sampling
    // or path query.
    NavMesh_Update(&scene.app, 1.0f / 60);
    const Walkers walkers(&scene.app);
    NavMeshPath path;
    for (auto _ : state) {
        // The field is made and computed anew every round, as after a change.
        const int32_t id = field ? NavMesh_CreatePathField(&scene.app, walkers.destination, nullptr) : 0;
        for (const NavPoint2& start : walkers.starts) {
            if (field) {
                NavMesh_PathFieldPath(&scene.app, id, start, &path);
            } else {
                NavMesh_CalculatePath(&scene.app, start, walkers.destination, nullptr, &path);
            }
            // Reading the corner count keeps the query's result observed, so the call cannot be
            // dropped.
            benchmark::DoNotOptimize(path.corner_count);
        }
        NavMesh_DestroyPathField(&scene.app, id);
    }
}

}  // namespace

// Registers the five benchmarks first, then runs them through a RatioReporter so the ratios below
// can be read from its times.
int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("surface-build/all-workers", [](benchmark::State& s) { Build(s, 0); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("surface-build/no-workers", [](benchmark::State& s) { Build(s, -1); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("surface-update/one-collider-moved", UpdateOneMoved)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paths-1000/path-field", [](benchmark::State& s) { Paths(s, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("paths-1000/search-each", [](benchmark::State& s) { Paths(s, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double all = reporter.Time("surface-build/all-workers"), none = reporter.Time("surface-build/no-workers");
    // A ratio below 1 means the build on all workers took less time than the build with none.
    if (all > 0 && none > 0) printf("\nSurface build, all workers / no workers: %.2f\n", all / none);
    const double update = reporter.Time("surface-update/one-collider-moved");
    if (update > 0 && all > 0) printf("Surface update after one collider moved / full build: %.2f\n", update / all);
    const double field = reporter.Time("paths-1000/path-field"), search = reporter.Time("paths-1000/search-each");
    // A ratio below 1 means 1,000 paths through one path field took less time than 1,000 separate
    // searches.
    if (field > 0 && search > 0) printf("1000 paths, path field / one search each: %.2f\n", field / search);
    benchmark::Shutdown();
    return 0;
}
