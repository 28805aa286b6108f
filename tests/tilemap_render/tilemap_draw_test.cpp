// Tilemaps drawn into a render list: rebuilding only what changed, chunk
// order, per-tile and chunk entries, culling, skipped layers, what the
// renderer stamps on its entries, and the quad walk of 2D lights.

#include "tilemap_fixture.h"
#include "tilemap/draw/tilemap_draw.h"
#include "tilemap/tilemap.h"

// A quad row the next rebuild overwrites: a clean chunk keeps it.
static const float kMarker = -12345.0f;
// Writes the marker into the first float of the first quad; Rebuilt reads it back. Both need a
// chunk with at least one quad.
static void MarkRows(Chunk* chunk) { reinterpret_cast<float*>(chunk->quads)[0] = kMarker; }
static bool Rebuilt(const Chunk* chunk) { return reinterpret_cast<const float*>(chunk->quads)[0] != kMarker; }

TEST_F(TilemapDrawTest, OnlyAChangedDrawContextOrEditRebuilds) {
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    Put(e, 20, 0, tile_a);
    Put(e, 0, 40, tile_b);
    // Three cells in three different chunks give one entry each.
    ASSERT_EQ(Submit().size(), 3u);
    Chunk* chunks[3] = {ChunkOf(e, 0, 0), ChunkOf(e, 20, 0), ChunkOf(e, 0, 40)};
    for (Chunk* c : chunks) MarkRows(c);
    // Two submits with no change in between, so a repeated submit alone must not rebuild anything.
    Submit();
    Submit();
    for (Chunk* c : chunks) EXPECT_FALSE(Rebuilt(c)) << "nothing changed, nothing rebuilt";

    Layer(e)->color[1] = 0.5f;  // the draw context changes: every chunk once
    Submit();
    for (Chunk* c : chunks) EXPECT_TRUE(Rebuilt(c));
    for (Chunk* c : chunks) MarkRows(c);
    Submit();
    for (Chunk* c : chunks) EXPECT_FALSE(Rebuilt(c));

    Put(e, 21, 0, tile_b);  // an edit: only its own chunk
    Submit();
    EXPECT_FALSE(Rebuilt(chunks[0]));
    EXPECT_TRUE(Rebuilt(chunks[1]));
    EXPECT_FALSE(Rebuilt(chunks[2]));
}

TEST_F(TilemapDrawTest, SortOrderThreeDrawsHigherYThenHigherXFirstAndLowerZAlwaysFirst) {
    Entity e = NewLayer(0, 3);
    const int32_t cells[][3] = {{0, 0, 0}, {16, 0, 0}, {0, 16, 0}, {16, 16, 0}, {0, 0, -1}, {16, 16, 1}};
    for (const auto& c : cells) Put(e, c[0], c[1], tile_a, c[2]);
    std::vector<DrawEntry> entries = Submit();
    ASSERT_EQ(entries.size(), 6u);
    // z = -1 comes first, then the z = 0 chunks by higher y and then higher x: (16, 16), (0, 16),
    // (16, 0), (0, 0). z = 1 comes last.
    const int32_t expected[][3] = {{0, 0, -1}, {16, 16, 0}, {0, 16, 0}, {16, 0, 0}, {0, 0, 0}, {16, 16, 1}};
    for (size_t i = 0; i < 6; i++)
        EXPECT_EQ(entries[i].instances, ChunkOf(e, expected[i][0], expected[i][1], expected[i][2])->quads) << i;

    RendererOf(e)->sort_order = 0;  // ascending: the order is rebuilt for it
    entries = Submit();
    ASSERT_EQ(entries.size(), 6u);
    // Ascending within z = 0: (0, 0) moves to index 1 and (16, 16) to index 4, while the z order
    // is kept.
    EXPECT_EQ(entries[1].instances, ChunkOf(e, 0, 0, 0)->quads);
    EXPECT_EQ(entries[4].instances, ChunkOf(e, 16, 16, 0)->quads);
}

