// The Tilemap component (layout grid, orientation) and the editing
// interface: blocks, fills, swaps, appearance, queries, bounds, bad input.

#include <climits>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/events/events.h"
#include "edit_fixture.h"
#include "tilemap/cells/cell_matrix.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/grid/grid.h"
#include "tilemap/tilemap.h"
#include "world/components/component.h"
#include "world/entity/entity.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// Reads cells x0 through x1 inclusive on row y, in order, so a whole row can be checked against
// one vector; an empty cell reads as 0.
std::vector<int32_t> Row(App* app, Tilemap* tilemap, int32_t x0, int32_t x1, int32_t y) {
    std::vector<int32_t> row;
    for (int32_t x = x0; x <= x1; x++) row.push_back(Tilemap_GetTile(app, tilemap, At(x, y)));
    return row;
}

using TilemapEdit = EditTest;

TEST_F(TilemapEdit, TheLayoutGridIsSearchedUpwardsOnly) {
    // child_of_map stays 0 until it is later made a child of the lone tilemap, where it carries a
    // Grid that must not be found.
    uint64_t parent = Entity_Create(&app), child_of_map = 0;
    Grid* grid = static_cast<Grid*>(Component_Add(&app, parent, KST_TYPE_GRID));
    grid->cell_size[0] = 2;
    uint64_t entity;
    NewTilemap(&entity, parent);
    EXPECT_EQ(Tilemap_LayoutGrid(&app, entity), grid);
    float local[3];
    // With cell_size[0] set to 2, cell x 3 lands at local x 6, and the third coordinate, 7, leaves
    // local z at 0.
    Tilemap_CellToLocal(local, &app, entity, At(3, 4, 7));
    EXPECT_EQ(local[0], 6.0f);
    EXPECT_EQ(local[2], 0.0f);
    uint64_t lone;
    NewTilemap(&lone);
    child_of_map = Entity_Create(&app);
    Transform_SetParent(&app, child_of_map, lone);
    Component_Add(&app, child_of_map, KST_TYPE_GRID);
    // A Grid on a child of the tilemap does not count, because only the tilemap's ancestors are
    // searched.
    EXPECT_EQ(Tilemap_LayoutGrid(&app, lone), nullptr);
    // Without a layout grid cells map one to one: cell (3, 4) is local (3, 4).
    Tilemap_CellToLocal(local, &app, lone, At(3, 4, 7));
    EXPECT_EQ(local[0], 3.0f);
    EXPECT_EQ(local[1], 4.0f);
    EXPECT_EQ(local[2], 0.0f);
    // An entity with no Tilemap still answers, using an anchor of half a cell, so the centre of
    // (3, 4) is (3.5, 4.5).
    Tilemap_GetCellCenterLocal(local, &app, Entity_Create(&app), At(3, 4, 7));  // no Tilemap: default anchor
    EXPECT_EQ(local[0], 3.5f);
    EXPECT_EQ(local[1], 4.5f);
}

TEST_F(TilemapEdit, OrientationMatrices) {
    Tilemap tilemap{};
    struct Case {
        int32_t orientation;
        float point[3], expected[3];
    };
    // Orientations 7 and -1 are out of range and give the identity; of these cases only 6 depends
    // on the offset, rotation and scale set below.
    const Case cases[] = {
        {7, {1, 2, 3}, {1, 2, 3}},   {-1, {1, 2, 3}, {1, 2, 3}}, {1, {1, 1, 0}, {1, 0, 1}},
        {2, {1, 1, 0}, {-1, -1, 0}}, {3, {1, 1, 0}, {0, 1, 1}},  {5, {1, 1, 0}, {0, 1, -1}},
        {6, {1, 0, 0}, {1, 2, 0}},
    };
    // Traced for orientation 6: (1, 0, 0) scaled by 2 in x is (2, 0, 0), turned 90 degrees about z
    // is (0, 2, 0), and moved by the offset of 1 in x is (1, 2, 0).
    tilemap.orientation_offset[0] = 1;
    tilemap.orientation_rotation[2] = 90;
    tilemap.orientation_scale[0] = 2, tilemap.orientation_scale[1] = tilemap.orientation_scale[2] = 1;
    for (const Case& c : cases) {
        tilemap.orientation = c.orientation;
        float m[16], out[3];
        // Tilemap_OrientationMatrix fills m and returns a matrix pointer, so its result goes
        // straight into Grid_TransformPoint.
        Grid_TransformPoint(out, Tilemap_OrientationMatrix(m, &tilemap), c.point);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "orientation " << c.orientation;
    }
    float m[16];
    // A null tilemap yields the exact identity, bit for bit.
    EXPECT_EQ(memcmp(Tilemap_OrientationMatrix(m, nullptr), kIdentity4, sizeof m), 0);
}

