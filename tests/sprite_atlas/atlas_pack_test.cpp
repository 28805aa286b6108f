// Packing: page sizes, placement, extrusion, variants, filter groups,
// secondary textures and the sprites an atlas collects from its objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/asset_database_record.h"
#include "atlas_test_support.h"
#include "sprites/atlas/atlas_pixels.h"
#include "sprites/atlas/sprite_atlas.h"

using asset_test::AssetFixture;
using asset_test::LogCapture;
using atlas_test::PageCapture;
using atlas_test::Pattern;
using atlas_test::WriteAtlas;
using atlas_test::WriteImage;

namespace {

// Holds v within low..high. The test uses it to map a page offset outside the sprite to the
// nearest edge pixel, as extrusion does.
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// A failing ASSERT here leaves only this helper, so the calling test carries on.
void ExpectSize(App* app, uint32_t texture, int width, int height) {
    int w = 0, h = 0;
    ASSERT_EQ(Texture_Size(app, texture, &w, &h), 1);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// Compares one RGBA pixel, all four bytes.
bool SamePixel(const uint8_t* a, const uint8_t* b) { return memcmp(a, b, 4) == 0; }

}  // namespace

// One 10x10 sprite with padding 4: a 32x32 page, drawn from (2, 2), its edge
// pixels repeated two pixels outward, corners included.
TEST(AtlasPack, OneSpriteIsExtrudedIntoThePadding) {
    AssetFixture f("atlas_one");
    std::vector<uint8_t> source = Pattern(10, 10, 3);
    WriteImage(f, "Assets/s.png", 10, 10, source);
    WriteAtlas(f, "Assets/one.spriteatlas", "padding 4\nobject \"Assets/s.png\"\n");
    // The capture must exist before the load, because loading packs the atlas at once and these
    // are the pages it records.
    PageCapture capture;
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/one.spriteatlas");
    ASSERT_EQ(SpriteAtlas_PageCount(&f.app, atlas), 1);
    uint32_t page = SpriteAtlas_PageTexture(&f.app, atlas, 0);
    ExpectSize(&f.app, page, 32, 32);
    EXPECT_EQ(SpriteAtlas_PageTexture(&f.app, atlas, 1), 0u);

    // The sprite's draw record points at the page at (2, 2), half the padding in. Its own record
    // keeps the source texture.
    uint32_t sprite = Sprite_Load(&f.app, "Assets/s.png");
    const Sprite* draw = Sprite_GetDraw(&f.app, sprite);
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->texture, page);
    EXPECT_FLOAT_EQ(draw->x, 2);
    EXPECT_FLOAT_EQ(draw->y, 2);
    EXPECT_FLOAT_EQ(draw->width, 10);
    EXPECT_FLOAT_EQ(draw->height, 10);
    EXPECT_EQ(Sprite_Get(&f.app, sprite)->texture, uint32_t(Texture_Load(&f.app, "Assets/s.png")));
    EXPECT_EQ(SpriteAtlas_Of(&f.app, sprite), atlas);
    EXPECT_EQ(SpriteAtlas_CanBindTo(&f.app, atlas, sprite), 1);
    // A null buffer asks only for the count. With a buffer, the bound sprite ids are written as
    // well.
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, nullptr, 0), 1);
    int32_t bound[2] = {0, 0};
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, bound, 2), 1);
    EXPECT_EQ(bound[0], int32_t(sprite));

    const atlas_test::PageImage* image = capture.Find(atlas, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 32);
    // Page rows and columns 0..13 map back to source offsets -2..11, clamped to 0..9. For example,
    // page (0, 0) expects source (0, 0) and page (13, 13) expects source (9, 9).
    for (int i = -2; i < 12; i++)
        for (int j = -2; j < 12; j++) {
            const uint8_t* want = &source[(size_t(Clamp(i, 0, 9)) * 10 + size_t(Clamp(j, 0, 9))) * 4];
            ASSERT_TRUE(SamePixel(image->At(2 + j, 2 + i), want)) << "page pixel " << 2 + j << "," << 2 + i;
        }
    // Column 14 is the first past the 10 + 4 = 14-pixel block, and the far page corner is also
    // outside it, so both stay clear.
    EXPECT_EQ(image->At(14, 5)[3], 0);  // outside the 14x14 block
    EXPECT_EQ(image->At(31, 31)[3], 0);

    // Every pack raises the asset epoch by one.
    int32_t epoch = Asset_LoadVersion(&f.app);
    // An explicit pack of an atlas that is already packed still counts one step.
    EXPECT_EQ(SpriteAtlas_Pack(&f.app, atlas), 1);
    EXPECT_EQ(Asset_LoadVersion(&f.app), epoch + 1);
}

