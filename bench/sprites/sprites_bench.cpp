// Tracing, simplifying and decomposing alpha masks into convex pieces, side
// by side with Chipmunk2D's marching squares, polyline simplification and
// convex decomposition on the same masks and the same tolerance; then the
// convex decomposition alone on 16- and 64-point outlines.

#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
// These two headers of the library declare C functions without a C++ guard.
extern "C" {
#include <chipmunk/cpMarch.h>
#include <chipmunk/cpPolyline.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "sprites/convex/convex_decompose.h"
#include "sprites/outline/outline.h"

namespace {

// Rows from the top, one byte per pixel (0 clear, 255 solid).
struct Mask {
    const char* name;
    int32_t width, height;
    // Used in two ways: passed to the tracer as its raw float bits, and used by Tolerance, where a
    // higher value gives a smaller tolerance.
    float detail;
    std::vector<uint8_t> alpha;
};

// Wobbly round blobs: radius varies with the angle, so outlines have curves,
// dents and long straight-ish runs.
void AddBlob(Mask& m, double cx, double cy, double r, double p1, double p2) {
    // The radius limit below never exceeds 1.4r (1 + 0.25 + 0.15), so a box of 1.5r around the
    // centre holds the whole blob. The box is clamped to the mask edges.
    int x0 = std::max(0, int(cx - r * 1.5)), x1 = std::min(m.width - 1, int(cx + r * 1.5));
    int y0 = std::max(0, int(cy - r * 1.5)), y1 = std::min(m.height - 1, int(cy + r * 1.5));
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            // Distances are measured from pixel centres.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double a = std::atan2(dy, dx);
            double limit = r * (1 + 0.25 * std::sin(3 * a + p1) + 0.15 * std::sin(5 * a + p2));
            // Pixels are only ever set to 255, so overlapping blobs merge into one solid area.
            if (dx * dx + dy * dy < limit * limit) m.alpha[size_t(y) * m.width + x] = 255;
        }
}

std::vector<Mask>& Masks() {
    // The fixed seed 7 gives the same masks on every run.
    static std::vector<Mask> masks = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> unit(0, 1);
        // An 8 by 8 grid of 256-pixel cells, giving 64 blobs. Each centre is moved up to 20 pixels
        // from its cell centre, with a radius between 55 and 95.
        Mask sheet{"blobs 2048x2048", 2048, 2048, 0.95f, std::vector<uint8_t>(size_t(2048) * 2048, 0)};
        for (int gy = 0; gy < 8; gy++)
            for (int gx = 0; gx < 8; gx++)
                AddBlob(sheet, gx * 256 + 128 + (unit(rng) - 0.5) * 40, gy * 256 + 128 + (unit(rng) - 0.5) * 40,
                        55 + unit(rng) * 40, unit(rng) * 6.28, unit(rng) * 6.28);
        Mask sprite{"sprite 512x512", 512, 512, 0.75f, std::vector<uint8_t>(size_t(512) * 512, 0)};
        AddBlob(sprite, 256, 280, 150, 0.3, 1.7);
        AddBlob(sprite, 150, 110, 60, 2.0, 0.4);
        AddBlob(sprite, 370, 100, 55, 1.1, 2.9);
        return std::vector<Mask>{sheet, sprite};
    }();
    return masks;
}

// The tracer's simplification tolerance for a mask, in pixels; Chipmunk gets the same.
double Tolerance(const Mask& m) {
    // For 2048x2048: spread 101.9, so (1 − 0.95) × 101.9 + 0.5 ≈ 5.60 px. For 512x512: spread
    // 25.1, giving ≈ 6.78 px. Masks of 10 pixels or less on their longer side get 0.5.
    float spread = float(std::max(m.width, m.height)) * 0.05f - 0.5f;
    return double((1.0f - m.detail) * std::max(spread, 0.0f) + 0.5f);
}

// ---- ours ----------------------------------------------------------------

struct Scratch {
    // Outline points as x, y float pairs, with all outlines stored back to back.
    std::vector<float> points;
    // Point count of each traced outline, in order.
    std::vector<int32_t> counts;
    std::vector<ConvexPiece> pieces;
};

