// Keys, main chains, the merged view and the edits of a library's own rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "library_test_support.h"
#include "tests/common/allocation_failures.h"

using asset_test::LogCapture;

namespace {

// Libraries made in code need no asset database.
struct MergeTest : ::testing::Test {
    // The App starts zeroed, and TearDown frees every library made in the test.
    App app{};
    void TearDown() override { SpriteLibraries_Shutdown(&app); }
    // Pairs are added in order with sprites first_sprite, first_sprite+1, and so on.
    // {{body,idle},{body,run}} with 7 gives idle=7 and run=8.
    int32_t Library(std::vector<std::pair<std::string, std::string>> pairs, uint32_t first_sprite) {
        int32_t library = SpriteLibraryAsset_Create(&app);
        for (const auto& [category, label] : pairs)
            SpriteLibraryAsset_AddOrReplace(&app, library, category.c_str(), label.c_str(), first_sprite++);
        return library;
    }
    // This lists the label names of a category in the order of the merged view, main rows
    // included.
    std::vector<std::string> Labels(int32_t library, const char* category) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < SpriteLibraryAsset_LabelCount(&app, library, category); i++)
            names.push_back(SpriteLibraryAsset_LabelName(&app, library, category, i));
        return names;
    }
};

}  // namespace

// Null and empty names give the same key: null with "hat" equals empty with "hat", and both names
// empty or null give 0.
TEST(LibraryKey, Examples) {
    struct Case {
        const char *category, *label;
        uint32_t key;
    } cases[] = {
        {nullptr, nullptr, 0},      {"", "", 0},         {"", nullptr, 0},         {"a", "b", 328874},
        {"head", "hat", 15571926},  {"", "hat", 2754872}, {nullptr, "hat", 2754872}, {"head", "", 12741475},
        {"head", nullptr, 12741475},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category ? c.category : "(null)") + "/" + (c.label ? c.label : "(null)"));
        EXPECT_EQ(SpriteLibrary_Key(c.category, c.label), c.key);
    }
    // Bytes count unsigned, and the result always fits 24 bits.
    uint32_t high = SpriteLibrary_Key("\xC3\xBC", "\xFF");
    EXPECT_NE(high, 0u);
    EXPECT_LE(high, 0xFFFFFFu);
}

TEST_F(MergeTest, ALibraryOverItsMainTellsWhereEachEntryComesFrom) {
    // main maps body/idle to 5; library maps body/idle to 7 and body/run to 8.
    int32_t main = Library({{"body", "idle"}}, 5);
    int32_t library = Library({{"body", "idle"}, {"body", "run"}}, 7);
    ASSERT_EQ(SpriteLibraryAsset_SetMain(&app, library, main), 1);
    EXPECT_EQ(SpriteLibraryAsset_CategoryCount(&app, library), 1);
    EXPECT_STREQ(SpriteLibraryAsset_CategoryName(&app, library, 0), "body");
    EXPECT_EQ(SpriteLibraryAsset_CategoryName(&app, library, 1), nullptr);
    EXPECT_EQ(Labels(library, "body"), (std::vector<std::string>{"idle", "run"}));
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "idle"), 7u);
    // OVERRIDE means the library's own row hides one the main also has. OWN means only this
    // library has the entry, and MAIN means only the main has it.
    EXPECT_EQ(SpriteLibraryAsset_EntrySource(&app, library, "body", "idle"), SPRITE_LIBRARY_SOURCE_OVERRIDE);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "run"), 8u);
    EXPECT_EQ(SpriteLibraryAsset_EntrySource(&app, library, "body", "run"), SPRITE_LIBRARY_SOURCE_OWN);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, main, "body", "idle"), 5u);
    EXPECT_EQ(SpriteLibraryAsset_EntrySource(&app, main, "body", "idle"), SPRITE_LIBRARY_SOURCE_OWN);
    // An entry only the main has.
    SpriteLibraryAsset_AddOrReplace(&app, main, "head", "hat", 6);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "head", "hat"), 6u);
    EXPECT_EQ(SpriteLibraryAsset_EntrySource(&app, library, "head", "hat"), SPRITE_LIBRARY_SOURCE_MAIN);
    const char *category = nullptr, *label = nullptr;
    // FindKey searches the merged view by key and writes the names back. Key 0 finds nothing and
    // sets the outputs to null.
    EXPECT_EQ(SpriteLibraryAsset_FindKey(&app, library, SpriteLibrary_Key("head", "hat"), &category, &label), 6u);
    EXPECT_STREQ(category, "head");
    EXPECT_STREQ(label, "hat");
    EXPECT_EQ(SpriteLibraryAsset_FindKey(&app, library, 0, &category, &label), 0u);
    EXPECT_EQ(category, nullptr);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "head", nullptr), 0u);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "walk"), 0u);
}

