// Tweens: 100,000 position tweens (OutQuad, three lanes) advanced per frame
// against gsap under node on 100,000 plain objects; without a peer, 1,000
// shakes started in one frame, a kill by id among 10,000 tweens and tweens
// made from eight threads.
//
// The ratio is measured the same way on both sides: 10 s tweens, 60 untimed
// frames, then five timed runs of 60 frames of 1/60 s; the median run's
// milliseconds per frame. Ours and the peer alternate three times and the
// median of each side's three medians is compared.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "timeline/tween/tween.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

enum { COUNT = 100000, WARM_FRAMES = 60, RUN_FRAMES = 60, RUNS = 5, ROUNDS = 3 };

struct World {
    App app{};
    std::vector<Entity> entities;
    explicit World(int count) {
        World_Init(&app);
        for (int i = 0; i < count; i++) {
            Entity e = Entity_Create(&app);
            Component_Add(&app, e, KST_TYPE_TRANSFORM);
            entities.push_back(e);
        }
    }
    ~World() { World_Shutdown(&app); }
};

void Frame(benchmark::State& state) {
    World world(COUNT);
    for (int i = 0; i < COUNT; i++) Tween_Move(&world.app, world.entities[size_t(i)], float(i % 100), 5, -3, 1e6f);
    Tween_Advance(&world.app, 0);
    for (auto _ : state) Tween_Advance(&world.app, 1.0f / 60);
}

void Shakes(benchmark::State& state) {
    World world(1000);
    const float strength[3] = {1, 1, 0};
    for (auto _ : state) {
        for (Entity e : world.entities) Tween_ShakePosition(&world.app, e, strength, 0.5f, 10, 90, 1);
        Tween_Advance(&world.app, 1.0f / 60);
        state.PauseTiming();
        Tween_KillAll(&world.app);
        state.ResumeTiming();
    }
}

void KillId(benchmark::State& state) {
    World world(100);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; i++)
            Tween_SetId(&world.app, Tween_Move(&world.app, world.entities[size_t(i % 100)], 1, 1, 1, 1), i % 10 + 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Tween_KillId(&world.app, 3, 0));
        state.PauseTiming();
        Tween_KillAll(&world.app);
        state.ResumeTiming();
    }
}

void EightThreads(benchmark::State& state) {
    World world(100);
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int w = 0; w < 8; w++)
            threads.emplace_back([&world, w] {
                for (int i = 0; i < 1000; i++) Tween_Move(&world.app, world.entities[size_t((w + i) % 100)], 1, 2, 3, 1);
            });
        for (std::thread& t : threads) t.join();
        state.PauseTiming();
        Tween_KillAll(&world.app);
        state.ResumeTiming();
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Our milliseconds per frame as the peer measures its own (see the top).
double OursFrameMs() {
    World world(COUNT);
    for (int i = 0; i < COUNT; i++) Tween_Move(&world.app, world.entities[size_t(i)], float(i % 100), 5, -3, 10);
    Tween_Advance(&world.app, 0);
    for (int f = 0; f < WARM_FRAMES; f++) Tween_Advance(&world.app, 1.0f / 60);
    std::vector<double> per_frame;
    for (int r = 0; r < RUNS; r++) {
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < RUN_FRAMES; f++) Tween_Advance(&world.app, 1.0f / 60);
        const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        per_frame.push_back(spent.count() / double(RUN_FRAMES));
    }
    return Median(per_frame);
}

// The peer's milliseconds per frame, or a negative value when it cannot run.
double PeerFrameMs() {
    const std::string dir = KST_BENCH_TWEEN_DIR;
    FILE* out = popen(("node '" + dir + "/gsap_peer.js' " + std::to_string(COUNT) + " " + std::to_string(RUN_FRAMES)).c_str(), "r");
    if (!out) return -1;
    double ms = -1;
    if (fscanf(out, "%lf", &ms) != 1) ms = -1;
    pclose(out);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("frame/100000-moves", Frame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shakes/1000-started-in-one-frame", Shakes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("kill-id/among-10000", KillId)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("create/8-threads-x-1000", EightThreads)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool have_peer = std::system(("'" + std::string(KST_BENCH_TWEEN_DIR) + "/install_peer.sh'").c_str()) == 0;
    std::vector<double> ours, peer;
    for (int round = 0; round < ROUNDS; round++) {
        ours.push_back(OursFrameMs());
        const double ms = have_peer ? PeerFrameMs() : -1;
        if (ms > 0) peer.push_back(ms);
    }
    printf("\n100,000 position tweens, ms per frame (median of %d runs of %d frames after %d warm-up frames;"
           " %d alternating rounds):\n",
           RUNS, RUN_FRAMES, WARM_FRAMES, ROUNDS);
    printf("  ours %.3f ms  (rounds:", Median(ours));
    for (double ms : ours) printf(" %.3f", ms);
    printf(")\n");
    if (peer.size() == ours.size()) {
        printf("  gsap %.3f ms  (rounds:", Median(peer));
        for (double ms : peer) printf(" %.3f", ms);
        printf(", node)\n  ours / gsap: %.3f (below 1: ours is faster)\n", Median(ours) / Median(peer));
    } else {
        printf("  the peer did not run (node, npm or gsap missing)\n");
    }
    benchmark::Shutdown();
    return 0;
}
