// PrepareView of large sprite worlds with and without job workers, and the
// sort of view pairs against std::stable_sort and oneTBB's parallel_sort.
#include <benchmark/benchmark.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/components/render_components.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// A world of `count` sprites spread over three sorting layers in view.
struct SpriteWorld {
    // Each SpriteWorld owns its own App, so a run with workers and a run without them share no
    // world, renderer or job state.
    App app{};
    RenderView view{};
    // Start-up goes assets, world, renderer, then the optional job system, before any texture,
    // sprite or entity is made; the view is filled in last.
    SpriteWorld(int32_t count, int with_workers) {
        // The asset root is a fixed folder under the system temp directory, created if missing and
        // reused by every SpriteWorld.
        std::string root = (std::filesystem::temp_directory_path() / "kst_view_bench").string();
        std::filesystem::create_directories(root);
        Asset_Init(&app, root.c_str(), nullptr);
        World_Init(&app);
        Render_Init(&app, nullptr);
        if (with_workers) Job_Init(&app, nullptr);
        // 64 × 64 RGBA pixels at 255 each: 16,384 bytes of opaque white, shared by both textures.
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        uint32_t textures[2] = {Texture_Create(&app, 64, 64, pixels.data(), 0),
                                Texture_Create(&app, 64, 64, pixels.data(), 0)};
        uint32_t sprites[2];
        for (int i = 0; i < 2; i++) {
            Sprite s{};
            s.texture = textures[i];
            s.width = s.height = 64.0f;
            s.pivot_x = s.pivot_y = 0.5f;
            s.pixels_per_unit = 64.0f;
            sprites[i] = Sprite_Create(&app, &s);
        }
        // Layer 0 plus the two added layers, so i % 3 below spreads the entities evenly over three
        // layers.
        uint32_t layers[3] = {0, SortingLayer_Add(&app, "Middle"), SortingLayer_Add(&app, "Top")};
        // A fixed seed gives the same positions and orders on every run and for both worker
        // settings.
        std::mt19937 random(7);
        for (int32_t i = 0; i < count; i++) {
            Entity e = Entity_Create(&app);
            Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
            // random() % 2000 is 0..1999, so the coordinate runs from -100.0 to 99.9 in steps of
            // 0.1; for example 1500 gives 150.0 - 100 = 50.0.
            t->position[0] = float(random() % 2000) / 10.0f - 100.0f;
            t->position[1] = float(random() % 2000) / 10.0f - 100.0f;
            SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
            // i % 2 and i % 3 together repeat every six entities, so each sprite and layer pair
            // gets about a sixth of the count.
            r->sprite = sprites[i % 2];
            r->sorting_layer = layers[i % 3];
            r->order_in_layer = int32_t(random() % 20);
        }
        // Run once after every position is set, so the timed loop measures only PrepareView.
        Transform_UpdateWorld(&app);
        // The view is the identity except element 14, which is 10; the camera position below is z
        // = -10, looking along +z.
        for (float& v : view.view) v = 0.0f;
        view.view[0] = view.view[5] = view.view[10] = view.view[15] = 1.0f;
        view.view[14] = 10.0f;
        for (float& v : view.projection) v = 0.0f;
        // An x or y scale of 1/100 maps the -100..100 spread onto -1..1, so the sprites lie inside
        // the view.
        view.projection[0] = view.projection[5] = 1.0f / 100.0f;
        view.projection[10] = 1.0f / 1000.0f;
        view.projection[15] = 1.0f;
        view.camera_position[2] = -10.0f;
        view.camera_forward[2] = 1.0f;
        view.orthographic = 1;
        view.world_view = 1;
    }
    // Teardown runs roughly in reverse of start-up. Job_Shutdown is called whatever the worker
    // argument was.
    ~SpriteWorld() {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
    }
};

void BM_PrepareView(benchmark::State& state) {
    // range(0) is the sprite count and range(1) is the worker flag. The world is built before the
    // timed loop, so its setup is not measured.
    SpriteWorld world(int32_t(state.range(0)), int(state.range(1)));
    // Both counts are written by every PrepareView call; the last call's pair count is reported.
    int32_t count = 0, culled = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrepareView(&world.app, &world.view, &count, &culled));
    }
    state.counters["pairs"] = count;
}
// Second argument: 0 without workers, 1 with all workers.
BENCHMARK(BM_PrepareView)->ArgsProduct({{10000, 50000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Seeded with n, so each size always sorts the same input. Each index is its position in the
// vector, which lets the two sorts compare on a stable tie-break.
std::vector<SortPair> Keys(int32_t n) {
    // View-like keys: transparent, three layers, 20 orders, random distances and two textures.
    std::mt19937_64 random{uint64_t(n)};
    std::vector<SortPair> pairs;
    pairs.resize(size_t(n));
    for (int32_t i = 0; i < n; i++) {
        int32_t layer = int32_t(random() % 3), order = int32_t(random() % 20);
        // random() % 100000 / 100 gives 0.00..999.99; for example 12345 becomes 123.45.
        float distance = float(random() % 100000) / 100.0f;
        pairs[size_t(i)] = {Render_TransparentKey(layer, order, distance, uint32_t(random() % 2 + 1)), uint32_t(i)};
    }
    return pairs;
}

// Global App used only by BM_SortOurs. main gives it a renderer and job workers before any
// benchmark runs.
App g_sort_app{};

void BM_SortOurs(benchmark::State& state) {
    // The keys are made once. Each iteration copies them back into pairs, so every sort starts
    // from the same unsorted order, and the copy is timed the same way in all four sort
    // benchmarks.
    std::vector<SortPair> input = Keys(int32_t(state.range(0))), pairs(input.size()), scratch(input.size());
    // key_or ^ key_and marks the bits that differ somewhere among the keys. For the keys 1010 and
    // 1000: or is 1010, and is 1000, xor is 0010, so only bit 1 varies.
    uint64_t key_or = 0, key_and = ~0ull;
    for (const SortPair& p : input) {
        key_or |= p.key;
        key_and &= p.key;
    }
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), pairs.begin());
        benchmark::DoNotOptimize(SortPairs(&g_sort_app, g_sort_app.renderer, pairs.data(), scratch.data(),
                                           int32_t(pairs.size()), key_or ^ key_and));
    }
}

