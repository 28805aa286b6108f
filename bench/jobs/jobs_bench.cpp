// Job_ParallelFor against a serial loop and oneTBB's parallel_for on the same
// work: 1,000,000 tiny items and 1,000 heavy items at several grains, the
// latency of an empty call (8 pieces of nothing) and 100 back-to-back calls of
// the tiny items at grain 4,096, as in one frame. Both pools use every logical
// core (our workers plus the waiting caller). Each case is repeated in random
// order, so a shared machine's load falls on both alike, and the median stands
// for it. Prints the time ratio ours / TBB per case at the end.

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/jobs/jobs.h"

namespace {

// Job_Init in main starts this App's job system, and every Ours benchmark submits its work to it.
App g_app;

const int32_t kTinyCount = 1000000;
const int32_t kHeavyCount = 1000;
const int32_t kEmptyCount = 8;
const int32_t kFrameCalls = 100;
const int32_t kFrameGrain = 4096;

// Holds input and output arrays of n floats. The inputs cycle through 0, 0.001, ..., 0.999, so
// every run sees the same values.
struct Work {
    std::vector<float> in, out;
    explicit Work(int32_t n) : in(n), out(n) {
        for (int32_t i = 0; i < n; i++) in[i] = (float)(i % 1000) * 0.001f;
    }
};

inline void TinyItem(Work* w, int32_t i) { w->out[i] = w->in[i] * 2.0f + 1.0f; }

// Runs 4,000 rounds of square root and sine per item, so the work in each item outweighs the cost
// of scheduling it.
inline void HeavyItem(Work* w, int32_t i) {
    float x = w->in[i];
    for (int k = 0; k < 4000; k++) x = std::sqrt(x * x + 1.0f) * 0.999f + std::sin(x) * 0.001f;
    w->out[i] = x;
}

// Adapts a per-item function to the range callback: it runs items first to end - 1 and ignores the
// last argument. BM_Serial calls it once over the whole range as the serial baseline.
template <void (*Item)(Work*, int32_t)>
void RunRange(void* user, int32_t first, int32_t end, int32_t) {
    Work* w = (Work*)user;
    for (int32_t i = first; i < end; i++) Item(w, i);
}

template <void (*Item)(Work*, int32_t)>
void BM_Serial(benchmark::State& state, int32_t count) {
    Work w(count);
    for (auto _ : state) {
        RunRange<Item>(&w, 0, count, 0);
        // Keeps the compiler from dropping the writes to out.
        benchmark::DoNotOptimize(w.out.data());
    }
}

template <void (*Item)(Work*, int32_t)>
void OursFor(Work* w, int32_t count, int32_t grain) {
    // Job_Complete takes the value Job_ParallelFor returns, so each call ends only after
    // Job_Complete returns.
    Job_Complete(&g_app, Job_ParallelFor(&g_app, RunRange<Item>, w, count, grain, 0));
}

template <void (*Item)(Work*, int32_t)>
void TbbFor(Work* w, int32_t count, int32_t grain) {
    // Pieces of exactly `grain` items, as ours are.
    tbb::parallel_for(
        tbb::blocked_range<int32_t>(0, count, (size_t)grain),
        [w](const tbb::blocked_range<int32_t>& r) {
            for (int32_t i = r.begin(); i < r.end(); i++) Item(w, i);
        },
        tbb::simple_partitioner());
}

// `calls` back-to-back parallel loops per iteration.
template <void (*For)(Work*, int32_t, int32_t)>
void BM_Loops(benchmark::State& state, int32_t count, int32_t grain, int32_t calls) {
    Work w(count);
    for (auto _ : state) {
        for (int32_t call = 0; call < calls; call++) For(&w, count, grain);
        benchmark::DoNotOptimize(w.out.data());
    }
}

template <void (*Item)(Work*, int32_t)>
void BM_Ours(benchmark::State& state, int32_t count) {
    // The grain comes from the benchmark argument. With 1,000,000 items, grain 4,096 covers them
    // in 245 grains (244 full, one partial), and 31,250 is 1,000,000 / 32.
    BM_Loops<OursFor<Item>>(state, count, (int32_t)state.range(0), 1);
}

template <void (*Item)(Work*, int32_t)>
void BM_Tbb(benchmark::State& state, int32_t count) {
    BM_Loops<TbbFor<Item>>(state, count, (int32_t)state.range(0), 1);
}

// Does no work, so the empty cases time only the call itself.
void Nothing(void*, int32_t, int32_t, int32_t) {}

void BM_EmptyOurs(benchmark::State& state) {
    // 8 items at grain 1, so 8 grains of one item each.
    for (auto _ : state) Job_Complete(&g_app, Job_ParallelFor(&g_app, Nothing, nullptr, kEmptyCount, 1, 0));
}

void BM_EmptyTbb(benchmark::State& state) {
    for (auto _ : state)
        tbb::parallel_for(
            tbb::blocked_range<int32_t>(0, kEmptyCount, 1), [](const tbb::blocked_range<int32_t>&) {},
            tbb::simple_partitioner());
}

// Each iteration makes 100 calls over 1,000,000 items, which is why the result is reported in
// milliseconds.
void BM_FrameOurs(benchmark::State& s) { BM_Loops<OursFor<TinyItem>>(s, kTinyCount, kFrameGrain, kFrameCalls); }
void BM_FrameTbb(benchmark::State& s) { BM_Loops<TbbFor<TinyItem>>(s, kTinyCount, kFrameGrain, kFrameCalls); }

void BM_TinySerial(benchmark::State& s) { BM_Serial<TinyItem>(s, kTinyCount); }
void BM_TinyOurs(benchmark::State& s) { BM_Ours<TinyItem>(s, kTinyCount); }
void BM_TinyTbb(benchmark::State& s) { BM_Tbb<TinyItem>(s, kTinyCount); }
void BM_HeavySerial(benchmark::State& s) { BM_Serial<HeavyItem>(s, kHeavyCount); }
void BM_HeavyOurs(benchmark::State& s) { BM_Ours<HeavyItem>(s, kHeavyCount); }
void BM_HeavyTbb(benchmark::State& s) { BM_Tbb<HeavyItem>(s, kHeavyCount); }

}  // namespace

