// The cell view of physics and navigation: chunk keys and revisions, cells
// of a chunk, physics sprites of animated tiles, and physics animation.

#include <map>

#include "tilemap/cells/cell_info.h"
#include "tilemap_fixture.h"

using ChunkRevisions = std::map<std::tuple<int32_t, int32_t, int32_t>, uint64_t>;

// Records the revision of each chunk reported, keyed by its chunk x, y and layer.
static void CollectChunk(void* user, const TilemapChunkKey* key, uint64_t revision) {
    (*static_cast<ChunkRevisions*>(user))[{key->x, key->y, key->z}] = revision;
}
// Copies each reported cell so it can be checked after the walk.
static void CollectCell(void* user, const TilemapCellInfo* cell) {
    static_cast<std::vector<TilemapCellInfo>*>(user)->push_back(*cell);
}

TEST_F(TilemapDrawTest, ChunksAreKeyedByChunkAndLayerAndAnEditRaisesOnlyItsOwnRevision) {
    Entity e = NewLayer();
    Put(e, -1, 0, tile_a, 0);
    Put(e, 16, 0, tile_a, 2);
    ChunkRevisions before;
    Tilemap_ForEachChunk(&app, Layer(e), CollectChunk, &before);
    ASSERT_EQ(before.size(), 2u);
    // Cell x -1 falls in chunk -1 and x 16 in chunk 1, so chunks are 16 cells wide and rounded
    // down; the layer becomes the key's third part.
    ASSERT_EQ(before.count({-1, 0, 0}), 1u);
    ASSERT_EQ(before.count({1, 0, 2}), 1u);

    // (17, 3) on layer 2 is in chunk (1, 0, 2), so only that chunk's revision should rise.
    Put(e, 17, 3, tile_b, 2);
    ChunkRevisions after;
    Tilemap_ForEachChunk(&app, Layer(e), CollectChunk, &after);
    EXPECT_EQ((after[{-1, 0, 0}]), (before[{-1, 0, 0}]));
    EXPECT_GT((after[{1, 0, 2}]), (before[{1, 0, 2}]));

    std::vector<TilemapCellInfo> cells;
    const TilemapChunkKey key{1, 0, 2}, missing{5, 5, 0};
    Tilemap_ForEachCellInChunk(&app, Layer(e), &missing, CollectCell, &cells);
    EXPECT_TRUE(cells.empty());
    Tilemap_ForEachCellInChunk(&app, Layer(e), &key, CollectCell, &cells);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].x, 16);
    // Cells come in row-major order, so (16, 0) comes before (17, 3).
    EXPECT_EQ(cells[1].y, 3);  // row-major
    EXPECT_EQ(cells[1].sprite, sprite_b);
    cells.clear();
    Tilemap_ForEachCell(&app, Layer(e), CollectCell, &cells);
    EXPECT_EQ(cells.size(), 3u);
}

TEST_F(TilemapDrawTest, PhysicsSeesTheCurrentFrameOnlyWhenTheTileAsksForIt) {
    Entity e = NewLayer();
    Put(e, 0, 0, AnimatedTile(2, 0));
    Put(e, 1, 0, AnimatedTile(2, TILE_ANIM_PHYSICS_FOLLOWS));
    // At 1.5 seconds and one frame a second the animation shows frame 1.
    app.time->time = 1.5f;  // frame 1 at one frame a second
    std::vector<TilemapCellInfo> cells;
    Tilemap_ForEachCell(&app, Layer(e), CollectCell, &cells);
    ASSERT_EQ(cells.size(), 2u);
    // Without the physics flag, physics keeps the first frame's sprite.
    EXPECT_EQ(cells[0].sprite, sprite_a);
    EXPECT_EQ(cells[1].sprite, sprite_b);
}

TEST_F(TilemapDrawTest, PhysicsAnimationRaisesTheRevisionOncePerFrameChange) {
    Entity e = NewLayer();
    Put(e, 0, 0, AnimatedTile(2, TILE_ANIM_PHYSICS_FOLLOWS));
    Put(e, 40, 0, tile_a);
    ChunkRevisions start, now;
    Tilemap_ForEachChunk(&app, Layer(e), CollectChunk, &start);
    // The first call counts one changed frame, since the physics-following cell has not been
    // animated yet.
    EXPECT_EQ(Tilemap_AnimatePhysics(&app, Layer(e)), 1);
    EXPECT_EQ(Tilemap_AnimatePhysics(&app, Layer(e)), 0) << "unchanged time";
    app.time->time = 1.2f;
    EXPECT_EQ(Tilemap_AnimatePhysics(&app, Layer(e)), 1);
    Tilemap_ForEachChunk(&app, Layer(e), CollectChunk, &now);
    EXPECT_GT((now[{0, 0, 0}]), (start[{0, 0, 0}]));
    // Cell x 40 is in chunk 2, which holds no physics-following animation, so its revision stays
    // put.
    EXPECT_EQ((now[{2, 0, 0}]), (start[{2, 0, 0}]));

    Layer(e)->animation_frame_rate = 0.0f;  // frames rest at the start frame
    // This call settles the cell on its start frame, so later times change nothing.
    Tilemap_AnimatePhysics(&app, Layer(e));
    for (float t : {2.2f, 3.7f, 9.0f}) {
        app.time->time = t;
        EXPECT_EQ(Tilemap_AnimatePhysics(&app, Layer(e)), 0) << t;
    }
}

TEST_F(TilemapDrawTest, ATilemapWithoutCellsReportsNothing) {
    Entity e = NewLayer();
    int calls = 0;
    auto count_chunk = [](void* n, const TilemapChunkKey*, uint64_t) { ++*static_cast<int*>(n); };
    auto count_cell = [](void* n, const TilemapCellInfo*) { ++*static_cast<int*>(n); };
    const TilemapChunkKey key{0, 0, 0};
    Tilemap_ForEachChunk(&app, Layer(e), count_chunk, &calls);
    Tilemap_ForEachCellInChunk(&app, Layer(e), &key, count_cell, &calls);
    Tilemap_ForEachCell(&app, Layer(e), count_cell, &calls);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tilemap_AnimatePhysics(&app, Layer(e)), 0);
    // A null tilemap is also answered with 0.
    EXPECT_EQ(Tilemap_AnimatePhysics(&app, nullptr), 0);
}
