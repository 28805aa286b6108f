// Library files and scene field texts: loading once per path, bad input,
// main lines, writing back, saving, cloning and freeing rows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "assets/asset_database.h"
#include "library_test_support.h"
#include "tests/common/allocation_failures.h"
#include "tests/common/atomic_save.h"

using asset_test::LogCapture;
using library_test::Fixture;
using library_test::Take;

namespace {

const char kGuid[] = "00112233445566778899aabbccddeeff";

// Category and label names of the library's own rows, as "cat:label=sprite ...".
std::string Contents(App* app, int32_t library) {
    std::string out;
    for (int32_t c = 0; c < SpriteLibraryAsset_CategoryCount(app, library); c++) {
        const char* category = SpriteLibraryAsset_CategoryName(app, library, c);
        out += std::string(category) + ":";
        for (int32_t l = 0; l < SpriteLibraryAsset_LabelCount(app, library, category); l++) {
            const char* label = SpriteLibraryAsset_LabelName(app, library, category, l);
            out += std::string(label) + "=" + std::to_string(SpriteLibraryAsset_GetSprite(app, library, category, label));
            out += l + 1 < SpriteLibraryAsset_LabelCount(app, library, category) ? "," : "";
        }
        out += " ";
    }
    return out;
}

}  // namespace

// The meta file gives hero.spritelib the GUID kGuid. The later "guid:" load only resolves to the
// same row because the fixture restarts after both files exist and before any load.
TEST(LibraryFile, LoadsOncePerPathAndReloadsOnRequest) {
    Fixture f("library_once");
    f.Write("Assets/hero.spritelib", "KST_SPRITE_LIBRARY 1\ncategory \"body\"\n  label \"idle\" square\n");
    f.Write("Assets/hero.spritelib.meta", std::string("KST_META 1\nguid ") + kGuid + "\n");
    f.Restart();
    int32_t hero = SpriteLibraryAsset_Load(&f.app, "Assets/hero.spritelib");
    ASSERT_NE(hero, 0);
    EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, hero), 1);
    EXPECT_STREQ(SpriteLibraryAsset_Path(&f.app, hero), "Assets/hero.spritelib");
    EXPECT_EQ(Contents(&f.app, hero), "body:idle=1 ");
    // The same path, by GUID or as written, is the same row and the file is not read again.
    f.Write("Assets/hero.spritelib", "KST_SPRITE_LIBRARY 1\ncategory \"legs\"\n");
    // The file on disk now holds only a "legs" category, yet both references return the cached row
    // and the contents still show body:idle.
    EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, (std::string("guid:") + kGuid).c_str()), hero);
    EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, "Assets/hero.spritelib"), hero);
    EXPECT_EQ(Contents(&f.app, hero), "body:idle=1 ");
    // Reload rereads the file into the same row and returns 1. FileText then writes back what was
    // just read, here one category with no labels.
    EXPECT_EQ(SpriteLibraryAsset_Reload(&f.app, hero), 1);
    EXPECT_EQ(Take(SpriteLibraryAsset_FileText(&f.app, hero)), "KST_SPRITE_LIBRARY 1\ncategory \"legs\"\n");
    // An empty reference or "none" gives row 0, like null. A path whose file is missing gives a
    // real row with Found 0, as the bad-file cases show.
    for (const char* none : {"", "none"}) EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, none), 0);
    EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, nullptr), 0);
    // A reference climbing out of the asset folder loads nothing.
    EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, "Assets/../../hero.spritelib"), 0);
}

