// The atlas file: reading, normalising, writing back, creating, and the
// accessors' answers for rows that do not exist.
#include <gtest/gtest.h>

#include <string>

#include "atlas_test_support.h"
#include "sprites/atlas/sprite_atlas.h"
#include "tests/common/atomic_save.h"

using asset_test::AssetFixture;
using asset_test::LogCapture;
using asset_test::ReadFile;
using asset_test::WriteFile;

namespace {

// Reads a row's settings through the public getter and records a failure unless it returns 1. The
// struct is value-initialised first, so a failed read hands back all-zero fields rather than
// leftover values.
SpriteAtlasSettings SettingsOf(App* app, int32_t atlas) {
    SpriteAtlasSettings s{};
    EXPECT_EQ(SpriteAtlas_GetSettings(app, atlas, &s), 1);
    return s;
}

}  // namespace

// An atlas file holding only the header still counts as found, lists no objects and is not a
// variant. Its settings come back as the defaults: padding 4, maximum texture size 2048, filter 0,
// included in the build and mipmaps on.
TEST(AtlasFile, HeaderOnlyGivesTheDefaults) {
    AssetFixture f("atlas_header");
    atlas_test::WriteAtlas(f, "Assets/a.spriteatlas", "");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/a.spriteatlas");
    // Index 0 means no row, so stopping here keeps the later calls from running against an absent
    // atlas.
    ASSERT_NE(atlas, 0);
    SpriteAtlasSettings s = SettingsOf(&f.app, atlas);
    EXPECT_EQ(s.padding, 4);
    EXPECT_EQ(s.max_texture_size, 2048);
    EXPECT_EQ(s.filter, 0);
    EXPECT_EQ(s.include_in_build, 1);
    EXPECT_EQ(s.mipmaps, 1);
    EXPECT_EQ(SpriteAtlas_Found(&f.app, atlas), 1);
    EXPECT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 0);
    EXPECT_EQ(SpriteAtlas_IsVariant(&f.app, atlas), 0);
    // A non-variant reports its master as a null pointer, not as an empty name.
    EXPECT_EQ(SpriteAtlas_Master(&f.app, atlas), nullptr);
    // The same path opens the same row.
    EXPECT_EQ(SpriteAtlas_Load(&f.app, "Assets\\a.spriteatlas"), atlas);
}

