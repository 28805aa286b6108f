// Cell stores: handles and their limit, chunks and the chunk hash, palettes,
// bounds, clones and world clears.

#include <cstring>
#include <vector>

#include "core/app.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile.h"
#include "tilemap_fixture.h"

namespace {

using CellStoreTest = TilemapTest;

// Puts a tile into a cell the way the cell text does.
void Put(CellStore* store, CellKey key, int32_t tile) {
    // Finds the chunk and slot for the key, makes the chunk if absent, and stores the tile through
    // the tile palette. The palette reference, the chunk and store cell counts and the bounds are
    // all raised together, so later count and bounds checks see a consistent store.
    int32_t cx, cy, index;
    Cell_ChunkOf(key, &cx, &cy, &index);
    Chunk* chunk = ChunkMake(store, cx, cy, key.z);
    ASSERT_NE(chunk, nullptr);
    Cell& cell = chunk->cells[index];
    // A tile of 0 marks an empty slot, so putting the same key twice fails here instead of
    // counting the cell twice.
    ASSERT_EQ(cell.tile, 0u);
    // The cell keeps the palette index, not the tile id, and acquiring adds one reference to that
    // palette entry.
    cell.tile = PalAcquire(&store->tiles, &tile);
    // Opaque white, which the clone test later reads back as 1.0f in the source.
    for (float& c : cell.color) c = 1;
    chunk->cell_count++;
    store->cell_count++;
    GrowBounds(store, key);
}

TEST(CellChunkTest, CellsMapToChunksAndIndices) {
    // Chunks are 16 by 16 cells and coordinates divide with floor, so -1 lands in chunk -1. The
    // index is local y times 16 plus local x: (15, 1) gives 1 * 16 + 15 = 31, and (-16, -17) gives
    // chunk (-1, -2) with local (0, 15), index 240. INT32_MAX is 16 * (INT32_MAX / 16) + 15, so
    // its local y is 15 and nothing overflows.
    struct Case {
        CellKey key;
        int32_t chunk_x, chunk_y, index;
    } cases[] = {
        {{-1, -1, 0}, -1, -1, 255}, {{16, 0, 0}, 1, 0, 0}, {{0, 0, 0}, 0, 0, 0}, {{15, 1, 0}, 0, 0, 31},
        {{-16, -17, 0}, -1, -2, 240}, {{INT32_MIN, INT32_MAX, 0}, INT32_MIN / 16, INT32_MAX / 16, 255 - 15},
    };
    for (const Case& c : cases) {
        int32_t cx, cy, index;
        Cell_ChunkOf(c.key, &cx, &cy, &index);
        EXPECT_EQ(cx, c.chunk_x) << c.key.x << "," << c.key.y;
        EXPECT_EQ(cy, c.chunk_y) << c.key.x << "," << c.key.y;
        EXPECT_EQ(index, c.index) << c.key.x << "," << c.key.y;
    }
}

TEST_F(CellStoreTest, HandlesAreReusedAndRunOutAfterTheLast) {
    // A handle of 0 means no store, and a freed handle is given out again on the next request.
    TilemapCells a = StoreNew(&app, 0);
    ASSERT_NE(a, 0u);
    TilemapCells_Free(&app, int32_t(a));
    EXPECT_EQ(StoreAt(app.tilemaps, a), nullptr);
    EXPECT_EQ(StoreNew(&app, 0), a);
    // Zero, one past STORE_MAX and a handle never given out all look up as null, and freeing them
    // must not disturb the counts below.
    for (TilemapCells bad : {0u, uint32_t(STORE_MAX + 1), 5000u}) {
        EXPECT_EQ(StoreAt(app.tilemaps, bad), nullptr);
        TilemapCells_Free(&app, int32_t(bad));
    }
    std::vector<TilemapCells> handles;
    while (TilemapCells h = StoreNew(&app, 0)) handles.push_back(h);
    // Handle a is still held, so the loop gets the other STORE_MAX - 1 handles; valid handles run
    // from 1 to STORE_MAX.
    EXPECT_EQ(handles.size() + 1, size_t(STORE_MAX));
    EXPECT_EQ(handles.back(), uint32_t(STORE_MAX));
    EXPECT_EQ(StoreNew(&app, 0), 0u);  // the 1048577th
    // Freed handles come back last-freed first, so 4242 comes before 777.
    TilemapCells_Free(&app, 777);
    TilemapCells_Free(&app, 4242);
    EXPECT_EQ(StoreNew(&app, 0), 4242u);
    // The second argument does not change which free handle is given.
    EXPECT_EQ(StoreNew(&app, 1), 777u);
    EXPECT_EQ(StoreNew(&app, 0), 0u);
}

TEST_F(CellStoreTest, ChunksAreFoundMadeAndRemovedThroughTheHash) {
    CellStore* store = StoreAt(app.tilemaps, StoreNew(&app, 0));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(ChunkFind(store, 0, 0, 0), nullptr);
    // ChunkMake marks a new chunk dirty and returns the existing chunk when the coordinates are
    // already present.
    Chunk* only = ChunkMake(store, 3, 4, 5);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->dirty, 1);
    EXPECT_EQ(ChunkMake(store, 3, 4, 5), only);
    // The flag is cleared first so that setting it can be seen as the work of ChunkRemove.
    store->chunk_list_changed = 0;
    ChunkRemove(store, only);
    EXPECT_EQ(store->chunk_list_changed, 1);
    EXPECT_EQ(store->chunk_count, 0);
    EXPECT_EQ(ChunkFind(store, 3, 4, 5), nullptr);
    int removed = 0;
    // After one removal exactly one hash slot holds -1, so -1 marks a removed entry while empty
    // slots hold another value.
    for (int32_t i = 0; i < store->hash_slots; i++) removed += store->chunk_hash[i] == -1;
    EXPECT_EQ(removed, 1);
    // Many chunks, then removing every other one keeps the rest findable.
    for (int32_t i = 0; i < 500; i++) ASSERT_NE(ChunkMake(store, i % 23 - 11, i / 23 - 11, i % 3), nullptr);
    EXPECT_EQ(store->chunk_count, 500);
    // Removing even i leaves -1 marks between the survivors; each odd i must still be found and no
    // even one.
    for (int32_t i = 0; i < 500; i += 2) ChunkRemove(store, ChunkFind(store, i % 23 - 11, i / 23 - 11, i % 3));
    for (int32_t i = 0; i < 500; i++) EXPECT_EQ(ChunkFind(store, i % 23 - 11, i / 23 - 11, i % 3) != nullptr, i % 2 == 1);
    uint64_t before = store->revision;
    // The key lies in chunk (-10, 0, 0). The only chunk with x -10 and y 0 came from i = 254, with
    // z 2, and it has since been removed, so the revision rises where no chunk exists.
    Touch(store, {1 * 16 - 11 * 16, 0, 0});
    EXPECT_GT(store->revision, before);
}