// Each text is a whole file: whether it reads, and what the library holds after.
TEST(LibraryFile, BadFilesGiveTheirMessageAndKeepWhatWasRead) {
    // The string is 70 characters long, past the 63 kept for a name, so truncation is checked for
    // both bare and quoted names.
    const std::string label70(70, 'n');
    // found is the expected Found flag and contents the expected Contents string after the read. A
    // read can fail yet keep the rows parsed before the cut, and a read can succeed while skipping
    // or emptying lines. A label before any category is dropped, an unterminated quote swallows
    // the rest, and a second "category a" adds to the first. A repeated label replaces the first
    // in place, so x stays ahead of y with the later sprite 0.
    struct Case {
        const char* name;
        std::string text;
        int found;
        std::string contents;
    } cases[] = {
        {"missing", "", 0, ""},
        {"wrong magic", "KST_SPRITE_ATLAS 1\ncategory \"a\"\n", 0, ""},
        {"magic cut short", "KST_SPRITE_LIBRAR 1\n", 0, ""},
        {"no version", "KST_SPRITE_LIBRARY", 0, ""},
        {"any version", "KST_SPRITE_LIBRARY 7\ncategory \"a\"\n  label \"x\" square\n", 1, "a:x=1 "},
        {"label before category", "KST_SPRITE_LIBRARY 1\nlabel a square\n", 1, ""},
        {"cut label keeps the rest",
         "KST_SPRITE_LIBRARY 1\ncategory \"a\"\n  label \"x\" square\n  label \"y\"\n", 0, "a:x=1 "},
        {"unknown keywords are single tokens",
         "KST_SPRITE_LIBRARY 1\ncolour red\ncategory \"a\"\nflavour \"q\"\n  label \"x\" square\n", 1, "a:x=1 "},
        {"unterminated quote", "KST_SPRITE_LIBRARY 1\ncategory \"a\n  label \"x\" square\n", 1, ""},
        {"sprite outside the assets", "KST_SPRITE_LIBRARY 1\ncategory a\n  label x \"../../etc/x.png\"\n", 1, "a:x=0 "},
        {"trailing keyword", "KST_SPRITE_LIBRARY 1\ncategory a\nlabel x none\ncategory", 1, "a:x=0 "},
        {"long name keeps 63", "KST_SPRITE_LIBRARY 1\ncategory a\n  label " + label70 + " square\n", 1,
         "a:" + label70.substr(0, 63) + "=1 "},
        {"long quoted name", "KST_SPRITE_LIBRARY 1\ncategory a\n  label \"" + label70 + "\" square\n", 1,
         "a:" + label70.substr(0, 63) + "=1 "},
        {"a category twice", "KST_SPRITE_LIBRARY 1\ncategory a\nlabel x square\ncategory a\nlabel y none\n", 1,
         "a:x=1,y=0 "},
        {"a label twice", "KST_SPRITE_LIBRARY 1\ncategory a\nlabel x square\nlabel y none\nlabel x none\n", 1,
         "a:x=0,y=0 "},
        {"absurd count of a keyword", "KST_SPRITE_LIBRARY 99999999999999999999\ncategory a\n", 1, ""},
    };
    Fixture f("library_bad");
    // n gives each case its own path, so loading never returns the cached row of an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "Assets/bad" + std::to_string(n++) + ".spritelib";
        // The "missing" case writes nothing, so the load finds no file and still gives a row with
        // Found 0.
        if (!c.text.empty()) f.Write(path, c.text);
        // The capture is made fresh in each iteration, so the message check looks at this load's
        // log.
        LogCapture log;
        int32_t library = SpriteLibraryAsset_Load(&f.app, path.c_str());
        ASSERT_NE(library, 0);
        EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, library), c.found);
        // The read-failure line naming the path is expected exactly when Found is 0, not for files
        // that read with lines skipped.
        EXPECT_EQ(log.Contains("[KST_SpriteLibrary] Sprite kutuphanesi okunamadi: " + path), c.found == 0);
        EXPECT_EQ(Contents(&f.app, library), c.contents);
    }
}

