// Sprite geometry: the sliced and tiled grids, spans, flips, and bad input.
#include <cmath>
#include <limits>

#include "render/sprites/sprite_geometry.h"
#include "render/sprites/sprite_submit.h"
#include "tests/render_view/view_fixture.h"

namespace {

// The parts Render_SpriteDrawParts writes, up to 16. The tests read each rect as x, y, width,
// height from the bottom-left corner. For uvs they read [0] and [2] as the horizontal start and
// end.
struct Parts {
    int32_t count = 0;
    float rects[16][4] = {};
    float uvs[16][4] = {};
};

class SpriteGeometry : public ViewTest {
protected:
    // Draw mode 1 gives the sliced grid and mode 2 the tiled grid. Adaptive stretch is fixed at
    // 0.5. The capacity defaults to the 16 rows Parts holds.
    Parts Draw(uint32_t sprite, int mode, float w, float h, int tile_mode = 0, int capacity = 16) {
        SpriteDrawParams p{};
        p.sprite = sprite;
        p.draw_mode = mode;
        p.size[0] = w;
        p.size[1] = h;
        p.tile_mode = tile_mode;
        p.adaptive_stretch = 0.5f;
        Parts parts;
        // The returned count is the number of parts the sprite needs, even past the capacity; the
        // `few` case below shows this.
        parts.count = Render_SpriteDrawParts(&app, &p, parts.rects, parts.uvs, capacity);
        return parts;
    }
};

// The bordered sprite is 1 x 1 with borders of 0.1. At 3 x 1 the centre is 3 - 0.2 = 2.8 by 1 -
// 0.2 = 0.8, and the corners stay at 0.1.
TEST_F(SpriteGeometry, SlicedSpritesKeepTheirBordersAndStretchTheCentre) {
    uint32_t bordered = MakeSprite(texture_a, 10.0f);
    Parts wide = Draw(bordered, 1, 3.0f, 1.0f);
    ASSERT_EQ(wide.count, 9);
    EXPECT_NEAR(wide.rects[4][2], 2.8f, 1e-5f);  // the centre quad
    EXPECT_NEAR(wide.rects[4][3], 0.8f, 1e-5f);
    for (int corner : {0, 2, 6, 8}) {
        EXPECT_NEAR(wide.rects[corner][2], 0.1f, 1e-5f);
        EXPECT_NEAR(wide.rects[corner][3], 0.1f, 1e-5f);
    }
    EXPECT_NEAR(wide.rects[0][0], -1.5f, 1e-5f);  // bottom-left corner at -size / 2
    EXPECT_NEAR(wide.rects[0][1], -0.5f, 1e-5f);

    // Two borders of 0.1 exceed 0.1, so both are scaled by half. The centre has no size, leaving
    // only the four corners.
    Parts tiny = Draw(bordered, 1, 0.1f, 0.1f);  // borders scaled to 0.05, no centre
    ASSERT_EQ(tiny.count, 4);
    EXPECT_NEAR(tiny.rects[0][2], 0.05f, 1e-6f);

    Parts natural = Draw(bordered, 1, 0.0f, 0.0f);  // natural size 1 x 1
    EXPECT_EQ(natural.count, 9);
    EXPECT_NEAR(natural.rects[4][2], 0.8f, 1e-5f);
    // A zero size on only one axis draws nothing, unlike 0 x 0, which means the natural size.
    EXPECT_EQ(Draw(bordered, 1, 2.0f, 0.0f).count, 0);

    Parts few = Draw(bordered, 1, 3.0f, 1.0f, 0, 4);  // capacity 4 of 9 parts
    EXPECT_EQ(few.count, 9);
    // Only the first four rows are written, so the centre row keeps its zero initialisation.
    EXPECT_EQ(few.rects[4][2], 0.0f);
}

// Unit tiles along 2.5 give two full tiles and a half one. The half tile maps the left half of the
// texture, u from 0 to 0.5.
TEST_F(SpriteGeometry, ContinuousTilesCutTheLastTileAtItsLeadingPart) {
    Parts tiles = Draw(MakeSprite(texture_a), 2, 2.5f, 1.0f);
    ASSERT_EQ(tiles.count, 3);
    const float lengths[3] = {1.0f, 1.0f, 0.5f};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(tiles.rects[i][2], lengths[i], 1e-5f);
    EXPECT_NEAR(tiles.uvs[2][0], 0.0f, 1e-6f);  // left half of the texture
    EXPECT_NEAR(tiles.uvs[2][2], 0.5f, 1e-6f);
    EXPECT_NEAR(tiles.uvs[0][2], 1.0f, 1e-6f);
}

TEST_F(SpriteGeometry, AdaptiveTilesStretchEvenly) {
    SpriteSpan spans[4];
    // A centre 2.4 natural tiles long with stretch 0.5: ceil(1.9) = 2 tiles of 1.2.
    ASSERT_EQ(SpriteAxisSpans(2.4f, 100.0f, 100.0f, 0.0f, 0.0f, 1, 1, 0.5f, spans), 2);
    EXPECT_NEAR(spans[0].length, 1.2f, 1e-5f);
    EXPECT_NEAR(spans[1].start, 1.2f, 1e-5f);
    // Each stretched tile still spans the whole 100-pixel texture.
    EXPECT_EQ(spans[1].tex_end, 100.0f);
}

// A 100-pixel sprite at 100 pixels per unit is 1 unit wide, and its pivot at 0.25 puts the left
// edge at 3 - 0.25. Column c0 holds the x axis in [0] and the translation in [3].
TEST_F(SpriteGeometry, FlipMirrorsAboutThePivot) {
    Sprite s{};
    s.texture = texture_a;
    s.width = s.height = 100.0f;
    s.pivot_x = 0.25f;
    s.pivot_y = 0.0f;
    s.pixels_per_unit = 100.0f;
    uint32_t sprite = Sprite_Create(&app, &s);
    float m[16];
    Translation(m, 3.0f, 0.0f);
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance plain, flipped;
    ASSERT_EQ(BuildSprite(&app, sprite, m, white, 0, 0, &plain, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(BuildSprite(&app, sprite, m, white, 1, 0, &flipped, nullptr, nullptr, nullptr), 1);
    // Plain covers x in [2.75, 3.75]; flipped starts at 3.25 and runs to 2.25.
    EXPECT_NEAR(plain.c0[3], 2.75f, 1e-6f);
    EXPECT_NEAR(plain.c0[0], 1.0f, 1e-6f);
    EXPECT_NEAR(flipped.c0[3], 3.25f, 1e-6f);
    EXPECT_NEAR(flipped.c0[0], -1.0f, 1e-6f);
    // An id with no sprite builds nothing and returns 0.
    EXPECT_EQ(BuildSprite(&app, 999999, m, white, 0, 0, &plain, nullptr, nullptr, nullptr), 0);
}

// NaN and infinite sizes give no parts rather than a huge or undefined count.
TEST_F(SpriteGeometry, BadSizesAndMatricesStayBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    uint32_t sprite = MakeSprite(texture_a, 10.0f);
    EXPECT_EQ(Draw(sprite, 1, nan, 1.0f).count, 0);
    EXPECT_EQ(Draw(sprite, 2, inf, 1.0f).count, 0);
    // An absurd length against a tiny tile: counted, saturating, not walked.
    Sprite tiny{};
    tiny.texture = texture_a;
    tiny.width = tiny.height = 1.0f;
    tiny.pixels_per_unit = 1e5f;
    // One pixel at 1e5 pixels per unit is a tile of 1e-5 units, so a length of 1e30 would need
    // about 1e35 tiles.
    uint32_t speck = Sprite_Create(&app, &tiny);
    Parts huge = Draw(speck, 2, 1e30f, 1e30f);
    EXPECT_EQ(huge.count, INT32_MAX);
    EXPECT_EQ(SpriteAxisSpans(1e30f, 1e5f, 1.0f, 0.0f, 0.0f, 1, 0, 0.0f, nullptr), INT32_MAX);
    EXPECT_EQ(SpriteAxisSpans(1e30f, 1e5f, 1.0f, 0.0f, 0.0f, 1, 1, 0.5f, nullptr), INT32_MAX);
    // A NaN length with 10-pixel borders still counts two spans, while NaN borders give none.
    EXPECT_EQ(SpriteAxisSpans(nan, 100.0f, 100.0f, 10.0f, 10.0f, 1, 0, 0.0f, nullptr), 2);
    EXPECT_EQ(SpriteAxisSpans(1.0f, 100.0f, 100.0f, nan, nan, 1, 0, 0.0f, nullptr), 0);

    float m[16];
    Identity(m);
    m[0] = nan;
    m[13] = inf;
    const float white[4] = {1, 1, 1, 1};
    SpriteInstance quad;
    float center[3], radius;
    // NaN and infinity in the matrix, and a NaN passed when making the sprite, still yield one
    // quad and a sphere.
    EXPECT_EQ(BuildSprite(&app, MakeSprite(texture_a, 0.0f, nan), m, white, 1, 1, &quad, nullptr, center, &radius), 1);
    // Tiled 3 x 3 over the bordered sprite through the same bad matrix still gives a finite 36
    // rows, within the 64 offered.
    SpriteDrawSettings settings = {2, {3.0f, 3.0f}, 0, 0.5f, 0, 0};
    std::vector<SpriteInstance> rows(64);
    EXPECT_EQ(SpriteDrawQuads(Sprite_GetDraw(&app, sprite), 100, 100, &settings, m, white, rows.data(), 64, center,
                              &radius),
              36);
}

// 65504 is the largest finite half. 65536 and 1e10 become infinity, 0x7C00, and NaN becomes
// 0x7E00. 1 + 1/2048 lies halfway between 1 and the next half, so it rounds to even, 0x3C00. 2^-24
// is the smallest subnormal, 0x0001.
TEST(HalfFloat, RoundsToNearestEvenAndSaturates) {
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {{1.0f, 0x3C00}, {-2.0f, 0xC000}, {65504.0f, 0x7BFF}, {65536.0f, 0x7C00},
                          {1e10f, 0x7C00}, {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
                          {1.0f + 1.0f / 2048.0f, 0x3C00}, {5.9604645e-8f, 0x0001}, {0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(HalfFromFloat(c.value), c.half) << c.value;
}

}  // namespace