int64_t TraceAndDecompose(const Mask& m, Scratch& s) {
    // Capacity in points, not floats: for 512x512 that is 513 × 513 × 2 + 8 = 526,346 points, so
    // the vector needs twice that many floats.
    size_t point_capacity = size_t(m.width + 1) * (m.height + 1) * 2 + 8;
    // The buffers only grow and are reused between iterations, so timed runs do not allocate once
    // the first call has sized them.
    if (s.points.size() < point_capacity * 2) {
        s.points.resize(point_capacity * 2);
        s.counts.resize(size_t(m.width) * m.height / 2 + 4);
    }
    uint32_t bits;
    // The tracer takes the detail as the bit pattern of the float, copied unchanged.
    memcpy(&bits, &m.detail, sizeof bits);
    int32_t outlines = 0;
    Sprite_GenerateOutlinesFromAlpha(m.alpha.data(), m.width, m.width, m.height, bits, s.points.data(),
                                     s.counts.data(), int32_t(point_capacity), int32_t(s.counts.size()), &outlines);
    int64_t pieces = 0, at = 0;
    // at counts the points already consumed, so outline i starts at float offset at × 2.
    for (int32_t i = 0; i < outlines; i++) {
        int32_t n = s.counts[size_t(i)];
        // Each outline is given room for as many pieces as it has points.
        if (s.pieces.size() < size_t(n)) s.pieces.resize(size_t(n));
        pieces += Polygon_ConvexDecompose(s.points.data() + at * 2, n, s.pieces.data(), n);
        at += n;
    }
    return pieces;
}

void Ours(benchmark::State& state, const Mask* m) {
    Scratch s;
    int64_t pieces = TraceAndDecompose(*m, s);  // sizes the caller's buffers outside the timing
    for (auto _ : state) benchmark::DoNotOptimize(pieces = TraceAndDecompose(*m, s));
    // Reports the piece count of the last run, so both pipelines' output sizes show beside their
    // times.
    state.counters["pieces"] = double(pieces);
}

// ---- Chipmunk2D ------------------------------------------------------------

// Density at integer sample positions, y up, zero outside the mask.
cpFloat Sample(cpVect p, void* data) {
    const Mask* m = static_cast<const Mask*>(data);
    // The mask has rows from the top but Chipmunk uses y up, so sample y = 0 reads the bottom row,
    // height − 1.
    long x = std::lround(p.x), y = std::lround(p.y);
    if (x < 0 || y < 0 || x >= m->width || y >= m->height) return 0;
    return m->alpha[size_t(m->height - 1 - y) * m->width + size_t(x)] ? 1.0 : 0.0;
}

// Shoelace sum over consecutive vertices, with no wrap-around term; this relies on closed lines
// repeating their first vertex at the end. For example, (0,0),(1,0),(1,1),(0,1),(0,0) gives +1.
double Area(const cpPolyline* line) {
    double sum = 0;
    for (int i = 0; i + 1 < line->count; i++)
        sum += line->verts[i].x * line->verts[i + 1].y - line->verts[i + 1].x * line->verts[i].y;
    return sum * 0.5;
}

// LearnOuterSign must set this before ChipmunkPipeline runs; while it is 0, every line fails the
// area test and is skipped.
int g_outer_sign = 0;  // the winding Chipmunk gives outer boundaries

int64_t ChipmunkPipeline(const Mask& m) {
    cpPolylineSet set;
    cpPolylineSetInit(&set);
    // One sample per pixel plus an empty border, so shapes touching the edge close.
    cpMarchHard(cpBBNew(-1, -1, m.width, m.height), static_cast<unsigned long>(m.width + 2), static_cast<unsigned long>(m.height + 2), 0.5,
                reinterpret_cast<cpMarchSegmentFunc>(cpPolylineSetCollectSegment), &set, Sample,
                const_cast<Mask*>(&m));
    double tolerance = Tolerance(m);
    int64_t pieces = 0;
    for (int i = 0; i < set.count; i++) {
        cpPolyline* line = set.lines[i];
        double area = Area(line);
        if (!cpPolylineIsClosed(line) || area * g_outer_sign <= 0) continue;  // holes are dropped, as ours does
        // Each kept line is simplified and then decomposed with the same tolerance as ours, and
        // both results are freed before the next line.
        cpPolyline* simple = cpPolylineSimplifyCurves(line, tolerance);
        cpPolylineSet* hulls = cpPolylineConvexDecomposition(simple, tolerance);
        pieces += hulls->count;
        cpPolylineSetFree(hulls, cpTrue);
        cpPolylineFree(simple);
    }
    cpPolylineSetDestroy(&set, cpTrue);
    return pieces;
}

void Chipmunk(benchmark::State& state, const Mask* m) {
    int64_t pieces = 0;
    for (auto _ : state) benchmark::DoNotOptimize(pieces = ChipmunkPipeline(*m));
    state.counters["pieces"] = double(pieces);
}