TEST(LibraryFile, MainLinesLoadTheirLibrariesAndRefuseLoops) {
    Fixture f("library_main");
    // a and b name each other as main, and self names itself. lost names a file that is never
    // written, followed by a "none" main line.
    f.Write("Assets/a.spritelib", "KST_SPRITE_LIBRARY 1\nmain \"Assets/b.spritelib\"\ncategory a\nlabel x square\n");
    f.Write("Assets/b.spritelib", "KST_SPRITE_LIBRARY 1\nmain \"Assets/a.spritelib\"\ncategory b\nlabel y square\n");
    f.Write("Assets/self.spritelib", "KST_SPRITE_LIBRARY 1\nmain \"Assets/self.spritelib\"\n");
    f.Write("Assets/lost.spritelib", "KST_SPRITE_LIBRARY 1\nmain \"Assets/nowhere.spritelib\"\nmain none\n");
    LogCapture log;
    // Loading a reads its main line first, which loads b; b's main line names a, so b takes a, and
    // a's own main line to b is then refused as a loop.
    int32_t a = SpriteLibraryAsset_Load(&f.app, "Assets/a.spritelib");
    int32_t b = SpriteLibraryAsset_Load(&f.app, "Assets/b.spritelib");
    // b was read during a's main line and took a; a's main line then closes a loop.
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, b), a);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, a), 0);
    EXPECT_TRUE(log.Contains("[KST_SpriteLibrary] Assets/a.spritelib: ana kutuphane zinciri dongu olusturur"));
    // Refusing the loop does not fail the read: a still counts as found and keeps its own rows.
    EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, a), 1);
    int32_t self = SpriteLibraryAsset_Load(&f.app, "Assets/self.spritelib");
    // A library that names itself is refused the same way and logs the loop line with its own
    // path.
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, self), 0);
    EXPECT_TRUE(log.Contains("Assets/self.spritelib: ana kutuphane zinciri dongu olusturur"));
    // A missing main is a row of its own (not found); "none" clears nothing it set.
    int32_t lost = SpriteLibraryAsset_Load(&f.app, "Assets/lost.spritelib");
    int32_t nowhere = SpriteLibraryAsset_GetMain(&f.app, lost);
    ASSERT_NE(nowhere, 0);
    EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, nowhere), 0);
    EXPECT_STREQ(SpriteLibraryAsset_Path(&f.app, nowhere), "Assets/nowhere.spritelib");
}

TEST(LibraryFile, FieldTextsReadWhatTheyCan) {
    struct Case {
        const char* text;
        std::string contents;
    } cases[] = {
        {"sprite_library_entries 0", ""},
        {"sprite_library_entries", ""},
        {"2 head hat square head cap none", "head:hat=1,cap=0 "},
        {"sprite_library_entries 2 \"a\" \"x\" square", "a:x=1 "},
        {"sprite_library_entries 999999999999 \"a\" \"x\" square \"a\" \"y\"", "a:x=1 "},
        {"sprite_library_entries -3 \"a\" \"x\" square", ""},
        {"sprite_library_entries lots \"a\" \"x\" square", ""},
        {"sprite_library_entries 1 \"a \\\"q\\\"\" \"x\\\\\" square", "a \"q\":x\\=1 "},
    };
    Fixture f("library_field");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A field text makes a library with no path, so each iteration gets a row that no file
        // load would return.
        int32_t library = SpriteLibraryAsset_FromText(&f.app, c.text);
        ASSERT_NE(library, 0);
        EXPECT_EQ(Contents(&f.app, library), c.contents);
        EXPECT_EQ(SpriteLibraryAsset_Path(&f.app, library), nullptr);
    }
    EXPECT_EQ(Contents(&f.app, SpriteLibraryAsset_FromText(&f.app, nullptr)), "");
}