// Sprites that fill max_texture_size exactly with their padding fit; one pixel more does not.
TEST(AtlasPack, SpritesUpToTheMaximumSizeFit) {
    AssetFixture f("atlas_max");
    WriteImage(f, "Assets/fits.png", 28, 28, Pattern(28, 28, 1));
    WriteImage(f, "Assets/wide.png", 29, 28, Pattern(29, 28, 2));
    // With padding 4, the 28-pixel sprite needs 32 and fits a 32 page. The 29-pixel one needs 33,
    // so it is logged and left unbound, and the page stays 32x32.
    WriteAtlas(f, "Assets/max.spriteatlas",
               "max_texture_size 32\npadding 4\nobject \"Assets/fits.png\"\nobject \"Assets/wide.png\"\n");
    LogCapture log;
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/max.spriteatlas");
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, nullptr, 0), 1);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/fits.png")), atlas);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/wide.png")), 0);
    EXPECT_TRUE(log.Contains("[KST_SpriteAtlas] Assets/max.spriteatlas: Assets/wide.png en buyuk doku boyutundan "
                             "(32) buyuk, paketlenmedi"));
    ExpectSize(&f.app, SpriteAtlas_PageTexture(&f.app, atlas, 0), 32, 32);
}

// Filter setting 2 groups the sprites by their own texture's filter, bilinear pages first.
TEST(AtlasPack, FilterGroupsGetTheirOwnPages) {
    AssetFixture f("atlas_filter");
    // point.png's meta sets the point filter and two 8x8 slices, while smooth.png has no meta.
    // With filter 2 the groups get separate pages: page 0, filter 0, holds the smooth sprite, and
    // page 1, filter 1, holds both slices. The atlas collects three sprites.
    WriteImage(f, "Assets/point.png", 16, 8, Pattern(16, 8, 5),
               "KST_META 1\nfilter point\nsprite_mode multiple\nslice \"a\" 0 0 8 8 0.5 0.5\n"
               "slice \"b\" 8 0 8 8 0.5 0.5\n");
    WriteImage(f, "Assets/smooth.png", 4, 4, Pattern(4, 4, 9));
    WriteAtlas(f, "Assets/f.spriteatlas", "filter 2\nobject \"Assets/point.png\"\nobject \"Assets/smooth.png\"\n");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/f.spriteatlas");
    ASSERT_EQ(SpriteAtlas_PageCount(&f.app, atlas), 2);
    uint32_t first = SpriteAtlas_PageTexture(&f.app, atlas, 0), second = SpriteAtlas_PageTexture(&f.app, atlas, 1);
    EXPECT_EQ(Texture_Filter(&f.app, first), 0);
    EXPECT_EQ(Texture_Filter(&f.app, second), 1);
    EXPECT_EQ(Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/smooth.png"))->texture, first);
    EXPECT_EQ(Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/point.png#a"))->texture, second);
    EXPECT_EQ(Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/point.png#b"))->texture, second);
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, nullptr, 0), 3);
}

// A master outside the build and a 0.5 variant inside it: start-up packs only
// the variant, with the master's objects, scaled down.
TEST(AtlasPack, VariantPacksTheMastersSpritesScaled) {
    // The master is excluded from the build and the variant scales by 0.5. The 101x50 sprite draws
    // at 50.5x25 with 50 pixels per unit, half of the 100 the dot keeps. The 1x1 dot is not shrunk
    // below one pixel.
    AssetFixture f("atlas_variant");
    WriteImage(f, "Assets/big.png", 101, 50, Pattern(101, 50, 4));
    WriteImage(f, "Assets/dot.png", 1, 1, Pattern(1, 1, 8));
    WriteAtlas(f, "Assets/m.spriteatlas", "include_in_build 0\nobject \"Assets/big.png\"\nobject \"Assets/dot.png\"\n");
    WriteAtlas(f, "Assets/v.spriteatlas", "type variant\nmaster \"Assets/m.spriteatlas\"\nscale 0.5\n");
    // The capture records the pages made during the start-up pass that Restart runs.
    PageCapture capture;
    f.Restart();
    // Loading the master by hand would pack it: the masters' pass made row 1.
    ASSERT_STREQ(SpriteAtlas_Path(&f.app, 1), "Assets/m.spriteatlas");
    // Excluded from the build, the master is read for its variant but is not packed itself.
    EXPECT_EQ(Atlas_Row(&f.app, 1)->packed, 0);
    int32_t variant = SpriteAtlas_Load(&f.app, "Assets/v.spriteatlas");
    ASSERT_EQ(variant, 2);
    uint32_t big = Sprite_Load(&f.app, "Assets/big.png"), dot = Sprite_Load(&f.app, "Assets/dot.png");
    EXPECT_EQ(SpriteAtlas_Of(&f.app, big), variant);
    const Sprite* draw = Sprite_GetDraw(&f.app, big);
    EXPECT_FLOAT_EQ(draw->width, 50.5f);
    EXPECT_FLOAT_EQ(draw->height, 25.0f);
    EXPECT_FLOAT_EQ(draw->pixels_per_unit, 50.0f);
    const Sprite* one = Sprite_GetDraw(&f.app, dot);
    EXPECT_FLOAT_EQ(one->width, 1.0f);
    EXPECT_FLOAT_EQ(one->pixels_per_unit, 100.0f);
    // The big sprite's block on the page is 51x25 plus the extruded edges.
    const atlas_test::PageImage* image = capture.Find(variant, 0);
    ASSERT_NE(image, nullptr);
    // The extruded block starts 2 pixels before the sprite. Width 50.5 fills 51 columns, and 2
    // extruded on each side gives 55; 25 rows plus 4 gives 29. Alpha is expected nonzero exactly
    // below those counts along row 10 and column 10.
    int x0 = int(draw->x) - 2, y0 = int(draw->y) - 2;
    for (int x = 0; x < 60; x++) EXPECT_EQ(image->At(x0 + x, y0 + 10)[3] != 0, x < 55) << x;
    for (int y = 0; y < 30; y++) EXPECT_EQ(image->At(x0 + 10, y0 + y)[3] != 0, y < 29) << y;
}

// With the master in the build, the master binds the sprites; the variant
// reports each one and binds none.
TEST(AtlasPack, VariantLeavesTheMastersSprites) {
    // Both atlases are in the build. At start-up the master binds a.png and b.png, and the variant
    // binds none.
    AssetFixture f("atlas_both");
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 1));
    WriteImage(f, "Assets/b.png", 4, 4, Pattern(4, 4, 2));
    WriteAtlas(f, "Assets/m.spriteatlas", "object \"Assets/a.png\"\nobject \"Assets/b.png\"\n");
    // The name sorts before its master's: masters still come first.
    WriteAtlas(f, "Assets/a_variant.spriteatlas", "type variant\nmaster \"Assets/m.spriteatlas\"\nscale 0.5\n");
    LogCapture log;
    f.Restart();
    int32_t master = SpriteAtlas_Load(&f.app, "Assets/m.spriteatlas");
    int32_t variant = SpriteAtlas_Load(&f.app, "Assets/a_variant.spriteatlas");
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, master, nullptr, 0), 2);
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, variant, nullptr, 0), 0);
    // The variant logs one message for each master sprite it finds bound elsewhere, so two in all.
    int messages = 0;
    for (const std::string& line : log.lines)
        if (line.find("Assets/a_variant.spriteatlas: sprite baska bir atlasta (Assets/") != std::string::npos)
            messages++;
    EXPECT_EQ(messages, 2);
}

