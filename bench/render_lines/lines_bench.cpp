// Both geometry passes over 1,000 lines of 32 points with 4 corner and 4 cap
// vertices per view, on the main thread and through the job workers, against
// a memcpy of the instance rows the write pass produces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "render/lines/line_geometry.h"
#include "render/view/render_view.h"

namespace {

// 1,000 lines of 32 points, 32,000 points in all.
constexpr int kLines = 1000, kPoints = 32;

struct LineScene {
    App app{};
    // Width and color are shared by every item through pointers. They are members, so they live as
    // long as the items.
    MinMaxCurve width = MinMaxCurve_Constant(0.2f);
    MinMaxGradient color = MinMaxGradient_Color(1, 1, 1, 1);
    std::vector<float> points;
    std::vector<LineItem> items;
    std::vector<LineVertex> vertices;
    std::vector<SpriteInstance> rows;
    RenderView view{};
    // The rows_written values of all items, summed after the write pass of the last Frame.
    int64_t rows_written = 0;

    // With with_workers at 0, no job system is started and Run does the work inline.
    explicit LineScene(int with_workers) {
        if (with_workers) {
            KST_JobSettings settings{};
            settings.worker_count = 0;  // one per core
            Job_Init(&app, &settings);
        }
        // Three floats per point, stored line after line.
        points.resize(size_t(kLines) * kPoints * 3);
        for (int l = 0; l < kLines; l++)
            for (int p = 0; p < kPoints; p++) {
                float* q = &points[(size_t(l) * kPoints + size_t(p)) * 3];
                q[0] = float(p) * 0.5f;
                q[1] = float(l) * 0.1f + ((p & 1) ? 0.4f : 0.0f);  // zig-zag: a corner at every point
                q[2] = 0.0f;
            }
        items.resize(kLines);
        vertices.resize(size_t(kLines) * (kPoints + 2));
        view.orthographic = 1;
        view.camera_forward[2] = 1.0f;
    }
    ~LineScene() { Job_Shutdown(&app); }

    void Run(LineJob* job) {
        int32_t workers = Job_WorkerCount(&app);
        // Work is cut into about 4 chunks per worker plus 4: with 8 workers, 1000 / 36 = 27 lines
        // per chunk. max keeps the chunk size at least 1 when workers outnumber lines.
        if (workers > 0)
            Job_Complete(&app, Job_ParallelFor(&app, LineGeometryJob_Run, job, kLines,
                                               std::max(1, kLines / (4 * workers + 4)), 0));
        else LineGeometryJob_Run(job, 0, kLines, 0);
    }

    // Two passes. The first run has no rows array and leaves each item's row_capacity. A prefix
    // sum then places the items, and a second run with pass 0 writes into rows.
    void Frame() {
        for (int l = 0; l < kLines; l++) {
            LineItem& item = items[size_t(l)];
            // Zeroing every item each frame clears the previous frame's outputs before the first
            // pass.
            memset(&item, 0, sizeof item);
            item.width = &width;
            item.color = &color;
            item.width_multiplier = 1.0f;
            item.corner_vertices = 4;
            item.end_cap_vertices = 4;
            item.texture_scale[0] = item.texture_scale[1] = 1.0f;
            item.world_space = 1;
            item.points = &points[size_t(l) * kPoints * 3];
            item.point_count = kPoints;
            item.first_vertex = l * (kPoints + 2);
            item.uv[2] = item.uv[3] = 1.0f;
        }
        LineJob job = {&app, nullptr, &view, 1, items.data(), vertices.data(), nullptr};
        Run(&job);
        int64_t total = 0;
        for (LineItem& item : items) {
            // A prefix sum over capacities: capacities 5 and 7 give first_row 0 and 5, and a total
            // of 12.
            item.visible = 1;
            item.first_row = int32_t(total);
            total += item.row_capacity;
        }
        // The rows array only grows, so later frames reuse its storage.
        if (int64_t(rows.size()) < total) rows.resize(size_t(total));
        job.pass = 0;
        job.rows = rows.data();
        // The same job is reused, with only pass and rows changed from the first run.
        Run(&job);
        rows_written = 0;
        // Summed from each item after the write pass, and read by BM_Memcpy and the rows counter.
        for (const LineItem& item : items) rows_written += item.rows_written;
    }
};

// range(0) chooses between inline work and the job workers. Each iteration is one full Frame.
void BM_LineGeometry(benchmark::State& state) {
    LineScene scene(int(state.range(0)));
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.rows.data());
    }
    // Reports the rows of the last frame.
    state.counters["rows"] = double(scene.rows_written);
}
BENCHMARK(BM_LineGeometry)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One untimed inline Frame fixes rows_written, and then only the copy of exactly that many rows is
// timed.
void BM_Memcpy(benchmark::State& state) {
    LineScene scene(0);
    scene.Frame();
    std::vector<SpriteInstance> copy(size_t(scene.rows_written));
    for (auto _ : state) {
        memcpy(copy.data(), scene.rows.data(), size_t(scene.rows_written) * sizeof(SpriteInstance));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    double copy = reporter.times["BM_Memcpy/real_time"];
    printf("\nGeometry of %d lines (corners and caps), time ratio ours / memcpy of the rows written:\n", kLines);
    for (const char* workers : {"0", "1"}) {
        double ours = reporter.times["BM_LineGeometry/" + std::string(workers) + "/real_time"];
        if (ours > 0 && copy > 0)
            printf("  %s: %.1f us vs %.1f us (ratio %.2f)\n", workers[0] == '0' ? "inline " : "in jobs", ours, copy,
                   ours / copy);
    }
    return 0;
}
