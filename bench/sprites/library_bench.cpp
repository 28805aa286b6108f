// Sprite resolvers per frame: 10,000 active resolvers under one library when
// nothing changed, and the frame after one library edit (every resolver
// applies again), against a plain loop over 10,000 rows comparing five
// integers. Prints the unchanged frame's ratio to the plain loop (target 3x).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "render/components/render_components.h"
#include "sprites/library/components/sprite_library_components.h"
#include "sprites/library/sprite_library.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// The same count sizes the resolver scene and the plain rows, so the printed ratio compares equal
// row counts.
constexpr int kResolvers = 10000;

// Builds a world with two sprite libraries: one holds 16 keys and is referenced by a root entity,
// and one is never referenced. It then adds 10,000 children of the root, each with a renderer and
// a resolver, and runs one update so the timed frames start after the first resolve.
struct Scene {
    App app{};
    // Handle of the second library, which only Edit writes to; no entity points at it.
    int32_t unrelated = 0;
    Scene() {
        World_Init(&app);
        int32_t library = SpriteLibraryAsset_Create(&app);
        for (int i = 0; i < 16; i++)
            SpriteLibraryAsset_AddOrReplace(&app, library, "body", ("frame" + std::to_string(i)).c_str(), uint32_t(i + 1));
        unrelated = SpriteLibraryAsset_Create(&app);
        Entity root = Entity_Create(&app);
        static_cast<SpriteLibrary*>(Component_Add(&app, root, KST_TYPE_SPRITE_LIBRARY))->asset = library;
        for (int i = 0; i < kResolvers; i++) {
            Entity e = Entity_Create(&app);
            Transform_SetParent(&app, e, root);
            Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER);
            // Child i asks for frame i % 16, so each of the 16 keys is shared by 625 resolvers,
            // e.g. children 5 and 21 both ask for frame5.
            static_cast<SpriteResolver*>(Component_Add(&app, e, KST_TYPE_SPRITE_RESOLVER))->sprite_key =
                int32_t(SpriteLibrary_Key("body", ("frame" + std::to_string(i % 16)).c_str()));
        }
        SpriteResolvers_Update(&app);
    }
    // The world is cleared before its subsystems are shut down, and the sprite libraries are
    // released last.
    ~Scene() {
        World_Clear(&app);
        World_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        SpriteLibraries_Shutdown(&app);
    }
    // Each call writes the same key and value again, so the library never grows across repeated
    // edits.
    void Edit() { SpriteLibraryAsset_AddOrReplace(&app, unrelated, "x", "y", 1); }
};

// Built on first use and kept until exit. Both benchmarks and PrintRatio share it, so edits made
// while benchmarking stay in the scene for later runs.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_ResolversUnchanged(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) SpriteResolvers_Update(&scene.app);
}
BENCHMARK(BM_ResolversUnchanged)->Unit(benchmark::kMicrosecond);

void BM_ResolversAfterOneEdit(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.Edit();
        SpriteResolvers_Update(&scene.app);
    }
}
BENCHMARK(BM_ResolversAfterOneEdit)->Unit(benchmark::kMicrosecond);

void BM_PlainFiveIntegerLoop(benchmark::State& state) {
    bench::PlainRows rows(kResolvers);
    // The result goes through DoNotOptimize so the comparison loop is not dropped as unused.
    for (auto _ : state) benchmark::DoNotOptimize(rows.Changed());
}
BENCHMARK(BM_PlainFiveIntegerLoop)->Unit(benchmark::kMicrosecond);

void PrintRatio() {
    Scene& scene = TheScene();
    bench::PlainRows rows(kResolvers);
    // BestOf's results are printed after scaling by 1e6 as microseconds, so they are seconds.
    double unchanged = bench::BestOf(500, [&] { SpriteResolvers_Update(&scene.app); });
    double edited = bench::BestOf(200, [&] {
        scene.Edit();
        SpriteResolvers_Update(&scene.app);
    });
    double plain = bench::BestOf(500, [&] { benchmark::DoNotOptimize(rows.Changed()); });
    // For example, unchanged 30 us against plain 10 us prints 3.00x, which meets the target.
    std::printf("Sprite resolvers over %d: unchanged %.1f us, after one edit %.1f us, plain loop %.1f us; "
                "unchanged/plain ratio %.2fx (target 3x), edited/plain %.1fx\n",
                kResolvers, unchanged * 1e6, edited * 1e6, plain * 1e6, unchanged / plain, edited / plain);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the registered benchmarks on the same shared scene.
    PrintRatio();
    return 0;
}