// Out-of-range values are normalised, from the file and from code alike.
TEST(AtlasFile, SettingsAreNormalised) {
    // Each case writes one setting line after the header and lists every value expected back.
    // Maximum size rounds up to a power of two within 32..16384: 1000 gives 1024, 33 gives 64, 0
    // gives 32, and 9000 or an overflowing number give 16384. Padding is held to 0..32, reads a
    // leading number ("7px" gives 7) and gives 0 for "x". Filter 3 and -1 both become 0. Scale is
    // held to 0.1..1, and "nan" gives 1.
    struct Case {
        const char* line;
        int padding, max_size, filter, include, mipmaps;
        float scale;
    } cases[] = {
        {"max_texture_size 1000", 4, 1024, 0, 1, 1, 1.0f},
        {"max_texture_size 9000", 4, 16384, 0, 1, 1, 1.0f},
        {"max_texture_size 8192", 4, 8192, 0, 1, 1, 1.0f},
        {"max_texture_size 0", 4, 32, 0, 1, 1, 1.0f},
        {"max_texture_size 33", 4, 64, 0, 1, 1, 1.0f},
        {"max_texture_size 99999999999999", 4, 16384, 0, 1, 1, 1.0f},
        {"padding 50", 32, 2048, 0, 1, 1, 1.0f},
        {"padding -3", 0, 2048, 0, 1, 1, 1.0f},
        {"padding 7px", 7, 2048, 0, 1, 1, 1.0f},
        {"padding x", 0, 2048, 0, 1, 1, 1.0f},
        {"filter 3", 4, 2048, 0, 1, 1, 1.0f},
        {"filter 2", 4, 2048, 2, 1, 1, 1.0f},
        {"filter -1", 4, 2048, 0, 1, 1, 1.0f},
        {"include_in_build 5", 4, 2048, 0, 1, 1, 1.0f},
        {"include_in_build 0", 4, 2048, 0, 0, 1, 1.0f},
        {"mipmaps 0", 4, 2048, 0, 1, 0, 1.0f},
        {"scale 2", 4, 2048, 0, 1, 1, 1.0f},
        {"scale 0", 4, 2048, 0, 1, 1, 0.1f},
        {"scale 0.25x", 4, 2048, 0, 1, 1, 0.25f},
        {"scale nan", 4, 2048, 0, 1, 1, 1.0f},
    };
    // One fixture serves every case. Each case gets its own file name because a path that already
    // has a row opens that same row.
    AssetFixture f("atlas_normal");
    int n = 0;
    for (const Case& c : cases) {
        // Failures inside the loop are labelled with the setting line under test.
        SCOPED_TRACE(c.line);
        std::string path = "Assets/n" + std::to_string(n++) + ".spriteatlas";
        atlas_test::WriteAtlas(f, path, std::string(c.line) + "\n");
        int32_t atlas = SpriteAtlas_Load(&f.app, path.c_str());
        SpriteAtlasSettings s = SettingsOf(&f.app, atlas);
        EXPECT_EQ(s.padding, c.padding);
        EXPECT_EQ(s.max_texture_size, c.max_size);
        EXPECT_EQ(s.filter, c.filter);
        EXPECT_EQ(s.include_in_build, c.include);
        EXPECT_EQ(s.mipmaps, c.mipmaps);
        // Scale is checked on plain atlases too, so it is read and normalised whether or not the
        // atlas is a variant.
        EXPECT_FLOAT_EQ(SpriteAtlas_Scale(&f.app, atlas), c.scale);
    }
    // In declaration order the fields are padding -3, maximum size 1000, filter 7, include 9 and
    // mipmaps 4. Setting them from code applies the same normalisation as reading a file, giving
    // 0, 1024, 0, 1 and 1.
    SpriteAtlasSettings wild{-3, 1000, 7, 9, 4};
    // n0 was written by the first case, so this call returns that case's existing row.
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/n0.spriteatlas");
    ASSERT_EQ(SpriteAtlas_SetSettings(&f.app, atlas, &wild), 1);
    SpriteAtlasSettings s = SettingsOf(&f.app, atlas);
    EXPECT_EQ(s.padding, 0);
    EXPECT_EQ(s.max_texture_size, 1024);
    EXPECT_EQ(s.filter, 0);
    EXPECT_EQ(s.include_in_build, 1);
    EXPECT_EQ(s.mipmaps, 1);
    // A null settings pointer is refused with 0.
    EXPECT_EQ(SpriteAtlas_SetSettings(&f.app, atlas, nullptr), 0);
    // The variant's scale of 7 is held to the upper bound, 1.
    EXPECT_EQ(SpriteAtlas_SetVariant(&f.app, atlas, 1, "Assets/m.spriteatlas", 7.0f), 1);
    EXPECT_FLOAT_EQ(SpriteAtlas_Scale(&f.app, atlas), 1.0f);
    // The master passed in is the pointer to the atlas's own stored master. The test expects the
    // same name to survive this aliasing.
    EXPECT_EQ(SpriteAtlas_SetVariant(&f.app, atlas, 1, SpriteAtlas_Master(&f.app, atlas), 0.5f), 1);
    EXPECT_STREQ(SpriteAtlas_Master(&f.app, atlas), "Assets/m.spriteatlas");
    // Turning the variant off still normalises the scale, so 0.01 becomes 0.1. It also drops the
    // master, which then reads as null.
    EXPECT_EQ(SpriteAtlas_SetVariant(&f.app, atlas, 0, "Assets/m.spriteatlas", 0.01f), 1);
    EXPECT_FLOAT_EQ(SpriteAtlas_Scale(&f.app, atlas), 0.1f);
    EXPECT_EQ(SpriteAtlas_Master(&f.app, atlas), nullptr);
}

