// Putting tiles: palettes, counts, revisions, events and neighbouring rule
// cells; and the geometry built from a chunk.

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/events/events.h"
#include "edit_fixture.h"
#include "render/render_rows.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/geometry/chunk_geometry.h"
#include "tilemap/rules/rule_resolution.h"

namespace {

// Records every tile-changed event. Delivered dispatches the event queue before counting, so the
// count covers everything raised so far.
class PutTiles : public EditTest {
protected:
    EventLog log;
    void SetUp() override {
        EditTest::SetUp();
        Event_Subscribe(&app, kTileChangedEvent, RecordTileChanged, &log, 0);
    }
    size_t Delivered() {
        Event_Dispatch(&app);
        return log.events.size();
    }
};

// Putting tile 0 where there is no tile must return 0, raise no event and leave the store
// revision, the chunk revision and the chunk count unchanged.
TEST_F(PutTiles, TileZeroIntoAnEmptyCellDoesNothing) {
    uint64_t entity;
    Tilemap* tilemap = NewTilemap(&entity);
    int32_t tile = PlainTile();
    Tilemap_SetTile(&app, tilemap, At(0, 0), tile);
    CellStore* store = Store(tilemap);
    Delivered();
    log.events.clear();
    // Taken after the first put and its event are flushed, so any change caused by the calls below
    // would show.
    uint64_t store_revision = store->revision, chunk_revision = store->chunks[0]->revision;
    EXPECT_EQ(Tilemap_SetTile(&app, tilemap, At(1, 0), 0), 0);     // an empty cell of a chunk
    EXPECT_EQ(Tilemap_SetTile(&app, tilemap, At(100, 0), 0), 0);   // no chunk at all
    EXPECT_EQ(PutTile(&app, tilemap, store, CellKey{2, 0, 0}, 777), 0);  // an invalid tile counts as 0
    EXPECT_EQ(Delivered(), 0u);
    EXPECT_EQ(store->revision, store_revision);
    EXPECT_EQ(store->chunks[0]->revision, chunk_revision);
    EXPECT_EQ(store->chunk_count, 1);
}

// Putting the same tile again still returns 1. It resets the cell colour, so the green channel is
// back to 1, and restores the identity matrix. It also lowers the use count of the turned matrix
// to 0 and raises a second event carrying owner, cell and tile.
TEST_F(PutTiles, PuttingTheSameTileAgainResetsTheCellAndReports) {
    uint64_t entity;
    Tilemap* tilemap = NewTilemap(&entity);
    int32_t tile = PlainTile(0.0f, 0);  // the cell's own colour and matrix count
    ASSERT_EQ(Tilemap_SetTile(&app, tilemap, At(3, 4, 2), tile), 1);
    const float red[4] = {1, 0, 0, 1};
    float turned[16];
    const float p[3] = {0, 0, 0}, r[3] = {0, 0, 45}, s[3] = {1, 1, 1};
    // A 45 degree turn about z is not the identity, so setting it takes palette entry 1.
    float4x4_trs(turned, p, r, s);
    Tilemap_SetColor(&app, tilemap, At(3, 4, 2), red);
    Tilemap_SetTransformMatrix(&app, tilemap, At(3, 4, 2), turned);
    ASSERT_EQ(Store(tilemap)->matrices.counts[1], 1);
    EXPECT_EQ(Tilemap_SetTile(&app, tilemap, At(3, 4, 2), tile), 1);
    float color[4], matrix[16];
    Tilemap_GetColor(color, &app, tilemap, At(3, 4, 2));
    Tilemap_GetTransformMatrix(matrix, &app, tilemap, At(3, 4, 2));
    EXPECT_EQ(color[1], 1.0f);
    EXPECT_EQ(memcmp(matrix, kIdentity4, sizeof matrix), 0);
    EXPECT_EQ(Store(tilemap)->matrices.counts[1], 0);  // the cell's own matrix was released
    // Only the two puts raise events; setting the colour and the matrix raises none.
    ASSERT_EQ(Delivered(), 2u);
    const TilemapTileChanged& e = log.events[1];
    EXPECT_EQ(e.owner, entity);
    EXPECT_EQ(e.x, 3);
    EXPECT_EQ(e.y, 4);
    EXPECT_EQ(e.z, 2);
    EXPECT_EQ(e.tile, tile);
}

// Cells (-1,-1) and (16,0) lie in different chunks. Clearing the only cell of the first chunk
// removes that chunk, leaves one tile counted, and makes the third event report tile 0.
TEST_F(PutTiles, ClearingTheLastCellRemovesItsChunk) {
    Tilemap* tilemap = NewTilemap();
    int32_t tile = PlainTile();
    Tilemap_SetTile(&app, tilemap, At(-1, -1), tile);
    Tilemap_SetTile(&app, tilemap, At(16, 0), tile);
    ASSERT_EQ(Store(tilemap)->chunk_count, 2);
    EXPECT_EQ(Tilemap_SetTile(&app, tilemap, At(-1, -1), 0), 1);
    EXPECT_EQ(Store(tilemap)->chunk_count, 1);
    EXPECT_EQ(ChunkOfCell(tilemap, -1, -1), nullptr);
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 1);
    ASSERT_EQ(Delivered(), 3u);
    EXPECT_EQ(log.events[2].tile, 0);
}

