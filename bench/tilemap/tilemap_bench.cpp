// Reading and writing the cell text of a 256 x 256 map with 8 tiles and 4
// matrices, against a plain strtol/strtod pass over the same text: the
// parsing floor no reader of this text can beat. Prints ours/floor.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/bench_support.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "tilemap/tilemap.h"

namespace {

namespace fs = std::filesystem;

// Shared setup: an asset database in a temporary folder, the generated cell text, and the store id
// that Tilemap_CellsFromText fills and later reads overwrite.
struct Engine {
    App app{};
    std::string folder;
    std::string text;
    uint32_t store = 0;
};

// Builds the text in the order that Floor walks it: header, 8 quoted tile paths, 4 matrices of 16
// numbers, then 65,536 cell records of 10 values each.
std::string MapText() {
    std::string text = "tilemap_cells 1 0 0 0 256 256 1 tiles 8";
    for (int t = 0; t < 8; t++) text += " \"Assets/Tiles/t" + std::to_string(t) + ".tile\"";
    text += " matrices 4";
    const char* matrices[4] = {
        " 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1", " -1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
        " 1 0 0 0 0 -1 0 0 0 0 1 0 0 0 0 1", " 0.5 0 0 0 0 0.5 0 0 0 0 1 0 0.25 0.25 0 1"};
    for (const char* m : matrices) text += m;
    text += " cells 65536";
    const char* colors[3] = {" 1 1 1 1", " 0.5 0.75 1 1", " 1 1 1 0.25"};
    char record[96];
    // Example: x = 1, y = 2 gives k = 33 and the record " 1 2 0 2 1 1 1 1 3 1". The tile value is
    // 33 % 8 + 1 = 2, the colour is entry 0, and the last two values are 33 % 5 = 3 and 33 % 4 =
    // 1.
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            int k = x * 7 + y * 13;
            snprintf(record, sizeof record, " %d %d 0 %d", x, y, k % 8 + 1);
            text += record;
            text += colors[k % 3];
            snprintf(record, sizeof record, " %d %d", k % 5, k % 4);
            text += record;
        }
    }
    return text;
}

// Built once on first use and never deleted. Instead, main shuts the subsystems down and removes
// the folder after the runs.
Engine& Shared() {
    static Engine* engine = [] {
        Engine* e = new Engine;
        e->folder = (fs::temp_directory_path() / ("kst_bench_tilemap_" + std::to_string(getpid()))).string();
        fs::create_directories(e->folder + "/Assets/Tiles");
        for (int t = 0; t < 8; t++)
            std::ofstream(e->folder + "/Assets/Tiles/t" + std::to_string(t) + ".tile") << "KST_TILE 1\nflags 1\n";
        if (!Asset_Init(&e->app, e->folder.c_str(), nullptr)) abort();
        e->text = MapText();
        // Parses once during setup, so a text the reader rejects stops the program before any
        // timing.
        if (!Tilemap_CellsFromText(&e->app, &e->store, e->text.c_str())) abort();
        return e;
    }();
    return *engine;
}

// Each call parses the whole text again into the same store.
void Read(Engine& e) {
    if (!Tilemap_CellsFromText(&e.app, &e.store, e.text.c_str())) abort();
}

// Tilemap_CellsToText returns a malloc'd string that this function must free. The length is
// returned so the work has a value that DoNotOptimize can keep.
size_t Write(Engine& e) {
    char* text = Tilemap_CellsToText(&e.app, &e.store);
    if (!text) abort();
    size_t n = strlen(text);
    free(text);
    return n;
}

// Every number of the text converted once, quoted references skipped: the
// least any reader must do.
double Floor(const std::string& text) {
    const char* p = text.c_str();
    double sum = 0;
    // Spaces are the only separators the text uses, so skip only steps over ' '.
    auto skip = [&p] { while (*p == ' ') p++; };
    auto word = [&p, &skip] { skip(); while (*p && *p != ' ') p++; };
    // strtol and strtod leave end just past the number. The sum keeps every converted value live.
    auto integer = [&p, &skip, &sum] { skip(); char* end; sum += double(strtol(p, &end, 10)); p = end; };
    auto number = [&p, &skip, &sum] { skip(); char* end; sum += strtod(p, &end); p = end; };
    // Mirrors MapText: the word "tilemap_cells", its 7 integers, the word "tiles" and its count.
    word();
    for (int i = 0; i < 7; i++) integer();
    word();
    integer();
    for (int t = 0; t < 8; t++) {
        skip();
        // p is at an opening quote, so the search from p + 1 finds the closing quote, and +1 steps
        // past it.
        p = strchr(p + 1, '"') + 1;
    }
    word();
    integer();
    // 4 matrices × 16 numbers.
    for (int i = 0; i < 64; i++) number();
    word();
    integer();
    // Each record: x, y, 0 and the tile as integers, 4 colour numbers, then 2 integers.
    for (int c = 0; c < 65536; c++) {
        for (int i = 0; i < 4; i++) integer();
        for (int i = 0; i < 4; i++) number();
        integer();
        integer();
    }
    return sum;
}

void BM_ReadCellText(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) Read(e);
    // The write benchmark below also reports the input text size, so both byte rates use the same
    // count.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.text.size()));
}
BENCHMARK(BM_ReadCellText)->Unit(benchmark::kMillisecond);

void BM_WriteCellText(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Write(e));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.text.size()));
}
BENCHMARK(BM_WriteCellText)->Unit(benchmark::kMillisecond);

void BM_ParseFloor(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Floor(e.text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.text.size()));
}
BENCHMARK(BM_ParseFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Engine& e = Shared();
    // BestOf returns seconds, which are printed as milliseconds.
    double read = bench::BestOf(10, [&] { Read(e); });
    double write = bench::BestOf(10, [&] { benchmark::DoNotOptimize(Write(e)); });
    double floor = bench::BestOf(10, [&] { benchmark::DoNotOptimize(Floor(e.text)); });
    printf("256 x 256 cell text (%zu bytes): read %.2f ms, write %.2f ms, strtol/strtod floor %.2f ms\n",
           e.text.size(), read * 1e3, write * 1e3, floor * 1e3);
    // Example: read 6 ms against a 3 ms floor prints 2.00x.
    printf("ours/floor: read %.2fx, write %.2fx (goal: within 2x)\n", read / floor, write / floor);
    // Tilemaps are shut down before the asset database.
    Tilemap_Shutdown(&e.app);
    Asset_Shutdown(&e.app);
    // The error_code overload reports a failed removal instead of throwing at exit.
    std::error_code ignored;
    fs::remove_all(e.folder, ignored);
    benchmark::Shutdown();
    return 0;
}