TEST(LibraryFile, WritersGiveBothFormsAndReadBackTheSame) {
    Fixture f("library_write");
    // hat.png carries kGuid in its meta, so a reference to it is written as "guid:" plus the GUID.
    // sheet.png is split into slices, and its slice cap is loaded and written as path#cap.
    f.Image("Assets/Sprites/hat.png", 200, std::string("KST_META 1\nguid ") + kGuid + "\n");
    f.Image("Assets/Sprites/sheet.png", 90, "KST_META 1\nsprite_mode multiple\nslice \"cap\" 0 0 2 2 0.5 0.5\n");
    f.Restart();
    uint32_t hat = Sprite_Load(&f.app, "Assets/Sprites/hat.png");
    uint32_t cap = Sprite_Load(&f.app, "Assets/Sprites/sheet.png#cap");
    ASSERT_NE(hat, 0u);
    ASSERT_NE(cap, 0u);
    // Row 0 still writes an empty entry list in the field form, which FromText reads back as an
    // empty library, but the file form gives no file text.
    EXPECT_EQ(Take(SpriteLibraryAsset_ToText(&f.app, 0)), "sprite_library_entries 0");
    EXPECT_EQ(Take(SpriteLibraryAsset_FileText(&f.app, 0)), "(null)");

    int32_t simple = SpriteLibraryAsset_Create(&f.app);
    SpriteLibraryAsset_AddOrReplace(&f.app, simple, "c", "x", Sprite_Square(&f.app));
    SpriteLibraryAsset_AddOrReplace(&f.app, simple, "c", "y", 0);
    // The field form writes the count, then one quoted category, quoted label and sprite reference
    // per entry. Sprite_Square writes as square and sprite 0 as none.
    EXPECT_EQ(Take(SpriteLibraryAsset_ToText(&f.app, simple)), "sprite_library_entries 2 \"c\" \"x\" square \"c\" \"y\" none");

    f.Write("Assets/base.spritelib", "KST_SPRITE_LIBRARY 1\n");
    int32_t base = SpriteLibraryAsset_Load(&f.app, "Assets/base.spritelib");
    int32_t library = SpriteLibraryAsset_Create(&f.app);
    SpriteLibraryAsset_SetMain(&f.app, library, base);
    SpriteLibraryAsset_AddOrReplace(&f.app, library, "head", "hat", hat);
    // The category name holds a quote and a backslash, so both writers must escape them as \" and
    // \\.
    SpriteLibraryAsset_AddOrReplace(&f.app, library, "head \"odd\\", "cap", cap);
    SpriteLibraryAsset_AddOrReplace(&f.app, library, "empty", "gone", 0);
    // Adding and then removing empty/gone leaves no empty category behind, so neither writer emits
    // "empty".
    SpriteLibraryAsset_Remove(&f.app, library, "empty", "gone");
    const std::string file = Take(SpriteLibraryAsset_FileText(&f.app, library));
    // The file form writes the main line first, then each category once with its labels indented
    // under it. The field form flattens the same rows into triples and carries no main.
    EXPECT_EQ(file,
              "KST_SPRITE_LIBRARY 1\nmain \"Assets/base.spritelib\"\n"
              "category \"head\"\n  label \"hat\" \"guid:" + std::string(kGuid) + "\"\n"
              "category \"head \\\"odd\\\\\"\n  label \"cap\" \"Assets/Sprites/sheet.png#cap\"\n");
    const std::string entries = Take(SpriteLibraryAsset_ToText(&f.app, library));
    EXPECT_EQ(entries, "sprite_library_entries 2 \"head\" \"hat\" \"guid:" + std::string(kGuid) +
                           "\" \"head \\\"odd\\\\\" \"cap\" \"Assets/Sprites/sheet.png#cap\"");

    // Round trip: the written file loads with the same main and the same field text, and that
    // field text read through FromText writes itself again.
    f.Write("Assets/again.spritelib", file);
    int32_t again = SpriteLibraryAsset_Load(&f.app, "Assets/again.spritelib");
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, again), base);
    EXPECT_EQ(Take(SpriteLibraryAsset_ToText(&f.app, again)), entries);
    EXPECT_EQ(Take(SpriteLibraryAsset_ToText(&f.app, SpriteLibraryAsset_FromText(&f.app, entries.c_str()))), entries);
    // A sprite whose image is missing keeps its reference, so the file survives until the image comes.
    f.Write("Assets/later.spritelib", "KST_SPRITE_LIBRARY 1\ncategory a\nlabel x \"Assets/Sprites/later.png\"\n");
    int32_t later = SpriteLibraryAsset_Load(&f.app, "Assets/later.spritelib");
    EXPECT_NE(Take(SpriteLibraryAsset_FileText(&f.app, later)).find("label \"x\" \"Assets/Sprites/later.png\""),
              std::string::npos);
}