// Forty plain cells leave the matrix palette at one entry. Forty cells turned 90 degrees share one
// new entry with use count 40, and putting the plain tile back over them brings that count to 0.
TEST_F(PutTiles, TurnedTilesShareOneMatrixEntry) {
    Tilemap* tilemap = NewTilemap();
    int32_t plain = PlainTile(), turned = PlainTile(90.0f);
    for (int x = 0; x < 40; x++) Tilemap_SetTile(&app, tilemap, At(x, 0), plain);
    EXPECT_EQ(Store(tilemap)->matrices.count, 1);  // the identity needs no entry
    for (int x = 0; x < 40; x++) Tilemap_SetTile(&app, tilemap, At(x, 1), turned);
    const CellPalette& m = Store(tilemap)->matrices;
    ASSERT_EQ(m.count, 2);
    EXPECT_EQ(m.counts[1], 40);
    for (int x = 0; x < 40; x++) Tilemap_SetTile(&app, tilemap, At(x, 1), plain);
    EXPECT_EQ(m.counts[1], 0);
}

TEST_F(PutTiles, ARuleNeighbourInAnotherChunkGetsANewRevision) {
    Tilemap* tilemap = NewTilemap();
    // The rule matches when neighbour (1,0) holds this same tile.
    int32_t rule = RuleTile({{{{1, 0, TILE_STATE_THIS}}}});
    // Cell (15,0) is the last slot of its chunk and (16,0) the first of the next. Placing the
    // second tile must therefore re-resolve the first across the border to rule 1, orientation 0,
    // raise that chunk's revision and mark it dirty.
    Tilemap_SetTile(&app, tilemap, At(15, 0), rule);
    Chunk* left = ChunkOfCell(tilemap, 15, 0);
    EXPECT_EQ(left->cells[15].variant, 0u);
    uint64_t before = left->revision;
    Tilemap_SetTile(&app, tilemap, At(16, 0), rule);
    EXPECT_EQ(left->cells[15].variant, Word(1, 0));
    EXPECT_GT(left->revision, before);
    EXPECT_EQ(left->dirty, 1);
    EXPECT_EQ(ChunkOfCell(tilemap, 16, 0)->cells[0].variant, 0u);  // nothing to its right
}

