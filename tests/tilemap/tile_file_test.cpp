// Tile asset files: reading every keyword, interning, saving and reading
// back, and the files that must not break anything.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "tests/common/allocation_failures.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile.h"
#include "tilemap_fixture.h"
#include "assets/prefab/prefab.h"

namespace {

using TileFileTest = TilemapTest;

// Casts the sprite handle to int32_t so it compares directly with the tile's sprite and frame
// fields.
int32_t Sprite(App* app, const char* path) { return int32_t(Sprite_Load(app, path)); }

// Expected values come from the test-data tile files. In the nine-number transform line, index 5
// is the last number of the second triple.
TEST_F(TileFileTest, ReadsEveryKindOfTheTestData) {
    int32_t grass = Tile_Load(&app, "Assets/Tiles/cim.tile");
    ASSERT_NE(grass, 0);
    const Tile* g = Tile_Get(&app, grass);
    EXPECT_EQ(g->loaded, 1);
    EXPECT_EQ(g->sprite, Sprite(&app, "Assets/Sprites/cim.png"));
    EXPECT_NE(g->sprite, 0);
    EXPECT_FLOAT_EQ(g->color[1], 0.5f);
    EXPECT_FLOAT_EQ(g->transform[5], 90.0f);
    EXPECT_EQ(g->flags, 3u);
    EXPECT_EQ(g->collider_type, 2u);
    EXPECT_EQ(g->kind, TILE_PLAIN);
    EXPECT_STREQ(Tile_Path(&app, grass), "Assets/Tiles/cim.tile");

    // The third frame is the built-in square sprite, matching the int32_t of Sprite_Square.
    const Tile* w = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/su.tile"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, TILE_ANIMATED);
    ASSERT_EQ(w->frame_count, 3);
    EXPECT_EQ(w->frames[1], Sprite(&app, "Assets/Sprites/kum.png"));
    EXPECT_EQ(w->frames[2], int32_t(Sprite_Square(&app)));
    EXPECT_FLOAT_EQ(w->speed_max, 4.0f);
    EXPECT_FLOAT_EQ(w->start_time, 0.5f);
    EXPECT_EQ(w->start_frame, 1);
    EXPECT_EQ(w->animation_flags, 5u);

    // The prefab is compared with the handle that a direct Prefab_Load of the same path returns.
    int32_t shore = Tile_Load(&app, "Assets/Tiles/kiyi.tile");
    const Tile* s = Tile_Get(&app, shore);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, TILE_RULE);
    EXPECT_EQ(s->rule_layout, TILE_LAYOUT_HEX_POINT);
    EXPECT_EQ(s->prefab, Prefab_Load(&app, "Assets/Prefabs/Isaret.prefab"));
    ASSERT_EQ(s->rule_count, 2);
    EXPECT_EQ(s->rules[0].rule_id, 5);
    EXPECT_EQ(s->rules[1].rule_id, 6);
    EXPECT_EQ(s->rules[0].neighbor_count, 3);
    EXPECT_EQ(s->rules[0].states[2], 9);
    EXPECT_EQ(s->rules[0].output, TILE_OUTPUT_RANDOM);
    EXPECT_EQ(s->rules[0].collider, 0);
    EXPECT_EQ(s->rules[0].transform, 2);
    EXPECT_EQ(s->rules[0].random_transform, 1);
    EXPECT_FLOAT_EQ(s->rules[0].noise, 0.25f);
    EXPECT_EQ(s->rules[1].output, TILE_OUTPUT_ANIMATION);
    EXPECT_EQ(s->rules[1].collider, 1);

    // The swap names its base by GUID; the replace by path: one base tile.
    const Tile* swap = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/kiyi_takas.tile"));
    // The swap keeps the base's two rules but not its prefab. Its own sprite also takes the place
    // of the rule sprites.
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(swap->override_kind, TILE_DERIVED_SWAP);
    EXPECT_EQ(swap->base, shore);
    EXPECT_EQ(swap->sprite, Sprite(&app, "Assets/Sprites/su.png"));
    EXPECT_EQ(swap->prefab, 0);
    ASSERT_EQ(swap->rule_count, 2);
    EXPECT_EQ(swap->rules[0].sprites[0], Sprite(&app, "Assets/Sprites/su.png"));
    // Both derived tiles resolve to the same handle that loading kiyi.tile by path gave.
    const Tile* replace = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/kiyi_degis.tile"));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->base, shore);
    EXPECT_EQ(replace->sprite, Sprite(&app, "Assets/Sprites/cim.png"));
    EXPECT_EQ(replace->rules[1].sprites[0], int32_t(Sprite_Square(&app)));
    EXPECT_EQ(replace->rules[1].collider, 2);
    EXPECT_EQ(replace->rules[1].states[0], TILE_STATE_NOT_EMPTY);  // neighbours stay the base's
}

