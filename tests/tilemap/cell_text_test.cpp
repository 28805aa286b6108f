// The cell text: the empty form, the writer's exact records, reading back,
// and broken or hostile texts.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile.h"
#include "tilemap_fixture.h"

namespace {

// This is what a store with no cells writes: the word, version 1, the bounds minimum and size on
// each axis, then the tile, matrix and cell counts with empty lists.
const char kEmpty[] = "tilemap_cells 1 0 0 0 0 0 0 tiles 0 matrices 0 cells 0";
// Every failed read must log a line containing this text.
const char kBroken[] = "[KST_Tilemap] Tilemap hucreleri bozuk; okunabilen kismi yuklendi";

class CellTextTest : public TilemapTest {
protected:
    // Reads the text into a fresh store; its handle, and the result through `ok`.
    uint32_t ReadText(const std::string& text, int* ok = nullptr) {
        // The reader writes the new store's handle here; the tests expect a store even when the
        // result is 0.
        uint32_t handle = 0;
        int result = Tilemap_CellsFromText(&app, &handle, text.c_str());
        if (ok) *ok = result;
        return handle;
    }
    CellStore* Store(uint32_t handle) { return StoreAt(app.tilemaps, handle); }
};

TEST_F(CellTextTest, EmptyFormReadsAndWritesBothWays) {
    // Handle 0 and a fresh empty store both write the empty form, and reading it back writes it
    // again unchanged.
    EXPECT_EQ(CellsText(&app, 0), kEmpty);
    EXPECT_EQ(CellsText(&app, StoreNew(&app, 0)), kEmpty);
    int ok = 0;
    uint32_t h = ReadText(kEmpty, &ok);
    EXPECT_EQ(ok, 1);
    ASSERT_NE(Store(h), nullptr);
    EXPECT_EQ(Store(h)->cell_count, 0u);
    EXPECT_EQ(CellsText(&app, h), kEmpty);
    // The leading word is optional; any whitespace separates tokens.
    EXPECT_EQ(Tilemap_CellsFromText(&app, &h, " 1\t0 0 0 0 0 0\ntiles 0\rmatrices 0 cells 0"), 1);
    // Accepted text logs nothing.
    EXPECT_TRUE(TakeLog().empty());
    // A null handle pointer or a null text returns 0.
    EXPECT_EQ(Tilemap_CellsFromText(&app, nullptr, kEmpty), 0);
    EXPECT_EQ(Tilemap_CellsFromText(&app, &h, nullptr), 0);
}

TEST_F(CellTextTest, OneCellWritesTheExactRecord) {
    // Record fields are x y z, tile number (1-based in the tile list), colour r g b a, matrix
    // number and flags. Here that is tile 1, colour all ones, matrix 0 and flags 1.
    int32_t tile = Tile_Load(&app, "Assets/Tiles/cim.tile");
    std::string text = std::string("tilemap_cells 1 0 0 0 0 0 0 tiles 1 \"Assets/Tiles/cim.tile\" matrices 0 cells 1 ") +
                       "3 -2 0 1 1 1 1 1 0 1";
    int ok = 0;
    uint32_t h = ReadText(text, &ok);
    EXPECT_EQ(ok, 1);
    CellStore* store = Store(h);
    ASSERT_EQ(store->cell_count, 1u);
    Cell* cell = CellAt(store, {3, -2, 0});
    ASSERT_NE(cell, nullptr);
    int32_t held;
    // Tile palette entries are 4-byte tile ids addressed by the cell's palette index, and this one
    // must hold the id Tile_Load returned.
    memcpy(&held, store->tiles.entries + cell->tile * 4, 4);
    EXPECT_EQ(held, tile);
    // The header's empty box gives way to the one cell's box: minimum 3 -2 0, size 1 1 1.
    EXPECT_EQ(CellsText(&app, h),
              "tilemap_cells 1 3 -2 0 1 1 1 tiles 1 \"Assets/Tiles/cim.tile\" matrices 0 cells 1 3 -2 0 1 1 1 1 1 0 1");
}

TEST_F(CellTextTest, ValuesMatricesAndRecordsRoundTrip) {
    // Tile entry 2 is "none". Matrix 1 is the identity written with negative zeros, and matrix 2
    // is not the identity.
    std::string text =
        "tilemap_cells 1 -5 -5 0 20 20 2 tiles 3 \"guid:5a1e00000000000000000000000000aa\" \"none\" "
        "\"Assets/Tiles/su.tile\" matrices 2 "
        "1 0 0 0 0 1 0 0 0 0 1 0 -0 0 -0 1 "
        "0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1 "
        "cells 8 "
        "0 0 0 1 0.5 -0 1e9 16777217 1 2 "   // the identity written as a matrix: index 0
        "17 -1 1 3 1 1 1 1 2 7 "            // flags keep two bits
        "0 0 0 3 1 1 1 1 0 0 "              // duplicate: the first record wins
        "1 1 0 2 1 1 1 1 0 0 "              // tile "none": skipped
        "2 2 0 4 1 1 1 1 0 0 "              // tile number beyond N: skipped
        "3 3 0 0 1 1 1 1 0 0 "              // tile number 0: skipped
        "4 4 0 1 1 1 1 1 3 0 "              // matrix beyond M: skipped
        "-3 -3 0 1 0.25 0.25 0.25 1 0 1";
    int ok = 0;
    uint32_t h = ReadText(text, &ok);
    // Three of the eight records survive: (0, 0, 0), (17, -1, 1) and (-3, -3, 0).
    EXPECT_EQ(ok, 1);
    CellStore* store = Store(h);
    EXPECT_EQ(store->cell_count, 3u);
    // Matrix 1 equals the identity, so its record stores matrix 0, and the identity is left out of
    // the written list.
    EXPECT_EQ(CellAt(store, {0, 0, 0})->matrix, 0u);
    EXPECT_EQ(CellAt(store, {17, -1, 1})->flags, 3u);
    EXPECT_NE(CellAt(store, {17, -1, 1})->matrix, 0u);
    EXPECT_EQ(CellAt(store, {1, 1, 0}), nullptr);
    EXPECT_EQ(store->bounds_min[0], -5);  // the header's box is merged in
    // The header box covers x from -5 to 14. The cell at x 17 stretches it to 17 - (-5) + 1 = 23,
    // while y and z stay inside.
    EXPECT_EQ(store->bounds_size[0], 23);
    std::string written = CellsText(&app, h);
    // On writing, tiles and matrices renumber to the surviving entries (tile 3 becomes 2, matrix 2
    // becomes 1). Colours pass through float, so 1e9 prints as 1e+09 and 16777217 rounds to
    // 16777216, and the header carries the merged box.
    EXPECT_EQ(written,
              "tilemap_cells 1 -5 -5 0 23 20 2 tiles 2 \"guid:5a1e00000000000000000000000000aa\" "
              "\"Assets/Tiles/su.tile\" matrices 1 0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1 cells 3 "
              "-3 -3 0 1 0.25 0.25 0.25 1 0 1 0 0 0 1 0.5 -0 1e+09 16777216 0 2 17 -1 1 2 1 1 1 1 1 3");
    // Reading the written text and writing it again gives the same text.
    uint32_t again = ReadText(written);
    EXPECT_EQ(CellsText(&app, again), written);
}

TEST_F(CellTextTest, BrokenTextsKeepWhatWasReadAndLog) {
    // The columns are the expected result, the cells kept, and whether the header's box was
    // merged.
    const std::string head = "tilemap_cells 1 0 0 0 4 4 1 tiles 1 \"Assets/Tiles/cim.tile\" matrices 0 cells ";
    struct Case {
        const char* name;
        std::string text;
        int ok;
        uint32_t cells;
        bool header_bounds;
    } cases[] = {
        {"version 2", "tilemap_cells 2 0 0 0 0 0 0 tiles 0 matrices 0 cells 0", 0, 0, false},
        {"line break after tiles", "tilemap_cells 1 0 0 0 1 1 1 tiles\n0 matrices 0 cells 0", 0, 0, false},
        {"tiles glued", "tilemap_cells 1 0 0 0 1 1 1 tiles0 matrices 0 cells 0", 0, 0, false},
        {"negative tiles", "tilemap_cells 1 0 0 0 1 1 1 tiles -1 matrices 0 cells 0", 0, 0, false},
        {"unquoted tile", "tilemap_cells 1 0 0 0 1 1 1 tiles 1 Assets matrices 0 cells 0", 0, 0, false},
        {"open quote", "tilemap_cells 1 0 0 0 1 1 1 tiles 1 \"Assets matrices 0 cells 0", 0, 0, false},
        {"negative matrices", "tilemap_cells 1 0 0 0 1 1 1 tiles 0 matrices -3 cells 0", 0, 0, false},
        {"short matrix", "tilemap_cells 1 0 0 0 1 1 1 tiles 0 matrices 1 1 0 0 cells 0", 0, 0, true},
        {"cells missing", "tilemap_cells 1 0 0 0 4 4 1 tiles 0 matrices 0", 0, 0, true},
        {"cut record", head + "2 0 0 0 1 1 1 1 1 0 1 1 1 0 1 1", 0, 1, true},
        {"huge counts", "tilemap_cells 1 0 0 0 1 1 1 tiles 2147483647 \"none\"", 0, 0, false},
        {"huge cells", head + "2147483647 0 0 0 1 1 1 1 1 0 1", 0, 1, true},
        {"negative cells", head + "-5 0 0 0 1 1 1 1 1 0 1", 1, 0, true},
    };
    // In these cases the header box is kept once the matrix count itself was read, even when
    // matrix data or records fail later. A negative cell count reads as no records and passes,
    // with the trailing tokens left unread.
    for (const Case& c : cases) {
        // The log is emptied first, so only this case's lines are counted.
        TakeLog();
        int ok = -1;
        uint32_t h = ReadText(c.text, &ok);
        EXPECT_EQ(ok, c.ok) << c.name;
        ASSERT_NE(Store(h), nullptr) << c.name;
        EXPECT_EQ(Store(h)->cell_count, c.cells) << c.name;
        // A nonzero x size shows that either the header's box or a read cell reached the bounds.
        EXPECT_EQ(Store(h)->bounds_size[0] != 0, c.header_bounds || c.cells > 0) << c.name;
        std::vector<std::string> log = TakeLog();
        // A failed read logs exactly one line, and a good read logs none.
        EXPECT_EQ(log.size(), c.ok ? 0u : 1u) << c.name;
        if (!c.ok && !log.empty()) {
            EXPECT_NE(log[0].find(kBroken), std::string::npos) << c.name;
        }
    }
}

TEST_F(CellTextTest, TextCutAtEveryTokenNeverBreaksTheStore) {
    // Two tiles, one matrix and two records; every prefix is read in turn, including cuts inside
    // tokens.
    std::string full =
        "tilemap_cells 1 -1 -1 0 3 3 1 tiles 2 \"Assets/Tiles/cim.tile\" \"Assets/Tiles/su.tile\" matrices 1 "
        "0 1 0 0 -1 0 0 0 0 0 1 0 0 0 0 1 cells 2 0 0 0 1 1 1 1 1 1 0 1 0 0 2 0.5 0.5 0.5 1 0 1";
    uint32_t previous_cells = 0;
    for (size_t cut = 0; cut <= full.size(); cut++) {
        int ok = -1;
        uint32_t h = ReadText(full.substr(0, cut), &ok);
        CellStore* store = Store(h);
        ASSERT_NE(store, nullptr) << cut;
        EXPECT_GE(store->cell_count, previous_cells) << cut;  // never fewer cells for a longer prefix
        previous_cells = store->cell_count;
        // Only the whole text reads as good, because every shorter prefix leaves some declared
        // field unread.
        EXPECT_EQ(ok, cut == full.size() ? 1 : 0) << cut;
        // Each prefix's store is freed before the next read.
        TilemapCells_Free(&app, int32_t(h));
    }
    EXPECT_EQ(previous_cells, 2u);
}

TEST_F(CellTextTest, CoordinatesAtTheInt32Limits) {
    // The third record's 99999999999 and -99999999999 lie outside int32.
    std::string text = "tilemap_cells 1 0 0 0 0 0 0 tiles 1 \"Assets/Tiles/cim.tile\" matrices 0 cells 3 "
                       "2147483647 -2147483648 2147483647 1 1 1 1 1 0 0 "
                       "-2147483648 2147483647 -2147483648 1 1 1 1 1 0 0 "
                       "99999999999 -99999999999 0 1 1 1 1 1 0 0";
    int ok = 0;
    uint32_t h = ReadText(text, &ok);
    EXPECT_EQ(ok, 1);
    CellStore* store = Store(h);
    EXPECT_EQ(store->cell_count, 3u);
    EXPECT_NE(CellAt(store, {INT32_MAX, INT32_MIN, 0}), nullptr);  // the last saturates
    ASSERT_NE(CellAt(store, {INT32_MAX, INT32_MIN, INT32_MAX}), nullptr);
    ASSERT_NE(CellAt(store, {INT32_MIN, INT32_MAX, INT32_MIN}), nullptr);
    // x runs from INT32_MIN to INT32_MAX, so its size of 2^32 is held at INT32_MAX.
    EXPECT_EQ(store->bounds_min[0], INT32_MIN);
    EXPECT_EQ(store->bounds_size[0], INT32_MAX);
    std::string written = CellsText(&app, h);
    // The writer prints the extremes in full, and its output reads back to the same text.
    EXPECT_NE(written.find("2147483647 -2147483648 2147483647 1"), std::string::npos) << written;
    EXPECT_EQ(CellsText(&app, ReadText(written)), written);
}

TEST_F(CellTextTest, TemplatesSurviveTheWorldClear) {
    // A template parse returns a nonzero handle to a template store; even unreadable text gives a
    // store and logs one line.
    int32_t t = TilemapCells_ParseTemplate(&app, "tilemap_cells 1 0 0 0 0 0 0 tiles 0 matrices 0 cells 0");
    ASSERT_NE(t, 0);
    EXPECT_EQ(Store(uint32_t(t))->is_template, 1u);
    int32_t broken = TilemapCells_ParseTemplate(&app, "garbage");
    ASSERT_NE(broken, 0);
    EXPECT_EQ(TakeLog().size(), 1u);
    uint32_t plain = ReadText(kEmpty);
    // The world clear frees the plain read store but keeps the template.
    Tilemap_ClearWorld(&app);
    EXPECT_NE(Store(uint32_t(t)), nullptr);
    EXPECT_EQ(Store(plain), nullptr);
}

}  // namespace

