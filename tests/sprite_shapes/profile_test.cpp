// Sprite shape profiles: loading, the file text both ways, setting, saving,
// freeing and the angle range lookup.
#include <gtest/gtest.h>

#include <cstring>

#include "shape_test_support.h"

using shape_test::Fixture;
using shape_test::Take;

// Handle 0 stands for no profile, and every name refused below must give it. A known builtin name
// gives a nonzero handle, and loading it again gives that same handle.
TEST(SpriteShapeProfile, LoadNamesAndBuiltins) {
    Fixture f("shape_profile_names");
    App* app = &f.app;
    EXPECT_EQ(SpriteShapeProfile_Load(app, "none"), 0);
    EXPECT_EQ(SpriteShapeProfile_Load(app, ""), 0);
    EXPECT_EQ(SpriteShapeProfile_Load(app, "builtin:Baska"), 0);
    // References the asset gate refuses never become rows.
    EXPECT_EQ(SpriteShapeProfile_Load(app, "Assets/../disari.shape"), 0);
    // The path is 7 + 600 = 607 characters long, and Load refuses it with 0 just as it refuses the
    // '..' path above.
    std::string long_path = "Assets/";
    long_path.append(600, 'a');
    EXPECT_EQ(SpriteShapeProfile_Load(app, long_path.c_str()), 0);

    int32_t open = SpriteShapeProfile_Load(app, "builtin:Acik Sekil");
    ASSERT_NE(open, 0);
    // A second load of the same builtin name finds the existing row rather than adding one.
    EXPECT_EQ(SpriteShapeProfile_Load(app, "builtin:Acik Sekil"), open);
    int32_t closed = SpriteShapeProfile_Load(app, "builtin:Kapali Sekil");
    ASSERT_NE(closed, 0);
    const SpriteShapeProfileData* o = SpriteShapeProfile_Get(app, open);
    const SpriteShapeProfileData* c = SpriteShapeProfile_Get(app, closed);
    EXPECT_EQ(o->fill_sprite, 0);
    EXPECT_EQ(uint32_t(c->fill_sprite), Sprite_Square(app));
    // One edge sprite for both: the 64 x 16 stripe at 64 pixels per unit.
    ASSERT_EQ(o->ranges[0].sprite_count, 1);
    EXPECT_EQ(o->ranges[0].sprites[0], c->ranges[0].sprites[0]);
    const Sprite* edge = Sprite_Get(app, uint32_t(o->ranges[0].sprites[0]));
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->width, 64);
    EXPECT_EQ(edge->pixels_per_unit, 64);
    // Builtin rows start at revision 1, and Reload reports success without bumping the revision.
    EXPECT_EQ(SpriteShapeProfile_IsBuiltin(app, closed), 1);
    EXPECT_EQ(SpriteShapeProfile_Revision(app, closed), 1);
    EXPECT_EQ(SpriteShapeProfile_Reload(app, closed), 1);
    EXPECT_EQ(SpriteShapeProfile_Revision(app, closed), 1);
    // Set and SaveAs both return 0 on a builtin row, even when given a byte-for-byte copy of its
    // own data.
    SpriteShapeProfileData copy = *c;
    EXPECT_EQ(SpriteShapeProfile_Set(app, closed, &copy), 0);
    EXPECT_EQ(SpriteShapeProfile_SaveAs(app, closed, "Assets/x.shape"), 0);
}