TEST_F(TilemapEdit, ABlockWritesAndClearsUnderOneRevision) {
    Tilemap* tilemap = NewTilemap();
    int32_t a = PlainTile(), b = PlainTile(90.0f), kept = PlainTile();
    // Around the corner of four chunks; (16, 15) holds a tile to clear and
    // (20, 15) keeps its chunk alive.
    Tilemap_SetTile(&app, tilemap, At(16, 15), a);
    Tilemap_SetTile(&app, tilemap, At(20, 15), kept);
    uint64_t before = Tilemap_Revision(&app, tilemap);
    const int32_t tiles[4] = {a, 0, b, a};
    // Tiles are read in row-major order over the 2 x 2 block: (15, 15) gets a, (16, 15) gets 0 and
    // is cleared, (15, 16) gets b, (16, 16) gets a.
    Tilemap_SetTilesBlock(&app, tilemap, At(15, 15), At(2, 2, 1), tiles);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(15, 15)), a);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(16, 15)), 0);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(15, 16)), b);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(16, 16)), a);
    // a twice, b once and the kept tile at (20, 15) make 4; the cleared cell no longer counts.
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 4);
    // Every chunk the block touched carries the same revision, so a whole block write raises it
    // once rather than once per cell.
    uint64_t shared = ChunkOfCell(tilemap, 15, 15)->revision;
    EXPECT_GT(shared, before);
    for (At cell : {At(16, 15), At(15, 16), At(16, 16)}) EXPECT_EQ(ChunkOfCell(tilemap, cell[0], cell[1])->revision, shared);
    // The tilemap's own revision ends above that shared chunk revision.
    EXPECT_GT(Tilemap_Revision(&app, tilemap), shared);
    EXPECT_EQ(Store(tilemap)->matrices.counts[1], 1);
    int32_t out[4];
    // Reading returns the number of cells in the box, empty ones included, and writes 0 for the
    // cleared cell.
    EXPECT_EQ(Tilemap_GetTilesBlock(&app, tilemap, At(15, 15), At(2, 2, 1), out), 4);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{a, 0, b, a}));
    // A box with a zero dimension has no cells and reads nothing.
    EXPECT_EQ(Tilemap_GetTilesBlock(&app, tilemap, At(15, 15), At(3, 0, 1), out), 0);
}

TEST_F(TilemapEdit, FillsAndSwaps) {
    Tilemap* tilemap = NewTilemap();
    int32_t wall = PlainTile(), floor = PlainTile(), water = PlainTile();
    // A 5 x 3 ring of wall (x 0..4, y 0..2) with an empty middle of 3 x 1.
    Tilemap_BoxFill(&app, tilemap, At(99, 99, 0), wall, 4, 0, 0, 2);
    Tilemap_BoxFill(&app, tilemap, At(0, 0, 0), 0, 1, 1, 3, 1);
    // The 5 x 3 box holds 15 cells; clearing the 3 x 1 middle leaves 12.
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 12);
    int32_t origin[3], size[3];
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    EXPECT_EQ(size[0], 5);
    // Empty and inside the bounds: the 4-connected empty region within them.
    Tilemap_FloodFill(&app, tilemap, At(2, 1), floor);
    EXPECT_EQ(Row(&app, tilemap, 0, 4, 1), (std::vector<int32_t>{wall, floor, floor, floor, wall}));
    // Empty and outside the bounds: that cell only.
    Tilemap_FloodFill(&app, tilemap, At(10, 10), floor);
    // 12 walls, 3 floors inside the ring and the one floor at (10, 10) make 16.
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 16);
    // Same tile: nothing; an invalid tile clears like tile 0 would.
    Tilemap_FloodFill(&app, tilemap, At(0, 0), wall);
    // (30, 30) is already empty, so clearing it changes nothing and the count stays 16.
    Tilemap_FloodFill(&app, tilemap, At(30, 30), 12345);
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 16);
    // A filled region is bounded by its tiles.
    Tilemap_FloodFill(&app, tilemap, At(1, 1), water);
    // The flood replaces the connected floor cells; the floor at (10, 10) is not connected to them
    // and keeps its tile.
    EXPECT_EQ(Row(&app, tilemap, 0, 4, 1), (std::vector<int32_t>{wall, water, water, water, wall}));
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(10, 10)), floor);
    Tilemap_SwapTile(&app, tilemap, water, wall);
    EXPECT_EQ(Row(&app, tilemap, 0, 4, 1), (std::vector<int32_t>(5, wall)));
    EXPECT_FALSE(Tilemap_ContainsTile(&app, tilemap, water));
    uint64_t revision = Tilemap_Revision(&app, tilemap);
    // Swapping a tile the map does not hold leaves the revision exactly where it was.
    Tilemap_SwapTile(&app, tilemap, water, floor);  // nothing holds it
    EXPECT_EQ(Tilemap_Revision(&app, tilemap), revision);
    // Swapping to 0 clears all 15 wall cells, leaving only the floor at (10, 10), one cell of one
    // tile.
    Tilemap_SwapTile(&app, tilemap, wall, 0);
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 1);
    EXPECT_EQ(Tilemap_GetUsedTilesCount(&app, tilemap), 1);
}