// Each record in a chunk of its own opens 8 KB for some twenty bytes of text:
// reading stops once the text's chunks pass their budget (16 times the text,
// at least 32 MB), keeping what was read, while the same records packed into
// few chunks read whole.
TEST_F(CellTextTest, SparseTextsStopAtTheirChunkBudget) {
    // The header declares 6000 records, each using tile 1, white, matrix 0 and flags 0.
    const std::string head = "tilemap_cells 1 0 0 0 1 1 1 tiles 1 \"Assets/Tiles/cim.tile\" matrices 0 cells 6000";
    std::string spread = head, packed = head;
    for (int i = 0; i < 6000; i++) {
        // The spread text places records 16 apart on both axes, 100 across and 60 down, one per
        // chunk. The packed text fills x 0..99 and y 0..59, only 7 by 4 = 28 chunks.
        spread += " " + std::to_string((i % 100) * 16) + " " + std::to_string((i / 100) * 16) + " 0 1 1 1 1 1 0 0";
        packed += " " + std::to_string(i % 100) + " " + std::to_string(i / 100) + " 0 1 1 1 1 1 0 0";
    }
    TakeLog();
    int ok = -1;
    // The packed text reads whole and logs nothing.
    uint32_t h = ReadText(packed, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Store(h)->cell_count, 6000u);
    EXPECT_TRUE(TakeLog().empty());

    h = ReadText(spread, &ok);
    EXPECT_EQ(ok, 0);
    // The budget is the larger of 32 MB and 16 times the text length.
    const uint64_t budget = std::max<uint64_t>(32ull << 20, 16 * spread.size());
    // Together with the next check, this pins the chunk count to the largest whose chunks fit the
    // budget, so reading stops before the first chunk that would pass it.
    EXPECT_LE(uint64_t(Store(h)->chunk_count) * sizeof(Chunk), budget);
    EXPECT_GT(uint64_t(Store(h)->chunk_count + 1) * sizeof(Chunk), budget);
    // With one record per chunk, the kept cells equal the chunks.
    EXPECT_EQ(Store(h)->cell_count, uint32_t(Store(h)->chunk_count));
    std::vector<std::string> log = TakeLog();
    // Two lines are expected: the sparse-text warning, then the usual broken-text line.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("[KST_Tilemap] Hucre metni cok seyrek"), std::string::npos);
    EXPECT_NE(log[1].find(kBroken), std::string::npos);
}
