// Shadows of view casters in the light textures, read back through a white
// lit sprite (the wall) covering the view: a square caster left of the view's
// centre, lit by a point light further left.
#include "tests/lighting_gpu/light_texture_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class Shadows : public LightTextureTest {
protected:
    // A shadow-casting point light of range 4 at (-1.5, 0): linear falloff,
    // full shadow intensity, the given softness.
    Light2D* ShadowLight(float softness, float height = 0.0f) {
        Light2D* l = AddLight(LIGHT2D_POINT, -1.5f, 0.0f);
        l->outer_radius = 4.0f;
        l->shadows_enabled = 1;
        l->shadow_intensity = 1.0f;
        l->shadow_softness = softness;
        l->shadow_softness_falloff = 0.5f;
        l->shadow_height = height;
        LightPrepState& p = r->lighting.prep;
        p.lights[p.light_count - 1].radius = 4.0f;
        return l;
    }
    // The light left at (x, y) by a range-4 light at (-1.5, 0), as read back.
    static int Unshadowed(float x, float y) {
        float d = std::hypot(x + 1.5f, y);
        return int(std::lround(255.0f * std::fmax(0.0f, 1.0f - d / 4.0f)));
    }
    // The point `distance` from the light at `degrees` above the +x axis.
    static Rgba AtAngle(const std::vector<uint8_t>& pixels, float degrees, float distance = 2.5f) {
        float a = degrees * kPi / 180.0f;
        return At(pixels, -1.5f + distance * std::cos(a), distance * std::sin(a));
    }
    LightPrepState& Prep() { return r->lighting.prep; }
};

TEST_F(Shadows, SquareDarkensTheWallBehindItAndItselfOnlyWithOptionTwo) {
    struct Case {
        int32_t option;
        bool square_lit;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        Prep().light_count = Prep().caster_count = Prep().piece_count = 0;
        ShadowLight(0.0f);
        Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f, c.option);
        auto pixels = RenderAndRead();
        EXPECT_LT(At(pixels, 0.5f, 0.0f).r, 4) << "the wall behind the square, option " << c.option;
        EXPECT_LT(At(pixels, 1.5f, 0.1f).r, 4) << "further behind, option " << c.option;
        EXPECT_NEAR(At(pixels, 0.5f, 1.2f).r, Unshadowed(0.5f, 1.2f), 12) << "beside the shadow";
        EXPECT_NEAR(At(pixels, -1.0f, 0.0f).r, Unshadowed(-1.0f, 0.0f), 12) << "between light and square";
        if (c.square_lit) EXPECT_NEAR(At(pixels, -0.55f, 0.0f).r, Unshadowed(-0.55f, 0.0f), 12);
        else EXPECT_LT(At(pixels, -0.55f, 0.0f).r, 4) << "the square in its own shadow";
    }
}

TEST_F(Shadows, SoftnessZeroGivesAHardStepAndOneAThirtyDegreePenumbra) {
    // The square's top corner (-0.75, 0.25) bounds the shadow at atan(1/3) = 18.4 degrees.
    const float border = std::atan(1.0f / 3.0f) * 180.0f / kPi;
    const int full = Unshadowed(-1.5f + 2.5f, 0.0f);  // 96 at 2.5 from the light
    {
        ShadowLight(0.0f);
        Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f);
        auto pixels = RenderAndRead();
        EXPECT_LT(AtAngle(pixels, border - 4.0f).r, 4) << "just inside the hard edge";
        EXPECT_NEAR(AtAngle(pixels, border + 4.0f).r, full, 8) << "just outside the hard edge";
    }
    Prep().light_count = Prep().caster_count = Prep().piece_count = 0;
    ShadowLight(1.0f);
    Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f);
    auto pixels = RenderAndRead();
    // A linear ramp over 30 degrees centred on the hard edge: 0.5 + offset / 30 lit.
    for (float offset : {-10.0f, -4.0f, 4.0f, 10.0f}) {
        float lit = 0.5f + offset / 30.0f;
        EXPECT_NEAR(AtAngle(pixels, border + offset).r, full * lit, 12) << offset;
    }
    EXPECT_LT(AtAngle(pixels, border - 17.0f).r, 6) << "inside the penumbra's far side";
    EXPECT_NEAR(AtAngle(pixels, border + 17.0f).r, full, 8) << "outside the penumbra";
}

TEST_F(Shadows, PartsOfOneCompositeNeverShadowEachOther) {
    // A second square in the first one's shadow: dark as another caster,
    // lit as a part of the same composite (same ID slot).
    for (float second_slot : {1.0f, 0.0f}) {
        Prep().light_count = Prep().caster_count = Prep().piece_count = 0;
        ShadowLight(0.0f);
        Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f);
        Test_AddSquareViewCaster(&Prep(), 0.5f, 0.0f, 0.25f, second_slot);
        auto pixels = RenderAndRead();
        int second = At(pixels, 0.45f, 0.0f).r;
        if (second_slot == 0.0f) EXPECT_NEAR(second, Unshadowed(0.45f, 0.0f), 12) << "composite part";
        else EXPECT_LT(second, 4) << "separate caster";
        EXPECT_LT(At(pixels, 1.5f, 0.0f).r, 4) << "behind both";
    }
}