// Line breaks mean nothing; quoted tokens take escapes; the version is ignored.
TEST(AtlasFile, TokensIgnoreLinesAndTakeEscapes) {
    // The reader accepts leading spaces, CRLF, a tab as a separator, a value on the line after its
    // key and header version 7. An unknown key does not disturb the object that follows it, and
    // quoted tokens undo \" and \\.
    AssetFixture f("atlas_tokens");
    WriteFile(f.Full("Assets/t.spriteatlas"),
              "  KST_SPRITE_ATLAS 7\r\npadding\n9 filter 1\n"
              "object \"Assets/with \\\"quote\\\" and \\\\ slash.png\" unknown_key value object\tAssets/b.png\n"
              "type variant master \"Assets/m.spriteatlas\" object \"Assets/open ends here\\");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/t.spriteatlas");
    SpriteAtlasSettings s = SettingsOf(&f.app, atlas);
    EXPECT_EQ(s.padding, 9);
    EXPECT_EQ(s.filter, 1);
    // There are three objects: the escaped quoted name, the tab-separated bare name and the
    // unterminated quoted name at the end.
    ASSERT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 3);
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, atlas, 0), "Assets/with \"quote\" and \\ slash.png");
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, atlas, 1), "Assets/b.png");
    // A quoted token cut by the end of the text runs to the end; a final backslash stays.
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, atlas, 2), "Assets/open ends here\\");
    // An index past the end, or a negative one, gives null.
    EXPECT_EQ(SpriteAtlas_GetObject(&f.app, atlas, 3), nullptr);
    EXPECT_EQ(SpriteAtlas_GetObject(&f.app, atlas, -1), nullptr);
    EXPECT_EQ(SpriteAtlas_IsVariant(&f.app, atlas), 1);
    EXPECT_STREQ(SpriteAtlas_Master(&f.app, atlas), "Assets/m.spriteatlas");

    // Tokens keep at most 519 characters; the rest is skipped, not read as the next token.
    std::string longest(600, 'x');
    // The first object is a bare 600-character token and the second a quoted one, and both keep
    // 519 characters. Because padding 3 is still read afterwards, the surplus 81 characters of
    // each token were consumed rather than parsed as keys.
    WriteFile(f.Full("Assets/long.spriteatlas"),
              "KST_SPRITE_ATLAS 1\nobject " + longest + " object \"" + longest + "\" padding 3\n");
    atlas = SpriteAtlas_Load(&f.app, "Assets/long.spriteatlas");
    ASSERT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 2);
    EXPECT_EQ(std::string(SpriteAtlas_GetObject(&f.app, atlas, 0)), std::string(519, 'x'));
    EXPECT_EQ(std::string(SpriteAtlas_GetObject(&f.app, atlas, 1)), std::string(519, 'x'));
    EXPECT_EQ(SettingsOf(&f.app, atlas).padding, 3);

    // A master too long for its field is refused, never cut to another name.
    const std::string master = "Assets/" + std::string(495, 'm') + ".spriteatlas";  // 514 characters
    // The 514-character master fits under the token limit but not in the master field. The row
    // stays a variant with an empty master name, unlike the null returned for a non-variant.
    WriteFile(f.Full("Assets/long_master.spriteatlas"), "KST_SPRITE_ATLAS 1\ntype variant master \"" + master + "\"\n");
    LogCapture log;
    atlas = SpriteAtlas_Load(&f.app, "Assets/long_master.spriteatlas");
    EXPECT_EQ(SpriteAtlas_IsVariant(&f.app, atlas), 1);
    EXPECT_STREQ(SpriteAtlas_Master(&f.app, atlas), "");
    // The expected text ends partway through the refused path, so it matches only part of the
    // logged line.
    EXPECT_TRUE(log.Contains("[KST_SpriteAtlas] ana atlas referansi cok uzun, reddedildi: Assets/mmm"));
}

