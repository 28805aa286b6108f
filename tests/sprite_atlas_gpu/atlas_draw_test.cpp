// Sprites drawn through the camera loop (simple, sliced, tiled and flipped)
// look the same before and after their atlas is packed, while the packed
// frame draws them all from one page in one draw call and their source
// textures have left the GPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/components/render_components.h"
#include "sprites/atlas/sprite_atlas.h"
#include "tests/common/camera_readback.h"
#include "tests/sprite_atlas/atlas_test_support.h"

namespace {

constexpr int kSide = 128;  // the target; the camera sees 8 x 8 units, 16 pixels each
const char kPointMeta[] = "KST_META 1\nfilter point\npixels_per_unit 4\n";

std::string Png(int width, int height, uint8_t seed) {
    return asset_test::EncodePng(width, height, atlas_test::Pattern(width, height, seed));
}

}  // namespace

TEST(AtlasDraw, PackedSpritesDrawTheSamePixelsFromOnePage) {
    TestCameraReadback frame("kst_atlas_draw_");
    // Three textures, four sprites of 8 x 8 pixels, each pixel its own colour
    // and four screen pixels wide: a wrong page rectangle, slice, tile or
    // flip shows.
    frame.Write("Assets/a.png", Png(8, 8, 10));
    frame.Write("Assets/a.png.meta", kPointMeta);
    frame.Write("Assets/b.png", Png(8, 8, 90));
    frame.Write("Assets/b.png.meta", std::string(kPointMeta) + "border 2 2 2 2\n");
    frame.Write("Assets/sheet.png", Png(16, 8, 170));
    frame.Write("Assets/sheet.png.meta", std::string(kPointMeta) +
                                             "sprite_mode multiple\nslice \"left\" 0 0 8 8 0.5 0.5\n"
                                             "slice \"right\" 8 0 8 8 0.5 0.5\n");
    ASSERT_EQ(frame.Start(kSide, kSide), 1);
    App* app = &frame.app;
    frame.AddCamera(0, 0, 4.0f);

    // b sliced wider than itself, the left slice tiled one and a half times,
    // the right slice mirrored.
    struct Shown {
        const char* name;
        float x, y;
        int32_t draw_mode;
        float size[2];
        uint8_t flip_x;
    };
    const Shown shown[4] = {{"Assets/a.png", -2, 2, 0, {0, 0}, 0},
                            {"Assets/b.png", 2, 2, 1, {3.0f, 1.5f}, 0},
                            {"Assets/sheet.png#left", -2, -2, 2, {3.0f, 1.0f}, 0},
                            {"Assets/sheet.png#right", 2, -2, 0, {0, 0}, 1}};
    uint32_t sprites[4];
    for (int i = 0; i < 4; i++) {
        sprites[i] = Sprite_Load(app, shown[i].name);
        ASSERT_NE(sprites[i], 0u) << shown[i].name;
        Entity e = Entity_Create(app);
        Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
        t->position[0] = shown[i].x;
        t->position[1] = shown[i].y;
        SpriteRenderer* r = static_cast<SpriteRenderer*>(Component_Add(app, e, KST_TYPE_SPRITE_RENDERER));
        r->sprite = sprites[i];
        r->draw_mode = shown[i].draw_mode;
        r->size[0] = shown[i].size[0];
        r->size[1] = shown[i].size[1];
        r->flip_x = shown[i].flip_x;
    }
    const uint32_t sources[3] = {Texture_Load(app, "Assets/a.png"), Texture_Load(app, "Assets/b.png"),
                                 Texture_Load(app, "Assets/sheet.png")};

    RenderStats loose{};
    const std::vector<uint8_t> before = frame.Frame("loose", &loose);
    EXPECT_GE(loose.draw_calls, 3u) << "at least one draw per source texture";
    // The first frame shows the images themselves: sprite a's top-left pixel
    // at the top-left of its square, its bottom-right pixel opposite.
    const std::vector<uint8_t> a = atlas_test::Pattern(8, 8, 10);
    for (int corner : {0, 7}) {
        TestRgba got = frame.At(before, 16 + corner * 4 + 2, 16 + corner * 4 + 2);
        const uint8_t* want = &a[size_t(corner * 8 + corner) * 4];
        EXPECT_EQ(got.r, want[0]) << "corner " << corner;
        EXPECT_EQ(got.g, want[1]) << "corner " << corner;
        EXPECT_EQ(got.b, want[2]) << "corner " << corner;
    }

    int32_t atlas = SpriteAtlas_Create(app, "Assets/all.spriteatlas");
    ASSERT_NE(atlas, 0);
    SpriteAtlasSettings settings;
    SpriteAtlas_DefaultSettings(&settings);
    settings.filter = 1;
    settings.padding = 2;
    settings.max_texture_size = 64;
    ASSERT_EQ(SpriteAtlas_SetSettings(app, atlas, &settings), 1);
    const char* objects[] = {"Assets/a.png", "Assets/b.png", "Assets/sheet.png"};
    ASSERT_EQ(SpriteAtlas_SetObjects(app, atlas, objects, 3), 1);
    ASSERT_EQ(SpriteAtlas_Pack(app, atlas), 4);
    ASSERT_EQ(SpriteAtlas_PageCount(app, atlas), 1);
    const uint32_t page = SpriteAtlas_PageTexture(app, atlas, 0);
    for (uint32_t sprite : sprites) EXPECT_EQ(Sprite_GetDraw(app, sprite)->texture, page) << sprite;
    for (uint32_t source : sources) EXPECT_EQ(Texture_IsResident(app, source), 0) << source;

    RenderStats packed{};
    const std::vector<uint8_t> after = frame.Frame("packed", &packed);
    EXPECT_EQ(packed.quad_instances, loose.quad_instances);
    EXPECT_EQ(packed.draw_calls, 1u) << "all four from the one page";
    int differing = 0, worst = 0;
    for (size_t i = 0; i < before.size(); i++) {
        int d = std::abs(int(before[i]) - int(after[i]));
        differing += d > 2;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(differing, 0) << "largest channel difference " << worst;
}
