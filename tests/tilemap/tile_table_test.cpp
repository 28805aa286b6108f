// Tiles made in code: defaults, setters, normalisation, override derivation,
// change stamps and the animation timing.

#include <cmath>
#include <limits>

#include "tilemap/tiles/tile.h"
#include "tilemap_fixture.h"

namespace {

using TileTableTest = TilemapTest;

// The first Tile_Create in a fresh fixture returns handle 1, so 0, -1, 2 and 1000 are all unknown
// handles. For each of them, Tile_Get must return null and Tile_SetFrames must return 0, and
// Tile_Changed must accept the call.
TEST_F(TileTableTest, CreatedTileHasTheDefaultsAndBadHandlesAreRefused) {
    int32_t t = Tile_Create(&app);
    ASSERT_EQ(t, 1);
    const Tile* tile = Tile_Get(&app, t);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->loaded, 1);
    EXPECT_EQ(tile->flags, 1u);
    EXPECT_EQ(tile->collider_type, 1u);
    EXPECT_EQ(tile->kind, TILE_PLAIN);
    EXPECT_FLOAT_EQ(tile->color[3], 1.0f);
    EXPECT_FLOAT_EQ(tile->transform[8], 1.0f);
    EXPECT_EQ(Tile_Path(&app, t), nullptr);
    for (int32_t bad : {0, -1, 2, 1000}) {
        EXPECT_EQ(Tile_Get(&app, bad), nullptr) << bad;
        EXPECT_EQ(Tile_SetFrames(&app, bad, nullptr, 0), 0) << bad;
        Tile_Changed(&app, bad);
    }
    int32_t frames[2] = {7, 8};
    // A negative count, or a null array with a positive count, is refused with 0. So is an
    // override set whose second count is -1.
    EXPECT_EQ(Tile_SetFrames(&app, t, frames, -1), 0);
    EXPECT_EQ(Tile_SetFrames(&app, t, nullptr, 2), 0);
    EXPECT_EQ(Tile_SetOverrides(&app, t, nullptr, 0, nullptr, -1, nullptr, 0), 0);
    ASSERT_EQ(Tile_SetFrames(&app, t, frames, 2), 1);
    frames[0] = 99;  // the tile keeps its own copy
    // With kind set to TILE_ANIMATED by hand, the preview sprite is frame 0 of the frames the tile
    // stored.
    Tile_Get(&app, t)->kind = TILE_ANIMATED;
    EXPECT_EQ(Tile_PreviewSprite(&app, t), 7);
}

// Rule ids 5, 5 and 0 are expected back as 5, 6 and 7. The first keeps its id, and the duplicate
// and the zero each take the next id above those already in use.
TEST_F(TileTableTest, NormalisationGivesDistinctIdsAndClampsRules) {
    int32_t t = Tile_Create(&app);
    TileRule rules[3];
    for (TileRule& r : rules) TileRule_Default(&r);
    rules[0].rule_id = 5;
    rules[1].rule_id = 5;
    rules[2].rule_id = 0;
    // The offset {5, -9, 4} is expected back as {3, -3, 0}: x and y held to -3..3 and z set to 0.
    // The unknown state 6 becomes TILE_STATE_IGNORE.
    rules[0].neighbors[0] = {5, -9, 4};
    rules[0].states[0] = 6;
    // Counts past the arrays are expected to be cut to 48 neighbours and 32 sprites. Output 7 is
    // expected to become 2, collider 9 to become 1, a NaN noise 0.001 and noise 4.0 to be clamped
    // to 1.
    rules[1].neighbor_count = 60;
    rules[1].sprite_count = 40;
    rules[1].output = 7;
    rules[1].collider = 9;
    rules[1].noise = std::numeric_limits<float>::quiet_NaN();
    rules[2].noise = 4.0f;
    // A speed_min above speed_max is expected to raise speed_max to 3 rather than lower speed_min.
    rules[2].speed_min = 3.0f;
    rules[2].speed_max = 1.0f;
    // All checks come after Tile_Changed, which must leave both the rules and the tile fields
    // edited directly below in range.
    ASSERT_EQ(Tile_SetRules(&app, t, rules, 3), 1);
    Tile* tile = Tile_Get(&app, t);
    tile->kind = TILE_RULE;
    tile->flags = 0xFF;
    tile->collider_type = 7;
    tile->animation_flags = 0xFF;
    // An infinite speed_min is expected to become 0 and start_frame -4 to become 0. Flags,
    // collider_type and animation_flags set to out-of-range values come back as 3, 1 and 7.
    tile->speed_min = std::numeric_limits<float>::infinity();
    tile->start_frame = -4;
    Tile_Changed(&app, t);
    tile = Tile_Get(&app, t);
    EXPECT_EQ(tile->rules[0].rule_id, 5);
    EXPECT_EQ(tile->rules[1].rule_id, 6);
    EXPECT_EQ(tile->rules[2].rule_id, 7);
    EXPECT_EQ(tile->rules[0].neighbors[0].x, 3);
    EXPECT_EQ(tile->rules[0].neighbors[0].y, -3);
    EXPECT_EQ(tile->rules[0].neighbors[0].z, 0);
    EXPECT_EQ(tile->rules[0].states[0], TILE_STATE_IGNORE);
    EXPECT_EQ(tile->rules[1].neighbor_count, 48);
    EXPECT_EQ(tile->rules[1].sprite_count, 32);
    EXPECT_EQ(tile->rules[1].output, 2);
    EXPECT_EQ(tile->rules[1].collider, 1);
    EXPECT_FLOAT_EQ(tile->rules[1].noise, 0.001f);
    EXPECT_FLOAT_EQ(tile->rules[2].noise, 1.0f);
    EXPECT_FLOAT_EQ(tile->rules[2].speed_max, 3.0f);
    EXPECT_EQ(tile->flags, 3u);
    EXPECT_EQ(tile->collider_type, 1u);
    EXPECT_EQ(tile->animation_flags, 7u);
    EXPECT_FLOAT_EQ(tile->speed_min, 0.0f);
    EXPECT_EQ(tile->start_frame, 0);
}