// None of these texts has the exact header token: one is empty, one is whitespace only, one has
// another format's header and one has a header with a suffix. Each still gets a nonzero row that
// reports not found, keeps no objects, ignores its padding 9, stays at the default 4 and logs its
// path.
TEST(AtlasFile, RejectedAndMissingFilesKeepTheDefaults) {
    AssetFixture f("atlas_reject");
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"empty", ""}, {"blank", " \n\t\r\n"}, {"other", "KST_META 1\npadding 9\nobject \"Assets/a.png\"\n"},
                 {"prefix", "KST_SPRITE_ATLAS_X 1\npadding 9\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("Assets/") + c.name + ".spriteatlas";
        WriteFile(f.Full(path), c.text);
        LogCapture log;
        int32_t atlas = SpriteAtlas_Load(&f.app, path.c_str());
        ASSERT_NE(atlas, 0);
        EXPECT_EQ(SpriteAtlas_Found(&f.app, atlas), 0);
        EXPECT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 0);
        EXPECT_EQ(SettingsOf(&f.app, atlas).padding, 4);
        EXPECT_TRUE(log.Contains("[KST_SpriteAtlas] Sprite atlasi okunamadi: " + path));
    }
    // A file that does not exist also gets a row, but unlike an unreadable file it writes nothing
    // to the log.
    LogCapture log;
    int32_t missing = SpriteAtlas_Load(&f.app, "Assets/missing.spriteatlas");
    ASSERT_NE(missing, 0);
    EXPECT_EQ(SpriteAtlas_Found(&f.app, missing), 0);
    EXPECT_TRUE(log.lines.empty());
    // An empty path, a null path and a path that climbs above its root get no row at all.
    EXPECT_EQ(SpriteAtlas_Load(&f.app, ""), 0);
    EXPECT_EQ(SpriteAtlas_Load(&f.app, nullptr), 0);
    EXPECT_EQ(SpriteAtlas_Load(&f.app, "Assets/../../outside.spriteatlas"), 0);
}

TEST(AtlasFile, ObjectListIsCappedAt1024) {
    AssetFixture f("atlas_cap");
    std::string body = "include_in_build 0\n";
    for (int i = 0; i < 2000; i++) body += "object \"Assets/o" + std::to_string(i) + ".png\"\n";
    atlas_test::WriteAtlas(f, "Assets/many.spriteatlas", body);
    // Reading keeps the first 1024 of the 2000 objects in file order, so the last kept entry is
    // o1023.
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/many.spriteatlas");
    ASSERT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 1024);
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, atlas, 1023), "Assets/o1023.png");

    std::vector<const char*> objects(1025, "Assets/x.png");
    // More than 1024 objects, or a negative count, is refused with 0 and leaves the list as it
    // was.
    EXPECT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, objects.data(), 1025), 0);
    EXPECT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, objects.data(), -1), 0);
    EXPECT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 1024);
    // A null entry is accepted and stored as an empty name.
    objects[1] = nullptr;
    EXPECT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, objects.data(), 1024), 1);
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, atlas, 1), "");
}