// The GUID form, the path and a repeat of the path all give one handle. An empty name, "none", a
// null path or a null app give 0.
TEST_F(TileFileTest, GuidAndPathGiveOneHandleAndLoadsAreInterned) {
    int32_t by_path = Tile_Load(&app, "Assets/Tiles/kiyi.tile");
    EXPECT_EQ(Tile_Load(&app, "guid:5a1e00000000000000000000000000aa"), by_path);
    EXPECT_EQ(Tile_Load(&app, "Assets/Tiles/kiyi.tile"), by_path);
    for (const char* none : {"", "none"}) EXPECT_EQ(Tile_Load(&app, none), 0);
    EXPECT_EQ(Tile_Load(&app, nullptr), 0);
    EXPECT_EQ(Tile_Load(nullptr, "Assets/Tiles/kiyi.tile"), 0);
}

// Fails the n-th allocation of a load for n = 0, 1, 2 and so on, and stops at the first n the load
// never reaches. Each round writes a new file so that no earlier round's record can answer for it.
TEST_F(TileFileTest, ALoadWithoutMemoryForItsPathMakesNoRecordAndTheNextLoadMakesTheOne) {
    ASSERT_NE(Tile_Load(&app, "Assets/Tiles/cim.tile"), 0);  // the table is there
    // Each allocation a load makes fails once, each time for a new file.
    for (int64_t n = 0;; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
        const std::string path = Write("Assets/Tiles/bellek_sinami_" + std::to_string(n) + ".tile",
                                       "KST_TILE 1\nsprite \"square\"\n");
        // Whether the failed load returned 0 or absorbed the failure, exactly one record must
        // exist for the path after the retry.
        const int32_t records = app.tilemaps->tile_count;
        TakeLog();
        const int64_t before = Test_NewCount();
        Test_FailNew(n);
        const int32_t failed = Tile_Load(&app, path.c_str());
        Test_FailNew(-1);
        // True when the load made more than n allocations, so the failing allocation was really
        // hit.
        const bool failing_reached = Test_NewCount() - before > n;
        const std::vector<std::string> log = TakeLog();
        const int32_t loaded = Tile_Load(&app, path.c_str());
        ASSERT_NE(loaded, 0);
        EXPECT_EQ(Tile_Load(&app, path.c_str()), loaded);
        EXPECT_EQ(app.tilemaps->tile_count, records + 1) << "one record for the path";
        EXPECT_EQ(Tile_Get(&app, loaded)->loaded, 1);
        // A load that gave up returns 0 and logs one out-of-memory line naming the path. A load
        // that survived the failure must have made the same record the retry finds.
        if (failed == 0) {
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("[KST_Tilemap] Tile yuklenemedi: bellek yetersiz: " + path), std::string::npos)
                << log[0];
        } else {
            EXPECT_EQ(failed, loaded);
        }
        if (!failing_reached) {
            // The loop ends only once n passes the load's allocation count, so n > 1 shows that at
            // least two allocations were tested.
            EXPECT_GT(n, 1) << "a load's allocations were failed";
            break;
        }
    }
}

// Paths that climb out of Assets with .. are refused at load. Inside a file, such sprite and
// prefab references become 0 while the tile itself still loads.
TEST_F(TileFileTest, ReferencesClimbingOutOfAssetsAreRefused) {
    Write("Assets/Tiles/disari.tile", "KST_TILE 1\nsprite \"Assets/../../etc/x.png\"\nprefab \"../p.prefab\"\n");
    EXPECT_EQ(Tile_Load(&app, "Assets/../../outside.tile"), 0);
    EXPECT_EQ(Tile_Load(&app, "../x.tile"), 0);
    const Tile* t = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/disari.tile"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sprite, 0);
    EXPECT_EQ(t->prefab, 0);
}

// One line after the header, read into a fresh tile.
struct LineCase {
    const char* name;
    const char* lines;
};