TEST_F(PutTiles, RuleOrientationsTurnAndMirrorTheCellMatrix) {
    struct Case {
        int32_t layout;
        uint32_t orientation;
        float angle;
        float scale[3];
    };
    const Case cases[] = {
        {TILE_LAYOUT_HEX_FLAT, 11, -180.0f, {1, -1, 1}},
        {TILE_LAYOUT_HEX_POINT, 11, 180.0f, {-1, 1, 1}},
        {TILE_LAYOUT_RECTANGLE, 1, 90.0f, {1, 1, 1}},
        {TILE_LAYOUT_RECTANGLE, 8, 0.0f, {-1, 1, 1}},
        {TILE_LAYOUT_HEX_POINT, 2, 120.0f, {1, 1, 1}},
    };
    // Each case writes an orientation into the variant and compares CellMatrix with a TRS of the
    // given z angle and mirroring scale, to within 1e-6 per element. For example, orientation 11
    // on TILE_LAYOUT_HEX_FLAT is a -180 degree turn with y mirrored.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " orientation " << c.orientation);
        Tilemap* tilemap = NewTilemap();
        Tilemap_SetTile(&app, tilemap, At(0, 0), RuleTile({RuleDef{}}, c.layout));
        CellStore* store = Store(tilemap);
        EnsureResolved(&app, store);
        Cell* cell = CellAt(store, CellKey{0, 0, 0});
        // Written after EnsureResolved so the matrix is built from exactly the orientation under
        // test.
        cell->variant = Word(1, c.orientation);
        float got[16], want[16];
        const float p[3] = {0, 0, 0}, r[3] = {0, 0, c.angle};
        float4x4_trs(want, p, r, c.scale);
        CellMatrix(got, &app, store, cell);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    }
}

class ChunkGeometry : public EditTest {
protected:
    TilemapDrawContext context{};
    // Identity world matrix, white colour, centred anchor, rate 1 and the default grid, so each
    // quad's centre falls on its cell's lattice position.
    void SetUp() override {
        EditTest::SetUp();
        memcpy(context.world, kIdentity4, sizeof context.world);
        for (float& c : context.color) c = 1.0f;
        context.tile_anchor[0] = context.tile_anchor[1] = 0.5f;
        context.rate = 1.0f;
        context.grid = kDefaultGrid;
    }
    // A plain tile showing the sprite loaded from the path.
    int32_t SpriteTile(const char* path) {
        int32_t tile = PlainTile();
        Tile_Get(&app, tile)->sprite = int32_t(Sprite_Load(&app, path));
        Tile_Changed(&app, tile);
        return tile;
    }
    // The lattice position of a built quad's centre.
    static void QuadCell(const SpriteInstance& q, float* x, float* y) {
        *x = q.c0[3] + 0.5f * (q.c0[0] + q.c0[1]);
        *y = q.c1[3] + 0.5f * (q.c1[0] + q.c1[1]);
    }
};

// Sort order 3 is expected to start at the top-right cell (15.5, 15.5) and move right to left
// within a row, then down a row, ending at (0.5, 0.5). Rows 8 to 15 use the water tile, so the
// first of the two texture batches holds its 128 quads.
TEST_F(ChunkGeometry, SortOrderThreeRunsFromTheTopRightCorner) {
    Tilemap* tilemap = NewTilemap();
    int32_t sand = SpriteTile("Assets/Sprites/kum.png"), water = SpriteTile("Assets/Sprites/su.png");
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) Tilemap_SetTile(&app, tilemap, At(x, y), y < 8 ? sand : water);
    Chunk* chunk = Store(tilemap)->chunks[0];
    context.sort_order = 3;
    // Building clears the chunk's dirty mark.
    BuildChunk(&app, Store(tilemap), chunk, &context, kIdentity4, 0.0);
    ASSERT_EQ(chunk->quad_count, 256);
    EXPECT_EQ(chunk->dirty, 0);
    float x, y, last_x = 1e9f, last_y = 1e9f;
    QuadCell(chunk->quads[0], &x, &y);
    EXPECT_NEAR(x, 15.5f, 1e-4f);
    EXPECT_NEAR(y, 15.5f, 1e-4f);
    for (int i = 0; i < 256; i++) {
        QuadCell(chunk->quads[i], &x, &y);
        EXPECT_TRUE(y < last_y - 0.5f || (std::fabs(y - last_y) < 1e-3f && x < last_x)) << i;
        last_x = x, last_y = y;
    }
    EXPECT_NEAR(x, 0.5f, 1e-4f);
    EXPECT_NEAR(y, 0.5f, 1e-4f);
    // Two textures, in two runs (the rows from the top are water first).
    ASSERT_EQ(chunk->batch_count, 2);
    EXPECT_EQ(chunk->batches[0].quad_count, 128);
    EXPECT_EQ(chunk->quad_sprites[0], Tile_Get(&app, water)->sprite);
    EXPECT_GT(chunk->radius, 11.0f);  // the whole 16 x 16 square, widened
}

