// Rule tiles: which rule and orientation a cell resolves to, random choices
// from the noise, and when a store is re-resolved.

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "edit_fixture.h"
#include "core/events/events.h"
#include "tilemap/cells/put_tile.h"
#include "tilemap/edit/tilemap_edit.h"
#include "tilemap/rules/rule_resolution.h"
#include "tilemap/tilemap_state.h"

namespace {

constexpr uint8_t THIS = TILE_STATE_THIS, NOT_THIS = TILE_STATE_NOT_THIS, EMPTY = TILE_STATE_EMPTY;

struct Cell2 {
    int32_t x, y;
};

struct ResolveCase {
    const char* name;
    std::vector<RuleDef> rules;
    int32_t layout;
    std::vector<Cell2> rule_cells;    // cells holding the rule tile
    std::vector<Cell2> other_cells;   // cells holding a plain tile
    Cell2 query;
    uint32_t expected;
};

int NoMatch(App*, int32_t, int32_t, int32_t, void*) { return 0; }

// Changed cells per owner entity.
void CountByOwner(App*, uint32_t, const void* payload, int32_t, void* user) {
    TilemapTileChanged e;
    memcpy(&e, payload, sizeof e);
    (*static_cast<std::map<uint64_t, int>*>(user))[e.owner]++;
}

class RuleResolution : public EditTest {
protected:
    int32_t RuleTileOf(const std::vector<RuleDef>& rules, int32_t layout) {
        switch (rules.size()) {
            case 1: return RuleTile({rules[0]}, layout);
            case 2: return RuleTile({rules[0], rules[1]}, layout);
            default: return RuleTile({rules[0], rules[1], rules[2]}, layout);
        }
    }
};

TEST_F(RuleResolution, CellsResolveToTheFirstMatchingRuleAndOrientation) {
    const RuleDef any{};
    const std::vector<ResolveCase> cases = {
        {"a rule without neighbours matches, the first such wins", {{{{1, 0, THIS}}}, any, any}, 0, {{0, 0}}, {}, {0, 0},
         Word(2, 0)},
        {"right neighbour this fails at the map's right edge", {{{{1, 0, THIS}}}}, 0, {{0, 0}, {1, 0}}, {}, {1, 0}, 0},
        {"right neighbour this passes inside", {{{{1, 0, THIS}}}}, 0, {{0, 0}, {1, 0}}, {}, {0, 0}, Word(1, 0)},
        {"right neighbour empty passes at the right edge", {{{{1, 0, EMPTY}}}}, 0, {{0, 0}, {1, 0}}, {}, {1, 0},
         Word(1, 0)},
        {"not this sees another tile", {{{{1, 0, NOT_THIS}}}}, 0, {{0, 0}}, {{1, 0}}, {0, 0}, Word(1, 0)},
        {"rotated (1, 0) matches an equal neighbour above with a quarter turn", {{{{1, 0, THIS}}, 1}}, 0,
         {{0, 0}, {0, 1}}, {}, {0, 0}, Word(1, 1)},
        {"rotated (1, 0) matches an equal neighbour below with three turns", {{{{1, 0, THIS}}, 1}}, 0,
         {{0, 0}, {0, -1}}, {}, {0, 0}, Word(1, 3)},
        {"mirror_y tries the mirror about the horizontal axis", {{{{1, 1, THIS}}, 3}}, 0, {{0, 0}, {1, -1}}, {},
         {0, 0}, Word(1, 10)},
        {"hex rule mirrored looks at the cell to its left", {{{{1, 0, THIS}}, 2}}, TILE_LAYOUT_HEX_POINT,
         {{-1, 0}, {0, 0}}, {}, {0, 0}, Word(1, 8)},
        {"hex (0, 1) from the odd row -1 is the cell up and to the right", {{{{0, 1, THIS}}}},
         TILE_LAYOUT_HEX_POINT, {{0, -1}, {1, 0}}, {}, {0, -1}, Word(1, 0)},
        {"hex (0, -1) from an even row is the cell down and to the left of the odd row", {{{{0, -1, THIS}}}},
         TILE_LAYOUT_HEX_POINT, {{0, 0}, {0, -1}}, {{-1, -1}}, {0, 0}, Word(1, 0)},
        {"hex (0, 1) from the odd row -1 is not the cell straight above", {{{{0, 1, THIS}}}},
         TILE_LAYOUT_HEX_FLAT, {{0, -1}, {0, 0}}, {}, {0, -1}, 0},
        {"custom state 9 passes without a matcher", {{{{1, 0, 9}}}}, 0, {{0, 0}}, {}, {0, 0}, Word(1, 0)},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tilemap* tilemap = NewTilemap();
        int32_t rule = RuleTileOf(c.rules, c.layout), other = PlainTile();
        for (Cell2 at : c.rule_cells) Tilemap_SetTile(&app, tilemap, At(at.x, at.y, 0), rule);
        for (Cell2 at : c.other_cells) Tilemap_SetTile(&app, tilemap, At(at.x, at.y, 0), other);
        // Each cell was refreshed as its neighbours arrived; a full pass agrees.
        uint32_t incremental = Variant(tilemap, c.query.x, c.query.y);
        EXPECT_EQ(incremental, c.expected);
        Store(tilemap)->rules_resolved = 0;
        EXPECT_EQ(Variant(tilemap, c.query.x, c.query.y), c.expected);
    }
}

TEST_F(RuleResolution, CustomStatesAskTheMatcher) {
    Tilemap* tilemap = NewTilemap();
    int32_t rule = RuleTile({{{{1, 0, 9}}}});
    Tilemap_SetTile(&app, tilemap, At(0, 0, 0), rule);
    EXPECT_EQ(Variant(tilemap, 0, 0), Word(1, 0));
    Tile_SetRuleMatch(&app, rule, NoMatch, nullptr);
    EXPECT_EQ(Variant(tilemap, 0, 0), 0u);
}

TEST_F(RuleResolution, NoiseIsExactlyOneHalfAtIntegerPoints) {
    const double points[][2] = {{0, 0}, {50000, 50000}, {-3, 7}, {255, 256}, {1e6, -1e6}, {-2147483648.0, 2147483647.0}};
    for (const auto& p : points) EXPECT_EQ(GradientNoise2(p[0], p[1]), 0.5) << p[0] << ", " << p[1];
    // Between the lattice points it moves, smoothly, within [0, 1].
    double low = 1, high = 0;
    for (int i = 0; i < 400; i++) {
        double x = i * 0.173, y = i * 0.071, n = GradientNoise2(x, y);
        EXPECT_GE(n, 0.0);
        EXPECT_LE(n, 1.0);
        EXPECT_NEAR(GradientNoise2(x + 1e-6, y), n, 1e-4);
        low = std::fmin(low, n), high = std::fmax(high, n);
    }
    EXPECT_LT(low, 0.4);
    EXPECT_GT(high, 0.6);
}

TEST_F(RuleResolution, RandomOutputsPickByTheNoiseOfTheCell) {
    struct Case {
        const char* name;
        RuleDef rule;
        int32_t layout;
        uint32_t expected;
    };
    // At cell (0, 0) both noise values are taken at integer points (noise 0.5
    // and 1), so each is exactly 0.5.
    const Case cases[] = {
        {"three sprites at noise 0.5 give sprite 1", {{}, 0, TILE_OUTPUT_RANDOM, 3, 0.5f}, 0, Word(1, 0, 1)},
        {"a random quarter turn at 0.5 is two of four", {{}, 0, TILE_OUTPUT_RANDOM, 1, 1.0f, 1}, 0, Word(1, 2)},
        {"a random sixth turn at 0.5 is three of six", {{}, 0, TILE_OUTPUT_RANDOM, 1, 1.0f, 1}, TILE_LAYOUT_HEX_FLAT,
         Word(1, 3)},
        {"random mirror_x at 0.5 does not flip", {{}, 0, TILE_OUTPUT_RANDOM, 1, 1.0f, 2}, 0, Word(1, 0)},
        {"a single output ignores the noise", {{}, 0, TILE_OUTPUT_SINGLE, 3, 0.5f, 1}, 0, Word(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tilemap* tilemap = NewTilemap();
        Tilemap_SetTile(&app, tilemap, At(0, 0, 0), RuleTile({c.rule}, c.layout));
        EXPECT_EQ(Variant(tilemap, 0, 0), c.expected);
    }
}

TEST_F(RuleResolution, AnEditOfAnUnusedTileSkipsTheFullPass) {
    Tilemap* tilemap = NewTilemap();
    int32_t rule = RuleTile({{{{1, 0, THIS}}}}), unused = PlainTile();
    for (int x = 0; x < 3; x++) Tilemap_SetTile(&app, tilemap, At(x, 0, 0), rule);
    CellStore* store = Store(tilemap);
    EnsureResolved(&app, store);
    Chunk* chunk = store->chunks[0];
    // A word no pass would write: it survives only if no pass runs.
    chunk->cells[0].variant = 0xDEADu;
    uint64_t revision = chunk->revision;
    Tile_Changed(&app, unused);
    EnsureResolved(&app, store);
    EXPECT_EQ(chunk->cells[0].variant, 0xDEADu);
    EXPECT_EQ(chunk->revision, revision);
    EXPECT_EQ(store->resolved_revision, Tile_Revision(&app));
    // Editing a tile the store holds resolves it again.
    Tile_Changed(&app, rule);
    EnsureResolved(&app, store);
    EXPECT_EQ(chunk->cells[0].variant, Word(1, 0));
    EXPECT_GT(chunk->revision, revision);
}

TEST_F(RuleResolution, TerrainResolvesEdgesCornersAndCentreTheSameEveryRun) {
    int32_t terrain = Tile_Load(&app, "Assets/Tiles/arazi.tile");
    ASSERT_NE(terrain, 0);
    const int32_t land = (int32_t)Sprite_Load(&app, "Assets/Sprites/kum.png"), edge = (int32_t)Sprite_Load(&app, "Assets/Sprites/su.png"),
                  corner = (int32_t)Sprite_Load(&app, "Assets/Sprites/cim.png");
    struct Expect {
        const char* where;
        int32_t x, y;
        uint32_t word;
        int32_t sprite;
    };
    // 20 x 20 from (0, 0) with a hole at (10, 10).
    const Expect expected[] = {
        {"bottom-left corner", 0, 0, Word(3, 10), corner}, {"bottom-right corner", 19, 0, Word(3, 2), corner},
        {"top-left corner", 0, 19, Word(3, 0), corner},    {"top-right corner", 19, 19, Word(3, 8), corner},
        {"bottom edge", 5, 0, Word(2, 2), edge},            {"left edge", 0, 5, Word(2, 1), edge},
        {"right edge", 19, 5, Word(2, 3), edge},            {"top edge", 5, 19, Word(2, 0), edge},
        {"middle", 5, 5, Word(1, 0), land},                 {"above the hole", 10, 11, Word(2, 2), edge},
        {"below the hole", 10, 9, Word(2, 0), edge},        {"left of the hole", 9, 10, Word(2, 3), edge},
        {"right of the hole", 11, 10, Word(2, 1), edge},    {"diagonal to the hole", 11, 11, Word(1, 0), land},
    };
    std::vector<int32_t> block(400, terrain);
    block[10 * 20 + 10] = 0;
    const int32_t origin[3] = {0, 0, 0}, size[3] = {20, 20, 1};
    std::vector<uint32_t> runs[2];
    std::map<uint64_t, int> events;
    Event_Subscribe(&app, kTileChangedEvent, CountByOwner, &events, 0);
    for (auto& words : runs) {
        // One map cell by cell (refreshed as neighbours arrive), one as a block (a full pass).
        uint64_t cell_entity;
        Tilemap* by_cell = NewTilemap(&cell_entity);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                if (block[y * 20 + x]) Tilemap_SetTile(&app, by_cell, At(x, y, 0), terrain);
        uint64_t block_entity;
        NewTilemap(&block_entity);
        Tilemap_SetTilesBlock(&app, TilemapOf(block_entity), origin, size, block.data());
        Tilemap* by_block = TilemapOf(block_entity);
        by_cell = TilemapOf(cell_entity);
        // One event per written cell; the hole is not written.
        Event_Dispatch(&app);
        EXPECT_EQ(events[cell_entity], 399);
        EXPECT_EQ(events[block_entity], 399);
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.where);
            EXPECT_EQ(Variant(by_cell, e.x, e.y), e.word);
            EXPECT_EQ(Variant(by_block, e.x, e.y), e.word);
            EXPECT_EQ(Tilemap_GetSprite(&app, by_block, At(e.x, e.y, 0)), e.sprite);
        }
        EXPECT_EQ(Tilemap_GetTile(&app, by_block, At(10, 10, 0)), 0);
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++) {
                uint32_t word = block[y * 20 + x] ? Variant(by_block, x, y) : 0;
                EXPECT_EQ(block[y * 20 + x] ? Variant(by_cell, x, y) : 0, word) << x << ", " << y;
                words.push_back(word);
            }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace

namespace {

TEST_F(RuleResolution, TileFilesOnAMap) {
    const int32_t kum = int32_t(Sprite_Load(&app, "Assets/Sprites/kum.png")),
                  su = int32_t(Sprite_Load(&app, "Assets/Sprites/su.png")),
                  cim = int32_t(Sprite_Load(&app, "Assets/Sprites/cim.png")), square = int32_t(Sprite_Square(&app));
    // The replacing override of the hex shore tile: its second rule (a
    // neighbour below that is not empty) now shows the square with a grid collider.
    int32_t replaced = Tile_Load(&app, "Assets/Tiles/kiyi_degis.tile");
    Tilemap* tilemap = NewTilemap();
    Tilemap_SetTile(&app, tilemap, At(0, 1), replaced);
    Tilemap_SetTile(&app, tilemap, At(1, 0), replaced);  // below (0, 1): odd rows sit half a cell right
    EXPECT_EQ(Variant(tilemap, 0, 1), Word(2, 0));
    EXPECT_EQ(Tilemap_GetSprite(&app, tilemap, At(0, 1)), square);
    EXPECT_EQ(Tilemap_GetColliderType(&app, tilemap, At(0, 1)), 2);
    EXPECT_EQ(Variant(tilemap, 1, 0), 0u);  // no rule: the tile's own sprite and collider
    EXPECT_EQ(Tilemap_GetSprite(&app, tilemap, At(1, 0)), cim);
    EXPECT_EQ(Tilemap_GetColliderType(&app, tilemap, At(1, 0)), 1);
    // The swapping override shows water where its base shows sand. In a row
    // only the two ends match the first rule (an equal neighbour on one side,
    // another on the other, mirrored at the left end), which has no collider.
    int32_t swapped = Tile_Load(&app, "Assets/Tiles/kiyi_takas.tile");
    for (int x = 0; x < 12; x++) Tilemap_SetTile(&app, tilemap, At(x, 5), swapped);
    EXPECT_EQ(Variant(tilemap, 0, 5) & 0xFFF000u, Word(1, 0));
    EXPECT_EQ(Variant(tilemap, 11, 5) & 0xFFF000u, Word(1, 0));
    for (int x = 0; x < 12; x++) {
        bool end = x == 0 || x == 11;
        int32_t sprite = Tilemap_GetSprite(&app, tilemap, At(x, 5));
        EXPECT_TRUE(end ? (sprite == su || sprite == cim) : sprite == su) << x;
        EXPECT_EQ(Tilemap_GetColliderType(&app, tilemap, At(x, 5)), end ? 0 : 1) << x;
    }
    // The animated tile: clamped at its last frame at time 0 (start time 0.5,
    // 2 to 4 frames a second, from frame 1); without a frame rate it rests on frame 1.
    int32_t water = Tile_Load(&app, "Assets/Tiles/su.tile");
    Tilemap_SetTile(&app, tilemap, At(0, 9), water);
    EXPECT_EQ(Tilemap_GetSprite(&app, tilemap, At(0, 9)), square);
    tilemap->animation_frame_rate = 0;
    EXPECT_EQ(Tilemap_GetSprite(&app, tilemap, At(0, 9)), kum);
}

}  // namespace
