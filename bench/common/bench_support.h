#pragma once
// Helpers the benchmarks share to print a ratio against their peer after the
// Google Benchmark runs: a best-of timer and a reporter that keeps each run's time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The fastest of `runs` calls of `f`, in seconds (the least disturbed run).
template <typename F>
double BestOf(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        auto start = std::chrono::steady_clock::now();
        f();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    return best;
}

// Remembers each benchmark's adjusted real time by its name, so the ratios can
// be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, double> cpu_times;  // steadier than wall time on a busy machine
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
                cpu_times[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace bench
