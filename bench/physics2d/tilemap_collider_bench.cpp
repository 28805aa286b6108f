// Tilemap collider geometry on a map of 1,024 x 256 grid tiles (262,144
// static pieces in 1,024 chunks) under 2,000 rolling bodies: the first sync,
// a one-tile edit (sync and static refresh) as a share of the first sync (the
// target is under 1%), and milliseconds per tick. Then a composite of 10,240
// source pieces: its rebuild split into the union and the decomposition.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../common/bench_support.h"
#include "physics_bench_app.h"
#include "assets/asset_database.h"
#include "core/app.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/composite/composite_collider.h"
#include "physics2d/driver/stages.h"
#include "physics2d/physics2d.h"
#include "physics2d/polygon_union/polygon_union.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "tilemap/components/tilemap_component.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tiles/tile.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

namespace {

// Every one of the kWidth x kHeight cells holds the collider tile, and kBodies sets both how many
// bodies are placed and the count printed by main.
const int32_t kWidth = 1024, kHeight = 256, kBodies = 2000;

// Owns one whole world: a grid, a tilemap child of it with a tilemap collider, one collider tile
// and the rolling bodies. FirstSync shuts the physics state down, so a tick must follow it before
// EditOneTile or TickRolling, as ReadyLevel and main do.
struct TileLevel {
    App app{};
    Entity map = 0;
    int32_t tile = 0;
    TileLevel() {
        World_Init(&app);
        const Entity grid_entity = Entity_Create(&app);
        Component_Add(&app, grid_entity, KST_TYPE_TRANSFORM);
        Component_Add(&app, grid_entity, KST_TYPE_GRID);
        map = Entity_Create(&app);
        Component_Add(&app, map, KST_TYPE_TRANSFORM);
        Transform_SetParent(&app, map, grid_entity);
        Component_Add(&app, map, KST_TYPE_TILEMAP);
        Component_Add(&app, map, KST_TYPE_TILEMAP_COLLIDER2D);
        // Tile_Changed is called after the tile's row is edited and before any cell holds the
        // tile.
        tile = Tile_Create(&app);
        Tile_Get(&app, tile)->collider_type = 2;
        Tile_Changed(&app, tile);
        // One vector of 262,144 copies of the tile fills the whole map in a single block call.
        std::vector<int32_t> tiles(size_t(kWidth) * kHeight, tile);
        const int32_t origin[3] = {0, 0, 0}, size[3] = {kWidth, kHeight, 1};
        Tilemap_SetTilesBlock(&app, TilemapOf(), origin, size, tiles.data());
        for (int32_t i = 0; i < kBodies; i++) {
            // Bodies sit in rows of 500, two units apart in x and 1.5 apart in height, starting
            // one unit above the tile top at y 256. For example, body 1,250 lands at x 502, y 260.
            const Entity e = bench::PlaceEntity(&app, 2.0f + float(i % 500) * 2.0f,
                                                 float(kHeight) + 1.0f + float(i / 500) * 1.5f);
            Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Add(&app, e, KST_TYPE_RIGIDBODY2D));
            r->gravity_scale = 1.0f;
            r->velocity[0] = 2.0f;
            static_cast<CircleCollider2D*>(Component_Add(&app, e, KST_TYPE_CIRCLE_COLLIDER2D))->radius = 0.45f;
        }
    }
    ~TileLevel() { PhysicsBench_Close(&app); }
    // Every body kept awake and rolling, so that each tick moves all of them.
    void TickRolling() {
        // Each tick wakes every body and lifts any sideways speed under 1 back to 2. Bodies that
        // slowed or fell asleep still move, so the tick cost does not drop as the level settles.
        const int32_t n = Component_Count(&app, KST_TYPE_RIGIDBODY2D);
        Rigidbody2D* bodies = static_cast<Rigidbody2D*>(Component_Items(&app, KST_TYPE_RIGIDBODY2D));
        for (int32_t i = 0; i < n; i++) {
            Rigidbody2D_WakeUp(&bodies[i]);
            if (bodies[i].velocity[0] < 1.0f) bodies[i].velocity[0] = 2.0f;
        }
        Physics2D_Tick(&app);
    }
    Tilemap* TilemapOf() { return static_cast<Tilemap*>(Component_Get(&app, map, KST_TYPE_TILEMAP)); }
    // The tilemap geometry built from nothing.
    void FirstSync() {
        // Shutting physics down first discards the built geometry, so the sync rebuilds every
        // chunk from nothing.
        Physics2D_Shutdown(&app);
        TilemapCollidersSync(Phys(&app), &app);
    }
    // One tile on the top row taken away or put back, and the work it causes
    // before the next step: the collider sync and the static refresh.
    void EditOneTile() {
        // The column steps by 37 modulo 1,024. Because 37 is odd it visits every column before
        // repeating: 37, 74, ..., 999, then 12.
        static int32_t x = 0;
        const int32_t cell[3] = {x = (x + 37) % kWidth, kHeight - 1, 0};
        // An occupied cell is emptied and an empty one refilled, so a second visit to a column
        // puts its tile back.
        const int32_t now = Tilemap_GetTile(&app, TilemapOf(), cell);
        Tilemap_SetTile(&app, TilemapOf(), cell, now ? 0 : tile);
        Physics2DState* w = Phys(&app);
        TilemapCollidersSync(w, &app);
        RefreshStatics(w, &app);
    }
};

// One level for the whole process, built on the first call and shared by every benchmark and by
// main. Each run leaves its changes for the next, and the level is closed only when this static is
// destroyed at exit.
TileLevel& Level() {
    static TileLevel level;
    return level;
}

