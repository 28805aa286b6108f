// The physics tables and the static index at scale: a rebuild of 10,000
// bodies with two colliders each, a tick in which nothing changed over those
// bodies asleep and 50,000 statics (against a plain loop that reads the same
// component records: the floor), and a static index build of 262,144
// tile-sized statics.

#include <cstdio>
#include <vector>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"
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
    std::vector<Entity> bodies, statics;

    // Only World_Init is called here; the job system is not opened for this scene.
    Scene() {
        World_Init(&app);
        for (int i = 0; i < 10000; i++) {
            // A hundred bodies to a row, 3 apart, rows 3 apart starting at y = 10.
            const Entity e = bench::PlaceEntity(&app, float(i % 100) * 3.0f, float(i / 100) * 3.0f + 10.0f);
            static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D))->sleep_mode = 2;
            Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D);
            Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D);
            bodies.push_back(e);
        }
        // Fifty thousand statics, 250 to a row, 1 apart, in 200 rows going down from y = 0 to
        // -199.
        for (int i = 0; i < 50000; i++) {
            const Entity e = bench::PlaceEntity(&app, float(i % 250), -float(i / 250));
            Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D);
            statics.push_back(e);
        }
        // Three ticks before timing, so the timed tick starts from a world where nothing has
        // changed.
        for (int i = 0; i < 3; i++) Physics2D_Tick(&app);
    }
    ~Scene() { PhysicsBench_Close(&app); }
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

// Calls RebuildLists directly on the physics state, timing the table rebuild without the rest of a
// tick.
void Rebuild(Scene& s) { RebuildLists(Phys(&s.app), &s.app); }

void UnchangedTick(Scene& s) { Physics2D_Tick(&s.app); }

// The floor: every record the unchanged tick has to look at, read once.
float ReadRecords(Scene& s) {
    float sum = 0;
    for (Entity e : s.bodies) {
        const Transform* t = static_cast<const Transform*>(Component_Get(&s.app, e, KST_TYPE_TRANSFORM));
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(&s.app, e, KST_TYPE_RIGIDBODY2D));
        const BoxCollider2D* b = static_cast<const BoxCollider2D*>(Component_Get(&s.app, e, KST_TYPE_BOX_COLLIDER2D));
        const CircleCollider2D* c =
            static_cast<const CircleCollider2D*>(Component_Get(&s.app, e, KST_TYPE_CIRCLE_COLLIDER2D));
        sum += t->position[0] + t->scale[0] + r->mass + r->velocity[0] + b->size[0] + c->radius;
    }
    for (Entity e : s.statics) {
        const Transform* t = static_cast<const Transform*>(Component_Get(&s.app, e, KST_TYPE_TRANSFORM));
        const BoxCollider2D* b = static_cast<const BoxCollider2D*>(Component_Get(&s.app, e, KST_TYPE_BOX_COLLIDER2D));
        sum += t->position[0] + b->size[0] + b->offset[0];
    }
    return sum;
}

struct Tiles {
    App app{};
    std::vector<float> bounds;
    std::vector<uint32_t> levels;
    Tiles() {
        // 512 × 512 = 262,144 unit tiles, each stored as four floats: min x, min y, max x, max y.
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++) bounds.insert(bounds.end(), {float(x), float(y), float(x + 1), float(y + 1)});
        levels.assign(bounds.size() / 4, 0);
        Physics2DState* w = Phys(&app);
        // Levels are computed once here, so Build times only StaticBuild.
        for (size_t i = 0; i < levels.size(); i++) levels[i] = StaticLevelOf(w, &bounds[i * 4]);
    }
    ~Tiles() { Physics2D_Shutdown(&app); }
    void Build() {
        // Views the flat float vector as one float[4] per tile; the count comes from levels, which
        // has one entry per tile.
        StaticBuild(Phys(&app), reinterpret_cast<const float(*)[4]>(bounds.data()), levels.data(),
                    int32_t(levels.size()));
    }
};

Tiles& SharedTiles() {
    static Tiles tiles;
    return tiles;
}

void BM_Rebuild(benchmark::State& state) {
    for (auto _ : state) Rebuild(Shared());
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

void BM_UnchangedTick(benchmark::State& state) {
    for (auto _ : state) UnchangedTick(Shared());
}
BENCHMARK(BM_UnchangedTick)->Unit(benchmark::kMillisecond);

void BM_ReadRecordsFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadRecords(Shared()));
}
BENCHMARK(BM_ReadRecordsFloor)->Unit(benchmark::kMillisecond);

void BM_StaticIndexBuild(benchmark::State& state) {
    for (auto _ : state) SharedTiles().Build();
}
BENCHMARK(BM_StaticIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Scene& s = Shared();
    // The rebuild and the static build get fewer repeats than the tick and the floor.
    const double rebuild = bench::BestOf(5, [&] { Rebuild(s); });
    const double tick = bench::BestOf(10, [&] { UnchangedTick(s); });
    const double floor = bench::BestOf(10, [&] { benchmark::DoNotOptimize(ReadRecords(s)); });
    const double build = bench::BestOf(5, [&] { SharedTiles().Build(); });
    printf("rebuild of 10,000 bodies with two colliders and 50,000 statics: %.2f ms\n", rebuild * 1e3);
    printf("unchanged tick %.2f ms, plain read of the same records %.2f ms: tick/floor %.2fx\n", tick * 1e3,
           floor * 1e3, tick / floor);
    printf("static index build of 262,144 tiles: %.2f ms\n", build * 1e3);
    benchmark::Shutdown();
    return 0;
}
