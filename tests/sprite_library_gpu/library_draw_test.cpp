// A scene whose SpriteLibrary holds a file library and per-entity entries,
// with two child SpriteResolvers, drawn by its own camera through the camera
// loop: every candidate sprite has its own colour, so the pixels tell which
// one each resolver chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprites/library/components/sprite_library_components.h"
#include "tests/common/camera_readback.h"
#include "world/scene/scene_manager.h"

namespace {

constexpr int kSide = 128;  // the scene's camera sees 8 x 8 units, 16 pixels each
const char kHeroGuid[] = "7c1e5a9b3d2f4e6081a2b3c4d5e6f708";
const char kPointMeta[] = "KST_META 1\nfilter point\npixels_per_unit 2\n";

std::string Solid(int width, int height, const std::vector<TestRgba>& halves) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const TestRgba& c = halves[size_t(x * int(halves.size()) / width)];
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b), p[3] = uint8_t(c.a);
        }
    return asset_test::EncodePng(width, height, rgba);
}

const TestRgba kIdle{220, 40, 40, 255}, kRun{40, 200, 60, 255}, kHat{40, 60, 220, 255}, kClear{0, 0, 0, 255};

void ExpectColor(const TestRgba& got, const TestRgba& want, const char* where) {
    EXPECT_NEAR(got.r, want.r, 2) << where;
    EXPECT_NEAR(got.g, want.g, 2) << where;
    EXPECT_NEAR(got.b, want.b, 2) << where;
    EXPECT_NEAR(got.a, want.a, 2) << where;
}

}  // namespace

TEST(LibraryDraw, ResolvedSpritesOfASceneAreDrawn) {
    TestCameraReadback frame("kst_library_draw_");
    // The hero sheet: a red "idle" and a green "run" slice; the hat is blue.
    frame.Write("Assets/Sprites/hero.png", Solid(8, 4, {kIdle, kRun}));
    frame.Write("Assets/Sprites/hero.png.meta", std::string(kPointMeta) + "guid " + kHeroGuid +
                                                    "\nsprite_mode multiple\nslice \"idle\" 0 0 4 4 0.5 0.5\n"
                                                    "slice \"run\" 4 0 4 4 0.5 0.5\n");
    frame.Write("Assets/Sprites/hat.png", Solid(4, 4, {kHat}));
    frame.Write("Assets/Sprites/hat.png.meta", kPointMeta);
    frame.Write("Assets/Libraries/hero.spritelib",
                std::string("KST_SPRITE_LIBRARY 1\ncategory \"body\"\n  label \"idle\" \"guid:") + kHeroGuid +
                    "#idle\"\n  label \"run\" \"guid:" + kHeroGuid + "#run\"\n");
    // Left child resolves (body, idle); right child (body, run), which the
    // hero's own entries turn into the hat.
    frame.Write("Scenes/Sahne.kstscene",
                "KST_SCENE 3\n"
                "object 1 0\nname \"Kahraman\"\n"
                "component SpriteLibrary 1\n"
                "field asset sprite_library \"Assets/Libraries/hero.spritelib\"\n"
                "field entries sprite_library_entries 1 \"body\" \"run\" \"Assets/Sprites/hat.png\"\n"
                "end_component\nend\n"
                "object 2 1\nname \"Govde\"\nposition -2 0 0\n"
                "sprite_renderer 1 \"\" 1 1 1 1 0 0\n"
                "component SpriteResolver 1\nfield sprite_key int " +
                    std::to_string(SpriteLibrary_Key("body", "idle")) +
                    "\nend_component\nend\n"
                    "object 3 1\nname \"Kosu\"\nposition 2 0 0\n"
                    "sprite_renderer 1 \"\" 1 1 1 1 0 0\n"
                    "component SpriteResolver 1\nfield sprite_key int " +
                    std::to_string(SpriteLibrary_Key("body", "run")) +
                    "\nend_component\nend\n"
                    "object 4 0\nname \"Kamera\"\nposition 0 0 -10\n"
                    "camera 1 0 0 0 0 1 1 60 4 0.3 100 0 0 1 1 0\nend\n");
    ASSERT_EQ(frame.Start(kSide, kSide), 1);
    App* app = &frame.app;
    const char* list[] = {"Scenes/Sahne.kstscene"};
    SceneManager_SetBuildScenes(app, list, 1);
    ASSERT_EQ(SceneManager_LoadScene(app, "Sahne", LOAD_SCENE_Single), 1);
    SceneManager_Update(app);
    SpriteResolvers_Update(app);

    // Each 4 x 4 sprite is 2 units square: 32 pixels around x 32 and x 96.
    std::vector<uint8_t> pixels = frame.Frame("entries");
    ExpectColor(frame.At(pixels, 32, 64), kIdle, "left resolver: the file library's idle");
    ExpectColor(frame.At(pixels, 96, 64), kHat, "right resolver: the entity's own entry");
    ExpectColor(frame.At(pixels, 64, 64), kClear, "between the two");
    ExpectColor(frame.At(pixels, 96, 44), kClear, "above the right sprite");

    // Without the entity's entry the right resolver falls back to the file's run.
    Entity hero = 0;
    for (uint32_t i = 0; i < Entity_IndexEnd(app) && !hero; i++) {
        Entity e = Entity_AtIndex(app, i);
        if (e && Component_Get(app, e, KST_TYPE_SPRITE_LIBRARY)) hero = e;
    }
    ASSERT_NE(hero, 0u);
    ASSERT_EQ(SpriteLibrary_RemoveOverride(app, hero, "body", "run"), 1);
    SpriteResolvers_Update(app);
    pixels = frame.Frame("file_library");
    ExpectColor(frame.At(pixels, 32, 64), kIdle, "left resolver unchanged");
    ExpectColor(frame.At(pixels, 96, 64), kRun, "right resolver: the file library's run");
}
