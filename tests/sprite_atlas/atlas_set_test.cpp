// The atlas set: start-up order, packing everything, and refresh after files
// or textures changed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/asset_database.h"
#include "atlas_test_support.h"
#include "sprites/atlas/sprite_atlas.h"

using asset_test::AssetFixture;
using asset_test::Touch;
using atlas_test::PageCapture;
using atlas_test::Pattern;
using atlas_test::WriteAtlas;
using atlas_test::WriteImage;

namespace {

int PagesBuilt(const PageCapture& capture, int32_t atlas) {
    int n = 0;
    for (const atlas_test::PageImage& page : capture.pages)
        if (page.atlas == atlas && page.secondary.empty()) n++;
    return n;
}

int32_t IndexOf(App* app, const char* path) {
    for (int32_t atlas = 1; atlas <= Atlas_RowCount(app); atlas++)
        if (!strcmp(SpriteAtlas_Path(app, atlas), path)) return atlas;
    return 0;
}

}  // namespace

// Start-up opens masters first (a variant only on its first line or inside a
// quoted value counts as a master) and packs only atlases in the build.
TEST(AtlasSet, StartUpOpensMastersFirstAndPacksTheBuild) {
    AssetFixture f("atlas_startup");
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 1));
    WriteAtlas(f, "Assets/a.spriteatlas", "include_in_build 0\ntype variant\nmaster \"Assets/c.spriteatlas\"\n");
    asset_test::WriteFile(f.Full("Assets/b.spriteatlas"), "KST_SPRITE_ATLAS 1 type variant include_in_build 0\n");
    WriteAtlas(f, "Assets/Sub/c.spriteatlas", "include_in_build 0\nobject \"type variant\"\n");
    WriteAtlas(f, "Assets/d.spriteatlas", "object \"Assets/a.png\"\n");
    asset_test::WriteFile(f.Full("Assets/e.spriteatlas.tmp"), "KST_SPRITE_ATLAS 1\n");
    f.Restart();
    ASSERT_EQ(Atlas_RowCount(&f.app), 4);
    EXPECT_STREQ(SpriteAtlas_Path(&f.app, 1), "Assets/Sub/c.spriteatlas");
    EXPECT_STREQ(SpriteAtlas_Path(&f.app, 2), "Assets/b.spriteatlas");
    EXPECT_STREQ(SpriteAtlas_Path(&f.app, 3), "Assets/d.spriteatlas");
    EXPECT_STREQ(SpriteAtlas_Path(&f.app, 4), "Assets/a.spriteatlas");
    EXPECT_EQ(Atlas_Row(&f.app, 3)->packed, 1);
    for (int32_t atlas : {1, 2, 4}) EXPECT_EQ(Atlas_Row(&f.app, atlas)->packed, 0) << atlas;

    // PackAll repacks only what is packed; LoadAll packs every found atlas.
    int32_t epoch = Asset_LoadVersion(&f.app);
    SpriteAtlases_PackAll(&f.app);
    EXPECT_EQ(Asset_LoadVersion(&f.app), epoch + 1);
    SpriteAtlases_LoadAll(&f.app);
    for (int32_t atlas = 1; atlas <= 4; atlas++) EXPECT_EQ(Atlas_Row(&f.app, atlas)->packed, 1) << atlas;
}

// A re-imported texture repacks the atlases using it on the next refresh;
// an unrelated texture repacks nothing.
TEST(AtlasSet, ReimportedTextureRepacksItsAtlas) {
    AssetFixture f("atlas_reimport");
    WriteImage(f, "Assets/a.png", 6, 6, Pattern(6, 6, 1));
    WriteImage(f, "Assets/other.png", 4, 4, Pattern(4, 4, 2));
    WriteAtlas(f, "Assets/x.spriteatlas", "object \"Assets/a.png\"\n");
    PageCapture capture;
    f.Restart();
    int32_t atlas = IndexOf(&f.app, "Assets/x.spriteatlas");
    ASSERT_EQ(PagesBuilt(capture, atlas), 1);
    ASSERT_NE(Texture_Load(&f.app, "Assets/other.png"), 0u);

    Touch(f.Full("Assets/other.png"), 5);
    Asset_Refresh(&f.app);
    EXPECT_EQ(PagesBuilt(capture, atlas), 1);
    Asset_Refresh(&f.app);
    EXPECT_EQ(PagesBuilt(capture, atlas), 1);

    std::vector<uint8_t> changed = Pattern(6, 6, 77);
    WriteImage(f, "Assets/a.png", 6, 6, changed);
    Touch(f.Full("Assets/a.png"), 10);
    Asset_Refresh(&f.app);
    ASSERT_EQ(PagesBuilt(capture, atlas), 2);
    const Sprite* draw = Sprite_GetDraw(&f.app, Sprite_Load(&f.app, "Assets/a.png"));
    EXPECT_EQ(SpriteAtlas_Of(&f.app, Sprite_Load(&f.app, "Assets/a.png")), atlas);
    const atlas_test::PageImage* page = capture.Find(atlas, 0);
    EXPECT_EQ(memcmp(page->At(int(draw->x) + 5, int(draw->y) + 5), &changed[(5 * 6 + 5) * 4], 4), 0);
}

