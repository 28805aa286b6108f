#pragma once
// Helpers the benchmarks share to print a ratio against their peer after the
// Google Benchmark runs: a best-of timer and a reporter that keeps each run's time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The plain peer of a per-frame change check: `count` rows of five integers
// compared with their wanted values, as a hand-written loop would.
class PlainRows {
public:
    explicit PlainRows(int count) : have_(size_t(count)), want_(size_t(count)) {
        for (int i = 0; i < count; i++) have_[size_t(i)] = want_[size_t(i)] = {i, i * 3, 7, i & 15, 1};
    }
    int Changed() const {
        int changed = 0;
        for (size_t i = 0; i < have_.size(); i++) {
            const Row &x = have_[i], &y = want_[i];
            if (x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d || x.e != y.e) changed++;
        }
        return changed;
    }

private:
    struct Row {
        int a, b, c, d, e;
    };
    std::vector<Row> have_, want_;
};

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
    // The adjusted real time of a benchmark; 0 when it did not run.
    double Time(const std::string& name) const {
        auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    }
};

}  // namespace bench