// Unusable masters leave the variant packed with no pages, and cycles end.
TEST(AtlasPack, VariantsWithoutAUsableMasterPackNothing) {
    // plain is outside the build, and v1, also outside it, is a variant of plain. Each case names
    // an unusable master: itself, another variant, a missing file, none, a path above the root, a
    // guid name, or a variant that names it back. Each row ends marked packed with no pages and no
    // sprites, and logs its path.
    AssetFixture f("atlas_badmaster");
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 1));
    WriteAtlas(f, "Assets/plain.spriteatlas", "include_in_build 0\nobject \"Assets/a.png\"\n");
    WriteAtlas(f, "Assets/v1.spriteatlas", "include_in_build 0\ntype variant\nmaster \"Assets/plain.spriteatlas\"\n");
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {
        {"self", "type variant\nmaster \"Assets/self.spriteatlas\"\nscale 0.5\n"},
        {"of_variant", "type variant\nmaster \"Assets/v1.spriteatlas\"\n"},
        {"missing", "type variant\nmaster \"Assets/nowhere.spriteatlas\"\n"},
        {"empty", "type variant\n"},
        {"climbs", "type variant\nmaster \"Assets/../../etc/x.spriteatlas\"\n"},
        {"guid", "type variant\nmaster \"guid:0123456789abcdef0123456789abcdef\"\n"},
        {"cycle_a", "type variant\nmaster \"Assets/cycle_b.spriteatlas\"\nobject \"Assets/a.png\"\n"},
    };
    // Two variants naming each other: opening one packs the other inside it.
    WriteAtlas(f, "Assets/cycle_b.spriteatlas", "type variant\nmaster \"Assets/cycle_a.spriteatlas\"\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("Assets/") + c.name + ".spriteatlas";
        WriteAtlas(f, path, c.body);
        LogCapture log;
        int32_t atlas = SpriteAtlas_Load(&f.app, path.c_str());
        ASSERT_NE(atlas, 0);
        EXPECT_EQ(Atlas_Row(&f.app, atlas)->packed, 1);
        EXPECT_EQ(SpriteAtlas_PageCount(&f.app, atlas), 0);
        EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, nullptr, 0), 0);
        EXPECT_TRUE(log.Contains(path + ": varyantin ana atlasi yok ya da gecersiz ("));
    }
    // cycle_b, packed while cycle_a was opened, ends packed too. a.png is listed by cycle_a and by
    // the excluded plain, yet it is bound to no atlas.
    EXPECT_EQ(Atlas_Row(&f.app, SpriteAtlas_Load(&f.app, "Assets/cycle_b.spriteatlas"))->packed, 1);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/a.png")), 0);
}