TEST_F(TilemapEdit, AppearanceFollowsTheCellFlags) {
    Tilemap* tilemap = NewTilemap();
    int32_t tinted = PlainTile(0.0f, TILE_FLAG_COLOR_FROM_TILE);
    Tile_Get(&app, tinted)->color[2] = 0.25f;
    Tile_Changed(&app, tinted);
    Tilemap_SetTile(&app, tilemap, At(0, 0), tinted);
    uint64_t revision = Tilemap_Revision(&app, tilemap);
    const float red[4] = {1, 0, 0, 1};
    // Under colour-from-tile the cell's own colour is refused: blue stays at the tile's 0.25 and
    // the revision does not move.
    Tilemap_SetColor(&app, tilemap, At(0, 0), red);
    float color[4];
    Tilemap_GetColor(color, &app, tilemap, At(0, 0));
    EXPECT_EQ(color[2], 0.25f);
    EXPECT_EQ(Tilemap_Revision(&app, tilemap), revision);
    // Clearing colour-from-tile keeps the colour shown, which then can change.
    Tilemap_RemoveTileFlags(&app, tilemap, At(0, 0), TILE_FLAG_COLOR_FROM_TILE);
    Tilemap_GetColor(color, &app, tilemap, At(0, 0));
    EXPECT_EQ(color[2], 0.25f);
    Tilemap_SetColor(&app, tilemap, At(0, 0), red);
    Tilemap_GetColor(color, &app, tilemap, At(0, 0));
    // Once the flag is gone the red colour is accepted, so blue drops to 0 and the revision rises.
    EXPECT_EQ(color[2], 0.0f);
    EXPECT_GT(Tilemap_Revision(&app, tilemap), revision);
    // Refreshing takes the flags from the tile again, which brings colour-from-tile back.
    Tilemap_RefreshTile(&app, tilemap, At(0, 0));
    EXPECT_EQ(Tilemap_GetTileFlags(&app, tilemap, At(0, 0)), uint32_t(TILE_FLAG_COLOR_FROM_TILE));
    // An empty cell: defaults, and nothing is written.
    Tilemap_GetColor(color, &app, tilemap, At(5, 5));
    // The default colour's four components add up to 4.
    EXPECT_EQ(color[0] + color[1] + color[2] + color[3], 4.0f);
    EXPECT_EQ(Tilemap_GetTileFlags(&app, tilemap, At(5, 5)), 0u);
}

