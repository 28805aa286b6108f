// Asset loading: 200 small PNGs with their ".meta" files through the asset
// database against decoding the same files directly, and a 2048 x 2048
// four-layer PSD imported as a mosaic against decoding a PNG of that size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "assets/meta/meta.h"
#include "assets/psd/psd.h"
#include "bench/common/bench_support.h"
#include "core/app.h"
#include "core/file/file.h"
#include "tests/assets/asset_test_support.h"

namespace {

// Number of icons written, loaded and reported as items processed.
constexpr int kPngCount = 200;

// A width x height RGBA PNG whose colours depend on `seed`.
std::string Png(int width, int height, int seed) {
    // The channel values wrap through uint8_t. For x = 3, y = 2 and seed 10 the pixel is R 34, G
    // 16, B 30, A 252.
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            rgba.push_back(uint8_t(x * 8 + seed)), rgba.push_back(uint8_t(y * 8)), rgba.push_back(uint8_t(seed * 3));
            rgba.push_back(uint8_t(255 - x));
        }
    }
    return asset_test::EncodePng(width, height, rgba);
}

// root is the temporary project. pngs holds paths relative to it, and psd and big_png are set
// together only when the convert command succeeds.
struct Data {
    std::string root;
    std::vector<std::string> pngs;  // asset paths
    std::string psd, big_png;       // full paths, empty without ImageMagick
};

Data& Shared() {
    static Data data = [] {
        Data d;
        d.root = "/tmp/kst_bench_assets";
        // Cleared first so files from an earlier run do not add to the 200.
        std::filesystem::remove_all(d.root);
        std::filesystem::create_directories(d.root + "/Assets/Icons");
        for (int i = 0; i < kPngCount; i++) {
            std::string path = "Assets/Icons/icon" + std::to_string(i) + ".png";
            asset_test::WriteFile(d.root + "/" + path, Png(32, 32, i));
            Meta meta;
            Meta_Default(&meta);
            Meta_NewGuid(meta.guid);
            int64_t length = 0;
            char* text = Meta_Format(&meta, &length);
            asset_test::WriteFile(d.root + "/" + path + ".meta", std::string(text, size_t(length)));
            free(text);
            d.pngs.push_back(path);
        }
        std::string psd = d.root + "/big.psd", png = d.root + "/big.png";
        // Makes a 2048 x 2048 PSD with four labelled layers at different offsets, then a 2048 x
        // 2048 gradient PNG. The && runs the second only if the first succeeds, and stderr is
        // discarded.
        std::string command =
            "convert -size 2048x2048 xc:'rgba(0,0,0,0)' "
            "\\( -size 2048x2048 gradient:red-blue -set label A \\) "
            "\\( -size 1024x2048 gradient:'rgba(0,255,0,0.5)'-yellow -set label B -repage +512+0 \\) "
            "\\( -size 2048x1024 gradient:white-black -set label C -repage +0+512 \\) "
            "\\( -size 700x700 xc:'rgba(255,0,255,0.8)' -set label D -repage +100+100 \\) "
            "-depth 8 '" + psd + "' 2>/dev/null && convert -size 2048x2048 gradient:red-blue -depth 8 '" + png +
            "' 2>/dev/null";
        // system returns 0 only when both files were made. Otherwise both paths stay empty and
        // every PSD timing is skipped.
        if (system(command.c_str()) == 0) d.psd = psd, d.big_png = png;
        return d;
    }();
    return data;
}

void LoadThroughDatabase(Data& d) {
    // A fresh App on each call, so each iteration pays for database init and shutdown along with
    // the 200 loads, and nothing carries over between iterations.
    App app{};
    Asset_Init(&app, d.root.c_str(), nullptr);
    for (const std::string& path : d.pngs) benchmark::DoNotOptimize(Texture_Load(&app, path.c_str()));
    Asset_Shutdown(&app);
}

