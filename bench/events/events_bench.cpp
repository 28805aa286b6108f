// Event throughput: queueing from one and from several threads, then one
// dispatch to a few subscribers; and immediate delivery on the main thread.

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"

namespace {

// Sixteen bytes: two floats and two 32-bit integers.
struct Payload {
    float position[2];
    int32_t a, b;
};

// Copies the payload out and adds a plus the size to the int64 that user names, 3 + 16 = 19 per
// delivery, so each delivery changes sink.
void Count(App*, uint32_t, const void* payload, int32_t size, void* user) {
    Payload p;
    memcpy(&p, payload, sizeof p);
    *(int64_t*)user += p.a + size;
}

struct Hub {
    App app{};
    int64_t sink = 0;
    // Adds one subscriber to a second name never emitted, so dispatch holds more than one name.
    explicit Hub(int subscribers) {
        Event_Init(&app);
        for (int i = 0; i < subscribers; i++) Event_Subscribe(&app, "Hit", Count, &sink, 0);
        Event_Subscribe(&app, "Other", Count, &sink, 0);
    }
    ~Hub() { Event_Shutdown(&app); }
};

// range(0) events emitted one at a time, range(1) subscribers to each.
void BM_EmitAndDispatch(benchmark::State& state) {
    Hub hub((int)state.range(1));
    const int32_t count = (int32_t)state.range(0);
    Payload p{{1, 2}, 3, 4};
    for (auto _ : state) {
        for (int32_t i = 0; i < count; i++) Event_Emit(&hub.app, "Hit", &p, sizeof p);
        Event_Dispatch(&hub.app);
    }
    benchmark::DoNotOptimize(hub.sink);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_EmitBatchAndDispatch(benchmark::State& state) {
    Hub hub(1);
    const int32_t count = (int32_t)state.range(0);
    std::vector<Payload> batch(count, Payload{{1, 2}, 3, 4});
    for (auto _ : state) {
        Event_EmitBatch(&hub.app, "Hit", batch.data(), sizeof(Payload), count);
        Event_Dispatch(&hub.app);
    }
    benchmark::DoNotOptimize(hub.sink);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_EmitFromThreads(benchmark::State& state) {
    Hub hub(1);
    const int threads = (int)state.range(0);
    const int32_t per_thread = 2000;
    // Thread start and join fall inside the timing, each thread emitting 2000 events.
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; t++)
            pool.emplace_back([&hub] {
                Payload p{{1, 2}, 3, 4};
                for (int32_t i = 0; i < per_thread; i++) Event_Emit(&hub.app, "Hit", &p, sizeof p);
            });
        for (auto& t : pool) t.join();
        Event_Dispatch(&hub.app);
    }
    benchmark::DoNotOptimize(hub.sink);
    state.SetItemsProcessed(state.iterations() * threads * per_thread);
}

void BM_EmitNow(benchmark::State& state) {
    Hub hub(4);
    Payload p{{1, 2}, 3, 4};
    for (auto _ : state) Event_EmitNow(&hub.app, "Hit", &p, sizeof p);
    benchmark::DoNotOptimize(hub.sink);
    // One item per call, each delivered at once to four subscribers.
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_EmitAndDispatch)->Args({1000, 1})->Args({1000, 8})->Args({100000, 1});
BENCHMARK(BM_EmitBatchAndDispatch)->Arg(1000)->Arg(100000);
BENCHMARK(BM_EmitFromThreads)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_EmitNow);

BENCHMARK_MAIN();
