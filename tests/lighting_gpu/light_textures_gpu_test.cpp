// Light textures rendered for prepared light sets and read back through a
// white lit sprite covering the view: ambient clears, cone wedges, the inner
// radius and the texture size at the light render scale.
#include <cstdlib>

#include "render/lighting/lighting_state.h"
#include "render/view/view_state.h"
#include "tests/lighting_gpu/light_texture_fixture.h"

namespace {

// The fixture's lights go straight into prepared set 0, and every test reads the result through a
// full-view lit sprite.
class LightTextures : public LightTextureTest {};

// Colour (1, 0.5, 0) times intensity 2 gives (2, 1, 0). Through a 0.25 tint that becomes (0.5,
// 0.25, 0), or 128, 64 and 0 in bytes. A uniform light is expected to issue no light draw.
TEST_F(LightTextures, UniformLightClearsToItsColourTimesIntensity) {
    Light2D* l = AddLight(LIGHT2D_UNIFORM, 0, 0);
    l->color[1] = 0.5f;
    l->color[2] = 0.0f;
    l->intensity = 2.0f;
    // A quarter-bright sprite brings the light texture's (2, 1, 0) into range.
    auto pixels = RenderAndRead(0.25f);
    EXPECT_EQ(r->lighting.light_draw_count, 0);
    for (float x : {-1.5f, 0.0f, 1.5f}) {
        Rgba c = At(pixels, x, x);
        EXPECT_NEAR(c.r, 128, 3);
        EXPECT_NEAR(c.g, 64, 3);
        EXPECT_NEAR(c.b, 0, 3);
    }
}

// A single point light with the falloff exponent worked out to 1, so brightness falls linearly
// from the light to the edge of its range.
TEST_F(LightTextures, SetWithoutLightReachingIsBlackOutsideThePointLight) {
    Light2D* l = AddLight(LIGHT2D_POINT, 0, 0);
    l->falloff_intensity = 0.5f;  // exponent 2^(4 x 0.5 - 2) = 1
    auto pixels = RenderAndRead();
    EXPECT_EQ(r->lighting.light_draw_count, 1);
    EXPECT_GT(At(pixels, 0.05f, 0.05f).r, 220) << "bright at the light";
    Rgba half = At(pixels, 0.5f, 0.0f);
    // The expected 128 of 255 is half brightness, the linear fall-off's value at x = 0.5.
    EXPECT_NEAR(half.r, 128, 16) << "linear fall-off halfway out";
    EXPECT_EQ(At(pixels, 1.5f, 1.5f).r, 0) << "beyond the range";
}

// The 90-degree outer angle gives a wedge of 45 degrees either side of world -x. With the inner
// angle at 0, the light fades across the whole wedge, so 40 degrees is dimmer than the axis and 50
// degrees is dark.
TEST_F(LightTextures, ConeLightsAWedgeAboutItsLocalY) {
    // Turned by 90 degrees, the light's +y points along world -x.
    Light2D* l = AddLight(LIGHT2D_POINT, 0, 0, 90.0f);
    l->outer_radius = 1.9f;
    l->outer_angle = 90.0f;
    l->inner_angle = 0.0f;
    auto pixels = RenderAndRead();
    float d = 1.0f;
    auto probe = [&](float degrees) {
        // An angle of 0 maps to (-d, 0) on the world -x axis, and larger angles turn the probe
        // point toward +y.
        float a = (180.0f - degrees) * 3.14159265f / 180.0f;
        return At(pixels, d * std::cos(a), d * std::sin(a)).r;
    };
    int axis = probe(0), at40 = probe(40), at50 = probe(50);
    EXPECT_GT(axis, 50);
    EXPECT_GT(at40, 0);
    EXPECT_LT(at40, axis) << "fades toward the border";
    EXPECT_EQ(at50, 0) << "outside the wedge";
    EXPECT_EQ(At(pixels, 1.0f, 0.0f).r, 0) << "behind the light";
}

// With the inner radius equal to the range, the light stays at full brightness out to x = 1 and
// stops there. Through the 0.5 tint, that reads about 128.
TEST_F(LightTextures, InnerRadiusAtTheRangeIsFullBrightThenCut) {
    Light2D* l = AddLight(LIGHT2D_POINT, 0, 0);
    l->outer_radius = 1.0f;
    l->inner_radius = 1.0f;
    auto pixels = RenderAndRead(0.5f);
    for (float x : {0.1f, 0.5f, 0.85f}) EXPECT_NEAR(At(pixels, x, 0.0f).r, 128, 3) << x;
    EXPECT_EQ(At(pixels, 1.2f, 0.0f).r, 0);
}

// The same L outline is drawn with its points in reversed order, and every byte of the two images
// must agree within 2.
TEST_F(LightTextures, FreeformLightDrawsTheSameWhicheverWayItsPointsTurn) {
    // An L of six points, given counter-clockwise and then clockwise, with a falloff band.
    const float outline[6][2] = {{-1, -1}, {1, -1}, {1, 0}, {0, 0}, {0, 1}, {-1, 1}};
    std::vector<uint8_t> images[2];
    for (int turn = 0; turn < 2; turn++) {
        r->lighting.prep.light_count = 0;
        Light2D* l = AddLight(LIGHT2D_FREEFORM, 0, 0);
        l->point_count = 6;
        l->falloff_size = 0.5f;
        for (int i = 0; i < 6; i++)
            for (int k = 0; k < 2; k++) l->points[i][k] = outline[turn == 0 ? i : 5 - i][k];
        images[turn] = RenderAndRead();
    }
    int differing = 0;
    for (size_t i = 0; i < images[0].size(); i++) differing += std::abs(int(images[0][i]) - int(images[1][i])) > 2;
    EXPECT_EQ(differing, 0);
    const std::vector<uint8_t>& px = images[0];
    EXPECT_GT(At(px, -0.5f, 0.5f).r, 250) << "inside the L";
    EXPECT_GT(At(px, 0.5f, -0.5f).r, 250) << "inside the L";
    // The falloff band runs from x = -1 to -1.5, so -1.25 sits halfway across it at about 128. At
    // -1.75 the point is beyond the band.
    for (float y : {-0.9f, 0.0f, 0.9f}) EXPECT_NEAR(At(px, -1.25f, y).r, 128, 20) << "halfway across the band " << y;
    for (float x : {-0.9f, -0.5f, -0.1f}) EXPECT_NEAR(At(px, x, 1.25f).r, 128, 20) << "halfway across the band " << x;
    EXPECT_EQ(At(px, -1.75f, 0.0f).r, 0) << "beyond the band";
    // (-1.1, -1.1) is about 0.14 from the corner (-1, -1), inside the 0.5 band, so it is lit by
    // the rounded fan at that corner.
    EXPECT_GT(At(px, -1.1f, -1.1f).r, 0) << "the fan round a convex corner";
}

// The normal map is tilted toward +x. Quality 0 is expected to ignore it, so the mirrored probes
// read alike. At qualities 1 and 2, the probe left of the light faces it and stays bright, while
// the probe on the right faces away and goes dark.
TEST_F(LightTextures, TiltedNormalMapDarkensTheSideTurnedAwayFromTheLight) {
    uint32_t rgba = 0xffffffffu, tilted = 0xffda80dau;  // normal (0.71, 0, 0.71): turned toward +x
    uint32_t texture = Texture_Create(app_, 1, 1, &rgba, GPU_FILTER_POINT);
    uint32_t normal = Texture_Create(app_, 1, 1, &tilted, GPU_FILTER_POINT);
    ASSERT_EQ(Texture_SetSecondary(app_, texture, "normal", normal), 1);
    for (int quality : {0, 1, 2}) {
        r->lighting.prep.light_count = 0;
        Light2D* l = AddLight(LIGHT2D_POINT, 0, 0);
        l->outer_radius = 1.9f;
        l->normal_map_quality = quality;
        l->normal_map_distance = 0.5f;
        auto pixels = RenderAndRead(1.0f, texture);
        int toward = At(pixels, -0.53f, 0.0f).r, away = At(pixels, 0.53f, 0.0f).r;  // mirrored pixels
        if (quality == 0) {
            EXPECT_NEAR(toward, away, 3) << "no normal mapping";
        } else {
            EXPECT_GT(toward, 100) << quality;
            EXPECT_LT(away, 10) << quality;
        }
    }
}

// The 2 × 1 sprite light covers x from -1 to 1 and y from -0.5 to 0.5. Its right texel is green at
// half alpha, so it reads about 128. A sprite light with sprite 0 is then expected to issue no
// draw.
TEST_F(LightTextures, SpriteLightDrawsItsTexelsTimesItsAlpha) {
    const uint32_t texels[2] = {0xff0000ffu, 0x8000ff00u};  // opaque red, half-transparent green
    Sprite sprite{};
    sprite.texture = Texture_Create(app_, 2, 1, texels, GPU_FILTER_POINT);
    sprite.width = 2;
    sprite.height = 1;
    sprite.pivot_x = sprite.pivot_y = 0.5f;
    sprite.pixels_per_unit = 1;
    Light2D* l = AddLight(LIGHT2D_SPRITE, 0, 0);
    l->sprite = Sprite_Create(app_, &sprite);
    auto pixels = RenderAndRead();
    EXPECT_EQ(r->lighting.light_draw_count, 1);
    Rgba left = At(pixels, -0.5f, 0.0f), right = At(pixels, 0.5f, 0.0f), outside = At(pixels, 0.0f, 1.0f);
    EXPECT_NEAR(left.r, 255, 3);
    EXPECT_NEAR(left.g, 0, 3);
    EXPECT_NEAR(right.r, 0, 3);
    EXPECT_NEAR(right.g, 128, 4);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
    r->lighting.prep.light_count = 0;
    AddLight(LIGHT2D_SPRITE, 0, 0)->sprite = 0;  // no sprite: nothing to draw
    RenderAndRead();
    EXPECT_EQ(r->lighting.light_draw_count, 0);
}

// The fake GI texture holds (0.25, 0.5, 0). With a global light and gi_ready set, ambient (1, 1,
// 0) plus the GI gives (1.25, 1.5, 0), and through the 0.25 tint that reads 80 and 96. Without
// either condition it reads (0.25, 0.25), or 64.
TEST_F(LightTextures, ReadyGlobalIlluminationAddsToSetsWithAGlobalLight) {
    // A GI result of (0.25, 0.5, 0) in place of the GI passes' final texture.
    GPUTexture* final_gi = GPU_CreateRenderTextureFormat(device_, 8, 8, GPU_RENDER_FORMAT_RGBA16F);
    ASSERT_NE(final_gi, nullptr);
    GPURenderTarget gi_target = GPU_RenderTextureTarget(final_gi);
    GPU_BeginPass(device_, &gi_target);
    const float glow[4] = {0.25f, 0.5f, 0.0f, 1.0f};
    GPU_Clear(device_, glow, 0);
    GPU_EndPass(device_);
    LightingState& l = r->lighting;
    l.gi_current.textures[GI_TEX_FINAL] = final_gi;
    const float identity[4] = {1, 1, 0, 0};
    memcpy(l.gi_transform, identity, sizeof identity);
    struct Case {
        int global, ready, want_r, want_g;
    };
    for (const Case& c : {Case{1, 1, 80, 96}, Case{1, 0, 64, 64}, Case{0, 1, 64, 64}}) {
        l.prep.light_count = 0;
        AddLight(LIGHT2D_UNIFORM, 0, 0)->color[2] = 0.0f;  // ambient (1, 1, 0), read through a quarter-bright sprite
        if (c.global) AddLight(LIGHT2D_GLOBAL, 0, 0);
        l.gi_ready = uint8_t(c.ready);
        Rgba got = At(RenderAndRead(0.25f), 0.5f, -0.5f);
        EXPECT_NEAR(got.r, c.want_r, 3) << c.global << c.ready;
        EXPECT_NEAR(got.g, c.want_g, 3) << c.global << c.ready;
    }
    // gi_ready and the texture pointer are reset before the texture is destroyed, so later tests
    // do not reach a freed texture.
    l.gi_ready = 0;
    l.gi_current.textures[GI_TEX_FINAL] = nullptr;
    GPU_DestroyTexture(final_gi);
}

TEST_F(LightTextures, TexturesFollowTheLightRenderScale) {
    struct Case {
        float scale;
        int view_w, view_h, want_w, want_h;
    };
    // The cases fit rounding up with a minimum of 1: 100 × 0.05 = 5, 30 × 0.05 = 1.5 becomes 2,
    // and 1 × 0.05 becomes 1. The 64-pixel view at 0.05 gives 3.2, which becomes 4.
    for (const Case& c : {Case{0.05f, 100, 30, 5, 2}, Case{0.5f, 64, 64, 32, 32}, Case{0.05f, 1, 1, 1, 1}}) {
        EXPECT_EQ(LightTextureSize(float(c.view_w), c.scale), c.want_w);
        EXPECT_EQ(LightTextureSize(float(c.view_h), c.scale), c.want_h);
    }
    AddLight(LIGHT2D_UNIFORM, 0, 0);
    r->light_render_scale = 0.05f;
    RenderAndRead();
    int w = 0, h = 0;
    ASSERT_EQ(GPU_TextureSize(r->lighting.light_textures[1], &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
}

// A range of 0 or NaN draws nothing. NaN intensity or out-of-range angles still draw one light. In
// every case, the point (1.5, 1.5) outside the range stays black.
TEST_F(LightTextures, ExtremeValuesDrawNothingOrClampWithoutNaN) {
    struct Case {
        float range, intensity, outer, inner;
        int drawn;
    };
    for (const Case& c : {Case{0.0f, 1.0f, 360.0f, 360.0f, 0}, Case{NAN, 1.0f, 360.0f, 0.0f, 0},
                          Case{1.0f, NAN, 720.0f, -5.0f, 1}, Case{-1.0f, -3.0f, NAN, NAN, 1}}) {
        r->lighting.prep.light_count = 0;
        Light2D* l = AddLight(LIGHT2D_POINT, 0, 0);
        l->outer_radius = c.range;
        l->intensity = c.intensity;
        l->outer_angle = c.outer;
        l->inner_angle = c.inner;
        auto pixels = RenderAndRead();
        EXPECT_EQ(r->lighting.light_draw_count, c.drawn) << c.range;
        EXPECT_EQ(At(pixels, 1.5f, 1.5f).r, 0);
    }
}

}  // namespace

namespace {

// The rows and draws a view builds are kept from view to view; when one cannot
// grow, the light being built is dropped and the next one still draws.
TEST_F(LightTextures, FailedGrowthDropsOnlyTheLightBeingBuilt) {
    // Each case frees one of the view's built arrays and zeroes its capacity, so the next render
    // has to grow that array again.
    struct Case {
        const char* array;
        void (*forget)(LightViewArrays*);
    } cases[] = {
        {"instance rows",
         [](LightViewArrays* b) {
             free(b->rows);
             b->rows = nullptr;
             b->row_capacity = 0;
         }},
        {"draws",
         [](LightViewArrays* b) {
             free(b->draws);
             b->draws = nullptr;
             b->draw_capacity = 0;
         }},
    };
    // The two lights of range 0.5 at x = -1 and x = 1 do not overlap, so each probe sees only one
    // of them.
    AddLight(LIGHT2D_POINT, -1.0f, 0.0f)->outer_radius = 0.5f;
    AddLight(LIGHT2D_POINT, 1.0f, 0.0f)->outer_radius = 0.5f;
    RenderAndRead();  // every array of the view grown once
    EXPECT_EQ(r->lighting.light_draw_count, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        c.forget(&r->lighting.built);
        // View_FailGrowth(0) is set for this one render, and View_FailGrowth(-1) clears it again
        // before the checks.
        View_FailGrowth(0);
        auto pixels = RenderAndRead();
        View_FailGrowth(-1);
        EXPECT_EQ(r->lighting.light_draw_count, 1);
        EXPECT_EQ(At(pixels, -1.0f, 0.0f).r, 0) << "the first light is dropped";
        EXPECT_GT(At(pixels, 1.0f, 0.0f).r, 200) << "the second still draws";
    }
}

}  // namespace
