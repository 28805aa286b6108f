// Atlas page packing: 1,000 and 4,000 sprites of random sizes (8 to 128
// pixels, padding 4, pages of at most 4096) through the atlas packer against
// stb_rect_pack filling pages of the same size. Prints time, page count and
// page area (each page trimmed to the powers of two its contents need, as the
// atlas does) side by side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include "bench/common/bench_support.h"
#include "sprites/atlas/atlas_packer.h"

namespace {

// The padding is added to both sides of every rectangle, so the sides run from 12 to 132.
constexpr int kPadding = 4;
constexpr int kMaxSize = 4096;

struct Rect {
    int width, height;
};

std::vector<Rect> RandomRects(int count) {
    // Seeded from the count, so each size draws a fixed set that the benchmark and main's table
    // share.
    std::mt19937 random(1234u + unsigned(count));
    std::uniform_int_distribution<int> side(8, 128);
    std::vector<Rect> rects(static_cast<size_t>(count));
    // A braced initializer evaluates in order, so the width is always drawn before the height.
    for (Rect& r : rects) r = Rect{side(random) + kPadding, side(random) + kPadding};
    return rects;
}

int PowerOfTwo(int extent) {
    // The smallest trimmed side is 32: 20 becomes 32, 100 becomes 128 and 4096 stays 4096.
    int side = 32;
    while (side < extent) side *= 2;
    return side;
}

struct Result {
    int pages = 0;
    double area = 0;  // sum of the trimmed page areas
    int placed = 0;
};

// Page extents to trimmed areas.
double TrimmedArea(const std::vector<int>& extent_x, const std::vector<int>& extent_y) {
    double area = 0;
    // A page reaching 3000 × 700 counts as 4096 × 1024.
    for (size_t p = 0; p < extent_x.size(); p++) area += double(PowerOfTwo(extent_x[p])) * PowerOfTwo(extent_y[p]);
    return area;
}

// The atlas packer, with the atlas's own order: longer side, height, width descending.
Result PackAtlas(const std::vector<Rect>& rects) {
    std::vector<int> order(rects.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const Rect &ra = rects[size_t(a)], &rb = rects[size_t(b)];
        int la = std::max(ra.width, ra.height), lb = std::max(rb.width, rb.height);
        if (la != lb) return la > lb;
        if (ra.height != rb.height) return ra.height > rb.height;
        if (ra.width != rb.width) return ra.width > rb.width;
        // The index tie-break makes the order the same on every run, even between rectangles of
        // equal size.
        return a < b;
    });
    std::vector<AtlasPackBox> boxes(rects.size());
    for (size_t i = 0; i < boxes.size(); i++) {
        const Rect& r = rects[size_t(order[i])];
        boxes[i] = AtlasPackBox{r.width, r.height, 0, -1, 0, 0};
    }
    std::vector<int32_t> groups(boxes.size());
    Result result;
    result.pages = AtlasPacker_Place(boxes.data(), int32_t(boxes.size()), kMaxSize, groups.data());
    // max with 0 keeps a negative page count from sizing the extent vectors.
    std::vector<int> ex(size_t(std::max(result.pages, 0)), 0), ey(ex.size(), 0);
    for (const AtlasPackBox& b : boxes) {
        // Boxes with a negative page were not placed; they are neither counted nor measured.
        if (b.page < 0) continue;
        result.placed++;
        // A page's extent is the farthest right and bottom edge among its boxes.
        ex[size_t(b.page)] = std::max(ex[size_t(b.page)], b.x + b.width);
        ey[size_t(b.page)] = std::max(ey[size_t(b.page)], b.y + b.height);
    }
    result.area = TrimmedArea(ex, ey);
    return result;
}

// stb_rect_pack: fill one page, move what did not fit to the next.
Result PackStb(const std::vector<Rect>& rects) {
    std::vector<stbrp_rect> left(rects.size());
    for (size_t i = 0; i < rects.size(); i++) left[i] = stbrp_rect{int(i), rects[i].width, rects[i].height, 0, 0, 0};
    std::vector<stbrp_node> nodes(kMaxSize);
    std::vector<int> ex, ey;
    Result result;
    while (!left.empty()) {
        stbrp_context context;
        // Every page starts a fresh context over the same node buffer, so stb packs each page on
        // its own.
        stbrp_init_target(&context, kMaxSize, kMaxSize, nodes.data(), int(nodes.size()));
        stbrp_pack_rects(&context, left.data(), int(left.size()));
        std::vector<stbrp_rect> next;
        int x = 0, y = 0;
        for (const stbrp_rect& r : left) {
            if (!r.was_packed) {
                next.push_back(r);
                continue;
            }
            result.placed++;
            x = std::max(x, r.x + r.w);
            y = std::max(y, r.y + r.h);
        }
        // If a page placed nothing, the loop stops rather than spinning; the rest stay out of
        // placed and pages.
        if (next.size() == left.size()) break;
        ex.push_back(x);
        ey.push_back(y);
        // After the swap, left holds only what this page could not take.
        left.swap(next);
    }
    result.pages = int(ex.size());
    result.area = TrimmedArea(ex, ey);
    return result;
}

void BM_AtlasPacker(benchmark::State& state) {
    std::vector<Rect> rects = RandomRects(int(state.range(0)));
    // The timing includes the sort and the buffers that PackAtlas makes, just as PackStb's timing
    // includes its own.
    for (auto _ : state) benchmark::DoNotOptimize(PackAtlas(rects));
}
BENCHMARK(BM_AtlasPacker)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_StbRectPack(benchmark::State& state) {
    std::vector<Rect> rects = RandomRects(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(PackStb(rects));
}
BENCHMARK(BM_StbRectPack)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printf("\nsprites  atlas pages/area/placed  stb pages/area/placed   time ratio  area ratio  (goal: time <= 5x, area <= 1x)\n");
    for (int count : {1000, 4000}) {
        std::vector<Rect> rects = RandomRects(count);
        // Packed again outside timing to get the pages, area and placed counts. Without
        // UseRealTime the run name has no suffix, for example "BM_AtlasPacker/1000".
        Result ours = PackAtlas(rects), peer = PackStb(rects);
        std::string suffix = "/" + std::to_string(count);
        double t_ours = reporter.times["BM_AtlasPacker" + suffix], t_peer = reporter.times["BM_StbRectPack" + suffix];
        // Each ratio prints 0.00 when its divisor is missing or zero. Below 1 means the atlas
        // packer took less time or less area.
        printf("%7d  %5d %10.0f %6d       %5d %10.0f %6d   %9.2fx  %9.3fx\n", count, ours.pages, ours.area,
               ours.placed, peer.pages, peer.area, peer.placed, t_peer > 0 ? t_ours / t_peer : 0.0,
               peer.area > 0 ? ours.area / peer.area : 0.0);
    }
    return 0;
}