// The level ticked once, so the tables and the static index exist.
TileLevel& ReadyLevel() {
    TileLevel& level = Level();
    // Ticks only when the physics state is missing or its lists are not built, which is the case
    // after FirstSync. Otherwise the level is handed back as the last run left it.
    if (!level.app.physics2d || !level.app.physics2d->lists_built) Physics2D_Tick(&level.app);
    return level;
}

void BM_TilemapFirstSync(benchmark::State& state) {
    for (auto _ : state) Level().FirstSync();
}
BENCHMARK(BM_TilemapFirstSync)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TilemapOneTileEdit(benchmark::State& state) {
    TileLevel& level = ReadyLevel();
    for (auto _ : state) level.EditOneTile();
}
BENCHMARK(BM_TilemapOneTileEdit)->Unit(benchmark::kMicrosecond);

void BM_TilemapTickWithRollingBodies(benchmark::State& state) {
    TileLevel& level = ReadyLevel();
    for (auto _ : state) level.TickRolling();
}
BENCHMARK(BM_TilemapTickWithRollingBodies)->Unit(benchmark::kMillisecond);

// 128 x 80 unit squares with every fifth cell of every third row missing:
// an outline with many holes.
std::vector<ConvexPiece> CompositePieces() {
    // 128 x 80 = 10,240 squares, less the 27 x 26 = 702 skipped cells, leaves 9,538. The padding
    // then adds 463 copies, ending at 10,001.
    std::vector<ConvexPiece> pieces;
    for (int32_t y = 0; y < 80; y++)
        for (int32_t x = 0; x < 128; x++) {
            if (y % 3 == 1 && x % 5 == 2) continue;
            ConvexPiece p = {};
            p.count = 4;
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) p.points[k][0] = float(x) + corners[k][0], p.points[k][1] = float(y) + corners[k][1];
            pieces.push_back(p);
        }
    // Pad to over 10,000 with overlapping squares along the bottom.
    for (int32_t x = 0; pieces.size() <= 10000; x++) {
        // Copies come from the start of the list (rows 0 to 3), shifted up half a unit, so each
        // overlaps the square it came from.
        ConvexPiece p = pieces[size_t(x)];
        for (auto& point : p.points) point[1] += 0.5f;
        pieces.push_back(p);
    }
    return pieces;
}

// Holds the union's output: loop points and per-loop counts in buffers released with free. The
// null start lets the first free do nothing.
struct UnionResult {
    float* points = nullptr;
    int32_t* counts = nullptr;
    int32_t loops = 0;
};

double TimeUnion(const std::vector<ConvexPiece>& pieces, UnionResult* out) {
    return bench::BestOf(3, [&] {
        // The previous result is freed before each run, so only the last of the three stays in out
        // for TimeDecomposition.
        free(out->points);
        free(out->counts);
        Polygon_Union(pieces.data(), int32_t(pieces.size()), 0.0005f, &out->points, &out->counts, &out->loops);
    });
}

double TimeDecomposition(const UnionResult& u, int32_t* pieces) {
    std::vector<ConvexPiece> out;
    return bench::BestOf(3, [&] {
        // The first call, with no buffer, only reports how many pieces are needed. The second
        // fills out, sized to that count, and its return goes to *pieces.
        const int32_t needed = Polygon_DecomposeWithHoles(u.points, u.counts, u.loops, nullptr, 0);
        out.resize(size_t(needed));
        *pieces = Polygon_DecomposeWithHoles(u.points, u.counts, u.loops, out.data(), needed);
    });
}

void BM_CompositeUnion(benchmark::State& state) {
    const std::vector<ConvexPiece> pieces = CompositePieces();
    UnionResult u;
    for (auto _ : state) {
        // Freed inside the loop so each iteration's buffers are released before the next union
        // allocates new ones.
        free(u.points);
        free(u.counts);
        Polygon_Union(pieces.data(), int32_t(pieces.size()), 0.0005f, &u.points, &u.counts, &u.loops);
    }
    free(u.points);
    free(u.counts);
}
BENCHMARK(BM_CompositeUnion)->Unit(benchmark::kMillisecond);

}  // namespace

// The registered benchmarks run first on the shared level. Then main times the same steps directly
// with BestOf for the summary line.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    TileLevel& level = Level();
    const double first = bench::BestOf(3, [&] { level.FirstSync(); });
    // FirstSync left physics shut down, so one tick rebuilds the state before edits are timed.
    Physics2D_Tick(&level.app);
    const double edit = bench::BestOf(50, [&] { level.EditOneTile(); });
    const double tick = bench::BestOf(20, [&] { level.TickRolling(); });
    // Times are scaled by 1e3 for the millisecond figures. The share is edit / first: an edit of
    // 0.5 ms against a first sync of 100 ms prints 0.500%.
    printf("tilemap of %d x %d grid tiles: first sync %.1f ms; one-tile edit %.3f ms = %.3f%% of the first sync "
           "(target under 1%%); %d rolling bodies %.2f ms per tick\n",
           kWidth, kHeight, first * 1e3, edit * 1e3, 100.0 * edit / first, kBodies, tick * 1e3);

    const std::vector<ConvexPiece> pieces = CompositePieces();
    UnionResult u;
    // The union's loops feed the decomposition, so the union runs first and its buffers are freed
    // only after both are timed.
    const double unite = TimeUnion(pieces, &u);
    int32_t made = 0;
    const double decompose = TimeDecomposition(u, &made);
    printf("composite of %zu source pieces: union %.1f ms (%d loops), decomposition %.1f ms (%d pieces)\n",
           pieces.size(), unite * 1e3, u.loops, decompose * 1e3, made);
    free(u.points);
    free(u.counts);
    benchmark::Shutdown();
    return 0;
}