TEST(LibraryFile, SavingMakesAFileLibraryAndAFailedSaveChangesNothing) {
    Fixture f("library_save");
    int32_t library = SpriteLibraryAsset_Create(&f.app);
    SpriteLibraryAsset_AddOrReplace(&f.app, library, "a", "x", Sprite_Square(&f.app));
    EXPECT_EQ(SpriteLibraryAsset_Save(&f.app, library), 0);  // no path yet
    // Besides a missing path, an empty path and a 600-character path are refused.
    EXPECT_EQ(SpriteLibraryAsset_SaveAs(&f.app, library, ""), 0);
    EXPECT_EQ(SpriteLibraryAsset_SaveAs(&f.app, library, std::string(600, 'p').c_str()), 0);
    {
        // While the failing-writes object is alive, SaveAs returns 0, and the library is then
        // checked to still have no path.
        Test_FailingWrites failing;
        EXPECT_EQ(SpriteLibraryAsset_SaveAs(&f.app, library, "Assets/made.spritelib"), 0);
    }
    EXPECT_EQ(SpriteLibraryAsset_Path(&f.app, library), nullptr);
    // Saving is not an edit: the count is taken before the successful save and compared after it.
    uint32_t edits = SpriteLibraryAsset_EditCount(&f.app);
    Test_ExpectAtomicSave(f.Full("Assets/made.spritelib"),
                          [&] { return SpriteLibraryAsset_SaveAs(&f.app, library, "Assets/made.spritelib"); });
    EXPECT_EQ(SpriteLibraryAsset_EditCount(&f.app), edits);
    EXPECT_STREQ(SpriteLibraryAsset_Path(&f.app, library), "Assets/made.spritelib");
    // After SaveAs the library is the cached row for its path, so loading that path returns it
    // instead of reading the file into a new row.
    EXPECT_EQ(SpriteLibraryAsset_Load(&f.app, "Assets/made.spritelib"), library);
    SpriteLibraryAsset_Free(&f.app, library);  // a file library now: stays
    EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, library), 1);
    // Save with no path argument writes to the path that SaveAs set.
    Test_ExpectAtomicSave(f.Full("Assets/made.spritelib"), [&] { return SpriteLibraryAsset_Save(&f.app, library); });
}