TEST_F(TileFileTest, WordsAndNumbersFollowTheirMatchingRules) {
    int n = 0;
    // Each call writes a freshly numbered file, so the interning of earlier paths cannot hand back
    // an old record.
    auto load = [&](const std::string& lines) {
        std::string path = "Assets/Tiles/t" + std::to_string(n++) + ".tile";
        Write(path, "KST_TILE 1\n" + lines);
        return Tile_Get(&app, Tile_Load(&app, path.c_str()));
    };
    // Kind words are matched by their start: rules, animatedx and derived_replaced are all
    // accepted, and an unknown word leaves the plain default. An unknown rule_layout such as
    // hexagon leaves rectangle, and a trailing carriage return is tolerated.
    EXPECT_EQ(load("kind rules\n")->kind, TILE_RULE);
    EXPECT_EQ(load("kind animatedx\n")->kind, TILE_ANIMATED);
    EXPECT_EQ(load("kind derived_replaced\n")->override_kind, TILE_DERIVED_REPLACE);
    EXPECT_EQ(load("kind stone\n")->kind, TILE_PLAIN);
    EXPECT_EQ(load("kind rule\nrule_layout hexagon\n")->rule_layout, TILE_LAYOUT_RECTANGLE);
    EXPECT_EQ(load("kind rule\nrule_layout hex_flat\r\n")->rule_layout, TILE_LAYOUT_HEX_FLAT);
    // Output must match the whole word: randomly falls back to single, while random with CRLF line
    // endings is read.
    const Tile* t = load("kind rule\nrule\noutput randomly\nend_rule\nrule\r\noutput random\r\nend_rule\r\n");
    ASSERT_EQ(t->rule_count, 2);
    EXPECT_EQ(t->rules[0].output, TILE_OUTPUT_SINGLE);
    EXPECT_EQ(t->rules[1].output, TILE_OUTPUT_RANDOM);
    // Of the four neighbour lines only one is kept. A state of 0, a state of 256 and a line with
    // two numbers are dropped, and x 9 is held at 3.
    t = load("kind rule\nrule\nneighbor 1 0 0\nneighbor 9 0 2\nneighbor 0 0 256\nneighbor 1 1\nend_rule\n");
    ASSERT_EQ(t->rule_count, 1);
    ASSERT_EQ(t->rules[0].neighbor_count, 1);
    EXPECT_EQ(t->rules[0].neighbors[0].x, 3);
    EXPECT_EQ(t->rules[0].neighbors[0].y, 0);
    EXPECT_EQ(t->rules[0].states[0], 2);
    // Leading spaces and tabs are skipped. Flags 7 reads back as 3, and both an unknown
    // collider_type word and sprite none give 0.
    t = load("  color 0.5 0.5\n\tcolor 0.25 0.5 0.75 1\nflags 7\ncollider_type nonesuch\nsprite none\n");
    EXPECT_FLOAT_EQ(t->color[0], 0.25f);  // the short line is not taken
    EXPECT_EQ(t->flags, 3u);
    EXPECT_EQ(t->collider_type, 0u);
    EXPECT_EQ(t->sprite, 0);
    // Rule keywords outside a block and top-level ones inside are ignored.
    t = load("output random\nrule\nsprite \"square\"\nend_rule\nsprite \"square\"\n");
    EXPECT_EQ(t->rules[0].sprite_count, 0);
    EXPECT_EQ(t->sprite, int32_t(Sprite_Square(&app)));
}

// Each broken file, including a missing one, still gets a handle. Its tile has loaded 0 and the
// default flags 1, and one log line names the path.
TEST_F(TileFileTest, BadFilesGiveAHandleWithDefaultsAndALogLine) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
    } cases[] = {{"missing", nullptr}, {"empty", ""}, {"wrong magic", "KST_TILX 1\nflags 0\n"}, {"short", "KST_TI"}};
    int n = 0;
    for (const Case& c : cases) {
        std::string path = "Assets/Tiles/bad" + std::to_string(n++) + ".tile";
        if (c.text) Write(path, c.text);
        TakeLog();
        int32_t h = Tile_Load(&app, path.c_str());
        ASSERT_NE(h, 0) << c.name;
        const Tile* t = Tile_Get(&app, h);
        EXPECT_EQ(t->loaded, 0) << c.name;
        EXPECT_EQ(t->flags, 1u) << c.name;
        std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].find("[KST_Tilemap] Tile okunamadi: " + path), std::string::npos) << log[0];
        // Not retried, even once the file is repaired.
        Write(path, "KST_TILE 1\nflags 0\n");
        EXPECT_EQ(Tile_Load(&app, path.c_str()), h) << c.name;
        EXPECT_EQ(Tile_Get(&app, h)->loaded, 0) << c.name;
    }
}