void DecodeDirectly(Data& d) {
    for (const std::string& path : d.pngs) {
        std::string full = d.root + "/" + path;
        uint64_t length = 0;
        // Each file is read, decoded and freed in turn, so only one file's bytes and pixels are
        // held at a time.
        void* bytes = KST_LoadFile(full.c_str(), &length);
        int w = 0, h = 0;
        uint8_t* pixels = Asset_DecodeRGBA(bytes, int64_t(length), &w, &h);
        benchmark::DoNotOptimize(pixels);
        Asset_FreePixels(pixels);
        KST_FreeFile(bytes);
    }
}

void ImportPsd(Data& d, int mosaic) {
    uint64_t length = 0;
    void* bytes = KST_LoadFile(d.psd.c_str(), &length);
    PsdDocument document;
    char message[160];
    // On a failed read only the file buffer is freed. The document and import are freed only after
    // a successful read.
    if (Psd_Read(bytes, int64_t(length), &document, message, sizeof message)) {
        PsdImport result;
        // mosaic is 1 for the mosaic import and 0 for the flattened one.
        Psd_Import(&document, mosaic, 0, 4, &result);
        benchmark::DoNotOptimize(result.pixels);
        Psd_FreeImport(&result);
        Psd_Free(&document);
    }
    KST_FreeFile(bytes);
}

void DecodeBigPng(Data& d) {
    uint64_t length = 0;
    // big_png is used only when psd is set, since both are assigned together.
    void* bytes = KST_LoadFile(d.big_png.c_str(), &length);
    int w = 0, h = 0;
    uint8_t* pixels = Asset_DecodeRGBA(bytes, int64_t(length), &w, &h);
    benchmark::DoNotOptimize(pixels);
    Asset_FreePixels(pixels);
    KST_FreeFile(bytes);
}

void BM_Load200PngsWithMeta(benchmark::State& state) {
    Data& d = Shared();
    for (auto _ : state) LoadThroughDatabase(d);
    // Reports throughput per PNG instead of per batch.
    state.SetItemsProcessed(state.iterations() * kPngCount);
}
BENCHMARK(BM_Load200PngsWithMeta)->Unit(benchmark::kMillisecond);

void BM_Decode200Pngs(benchmark::State& state) {
    Data& d = Shared();
    for (auto _ : state) DecodeDirectly(d);
    state.SetItemsProcessed(state.iterations() * kPngCount);
}
BENCHMARK(BM_Decode200Pngs)->Unit(benchmark::kMillisecond);

void BM_ImportPsd2048FourLayers(benchmark::State& state) {
    Data& d = Shared();
    if (d.psd.empty()) {
        // Without the generated files the benchmark reports an error instead of timing.
        state.SkipWithError("ImageMagick is not installed");
        return;
    }
    for (auto _ : state) ImportPsd(d, 1);
}
BENCHMARK(BM_ImportPsd2048FourLayers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Runs with the default reporter. The comparisons below come from separate BestOf timings, in
    // seconds.
    benchmark::RunSpecifiedBenchmarks();
    Data& d = Shared();
    double database = bench::BestOf(5, [&] { LoadThroughDatabase(d); });
    double direct = bench::BestOf(5, [&] { DecodeDirectly(d); });
    printf("200 PNGs with .meta: database %.2f ms, plain decode %.2f ms, database/decode %.2fx\n", database * 1e3,
           direct * 1e3, database / direct);
    if (!d.psd.empty()) {
        // Mosaic import, flattened import and plain PNG decode are each timed best of three.
        double mosaic = bench::BestOf(3, [&] { ImportPsd(d, 1); });
        double flat = bench::BestOf(3, [&] { ImportPsd(d, 0); });
        double png = bench::BestOf(3, [&] { DecodeBigPng(d); });
        printf("2048x2048 four-layer PSD: mosaic import %.1f ms, flattened %.1f ms, 2048x2048 PNG decode %.1f ms, "
               "mosaic/png %.2fx, flattened/png %.2fx\n",
               mosaic * 1e3, flat * 1e3, png * 1e3, mosaic / png, flat / png);
    }
    // Removes the temporary project and generated files before the benchmark library shuts down.
    std::filesystem::remove_all(d.root);
    benchmark::Shutdown();
    return 0;
}