TEST(LibraryFile, ClonesCopyAndFreedRowsAreReusedLastFirst) {
    Fixture f("library_rows");
    f.Write("Assets/file.spritelib", "KST_SPRITE_LIBRARY 1\n");
    int32_t file = SpriteLibraryAsset_Load(&f.app, "Assets/file.spritelib");
    // This is a field text without the keyword: two entries, a/x square and b/y none.
    int32_t source = SpriteLibraryAsset_FromText(&f.app, "2 a x square b y none");
    SpriteLibraryAsset_SetMain(&f.app, source, file);
    // Cloning raises the source's revision by one, while the copy starts at revision 0 with the
    // same entries and the same main.
    uint32_t revision = SpriteLibraryAsset_Revision(&f.app, source);
    int32_t copy = SpriteLibraryAsset_Clone(&f.app, source);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(Take(SpriteLibraryAsset_ToText(&f.app, copy)), Take(SpriteLibraryAsset_ToText(&f.app, source)));
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, copy), file);
    EXPECT_EQ(SpriteLibraryAsset_Revision(&f.app, copy), 0u);
    EXPECT_EQ(SpriteLibraryAsset_Revision(&f.app, source), revision + 1);
    // Row 0 and a row never made both clone to 0.
    EXPECT_EQ(SpriteLibraryAsset_Clone(&f.app, 0), 0);
    EXPECT_EQ(SpriteLibraryAsset_Clone(&f.app, 99), 0);

    SpriteLibraryAsset_Free(&f.app, file);  // file libraries stay
    EXPECT_EQ(SpriteLibraryAsset_Found(&f.app, file), 1);
    SpriteLibraryAsset_Free(&f.app, source);
    SpriteLibraryAsset_Free(&f.app, copy);
    SpriteLibraryAsset_Free(&f.app, copy);  // no longer alive: nothing
    // Freed rows come back last freed first: copy was freed after source, so it returns first,
    // then source, and only then a row one past copy.
    EXPECT_EQ(SpriteLibraryAsset_Create(&f.app), copy);
    EXPECT_EQ(SpriteLibraryAsset_Create(&f.app), source);
    EXPECT_EQ(SpriteLibraryAsset_Create(&f.app), copy + 1);
}

// A library over a freed owned library would follow whatever takes the row
// next: freeing clears every main that names it.
TEST(LibraryFile, FreeingALibraryClearsTheMainsThatNameIt) {
    Fixture f("library_free_main");
    int32_t base = SpriteLibraryAsset_FromText(&f.app, "1 body idle square");
    int32_t over = SpriteLibraryAsset_Create(&f.app);
    // SetMain returns 1 on success, and over's view then shows base's body/idle as the square
    // sprite.
    ASSERT_EQ(SpriteLibraryAsset_SetMain(&f.app, over, base), 1);
    EXPECT_EQ(SpriteLibraryAsset_GetSprite(&f.app, over, "body", "idle"), Sprite_Square(&f.app));
    uint32_t revision = SpriteLibraryAsset_Revision(&f.app, over);
    // Freeing base clears over's main and raises over's revision.
    SpriteLibraryAsset_Free(&f.app, base);
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, over), 0);
    EXPECT_GT(SpriteLibraryAsset_Revision(&f.app, over), revision);
    // The freed row is taken again by the next FromText. over must not pick up this new library's
    // entries through the reused row.
    int32_t stranger = SpriteLibraryAsset_FromText(&f.app, "1 body idle none");
    EXPECT_EQ(stranger, base);  // the row is reused
    EXPECT_EQ(SpriteLibraryAsset_GetMain(&f.app, over), 0);
    // EntrySource 0 means over has no entry for body/idle from any source.
    EXPECT_EQ(SpriteLibraryAsset_EntrySource(&f.app, over, "body", "idle"), 0);
}

