// Editing and building a 256 x 256 tilemap of a terrain rule tile and a plain
// tile. Prints three ratios:
// - building the map (65,536 Tilemap_SetTile calls, rule resolution, the
//   geometry of all 256 chunks) against a raw loop writing the same 65,536
//   SpriteInstance rows, the floor;
// - one Tilemap_SetTilesBlock of the whole map against 65,536 Tilemap_SetTile calls;
// - one edited cell and the rebuild the drawing side would make (the dirty
//   chunks only) against rebuilding every chunk (goal: a few percent at most).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "../common/bench_support.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "render/render_rows.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/geometry/chunk_geometry.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"

namespace {

namespace fs = std::filesystem;
// kCells is 65,536, the row count of the floor and the cell count every build writes.
constexpr int kSide = 256, kCells = kSide * kSide;

// Shared state: the two tiles, the target map of tiles, and the draw context that BuildChunk is
// given for every chunk.
struct Engine {
    App app{};
    std::string folder;
    int32_t terrain = 0, plain = 0;
    std::vector<int32_t> map;   // the tile of every cell, x fastest
    TilemapDrawContext context{};
};

// A rule tile with three rules of four neighbours each. Rule 0 needs this tile above, left, right
// and below. Rule 1 needs the (0, 1) neighbour empty. Rule 2 needs the (0, 1) and (-1, 0)
// neighbours empty. All three use the same sprite.
int32_t MakeTerrain(App* app, int32_t sprite) {
    // Centre, edges (turned) and corners (mirrored), as a terrain tile has them.
    const int32_t shapes[3][4][3] = {
        {{0, 1, TILE_STATE_THIS}, {-1, 0, TILE_STATE_THIS}, {1, 0, TILE_STATE_THIS}, {0, -1, TILE_STATE_THIS}},
        {{0, 1, TILE_STATE_EMPTY}, {-1, 0, TILE_STATE_THIS}, {1, 0, TILE_STATE_THIS}, {0, -1, TILE_STATE_THIS}},
        {{0, 1, TILE_STATE_EMPTY}, {-1, 0, TILE_STATE_EMPTY}, {1, 0, TILE_STATE_THIS}, {0, -1, TILE_STATE_THIS}},
    };
    const int32_t transforms[3] = {0, 1, 4};
    TileRule rules[3];
    for (int r = 0; r < 3; r++) {
        TileRule_Default(&rules[r]);
        // Only the first four neighbour and state slots are filled, and neighbor_count tells the
        // rule to use four.
        rules[r].neighbor_count = 4;
        for (int n = 0; n < 4; n++) {
            rules[r].neighbors[n] = {shapes[r][n][0], shapes[r][n][1], 0};
            rules[r].states[n] = uint8_t(shapes[r][n][2]);
        }
        rules[r].transform = transforms[r];
        rules[r].sprite_count = 1;
        rules[r].sprites[0] = sprite;
    }
    int32_t tile = Tile_Create(app);
    Tile_Get(app, tile)->kind = TILE_RULE;
    Tile_Get(app, tile)->sprite = sprite;
    // The rules are set before Tile_Changed is called.
    Tile_SetRules(app, tile, rules, 3);
    Tile_Changed(app, tile);
    return tile;
}

// Built once on first use and never deleted. main releases the edited map, shuts the subsystems
// down and removes the folder.
Engine& Shared() {
    static Engine* engine = [] {
        Engine* e = new Engine;
        e->folder = (fs::temp_directory_path() / ("kst_bench_tilemap_edit_" + std::to_string(getpid()))).string();
        fs::create_directories(e->folder + "/Assets");
        if (!Asset_Init(&e->app, e->folder.c_str(), nullptr)) abort();
        int32_t sprite = int32_t(Sprite_Square(&e->app));
        e->terrain = MakeTerrain(&e->app, sprite);
        e->plain = Tile_Create(&e->app);
        Tile_Get(&e->app, e->plain)->sprite = sprite;
        Tile_Changed(&e->app, e->plain);
        // Blobs of terrain in a plain field: plenty of edges and corners.
        e->map.resize(kCells);
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) e->map[size_t(y * kSide + x)] = ((x / 12 + y / 10) % 3) ? e->terrain : e->plain;
        // Identity world transform, white colour, tiles anchored at their centre, rate 1 and the
        // default grid.
        memcpy(e->context.world, kIdentity4, sizeof e->context.world);
        for (float& c : e->context.color) c = 1.0f;
        e->context.tile_anchor[0] = e->context.tile_anchor[1] = 0.5f;
        e->context.rate = 1.0f;
        e->context.grid = kDefaultGrid;
        return e;
    }();
    return *engine;
}