// 49 neighbours and 33 rule sprites are cut to 48 and 32. NaN and infinite speeds and a NaN start
// time fall back to 0, and NaN noise is held at 0.001. A 3000-character sprite path does not stop
// the load, and an over-range start_frame becomes INT32_MAX.
TEST_F(TileFileTest, OversizedListsLongValuesAndNanAreHeld) {
    std::string text = "KST_TILE 1\nkind rule\nrule\n";
    for (int i = 0; i < 49; i++) text += "neighbor 1 1 1\n";
    for (int i = 0; i < 33; i++) text += "rule_sprite \"square\"\n";
    text += "noise nan\nspeed nan inf\nend_rule\n";
    text += "sprite \"" + std::string(3000, 'a') + "\"\n";
    text += "speed -inf nan\nstart_time nan\ncolor nan 1 1 1\nstart_frame 99999999999\n";
    Write("Assets/Tiles/cok.tile", text);
    const Tile* t = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/cok.tile"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rule_count, 1);
    EXPECT_EQ(t->rules[0].neighbor_count, 48);
    EXPECT_EQ(t->rules[0].sprite_count, 32);
    EXPECT_FLOAT_EQ(t->rules[0].noise, 0.001f);
    EXPECT_FLOAT_EQ(t->rules[0].speed_min, 0.0f);
    EXPECT_FLOAT_EQ(t->rules[0].speed_max, 0.0f);
    EXPECT_FLOAT_EQ(t->speed_min, 0.0f);
    EXPECT_FLOAT_EQ(t->speed_max, 0.0f);
    EXPECT_FLOAT_EQ(t->start_time, 0.0f);
    EXPECT_EQ(t->start_frame, INT32_MAX);
    const int32_t key[3] = {1, 2, 3};
    // Even with start_frame at INT32_MAX and both speeds 0, AnimIndex over 4 frames gives an index
    // in range, 3.
    EXPECT_EQ(AnimIndex(4, t->speed_min, t->speed_max, t->start_time, t->start_frame, 0, 1, 2.0, key), 3);
}

// Field-by-field equality of two tiles, ignoring the path.
void ExpectSameTile(const Tile* a, const Tile* b, const char* name) {
    // Color and transform are compared with memcmp, bit for bit, so even the sign of a zero must
    // survive a round trip.
    EXPECT_EQ(a->sprite, b->sprite) << name;
    EXPECT_EQ(0, memcmp(a->color, b->color, sizeof a->color)) << name;
    EXPECT_EQ(0, memcmp(a->transform, b->transform, sizeof a->transform)) << name;
    EXPECT_EQ(a->flags, b->flags) << name;
    EXPECT_EQ(a->collider_type, b->collider_type) << name;
    EXPECT_EQ(a->kind, b->kind) << name;
    EXPECT_EQ(a->prefab, b->prefab) << name;
    // An ASSERT in this void helper returns from the helper only. It skips the element loops when
    // the counts differ, so they never index past the shorter list.
    ASSERT_EQ(a->frame_count, b->frame_count) << name;
    for (int32_t i = 0; i < a->frame_count; i++) EXPECT_EQ(a->frames[i], b->frames[i]) << name;
    EXPECT_EQ(a->speed_min, b->speed_min) << name;
    EXPECT_EQ(a->speed_max, b->speed_max) << name;
    EXPECT_EQ(a->start_time, b->start_time) << name;
    EXPECT_EQ(a->start_frame, b->start_frame) << name;
    EXPECT_EQ(a->animation_flags, b->animation_flags) << name;
    EXPECT_EQ(a->rule_layout, b->rule_layout) << name;
    EXPECT_EQ(a->override_kind, b->override_kind) << name;
    EXPECT_EQ(a->base, b->base) << name;
    ASSERT_EQ(a->rule_count, b->rule_count) << name;
    for (int32_t r = 0; r < a->rule_count; r++) {
        const TileRule &x = a->rules[r], &y = b->rules[r];
        EXPECT_EQ(x.rule_id, y.rule_id) << name;
        ASSERT_EQ(x.neighbor_count, y.neighbor_count) << name;
        for (int32_t i = 0; i < x.neighbor_count; i++) {
            EXPECT_EQ(x.neighbors[i].x, y.neighbors[i].x) << name;
            EXPECT_EQ(x.neighbors[i].y, y.neighbors[i].y) << name;
            EXPECT_EQ(x.states[i], y.states[i]) << name;
        }
        EXPECT_EQ(x.output, y.output) << name;
        ASSERT_EQ(x.sprite_count, y.sprite_count) << name;
        for (int32_t i = 0; i < x.sprite_count; i++) EXPECT_EQ(x.sprites[i], y.sprites[i]) << name;
        EXPECT_EQ(x.collider, y.collider) << name;
        EXPECT_EQ(x.transform, y.transform) << name;
        EXPECT_EQ(x.noise, y.noise) << name;
        EXPECT_EQ(x.random_transform, y.random_transform) << name;
        EXPECT_EQ(x.speed_min, y.speed_min) << name;
        EXPECT_EQ(x.speed_max, y.speed_max) << name;
        EXPECT_EQ(x.prefab, y.prefab) << name;
    }
}