// A repack with fewer pages cuts the pages no longer used down to 1x1.
TEST(AtlasPack, FewerPagesShrinkTheRest) {
    AssetFixture f("atlas_shrink");
    for (int i = 0; i < 3; i++) WriteImage(f, "Assets/p" + std::to_string(i) + ".png", 32, 32, Pattern(32, 32, 1));
    // Padding 0 and a 32 maximum let each 32x32 image fill one page, so three objects make three
    // pages.
    WriteAtlas(f, "Assets/s.spriteatlas",
               "max_texture_size 32\npadding 0\nobject \"Assets/p0.png\"\nobject \"Assets/p1.png\"\n"
               "object \"Assets/p2.png\"\n");
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/s.spriteatlas");
    ASSERT_EQ(SpriteAtlas_PageCount(&f.app, atlas), 3);
    uint32_t pages[3];
    for (int p = 0; p < 3; p++) pages[p] = SpriteAtlas_PageTexture(&f.app, atlas, p);
    const char* one[] = {"Assets/p1.png"};
    // Setting objects repacks at once, so the page count drops to 1 right after the call.
    ASSERT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, one, 1), 1);
    EXPECT_EQ(SpriteAtlas_PageCount(&f.app, atlas), 1);
    EXPECT_EQ(SpriteAtlas_PageTexture(&f.app, atlas, 0), pages[0]);
    // Index 1 is now past the page count and answers 0.
    EXPECT_EQ(SpriteAtlas_PageTexture(&f.app, atlas, 1), 0u);
    ExpectSize(&f.app, pages[0], 32, 32);
    // The pages no longer used keep their texture ids but shrink to 1x1.
    ExpectSize(&f.app, pages[1], 1, 1);
    ExpectSize(&f.app, pages[2], 1, 1);
    // p0 is no longer listed, so it is no longer bound to the atlas.
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/p0.png")), 0);
    // Growing again reuses the page rows' textures.
    const char* two[] = {"Assets/p0.png", "Assets/p2.png"};
    // The second page takes back the texture id kept from before and grows to 32x32 again.
    ASSERT_EQ(SpriteAtlas_SetObjects(&f.app, atlas, two, 2), 1);
    EXPECT_EQ(SpriteAtlas_PageTexture(&f.app, atlas, 1), pages[1]);
    ExpectSize(&f.app, pages[1], 32, 32);
}