TEST_F(CellStoreTest, PalettesCountAndReuseEntries) {
    CellStore* store = StoreAt(app.tilemaps, StoreNew(&app, 0));
    float m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Index 0 is never handed out, so the first matrix gets 1. An equal value returns the same
    // index and raises its count to 2.
    uint32_t first = PalAcquire(&store->matrices, m);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(PalAcquire(&store->matrices, m), first);
    EXPECT_EQ(store->matrices.counts[first], 2);
    uint32_t changes = store->matrices.change_count;
    // change_count rises only when a release takes the count to zero.
    PalRelease(&store->matrices, first);
    EXPECT_EQ(store->matrices.change_count, changes);
    PalRelease(&store->matrices, first);
    EXPECT_EQ(store->matrices.change_count, changes + 1);
    PalRelease(&store->matrices, first);  // already free: ignored
    // Index 0 and an index past the palette are passed too and must not disturb what follows.
    PalRelease(&store->matrices, 0);
    PalRelease(&store->matrices, 99);
    m[0] = 3;
    EXPECT_EQ(PalAcquire(&store->matrices, m), first);  // the freed index comes back
    // count is 2, covering slot 0 and the reused slot 1, so the new value took the free slot
    // without growing.
    EXPECT_EQ(store->matrices.count, 2);
    // Many tiles: the hash grows and every entry is still found.
    for (int32_t t = 1; t <= 300; t++) EXPECT_EQ(PalAcquire(&store->tiles, &t), uint32_t(t));
    for (int32_t t = 1; t <= 300; t++) EXPECT_EQ(PalAcquire(&store->tiles, &t), uint32_t(t));
    // Two releases drop each odd tile to zero, freeing 150 indices.
    for (int32_t t = 1; t <= 300; t += 2) {
        PalRelease(&store->tiles, uint32_t(t));
        PalRelease(&store->tiles, uint32_t(t));
    }
    int32_t fresh = 1000;
    EXPECT_EQ(PalAcquire(&store->tiles, &fresh), 299u);  // last freed first
    // Even tiles kept their entries, so each is still found at its own index after the odd
    // removals.
    for (int32_t t = 2; t <= 300; t += 2) EXPECT_EQ(PalAcquire(&store->tiles, &t), uint32_t(t));
}