// Saving each test-data tile under Assets/Kopya renames its record to the new path. The save must
// leave no .tmp file beside the target.
TEST_F(TileFileTest, EveryKindSavesAndReadsBackUnderAnotherPath) {
    const char* kinds[] = {"cim", "su", "kiyi", "kiyi_takas", "kiyi_degis"};
    for (const char* kind : kinds) {
        std::string from = std::string("Assets/Tiles/") + kind + ".tile";
        std::string to = std::string("Assets/Kopya/") + kind + ".tile";
        Write(to, "");  // makes the folder
        int32_t original = Tile_Load(&app, from.c_str());
        ASSERT_EQ(Tile_SaveAs(&app, original, to.c_str()), 1) << kind;
        EXPECT_STREQ(Tile_Path(&app, original), to.c_str()) << kind;
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + to + ".tmp")) << kind;
        // Loading the saved file makes a new record under a third name.
        std::string copy = std::string("Assets/Kopya/") + kind + "_2.tile";
        // The copy under a third name is needed because loading the saved path itself returns the
        // original record.
        Write(copy, Read(to));
        int32_t again = Tile_Load(&app, copy.c_str());
        ASSERT_NE(again, original) << kind;
        ExpectSameTile(Tile_Get(&app, original), Tile_Get(&app, again), kind);
        // The record answers to its new path only; the old path loads afresh.
        EXPECT_EQ(Tile_Load(&app, to.c_str()), original) << kind;
        // The source path no longer names the original, so it loads a record distinct from both
        // the original and the copy.
        int32_t reloaded = Tile_Load(&app, from.c_str());
        EXPECT_NE(reloaded, original) << kind;
        EXPECT_NE(reloaded, again) << kind;
        EXPECT_STREQ(Tile_Path(&app, reloaded), from.c_str()) << kind;
    }
    // References are written as GUIDs where the asset has one.
    EXPECT_NE(Read("Assets/Kopya/kiyi_takas.tile").find("override_base \"guid:5a1e00000000000000000000000000aa\""),
              std::string::npos);
    // A plain tile writes no kind line; states of 0 are left out.
    EXPECT_EQ(Read("Assets/Kopya/cim.tile").find("kind"), std::string::npos);
    // Handle 0, an empty path, a new tile with no path, and a folder that does not exist all make
    // the save return 0.
    EXPECT_EQ(Tile_SaveAs(&app, 0, "Assets/x.tile"), 0);
    EXPECT_EQ(Tile_SaveAs(&app, 1, ""), 0);
    EXPECT_EQ(Tile_Save(&app, Tile_Create(&app)), 0);  // no path
    EXPECT_EQ(Tile_SaveAs(&app, 1, "Assets/NoSuchFolder/x.tile"), 0);
}