// Objects may repeat a sprite, name a folder holding it, or name nothing
// usable: each sprite binds once, the rest is skipped quietly.
TEST(AtlasPack, ObjectsCollectEachSpriteOnce) {
    AssetFixture f("atlas_objects");
    // The Art folder holds a.png, Deep/c.PNG with an upper-case extension, and an 8x4 sheet. The
    // sheet has slices l and r, one of zero width and one far past its texture.
    WriteImage(f, "Assets/Art/a.png", 4, 4, Pattern(4, 4, 1));
    WriteImage(f, "Assets/Art/Deep/c.PNG", 6, 6, Pattern(6, 6, 2));
    WriteImage(f, "Assets/Art/sheet.png", 8, 4, Pattern(8, 4, 3),
               "KST_META 1\nsprite_mode multiple\nslice \"l\" 0 0 4 4 0.5 0.5\nslice \"r\" 4 0 4 4 0.5 0.5\n"
               "slice \"empty\" 0 0 0 4 0.5 0.5\nslice \"vast\" 0 0 16000 16000 0.5 0.5\n");
    // A broken image with a huge slice: neither a message nor a page for it.
    asset_test::WriteFile(f.Full("Assets/Art/broken2.png"), "still not a png");
    // broken2 is not a valid image, and its meta declares one huge slice.
    asset_test::WriteFile(f.Full("Assets/Art/broken2.png.meta"),
                          "KST_META 1\nsprite_mode multiple\nslice \"big\" 0 0 16000 16000 0.5 0.5\n");
    asset_test::WriteFile(f.Full("Assets/Art/notes.txt"), "not an image");
    asset_test::WriteFile(f.Full("Assets/Art/broken.png"), "not a png at all");
    asset_test::WriteFile(f.Full("Assets/readme.txt"), "text");
    // Only four sprites survive. a.png binds once despite the folder and the repeat; sheet#r comes
    // by name, while sheet#l and Deep/c.PNG come through the folder. The missing file, the unknown
    // slice, the text file, the guid, the empty name and the climbing path add nothing.
    WriteAtlas(f, "Assets/o.spriteatlas",
               "object \"Assets/Art/a.png\"\nobject \"Assets/Art\"\nobject \"Assets/Art/a.png\"\n"
               "object \"Assets/Art/sheet.png#r\"\nobject \"Assets/missing.png\"\nobject \"Assets/Art/a.png#nosuch\"\n"
               "object \"Assets/readme.txt\"\nobject \"guid:0123456789abcdef0123456789abcdef\"\nobject \"\"\n"
               "object \"Assets/../../etc\"\n");
    LogCapture log;
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/o.spriteatlas");
    // The slice past its texture is logged, and nothing mentions broken2.
    EXPECT_TRUE(log.Contains("[KST_SpriteAtlas] Assets/o.spriteatlas: Assets/Art/sheet.png#vast dokusunun disina "
                             "tasiyor, paketlenmedi"));
    EXPECT_FALSE(log.Contains("broken2"));
    // The four sprites fit on one 32x32 page.
    ExpectSize(&f.app, SpriteAtlas_PageTexture(&f.app, atlas, 0), 32, 32);
    std::vector<int32_t> sprites(8);
    // The buffer holds 8 but 4 ids come back, so the return value is the number of sprites found.
    ASSERT_EQ(SpriteAtlas_GetSprites(&f.app, atlas, sprites.data(), 8), 4);
    sprites.resize(4);
    std::vector<uint32_t> want = {Sprite_Load(&f.app, "Assets/Art/a.png"), Sprite_Load(&f.app, "Assets/Art/sheet.png#r"),
                                  Sprite_Load(&f.app, "Assets/Art/Deep/c.PNG"),
                                  Sprite_Load(&f.app, "Assets/Art/sheet.png#l")};
    // Order is not checked, only that each sprite is present and bound to this atlas.
    for (uint32_t sprite : want) {
        EXPECT_NE(std::find(sprites.begin(), sprites.end(), int32_t(sprite)), sprites.end()) << Sprite_Path(&f.app, sprite);
        EXPECT_EQ(SpriteAtlas_Of(&f.app, sprite), atlas);
    }
}