void BuildAll(Engine& e, CellStore* store, bool dirty_only) {
    // Rule tiles are resolved before any geometry is built, so BuildChunk sees the chosen sprites.
    // With dirty_only set, clean chunks are skipped.
    EnsureResolved(&e.app, store);
    for (int32_t c = 0; c < store->chunk_count; c++)
        if (!dirty_only || store->chunks[c]->dirty)
            BuildChunk(&e.app, store, store->chunks[c], &e.context, kIdentity4, 0.0);
}

// 65,536 single-cell calls, row by row with x fastest, the same order as map.
void SetEach(Engine& e, Tilemap* tilemap) {
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            const int32_t cell[3] = {x, y, 0};
            Tilemap_SetTile(&e.app, tilemap, cell, e.map[size_t(y * kSide + x)]);
        }
}

// One call covering the whole 256 × 256 × 1 block, with map in the same x-fastest order.
void SetBlock(Engine& e, Tilemap* tilemap) {
    const int32_t origin[3] = {0, 0, 0}, size[3] = {kSide, kSide, 1};
    Tilemap_SetTilesBlock(&e.app, tilemap, origin, size, e.map.data());
}

// A fresh tilemap built cell by cell, resolved and with all its geometry.
double BuildMap(Engine& e) {
    // A new tilemap on each call, so every build starts from empty cells.
    Tilemap tilemap;
    Tilemap_OnAdd(&e.app, &tilemap, 0);
    SetEach(e, &tilemap);
    // The store that holds this tilemap's cells and chunks, looked up from its cells id.
    CellStore* store = StoreAt(e.app.tilemaps, tilemap.cells);
    BuildAll(e, store, false);
    double quads = 0;
    // The quad total is returned so the build has a result that DoNotOptimize keeps.
    for (int32_t c = 0; c < store->chunk_count; c++) quads += store->chunks[c]->quad_count;
    // The cells are released before returning, so repeated calls do not pile up stores.
    Tilemap_ReleaseCells(&e.app, &tilemap);
    return quads;
}

// The floor: the same rows written by a plain loop.
double WriteRows(std::vector<SpriteInstance>& rows) {
    // The floor writes one row per cell with no rule resolution or chunking: an identity transform
    // translated to (x, y), full UVs and white.
    const float color[4] = {1, 1, 1, 1};
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            SpriteInstance& r = rows[size_t(y * kSide + x)];
            const float c0[4] = {1, 0, 0, float(x)}, c1[4] = {0, 1, 0, float(y)}, c2[4] = {0, 0, 1, 0};
            const float uv[4] = {0, 0, 1, 1};
            memcpy(r.c0, c0, sizeof c0);
            memcpy(r.c1, c1, sizeof c1);
            memcpy(r.c2, c2, sizeof c2);
            memcpy(r.uv, uv, sizeof uv);
            memcpy(r.color, color, sizeof color);
        }
    benchmark::DoNotOptimize(rows.data());
    return double(rows.size());
}

// The map that the edit and rebuild benchmarks share: the whole block set once and built in full.
struct EditedMap {
    Tilemap tilemap;
    CellStore* store;
};

EditedMap& Built(Engine& e) {
    // Built once and reused by both benchmarks and by main. The edit benchmark leaves cell (128,
    // 128) in whichever state its last flip set.
    static EditedMap* m = [&e] {
        EditedMap* made = new EditedMap;
        Tilemap_OnAdd(&e.app, &made->tilemap, 0);
        SetBlock(e, &made->tilemap);
        made->store = StoreAt(e.app.tilemaps, made->tilemap.cells);
        BuildAll(e, made->store, false);
        return made;
    }();
    return *m;
}

// Flips one cell at a chunk corner between the two tiles and rebuilds what changed.
void EditOne(Engine& e, EditedMap& m, int* flip) {
    const int32_t cell[3] = {128, 128, 0};
    // flip goes 1, 0, 1, …, so the cell alternates plain, terrain, plain. Cell (128, 128) starts
    // as terrain ((10 + 12) % 3 = 1), so every call changes it.
    Tilemap_SetTile(&e.app, &m.tilemap, cell, (*flip ^= 1) ? e.plain : e.terrain);
    BuildAll(e, m.store, true);
}