// Saving writes what reading gives back, escapes included.
TEST(AtlasFile, SaveWritesWhatReadingGivesBack) {
    AssetFixture f("atlas_save");
    int32_t atlas = SpriteAtlas_Create(&f.app, "Assets/s.spriteatlas");
    ASSERT_NE(atlas, 0);
    const char* objects[] = {"Assets/a \"b\" \\c.png", "guid:0123456789abcdef0123456789abcdef#slice"};
    SpriteAtlasSettings s{8, 512, 1, 0, 0};
    ASSERT_EQ(SpriteAtlas_SetSettings(&f.app, atlas, &s), 1);
    ASSERT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, objects, 2), 1);
    ASSERT_EQ(SpriteAtlas_Save(&f.app, atlas), 1);
    EXPECT_EQ(ReadFile(f.Full("Assets/s.spriteatlas")),
              "KST_SPRITE_ATLAS 1\npadding 8\nmax_texture_size 512\nfilter 1\ninclude_in_build 0\nmipmaps 0\n"
              "object \"Assets/a \\\"b\\\" \\\\c.png\"\n"
              "object \"guid:0123456789abcdef0123456789abcdef#slice\"\n");
    // A variant writes its type, scale and master; mipmaps on writes no line.
    s.mipmaps = 1;
    SpriteAtlas_SetSettings(&f.app, atlas, &s);
    // A null list with count 0 empties the objects, so the variant text below has no object lines.
    SpriteAtlas_SetObjects(&f.app, atlas, nullptr, 0);
    // As a variant, the file gains type, scale and master lines after the settings. The master is
    // quoted and escaped like the objects.
    SpriteAtlas_SetVariant(&f.app, atlas, 1, "Assets/m \"x\".spriteatlas", 0.5f);
    ASSERT_EQ(SpriteAtlas_Save(&f.app, atlas), 1);
    EXPECT_EQ(ReadFile(f.Full("Assets/s.spriteatlas")),
              "KST_SPRITE_ATLAS 1\npadding 8\nmax_texture_size 512\nfilter 1\ninclude_in_build 0\n"
              "type variant\nscale 0.5\nmaster \"Assets/m \\\"x\\\".spriteatlas\"\n");

    // Another process of reading: a fresh database reads the same contents.
    SpriteAtlas_SetVariant(&f.app, atlas, 0, nullptr, 1.0f);
    SpriteAtlas_SetObjects(&f.app, atlas, objects, 2);
    ASSERT_EQ(SpriteAtlas_Save(&f.app, atlas), 1);
    // Restart builds a fresh database, so the values checked next come from the saved file.
    f.Restart();
    int32_t again = SpriteAtlas_Load(&f.app, "Assets/s.spriteatlas");
    ASSERT_EQ(SpriteAtlas_ObjectCount(&f.app, again), 2);
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, again, 0), objects[0]);
    EXPECT_STREQ(SpriteAtlas_GetObject(&f.app, again, 1), objects[1]);
    EXPECT_EQ(SettingsOf(&f.app, again).padding, 8);
}

// A "type" other than "variant" keeps the master and scale read but never writes them.
TEST(AtlasFile, NonVariantTypeKeepsMasterUnwritten) {
    // "type master" is not "variant", so the row is not a variant even though a master line
    // follows, while scale 0.5 is still read. The saved text contains no "master" anywhere, so
    // neither the type line nor the master line is written.
    AssetFixture f("atlas_type");
    atlas_test::WriteAtlas(f, "Assets/t.spriteatlas",
                           "include_in_build 0\ntype master\nmaster \"Assets/m.spriteatlas\"\nscale 0.5\n");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/t.spriteatlas");
    EXPECT_EQ(SpriteAtlas_IsVariant(&f.app, atlas), 0);
    EXPECT_FLOAT_EQ(SpriteAtlas_Scale(&f.app, atlas), 0.5f);
    ASSERT_EQ(SpriteAtlas_Save(&f.app, atlas), 1);
    EXPECT_EQ(ReadFile(f.Full("Assets/t.spriteatlas")).find("master"), std::string::npos);
}

// Create overwrites an existing file, so padding 9 and the object are gone. The 79 bytes are the
// 19-byte header plus four setting lines of 10, 22, 9 and 19 bytes. Mipmaps, on by default, writes
// no line.
TEST(AtlasFile, CreateReplacesAnyFileWithTheDefaults) {
    AssetFixture f("atlas_create");
    atlas_test::WriteAtlas(f, "Assets/c.spriteatlas", "padding 9\nobject \"Assets/a.png\"\n");
    int32_t atlas = SpriteAtlas_Create(&f.app, "Assets/c.spriteatlas");
    ASSERT_NE(atlas, 0);
    std::string text = ReadFile(f.Full("Assets/c.spriteatlas"));
    EXPECT_EQ(text.size(), 79u);
    EXPECT_EQ(text, "KST_SPRITE_ATLAS 1\npadding 4\nmax_texture_size 2048\nfilter 0\ninclude_in_build 1\n");
    EXPECT_EQ(SpriteAtlas_Found(&f.app, atlas), 1);
    EXPECT_EQ(SpriteAtlas_ObjectCount(&f.app, atlas), 0);
    // No file with the .tmp suffix is left beside the atlas after the write.
    EXPECT_FALSE(asset_test::Exists(f.Full("Assets/c.spriteatlas.tmp")));

    // A row that was opened before its file existed is read again.
    int32_t later = SpriteAtlas_Load(&f.app, "Assets/later.spriteatlas");
    EXPECT_EQ(SpriteAtlas_Found(&f.app, later), 0);
    EXPECT_EQ(SpriteAtlas_Create(&f.app, "Assets/later.spriteatlas"), later);
    EXPECT_EQ(SpriteAtlas_Found(&f.app, later), 1);
    // Create does not make missing folders, so the call fails with 0.
    EXPECT_EQ(SpriteAtlas_Create(&f.app, "Assets/no/such/folder/x.spriteatlas"), 0);
}

