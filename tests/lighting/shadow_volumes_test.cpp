// Shadow volumes built from prepared views: infinite and height shadows of
// own-shape casters, the projected shadow of a standing sprite, and the
// lights and casters that build nothing.
#include <gtest/gtest.h>

#include "render/lighting/shadow_volumes.h"
#include "tests/lighting/lighting_fixture.h"

namespace {

// The fixture adds helpers that set up a shadow light and build its volumes, and it frees the job
// buffers that BuildShadowVolumes fills.
class ShadowVolumes : public LightingTest {
protected:
    // A shadow-casting point light of range 10 at the origin.
    Light2D* ShadowLight(float height) {
        Light2D* l = AddLight(0, 0);
        l->outer_radius = 10.0f;
        l->shadows_enabled = 1;
        l->shadow_softness = 0.0f;
        l->shadow_height = height;
        return l;
    }
    // Prepares a view of [-10, 10] and builds the shadows of its first light.
    int Build() {
        // Build returns -1, with the EXPECTs failing, when preparation made no light or no set, so
        // s.lights[0] and s.sets[0] are never read in that case.
        AddBackdrop();
        Prepare(OrthoView(10));
        const LightPrepState& s = Prep();
        EXPECT_GE(s.light_count, 1);
        EXPECT_GE(s.set_count, 1);
        if (s.light_count < 1 || s.set_count < 1) return -1;
        // draw is reset on each call because the loop tests below call Build several times on one
        // fixture.
        draw = LightDraw{};
        return BuildShadowVolumes(app.renderer, &s.lights[0], s.sets[0].layer_index, &draw, &job);
    }
    // job is never reset between Builds, so its four buffers are freed only here, once per test.
    void TearDown() override {
        free(job.instances);
        free(job.textures);
        free(job.scratch);
        free(job.scratch_textures);
        LightingTest::TearDown();
    }
    // This is the distance from the origin, which is where ShadowLight places the light.
    static float Distance(const float* p) { return std::hypot(p[0], p[1]); }