TEST_F(TilemapDrawTest, PerTileModeAddsOneEntryPerQuadAndChunkModeOnePerBatch) {
    Entity e = NewLayer(1);
    // Cells 0-4 show tile_a and 5-9 tile_b, which gives the chunk two batches.
    for (int32_t x = 0; x < 10; x++) Put(e, x, 0, x < 5 ? tile_a : tile_b);
    std::vector<DrawEntry> per_tile = Submit();
    Chunk* chunk = ChunkOf(e, 0, 0);
    ASSERT_EQ(chunk->batch_count, 2);
    ASSERT_EQ(per_tile.size(), 10u);
    for (size_t i = 0; i < 10; i++) {
        EXPECT_EQ(per_tile[i].count, 1);
        EXPECT_EQ(per_tile[i].instances, &chunk->quads[i]) << "by reference, in batch order";
        EXPECT_EQ(per_tile[i].texture, int32_t(i < 5 ? texture_a : texture_b));
        EXPECT_EQ(per_tile[i].has_sort_point, 0);
        EXPECT_FLOAT_EQ(per_tile[i].sphere_center[0], chunk->quad_centers[i * 3]);
    }

    // Mode 0 gives one entry per batch: 5 quads each, the second starting at quad 5.
    RendererOf(e)->mode = 0;
    RendererOf(e)->sorting_layer = 7;
    RendererOf(e)->order_in_layer = -3;
    std::vector<DrawEntry> batches = Submit();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].count, 5);
    EXPECT_EQ(batches[1].instances, &chunk->quads[5]);
    for (const DrawEntry& entry : batches) {
        EXPECT_EQ(entry.sorting_layer, 7);
        EXPECT_EQ(entry.order_in_layer, -3);
        ASSERT_EQ(entry.has_sort_point, 1);
        // One sort point for the whole tilemap: the middle of its bounds (cells 0..9 of row 0).
        EXPECT_FLOAT_EQ(entry.sort_point[0], 5.0f);
        EXPECT_FLOAT_EQ(entry.sort_point[1], 0.5f);
    }
}

// Counts its calls through the user pointer and returns 0 to reject every entry.
static int RejectAll(void* calls, const float*, float) {
    ++*static_cast<int*>(calls);
    return 0;
}

TEST_F(TilemapDrawTest, AFilterRejectingEverythingAddsNothingButStillRebuildsDirtyChunks) {
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    Put(e, 40, 0, tile_a);
    int calls = 0;
    EXPECT_TRUE(Submit(RejectAll, &calls).empty());
    EXPECT_GT(calls, 0);
    // Rejected chunks are still rebuilt: the dirty flag is cleared and the quads are built.
    EXPECT_EQ(ChunkOf(e, 0, 0)->dirty, 0);
    EXPECT_EQ(ChunkOf(e, 40, 0)->quad_count, 1);
}

TEST_F(TilemapDrawTest, LayersInTheMaskAreSkippedAndEntriesCarryLayerAndOwner) {
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    Entity_SetLayer(&app, e, 5);
    // Bit 5 of the mask skips layer 5; a mask with only bit 4 set lets it through.
    EXPECT_TRUE(Submit(nullptr, nullptr, 1u << 5).empty());
    std::vector<DrawEntry> entries = Submit(nullptr, nullptr, 1u << 4);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].layer, 5);
    EXPECT_EQ(entries[0].owner, e);
}

TEST_F(TilemapDrawTest, RendererSettingsStampedOnItsEntries) {
    struct Case {
        int32_t occlusion;
        uint8_t expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 3}};
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    for (const Case& c : cases) {
        RendererOf(e)->occlusion = c.occlusion;
        RendererOf(e)->mask_interaction = 2;
        std::vector<DrawEntry> entries = Submit();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].occlusion, c.expected) << "occlusion " << c.occlusion;
        EXPECT_EQ(entries[0].mask_interaction, 2);
    }
}