TEST_F(Shadows, HeightShadowEndsAtTheLengthRatio) {
    // Light height 2, caster height 1: the shadow runs from the square's far
    // edge (x = -0.25, 1.25 from the light) to twice that distance (x = 1).
    ShadowLight(0.0f, 2.0f);
    Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f, 2);
    auto pixels = RenderAndRead();
    EXPECT_LT(At(pixels, 0.5f, 0.0f).r, 4) << "within the shadow";
    EXPECT_NEAR(At(pixels, 1.4f, 0.0f).r, Unshadowed(1.4f, 0.0f), 12) << "past its end";
    EXPECT_LT(At(pixels, -0.55f, 0.0f).r, 4) << "the footprint, option 2";
}

TEST_F(Shadows, CasterDrawnInFrontIsJudgedAtItsFoot) {
    // With a light of height, a later caster standing inside the first one's
    // shadow on screen is shadowed only where its foot (y = -1.5) would be:
    // outside that shadow, so it stays lit; the floor beside it stays dark.
    ShadowLight(0.0f, 2.0f);
    Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f);
    const float post[4][2] = {{0.3f, -1.5f}, {0.7f, -1.5f}, {0.7f, 0.5f}, {0.3f, 0.5f}};
    Test_AddViewCaster(&Prep(), post, 4, 1.0f);
    auto pixels = RenderAndRead();
    EXPECT_NEAR(At(pixels, 0.5f, 0.0f).r, Unshadowed(0.5f, 0.0f), 12) << "the post in front";
    EXPECT_LT(At(pixels, 0.9f, 0.0f).r, 4) << "the floor in the square's shadow";
    EXPECT_LT(At(pixels, 0.1f, 0.0f).r, 4) << "the floor in the square's shadow";
}

TEST_F(Shadows, ShadowValuesOutOfRangeClampWithoutNaN) {
    struct Case {
        float intensity, softness, falloff;
    };
    for (const Case& c : {Case{5.0f, NAN, -3.0f}, Case{1.0f, 7.0f, NAN}, Case{NAN, 0.5f, 0.5f}}) {
        Prep().light_count = Prep().caster_count = Prep().piece_count = 0;
        Light2D* l = ShadowLight(0.0f);
        l->shadow_intensity = c.intensity;
        l->shadow_softness = c.softness;
        l->shadow_softness_falloff = c.falloff;
        Test_AddSquareViewCaster(&Prep(), -0.5f, 0.0f, 0.25f, 0.0f);
        auto pixels = RenderAndRead();
        int behind = At(pixels, 1.0f, 0.0f).r, beside = At(pixels, 0.5f, 1.6f).r;
        EXPECT_NEAR(beside, Unshadowed(0.5f, 1.6f), 12) << c.intensity;
        if (std::isnan(c.intensity)) EXPECT_NEAR(behind, Unshadowed(1.0f, 0.0f), 12) << "no shadows";
        else EXPECT_LT(behind, 4) << c.intensity;
    }
}

TEST_F(Shadows, StandingSpriteThrowsItsSilhouetteAwayFromALightWithHeight) {
    // A 0.5 x 1 sprite standing at (-0.5, 0), 1 from a light of height 2:
    // its shadow runs 1 x 1 / (2 - 1) = 1 further along +x, twice as wide at its end.
    uint32_t rgba = 0xffffffffu;
    uint32_t texture = Texture_Create(app_, 1, 1, &rgba, GPU_FILTER_POINT);
    ShadowLight(0.0f, 2.0f);
    const float none[1][2] = {{0.0f, 0.0f}};
    ViewCaster* c = Test_AddViewCaster(&Prep(), none, 1, 0.0f);
    c->piece_count = 0;
    c->center[0] = -0.5f;
    c->center[1] = 0.5f;
    c->radius = 0.6f;
    c->projection = 1;
    c->has_ground = 1;
    c->ground_texture = int32_t(texture);
    SpriteInstance& g = c->ground;
    g = SpriteInstance{};
    g.c0[0] = 0.5f;  // x axis
    g.c1[1] = 1.0f;  // y axis
    g.c0[3] = -0.75f;
    g.uv[2] = g.uv[3] = 1.0f;
    g.color[2] = 0.1f;  // alpha cutoff
    g.color[3] = 1.0f;
    auto pixels = RenderAndRead();
    EXPECT_LT(At(pixels, 0.0f, 0.05f).r, 4) << "halfway along the shadow";
    EXPECT_LT(At(pixels, 0.4f, 0.4f).r, 4) << "the widened far end";
    EXPECT_NEAR(At(pixels, 0.0f, 0.6f).r, Unshadowed(0.0f, 0.6f), 12) << "beside the near half";
    EXPECT_NEAR(At(pixels, 0.8f, 0.1f).r, Unshadowed(0.8f, 0.1f), 12) << "past the shadow's length";
    EXPECT_NEAR(At(pixels, -1.0f, 0.1f).r, Unshadowed(-1.0f, 0.1f), 12) << "between light and sprite";
}

}  // namespace