TEST_F(MergeTest, MainChainsRefuseLoopsAndStopAfterThirtyThree) {
    int32_t l = Library({}, 1), m = Library({}, 1);
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, l, m), 1);
    // m over l would close a loop because l is already over m. A library over itself and a row
    // that does not exist are refused too.
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, m, l), 0);
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, m, m), 0);
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, l, 99), 0);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&app, m), 0);
    // Main 0 clears the main and counts as success.
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, l, 0), 1);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&app, l), 0);

    std::vector<int32_t> chain;
    // These are 40 libraries, each with one label l<i> under c mapped to sprite i+1, and each
    // chain[i] is set over chain[i+1].
    for (int i = 0; i < 40; i++) chain.push_back(Library({{"c", "l" + std::to_string(i)}}, uint32_t(i + 1)));
    for (int i = 0; i + 1 < 40; i++) ASSERT_EQ(SpriteLibraryAsset_SetMain(&app, chain[i], chain[i + 1]), 1);
    // Only chain[0] through chain[32] reach the view, 33 libraries, so l32 maps to 33 while l33
    // and beyond are absent.
    EXPECT_EQ(SpriteLibraryAsset_LabelCount(&app, chain[0], "c"), 33);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, chain[0], "c", "l32"), 33u);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, chain[0], "c", "l33"), 0u);
    // Deepest first: the labels appear from the far end of the chain.
    EXPECT_STREQ(SpriteLibraryAsset_LabelName(&app, chain[0], "c", 0), "l32");
}

