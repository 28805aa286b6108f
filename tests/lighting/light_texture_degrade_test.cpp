// Light textures on the recording back end when render textures cannot be
// made: a set without its light texture draws nothing, a set without its
// normal texture draws its lights without normal mapping, a set without its
// shadow or caster-ID texture draws its lights without shadows; and the
// normal pass's pipeline for each lit geometry.
#include <gtest/gtest.h>

#include "render/lighting/lighting.h"
#include "tests/lighting_gpu/prepared_lights.h"
#include "tests/render_draw/draw_fixture.h"

namespace {

// A drawing fixture that renders one lit quad through RenderLights2D while the recording back end
// fails a chosen render-texture request.
class LightTextureDegrade : public DrawTest {
protected:
    // The light textures of a lit quad in light slot 1, the given render
    // texture request (1-based, 0 for none) failing.
    void RenderFailing(int failing_call) {
        RecordingGPU& rec = RecordingGPU_State();
        // The counter is reset so that failing_call counts only the requests made during this
        // render.
        rec.render_textures_asked = 0;
        rec.failing_render_textures = {failing_call};
        // The quad is placed in light slot 1, the slot whose textures the tests destroy and check.
        ViewItem lit = QuadItem(nullptr, 0, int32_t(texture_a));
        lit.type = DRAW_TYPE_SPRITE_LIT;
        lit.light_slot = 1;
        Place({lit});
        RenderView view = TargetView(target, 2.0f);
        // The log is cleared so that only this render's draws are inspected.
        RecordingGPU_ClearLog();
        RenderLights2D(&app, r, &view, pairs.data(), int32_t(pairs.size()));
    }
};

TEST_F(LightTextureDegrade, FailedTexturesDropOnlyWhatNeedsThem) {
    struct Case {
        int failing_call;  // 1: the light texture, 2: the normal texture
        bool light_texture, normal_texture;
        int light_draws;
    };
    // If no request fails, both textures exist and the light draws once. If the light texture
    // fails, the normal texture is never made and nothing draws. If the normal texture fails, the
    // light still draws.
    for (const Case& c : {Case{0, true, true, 1}, Case{1, false, false, 0}, Case{2, true, false, 1}}) {
        LightingState& l = r->lighting;
        // Each case destroys last case's textures, so the render must request them again.
        GPU_DestroyTexture(l.light_textures[1]);
        GPU_DestroyTexture(l.normal_textures[1]);
        l.light_textures[1] = l.normal_textures[1] = nullptr;
        l.prep.light_count = 0;
        // Quality 2 makes the light ask for normal mapping, and that is what needs the normal
        // texture.
        Test_AddPreparedLight(&l.prep, LIGHT2D_POINT, 0, 0)->normal_map_quality = 2;
        RenderFailing(c.failing_call);
        EXPECT_EQ(l.light_textures[1] != nullptr, c.light_texture) << c.failing_call;
        EXPECT_EQ(l.normal_textures[1] != nullptr, c.normal_texture) << c.failing_call;
        int light_draws = 0;
        for (const RecordedCall* d : RecordingGPU_Draws()) {
            if (d->state.pipeline != r->resources.table[DRAW_TYPE_LIGHT_ADDITIVE]) continue;
            light_draws++;
            GPUTexture* normals = d->state.texture[1];
            // Without a normal texture, the flat normal is bound in its place.
            EXPECT_EQ(normals, c.normal_texture ? l.normal_textures[1] : r->resources.flat_normal) << c.failing_call;
            const std::vector<uint8_t>& bytes = RecordingGPU_Bytes(d->state.uniform[1]);
            ASSERT_GE(bytes.size(), 32u);
            float quality;
            // The quality is a float at byte 16 of uniform block 1. It drops to 0 when normals are
            // missing.
            memcpy(&quality, bytes.data() + 16, sizeof quality);
            EXPECT_EQ(quality, c.normal_texture ? 2.0f : 0.0f) << c.failing_call;
        }
        EXPECT_EQ(light_draws, c.light_draws) << c.failing_call;
    }
    RecordingGPU_State().failing_render_textures.clear();
}

TEST_F(LightTextureDegrade, FailedShadowTexturesOrNoCasterNearDrawLightsUnshadowed) {
    struct Case {
        int failing_call;  // 1: the light texture, 2: the shadow texture, 3: the caster-ID texture
        float caster_x;
        int light_draws, shadow_draws, id_draws;
    };
    // The last case puts the caster at x 30, beyond radius 3, so the light draws unshadowed even
    // though every texture exists.
    for (const Case& c : {Case{0, 1.0f, 1, 1, 1}, Case{1, 1.0f, 0, 0, 0}, Case{2, 1.0f, 1, 0, 0},
                          Case{3, 1.0f, 1, 0, 0}, Case{0, 30.0f, 1, 0, 0}}) {
        LightingState& l = r->lighting;
        GPU_DestroyTexture(l.light_textures[1]);
        l.light_textures[1] = nullptr;
        // Shadow state is freed so that the shadow and caster-ID textures are requested again in
        // each case.
        ShadowState_Free(&l.shadows);
        l.prep.light_count = l.prep.caster_count = l.prep.piece_count = 0;
        Light2D* light = Test_AddPreparedLight(&l.prep, LIGHT2D_POINT, 0, 0);
        light->outer_radius = 3.0f;
        light->shadows_enabled = 1;
        light->shadow_intensity = 0.5f;
        // The prepared radius must match outer_radius, or the caster test would use a different
        // reach.
        l.prep.lights[0].radius = 3.0f;
        Test_AddSquareViewCaster(&l.prep, c.caster_x, 0.0f, 0.25f, 0.0f);
        RenderFailing(c.failing_call);
        int light_draws = 0, shadow_draws = 0, id_draws = 0;
        for (const RecordedCall* d : RecordingGPU_Draws()) {
            shadow_draws += d->state.pipeline == r->resources.table[DRAW_TYPE_SHADOW_EDGE];
            id_draws += d->state.pipeline == r->resources.table[DRAW_TYPE_LIGHT_FLAT];
            if (d->state.pipeline != r->resources.table[DRAW_TYPE_LIGHT_ADDITIVE]) continue;
            light_draws++;
            bool shadowed = c.shadow_draws > 0;
            // The unshadowed light binds the flat normal in texture slot 2 in place of a shadow
            // texture.
            EXPECT_EQ(d->state.texture[2], shadowed ? l.shadows.shadow_texture : r->resources.flat_normal)
                << c.failing_call;
            const std::vector<uint8_t>& bytes = RecordingGPU_Bytes(d->state.uniform[1]);
            ASSERT_GE(bytes.size(), 48u);
            float shadow[4];
            // The four floats at byte 32 hold the shadow flag, then the intensity. The intensity
            // stays 0.5 even when the flag is 0.
            memcpy(shadow, bytes.data() + 32, sizeof shadow);
            EXPECT_EQ(shadow[0], shadowed ? 1.0f : 0.0f) << c.failing_call;
            EXPECT_EQ(shadow[1], 0.5f) << c.failing_call;
        }
        EXPECT_EQ(light_draws, c.light_draws) << c.failing_call << " " << c.caster_x;
        EXPECT_EQ(shadow_draws, c.shadow_draws) << c.failing_call << " " << c.caster_x;
        EXPECT_EQ(id_draws, c.id_draws) << c.failing_call << " " << c.caster_x;
    }
    RecordingGPU_State().failing_render_textures.clear();
}

TEST_F(LightTextureDegrade, NormalPassDrawsEveryLitGeometryWithItsNormalPipeline) {
    LightingState& l = r->lighting;
    l.prep.light_count = 0;
    Test_AddPreparedLight(&l.prep, LIGHT2D_POINT, 0, 0)->normal_map_quality = 1;
    // Static storage keeps the rows alive for every item that points to them.
    static SpriteInstance rows[4];
    const uint8_t types[4] = {DRAW_TYPE_SPRITE_LIT, DRAW_TYPE_CORNERS_LIT, DRAW_TYPE_TRIANGLES_LIT, DRAW_TYPE_SPRITE};
    std::vector<ViewItem> items;
    for (int i = 0; i < 4; i++) {
        ViewItem item = QuadItem(&rows[i], 1, int32_t(texture_a));
        item.type = types[i];
        // The fourth item is unlit, so it has no light slot and no normal pass.
        item.light_slot = i < 3 ? 1 : 0;
        items.push_back(item);
    }
    Place(items);
    // All four items are written as one instance batch.
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), int32_t(pairs.size())), 1);
    RenderView view = TargetView(target, 2.0f);
    RecordingGPU_ClearLog();
    RenderLights2D(&app, r, &view, pairs.data(), int32_t(pairs.size()));
    std::vector<GPUPipeline*> normal_draws;
    for (const RecordedCall* d : RecordingGPU_Draws()) {
        // The additive light draw is skipped, leaving only the normal-pass draws.
        if (d->state.pipeline == r->resources.table[DRAW_TYPE_LIGHT_ADDITIVE]) continue;
        normal_draws.push_back(d->state.pipeline);
        EXPECT_EQ(d->state.texture[1], r->resources.flat_normal) << "no \"normal\" texture: the flat normal";
    }
    // One normal pipeline per lit geometry, in item order. The unlit sprite adds none.
    const std::vector<GPUPipeline*> expected = {r->resources.table[DRAW_TYPE_NORMAL_MAP],
                                                r->resources.table[DRAW_TYPE_CORNERS_NORMALS],
                                                r->resources.table[DRAW_TYPE_TRIANGLES_NORMALS]};
    EXPECT_EQ(normal_draws, expected) << RecordingGPU_LogText();
}

}  // namespace