// Each case writes one .shape file and states the expected Found flag, range count, first range's
// sprite count and use_sprite_borders. The unreadable cases expect the default profile: one range,
// borders on. A readable file, like magic_only, starts from zero ranges and borders off.
TEST(SpriteShapeProfile, FileStatements) {
    struct Case {
        const char* name;
        std::string text;
        int found;
        int ranges;
        int first_range_sprites;
        int use_borders;
    };
    // There are 33 ranges of -10..10, so the 33rd is past the 32-range limit. The sprite line
    // after it lands on no kept range, so ranges[0] keeps 0 sprites.
    std::string many_ranges = "KST_SPRITE_SHAPE_PROFILE 1\n";
    for (int i = 0; i < 33; i++) many_ranges += "range -10 10 " + std::to_string(i) + "\n";
    many_ranges += "sprite square\n";
    // One full-circle range is followed by 33 sprite lines, one more than a range keeps.
    std::string many_sprites = "KST_SPRITE_SHAPE_PROFILE 1 range -180 180 0\n";
    for (int i = 0; i < 33; i++) many_sprites += "sprite square\n";
    // In keyword_as_version the word after the magic is taken as the version, so
    // use_sprite_borders stays 0. In sprite_before_range a sprite with no range before it and an
    // unknown corner name are both dropped without failing the file. In short_range_ends the range
    // cut short after two numbers adds nothing.
    const Case cases[] = {
        // Only the magic word and the version: no ranges, not the default profile.
        {"magic_only", "KST_SPRITE_SHAPE_PROFILE 1", 1, 0, 0, 0},
        {"bad_magic", "KST_SPRITE_SHAPE_PROFILEX 1 range -180 180 0", 0, 1, 0, 1},
        {"missing", "", 0, 1, 0, 1},
        {"keyword_as_version", "KST_SPRITE_SHAPE_PROFILE use_sprite_borders 1", 1, 0, 0, 0},
        {"sprite_before_range", "KST_SPRITE_SHAPE_PROFILE 1 sprite square range 0 10 0 corner yok square", 1, 1, 0, 0},
        {"short_range_ends", "KST_SPRITE_SHAPE_PROFILE 1 use_sprite_borders 1 range 0 10 0 sprite square range 1 2", 1,
         1, 1, 1},
        {"range_33_dropped", many_ranges, 1, 32, 0, 0},
        {"sprite_33_dropped", many_sprites, 1, 1, 32, 0},
    };
    // Each case gets its own fixture folder and log capture, so rows and messages never carry
    // over; the missing case writes no file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("shape_profile_statements");
        asset_test::LogCapture log;
        std::string path = std::string("Assets/") + c.name + ".shape";
        if (strcmp(c.name, "missing") != 0) f.Write(path, c.text);
        int32_t h = SpriteShapeProfile_Load(&f.app, path.c_str());
        // Even a missing or unreadable file yields a nonzero row; only Found and the logged
        // message tell it apart.
        ASSERT_NE(h, 0);
        EXPECT_EQ(SpriteShapeProfile_Found(&f.app, h), c.found);
        EXPECT_EQ(log.Contains("Sprite sekil profili okunamadi"), c.found == 0);
        const SpriteShapeProfileData* p = SpriteShapeProfile_Get(&f.app, h);
        EXPECT_EQ(p->range_count, c.ranges);
        if (p->range_count) {
            EXPECT_EQ(p->ranges[0].sprite_count, c.first_range_sprites);
        }
        EXPECT_EQ(p->use_sprite_borders, c.use_borders);
        // A row read from a file is at revision 2 after its first load, one more than a builtin's.
        EXPECT_EQ(SpriteShapeProfile_Revision(&f.app, h), 2);
        // The same path again is the same row, not read again.
        EXPECT_EQ(SpriteShapeProfile_Load(&f.app, path.c_str()), h);
        EXPECT_EQ(SpriteShapeProfile_Revision(&f.app, h), 2);
    }
}

// A fresh row from Create writes the default profile: no fill, borders on, one full-circle range
// without sprites.
TEST(SpriteShapeProfile, TextRoundTripAndCorners) {
    Fixture f("shape_profile_text");
    App* app = &f.app;
    int32_t h = SpriteShapeProfile_Create(app);
    EXPECT_EQ(Take(SpriteShapeProfile_FileText(app, h)),
              "KST_SPRITE_SHAPE_PROFILE 1\nfill none 0\nuse_sprite_borders 1\nrange -180 180 0\n");
    SpriteShapeProfileData p;
    SpriteShapeProfile_Default(&p);
    p.fill_sprite = int32_t(Sprite_Square(app));
    p.fill_offset = 0.25f;
    p.ranges[0].sprite_count = 1;
    p.ranges[0].sprites[0] = int32_t(Sprite_Square(app));
    // Only the set corner slot, number 5, shows up in the text, under the name ic_sag_ust; the
    // seven zero slots write nothing.
    p.corners[5] = int32_t(Sprite_Square(app));
    ASSERT_EQ(SpriteShapeProfile_Set(app, h, &p), 1);
    std::string text = Take(SpriteShapeProfile_FileText(app, h));
    EXPECT_EQ(text,
              "KST_SPRITE_SHAPE_PROFILE 1\nfill square 0.25\nuse_sprite_borders 1\nrange -180 180 0\n"
              "  sprite square\ncorner ic_sag_ust square\n");
    int32_t other = SpriteShapeProfile_Create(app);
    // Reading the text back into a second row must rebuild the whole struct byte for byte, the
    // 0.25 fill offset and the corner included.
    ASSERT_EQ(SpriteShapeProfile_ReadText(app, other, text.c_str(), text.size()), 1);
    EXPECT_EQ(memcmp(SpriteShapeProfile_Get(app, other), SpriteShapeProfile_Get(app, h), sizeof p), 0);
}