// The sort without job workers, to place the parallel sort's threshold.
void BM_SortSerial(benchmark::State& state) {
    std::vector<SortPair> input = Keys(int32_t(state.range(0))), pairs(input.size()), scratch(input.size());
    uint64_t key_or = 0, key_and = ~0ull;
    for (const SortPair& p : input) {
        key_or |= p.key;
        key_and &= p.key;
    }
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), pairs.begin());
        benchmark::DoNotOptimize(
            SortPairs(nullptr, nullptr, pairs.data(), scratch.data(), int32_t(pairs.size()), key_or ^ key_and));
    }
}

// The input indices rise with position, so a stable sort by key alone leaves equal keys in index
// order.
void BM_SortStable(benchmark::State& state) {
    std::vector<SortPair> input = Keys(int32_t(state.range(0))), pairs(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), pairs.begin());
        std::stable_sort(pairs.begin(), pairs.end(), [](const SortPair& a, const SortPair& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(pairs.data());
    }
}

void BM_SortTbb(benchmark::State& state) {
    std::vector<SortPair> input = Keys(int32_t(state.range(0))), pairs(input.size());
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), pairs.begin());
        // Key then index: the same order a stable sort gives.
        tbb::parallel_sort(pairs.begin(), pairs.end(), [](const SortPair& a, const SortPair& b) {
            return a.key != b.key ? a.key < b.key : a.index < b.index;
        });
        benchmark::DoNotOptimize(pairs.data());
    }
}

// All four sorts use the same six sizes, so main can pair their times by name.
BENCHMARK(BM_SortOurs)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SortSerial)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SortStable)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SortTbb)->Arg(8192)->Arg(16384)->Arg(32768)->Arg(65536)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An unknown command-line flag ends the program with status 1 before any setup.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Set up before the runs and shut down after them, so BM_SortOurs always finds workers in
    // place.
    Render_Init(&g_sort_app, nullptr);
    Job_Init(&g_sort_app, nullptr);
    printf("Job workers: %d\n", Job_WorkerCount(&g_sort_app));
    // The reporter keeps each run's time under its run name; the tables below read those times.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Job_Shutdown(&g_sort_app);
    Render_Shutdown(&g_sort_app);

    printf("\nPair sort, time ratio ours / peer (below 1.0: ours is faster):\n");
    for (const char* n : {"8192", "16384", "32768", "65536", "100000", "1000000"}) {
        // UseRealTime adds "/real_time" to the run name, so the key is for example
        // "BM_SortOurs/8192/real_time".
        double ours = reporter.times["BM_SortOurs/" + std::string(n) + "/real_time"];
        double serial = reporter.times["BM_SortSerial/" + std::string(n) + "/real_time"];
        double stable = reporter.times["BM_SortStable/" + std::string(n) + "/real_time"];
        double tbb = reporter.times["BM_SortTbb/" + std::string(n) + "/real_time"];
        // A row is printed only when these three times are above zero. The comparison without
        // workers prints 0.00 if its time is missing.
        if (ours > 0 && stable > 0 && tbb > 0)
            printf("  %8s pairs: vs std::stable_sort %.2f, vs tbb::parallel_sort %.2f, vs the sort without workers %.2f\n",
                   n, ours / stable, ours / tbb, serial > 0 ? ours / serial : 0.0);
    }
    printf("PrepareView, all workers / no workers:\n");
    for (const char* n : {"10000", "50000", "100000"}) {
        // PrepareView names carry both arguments, for example "BM_PrepareView/50000/1/real_time".
        double serial = reporter.times["BM_PrepareView/" + std::string(n) + "/0/real_time"];
        double parallel = reporter.times["BM_PrepareView/" + std::string(n) + "/1/real_time"];
        // A ratio below 1 means the workers helped; for example 20 ms down to 8 ms prints 0.40.
        if (serial > 0 && parallel > 0)
            printf("  %8s sprites: %.2f ms -> %.2f ms (ratio %.2f)\n", n, serial, parallel, parallel / serial);
    }
    return 0;
}