// A secondary texture given in code changes the texture's secondaries, not
// its pixels: the next refresh still repacks, now with the secondary page.
TEST(AtlasSet, NewSecondaryTextureRepacks) {
    AssetFixture f("atlas_secondary");
    WriteImage(f, "Assets/a.png", 4, 4, Pattern(4, 4, 1));
    WriteImage(f, "Assets/a_n.png", 4, 4, Pattern(4, 4, 2));
    WriteAtlas(f, "Assets/x.spriteatlas", "object \"Assets/a.png\"\n");
    f.Restart();
    int32_t atlas = IndexOf(&f.app, "Assets/x.spriteatlas");
    ASSERT_EQ(SpriteAtlas_SecondaryCount(&f.app, atlas), 0);
    uint32_t texture = Texture_Load(&f.app, "Assets/a.png");
    ASSERT_EQ(Texture_SetSecondary(&f.app, texture, "normal", Texture_Load(&f.app, "Assets/a_n.png")), 1);
    SpriteAtlases_Refresh(&f.app);
    ASSERT_EQ(SpriteAtlas_SecondaryCount(&f.app, atlas), 1);
    EXPECT_STREQ(SpriteAtlas_SecondaryName(&f.app, atlas, 0), "normal");
}

// Editing a master's file repacks the master and then its variant, which
// keeps the sprite too large for the master (the master cannot take a sprite
// the variant holds).
TEST(AtlasSet, EditedMasterRepacksItsVariants) {
    AssetFixture f("atlas_master_edit");
    WriteImage(f, "Assets/a.png", 8, 8, Pattern(8, 8, 1));
    WriteImage(f, "Assets/b.png", 40, 40, Pattern(40, 40, 2));
    WriteAtlas(f, "Assets/m.spriteatlas", "max_texture_size 32\nobject \"Assets/a.png\"\nobject \"Assets/b.png\"\n");
    WriteAtlas(f, "Assets/v.spriteatlas", "type variant\nmaster \"Assets/m.spriteatlas\"\nscale 0.5\n");
    f.Restart();
    int32_t master = IndexOf(&f.app, "Assets/m.spriteatlas"), variant = IndexOf(&f.app, "Assets/v.spriteatlas");
    uint32_t a = Sprite_Load(&f.app, "Assets/a.png"), b = Sprite_Load(&f.app, "Assets/b.png");
    ASSERT_EQ(SpriteAtlas_Of(&f.app, a), master);
    ASSERT_EQ(SpriteAtlas_Of(&f.app, b), variant);
    EXPECT_FLOAT_EQ(Sprite_GetDraw(&f.app, b)->width, 20.0f);

    PageCapture capture;
    SpriteAtlases_Refresh(&f.app);
    EXPECT_TRUE(capture.pages.empty());
    WriteAtlas(f, "Assets/m.spriteatlas", "max_texture_size 64\nobject \"Assets/a.png\"\nobject \"Assets/b.png\"\n");
    Touch(f.Full("Assets/m.spriteatlas"), 5);
    SpriteAtlases_Refresh(&f.app);
    ASSERT_EQ(capture.pages.size(), 2u);
    EXPECT_EQ(capture.pages[0].atlas, master);
    EXPECT_EQ(capture.pages[1].atlas, variant);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, a), master);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, b), variant);
    EXPECT_EQ(Atlas_Row(&f.app, variant)->master_time, Atlas_Row(&f.app, master)->file_time);

    // Out of the build and no longer packed, the master lets its sprites go
    // and the variant, following the master's file, takes them.
    WriteAtlas(f, "Assets/m.spriteatlas", "include_in_build 0\nobject \"Assets/a.png\"\n");
    Touch(f.Full("Assets/m.spriteatlas"), 10);
    Atlas_Row(&f.app, master)->packed = 0;
    SpriteAtlases_Refresh(&f.app);
    EXPECT_EQ(SpriteAtlas_GetSprites(&f.app, master, nullptr, 0), 0);
    EXPECT_EQ(SpriteAtlas_Of(&f.app, a), variant);
}