// TileRule_Default lays out the eight neighbours in kNeighbors order, each ignored, with collider
// 1 and noise 0.5. A null rule pointer is accepted.
TEST_F(TileTableTest, DefaultRuleIgnoresAllEightNeighbours) {
    TileRule rule;
    TileRule_Default(&rule);
    EXPECT_EQ(rule.neighbor_count, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(rule.states[i], TILE_STATE_IGNORE);
        EXPECT_EQ(rule.neighbors[i].x, kNeighbors[i].x);
        EXPECT_EQ(rule.neighbors[i].y, kNeighbors[i].y);
    }
    EXPECT_EQ(rule.collider, 1);
    EXPECT_FLOAT_EQ(rule.noise, 0.5f);
    TileRule_Default(nullptr);
}

// MakeBase builds `base`, a rule tile with rule ids 1 and 2 using sprites 10, 11 and 12 and prefab
// 4, which the override tests map. It also builds `plain`, a default tile with no rules, used as a
// base that cannot be derived from.
struct OverrideFixture : TilemapTest {
    int32_t base = 0, plain = 0;
    void MakeBase() {
        base = Tile_Create(&app);
        plain = Tile_Create(&app);
        TileRule rules[2];
        for (TileRule& r : rules) TileRule_Default(&r);
        rules[0].rule_id = 1;
        rules[0].sprite_count = 2;
        rules[0].sprites[0] = 10;
        rules[0].sprites[1] = 11;
        rules[0].prefab = 4;
        rules[1].rule_id = 2;
        rules[1].sprite_count = 1;
        rules[1].sprites[0] = 12;
        Tile_SetRules(&app, base, rules, 2);
        Tile* b = Tile_Get(&app, base);
        b->kind = TILE_RULE;
        b->sprite = 10;
        b->prefab = 4;
        b->collider_type = 2;
        b->rule_layout = TILE_LAYOUT_HEX_FLAT;
        // The hand edits above only reach tiles derived from the base once Tile_Changed has run on
        // it.
        Tile_Changed(&app, base);
    }
};

