// WriteInstances of 100,000 sprites with no workers and with all workers,
// against a memcpy of the same bytes; DrawBatches CPU time per 10,000 items
// on the recording GPU back end, as one batch and as one batch per item.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "bench/common/place_entity.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/components/render_components.h"
#include "render/draw/draw.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/view/view.h"
#include "tests/common/recording_gpu.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// A world of sprites, prepared once, on a recording device.
struct SpriteWorld {
    // One App per world, built and torn down with the benchmark that owns it.
    App app{};
    RenderView view{};
    // The sorted pairs and their count come from PrepareView, and every timed call reuses them
    // unchanged.
    SortPair* pairs = nullptr;
    int32_t count = 0;
    // textures_alternate picks between two sprites by index parity. Otherwise every sprite uses
    // the first.
    SpriteWorld(int32_t sprites, int with_workers, int textures_alternate) {
        // The recording back end is installed before the device is created, and removed last in
        // the destructor.
        RecordingGPU_Install();
        RecordingGPU_State().no_history = 1;
        GPUDevice* device = RecordingGPU_CreateDevice();
        std::string root = (std::filesystem::temp_directory_path() / "kst_draw_bench").string();
        std::filesystem::create_directories(root);
        Asset_Init(&app, root.c_str(), device);
        World_Init(&app);
        Render_Init(&app, device);
        // Jobs start only when asked for, which gives BM_WriteInstances its no-worker and
        // all-worker arguments.
        if (with_workers) Job_Init(&app, nullptr);
        std::vector<uint8_t> pixels(64 * 64 * 4, 255);
        uint32_t ids[2];
        for (uint32_t& id : ids) {
            // Each id gets its own 64 x 64 white texture, so alternating ids means alternating
            // textures.
            id = bench::SquareSprite(&app, Texture_Create(&app, 64, 64, pixels.data(), 0), 64.0f, 64.0f);
        }
        // A fixed seed gives the same positions every run. Each coordinate is (0..1999) / 10 -
        // 100, so it spans -100 to 99.9.
        std::mt19937 random(7);
        for (int32_t i = 0; i < sprites; i++) {
            Entity e = Entity_Create(&app);
            Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
            t->position[0] = float(random() % 2000) / 10.0f - 100.0f;
            t->position[1] = float(random() % 2000) / 10.0f - 100.0f;
            SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(&app, e, KST_TYPE_SPRITE_RENDERER));
            r->sprite = ids[textures_alternate ? i % 2 : 0];
            r->order_in_layer = i;  // sorted in creation order, so textures alternate in draw order
        }
        // World matrices are computed once here, before PrepareView reads them.
        Transform_UpdateWorld(&app);
        view.view[0] = view.view[5] = view.view[10] = view.view[15] = 1.0f;
        view.view[14] = 10.0f;
        // Diagonal scales of 1/100 take the -100..100 spread of positions to -1..1.
        view.projection[0] = view.projection[5] = 1.0f / 100.0f;
        view.projection[10] = 1.0f / 1000.0f;
        view.projection[15] = 1.0f;
        view.camera_position[2] = -10.0f;
        view.camera_forward[2] = 1.0f;
        view.orthographic = 1;
        view.world_view = 1;
        // Runs once, outside any timed loop, so the benchmarks time only what follows.
        pairs = PrepareView(&app, &view, &count, nullptr);
    }
    // Teardown runs render first and removes the recording back end last, once nothing uses its
    // device.
    ~SpriteWorld() {
        Render_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
        RecordingGPU_Remove();
    }
};

constexpr int32_t kWriteSprites = 100000;

// range(0) selects workers. Bytes processed are count rows of SpriteInstance per iteration, which
// makes it comparable with BM_Memcpy's byte rate.
void BM_WriteInstances(benchmark::State& state) {
    SpriteWorld world(kWriteSprites, int(state.range(0)), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteInstances(&world.app, world.app.renderer, world.pairs, world.count));
    state.SetBytesProcessed(int64_t(state.iterations()) * world.count * int64_t(sizeof(SpriteInstance)));
}
// Argument: 0 without workers, 1 with all workers.
BENCHMARK(BM_WriteInstances)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline is a copy of as many bytes as kWriteSprites instance rows. ClobberMemory keeps the
// stores from being dropped.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> from(size_t(kWriteSprites) * sizeof(SpriteInstance), 1), to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
// UseRealTime names this run "BM_Memcpy/real_time", the key main reads.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int32_t kBatchItems = 10000;

// range(0) is textures_alternate. There are no workers, and instances are written once before the
// loop, so only DrawBatches and the pass calls are timed.
void BM_DrawBatches(benchmark::State& state) {
    SpriteWorld world(kBatchItems, 0, int(state.range(0)));
    Renderer* r = world.app.renderer;
    WriteInstances(&world.app, r, world.pairs, world.count);
    GPUDevice* device = r->device;
    // One small render target is created once and bound as the pass target every iteration.
    GPUTexture* target_texture = GPU_CreateRenderTextureEx(device, 64, 64, 0, 1);
    GPURenderTarget target = GPU_RenderTextureTarget(target_texture);
    for (auto _ : state) {
        // The log is cleared every iteration, so after the loop it holds the draws of a single
        // pass only.
        RecordingGPU_ClearLog();
        GPU_BeginPass(device, &target);
        DrawBatches(&world.app, r, world.pairs, world.count, 0, nullptr);
        GPU_EndPass(device);
    }
    // The draws counter is one pass's draw count, which separates one batch from a batch per item.
    state.counters["draws"] = double(RecordingGPU_Draws().size());
    GPU_DestroyTexture(target_texture);
}
// Argument: 0 one texture (one batch), 1 alternating textures (a batch per item).
BENCHMARK(BM_DrawBatches)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The keys carry "/real_time" because those benchmarks use UseRealTime.
    double copy = reporter.times["BM_Memcpy/real_time"];
    printf("\nWriteInstances of %d sprites, time ratio ours / memcpy of the same bytes:\n", kWriteSprites);
    for (const char* workers : {"0", "1"}) {
        double ours = reporter.times["BM_WriteInstances/" + std::string(workers) + "/real_time"];
        if (ours > 0 && copy > 0)
            printf("  %s: %.1f us vs %.1f us (ratio %.2f)\n", workers[0] == '0' ? "no workers " : "all workers",
                   ours, copy, ours / copy);
    }
    printf("DrawBatches CPU time per %d items on the recording back end:\n", kBatchItems);
    for (const char* mode : {"0", "1"}) {
        // DrawBatches has no UseRealTime, so its key has no suffix and its CPU time is read
        // instead.
        double cpu = reporter.cpu_times["BM_DrawBatches/" + std::string(mode)];
        if (cpu > 0) printf("  %s: %.1f us\n", mode[0] == '0' ? "one batch      " : "batch per item ", cpu);
    }
    return 0;
}