TEST_F(CellStoreTest, BoundsGrowAndStayWithinInt32) {
    // Bounds are kept as a minimum and a size per axis; the first key gives minimum 3 and size 1.
    CellStore* store = StoreAt(app.tilemaps, StoreNew(&app, 0));
    GrowBounds(store, {3, -2, 0});
    EXPECT_EQ(store->bounds_min[0], 3);
    EXPECT_EQ(store->bounds_size[0], 1);
    // x now covers -1..3, size 3 - (-1) + 1 = 5; y covers -2..5, size 8.
    GrowBounds(store, {-1, 5, 0});
    EXPECT_EQ(store->bounds_min[0], -1);
    EXPECT_EQ(store->bounds_size[0], 5);
    EXPECT_EQ(store->bounds_min[1], -2);
    EXPECT_EQ(store->bounds_size[1], 8);
    // The exact sizes would be 2^31 + 1 for x (-1 to INT32_MAX) and 2^31 + 6 for y (INT32_MIN to
    // 5); both are held at INT32_MAX.
    GrowBounds(store, {INT32_MAX, INT32_MIN, 0});
    EXPECT_EQ(store->bounds_min[1], INT32_MIN);
    EXPECT_EQ(store->bounds_size[0], INT32_MAX);
    EXPECT_EQ(store->bounds_size[1], INT32_MAX);
}

TEST_F(CellStoreTest, ClonesAreDeepAndClearWorldKeepsTemplates) {
    int32_t tile = Tile_Create(&app);
    TilemapCells source = StoreNew(&app, 1);
    CellStore* s = StoreAt(app.tilemaps, source);
    // The two cells fall in different chunks, (-1, -1, 0) and (2, 0, 1), which the clone's chunk
    // count of 2 checks.
    Put(s, {-1, -1, 0}, tile);
    Put(s, {40, 2, 1}, tile);
    // Cloning handle 0 or a store without cells gives 0. Yet making the empty store persistent
    // still yields a template store, and CloneStore with these arguments copies it.
    EXPECT_EQ(TilemapCells_Clone(&app, 0), 0);
    TilemapCells empty = StoreNew(&app, 0);
    EXPECT_EQ(TilemapCells_Clone(&app, int32_t(empty)), 0);
    TilemapCells persistent_empty = TilemapCells(TilemapCells_Persistent(&app, int32_t(empty)));
    ASSERT_NE(persistent_empty, 0u);
    EXPECT_EQ(StoreAt(app.tilemaps, persistent_empty)->is_template, 1u);
    EXPECT_EQ(CloneStore(&app, empty, 0, 1) != 0, true);

    // The clone is not a template, keeps the source's counts and text, and has objects_all_dirty
    // set.
    TilemapCells copy = TilemapCells(TilemapCells_Clone(&app, int32_t(source)));
    ASSERT_NE(copy, 0u);
    CellStore* c = StoreAt(app.tilemaps, copy);
    EXPECT_EQ(c->is_template, 0u);
    EXPECT_EQ(c->cell_count, 2u);
    EXPECT_EQ(c->chunk_count, 2);
    EXPECT_EQ(c->objects_all_dirty, 1);
    EXPECT_EQ(CellsText(&app, copy), CellsText(&app, source));
    Cell* cell = CellAt(c, {-1, -1, 0});
    ASSERT_NE(cell, nullptr);
    cell->color[0] = 0.5f;  // the source is not shared
    EXPECT_EQ(CellAt(s, {-1, -1, 0})->color[0], 1.0f);
    EXPECT_EQ(CellAt(c, {0, 0, 0}), nullptr);

    TilemapCells persistent = TilemapCells(TilemapCells_Persistent(&app, int32_t(source)));
    // Only source, made with StoreNew's second argument 1, and the two persistent stores survive;
    // the clone and the empty plain store are freed, and tiles are kept.
    Tilemap_ClearWorld(&app);
    EXPECT_NE(StoreAt(app.tilemaps, source), nullptr);
    EXPECT_NE(StoreAt(app.tilemaps, persistent), nullptr);
    EXPECT_NE(StoreAt(app.tilemaps, persistent_empty), nullptr);
    EXPECT_EQ(StoreAt(app.tilemaps, copy), nullptr);
    EXPECT_EQ(StoreAt(app.tilemaps, empty), nullptr);
    EXPECT_EQ(Tile_Get(&app, tile) != nullptr, true);  // tiles survive
}