TEST_F(TilemapEdit, RemovingMatrixFromTileKeepsTheRuleOrientationShown) {
    Tilemap* tilemap = NewTilemap();
    int32_t rule = RuleTile({{{{1, 0, TILE_STATE_THIS}}, 1}});
    Tilemap_SetTile(&app, tilemap, At(0, 0), rule);
    // With the equal neighbour above, the rule matches its (1, 0) condition only after a quarter
    // turn.
    Tilemap_SetTile(&app, tilemap, At(0, 1), rule);  // above: a quarter turn
    float shown[16], after[16];
    Tilemap_GetTransformMatrix(shown, &app, tilemap, At(0, 0));
    // Element 1 of the matrix is the y part of the turned x axis, which is 1 after a quarter turn.
    EXPECT_NEAR(shown[1], 1.0f, 1e-6f);  // x turned onto y
    // Dropping matrix-from-tile keeps the rule's turn as the cell's own matrix, so what is shown
    // stays the same.
    Tilemap_RemoveTileFlags(&app, tilemap, At(0, 0), TILE_FLAG_MATRIX_FROM_TILE);
    EXPECT_EQ(Tilemap_GetTileFlags(&app, tilemap, At(0, 0)) & TILE_FLAG_MATRIX_FROM_TILE, 0u);
    Tilemap_GetTransformMatrix(after, &app, tilemap, At(0, 0));
    for (int i = 0; i < 16; i++) EXPECT_EQ(after[i], shown[i] + 0.0f) << i;
    // Setting a matrix now works; under matrix-from-tile it is refused.
    Tilemap_SetTransformMatrix(&app, tilemap, At(0, 0), kIdentity4);
    Tilemap_GetTransformMatrix(after, &app, tilemap, At(0, 0));
    EXPECT_EQ(memcmp(after, kIdentity4, sizeof after), 0);
    // (0, 1) still has matrix-from-tile, so this write is refused and adds no palette entry.
    Tilemap_SetTransformMatrix(&app, tilemap, At(0, 1), shown);
    // The entry made by the removal is no longer used once (0, 0) holds the identity, so its count
    // is 0 while the palette keeps 2 entries.
    EXPECT_EQ(Store(tilemap)->matrices.count, 2);  // the entry of the removal, now free
    EXPECT_EQ(Store(tilemap)->matrices.counts[1], 0);
}

TEST_F(TilemapEdit, NegativeZerosShareOneMatrixEntry) {
    Tilemap* tilemap = NewTilemap();
    // With no flags these cells accept matrices of their own.
    int32_t own = PlainTile(0.0f, 0);
    Tilemap_BoxFill(&app, tilemap, At(0, 0), own, 0, 0, 2, 0);
    float moved[16], moved_negative_zeros[16], identity_negative_zeros[16];
    memcpy(moved, kIdentity4, sizeof moved);
    moved[12] = 3.0f;
    memcpy(moved_negative_zeros, moved, sizeof moved);
    memcpy(identity_negative_zeros, kIdentity4, sizeof moved);
    // -0.0f equals 0.0f but has different bits; the palette still treats both pairs as equal, so
    // two cells share entry 1 and the third lands on the identity entry 0.
    moved_negative_zeros[4] = moved_negative_zeros[13] = identity_negative_zeros[1] = -0.0f;
    Tilemap_SetTransformMatrix(&app, tilemap, At(0, 0), moved);
    Tilemap_SetTransformMatrix(&app, tilemap, At(1, 0), moved_negative_zeros);
    Tilemap_SetTransformMatrix(&app, tilemap, At(2, 0), identity_negative_zeros);
    const CellPalette& m = Store(tilemap)->matrices;
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.counts[1], 2);
    EXPECT_EQ(ChunkOfCell(tilemap, 2, 0)->cells[2].matrix, 0u);  // the identity is index 0
}

