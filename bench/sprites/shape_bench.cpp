// Sprite shapes per frame: 1,000 curved closed shapes of 16 points on the
// built-in closed profile. A frame with nothing changed (one change key per
// shape) against a plain loop over 1,000 rows comparing five integers
// (target: within 5x); a frame with all 1,000 splines edited, rebuilt on the
// calling thread and on the job workers (target: the workers at least 0.6 x
// their count faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/asset_database.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "sprites/shape/sprite_shape.h"
#include "sprites/sprites.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

constexpr int kShapes = 1000;
constexpr int kPoints = 16;

// When workers is true, the scene also starts the job system. Each scene gets its own temporary
// asset root and world, so the serial and worker runs share no state.
struct Scene {
    App app{};
    // mkdtemp replaces the six X's in place, so the buffer holds the real directory name that the
    // destructor later removes.
    char root[64] = "/tmp/kst_shape_bench_XXXXXX";
    explicit Scene(bool workers) {
        if (!mkdtemp(root)) abort();
        Asset_Init(&app, root, nullptr);
        World_Init(&app);
        // Job_Shutdown in the destructor is called for both scenes, including the one that never
        // ran Job_Init.
        if (workers) Job_Init(&app, nullptr);
        int32_t profile = SpriteShapeProfile_Load(&app, "builtin:Kapali Sekil");
        std::vector<SplinePoint> points(kPoints);
        for (int i = 0; i < kPoints; i++) {
            // Points go around a circle of radius 2 with a negative angle step of 2π/16. Each
            // tangent has length 0.4 and is perpendicular to the radius. For example, i = 0 gives
            // point (2, 0), left tangent (0, 0.4) and right tangent (0, -0.4).
            float a = -6.2831853f * float(i) / kPoints, tx = -std::sin(a) * 0.4f, ty = std::cos(a) * 0.4f;
            Spline_DefaultPoint(&points[size_t(i)], 2 * std::cos(a), 2 * std::sin(a), 0);
            points[size_t(i)].mode = 1;
            points[size_t(i)].left_tangent[0] = tx, points[size_t(i)].left_tangent[1] = ty;
            points[size_t(i)].right_tangent[0] = -tx, points[size_t(i)].right_tangent[1] = -ty;
        }
        for (int i = 0; i < kShapes; i++) {
            Entity e = Entity_Create(&app);
            auto* c = static_cast<SpriteShapeController*>(Component_Add(&app, e, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
            c->profile = profile;
            c->update_collider = 0;
            // All 1,000 shapes are given the same 16-point list, so every shape does the same
            // amount of work.
            Spline_Set(&app, c->spline, points.data(), kPoints);
        }
        // The first update runs in the constructor, outside any timing.
        SpriteShapes_Update(&app);
    }
    ~Scene() {
        Job_Shutdown(&app);
        World_Clear(&app);
        World_Shutdown(&app);
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
        SpriteShapes_Shutdown(&app);
        Asset_Shutdown(&app);
        // Deletes the whole temporary root through the shell; a failure is only reported, not
        // fatal.
        std::string command = std::string("rm -rf ") + root;
        if (system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", root);
    }
    // Every spline edited (its first point written again), then the frame's update.
    void EditedFrame() {
        // Indexes the first kShapes entries of the controller array, which are the ones this
        // constructor added.
        auto* c = static_cast<SpriteShapeController*>(Component_Items(&app, KST_TYPE_SPRITE_SHAPE_CONTROLLER));
        for (int i = 0; i < kShapes; i++) {
            SplinePoint p;
            // The point read back is written unchanged, so every edited frame rebuilds identical
            // geometry and costs the same.
            Spline_GetPoint(&app, c[i].spline, 0, &p);
            Spline_SetPoint(&app, c[i].spline, 0, &p);
        }
        SpriteShapes_Update(&app);
    }
};

// A separate static scene without workers, built on first use and shared by the serial benchmarks
// and PrintRatios.
Scene& Serial() {
    static Scene scene(false);
    return scene;
}
// Built on its first use, so the job workers start only when a worker benchmark or PrintRatios
// needs them.
Scene& Parallel() {
    static Scene scene(true);
    return scene;
}

void BM_ShapesUnchanged(benchmark::State& state) {
    // Each iteration updates the serial scene with no edit in between.
    for (auto _ : state) SpriteShapes_Update(&Serial().app);
}
BENCHMARK(BM_ShapesUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PlainFiveIntegerLoop(benchmark::State& state) {
    bench::PlainRows rows(kShapes);
    for (auto _ : state) benchmark::DoNotOptimize(rows.Changed());
}
BENCHMARK(BM_PlainFiveIntegerLoop)->Unit(benchmark::kMicrosecond);

void BM_ShapesAllEditedSerial(benchmark::State& state) {
    for (auto _ : state) Serial().EditedFrame();
}
BENCHMARK(BM_ShapesAllEditedSerial)->Unit(benchmark::kMillisecond);

void BM_ShapesAllEditedWorkers(benchmark::State& state) {
    for (auto _ : state) Parallel().EditedFrame();
}
BENCHMARK(BM_ShapesAllEditedWorkers)->Unit(benchmark::kMillisecond);

void PrintRatios() {
    bench::PlainRows rows(kShapes);
    double unchanged = bench::BestOf(300, [] { SpriteShapes_Update(&Serial().app); });
    double plain = bench::BestOf(300, [&] { benchmark::DoNotOptimize(rows.Changed()); });
    double serial = bench::BestOf(10, [] { Serial().EditedFrame(); });
    double parallel = bench::BestOf(10, [] { Parallel().EditedFrame(); });
    // The worker count is read from the worker scene; for example, 8 workers prints a target of
    // 4.80x.
    int32_t workers = Job_WorkerCount(&Parallel().app);
    std::printf("Sprite shapes over %d: unchanged frame %.1f us, plain loop %.1f us, ratio %.2fx (target within 5x)\n",
                kShapes, unchanged * 1e6, plain * 1e6, unchanged / plain);
    std::printf("All edited: one thread %.2f ms, %d workers %.2f ms, speed-up %.2fx (target %.2fx = 0.6 x workers)\n",
                serial * 1e3, workers, parallel * 1e3, serial / parallel, 0.6 * workers);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The printed ratios run only after every registered benchmark has finished.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
