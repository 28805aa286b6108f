// Pack read throughput (read, unscramble, inflate, check) for stored and
// deflated entries, against reading the same bytes as loose files.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "core/file/file.h"
#include "core/pack/datapack.h"
#include "core/pack/pack_writer.h"

namespace fs = std::filesystem;

namespace {

// Each entry is 1 MiB; ReadEntry fails a run whose read returns any other length.
const size_t kEntryBytes = 1 << 20;

// A temporary folder named with the process id, holding the same two 1 MiB entries twice: once as
// loose files and once inside the single file data.kstpak.
struct Fixture {
    fs::path root;
    fs::path packed;  // folder with data.kstpak
    fs::path loose;   // the same files loose
    Fixture() {
        root = fs::temp_directory_path() / ("kst_pack_bench_" + std::to_string(getpid()));
        packed = root / "Packed_Data";
        loose = root / "Loose_Data";
        fs::create_directories(packed);
        fs::create_directories(loose);
        std::mt19937 rng(9);
        std::string noise(kEntryBytes, '\0');
        for (char& c : noise) c = (char)rng();  // does not compress: stored
        std::string text;
        while (text.size() < kEntryBytes) {
            // Lines are appended until the text reaches 1 MiB; the resize below then cuts the last
            // line short at that size.
            text += "sprite \"Assets/Sprites/kart_" + std::to_string(rng() % 500) + ".png\" " +
                    std::to_string(rng() % 1000) + " " + std::to_string(rng() % 1000) + "\n";
        }
        text.resize(kEntryBytes);  // compresses well: deflated
        std::vector<PackSourceFile> files = {{"stored.bin", noise}, {"deflated.txt", text}};
        for (const PackSourceFile& f : files) std::ofstream(loose / f.name, std::ios::binary) << f.content;
        std::string image;
        PackWriter_Build(files.data(), files.size(), 42, &image, nullptr, 0);
        std::ofstream(packed / "data.kstpak", std::ios::binary) << image;
    }
    // The pack is unmounted before its folder is deleted.
    ~Fixture() {
        KST_UnmountDataPack();
        fs::remove_all(root);
    }
};

// A function-local static, so the files are written on the first benchmark run and not at
// registration, and are removed when the program exits.
Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

// Unmounts first, so a loose read never goes through a pack left mounted. Mounting must return 1.
// The packed folder holds only data.kstpak, so a path under it can be answered only by the mounted
// pack.
void ReadEntry(benchmark::State& state, const char* name, bool from_pack) {
    Fixture& f = Data();
    KST_UnmountDataPack();
    if (from_pack && KST_MountDataPack(f.packed.c_str(), nullptr, 0) != 1) {
        state.SkipWithError("mount failed");
        return;
    }
    std::string path = ((from_pack ? f.packed : f.loose) / name).string();
    for (auto _ : state) {
        uint64_t length = 0;
        void* bytes = KST_LoadFile(path.c_str(), &length);
        // SkipWithError marks the run as failed but does not leave the loop, so the result is
        // still passed to KST_FreeFile.
        if (!bytes || length != kEntryBytes) state.SkipWithError("read failed");
        KST_FreeFile(bytes);
    }
    // Counts 1 MiB for each iteration, so the report shows read throughput.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kEntryBytes);
    KST_UnmountDataPack();
}

}  // namespace

// Names are "pack/" or "loose/" plus the entry name, the same keys the ratio loop looks up.
int main(int argc, char** argv) {
    for (const char* name : {"stored.bin", "deflated.txt"}) {
        benchmark::RegisterBenchmark((std::string("pack/") + name).c_str(), ReadEntry, name, true)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("loose/") + name).c_str(), ReadEntry, name, false)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("\nTime ratio (pack / loose file of the same bytes):\n");
    for (const char* name : {"stored.bin", "deflated.txt"}) {
        auto pack = reporter.times.find(std::string("pack/") + name);
        auto loose = reporter.times.find(std::string("loose/") + name);
        if (pack != reporter.times.end() && loose != reporter.times.end()) {
            // A ratio above 1 means reading through the pack took longer than reading the loose
            // file.
            printf("  %-13s %.2f\n", name, pack->second / loose->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