// Each iteration builds a complete map: cells, rule resolution and the geometry of every chunk.
void BM_BuildMap(benchmark::State& state) {
    Engine& e = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(BuildMap(e));
}
BENCHMARK(BM_BuildMap)->Unit(benchmark::kMillisecond);

// The rows vector is allocated once outside the loop, so only the writes are timed.
void BM_WriteRowsFloor(benchmark::State& state) {
    std::vector<SpriteInstance> rows(kCells);
    for (auto _ : state) benchmark::DoNotOptimize(WriteRows(rows));
}
BENCHMARK(BM_WriteRowsFloor)->Unit(benchmark::kMillisecond);

void BM_SetTilesBlock(benchmark::State& state) {
    Engine& e = Shared();
    Tilemap tilemap;
    Tilemap_OnAdd(&e.app, &tilemap, 0);
    // The same tilemap is refilled on every iteration, so from the second one on, every cell
    // already holds the tile being written.
    for (auto _ : state) SetBlock(e, &tilemap);
    Tilemap_ReleaseCells(&e.app, &tilemap);
}
BENCHMARK(BM_SetTilesBlock)->Unit(benchmark::kMillisecond);

void BM_SetTileEach(benchmark::State& state) {
    Engine& e = Shared();
    Tilemap tilemap;
    Tilemap_OnAdd(&e.app, &tilemap, 0);
    for (auto _ : state) SetEach(e, &tilemap);
    Tilemap_ReleaseCells(&e.app, &tilemap);
}
BENCHMARK(BM_SetTileEach)->Unit(benchmark::kMillisecond);

// Times one cell edit plus the rebuild of only the chunks it left dirty.
void BM_EditOneCellAndRebuild(benchmark::State& state) {
    Engine& e = Shared();
    EditedMap& m = Built(e);
    int flip = 0;
    for (auto _ : state) EditOne(e, m, &flip);
}
BENCHMARK(BM_EditOneCellAndRebuild)->Unit(benchmark::kMicrosecond);

// Rebuilds every chunk of the shared map, the base that main compares the edit against.
void BM_RebuildAllChunks(benchmark::State& state) {
    Engine& e = Shared();
    EditedMap& m = Built(e);
    for (auto _ : state) BuildAll(e, m.store, false);
}
BENCHMARK(BM_RebuildAllChunks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Engine& e = Shared();
    // Allocated once for the floor, like in its benchmark.
    std::vector<SpriteInstance> rows(kCells);
    double build = bench::BestOf(5, [&] { benchmark::DoNotOptimize(BuildMap(e)); });
    double floor = bench::BestOf(20, [&] { benchmark::DoNotOptimize(WriteRows(rows)); });
    Tilemap tilemap;
    Tilemap_OnAdd(&e.app, &tilemap, 0);
    // Block and single-cell writes share one fresh tilemap, so both time writing 65,536 cells over
    // cells that already hold the map.
    double block = bench::BestOf(5, [&] { SetBlock(e, &tilemap); });
    double each = bench::BestOf(5, [&] { SetEach(e, &tilemap); });
    Tilemap_ReleaseCells(&e.app, &tilemap);
    EditedMap& m = Built(e);
    int flip = 0;
    // Example: an edit of 50 µs against a 5 ms full rebuild prints 1.00%.
    double edit = bench::BestOf(50, [&] { EditOne(e, m, &flip); });
    double full = bench::BestOf(5, [&] { BuildAll(e, m.store, false); });
    printf("256 x 256 map build (65,536 SetTile, resolve, 256 chunks): %.2f ms; raw row loop %.3f ms\n", build * 1e3,
           floor * 1e3);
    printf("ours/floor: build %.1fx\n", build / floor);
    printf("SetTilesBlock %.2f ms vs 65,536 SetTile %.2f ms: block/each %.2fx\n", block * 1e3, each * 1e3,
           block / each);
    printf("one-cell edit and dirty rebuild %.1f us vs full rebuild %.2f ms: %.2f%% (goal: a few percent at most)\n",
           edit * 1e6, full * 1e3, 100.0 * edit / full);
    // The shared map's cells are released before tilemaps and assets shut down.
    Tilemap_ReleaseCells(&e.app, &m.tilemap);
    Tilemap_Shutdown(&e.app);
    Asset_Shutdown(&e.app);
    std::error_code ignored;
    fs::remove_all(e.folder, ignored);
    benchmark::Shutdown();
    return 0;
}