// "l8423" and "l10286" under "body" share the key 8127711.
TEST_F(MergeTest, CollidingKeysAreReportedAndStillFoundByName) {
    // The pair is checked first so the test stops here if the key function no longer makes them
    // collide.
    ASSERT_EQ(SpriteLibrary_Key("body", "l8423"), SpriteLibrary_Key("body", "l10286"));
    int32_t library = Library({{"body", "l8423"}, {"body", "l10286"}, {"body", "idle"}}, 21);
    LogCapture log;
    // KeyCollision returns 1 and logs the number of colliding pairs. Lookups by name still give
    // each label its own sprite, 21, 22 and 23 in insertion order.
    EXPECT_EQ(SpriteLibraryAsset_KeyCollision(&app, library), 1);
    EXPECT_TRUE(log.Contains("[KST_SpriteLibrary] (kodla): 1 anahtar cakismasi (kategori / etiket adini degistirin)"));
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "l8423"), 21u);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "l10286"), 22u);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "body", "idle"), 23u);
    // Reported once per rebuild, not per lookup.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(MergeTest, EditsChangeOwnRowsAndRefusalsCountNothing) {
    int32_t main = Library({{"legs", "walk"}}, 50);
    int32_t library = Library({{"a", "x"}, {"a", "y"}, {"a", "z"}, {"b", "w"}}, 1);
    SpriteLibraryAsset_SetMain(&app, library, main);
    uint32_t edits = SpriteLibraryAsset_EditCount(&app);
    // Refused: nothing moves.
    EXPECT_EQ(SpriteLibraryAsset_RenameCategory(&app, library, "a", "b"), 0);
    EXPECT_EQ(SpriteLibraryAsset_RenameCategory(&app, library, "a", "a"), 0);
    EXPECT_EQ(SpriteLibraryAsset_RenameCategory(&app, library, "a", ""), 0);
    EXPECT_EQ(SpriteLibraryAsset_RenameCategory(&app, library, "q", "r"), 0);
    EXPECT_EQ(SpriteLibraryAsset_RenameLabel(&app, library, "a", "x", "y"), 0);
    EXPECT_EQ(SpriteLibraryAsset_RenameLabel(&app, library, "a", "x", nullptr), 0);
    EXPECT_EQ(SpriteLibraryAsset_Remove(&app, library, "a", "q"), 0);
    EXPECT_EQ(SpriteLibraryAsset_Remove(&app, library, "legs", "walk"), 0);  // the main's, not its own
    EXPECT_EQ(SpriteLibraryAsset_RemoveCategory(&app, library, nullptr), 0);
    EXPECT_EQ(SpriteLibraryAsset_MoveLabel(&app, library, "a", "q", 0), 0);
    EXPECT_EQ(SpriteLibraryAsset_AddOrReplace(&app, library, "", "", 1), 0);
    EXPECT_EQ(SpriteLibraryAsset_AddOrReplace(&app, library, nullptr, "x", 1), 0);
    EXPECT_EQ(SpriteLibraryAsset_AddOrReplace(&app, 0, "a", "x", 1), 0);
    EXPECT_EQ(SpriteLibraryAsset_EditCount(&app), edits);
    EXPECT_EQ(Labels(library, "a"), (std::vector<std::string>{"x", "y", "z"}));

    // Positions clamp: 99 moves x to the end and -5 to the front.
    EXPECT_EQ(SpriteLibraryAsset_MoveLabel(&app, library, "a", "x", 99), 1);
    EXPECT_EQ(Labels(library, "a"), (std::vector<std::string>{"y", "z", "x"}));
    EXPECT_EQ(SpriteLibraryAsset_MoveLabel(&app, library, "a", "x", -5), 1);
    EXPECT_EQ(Labels(library, "a"), (std::vector<std::string>{"x", "y", "z"}));
    // Category positions count in the merged view, so moving b to 0 still leaves the main's legs
    // at index 0.
    EXPECT_EQ(SpriteLibraryAsset_MoveCategory(&app, library, "b", 0), 1);
    EXPECT_STREQ(SpriteLibraryAsset_CategoryName(&app, library, 1), "b");  // after the main's "legs"
    EXPECT_STREQ(SpriteLibraryAsset_CategoryName(&app, library, 2), "a");
    // Renaming a label to its own name succeeds, unlike renaming a category to itself.
    EXPECT_EQ(SpriteLibraryAsset_RenameLabel(&app, library, "a", "x", "x"), 1);
    EXPECT_EQ(SpriteLibraryAsset_RenameLabel(&app, library, "a", "x", "v"), 1);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "a", "v"), 1u);
    // A 70-character name is cut to 63, so the category is then found by 63 k's.
    EXPECT_EQ(SpriteLibraryAsset_RenameCategory(&app, library, "a", std::string(70, 'k').c_str()), 1);
    EXPECT_EQ(SpriteLibraryAsset_LabelCount(&app, library, std::string(63, 'k').c_str()), 3);
    EXPECT_EQ(SpriteLibraryAsset_AddOrReplace(&app, library, "b", "w", 77), 1);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "b", "w"), 77u);
    EXPECT_GT(SpriteLibraryAsset_EditCount(&app), edits);

    // Removing the last label of a category removes the category.
    int32_t categories = SpriteLibraryAsset_CategoryCount(&app, library);
    EXPECT_EQ(SpriteLibraryAsset_Remove(&app, library, "b", "w"), 1);
    EXPECT_EQ(SpriteLibraryAsset_CategoryCount(&app, library), categories - 1);
    // Removing the own category leaves only legs, which comes from the main.
    EXPECT_EQ(SpriteLibraryAsset_RemoveCategory(&app, library, std::string(63, 'k').c_str()), 1);
    EXPECT_EQ(SpriteLibraryAsset_CategoryCount(&app, library), 1);  // the main's

    SpriteLibraryAsset_AddOrReplace(&app, library, "c", "x", 3);
    uint32_t revision = SpriteLibraryAsset_Revision(&app, library);
    // Clear drops the own rows only: the main stays, the revision rises by exactly one and c/x is
    // gone.
    SpriteLibraryAsset_Clear(&app, library);
    EXPECT_EQ(SpriteLibraryAsset_Revision(&app, library), revision + 1);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&app, library), main);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "legs", "walk"), 50u);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, library, "c", "x"), 0u);
}