// After a cell is removed, a rebuild reuses the same quad array, keeping capacity 5 with 4 quads.
// A tile with no sprite occupies a cell but adds no quad.
TEST_F(ChunkGeometry, QuadArraysAreKeptAndGrowOnlyToTheCellCount) {
    Tilemap* tilemap = NewTilemap();
    int32_t sand = SpriteTile("Assets/Sprites/kum.png");
    for (int x = 0; x < 5; x++) Tilemap_SetTile(&app, tilemap, At(x, 0), sand);
    Chunk* chunk = Store(tilemap)->chunks[0];
    BuildChunk(&app, Store(tilemap), chunk, &context, kIdentity4, 0.0);
    EXPECT_EQ(chunk->quad_capacity, 5);
    const SpriteInstance* rows = chunk->quads;
    Tilemap_SetTile(&app, tilemap, At(4, 0), 0);
    BuildChunk(&app, Store(tilemap), chunk, &context, kIdentity4, 0.0);
    EXPECT_EQ(chunk->quads, rows);
    EXPECT_EQ(chunk->quad_count, 4);
    EXPECT_EQ(chunk->quad_capacity, 5);
    // A cell whose tile shows no sprite adds no quad.
    Tilemap_SetTile(&app, tilemap, At(9, 0), PlainTile());
    BuildChunk(&app, Store(tilemap), chunk, &context, kIdentity4, 0.0);
    EXPECT_EQ(chunk->quad_count, 4);
}

// Times 0 and 0.5 both show frame 0 and give equal keys, while 1.5 shows frame 1 and a different
// key. At rate 0 the key does not move. Building a chunk with no animated cells leaves its key
// untouched, and building the animated chunk stores the key for time 1.5 and shows frame 1.
TEST_F(ChunkGeometry, TheAnimationKeyFollowsTheFramesShown) {
    Tilemap* tilemap = NewTilemap();
    int32_t water = Tile_Create(&app);  // three frames, one a second
    const int32_t frames[3] = {int32_t(Sprite_Load(&app, "Assets/Sprites/su.png")),
                               int32_t(Sprite_Load(&app, "Assets/Sprites/kum.png")),
                               int32_t(Sprite_Load(&app, "Assets/Sprites/cim.png"))};
    Tile_Get(&app, water)->kind = TILE_ANIMATED;
    Tile_SetFrames(&app, water, frames, 3);
    Tile_Changed(&app, water);
    Tilemap_SetTile(&app, tilemap, At(0, 0), water);
    Tilemap_SetTile(&app, tilemap, At(16, 0), SpriteTile("Assets/Sprites/kum.png"));
    CellStore* store = Store(tilemap);
    Chunk* animated = ChunkOfCell(tilemap, 0, 0);
    Chunk* plain = ChunkOfCell(tilemap, 16, 0);
    EXPECT_EQ(animated->animated_cells, 1);
    EXPECT_EQ(ChunkAnimKey(&app, store, animated, 0.0, 1.0f), ChunkAnimKey(&app, store, animated, 0.5, 1.0f));
    EXPECT_NE(ChunkAnimKey(&app, store, animated, 0.0, 1.0f), ChunkAnimKey(&app, store, animated, 1.5, 1.0f));
    EXPECT_EQ(ChunkAnimKey(&app, store, animated, 0.0, 0.0f), ChunkAnimKey(&app, store, animated, 9.0, 0.0f));
    // A marker value, so any write to the key by BuildChunk on the plain chunk would show.
    plain->animation_key = 1234;
    BuildChunk(&app, store, plain, &context, kIdentity4, 5.0);
    EXPECT_EQ(plain->animation_key, 1234u);
    BuildChunk(&app, store, animated, &context, kIdentity4, 1.5);
    EXPECT_EQ(animated->animation_key, ChunkAnimKey(&app, store, animated, 1.5, 1.0f));
    EXPECT_EQ(animated->quad_sprites[0], frames[1]);
}

}  // namespace