TEST_F(TilemapDrawTest, ARendererNeedsItsTilemapAndATilemapItsRenderer) {
    Entity lone_renderer = Entity_Create(&app);
    Component_Add(&app, lone_renderer, KST_TYPE_TILEMAP_RENDERER);
    Entity lone_tilemap = Entity_Create(&app);
    Tilemap* tilemap = static_cast<Tilemap*>(Component_Add(&app, lone_tilemap, KST_TYPE_TILEMAP));
    const int32_t cell[3] = {0, 0, 0};
    Tilemap_SetTile(&app, tilemap, cell, tile_a);
    // Neither a renderer alone nor a Tilemap alone produces entries.
    EXPECT_TRUE(Submit().empty());

    // Removing the renderer mid-run: the pair cache follows the world.
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    EXPECT_EQ(Submit().size(), 1u);
    Component_Remove(&app, e, KST_TYPE_TILEMAP_RENDERER);
    EXPECT_TRUE(Submit().empty());
}

TEST_F(TilemapDrawTest, SubmittingWithoutWorldOrTileTableDoesNothing) {
    // A null list, and an app with no world or tile table, must both return without adding
    // entries.
    Tilemap_SubmitView(&app, nullptr, nullptr, nullptr, 0);
    App bare{};
    Tilemap_SubmitView(&bare, list, nullptr, nullptr, 0);
    Tilemap_SubmitFrame(&bare, list);
    EXPECT_EQ(RenderList_EntryCount(list), 0);
}

TEST_F(TilemapDrawTest, TheGridRemovedMidRunFallsBackToTheDefaultLattice) {
    Entity grid_entity = Entity_Create(&app);
    Grid* grid = static_cast<Grid*>(Component_Add(&app, grid_entity, KST_TYPE_GRID));
    grid->cell_size[0] = grid->cell_size[1] = 2.0f;
    Entity e = NewLayer();
    Transform_SetParent(&app, e, grid_entity);
    Put(e, 3, 0, tile_a);
    std::vector<DrawEntry> entries = Submit();
    ASSERT_EQ(entries.size(), 1u);
    // With a cell size of 2, cell 3's centre is at 3 × 2 + 1 = 7. After the grid goes, the default
    // size of 1 gives 3.5.
    EXPECT_NEAR(entries[0].sphere_center[0], 7.0f, 1e-4f);
    Component_Remove(&app, grid_entity, KST_TYPE_GRID);
    entries = Submit();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NEAR(entries[0].sphere_center[0], 3.5f, 1e-4f);
}

struct QuadWalk {
    std::vector<uint32_t> sprites;
};
// Records each visited quad's sprite, in visit order.
static void CollectQuad(void* user, const SpriteInstance*, int32_t, uint32_t sprite, const float*, float) {
    static_cast<QuadWalk*>(user)->sprites.push_back(sprite);
}

TEST_F(TilemapDrawTest, QuadWalkVisitsEveryQuadOfATilemapWithARenderer) {
    Entity e = NewLayer();
    Put(e, 0, 0, tile_a);
    Put(e, 1, 0, tile_b);
    Put(e, 30, 0, tile_a);
    Transform_UpdateWorld(&app);
    QuadWalk walk;
    Tilemap_ForEachSpriteQuad(&app, e, nullptr, nullptr, CollectQuad, &walk);
    // All three quads come back, including the one in the separate chunk at x = 30, in cell order.
    EXPECT_EQ(walk.sprites, (std::vector<uint32_t>{sprite_a, sprite_b, sprite_a}));

    Component_Remove(&app, e, KST_TYPE_TILEMAP_RENDERER);
    walk.sprites.clear();
    Tilemap_ForEachSpriteQuad(&app, e, nullptr, nullptr, CollectQuad, &walk);
    // Without its renderer the walk visits nothing.
    EXPECT_TRUE(walk.sprites.empty());
}