// A view built while one allocation failed may lack labels, but never holds a
// category without labels, a name twice or a pair with a sprite it does not map to.
TEST_F(MergeTest, AllocationFailuresInAMergeLeaveWholeLabelsOut) {
    // The main's first category has a single label, and "tail" arrives as the
    // entry array grows: a category placed without its entry would stay empty.
    int32_t main = Library({{"solo", "only"}, {"body", "idle"}, {"body", "run"}}, 1);
    // body/idle overrides the main's entry. Eleven extras come before tail, so tail is added only
    // as the entry array grows.
    std::vector<std::pair<std::string, std::string>> own = {{"body", "idle"}, {"head", "hat"}, {"head", "cap"}};
    for (int i = 0; i < 11; i++) own.push_back({"extra", "e" + std::to_string(i)});
    own.push_back({"tail", "t"});
    int32_t library = Library(own, 100);
    ASSERT_EQ(SpriteLibraryAsset_SetMain(&app, library, main), 1);
    std::map<std::pair<std::string, std::string>, uint32_t> sprites;
    for (int32_t c = 0; c < SpriteLibraryAsset_CategoryCount(&app, library); c++) {
        std::string category = SpriteLibraryAsset_CategoryName(&app, library, c);
        for (const std::string& label : Labels(library, category.c_str()))
            sprites[{category, label}] = SpriteLibraryAsset_GetSprite(&app, library, category.c_str(), label.c_str());
    }
    // The view holds 17 pairs: the 15 own rows plus the main's solo/only and body/run. body/idle
    // comes from the own rows, so it maps to 100.
    ASSERT_EQ(sprites.size(), 17u);
    EXPECT_EQ((sprites[{"body", "idle"}]), 100u);

    for (const AllocationFailure& kind : kAllocationFailures) {
        for (int64_t n = 0;; n++) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(n));
            // A copy has no view yet: its first lookup builds one from empty arrays.
            const int32_t copy = SpriteLibraryAsset_Clone(&app, library);
            ASSERT_NE(copy, 0);
            const int64_t before = kind.count();
            kind.fail(n);
            // This first lookup builds the copy's view while the n-th allocation fails, and the
            // loop below checks that view.
            SpriteLibraryAsset_CategoryCount(&app, copy);
            kind.fail(-1);
            const bool reached = kind.count() - before > n;
            std::set<std::string> categories;
            size_t pairs = 0;
            for (int32_t c = 0; c < SpriteLibraryAsset_CategoryCount(&app, copy); c++) {
                std::string category = SpriteLibraryAsset_CategoryName(&app, copy, c);
                EXPECT_TRUE(categories.insert(category).second) << category << " twice";
                std::vector<std::string> labels = Labels(copy, category.c_str());
                EXPECT_FALSE(labels.empty()) << category << " without labels";
                EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << category;
                for (const std::string& label : labels) {
                    auto want = sprites.find({category, label});
                    ASSERT_NE(want, sprites.end()) << category << "/" << label;
                    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, copy, category.c_str(), label.c_str()), want->second);
                    pairs++;
                }
            }
            // Freeing each copy returns its row, so the next clone reuses it.
            SpriteLibraryAsset_Free(&app, copy);
            if (!reached) {
                EXPECT_EQ(pairs, sprites.size());
                EXPECT_GT(n, 2) << "a merge's allocations were failed";
                break;
            }
        }
    }
}

TEST(LibraryStore, CallsWithoutAStoreFailSoftly) {
    // An App with no store gets 0 or no effect from every call, a null App included, and no store
    // is created.
    App app{};
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&app, 1, "a", "b"), 0u);
    EXPECT_EQ(SpriteLibraryAsset_CategoryCount(nullptr, 1), 0);
    EXPECT_EQ(SpriteLibraryAsset_SetMain(&app, 1, 0), 0);
    EXPECT_EQ(SpriteLibraryAsset_EditCount(&app), 0u);
    SpriteLibraryAsset_Free(&app, 1);
    SpriteLibraryAsset_Clear(&app, 1);
    EXPECT_EQ(app.sprite_libraries, nullptr);
    SpriteLibraries_Shutdown(&app);
}
