/*
 * Tests how asset references resolve to project paths. Resolution maps "guid:" references through
 * the GUIDs held in ".meta" sidecar files, and passes plain paths through. Loaders refuse any path
 * that climbs out of Assets or would have to be cut to fit the buffer. Each test builds an
 * AssetFixture over its own directory and writes images or meta files. It calls Restart after
 * writing meta files by hand so the app picks them up, and uses Asset_Scan after moving files. The
 * two helpers wrap the buffer-based C calls so results compare as std::string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "assets/meta/meta.h"

using namespace asset_test;

namespace {

// The buffer is returned whatever Asset_ResolveRef answers; ok, when given, receives that answer.
// 300 bytes holds every reference used here, so the no-cut refusal shown later never fires through
// this helper.
std::string Resolve(App* app, const std::string& reference, int* ok = nullptr) {
    char buffer[300];
    int result = Asset_ResolveRef(app, reference.c_str(), buffer, sizeof buffer);
    if (ok) *ok = result;
    return buffer;
}

// The return value of Asset_MakeRef is ignored; only the text it wrote is checked.
std::string MakeRef(App* app, const std::string& path) {
    char buffer[300];
    Asset_MakeRef(app, path.c_str(), buffer, sizeof buffer);
    return buffer;
}

}  // namespace

// Loading a texture with no meta creates hero.png.meta holding a valid GUID. The test then checks
// that the GUID is usable at once, and that a reload after restart leaves the file unchanged.
// Moving image and meta together and rescanning must map the same GUID to the new path.
TEST(AssetReferences, NewImageGetsAMetaWhoseGuidFollowsMoves) {
    AssetFixture f("refs");
    WriteFile(f.Full("Assets/Art/hero.png"), SolidPng(4, 4, 255, 0, 0, 255));
    uint32_t texture = Texture_Load(&f.app, "Assets/Art/hero.png");
    ASSERT_NE(texture, 0u);
    ASSERT_TRUE(Exists(f.Full("Assets/Art/hero.png.meta")));
    Meta meta;
    ASSERT_EQ(Meta_Read(&f.app, "Assets/Art/hero.png", &meta), 1);
    std::string guid = meta.guid;
    Meta_Free(&meta);
    ASSERT_EQ(Meta_IsGuid(guid.c_str()), 1);

    // Known at once, without another scan.
    EXPECT_EQ(MakeRef(&f.app, "Assets/Art/hero.png"), "guid:" + guid);
    // A "#face" suffix is kept after the GUID, so sub-asset references survive moves too.
    EXPECT_EQ(MakeRef(&f.app, "Assets/Art/hero.png#face"), "guid:" + guid + "#face");
    // A path with no known meta comes back unchanged rather than as a GUID reference.
    EXPECT_EQ(MakeRef(&f.app, "Assets/Art/other.png"), "Assets/Art/other.png");

    // A second load does not write the file again.
    std::string written = ReadFile(f.Full("Assets/Art/hero.png.meta"));
    // Restarting before the second load makes the check cover reading an existing meta at
    // start-up.
    f.Restart();
    Texture_Load(&f.app, "Assets/Art/hero.png");
    EXPECT_EQ(ReadFile(f.Full("Assets/Art/hero.png.meta")), written);

    std::filesystem::create_directories(f.Full("Assets/Moved"));
    std::filesystem::rename(f.Full("Assets/Art/hero.png"), f.Full("Assets/Moved/h.png"));
    std::filesystem::rename(f.Full("Assets/Art/hero.png.meta"), f.Full("Assets/Moved/h.png.meta"));
    // The meta must move along with the image; the scan rebuilds the GUID table from where the
    // .meta files now sit, so the old path no longer has a GUID.
    Asset_Scan(&f.app);
    int ok = 0;
    EXPECT_EQ(Resolve(&f.app, "guid:" + guid, &ok), "Assets/Moved/h.png");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(Resolve(&f.app, "guid:" + guid + "#face"), "Assets/Moved/h.png#face");
    EXPECT_STREQ(Asset_PathOf(&f.app, guid.c_str()), "Assets/Moved/h.png");
    EXPECT_STREQ(Asset_GuidOf(&f.app, "Assets/Moved/h.png"), guid.c_str());
    EXPECT_EQ(Asset_GuidOf(&f.app, "Assets/Art/hero.png"), nullptr);
}

TEST(AssetReferences, SpriteByGuidAndNameFindsTheSlice) {
    AssetFixture f("slice");
    WriteFile(f.Full("Assets/sheet.png"), SolidPng(16, 8, 0, 255, 0, 255));
    const char* guid = "00112233445566778899aabbccddeeff";
    // Two named slices on a 16x8 sheet; the test relies on "right" starting at x 8 with width 8,
    // and on the fourth border value of "left" being 4.
    WriteFile(f.Full("Assets/sheet.png.meta"), std::string("KST_META 1\nguid ") + guid +
                                                   "\nsprite_mode multiple\npixels_per_unit 8\n"
                                                   "slice \"left\" 0 0 8 8 0.5 0 1 2 3 4\n"
                                                   "slice \"right\" 8 0 8 8 0.5 0.5\n");
    f.Restart();
    std::string path = Resolve(&f.app, std::string("guid:") + guid + "#right");
    ASSERT_EQ(path, "Assets/sheet.png#right");
    uint32_t sprite = Sprite_Load(&f.app, path.c_str());
    const Sprite* s = Sprite_Get(&f.app, sprite);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 8.0f);
    EXPECT_EQ(s->width, 8.0f);
    EXPECT_EQ(s->pixels_per_unit, 8.0f);
    EXPECT_STREQ(Sprite_Path(&f.app, sprite), "Assets/sheet.png#right");
    uint32_t left = Sprite_Load(&f.app, "Assets/sheet.png#left");
    EXPECT_NE(left, sprite);
    EXPECT_EQ(Sprite_Get(&f.app, left)->border[3], 4.0f);
    // Loading the same "path#slice" again returns the handle already made, not a new sprite.
    EXPECT_EQ(Sprite_Load(&f.app, "Assets/sheet.png#right"), sprite);
    SpriteSize size = Sprite_Size(&f.app, sprite);
    // The slice is 8 pixels wide at 8 pixels per unit, so its size is 1.0.
    EXPECT_EQ(size.width, 1.0f);
}

TEST(AssetReferences, ResolutionRules) {
    AssetFixture f("rules");
    WriteFile(f.Full("Assets/a.png.meta"), "KST_META 1\nguid 0123456789abcdef0123456789abcdef\n");
    // Malformed GUIDs in ".meta" files never enter the table.
    WriteFile(f.Full("Assets/b.png.meta"), "KST_META 1\nguid 0123456789ABCDEF0123456789ABCDEF\n");
    WriteFile(f.Full("Assets/c.png.meta"), "KST_META 1\nguid 0123\n");
    // A meta under a dot-prefixed directory is not indexed, so its GUID later resolves to nothing.
    WriteFile(f.Full("Assets/.hidden/d.png.meta"), "KST_META 1\nguid ffffffffffffffffffffffffffffffff\n");
    f.Restart();
    struct Case {
        const char* reference;
        int ok;
        const char* path;
    } cases[] = {
        {"guid:0123456789abcdef0123456789abcdef", 1, "Assets/a.png"},
        {"guid:0123456789abcdef0123456789abcdee", 0, ""},
        {"guid:0123456789ABCDEF0123456789ABCDEF", 0, ""},
        {"guid:0123", 0, ""},
        {"guid:0123456789abcdef0123456789abcdefXYZ", 0, ""},
        {"guid:ffffffffffffffffffffffffffffffff", 0, ""},
        {"Assets/x.png", 1, "Assets/x.png"},
        {"Assets/x.png#sub", 1, "Assets/x.png#sub"},
        {"none", 1, "none"},
        {"builtin:Knob", 1, "builtin:Knob"},
        {"", 0, ""},
        {"Assets/a/../b.png", 1, "Assets/a/../b.png"},
    };
    // Plain paths, "none" and "builtin:" names pass through as written with ok 1.
    // "Assets/a/../b.png" passes too, since it stays inside Assets. Unknown, uppercase, short or
    // over-long GUIDs and the empty reference give ok 0 and an empty result.
    for (const Case& c : cases) {
        int ok = -1;
        std::string path = Resolve(&f.app, c.reference, &ok);
        EXPECT_EQ(ok, c.ok) << c.reference;
        EXPECT_EQ(path, c.path) << c.reference;
    }
    // Never cut: a cut path names another file.
    char small[8];
    // Neither result fits in 8 bytes, so the call returns 0 and writes an empty string instead of
    // a shortened path.
    EXPECT_EQ(Asset_ResolveRef(&f.app, "Assets/long/path.png", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(Asset_ResolveRef(&f.app, "guid:0123456789abcdef0123456789abcdef", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    // A zero-size buffer, a null reference and a null app each return 0.
    EXPECT_EQ(Asset_ResolveRef(&f.app, "x", small, 0), 0);
    EXPECT_EQ(Asset_ResolveRef(&f.app, nullptr, small, sizeof small), 0);
    EXPECT_EQ(Asset_ResolveRef(nullptr, "guid:0123456789abcdef0123456789abcdef", small, sizeof small), 0);
}

TEST(AssetReferences, PathsClimbingOutOfAssetsAreRefused) {
    AssetFixture f("climb");
    WriteFile(f.root + "/secret.png", SolidPng(2, 2, 1, 2, 3, 255));
    LogCapture log;
    // Each form reaches outside Assets through "..", backslash separators or an absolute path.
    // Resolve, Texture_Load and Sprite_Load all refuse it.
    for (const char* reference : {"Assets/../secret.png", "../secret.png", "Assets/a/../../secret.png",
                                  "Assets\\..\\secret.png", "/tmp/../etc/passwd"}) {
        int ok = -1;
        EXPECT_EQ(Resolve(&f.app, reference, &ok), "") << reference;
        EXPECT_EQ(ok, 0) << reference;
        EXPECT_EQ(Texture_Load(&f.app, reference), 0u) << reference;
        EXPECT_EQ(Sprite_Load(&f.app, reference), 0u) << reference;
    }
    // The logged line names the refused reference exactly as written.
    EXPECT_TRUE(log.Contains("[KST_Asset] Assets klasorunun disina cikan yol reddedildi: Assets/../secret.png"));
    // Text loading goes through the same refusal and yields null.
    EXPECT_EQ(Asset_LoadText(&f.app, "Assets/../secret.png", nullptr), nullptr);
}

// The gate every loader goes through: a refused reference yields no path at
// all (never the text as written), an unknown GUID passes on as written.
TEST(AssetReferences, TheLoaderGateRefusesClimbsAndCutPaths) {
    AssetFixture f("gate");
    WriteFile(f.Full("Assets/a.png.meta"), "KST_META 1\nguid 0123456789abcdef0123456789abcdef\n");
    f.Restart();
    LogCapture log;
    struct Case {
        const char* reference;
        int ok;
        const char* path;
    } cases[] = {
        {"guid:0123456789abcdef0123456789abcdef#sub", 1, "Assets/a.png#sub"},
        {"guid:0123456789abcdef0123456789abcdee", 1, "guid:0123456789abcdef0123456789abcdee"},
        {"Assets/x/y.prefab", 1, "Assets/x/y.prefab"},
        {"builtin:Knob", 1, "builtin:Knob"},
        {"Assets/../x.prefab", 0, ""},
        {"guid:../../x.prefab", 0, ""},
        {"../x.prefab", 0, ""},
        {"", 0, ""},
    };
    // Unlike Asset_ResolveRef, a well-formed but unknown GUID passes through here as its own text
    // with ok 1. A "guid:" body that is not a GUID is refused and logged.
    for (const Case& c : cases) {
        char buffer[64];
        EXPECT_EQ(Asset_ResolveForLoad(&f.app, c.reference, buffer, sizeof buffer), c.ok) << c.reference;
        EXPECT_STREQ(buffer, c.path) << c.reference;
    }
    EXPECT_TRUE(log.Contains("[KST_Asset] bozuk GUID referansi reddedildi: guid:../../x.prefab"));
    char small[8];
    // The same no-cut rule holds here: a path too long for the buffer gives 0 and an empty string.
    EXPECT_EQ(Asset_ResolveForLoad(&f.app, "Assets/long/path.png", small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(Asset_ResolveForLoad(&f.app, nullptr, small, sizeof small), 0);
}