// A sprite already on one atlas is reported by a second one and left where it is.
TEST(AtlasPack, SpriteBoundElsewhereStays) {
    AssetFixture f("atlas_other");
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 1));
    WriteAtlas(f, "Assets/first.spriteatlas", "object \"Assets/a.png\"\n");
    WriteAtlas(f, "Assets/second.spriteatlas", "object \"Assets/a.png\"\n");
    int32_t first = SpriteAtlas_Load(&f.app, "Assets/first.spriteatlas");
    LogCapture log;
    // The first atlas bound a.png when it loaded. The second, loaded later, logs that the sprite
    // is on another atlas and binds nothing.
    int32_t second = SpriteAtlas_Load(&f.app, "Assets/second.spriteatlas");
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/a.png")), first);
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, second, nullptr, 0), 0);
    EXPECT_TRUE(log.Contains(
        "[KST_SpriteAtlas] Assets/second.spriteatlas: sprite baska bir atlasta (Assets/a.png), bu atlas onu baglamaz"));
}

// The "normal" secondary page is flat where no sprite brings a normal map;
// a normal map of another size than its texture is resampled onto it.
TEST(AtlasPack, NormalPagesCarryTheSpritesNormalMaps) {
    AssetFixture f("atlas_normal");
    std::vector<uint8_t> s_normal = Pattern(8, 8, 11);
    WriteImage(f, "Assets/s_n.png", 8, 8, s_normal);
    // A uniform value of 200 makes the map shrunk for the 4x4 t read the same at every pixel,
    // whatever the resampling does.
    WriteImage(f, "Assets/t_n.png", 8, 8, std::vector<uint8_t>(8 * 8 * 4, 200));
    WriteImage(f, "Assets/s.png", 8, 8, Pattern(8, 8, 1), "KST_META 1\nsecondary_texture \"normal\" Assets/s_n.png\n");
    WriteImage(f, "Assets/t.png", 4, 4, Pattern(4, 4, 2), "KST_META 1\nsecondary_texture \"normal\" Assets/t_n.png\n");
    WriteImage(f, "Assets/u.png", 6, 6, Pattern(6, 6, 3));
    // s brings an 8x8 normal map for its 8x8 texture, t an 8x8 map for a 4x4 texture, and u none.
    // So only one secondary name, "normal", is collected.
    WriteAtlas(f, "Assets/n.spriteatlas",
               "padding 2\nobject \"Assets/s.png\"\nobject \"Assets/t.png\"\nobject \"Assets/u.png\"\n");
    PageCapture capture;
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/n.spriteatlas");
    ASSERT_EQ(SpriteAtlas_SecondaryCount(&f.app, atlas), 1);
    EXPECT_STREQ(SpriteAtlas_SecondaryName(&f.app, atlas, 0), "normal");
    EXPECT_EQ(SpriteAtlas_SecondaryName(&f.app, atlas, 1), nullptr);
    uint32_t page = SpriteAtlas_PageTexture(&f.app, atlas, 0);
    // The page texture's "normal" secondary is the same texture as the first secondary slot of the
    // row's first page.
    EXPECT_EQ(Texture_GetSecondary(&f.app, page, "normal"), Atlas_Row(&f.app, atlas)->pages[0].secondary[0]);
    EXPECT_NE(Texture_GetSecondary(&f.app, page, "normal"), 0u);

    const atlas_test::PageImage* normal = capture.Find(atlas, 0, "normal");
    ASSERT_NE(normal, nullptr);
    // 128, 128, 255, 255 is the fill where no normal map lands, checked here at the page's
    // bottom-right corner.
    const uint8_t flat[4] = {128, 128, 255, 255};
    EXPECT_TRUE(SamePixel(normal->At(normal->width - 1, normal->height - 1), flat));
    const Sprite* s = Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/s.png"));
    const Sprite* t = Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/t.png"));
    const Sprite* u = Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/u.png"));
    // s's map matches its texture size, so it lands pixel for pixel at s's own place on the page.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_TRUE(SamePixel(normal->At(int(s->x) + x, int(s->y) + y), &s_normal[(size_t(y) * 8 + size_t(x)) * 4]));
    const uint8_t grey[4] = {200, 200, 200, 200};
    // t's map, brought from 8x8 down to 4x4, still reads 200 in every channel, and u's centre
    // reads flat.
    EXPECT_TRUE(SamePixel(normal->At(int(t->x) + 1, int(t->y) + 2), grey));
    EXPECT_TRUE(SamePixel(normal->At(int(u->x) + 3, int(u->y) + 3), flat));
}