TEST_F(TileFileTest, ASaveWithoutMemoryReturnsZeroAndLeavesThePathAndItsIndexAsTheyWere) {
    // Each allocation of a save fails once, of either kind. A twin record
    // holds the old path too, so the old path's entry passes to it on success.
    int32_t round = 0;
    // Runs the save for each allocation index of each failure kind in kAllocationFailures. The
    // round counter gives each run fresh file names.
    for (const AllocationFailure& kind : kAllocationFailures) {
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n) + " failing");
            const std::string name = std::to_string(round++);
            // Longer than a short string, so every index key is allocated.
            const std::string from = Write("Assets/Tiles/kaydetme_sinami_eski_" + name + ".tile",
                                           "KST_TILE 1\nsprite \"square\"\n");
            const std::string to = "Assets/Tiles/kaydetme_sinami_yeni_" + name + ".tile";
            const int32_t tile = Tile_Load(&app, from.c_str());
            const int32_t twin = Tile_Create(&app);
            // The twin's save to the old path runs before failures are switched on, so it must
            // succeed normally.
            ASSERT_EQ(Tile_SaveAs(&app, twin, from.c_str()), 1);
            TakeLog();
            const int64_t before = kind.count();
            kind.fail(n);
            // Starts at -1, so a save that throws fails the later check that the result is 0 or 1.
            int saved = -1;
            try {
                saved = Tile_SaveAs(&app, tile, to.c_str());
            } catch (...) {
                ADD_FAILURE() << "an exception left the save";
            }
            kind.fail(-1);
            const bool failing_reached = kind.count() - before > n;
            const std::vector<std::string> log = TakeLog();
            ASSERT_TRUE(saved == 0 || saved == 1);
            const auto& index = app.tilemaps->tile_by_path;
            // On success the tile and its index entry both move to the new path, and the old
            // path's entry goes to the twin. The new file must start with the header and sprite
            // line, since rfind at position 0 tests the prefix.
            if (saved == 1) {
                EXPECT_STREQ(Tile_Path(&app, tile), to.c_str());
                EXPECT_EQ(index.count(to) ? index.at(to) : 0, tile);
                EXPECT_EQ(index.count(from) ? index.at(from) : 0, twin);
                EXPECT_EQ(Read(to).rfind("KST_TILE 1\nsprite \"square\"\n", 0), 0u);
            } else {
                EXPECT_TRUE(failing_reached) << "only a failed allocation fails the save";
                EXPECT_STREQ(Tile_Path(&app, tile), from.c_str());
                EXPECT_EQ(index.count(from) ? index.at(from) : 0, tile);
                EXPECT_EQ(index.count(to), 0u);
                EXPECT_FALSE(std::filesystem::exists(folder + "/" + to));
                ASSERT_EQ(log.size(), 1u);
                EXPECT_NE(log[0].find("[KST_Tilemap] Tile kaydedilemedi: bellek yetersiz: " + to), std::string::npos)
                    << log[0];
            }
            // In either case, loading the tile's current path must find the same record.
            EXPECT_EQ(Tile_Load(&app, Tile_Path(&app, tile)), tile);
            // Once the save makes no more than n allocations of this kind it must succeed. n > 0
            // shows that at least one allocation was tested.
            if (!failing_reached) {
                EXPECT_EQ(saved, 1);
                EXPECT_GT(n, 0) << "a save's allocations were failed";
                break;
            }
        }
    }
}

// A default rule with only states[3] set to TILE_STATE_THIS saves a single neighbour line, (-1, 0)
// with state 1, so slot 3 is that offset. The expected prefix also fixes the default fields a new
// tile writes.
TEST_F(TileFileTest, SavedRuleTileDropsIgnoredNeighbours) {
    int32_t t = Tile_Create(&app);
    TileRule rule;
    TileRule_Default(&rule);
    rule.states[3] = TILE_STATE_THIS;
    Tile_SetRules(&app, t, &rule, 1);
    Tile_Get(&app, t)->kind = TILE_RULE;
    ASSERT_EQ(Tile_SaveAs(&app, t, "Assets/Tiles/yeni.tile"), 1);
    std::string text = Read("Assets/Tiles/yeni.tile");
    EXPECT_EQ(text.rfind("KST_TILE 1\nsprite \"none\"\ncolor 1 1 1 1\ntransform 0 0 0 0 0 0 1 1 1\nflags 1\n"
                         "collider_type sprite\nkind rule\nrule_layout rectangle\nrule\n  rule_id 1\n"
                         "  neighbor -1 0 1\n  output single\n",
                         0),
              0u)
        << text;
    // Reading the saved text back under another path keeps that single neighbour at x -1.
    Write("Assets/Tiles/yeni2.tile", text);
    const Tile* back = Tile_Get(&app, Tile_Load(&app, "Assets/Tiles/yeni2.tile"));
    ASSERT_EQ(back->rule_count, 1);
    EXPECT_EQ(back->rules[0].neighbor_count, 1);
    EXPECT_EQ(back->rules[0].neighbors[0].x, -1);
}

}  // namespace