// Each case points a REPLACE override at something that cannot serve as a base: a plain tile, the
// tile itself, another override, handle 0 or a handle never created. In every case the tile is
// expected to report TILE_RULE with no rules and no matcher, dropping the rule and matcher just
// set, while its own sprite 77 survives.
TEST_F(OverrideFixture, InvalidBasesLeaveNoRulesButKeepTheSprite) {
    MakeBase();
    int32_t other_override = Tile_Create(&app);
    Tile_Get(&app, other_override)->override_kind = TILE_DERIVED_SWAP;
    Tile_Get(&app, other_override)->base = base;
    Tile_Changed(&app, other_override);
    int32_t self = Tile_Create(&app);
    struct Case {
        const char* name;
        int32_t base;
    } cases[] = {{"plain", plain}, {"itself", self}, {"an override", other_override}, {"none", 0}, {"beyond", 999}};
    for (const Case& c : cases) {
        Tile* t = Tile_Get(&app, self);
        t->sprite = 77;
        t->override_kind = TILE_DERIVED_REPLACE;
        t->base = c.base;
        TileRule one;
        TileRule_Default(&one);
        Tile_SetRules(&app, self, &one, 1);
        Tile_SetRuleMatch(&app, self, [](App*, int32_t, int32_t, int32_t, void*) { return 1; }, nullptr);
        t = Tile_Get(&app, self);
        EXPECT_EQ(t->kind, TILE_RULE) << c.name;
        EXPECT_EQ(t->rule_count, 0) << c.name;
        EXPECT_EQ(t->matcher, nullptr) << c.name;
        EXPECT_EQ(t->sprite, 77) << c.name;
    }
}

TEST_F(OverrideFixture, SwapAndReplaceDeriveAndEditingTheBaseStampsThem) {
    MakeBase();
    int32_t swap = Tile_Create(&app), replace = Tile_Create(&app);
    // Pairs read (from, to). Sprites 10 and 12 become 20 and 22, and object 4 becomes 0, which
    // clears the prefab on the tile and in each copied rule. Sprite 11 has no pair and passes
    // through unchanged.
    TileOverridePair sprites[] = {{10, 20}, {12, 22}, {10, 30}};
    TileOverridePair objects[] = {{4, 0}};
    Tile_SetOverrides(&app, swap, sprites, 3, objects, 1, nullptr, 0);
    Tile_Get(&app, swap)->override_kind = TILE_DERIVED_SWAP;
    Tile_Get(&app, swap)->base = base;
    Tile_Changed(&app, swap);
    // The entry targets the base rule whose rule_id is 2, so the derived rule 1 takes its output,
    // sprite and collider while rule 0 is copied from the base unchanged.
    TileRuleOverride entry{};
    entry.rule_id = 2;
    TileRule_Default(&entry.rule);
    entry.rule.output = TILE_OUTPUT_ANIMATION;
    entry.rule.sprite_count = 1;
    entry.rule.sprites[0] = 55;
    entry.rule.collider = 0;
    entry.rule.transform = 3;  // not taken: the base's stays
    Tile_SetOverrides(&app, replace, nullptr, 0, nullptr, 0, &entry, 1);
    Tile* r = Tile_Get(&app, replace);
    r->override_kind = TILE_DERIVED_REPLACE;
    r->base = base;
    r->sprite = 66;
    Tile_Changed(&app, replace);

    const Tile* s = Tile_Get(&app, swap);
    EXPECT_EQ(s->sprite, 20);
    EXPECT_EQ(s->prefab, 0);
    // The swap tile keeps the base's collider type and layout; only sprites and objects are
    // re-mapped.
    EXPECT_EQ(s->collider_type, 2u);
    EXPECT_EQ(s->rule_layout, TILE_LAYOUT_HEX_FLAT);
    ASSERT_EQ(s->rule_count, 2);
    EXPECT_EQ(s->rules[0].sprites[0], 20);  // the first matching pair wins
    EXPECT_EQ(s->rules[0].sprites[1], 11);
    EXPECT_EQ(s->rules[0].prefab, 0);
    EXPECT_EQ(s->rules[1].sprites[0], 22);
    r = Tile_Get(&app, replace);
    // A replace override keeps its own tile sprite instead of taking the base's 10.
    EXPECT_EQ(r->sprite, 66);
    ASSERT_EQ(r->rule_count, 2);
    EXPECT_EQ(r->rules[0].sprites[0], 10);
    EXPECT_EQ(r->rules[1].output, TILE_OUTPUT_ANIMATION);
    EXPECT_EQ(r->rules[1].sprites[0], 55);
    EXPECT_EQ(r->rules[1].collider, 0);
    EXPECT_EQ(r->rules[1].transform, 0);

    // Editing the base re-derives both and stamps them with its revision.
    Tile* b = Tile_Get(&app, base);
    b->rules[0].sprites[1] = 12;
    // One Tile_Changed on the base raises the revision by exactly one and gives that value to the
    // base and to both tiles derived from it. The unrelated plain tile keeps stamp 0. The new
    // sprite 12 is mapped to 22 in the swap tile but copied as 12 in the replace tile.
    uint32_t before = Tile_Revision(&app);
    Tile_Changed(&app, base);
    EXPECT_EQ(Tile_Revision(&app), before + 1);
    EXPECT_EQ(Tile_Stamp(&app, base), before + 1);
    EXPECT_EQ(Tile_Stamp(&app, swap), before + 1);
    EXPECT_EQ(Tile_Stamp(&app, replace), before + 1);
    EXPECT_EQ(Tile_Stamp(&app, plain), 0u);
    EXPECT_EQ(Tile_Get(&app, swap)->rules[0].sprites[1], 22);
    EXPECT_EQ(Tile_Get(&app, replace)->rules[0].sprites[1], 12);
}