    LightDraw draw{};
    LightShadowJob job{};
};

// The square of side 1 centred at 3.5 has its near edge at x = 3. The length ratio h / (H - h) = 1
// / (2 - 1) = 1, so each edge's far end lies twice as far from the light as its near end.
TEST_F(ShadowVolumes, HeightShadowsEndAtTheLengthRatio) {
    // Light height 2, caster height 1 with its near edge 3 from the light.
    ShadowLight(2.0f);
    AddSquareCaster(3.5f, 0.0f);
    ASSERT_EQ(Build(), 1);
    ASSERT_GT(draw.edge_count, 0);
    int edges = 0, fills = 0;
    for (int32_t i = 0; i < draw.edge_count; i++) {
        const SpriteInstance& v = job.instances[i];
        // Instances whose c2[3] is 3 or more are counted as the fill quad covering the caster
        // rather than as an edge shadow.
        if (v.c2[3] >= 3.0f) {
            fills++;
            continue;
        }
        edges++;
        EXPECT_FLOAT_EQ(v.color[3], 1.0f) << "length ratio h / (H - h)";
        EXPECT_NEAR(Distance(&v.c1[0]), 2.0f * Distance(&v.c0[0]), 1e-4f);
        EXPECT_NEAR(Distance(&v.c1[2]), 2.0f * Distance(&v.c0[2]), 1e-4f);
    }
    EXPECT_EQ(edges, 3) << "the edges facing away from the light";
    EXPECT_EQ(fills, 1) << "one quad covers the square";
    EXPECT_EQ(draw.sprite_shadow_count, 0);
    EXPECT_EQ(draw.height_mode, 1);
}

// A caster as high as the light (2) or higher (3) makes H - h zero or negative, so no length ratio
// applies and the shadow is cast to an infinite length instead.
TEST_F(ShadowVolumes, CasterAsHighAsTheLightGetsInfiniteShadows) {
    for (float height : {2.0f, 3.0f}) {
        // The world is cleared on each pass so that only this pass's light and caster are
        // prepared.
        World_Clear(&app);
        ShadowLight(2.0f);
        AddSquareCaster(3.5f, 0.0f)->height = height;
        ASSERT_EQ(Build(), 1);
        ASSERT_EQ(draw.edge_count, 1) << "only the light-facing edge";
        const SpriteInstance& v = job.instances[0];
        EXPECT_EQ(v.color[3], 0.0f) << height;
        // The far end lies |A - L| + range + 1 beyond A.
        EXPECT_NEAR(Distance(&v.c1[0]), 2.0f * Distance(&v.c0[0]) + 10.0f + 1.0f, 1e-4f) << height;
    }
}

TEST_F(ShadowVolumes, StandingSpriteShadowLengthAndWidening) {
    // A 1 x 1 sprite standing with its foot 3 from a light of height 2:
    // length 3 x 1 / (2 - 1) = 3, far edge widened min(3 / 3 + 1, 3) = 2.
    ShadowLight(2.0f);
    Entity e = AddSprite(MakeSprite(texture_a), 3.0f, 0.5f);
    ShadowCaster2D* c = AddCaster(e);
    c->casting_source = CASTER_SOURCE_SPRITE_SHAPE;
    c->projection = 1;
    // The sprite shadow's instance follows the edge instances in job.instances, which is why it is
    // read at index draw.edge_count.
    ASSERT_EQ(Build(), 1);
    ASSERT_EQ(draw.sprite_shadow_count, 1);
    const SpriteInstance& v = job.instances[draw.edge_count];
    // color[2] carries the far edge's widening, 2 in this setup.
    EXPECT_NEAR(v.color[2], 2.0f, 1e-4f);
    float near_mid[2] = {(v.c0[0] + v.c0[2]) * 0.5f, (v.c0[1] + v.c0[3]) * 0.5f};
    float far_mid[2] = {(v.c1[0] + v.c1[2]) * 0.5f, (v.c1[1] + v.c1[3]) * 0.5f};
    EXPECT_NEAR(near_mid[0], 3.0f, 1e-3f);
    EXPECT_NEAR(near_mid[1], 0.0f, 1e-3f);
    EXPECT_NEAR(far_mid[0], 6.0f, 1e-3f) << "length 3 away from the light";
    EXPECT_NEAR(far_mid[1], 0.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(v.c0[2] - v.c0[0], v.c0[3] - v.c0[1]), 1.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(v.c1[2] - v.c1[0], v.c1[3] - v.c1[1]), 2.0f, 1e-3f);
    EXPECT_EQ(job.textures[draw.edge_count], int32_t(texture_a));
}

// Each case uses a range-2 light at height 0 and one square caster at x = 2 or x = 40. Build
// returns 0 in all of them, against 1 in the height tests above.
TEST_F(ShadowVolumes, LightsAndCastersThatBuildNothing) {
    struct Case {
        const char* what;
        int32_t type;
        uint8_t shadows;
        float intensity;
        float caster_x;
    };
    for (const Case& c : {Case{"shadowed point light", LIGHT2D_POINT, 1, 0.75f, 2.0f},
                          Case{"shadows off", LIGHT2D_POINT, 0, 0.75f, 2.0f},
                          Case{"no intensity", LIGHT2D_POINT, 1, 0.0f, 2.0f},
                          Case{"NaN intensity", LIGHT2D_POINT, 1, NAN, 2.0f},
                          Case{"no caster near", LIGHT2D_POINT, 1, 0.75f, 40.0f}}) {
        World_Clear(&app);
        Light2D* l = ShadowLight(0.0f);
        l->light_type = c.type;
        l->shadows_enabled = c.shadows;
        l->shadow_intensity = c.intensity;
        l->outer_radius = 2.0f;
        AddSquareCaster(c.caster_x, 0.0f);
        // The second light, of range 100, keeps the caster at 40 among the view's casters, so only
        // the first light's own reach decides whether it builds.
        ShadowLight(0.0f)->outer_radius = 100.0f;  // keeps the far caster in the view's casters
        ASSERT_EQ(Build(), 0) << c.what;
        // NaN > 0 is false, so a NaN intensity walks no casters, in the same way as zero intensity
        // or shadows being off.
        bool walks_casters = c.shadows && c.intensity > 0.0f, builds = walks_casters && c.caster_x < 10.0f;
        EXPECT_EQ(draw.edge_count > 0, builds) << c.what;
        EXPECT_EQ(job.instance_count > 0, builds) << c.what;
        // shadow_intensity is expected to stay 0 whenever the casters are not walked.
        EXPECT_FLOAT_EQ(draw.shadow_intensity, walks_casters ? 0.75f : 0.0f) << c.what;
    }
}

}  // namespace