// A failed write keeps the file, the row and its file time as they were.
TEST(AtlasFile, FailedSaveChangesNothing) {
    AssetFixture f("atlas_fail");
    atlas_test::WriteAtlas(f, "Assets/l.spriteatlas", "include_in_build 0\n");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/l.spriteatlas");
    // The row's file time is taken before the change so it can be compared after the failed save.
    int64_t time = Atlas_Row(&f.app, atlas)->file_time;
    const char* objects[] = {"Assets/a.png"};
    SpriteAtlas_SetObjects(&f.app, atlas, objects, 1);
    {
        // The failing-writes object lives only inside this block, so the checks below run with
        // writes working again.
        Test_FailingWrites full_disk;
        EXPECT_EQ(SpriteAtlas_Save(&f.app, atlas), 0);
    }
    // The file time and the file text stay as they were, even though the objects in memory changed
    // before the save.
    EXPECT_EQ(Atlas_Row(&f.app, atlas)->file_time, time);
    EXPECT_EQ(ReadFile(f.Full("Assets/l.spriteatlas")), "KST_SPRITE_ATLAS 1\ninclude_in_build 0\n");
}

// A fresh fixture has no rows yet, so index 1 is as invalid as 0, -1 and 99. Each accessor answers
// 0, null or a scale of 1, and the calls given a null app simply return.
TEST(AtlasFile, InvalidIndexesFailSoftly) {
    AssetFixture f("atlas_invalid");
    SpriteAtlasSettings s;
    SpriteAtlas_DefaultSettings(&s);
    int32_t sprites[4];
    for (int32_t atlas : {0, 1, -1, 99}) {
        EXPECT_EQ(SpriteAtlas_Found(&f.app, atlas), 0);
        EXPECT_EQ(SpriteAtlas_Path(&f.app, atlas), nullptr);
        EXPECT_EQ(SpriteAtlas_GetSettings(&f.app, atlas, &s), 0);
        EXPECT_EQ(SpriteAtlas_SetSettings(&f.app, atlas, &s), 0);
        EXPECT_EQ(SpriteAtlas_Save(&f.app, atlas), 0);
        EXPECT_EQ(SpriteAtlas_Pack(&f.app, atlas), 0);
        EXPECT_EQ(SpriteAtlas_PageTexture(&f.app, atlas, 0), 0u);
        EXPECT_FLOAT_EQ(SpriteAtlas_Scale(&f.app, atlas), 1.0f);
        EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, sprites, 4), 0);
        EXPECT_EQ(SpriteAtlas_SetVariant(&f.app, atlas, 1, "x", 1), 0);
        EXPECT_EQ(SpriteAtlas_CanBindTo(&f.app, atlas, 1), 0);
    }
    EXPECT_EQ(SpriteAtlas_Load(nullptr, "Assets/a.spriteatlas"), 0);
    EXPECT_EQ(SpriteAtlas_Of(nullptr, 1), 0);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, 123456), 0);
    EXPECT_FLOAT_EQ(SpriteAtlas_Scale(nullptr, 1), 1.0f);
    SpriteAtlases_Refresh(nullptr);
    SpriteAtlases_PackAll(nullptr);
    SpriteAtlases_SetKeepSources(nullptr, 1);
}
