// Render-list submission: 100,000 sprite quads added one by one (lock,
// reserve a row and an entry, write, unlock) from 1 and from 4 job workers,
// against a plain memcpy of the same rows into one array. Also the
// point-list store's create, set and free churn. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/render.h"
#include "render/renderer.h"

namespace {

// Every benchmark here uses this count. BM_AddQuads splits it into kQuads / workers per chunk, so
// 4 workers get chunks of 25,000.
const int32_t kQuads = 100000;

// Source rows and entries are built once and shared by BM_AddQuads and BM_Memcpy, so both move the
// same bytes.
struct Quads {
    std::vector<SpriteInstance> rows;
    std::vector<DrawEntry> entries;
    Quads() : rows(size_t(kQuads)), entries(size_t(kQuads)) {
        for (int32_t i = 0; i < kQuads; i++) {
            SpriteInstance& r = rows[size_t(i)];
            memset(&r, 0, sizeof r);
            // The first three columns get a 1 on the diagonal, and the fourth component of c0
            // cycles from 0 to 999, so neighbouring rows differ.
            r.c0[0] = r.c1[1] = r.c2[2] = 1.0f;
            r.c0[3] = float(i % 1000);
            r.uv[2] = r.uv[3] = r.color[0] = r.color[3] = 1.0f;
            DrawEntry& e = entries[size_t(i)];
            memset(&e, 0, sizeof e);
            // Textures cycle through 1 to 8: quad 9 gets 1 + 9 % 8 = 2.
            e.texture = 1 + i % 8;
            e.count = 1;
            e.sphere_radius = 0.7f;
        }
    }
};

// A function-local static, so it is built on the first call and every later benchmark reuses it.
Quads& Source() {
    static Quads quads;
    return quads;
}

// Handed to Job_ParallelFor as the user pointer. Every worker shares the one list, and reads quads
// only.
struct AddWork {
    RenderList* list;
    const Quads* quads;
};

// The shape of every sprite adder: one lock per quad, rows reserved first.
void AddRange(void* user, int32_t first, int32_t end, int32_t) {
    AddWork* work = static_cast<AddWork*>(user);
    RenderList* list = work->list;
    for (int32_t i = first; i < end; i++) {
        // The lock covers both reservations, the writes and both count increments, which are plain
        // non-atomic updates. Without it, two workers could read the same count and give two
        // entries the same row.
        std::lock_guard lock(list->mutex);
        SpriteInstance* row = static_cast<SpriteInstance*>(RenderList_Reserve(list, RENDER_LIST_SPRITE_INSTANCES, 1));
        DrawEntry* entry = static_cast<DrawEntry*>(RenderList_Reserve(list, RENDER_LIST_ENTRIES, 1));
        // When a reservation comes back null, this worker abandons the rest of its range. Quads it
        // has already added stay in the list.
        if (!row || !entry) return;
        *row = work->quads->rows[size_t(i)];
        *entry = work->quads->entries[size_t(i)];
        // The counts are advanced by hand after the write. first takes the row count before the
        // increment, so the first quad added gets 0, and rows and entries grow in step.
        entry->first = list->arrays[RENDER_LIST_SPRITE_INSTANCES].count++;
        list->arrays[RENDER_LIST_ENTRIES].count++;
    }
}

// range(0) is the number of job workers, 1 or 4. The job system and the renderer are set up fresh
// for each run, and quads go to the renderer's particle list.
void BM_AddQuads(benchmark::State& state) {
    const int32_t workers = int32_t(state.range(0));
    App app{};
    KST_JobSettings settings{};
    settings.worker_count = workers;
    Job_Init(&app, &settings);
    Render_Init(&app, nullptr);
    AddWork work{app.renderer->particle_list, &Source()};
    for (auto _ : state) {
        // Each iteration starts from an empty list, so after the job finishes both counts equal
        // kQuads.
        RenderList_Clear(work.list);
        // Job_Complete waits for all chunks, so the next iteration's clear never overlaps a
        // running add.
        Job_Complete(&app, Job_ParallelFor(&app, AddRange, &work, kQuads, kQuads / workers, 0));
        benchmark::DoNotOptimize(work.list->arrays[RENDER_LIST_ENTRIES].count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
    // Shutdown runs in the reverse order of init.
    Render_Shutdown(&app);
    Job_Shutdown(&app);
}

// The baseline: the same rows and entries copied in two flat memcpys, with no locking or
// reservation.
void BM_Memcpy(benchmark::State& state) {
    std::vector<SpriteInstance> rows(static_cast<size_t>(kQuads));
    std::vector<DrawEntry> entries(static_cast<size_t>(kQuads));
    for (auto _ : state) {
        memcpy(rows.data(), Source().rows.data(), sizeof(SpriteInstance) * size_t(kQuads));
        memcpy(entries.data(), Source().entries.data(), sizeof(DrawEntry) * size_t(kQuads));
        benchmark::DoNotOptimize(rows.data());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}

// Point lists: make 1,000 lists of 8 points, set each to 24 points, free all.
void BM_PointListChurn(benchmark::State& state) {
    App app{};
    float points[24 * 3];
    for (int i = 0; i < 24 * 3; i++) points[i] = float(i);
    std::vector<LinePoints> lists(1000);
    for (auto _ : state) {
        // Handles are stored by reference here. The set and free loops then take copies by value.
        for (LinePoints& list : lists) list = LinePoints_Create(&app, points, 8);
        for (LinePoints list : lists) LinePoints_Set(&app, list, points, 24);
        for (LinePoints list : lists) LinePoints_Free(&app, list);
    }
    // One item is one list taken through create, set and free, so 1,000 items per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(lists.size()));
    Lines_Shutdown(&app);
}

}  // namespace

// Real time captures the workers' wall time, and it appends "/real_time" to the run names that
// main looks up.
BENCHMARK(BM_AddQuads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointListChurn)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 when the name is absent, and the copy > 0 check then skips every ratio.
    double copy = reporter.times["BM_Memcpy"];
    printf("\nTime ratio of 100,000 quads added to one list against a memcpy of the same rows:\n");
    for (const char* name : {"BM_AddQuads/1/real_time", "BM_AddQuads/4/real_time"}) {
        auto found = reporter.times.find(name);
        if (found != reporter.times.end() && copy > 0) printf("  %-26s %.1f\n", name, found->second / copy);
    }
    auto churn = reporter.times.find("BM_PointListChurn");
    if (churn != reporter.times.end() && churn->second > 0)
        printf("Point lists created, set and freed per second: %.0f\n", 1000.0 / (churn->second * 1e-6));
    benchmark::Shutdown();
    return 0;
}