// Reading either text form while one allocation fails: what could not be
// stored is left out whole and no name is stored twice. The labels of a
// category that could not be added go with it: a label named "category" is
// never read as a keyword.
TEST(LibraryFile, AllocationFailuresWhileReadingLeaveItemsOut) {
    const std::string a = "a category name beyond short strings", b = "another category beyond short strings";
    const std::string l = "a label name beyond short strings";
    auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    // The category and label read again replace what they first gave.
    const std::string file = "KST_SPRITE_LIBRARY 1\ncategory " + quoted(a) + "\n  label \"category\" square\n  label " +
                             quoted(l) + " none\ncategory " + quoted(b) + "\n  label x square\ncategory " + quoted(a) +
                             "\n  label " + quoted(l) + " square\n  label third none\n";
    // The field form lists the same five entries in the same order as the file: a/category, a/l
    // none, b/x, then a/l square replacing the earlier one, then a/third.
    const std::string entries = "sprite_library_entries 5 " + quoted(a) + " category square " + quoted(a) + " " +
                                quoted(l) + " none " + quoted(b) + " x square " + quoted(a) + " " + quoted(l) +
                                " square " + quoted(a) + " third none";
    // This is what a read with no failure must give. The later a/l square replaces the first a/l
    // none, and the label named "category" stays a label under a.
    const std::map<std::pair<std::string, std::string>, std::string> whole = {
        {{a, "category"}, "square"}, {{a, l}, "square"}, {{a, "third"}, "none"}, {{b, "x"}, "square"}};
    Fixture f("library_out_of_memory");
    f.Write("Assets/full.spritelib", file);
    Sprite_Square(&f.app);  // made once, before any failure
    const int32_t loaded = SpriteLibraryAsset_Load(&f.app, "Assets/full.spritelib");
    struct Form {
        const char* name;
        std::function<int32_t()> read;
    } forms[] = {
        {"file", [&] {
             // The file form rereads into the one loaded row, so any rows a failed reload leaves
             // are checked in that same row.
             SpriteLibraryAsset_Reload(&f.app, loaded);
             return loaded;
         }},
        {"field text", [&] { return SpriteLibraryAsset_FromText(&f.app, entries.c_str()); }},
    };
    // For each form and each kind of allocation, the n-th allocation fails for n = 0, 1, 2, and so
    // on, until a read makes no more than n allocations of that kind.
    for (const Form& form : forms)
        for (const AllocationFailure& kind : kAllocationFailures)
            for (int64_t n = 0;; n++) {
                SCOPED_TRACE(std::string(form.name) + ", " + kind.name + " " + std::to_string(n));
                const int64_t before = kind.count();
                kind.fail(n);
                const int32_t library = form.read();
                kind.fail(-1);
                // reached is true when the read made more than n allocations, so the failure hit
                // it. When false the read ran untouched and must give the whole map.
                const bool reached = kind.count() - before > n;
                // The library's own rows, line by line as the file form writes them.
                std::map<std::pair<std::string, std::string>, std::string> rows;
                std::set<std::string> categories;
                std::istringstream text(library ? Take(SpriteLibraryAsset_FileText(&f.app, library)) : "");
                std::string line, category;
                while (std::getline(text, line)) {
                    if (line.rfind("category \"", 0) == 0) {
                        // The prefix `category "` is 10 characters and the name ends before the
                        // last character. For `category "a"` the size is 12, so substr(10, 1)
                        // gives a.
                        category = line.substr(10, line.size() - 11);
                        EXPECT_TRUE(categories.insert(category).second) << category << " twice";
                        EXPECT_TRUE(category == a || category == b) << category;
                    } else if (line.rfind("  label \"", 0) == 0) {
                        // Label names start after the 9-character prefix. The reference begins two
                        // past the closing quote: in `  label "x" square`, end is 10, the name is
                        // x and substr(12) is square.
                        size_t end = line.find('"', 9);
                        std::pair<std::string, std::string> key{category, line.substr(9, end - 9)};
                        EXPECT_TRUE(rows.emplace(key, line.substr(end + 2)).second) << key.second << " twice";
                        auto want = whole.find(key);
                        if (want == whole.end()) {
                            // A pair outside whole means something was read as the wrong thing,
                            // such as the label named "category" taken as a keyword.
                            ADD_FAILURE() << key.first << "/" << key.second;
                        } else {
                            EXPECT_EQ(rows[key], want->second) << key.second;
                        }
                    }
                }
                // The field form makes a new row each time, and freeing it stops rows piling up
                // over the iterations. The file row is kept for the next reload.
                if (library != loaded) SpriteLibraryAsset_Free(&f.app, library);
                if (!reached) {
                    EXPECT_EQ(rows, whole);
                    // n must pass 2, which shows the read's allocations were actually failed
                    // before the loop stopped.
                    EXPECT_GT(n, 2) << "a read's allocations were failed";
                    break;
                }
            }
}