// The expected frames fit start_frame plus whole frames elapsed. For "wraps", 1.6 s at 2 frames a
// second is 3 whole frames, and 1 + 3 = 4 wraps to 0 in a 4-frame cycle but stops at 3 with
// TILE_ANIM_CLAMP. For "negative time wraps up", -1.5 s at 1 frame a second floors to -2, which
// wraps to 2 and clamps to 0. Rate 0 and NaN speeds leave the start frame, and HOLD with
// start_frame 9 stays on the last frame.
TEST(AnimIndexTest, FramesByTimeSpeedAndFlags) {
    const int32_t key[3] = {3, -4, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t count;
        float speed_min, speed_max, start_time;
        int32_t start_frame;
        uint32_t flags;
        float rate;
        double time;
        int32_t expected;
    } cases[] = {
        {"wraps", 4, 2, 2, 0, 1, 0, 1, 1.6, 0},
        {"clamps", 4, 2, 2, 0, 1, TILE_ANIM_CLAMP, 1, 1.6, 3},
        {"one frame", 1, 2, 2, 0, 0, 0, 1, 5, 0},
        {"hold", 4, 2, 2, 0, 9, TILE_ANIM_HOLD, 1, 5, 3},
        {"rate 0 rests", 4, 2, 2, 0, 2, 0, 0, 5, 2},
        {"negative time wraps up", 4, 1, 1, 0, 0, 0, 1, -1.5, 2},
        {"negative clamps to 0", 4, 1, 1, 0, 0, TILE_ANIM_CLAMP, 1, -1.5, 0},
        {"start time", 4, 1, 1, 2, 0, 0, 1, 0.5, 2},
        {"huge time", 4, 1e30f, 1e30f, 0, 0, 0, 1, 1e300, 0},
        {"NaN speed", 4, nan, nan, 0, 1, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int32_t got = AnimIndex(c.count, c.speed_min, c.speed_max, c.start_time, c.start_frame, c.flags, c.rate, c.time,
                                key);
        // A time of 1e300 makes the exact frame meaningless, so that case only checks the result
        // stays inside the 4 frames.
        if (std::string(c.name) == "huge time")
            EXPECT_TRUE(got >= 0 && got < 4) << c.name;
        else
            EXPECT_EQ(got, c.expected) << c.name;
    }
    // Per-cell speeds stay within the range and differ between cells.
    bool differs = false;
    int32_t first = -1;
    // Sixteen cells that differ only in x get speeds from 1 to 50 in a 100-frame cycle, so after
    // one second each lands on a frame from 1 to 50. At least two adjacent cells must differ,
    // which shows the speed is drawn per cell from its key.
    for (int32_t x = 0; x < 16; x++) {
        const int32_t k[3] = {x, 0, 0};
        int32_t f = AnimIndex(100, 1, 50, 0, 0, 0, 1, 1.0, k);
        EXPECT_TRUE(f >= 1 && f <= 50);
        if (first >= 0 && f != first) differs = true;
        first = f;
    }
    EXPECT_TRUE(differs);
}

// Once Tile_Changed has raised speed_max to speed_min, every cell advances 3 frames in one second,
// whatever its key.
TEST_F(TileTableTest, SpeedMinAboveMaxAnimatesAtTheMinimum) {
    int32_t t = Tile_Create(&app);
    Tile* tile = Tile_Get(&app, t);
    tile->speed_min = 3;
    tile->speed_max = 1;
    Tile_Changed(&app, t);
    tile = Tile_Get(&app, t);
    for (int32_t x = 0; x < 4; x++) {
        const int32_t key[3] = {x, x, 0};
        EXPECT_EQ(AnimIndex(10, tile->speed_min, tile->speed_max, 0, 0, 0, 1, 1.0, key), 3);
    }
}

}  // namespace
