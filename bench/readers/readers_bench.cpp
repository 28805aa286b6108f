// The text readers that must stay linear: a material with many named values,
// a sprite library with many categories and labels, and tilemap cell text
// (cells spread one per chunk, packed, and many tile references). Each load runs in a child process
// so that its peak memory is its own; prints the time, the peak memory and
// their ratio to the text's size, for texts of 0.25 to 2 MB.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/log/log.h"
#include "render/materials/material.h"
#include "sprites/sprites.h"
#include "tilemap/tilemap.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

struct Context {
    App app{};
    std::string root;
    Context() {
        root = (fs::temp_directory_path() / ("kst_bench_readers_" + std::to_string(getpid()))).string();
        fs::create_directories(root + "/Assets/Bench");
        World_Init(&app);
        Asset_Init(&app, root.c_str(), nullptr);
    }
    ~Context() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void Write(const std::string& asset, const std::string& text) {
        std::ofstream(root + "/" + asset, std::ios::binary | std::ios::trunc) << text;
    }
};

Context& TheContext() {
    static Context context;
    return context;
}

// Float values under distinct names.
std::string MaterialText(size_t bytes) {
    std::string text = "KST_MATERIAL 2\n";
    char line[96];
    for (int i = 0; text.size() < bytes; i++) {
        snprintf(line, sizeof line, "float \"_Value%07d\" %d.5\n", i, i % 1000);
        text += line;
    }
    return text;
}

// Half the bytes as categories of one label, half as labels of one category.
std::string LibraryText(size_t bytes) {
    std::string text = "KST_SPRITE_LIBRARY 1\n";
    char line[96];
    for (int i = 0; text.size() < bytes / 2; i++) {
        snprintf(line, sizeof line, "category \"c%07d\"\n  label \"only\" none\n", i);
        text += line;
    }
    text += "category \"many\"\n";
    for (int i = 0; text.size() < bytes; i++) {
        snprintf(line, sizeof line, "  label \"l%07d\" none\n", i);
        text += line;
    }
    return text;
}

// Tile references, each a different file (missing: each one still takes a row).
std::string TileListText(size_t bytes) {
    std::string tiles;
    char line[96];
    int count = 0;
    for (; tiles.size() + 80 < bytes; count++) {
        snprintf(line, sizeof line, " \"Assets/Bench/t%07d.tile\"", count);
        tiles += line;
    }
    return "tilemap_cells 1 0 0 0 1 1 1 tiles " + std::to_string(count) + tiles + " matrices 0 cells 0";
}

// One cell per record; `spread` puts each in a chunk of its own.
std::string CellText(size_t bytes, bool spread) {
    std::string records;
    char line[96];
    int count = 0;
    for (int i = 0; records.size() + 120 < bytes; i++, count++) {
        int x = spread ? (i % 1000) * 16 : i % 1000, y = spread ? (i / 1000) * 16 : i / 1000;
        snprintf(line, sizeof line, " %d %d 0 1 1 1 1 1 0 0", x, y);
        records += line;
    }
    return "tilemap_cells 1 0 0 0 1 1 1 tiles 1 \"Assets/Bench/cell.tile\" matrices 0 cells " +
           std::to_string(count) + records;
}

long StatusKb(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (!strncmp(line, field, n)) value = atol(line + n);
    fclose(f);
    return value;
}

struct Measured {
    double seconds;
    double peak_bytes;  // above the resident size before the load
};

// Runs `load` in a child: its time, and the peak resident size it added.
template <typename F>
Measured InChild(F&& load) {
    int pipe_fds[2];
    Measured m{0, 0};
    if (pipe(pipe_fds) != 0) return m;
    pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        // Free heap pages inherited from the parent would hide what the load
        // takes: hand them back first, so that every page it uses is counted.
        malloc_trim(0);
        FILE* reset = fopen("/proc/self/clear_refs", "w");  // "5" resets the peak to the current size
        if (reset) fputs("5", reset), fclose(reset);
        long before = StatusKb("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        load();
        Measured out;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.peak_bytes = double(StatusKb("VmHWM:") - before) * 1024.0;
        ssize_t written = write(pipe_fds[1], &out, sizeof out);
        _exit(written == sizeof out ? 0 : 1);
    }
    close(pipe_fds[1]);
    if (child > 0) {
        if (read(pipe_fds[0], &m, sizeof m) != sizeof m) m = Measured{0, 0};
        waitpid(child, nullptr, 0);
    }
    close(pipe_fds[0]);
    return m;
}

enum Kind { MATERIAL, LIBRARY, CELLS_SPREAD, CELLS_PACKED, CELLS_TILES };

void Load(benchmark::State& state, Kind kind) {
    Context& c = TheContext();
    size_t bytes = size_t(state.range(0)) * 1024;
    std::string text, asset;
    if (kind == MATERIAL) {
        text = MaterialText(bytes);
        asset = "Assets/Bench/values" + std::to_string(bytes) + ".mat";
    } else if (kind == LIBRARY) {
        text = LibraryText(bytes);
        asset = "Assets/Bench/library" + std::to_string(bytes) + ".spritelib";
    } else if (kind == CELLS_TILES) {
        text = TileListText(bytes);
    } else {
        text = CellText(bytes, kind == CELLS_SPREAD);
    }
    if (!asset.empty()) c.Write(asset, text);
    Measured worst{0, 0};
    for (auto _ : state) {
        Measured m = InChild([&] {
            if (kind == MATERIAL) {
                benchmark::DoNotOptimize(Material_Load(&c.app, asset.c_str()));
            } else if (kind == LIBRARY) {
                benchmark::DoNotOptimize(SpriteLibraryAsset_Load(&c.app, asset.c_str()));
            } else {
                uint32_t handle = 0;
                benchmark::DoNotOptimize(Tilemap_CellsFromText(&c.app, &handle, text.c_str()));
            }
        });
        state.SetIterationTime(m.seconds);
        if (m.peak_bytes > worst.peak_bytes) worst.peak_bytes = m.peak_bytes;
    }
    state.counters["text_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MB"] = worst.peak_bytes / 1e6;
    state.counters["peak/text"] = worst.peak_bytes / double(text.size());
}

}  // namespace

int main(int argc, char** argv) {
    KST_SetLogHandler([](void*, int, const char*) { return 1; }, nullptr);  // the tile file is missing on purpose
    const struct {
        const char* name;
        Kind kind;
    } readers[] = {{"material", MATERIAL}, {"sprite_library", LIBRARY},
                   {"tilemap_cells/spread", CELLS_SPREAD}, {"tilemap_cells/packed", CELLS_PACKED},
                   {"tilemap_cells/tiles", CELLS_TILES}};
    for (const auto& r : readers)
        for (int kb : {256, 512, 1024, 2048})
            benchmark::RegisterBenchmark(r.name, Load, r.kind)
                ->Arg(kb)
                ->UseManualTime()
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