BENCHMARK(BM_TinySerial)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyOurs)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->Arg(31250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TinyTbb)->Arg(1)->Arg(16)->Arg(256)->Arg(4096)->Arg(31250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeavySerial)->Unit(benchmark::kMicrosecond);
// With 1,000 heavy items, grain 64 leaves 16 grains and grain 1 leaves 1,000.
BENCHMARK(BM_HeavyOurs)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeavyTbb)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyTbb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTbb)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Repeated in random order by default; flags given on the command line win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Shows only the aggregate rows on the console.
    char aggregates[] = "--benchmark_display_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
    int count = (int)args.size();
    benchmark::Initialize(&count, args.data());
    // Ends the program with status 1 if any flag is left that the library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // Must succeed before any benchmark runs, since every Ours case uses g_app.
    if (!Job_Init(&g_app, nullptr)) return 1;
    printf("Job workers: %d (+ the waiting caller)\n", Job_WorkerCount(&g_app));
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Job_Shutdown(&g_app);

    printf("\nTime ratio ours / TBB (below 1.0 means ours is faster), and ours / serial:\n");
    for (const auto& [name, ours] : reporter.times) {
        // Pairs each Ours name with its peers. For example, "BM_TinyOurs/4096" pairs with
        // "BM_TinyTbb/4096" and with "BM_TinySerial", which takes no argument. A case with no
        // serial run, such as BM_EmptyOurs, prints only the TBB ratio.
        size_t at = name.find("Ours");
        if (at == std::string::npos) continue;
        std::string tbb = name.substr(0, at) + "Tbb" + name.substr(at + 4);
        std::string serial = name.substr(0, at) + "Serial";
        printf("  %-20s", name.c_str());
        auto peer = reporter.times.find(tbb);
        if (peer != reporter.times.end()) printf("  vs TBB %.2f", ours / peer->second);
        auto base = reporter.times.find(serial);
        if (base != reporter.times.end()) printf("  vs serial %.2f", ours / base->second);
        printf("\n");
    }
    return 0;
}