TEST_F(CellStoreTest, SummaryAndClassesFollowTheTiles) {
    // One tile of each kind: animated with two frames and physics following, a rule tile whose
    // single rule reaches a neighbour at (2, -3), and a plain tile.
    int32_t animated = Tile_Create(&app), rule = Tile_Create(&app), plain = Tile_Create(&app);
    int32_t frames[2] = {1, 2};
    Tile_SetFrames(&app, animated, frames, 2);
    Tile_Get(&app, animated)->kind = TILE_ANIMATED;
    Tile_Get(&app, animated)->animation_flags = TILE_ANIM_PHYSICS_FOLLOWS;
    TileRule r;
    TileRule_Default(&r);
    r.neighbors[0] = {2, -3, 0};
    r.output = TILE_OUTPUT_ANIMATION;
    r.sprite_count = 2;
    r.prefab = 3;
    Tile_SetRules(&app, rule, &r, 1);
    Tile_Get(&app, rule)->kind = TILE_RULE;
    Tile_Get(&app, rule)->rule_layout = TILE_LAYOUT_HEX_POINT;
    CellStore* store = StoreAt(app.tilemaps, StoreNew(&app, 0));
    Put(store, {0, 0, 0}, plain);
    // With only the plain tile, the summary records nothing special.
    StoreSpecialCompute(app.tilemaps, store);
    EXPECT_EQ(store->has_animated_or_rule, 0);
    Put(store, {1, 0, 0}, animated);
    Put(store, {2, 0, 0}, rule);
    // Put never touches the summary, so it is computed again here.
    StoreSpecialCompute(app.tilemaps, store);
    EXPECT_EQ(store->has_animated_or_rule, 1);
    EXPECT_EQ(store->has_rule, 1);
    EXPECT_EQ(store->has_objects, 1);
    EXPECT_EQ(store->rule_reach, 5);  // 3 + 1 + 1 on a hex layout
    EXPECT_EQ(store->summary_valid, 1);
    EXPECT_EQ(CellClass(&app, store, CellAt(store, {0, 0, 0})), 0u);
    EXPECT_EQ(CellClass(&app, store, CellAt(store, {1, 0, 0})), 3u);
    Cell* rule_cell = CellAt(store, {2, 0, 0});
    EXPECT_EQ(CellClass(&app, store, rule_cell), 0u);  // no rule matched
    // The matched rule's number is kept from bit 12 of variant, counting from 1: 1 << 12 picks the
    // only rule and gives class 1, while 2 << 12 names no rule and falls back to 0.
    rule_cell->variant = 1u << 12;
    EXPECT_EQ(CellClass(&app, store, rule_cell), 1u);
    rule_cell->variant = 2u << 12;  // beyond the rules
    EXPECT_EQ(CellClass(&app, store, rule_cell), 0u);
}

}  // namespace
