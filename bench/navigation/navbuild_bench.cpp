// Navigation building: one tile through the builder at the default settings,
// whole builds on all job workers against none, and an update after one
// source moved against the full build.
#include <cstdio>
#include <random>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "navigation/navigation.h"
#include "navigation/navmesh_build/navmesh_build.h"

namespace {

NavBuildSource Box(float x0, float y0, float x1, float y1, int area) {
    NavBuildSource s{};
    s.points[0] = {x0, y0};
    s.points[1] = {x1, y0};
    s.points[2] = {x1, y1};
    s.points[3] = {x0, y1};
    s.point_count = 4;
    s.area = area;
    return s;
}

// A walkable floor over the bounds with `count` box obstacles.
std::vector<NavBuildSource> Scene(const float bounds[4], int count, unsigned seed) {
    std::vector<NavBuildSource> sources{Box(bounds[0], bounds[1], bounds[2], bounds[3], 0)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(bounds[0], bounds[2]), y(bounds[1], bounds[3]), size(0.4f, 3.0f);
    for (int i = 0; i < count; i++) {
        const float cx = x(random), cy = y(random), w = size(random), h = size(random);
        sources.push_back(Box(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 1));
    }
    return sources;
}

void BuildTile(benchmark::State& state) {
    KST_NavMeshBuildSettings settings;
    KST_NavMeshBuildSettings_Default(&settings);  // 256 cells of 1/6, radius 0.5: border 5
    // A tile's grid side includes a border on each side. For example, with 256 cells and a border
    // of 5, the side is 266.
    const int32_t border = NavBuild_Border(&settings);
    const int32_t side = settings.tile_size + 2 * border;
    const float span = settings.tile_size * settings.voxel_size;
    const float bounds[4] = {0, 0, span, span};
    const std::vector<NavBuildSource> sources = Scene(bounds, 50, 5);
    // The sources are rasterised once into the bordered grid outside the loop, so each pass times
    // only NavBuild_Tile.
    std::vector<uint8_t> grid(size_t(side) * side, NAV_CELL_EMPTY);
    NavBuild_Rasterize(sources.data(), int32_t(sources.size()), settings.voxel_size, settings.tile_size, border, 0, 0,
                       grid.data());
    for (auto _ : state) {
        // A fresh tile is built on every pass and freed at the end of it.
        NavTile tile{};
        NavBuild_Tile(&settings, border, grid.data(), nullptr, 0, 0, &tile);
        benchmark::DoNotOptimize(tile.poly_count);
        NavBuild_FreeTile(&tile);
    }
    // One item per pass gives tiles per second in the report.
    state.SetItemsProcessed(state.iterations());
}

struct BuildScene {
    KST_NavMeshBuildSettings settings;
    float bounds[4];
    std::vector<NavBuildSource> sources;
    // Sixteen tiles of 128 cells at 0.25 units make a 128-unit square holding 1,000 boxes.
    BuildScene() {
        KST_NavMeshBuildSettings_Default(&settings);
        settings.tile_size = 128;
        settings.voxel_size = 0.25f;
        const float span = 4 * 128 * 0.25f;  // 4 x 4 tiles
        bounds[0] = bounds[1] = 0;
        // The bounds end at 127.99, just short of the 128-unit span.
        bounds[2] = bounds[3] = span - 0.01f;
        sources = Scene(bounds, 1000, 9);
    }
};

void BuildData(benchmark::State& state, int32_t workers) {
    // The static scene is generated once and shared by every run that uses it.
    static BuildScene scene;
    App app{};
    KST_JobSettings jobs{workers, 0, 0};
    // Per the registered names, a worker setting of 0 is the all-workers build and -1 is the
    // no-workers build.
    Job_Init(&app, &jobs);
    for (auto _ : state) {
        int32_t id = NavMeshData_Build(&app, &scene.settings, scene.sources.data(), int32_t(scene.sources.size()),
                                       scene.bounds);
        benchmark::DoNotOptimize(id);
        // Navigation is shut down after each build, so every pass starts again from shut-down
        // state.
        NavMesh_Shutdown(&app);
    }
    Job_Shutdown(&app);
}

void UpdateOneMoved(benchmark::State& state) {
    static BuildScene scene;
    App app{};
    KST_JobSettings jobs{0, 0, 0};
    // Updates run with the default worker setting, and main divides them by the all-workers full
    // build.
    Job_Init(&app, &jobs);
    int32_t id =
        NavMeshData_Build(&app, &scene.settings, scene.sources.data(), int32_t(scene.sources.size()), scene.bounds);
    // The moved copy leaves the shared scene untouched for the other benchmarks.
    std::vector<NavBuildSource> moved = scene.sources;
    bool flip = false;
    for (auto _ : state) {
        // One obstacle moves back and forth, so every update changes the same tiles.
        NavBuildSource& box = moved[1];
        // The box shifts plus or minus 1 unit in x, returning to its start every second pass.
        for (NavPoint2& p : box.points) p.x += flip ? -1.0f : 1.0f;
        flip = !flip;
        benchmark::DoNotOptimize(
            NavMeshData_Update(&app, id, moved.data(), int32_t(moved.size()), scene.bounds));
    }
    NavMesh_Shutdown(&app);
    Job_Shutdown(&app);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("tile/default-256-50-obstacles", BuildTile)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("build/1000-boxes-16-tiles/workers", [](benchmark::State& s) { BuildData(s, 0); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("build/1000-boxes-16-tiles/no-workers", [](benchmark::State& s) { BuildData(s, -1); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("update/one-box-moved", UpdateOneMoved)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double tile = reporter.Time("tile/default-256-50-obstacles");
    // The time is in milliseconds, so tiles per second are 1000 / ms. For example, 4 ms gives 250.
    if (tile > 0) printf("\nTiles per second at the defaults: %.1f\n", 1000.0 / tile);
    const double all = reporter.Time("build/1000-boxes-16-tiles/workers");
    const double none = reporter.Time("build/1000-boxes-16-tiles/no-workers");
    if (all > 0 && none > 0) printf("Build time, all workers / no workers: %.2f\n", all / none);
    const double update = reporter.Time("update/one-box-moved");
    // The update time is compared against the full build on all workers.
    if (update > 0 && all > 0) printf("Update after one box moved / full build: %.2f\n", update / all);
    benchmark::Shutdown();
    return 0;
}