// Finds which winding Chipmunk gives a lone blob's outer boundary.
void LearnOuterSign() {
    // A single 64x64 probe holding one blob of radius 20, traced the same way as the benchmark
    // masks.
    Mask blob{"probe", 64, 64, 1.0f, std::vector<uint8_t>(64 * 64, 0)};
    AddBlob(blob, 32, 32, 20, 0, 0);
    cpPolylineSet set;
    cpPolylineSetInit(&set);
    cpMarchHard(cpBBNew(-1, -1, 64, 64), 66, 66, 0.5, reinterpret_cast<cpMarchSegmentFunc>(cpPolylineSetCollectSegment),
                &set, Sample, &blob);
    double largest = 0;
    // The line with the largest absolute area is taken as the outer boundary, and its sign becomes
    // the outer winding.
    for (int i = 0; i < set.count; i++)
        if (std::fabs(Area(set.lines[i])) > std::fabs(largest)) largest = Area(set.lines[i]);
    g_outer_sign = largest > 0 ? 1 : -1;
    cpPolylineSetDestroy(&set, cpTrue);
}

// ---- decomposition alone ---------------------------------------------------

// A counter-clockwise star: every other point pulled in, so half the corners are reflex.
std::vector<float> Star(int n) {
    std::vector<float> p;
    for (int i = 0; i < n; i++) {
        // For n = 16, points alternate between radius 100 and 60, 22.5 degrees apart, which gives
        // 8 reflex corners.
        double a = 2 * M_PI * i / n, r = i % 2 ? 60.0 : 100.0;
        p.push_back(float(r * std::cos(a)));
        p.push_back(float(r * std::sin(a)));
    }
    return p;
}

void OursDecompose(benchmark::State& state) {
    std::vector<float> star = Star(int(state.range(0)));
    // As many piece slots as the star has points.
    std::vector<ConvexPiece> pieces(star.size() / 2);
    int32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = Polygon_ConvexDecompose(star.data(), int32_t(star.size() / 2), pieces.data(),
                                                             int32_t(pieces.size())));
    state.counters["pieces"] = n;
}

void ChipmunkDecompose(benchmark::State& state) {
    std::vector<float> star = Star(int(state.range(0)));
    int n = int(star.size() / 2);
    // One allocation holds the header and n + 1 vertices. The last vertex repeats the first (i %
    // n), so the line is closed like marching output.
    cpPolyline* line = static_cast<cpPolyline*>(malloc(sizeof(cpPolyline) + sizeof(cpVect) * size_t(n + 1)));
    line->count = line->capacity = n + 1;
    for (int i = 0; i <= n; i++) line->verts[i] = cpv(star[size_t(i % n) * 2], star[size_t(i % n) * 2 + 1]);
    int pieces = 0;
    for (auto _ : state) {
        // Tolerance 0 asks for an exact decomposition; each result set is freed inside the loop.
        cpPolylineSet* hulls = cpPolylineConvexDecomposition(line, 0.0);
        pieces = hulls->count;
        cpPolylineSetFree(hulls, cpTrue);
    }
    free(line);
    state.counters["pieces"] = pieces;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before any benchmark so the Chipmunk pipeline knows which winding to keep.
    LearnOuterSign();
    for (Mask& m : Masks()) {
        // Each benchmark keeps a pointer into the static mask vector, which lives until exit.
        benchmark::RegisterBenchmark((std::string("ours/") + m.name).c_str(), Ours, &m)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("chipmunk/") + m.name).c_str(), Chipmunk, &m)
            ->Unit(benchmark::kMillisecond);
    }
    for (int n : {16, 64}) {
        // With Arg the names become "ours/decompose/16" and so on, which matches the lookup names
        // built below.
        benchmark::RegisterBenchmark("ours/decompose", OursDecompose)->Arg(n)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("chipmunk/decompose", ChipmunkDecompose)->Arg(n)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    // Stores each run's time by benchmark name so the pairs can be divided afterwards.
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nTime ratio (ours / Chipmunk2D; below 1.0 means ours is faster):\n");
    std::vector<std::string> names;
    for (const Mask& m : Masks()) {
        names.push_back(m.name);
        printf("  %-22s tolerance %.2f px\n", m.name, Tolerance(m));
    }
    names.push_back("decompose/16");
    names.push_back("decompose/64");
    for (const std::string& name : names) {
        auto ours = reporter.times.find("ours/" + name);
        auto peer = reporter.times.find("chipmunk/" + name);
        // Pairs with a missing side are skipped, for example when a benchmark filter ran only one
        // of them.
        if (ours == reporter.times.end() || peer == reporter.times.end()) continue;
        printf("  %-22s %.3f\n", name.c_str(), ours->second / peer->second);
    }
    benchmark::Shutdown();
    return 0;
}