// At most eight secondary names: a ninth is reported and gets no page texture.
TEST(AtlasPack, NinthSecondaryNameIsRefused) {
    AssetFixture f("atlas_ninth");
    WriteImage(f, "Assets/x.png", 4, 4, Pattern(4, 4, 1));
    std::string meta = "KST_META 1\n";
    // a.png brings eight secondary names, n0..n7, and b.png a ninth, n8; all of them point at
    // x.png.
    for (int i = 0; i < 8; i++) meta += "secondary_texture \"n" + std::to_string(i) + "\" Assets/x.png\n";
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 2), meta);
    WriteImage(f, "Assets/b.png", 4, 4, Pattern(4, 4, 3), "KST_META 1\nsecondary_texture \"n8\" Assets/x.png\n");
    WriteAtlas(f, "Assets/s.spriteatlas", "object \"Assets/a.png\"\nobject \"Assets/b.png\"\n");
    LogCapture log;
    int32_t atlas = SpriteAtlas_Load(&f.app, "Assets/s.spriteatlas");
    // Eight names are kept and n8 is logged. The page has an n7 texture but none for n8.
    EXPECT_EQ(SpriteAtlas_SecondaryCount(&f.app, atlas), 8);
    EXPECT_TRUE(log.Contains("[KST_SpriteAtlas] Assets/s.spriteatlas: en cok 8 ikincil doku adi; 'n8' paketlenmedi"));
    EXPECT_EQ(Texture_GetSecondary(&f.app, SpriteAtlas_PageTexture(&f.app, atlas, 0), "n8"), 0u);
    EXPECT_NE(Texture_GetSecondary(&f.app, SpriteAtlas_PageTexture(&f.app, atlas, 0), "n7"), 0u);
}

// The down-scaling box filter weights colours by alpha and covers only the
// source rectangle.
TEST(AtlasPack, DownscaleWeightsByAlphaAndArea) {
    // Two pixels, opaque red then clear blue, reduce to one. The clear pixel adds no weight to the
    // colour, so red stays 255 and blue 0, while alpha averages 255 and 0 to 128.
    const uint8_t two[] = {255, 0, 0, 255, 0, 0, 255, 0};  // opaque red, clear blue
    // The result is a new buffer, which the caller releases with free.
    uint8_t* half = AtlasPixels_Downscale(two, 2, 1, 0, 0, 2, 1, 1, 1, 0.5f);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half[0], 255);
    EXPECT_EQ(half[2], 0);
    EXPECT_EQ(half[3], 128);
    free(half);
    // Three columns at 0.5 make two: the second covers only the last column.
    const uint8_t three[] = {0, 0, 0, 255, 100, 100, 100, 255, 40, 50, 60, 255, 9, 9, 9, 255};
    // Four source pixels, of which only the first three lie in the rectangle, make two outputs.
    // The first averages the black and the 100 pixel to 50. The second covers only the third pixel
    // (40, 50, 60), and the fourth pixel, value 9, never counts.
    uint8_t* out = AtlasPixels_Downscale(three, 4, 1, 0, 0, 3, 1, 2, 1, 0.5f);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[4], 40);
    EXPECT_EQ(out[5], 50);
    EXPECT_EQ(out[7], 255);
    free(out);
}
