// 100,000 raycasts per frame over 10,000 static shapes (boxes and circles):
// all job workers against the calling thread, and the calling thread against
// Chipmunk2D's first-hit segment query on the same shapes (its spatial hash)
// and against a brute-force loop over every shape.

#include <chipmunk/chipmunk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "../common/bench_support.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/physics2d.h"
#include "physics2d/queries/queries.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Shape and ray counts, and the length that every query uses.
constexpr int kShapes = 10000;
constexpr int kRays = 100000;
constexpr float kRayLength = 30.0f;
// Shape centres and ray origins are drawn uniformly in [-250, 250] on both axes.
constexpr float kHalfWorld = 250.0f;

struct ShapeDef {
    // size is the side of a box or the diameter of a circle; each world halves it for circles.
    float x, y, size;
    bool box;
};

struct Ray {
    // o is the origin; d is the unit direction (cos a, sin a).
    float o[2], d[2];
};

struct Layout {
    std::vector<ShapeDef> shapes;
    std::vector<Ray> rays;
    Layout() {
        // The fixed seed gives the same shapes and rays on every run, for all three worlds and the
        // brute force.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-kHalfWorld, kHalfWorld), size(0.3f, 1.5f), turn(0.0f, 6.2831853f);
        // Even indexes are boxes and odd ones circles, 5,000 of each.
        for (int i = 0; i < kShapes; i++) shapes.push_back({place(random), place(random), size(random), i % 2 == 0});
        for (int i = 0; i < kRays; i++) {
            const float a = turn(random);
            rays.push_back({{place(random), place(random)}, {cosf(a), sinf(a)}});
        }
    }
};

// Built once and shared read-only by every world and the brute-force loop.
const Layout& Shared() {
    static const Layout layout;
    return layout;
}

struct KstWorld {
    App app{};
    explicit KstWorld(int32_t workers) {
        // No Rigidbody2D is added, so each entity carries only a Transform and one collider.
        World_Init(&app);
        KST_JobSettings jobs{};
        jobs.worker_count = workers;
        Job_Init(&app, &jobs);
        for (const ShapeDef& s : Shared().shapes) {
            const Entity e = Entity_Create(&app);
            Transform* t = static_cast<Transform*>(Component_Add(&app, e, KST_TYPE_TRANSFORM));
            t->position[0] = s.x, t->position[1] = s.y;
            if (s.box) {
                BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(&app, e, KST_TYPE_BOX_COLLIDER2D));
                b->size[0] = b->size[1] = s.size;
            } else {
                static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = s.size * 0.5f;
            }
        }
        // One tick and one frame with a zero argument before any query is timed.
        Physics2D_Tick(&app);
        Physics2D_Frame(&app, 0.0f);
    }
    ~KstWorld() {
        World_Clear(&app);
        World_Shutdown(&app);
        Physics2D_Shutdown(&app);
        Job_Shutdown(&app);
        Asset_Shutdown(&app);
        Lines_Shutdown(&app);
        EntityLists_Shutdown(&app);
        TagManager_Shutdown(&app);
    }
    // Work callback for Job_ParallelFor over rays [first, end); the last argument is unused. It
    // counts into a local and adds to hits once per chunk with a relaxed atomic add.
    static void Run(void* user, int32_t first, int32_t end, int32_t) {
        KstWorld* w = static_cast<KstWorld*>(user);
        int32_t hits = 0;
        for (int32_t i = first; i < end; i++) {
            const Ray& r = Shared().rays[size_t(i)];
            RaycastHit2D hit;
            // ~0u sets every mask bit. The return value is added to the hit count.
            hits += Physics2D_Raycast(&w->app, r.o, r.d, kRayLength, ~0u, &hit);
        }
        w->hits.fetch_add(hits, std::memory_order_relaxed);
    }
    int32_t Frame(bool parallel) {
        // Reset before each frame so the returned count belongs to this frame alone.
        hits = 0;
        // Chunks of 512 rays: 195 full chunks plus one of 160. hits is read only after
        // Job_Complete returns for the handle.
        if (parallel) Job_Complete(&app, Job_ParallelFor(&app, Run, this, kRays, 512, 0));
        else Run(this, 0, kRays, 0);
        return hits.load();
    }
    // Atomic because chunks may finish on different workers at the same time.
    std::atomic<int32_t> hits{0};
};

KstWorld& Alone() {
    static KstWorld w(-1);
    return w;
}
KstWorld& AllWorkers() {
    static KstWorld w(0);
    return w;
}

