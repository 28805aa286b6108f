/*
 * Tests the asset database against files and pixels made by asset_test_support. The built-in shape
 * textures are compared pixel by pixel with formulas recomputed in Coverage. Other tests cover how
 * ids are given to built-ins, file paths and runtime textures, and what a failed import still
 * hands back. The rest cover reloads after an image and its .meta change, named sprite slices,
 * secondary textures and the PNG decoding helpers. Each test that touches files owns an
 * AssetFixture, so its folder and database are separate from every other test's.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "asset_test_support.h"
#include "assets/asset_database.h"
#include "assets/asset_database_record.h"

using namespace asset_test;

namespace {

// The built-in shapes, straight from their definitions: coverage per pixel
// centre, alpha 0 below 0, else min(coverage, 1) * 255 + 0.5 truncated.
double Coverage(const std::string& name, double cx, double cy) {
    // A rounded box centred at (16, 16) with half-extent 10 and corner radius 6. For the pixel
    // centre (0.5, 16.5): qx = 5.5 and qy = -9.5, so d = 5.5 + 0 - 6 = -0.5 and coverage is 1,
    // alpha 255.
    if (name == "UISprite") {
        double qx = std::fabs(cx - 16) - 10, qy = std::fabs(cy - 16) - 10;
        double d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 6;
        return 0.5 - d;
    }
    // A disc of radius 15.5 around (16, 16); coverage falls off linearly across one pixel at the
    // rim.
    if (name == "Knob") return 15.5 - std::hypot(cx - 16, cy - 16);
    if (name == "Checkmark") {
        // The point's distance to a line segment: it is projected onto the segment, t is clamped
        // to [0, 1], and the distance to that nearest point is returned.
        auto segment = [&](double ax, double ay, double bx, double by) {
            double vx = bx - ax, vy = by - ay;
            double t = std::clamp(((cx - ax) * vx + (cy - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            return std::hypot(cx - ax - t * vx, cy - ay - t * vy);
        };
        // The checkmark is two joined strokes, each with a half-width of 3 pixels.
        return 3 - std::min(segment(7, 16, 13, 23), segment(13, 23, 25, 9));
    }
    // The remaining shape, DropdownArrow, is the intersection of three half-planes: a flat edge at
    // y = 11 and two slanted edges. Their normals (10, 8) and (-10, 8) have length sqrt(10² + 8²)
    // = sqrt(164), so dividing by s turns each value into a distance in pixels.
    double s = std::sqrt(164.0);
    double d = std::max({11 - cy, (10 * (cx - 24) + 8 * (cy - 11)) / s, (-10 * (cx - 16) + 8 * (cy - 21)) / s});
    return 0.5 - d;
}

}  // namespace

TEST(AssetDatabase, BuiltinsArePixelExact) {
    uint8_t pixels[64 * 64 * 4];
    for (std::string name : {"UISprite", "Knob", "Checkmark", "DropdownArrow"}) {
        // The return value is the shape's side length. All four shapes are 32x32 RGBA, which fits
        // the 64x64 buffer.
        ASSERT_EQ(AssetDb_BuiltinPixels(("builtin:" + name).c_str(), pixels, sizeof pixels), 32);
        for (int row = 0; row < 32; row++) {
            for (int column = 0; column < 32; column++) {
                double c = Coverage(name, column + 0.5, row + 0.5);
                // Rounds to nearest: coverage 0.991 gives 0.991 * 255 + 0.5 = 253.2, which
                // truncates to 253.
                int alpha = c < 0 ? 0 : int(std::min(c, 1.0) * 255 + 0.5);
                const uint8_t* p = pixels + (row * 32 + column) * 4;
                ASSERT_EQ(p[3], alpha) << name << " " << column << "," << row;
                // All three colour channels must be 255, so a shape differs from a plain square
                // only in alpha.
                ASSERT_EQ(p[0] & p[1] & p[2], 255);
            }
        }
    }
    // A few values worked out by hand.
    AssetDb_BuiltinPixels("builtin:Knob", pixels, sizeof pixels);
    EXPECT_EQ(pixels[(16 * 32 + 0) * 4 + 3], 0);    // distance 15.508
    EXPECT_EQ(pixels[(16 * 32 + 1) * 4 + 3], 253);  // distance 14.509: 0.991 * 255
    AssetDb_BuiltinPixels("builtin:UISprite", pixels, sizeof pixels);
    EXPECT_EQ(pixels[(0 * 32 + 0) * 4 + 3], 0);
    EXPECT_EQ(pixels[(16 * 32 + 0) * 4 + 3], 255);  // the flat side reaches the edge: d = -0.5
    EXPECT_EQ(pixels[(16 * 32 + 16) * 4 + 3], 255);

    // Particle is 64x64. Its alpha is smoothstep (3 - 2t)t² of t = 1 - d, where d is the distance
    // from the centre in [-1, 1] coordinates; at the corners d > 1, so alpha is 0.
    ASSERT_EQ(AssetDb_BuiltinPixels("builtin:Particle", pixels, sizeof pixels), 64);
    for (int row = 0; row < 64; row++) {
        for (int column = 0; column < 64; column++) {
            double u = ((column + 0.5) / 64) * 2 - 1, v = ((row + 0.5) / 64) * 2 - 1, d = std::hypot(u, v);
            double t = 1 - d;
            int alpha = d >= 1 ? 0 : int((3 - 2 * t) * t * t * 255 + 0.5);
            ASSERT_EQ(pixels[(row * 64 + column) * 4 + 3], alpha) << column << "," << row;
        }
    }
    EXPECT_EQ(pixels[(0 * 64 + 0) * 4 + 3], 0);
    // An unknown built-in name yields 0 and no pixels.
    EXPECT_EQ(AssetDb_BuiltinPixels("builtin:Nothing", pixels, sizeof pixels), 0);
}

TEST(AssetDatabase, BuiltinIdsNamesAndSprites) {
    AssetFixture f("builtins");
    const char* names[] = {"builtin:UISprite", "builtin:Knob", "builtin:Checkmark", "builtin:DropdownArrow",
                           "builtin:Particle"};
    for (int i = 0; i < 5; i++) {
        // Built-in textures take ids 2 to 6 in this order, and their sprites take the same ids; id
        // 1 is held by the square.
        EXPECT_EQ(Texture_Load(&f.app, names[i]), uint32_t(i + 2)) << names[i];
        EXPECT_EQ(Sprite_Load(&f.app, names[i]), uint32_t(i + 2)) << names[i];
        EXPECT_STREQ(Texture_Path(&f.app, uint32_t(i + 2)), names[i]);
    }
    // The square sprite covers texture 1 as one unit at 1 pixel per unit.
    EXPECT_EQ(Sprite_Square(&f.app), 1u);
    const Sprite* square = Sprite_Get(&f.app, 1);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->texture, 1u);
    EXPECT_EQ(square->width, 1.0f);
    EXPECT_EQ(square->pixels_per_unit, 1.0f);
    const Sprite* ui = Sprite_Get(&f.app, 2);
    EXPECT_EQ(ui->border[0], 10.0f);
    EXPECT_EQ(ui->pixels_per_unit, 100.0f);
    const Sprite* particle = Sprite_Get(&f.app, 6);
    // The particle sprite uses 64 pixels per unit on a 64-pixel texture, so it spans exactly one
    // unit.
    EXPECT_EQ(particle->width, 64.0f);
    EXPECT_EQ(particle->pixels_per_unit, 64.0f);
    int w = 0, h = 0;
    EXPECT_EQ(Texture_Size(&f.app, 6, &w, &h), 1);
    EXPECT_EQ(w, 64);
    // Without a device there are no GPU textures at all.
    EXPECT_EQ(Texture_GPU(&f.app, 1), nullptr);
    EXPECT_EQ(Texture_GPU(&f.app, 0), nullptr);
    EXPECT_EQ(Texture_IsResident(&f.app, 2), 0);
}

// Forward and backslash spellings of one path share an id. The image is imported once, so the load
// version rises by exactly 1.
TEST(AssetDatabase, PathsMapToOneIdAndImportOnce) {
    AssetFixture f("paths");
    WriteFile(f.Full("Assets/Sub/p.png"), SolidPng(3, 2, 10, 20, 30, 255));
    int32_t before = Asset_LoadVersion(&f.app);
    uint32_t a = Texture_Load(&f.app, "Assets/Sub/p.png");
    uint32_t b = Texture_Load(&f.app, "Assets\\Sub\\p.png");
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(Asset_LoadVersion(&f.app), before + 1);
    int w = 0, h = 0;
    EXPECT_EQ(Texture_Size(&f.app, a, &w, &h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // A 260-character path is refused while 259 is accepted. The 259-character path names no file
    // and still gets an id.
    EXPECT_EQ(Texture_Load(&f.app, std::string(260, 'a').c_str()), 0u);
    EXPECT_NE(Texture_Load(&f.app, std::string(259, 'a').c_str()), 0u);
    EXPECT_EQ(Texture_Load(&f.app, ""), 0u);
    EXPECT_EQ(Texture_Load(nullptr, "Assets/Sub/p.png"), 0u);
    // Many textures: the index keeps growing and finds every one again.
    std::vector<uint32_t> ids;
    // 300 missing files each get an id, and every one is found again by its path after the index
    // has grown.
    for (int i = 0; i < 300; i++) ids.push_back(Texture_Load(&f.app, ("Assets/none" + std::to_string(i)).c_str()));
    for (int i = 0; i < 300; i++) EXPECT_EQ(Texture_Load(&f.app, ("Assets/none" + std::to_string(i)).c_str()), ids[i]);
}

// A file that cannot be decoded still gets a non-zero id, but Texture_Size reports 0, its sprite
// falls back to 1x1 at 1 pixel per unit, and its GPU handle matches texture 1's.
TEST(AssetDatabase, BadImagesLeaveATextureThatIsNotLoaded) {
    AssetFixture f("bad");
    std::string good = SolidPng(4, 4, 1, 2, 3, 255);
    // An image 16385 pixels wide is refused.
    WriteFile(f.Full("Assets/wide.png"), SolidPng(16385, 1, 0, 0, 0, 255));
    WriteFile(f.Full("Assets/truncated.png"), good.substr(0, good.size() / 2));
    std::string corrupt = good;
    corrupt[20] ^= 0x55;  // inside IHDR: the checksum no longer matches / size is absurd
    WriteFile(f.Full("Assets/corrupt.png"), corrupt);
    WriteFile(f.Full("Assets/empty.png"), "");
    std::string absurd = good;
    absurd[16] = 0x7f;  // width 0x7f000004
    WriteFile(f.Full("Assets/absurd.png"), absurd);
    for (const char* path : {"Assets/wide.png", "Assets/truncated.png", "Assets/corrupt.png", "Assets/empty.png",
                             "Assets/missing.png", "Assets/absurd.png"}) {
        uint32_t id = Texture_Load(&f.app, path);
        ASSERT_NE(id, 0u) << path;
        EXPECT_EQ(Texture_Size(&f.app, id, nullptr, nullptr), 0) << path;
        uint32_t sprite = Sprite_Load(&f.app, path);
        const Sprite* s = Sprite_Get(&f.app, sprite);
        ASSERT_NE(s, nullptr) << path;
        EXPECT_EQ(s->width, 1.0f) << path;
        EXPECT_EQ(s->pixels_per_unit, 1.0f) << path;
        EXPECT_EQ(Texture_GPU(&f.app, id), Texture_GPU(&f.app, 1));
    }
}

// The meta lists slices as a name, x, y, width, height and pivot x and y. Both files are later
// moved 5 s forward so Asset_Refresh sees them as changed.
TEST(AssetDatabase, ReloadFollowsSizeAndSlices) {
    AssetFixture f("reload");
    WriteFile(f.Full("Assets/r.png"), SolidPng(8, 8, 0, 0, 0, 255));
    WriteFile(f.Full("Assets/r.png.meta"),
              "KST_META 1\nsprite_mode multiple\nslice \"a\" 0 0 4 4 0.5 0.5\nslice \"b\" 4 0 4 4 0.5 0.5\n");
    uint32_t whole = Sprite_Load(&f.app, "Assets/r.png");
    uint32_t a = Sprite_Load(&f.app, "Assets/r.png#a");
    uint32_t b = Sprite_Load(&f.app, "Assets/r.png#b");
    uint32_t texture = Texture_Load(&f.app, "Assets/r.png");
    int32_t revision = Texture_Revision(&f.app, texture);
    EXPECT_EQ(Sprite_Get(&f.app, whole)->width, 8.0f);

    WriteFile(f.Full("Assets/r.png"), SolidPng(12, 6, 0, 0, 0, 255));
    WriteFile(f.Full("Assets/r.png.meta"), "KST_META 1\nsprite_mode multiple\nslice \"a\" 1 1 2 2 0 0\n");
    Touch(f.Full("Assets/r.png"), 5);
    Touch(f.Full("Assets/r.png.meta"), 5);
    Asset_Refresh(&f.app);
    // One refresh bumps the revision once. The whole-image sprite takes the new 12x6 size, and
    // slice a keeps its id with the new rectangle.
    EXPECT_EQ(Texture_Revision(&f.app, texture), revision + 1);
    EXPECT_EQ(Sprite_Get(&f.app, whole)->width, 12.0f);
    EXPECT_EQ(Sprite_Get(&f.app, whole)->height, 6.0f);
    EXPECT_EQ(Sprite_Load(&f.app, "Assets/r.png#a"), a);
    EXPECT_EQ(Sprite_Get(&f.app, a)->x, 1.0f);
    EXPECT_EQ(Sprite_Load(&f.app, "Assets/r.png#b"), b);
    // Slice b is gone from the new meta; its sprite keeps its id but becomes empty.
    EXPECT_EQ(Sprite_Get(&f.app, b)->width, 0.0f);
    // Nothing changed: no reimport.
    Asset_Refresh(&f.app);
    EXPECT_EQ(Texture_Revision(&f.app, texture), revision + 1);
}

// A slice name that the meta does not define still gives a stable, non-zero sprite id with zero
// size, and its path is kept verbatim.
TEST(AssetDatabase, NamedSpriteWithoutSliceIsEmptyAndStable) {
    AssetFixture f("named");
    WriteFile(f.Full("Assets/n.png"), SolidPng(4, 4, 0, 0, 0, 255));
    uint32_t s = Sprite_Load(&f.app, "Assets/n.png#ghost");
    ASSERT_NE(s, 0u);
    EXPECT_EQ(Sprite_Get(&f.app, s)->width, 0.0f);
    EXPECT_EQ(Sprite_Load(&f.app, "Assets/n.png#ghost"), s);
    EXPECT_STREQ(Sprite_Path(&f.app, s), "Assets/n.png#ghost");
    // A name longer than a slice name holds names no sprite.
    std::string too_long("Assets/n.png#");
    too_long.append(64, 'g');
    // A 64-character slice name is refused, while 63 characters are accepted.
    EXPECT_EQ(Sprite_Load(&f.app, too_long.c_str()), 0u);
    too_long.pop_back();
    EXPECT_NE(Sprite_Load(&f.app, too_long.c_str()), 0u);
}

TEST(AssetDatabase, RuntimeTexturesAndSecondaries) {
    AssetFixture f("runtime");
    std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    // A texture created from pixels has no path. Zero width or null pixels give id 0.
    uint32_t t = Texture_Create(&f.app, 4, 4, pixels.data(), 1);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(Texture_Path(&f.app, t), nullptr);
    EXPECT_EQ(Texture_Create(&f.app, 0, 4, pixels.data(), 0), 0u);
    EXPECT_EQ(Texture_Create(&f.app, 4, 4, nullptr, 0), 0u);
    int32_t revision = Texture_Revision(&f.app, t);
    EXPECT_EQ(Texture_SetPixels(&f.app, t, 4, 4, pixels.data()), 1);
    EXPECT_EQ(Texture_Revision(&f.app, t), revision + 1);
    // SetPixels may change the shape: 2x8 reuses the same 16 pixels and leaves the height at 8.
    EXPECT_EQ(Texture_SetPixels(&f.app, t, 2, 8, pixels.data()), 1);
    int w = 0, h = 0;
    Texture_Size(&f.app, t, &w, &h);
    EXPECT_EQ(h, 8);
    WriteFile(f.Full("Assets/file.png"), SolidPng(2, 2, 0, 0, 0, 255));
    uint32_t file = Texture_Load(&f.app, "Assets/file.png");
    // Only runtime textures take new pixels. A file texture, the square and built-in textures (ids
    // 1 and 2), id 0 and an unknown id are all refused.
    for (uint32_t refused : {file, 1u, 2u, 0u, 9999u})
        EXPECT_EQ(Texture_SetPixels(&f.app, refused, 4, 4, pixels.data()), 0) << refused;

    // Eight secondaries fit; a ninth new name is refused, while changing an existing one is still
    // allowed.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(Texture_SetSecondary(&f.app, t, ("_S" + std::to_string(i)).c_str(), 2), 1);
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, "_S8", 2), 0);
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, "_S3", 4), 1);
    EXPECT_EQ(Texture_GetSecondary(&f.app, t, "_S3"), 4u);
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, "_S1", 0), 1);
    AssetDatabase* db = f.app.assets;
    EXPECT_STREQ(db->textures[t].secondary[1].name, "_S7");  // the last moved into its place
    EXPECT_EQ(Texture_GetSecondary(&f.app, t, "_S1"), 0u);
    // Removing a name that is not there reports success. A 32-character name and the unknown
    // texture 99999 are refused.
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, "_absent", 0), 1);
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, std::string(32, 'n').c_str(), 2), 0);
    EXPECT_EQ(Texture_SetSecondary(&f.app, t, "_big", 99999), 0);

    // A pixels_per_unit of 0 reads back as 100, and a sprite on an unknown texture is refused.
    Sprite sprite = {t, 0, 0, 2, 2, 0.5f, 0.5f, 0, {0, 0, 0, 0}};
    uint32_t sid = Sprite_Create(&f.app, &sprite);
    EXPECT_EQ(Sprite_Get(&f.app, sid)->pixels_per_unit, 100.0f);
    sprite.texture = 99999;
    EXPECT_EQ(Sprite_Create(&f.app, &sprite), 0u);
    float rect[4] = {10, 20, 2, 2};
    // A draw binding overrides what Sprite_GetDraw returns, here x 10 and 50 pixels per unit,
    // while Sprite_Get keeps the sprite's own values. After unbinding, both return the same
    // pointer.
    EXPECT_EQ(Asset_BindSpriteDraw(db, sid, 7, 2, rect, 0.5f), 1);
    EXPECT_EQ(Sprite_GetDraw(&f.app, sid)->x, 10.0f);
    EXPECT_EQ(Sprite_GetDraw(&f.app, sid)->pixels_per_unit, 50.0f);
    EXPECT_EQ(Sprite_Get(&f.app, sid)->x, 0.0f);
    Asset_UnbindSpriteDraw(db, sid);
    EXPECT_EQ(Sprite_GetDraw(&f.app, sid), Sprite_Get(&f.app, sid));
    EXPECT_EQ(Sprite_Get(&f.app, 0), nullptr);
    EXPECT_EQ(Sprite_Get(&f.app, 99999), nullptr);
}

TEST(AssetDatabase, MetaSecondaryTexturesLoadThroughReferences) {
    AssetFixture f("secondary");
    WriteFile(f.Full("Assets/n.png"), SolidPng(2, 2, 128, 128, 255, 255));
    WriteFile(f.Full("Assets/n.png.meta"), "KST_META 1\nguid aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n");
    WriteFile(f.Full("Assets/c.png"), SolidPng(2, 2, 255, 0, 0, 255));
    // A secondary can name its texture by guid: (matched against another file's meta guid) or by
    // plain path, including the texture itself. A guid that no file declares resolves to 0.
    WriteFile(f.Full("Assets/c.png.meta"),
              "KST_META 1\nsecondary_texture \"normal\" guid:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
              "secondary_texture \"_Self\" Assets/c.png\nsecondary_texture \"_Gone\" guid:bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n");
    // Restart rescans the folder so the .meta files written above are read.
    f.Restart();
    uint32_t c = Texture_Load(&f.app, "Assets/c.png");
    EXPECT_EQ(Texture_GetSecondary(&f.app, c, "normal"), Texture_Load(&f.app, "Assets/n.png"));
    EXPECT_EQ(Texture_GetSecondary(&f.app, c, "_Self"), c);
    EXPECT_EQ(Texture_GetSecondary(&f.app, c, "_Gone"), 0u);
}

TEST(AssetDatabase, ImageDecodingHelpers) {
    AssetFixture f("decode");
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string png = EncodePng(2, 1, rgba);
    int w = 0, h = 0;
    uint8_t* pixels = Asset_DecodeRGBA(png.data(), int64_t(png.size()), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), rgba);
    Asset_FreePixels(pixels);
    // A zero-length input returns null and sets the width to 0.
    EXPECT_EQ(Asset_DecodeRGBA(png.data(), 0, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    WriteFile(f.Full("img.png"), png);
    // Buffers from Image_LoadFile are released with Image_Free, and those from Asset_DecodeRGBA
    // with Asset_FreePixels.
    pixels = Image_LoadFile(f.Full("img.png").c_str(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    Image_Free(pixels);
    EXPECT_EQ(Image_LoadFile(f.Full("nothing.png").c_str(), &w, &h), nullptr);
}