TEST(SpriteShapeProfile, SetClampsRanges) {
    Fixture f("shape_profile_set");
    int32_t h = SpriteShapeProfile_Create(&f.app);
    SpriteShapeProfileData p;
    SpriteShapeProfile_Default(&p);
    // Out-of-range values go through Set: start 200 and end -200 come back as -180 and 180, and 99
    // sprites as 32.
    p.ranges[0].start = 200;
    p.ranges[0].end = -200;
    p.ranges[0].sprite_count = 99;
    ASSERT_EQ(SpriteShapeProfile_Set(&f.app, h, &p), 1);
    const SpriteShapeProfileData* got = SpriteShapeProfile_Get(&f.app, h);
    EXPECT_EQ(got->ranges[0].start, -180);
    EXPECT_EQ(got->ranges[0].end, 180);
    EXPECT_EQ(got->ranges[0].sprite_count, 32);
    // The range count is held to 0..32 as well. These Sets go unchecked, but the count and the
    // final revision show they applied.
    p.range_count = 40;
    SpriteShapeProfile_Set(&f.app, h, &p);
    EXPECT_EQ(got->range_count, 32);
    p.range_count = -3;
    SpriteShapeProfile_Set(&f.app, h, &p);
    EXPECT_EQ(got->range_count, 0);
    // Create left revision 1 and each of the three Sets added one: 1 + 3 = 4.
    EXPECT_EQ(SpriteShapeProfile_Revision(&f.app, h), 4);
}

// RangeOf returns the index of the range holding an angle, or -1. 190 wraps by 360 to -170, inside
// range 0 (-180..-90); -45 lies between the two ranges; 45 is in range 1 (0..179).
TEST(SpriteShapeProfile, RangeOf) {
    SpriteShapeProfileData p{};
    p.range_count = 2;
    p.ranges[0] = {-180, -90, 0, 0, {}};
    p.ranges[1] = {0, 179, 0, 0, {}};
    struct Case {
        float angle;
        int32_t range;
    } cases[] = {{190, 0} /* -170 */, {180, 0} /* the fallback */, {-45, -1}, {45, 1}, {-180, 0}, {540, 0}};
    for (const Case& c : cases) EXPECT_EQ(SpriteShapeProfile_RangeOf(&p, c.angle), c.range) << c.angle;
    // A range reaching 180 also catches -180, and a NaN angle matches no range.
    p.range_count = 1;
    p.ranges[0] = {170, 180, 0, 0, {}};
    EXPECT_EQ(SpriteShapeProfile_RangeOf(&p, -180), 0);  // within 0.001 of -180
    EXPECT_EQ(SpriteShapeProfile_RangeOf(&p, __builtin_nanf("")), -1);
}

TEST(SpriteShapeProfile, SaveFreeAndReuse) {
    Fixture f("shape_profile_save");
    App* app = &f.app;
    int32_t h = SpriteShapeProfile_Create(app);
    // A created row has no path, so Save fails and Path is null until SaveAs gives it one.
    EXPECT_EQ(SpriteShapeProfile_Save(app, h), 0);
    EXPECT_EQ(SpriteShapeProfile_Path(app, h), nullptr);
    ASSERT_EQ(SpriteShapeProfile_SaveAs(app, h, "Assets/kayit.shape"), 1);
    EXPECT_STREQ(SpriteShapeProfile_Path(app, h), "Assets/kayit.shape");
    EXPECT_EQ(SpriteShapeProfile_Save(app, h), 1);
    SpriteShapeProfile_Free(app, h);  // now file-backed: stays
    EXPECT_NE(SpriteShapeProfile_Get(app, h), nullptr);
    // Loading the saved path finds the same row instead of reading the file into a new one.
    EXPECT_EQ(SpriteShapeProfile_Load(app, "Assets/kayit.shape"), h);

    // A freed row is reused, and its revision continues past the freed one's,
    // so a shape still naming the old handle sees a new change key.
    int32_t temp = SpriteShapeProfile_Create(app);
    SpriteShapeProfileData p;
    SpriteShapeProfile_Default(&p);
    SpriteShapeProfile_Set(app, temp, &p);
    SpriteShapeProfile_Set(app, temp, &p);
    // Create gave 1 and the two Sets made it 3.
    EXPECT_EQ(SpriteShapeProfile_Revision(app, temp), 3);
    SpriteShapeProfile_Free(app, temp);
    EXPECT_EQ(SpriteShapeProfile_Get(app, temp), nullptr);
    EXPECT_EQ(SpriteShapeProfile_Revision(app, temp), 0);
    int32_t again = SpriteShapeProfile_Create(app);
    EXPECT_EQ(again, temp);
    // The freed handle comes back from Create with revision 3 + 1 = 4.
    EXPECT_EQ(SpriteShapeProfile_Revision(app, again), 4);
}