struct ChipmunkWorld {
    cpSpace* space;
    ChipmunkWorld() {
        space = cpSpaceNew();
        // Chipmunk's spatial hash with cells of size 2 and a suggested 20,000 cells.
        cpSpaceUseSpatialHash(space, 2.0, kShapes * 2);
        cpBody* ground = cpSpaceGetStaticBody(space);
        for (const ShapeDef& s : Shared().shapes) {
            const double h = 0.5 * s.size;
            // All shapes hang on the space's static body. Boxes come from their bounding box with
            // no rounding, and circles use radius h offset to (x, y).
            cpShape* shape = s.box ? cpBoxShapeNew2(ground, cpBBNew(s.x - h, s.y - h, s.x + h, s.y + h), 0.0)
                                   : cpCircleShapeNew(ground, h, cpv(s.x, s.y));
            cpSpaceAddShape(space, shape);
        }
        // Reindexes the static shapes once after they are all added, so queries use an up-to-date
        // hash.
        cpSpaceReindexStatic(space);
    }
    int32_t Frame() {
        int32_t hits = 0;
        for (const Ray& r : Shared().rays) {
            cpSegmentQueryInfo info;
            const cpVect a = cpv(r.o[0], r.o[1]);
            // The end point lies kRayLength along d, matching the engine raycast's distance.
            const cpVect b = cpv(r.o[0] + r.d[0] * kRayLength, r.o[1] + r.d[1] * kRayLength);
            // A zero-radius segment with the all-pass filter; a hit is any non-null shape
            // returned.
            hits += cpSpaceSegmentQueryFirst(space, a, b, 0.0, CP_SHAPE_FILTER_ALL, &info) != nullptr;
        }
        return hits;
    }
};

ChipmunkWorld& Chipmunk() {
    static ChipmunkWorld w;
    return w;
}

// Every ray against every shape's box with the exact test on the boxes met.
int32_t BruteForceFrame(int32_t rays) {
    int32_t hits = 0;
    const std::vector<ShapeDef>& shapes = Shared().shapes;
    for (int32_t i = 0; i < rays; i++) {
        const Ray& r = Shared().rays[size_t(i)];
        float best = kRayLength;
        bool hit = false;
        for (const ShapeDef& s : shapes) {
            const float h = 0.5f * s.size;
            float t0 = 0.0f, t1 = best;
            for (int k = 0; k < 2; k++) {
                const float c = k ? s.y : s.x;
                // With a zero component the ray is parallel to that slab. It misses unless the
                // origin lies inside, which t1 = -1 forces.
                if (r.d[k] != 0.0f) {
                    float a = (c - h - r.o[k]) / r.d[k], b = (c + h - r.o[k]) / r.d[k];
                    if (a > b) std::swap(a, b);
                    t0 = std::max(t0, a);
                    t1 = std::min(t1, b);
                } else if (r.o[k] < c - h || r.o[k] > c + h) {
                    t1 = -1.0f;
                }
            }
            if (t0 > t1) continue;
            // For circles the box test only prefilters. With unit d, t = -b - √(b² - c). For
            // example, a circle at (5, 0) with h = 0.5 gives b = -5, c = 24.75, disc = 0.25, so t
            // = 4.5. The result is clamped to 0 when the origin starts inside.
            if (!s.box) {
                const float m[2] = {r.o[0] - s.x, r.o[1] - s.y};
                const float b = m[0] * r.d[0] + m[1] * r.d[1], c = m[0] * m[0] + m[1] * m[1] - h * h;
                const float disc = b * b - c;
                if (disc < 0.0f) continue;
                t0 = std::max(0.0f, -b - sqrtf(disc));
                if (t0 > best) continue;
            }
            best = t0;
            hit = true;
        }
        // Counts rays with at least one hit, not shapes hit.
        hits += hit;
    }
    return hits;
}

void BM_RaysOneThread(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Alone().Frame(false));
}
BENCHMARK(BM_RaysOneThread)->Unit(benchmark::kMillisecond);

void BM_RaysAllWorkers(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(AllWorkers().Frame(true));
}
BENCHMARK(BM_RaysAllWorkers)->Unit(benchmark::kMillisecond);

void BM_ChipmunkSegmentQuery(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Chipmunk().Frame());
}
BENCHMARK(BM_ChipmunkSegmentQuery)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    int32_t one = 0, all = 0, peer = 0;
    const double alone = bench::BestOf(5, [&] { one = Alone().Frame(false); });
    const double shared = bench::BestOf(5, [&] { all = AllWorkers().Frame(true); });
    const double chipmunk = bench::BestOf(5, [&] { peer = Chipmunk().Frame(); });
    // the brute force on a hundredth of the rays, scaled up
    const double brute = bench::BestOf(2, [] { BruteForceFrame(kRays / 100); }) * 100.0;
    printf("100,000 rays over 10,000 shapes: %.2f ms on one thread (%d hits), %.2f ms with %d job workers "
           "(%.2fx faster)\n",
           alone * 1e3, one, shared * 1e3, Job_WorkerCount(&AllWorkers().app), alone / shared);
    // Ratios above 1 mean the engine's single thread is faster.
    printf("one thread against Chipmunk2D's first-hit segment query (%.2f ms, %d hits): %.2fx; "
           "against a loop over every shape (%.0f ms): %.1fx\n",
           chipmunk * 1e3, peer, chipmunk / alone, brute * 1e3, brute / alone);
    (void)all;
    benchmark::Shutdown();
    return 0;
}