TEST_F(TilemapEdit, QueriesAndBounds) {
    Tilemap* tilemap = NewTilemap();
    int32_t a = PlainTile(), b = PlainTile(), c = PlainTile();
    Tilemap_SetTile(&app, tilemap, At(-5, 2), a);
    Tilemap_SetTile(&app, tilemap, At(7, 3, 1), b);
    Tilemap_SetTile(&app, tilemap, At(0, 0), c);
    int32_t used[1] = {0};
    // The result is the number of distinct tiles, 3, although the buffer holds only one; the first
    // one written is a.
    EXPECT_EQ(Tilemap_GetUsedTiles(&app, tilemap, used, 1), 3);
    EXPECT_EQ(used[0], a);
    EXPECT_TRUE(Tilemap_ContainsTile(&app, tilemap, b));
    EXPECT_FALSE(Tilemap_ContainsTile(&app, tilemap, 0));
    int32_t origin[3], size[3];
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    // x spans -5..7, y 0..3 and z 0..1, giving origin (-5, 0, 0) and size (13, 4, 2).
    EXPECT_EQ(std::vector<int32_t>(origin, origin + 3), (std::vector<int32_t>{-5, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(size, size + 3), (std::vector<int32_t>{13, 4, 2}));
    Tilemap_SetTile(&app, tilemap, At(7, 3, 1), 0);
    Tilemap_CompressBounds(&app, tilemap);
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    // Without the cell at (7, 3, 1) the cells span x -5..0, y 0..2 and z 0, so the size is (6, 3,
    // 1).
    EXPECT_EQ(std::vector<int32_t>(size, size + 3), (std::vector<int32_t>{6, 3, 1}));
    // The negative z size counts as zero.
    Tilemap_ResizeBounds(&app, tilemap, At(0, 0, 0), At(4, 4, -3));  // a zero size clears every cell
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), 0);
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    EXPECT_EQ(size[2], 0);
    Tilemap_CompressBounds(&app, tilemap);
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    // Compressing a map with no tiles leaves a zero size on every axis.
    EXPECT_EQ(std::vector<int32_t>(size, size + 3), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(TilemapEdit, ClearingAndCopyingWholeStores) {
    EventLog log;
    Event_Subscribe(&app, kTileChangedEvent, RecordTileChanged, &log, 0);
    uint64_t from_entity, to_entity;
    NewTilemap(&from_entity);
    NewTilemap(&to_entity);
    int32_t a = PlainTile();
    Tilemap_BoxFill(&app, TilemapOf(from_entity), At(0, 0, 0), a, 0, 0, 2, 0);
    Tilemap_SetTile(&app, TilemapOf(to_entity), At(9, 9), a);
    // Copying replaces the target's cells: its own tile at (9, 9) is gone, leaving the source's 3,
    // and the target keeps a store of its own.
    Tilemap_CopyCells(&app, TilemapOf(to_entity), TilemapOf(from_entity));
    EXPECT_EQ(Tilemap_GetTileCount(&app, TilemapOf(to_entity)), 3);
    EXPECT_NE(TilemapOf(to_entity)->cells, TilemapOf(from_entity)->cells);
    Event_Dispatch(&app);
    // Events from the copy are dispatched and dropped, so only the three from the clear are
    // counted.
    log.events.clear();
    Tilemap_ClearAllTiles(&app, TilemapOf(from_entity));
    Event_Dispatch(&app);
    ASSERT_EQ(log.events.size(), 3u);
    EXPECT_EQ(log.events[0].owner, from_entity);
    EXPECT_EQ(log.events[2].tile, 0);
    EXPECT_EQ(Tilemap_GetTileCount(&app, TilemapOf(from_entity)), 0);
    EXPECT_NE(TilemapOf(from_entity)->cells, 0u);  // the store stays, empty
    // Copying from no tilemap leaves the target without a store.
    Tilemap_CopyCells(&app, TilemapOf(to_entity), nullptr);
    EXPECT_EQ(TilemapOf(to_entity)->cells, 0u);
}

TEST_F(TilemapEdit, BadInputGivesTheEmptyAnswers) {
    Tilemap* tilemap = NewTilemap();
    int32_t a = PlainTile(), rule = RuleTile({{{{1, 0, TILE_STATE_THIS}, {-3, 3, TILE_STATE_EMPTY}}, 1}});
    int32_t out[4] = {9, 9, 9, 9};
    // No context, no tilemap, no store.
    EXPECT_EQ(Tilemap_SetTile(nullptr, tilemap, At(0, 0), a), 0);
    EXPECT_EQ(Tilemap_SetTile(&app, nullptr, At(0, 0), a), 0);
    // Writing tile 0 to a map with no store returns 0 and creates no store.
    EXPECT_EQ(Tilemap_SetTile(&app, tilemap, At(0, 0), 0), 0);
    EXPECT_EQ(tilemap->cells, 0u);
    EXPECT_EQ(Tilemap_GetSprite(&app, tilemap, At(0, 0)), 0);
    // Reading from a map without a store still counts the 4 cells of the box and writes 0 into
    // each.
    EXPECT_EQ(Tilemap_GetTilesBlock(&app, tilemap, At(0, 0), At(2, 2, 1), out), 4);
    EXPECT_EQ(out[3], 0);
    Tilemap_SwapTile(&app, tilemap, a, 0);
    Tilemap_ClearAllTiles(&app, nullptr);
    // Cells at the int32 limits, with a rule tile reaching past them.
    const At corners[] = {At(INT32_MAX, INT32_MAX, INT32_MAX), At(INT32_MIN, INT32_MIN, INT32_MIN),
                          At(INT32_MAX, INT32_MIN, 0), At(INT32_MIN, INT32_MAX, -1)};
    for (const At& cell : corners) {
        // The rule's neighbour offsets, (1, 0) and (-3, 3), point past the int32 limits, and the
        // write still succeeds.
        EXPECT_EQ(Tilemap_SetTile(&app, tilemap, cell, rule), 1);
        EXPECT_EQ(Tilemap_GetTile(&app, tilemap, cell), rule);
        EXPECT_EQ(Tilemap_GetColliderType(&app, tilemap, cell), 1);
    }
    Tilemap_FloodFill(&app, tilemap, corners[0], a);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, corners[0]), a);
    int32_t origin[3], size[3];
    Tilemap_GetCellBounds(&app, tilemap, origin, size);
    EXPECT_EQ(origin[0], INT32_MIN);
    // Cells sit at both x limits, so the extent is 2^32; the size is held at INT32_MAX.
    EXPECT_EQ(size[0], INT32_MAX);  // the true extent, 2^32, does not fit
    // A block running past INT32_MAX writes the cells that exist.
    const int32_t two[2] = {a, a};
    // Only x INT32_MAX exists of the two columns, so only that cell is written.
    Tilemap_SetTilesBlock(&app, tilemap, At(INT32_MAX, 0), At(2, 1, 1), two);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(INT32_MAX, 0)), a);
    // Huge boxes are refused without reading the (short) array.
    const At huge[] = {At(INT32_MAX, INT32_MAX, 1), At(65536, 32768, 1), At(2, INT32_MAX, 2)};
    int32_t count = Tilemap_GetTileCount(&app, tilemap);
    for (const At& box : huge) {
        Tilemap_SetTilesBlock(&app, tilemap, At(0, 0), box, two);
        EXPECT_EQ(Tilemap_GetTilesBlock(&app, tilemap, At(0, 0), box, nullptr), 0);
    }
    // With a null output the call only counts; 46340 x 46340 = 2147395600 is the largest square
    // below INT32_MAX and is still accepted.
    EXPECT_EQ(Tilemap_GetTilesBlock(&app, tilemap, At(0, 0), At(46340, 46340, 1), nullptr), 46340 * 46340);
    // Filling the whole layer range with a tile is refused and leaves the count unchanged.
    Tilemap_BoxFill(&app, tilemap, At(0, 0), a, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(Tilemap_GetTileCount(&app, tilemap), count);
    // Clearing the same box with tile 0 goes through, but only on layer 0, so the corner at z
    // INT32_MIN keeps its rule tile.
    Tilemap_BoxFill(&app, tilemap, At(0, 0, 0), 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);  // clears layer 0
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, At(INT32_MAX, 0)), 0);
    EXPECT_EQ(Tilemap_GetTile(&app, tilemap, corners[1]), rule);
    // A tilemap record outside the pool works, with owner 0 in its events.
    EventLog log;
    Event_Subscribe(&app, kTileChangedEvent, RecordTileChanged, &log, 0);
    Tilemap loose{};
    // A tilemap outside the pool gets a store on its first write.
    EXPECT_EQ(Tilemap_SetTile(&app, &loose, At(1, 1), a), 1);
    Event_Dispatch(&app);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].owner, 0u);
    // A freed store: reads are empty, edits of existing cells do nothing, a new tile makes a new store.
    uint32_t freed = loose.cells;
    // Freeing the store leaves loose.cells pointing at it, which is what the following reads and
    // edits are run against.
    TilemapCells_Free(&app, int32_t(freed));
    EXPECT_EQ(Tilemap_GetTile(&app, &loose, At(1, 1)), 0);
    EXPECT_EQ(Tilemap_GetTileCount(&app, &loose), 0);
    Tilemap_SetColor(&app, &loose, At(1, 1), kIdentity4);
    Tilemap_RefreshAllTiles(&app, &loose);
    Tilemap_CompressBounds(&app, &loose);
    EXPECT_EQ(Tilemap_Revision(&app, &loose), 0u);
    // Writing a tile makes a new store, so the count is 1 again.
    EXPECT_EQ(Tilemap_SetTile(&app, &loose, At(1, 1), a), 1);
    EXPECT_EQ(Tilemap_GetTileCount(&app, &loose), 1);
    // Freed here because loose is not in the pool.
    TilemapCells_Free(&app, int32_t(loose.cells));
}

}  // namespace
