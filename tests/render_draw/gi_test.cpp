// The global-illumination orchestration: the sizes of the GI work, and the
// pass sequence on the recording back end with its caches across frames.

#include "tests/render_draw/draw_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "render/lighting/lighting.h"
#include "tests/lighting_gpu/prepared_lights.h"

namespace {

TEST(GILayoutTest, SizesCascadesAndCaps) {
    struct Case {
        float w0, h0;
        int32_t resolution;
        float margin;
        int32_t gi_w, gi_h, cascades, probe_w, probe_h;
    } cases[] = {
        // The worked example: W 640, H 360, diagonal 734 needs p = 6.
        {1280, 720, 0, 0, 640, 384, 5, 320, 192},
        {1280, 720, 1, 0, 640, 384, 5, 640, 384},
        {1280, 720, 2, 0, 1280, 768, 6, 1280, 768},
        // Margins above 2 count as 2 (five view widths), then the 1920 cap.
        {200, 100, 2, 3, 1024, 512, 5, 1024, 512},
        {200, 100, 2, 2, 1024, 512, 5, 1024, 512},
        {3840, 2160, 2, 0, 1920, 1088, 6, 1920, 1088},
        {8, 8, 0, 0, 4, 4, 1, 2, 2},
        // Resolutions below 0 act as 0; a margin that is not a number as 0.
        {1280, 720, -3, 0, 640, 384, 5, 320, 192},
        {1280, 720, 0, NAN, 640, 384, 5, 320, 192},
        // 4000 x 2000 with margin 0.25 covers 6000 x 3000, cut to 1920 x 960.
        {4000, 2000, 2, 0.25f, 1920, 960, 6, 1920, 960},
    };
    for (const Case& c : cases) {
        Light2D light{};
        light.gi_resolution = c.resolution;
        light.gi_margin = c.margin;
        GILayout g;
        GI_ComputeLayout(&light, c.w0, c.h0, &g);
        EXPECT_EQ(g.gi_width, c.gi_w) << c.w0 << "x" << c.h0 << " r" << c.resolution << " m" << c.margin;
        EXPECT_EQ(g.gi_height, c.gi_h) << c.w0 << "x" << c.h0;
        EXPECT_EQ(g.cascades, c.cascades) << c.w0 << "x" << c.h0;
        EXPECT_EQ(g.probe_width, c.probe_w);
        EXPECT_EQ(g.probe_height, c.probe_h);
        EXPECT_LE(std::max(g.width, g.height), 1920.0f);
        EXPECT_EQ(g.gi_width % g.block, 0);
        EXPECT_EQ(g.gi_height % g.block, 0);
    }
}

class GITest : public DrawTest {
protected:
    // The GI program index of each pass of the log, in order.
    std::vector<int> Programs() {
        std::vector<int> out;
        for (const RecordedCall& c : RecordingGPU_State().calls) {
            if (c.op != REC_SET_PIPELINE) continue;
            for (int i = 0; i < RENDER_GI_PIPELINE_COUNT; i++)
                if (c.object == r->resources.gi[i]) out.push_back(i);
        }
        return out;
    }

    void Frame(const RenderView& view) {
        float viewproj[16];
        Identity(viewproj);
        viewproj[0] = 1.0f / 640.0f;
        viewproj[5] = 1.0f / 360.0f;
        RecordingGPU_ClearLog();
        GI_Run(&app, r, &view, viewproj);
    }
};

TEST_F(GITest, PassSequenceReusesTextureSetsAndBounceHistoryAcrossFrames) {
    GPUTexture* big = GPU_CreateRenderTextureEx(device, 1280, 720, 0, 1);
    RenderView view = TargetView(GPU_RenderTextureTarget(big));
    Light2D& light = *Test_AddPreparedLight(&r->lighting.prep, LIGHT2D_GLOBAL, 0, 0);
    light.gi_bounce = 0.5f;
    light.gi_bounce_color[0] = light.gi_bounce_color[1] = light.gi_bounce_color[2] = 1.0f;
    light.color[1] = light.color[2] = 0.0f;
    light.intensity = 2.0f;
    r->gi_light = 0;
    LightingState& l = r->lighting;
    l.gi_emitters = static_cast<SpriteInstance*>(calloc(1, sizeof(SpriteInstance)));
    l.gi_emitter_count = l.gi_emitter_capacity = 1;
    l.gi_draws = static_cast<GIDrawRow*>(calloc(1, sizeof(GIDrawRow)));
    l.gi_draws[0] = {GI_EMIT, 0, 0, 1};
    l.gi_draw_count = l.gi_draw_capacity = 1;

    Frame(view);
    std::vector<int> expected = {GI_EMIT, GI_SEED};
    for (int k = 0; k < 11; k++) expected.push_back(GI_JUMP);  // 512 .. 1, then 1 again
    expected.push_back(GI_DISTANCE);
    for (int k = 0; k < 6; k++) expected.push_back(GI_CASCADE);
    for (int p : {GI_PROBE, GI_FINAL, GI_APPLY}) expected.push_back(p);
    EXPECT_EQ(Programs(), expected);
    EXPECT_EQ(l.gi_ready, 1);
    EXPECT_EQ(RecordingGPU_Count(REC_BEGIN_PASS), RecordingGPU_Count(REC_END_PASS));
    EXPECT_EQ(RecordingGPU_Texture(l.gi_current.textures[GI_TEX_EMITTERS])->width, 640);
    EXPECT_EQ(RecordingGPU_Texture(l.gi_current.textures[GI_TEX_CASCADE_A])->width, 640);
    EXPECT_EQ(RecordingGPU_Texture(l.gi_current.textures[GI_TEX_PROBES])->height, 192);
    EXPECT_EQ(RecordingGPU_Texture(l.gi_current.textures[GI_TEX_DISTANCE])->format, GPU_RENDER_FORMAT_R16F);
    GITextureSet first = l.gi_current;
    GPUTexture* history = l.gi_history[0].texture;
    ASSERT_NE(history, nullptr);
    // The first frame has no history: no bounce light is added.
    const RecordedCall* emit = RecordingGPU_Draws().at(0);
    float constants[20];
    memcpy(constants, RecordingGPU_Bytes(emit->state.uniform[1]).data(), sizeof constants);
    EXPECT_EQ(constants[15], 0.0f);

    Frame(view);
    EXPECT_EQ(Programs(), expected);
    EXPECT_EQ(memcmp(&l.gi_current.textures, &first.textures, sizeof first.textures), 0);
    EXPECT_EQ(l.gi_history[0].texture, history);
    emit = RecordingGPU_Draws().at(0);
    EXPECT_EQ(emit->state.texture[3], history);
    memcpy(constants, RecordingGPU_Bytes(emit->state.uniform[1]).data(), sizeof constants);
    EXPECT_FLOAT_EQ(constants[12], 0.5f);  // gd = bounce x bounce colour, 1
    EXPECT_FLOAT_EQ(constants[15], 1.0f);
    EXPECT_FLOAT_EQ(constants[16], 1.0f);  // ge: an unmoved view maps the corners onto themselves
    EXPECT_FLOAT_EQ(constants[17], 1.0f);
    EXPECT_FLOAT_EQ(constants[18], 0.0f);
    EXPECT_FLOAT_EQ(constants[19], 0.0f);

    // Another view of the same camera, told apart by its identity, at
    // another size takes a new set and its own history; coming back takes
    // the cached set and the first view's history.
    GPUTexture* small = GPU_CreateRenderTextureEx(device, 320, 200, 0, 1);
    RenderView other = TargetView(GPU_RenderTextureTarget(small));
    other.view_ids[1] = 7;
    Frame(other);
    EXPECT_NE(l.gi_current.textures[0], first.textures[0]);
    EXPECT_EQ(l.gi_history[0].texture, history);
    Frame(view);
    EXPECT_EQ(memcmp(&l.gi_current.textures, &first.textures, sizeof first.textures), 0);
    EXPECT_EQ(RecordingGPU_Draws().at(0)->state.texture[3], history);

    // The history follows the camera, not the target: the same camera
    // drawn into another target of the same size still gets its bounce.
    GPUTexture* copy = GPU_CreateRenderTextureEx(device, 1280, 720, 0, 1);
    RenderView moved = TargetView(GPU_RenderTextureTarget(copy));
    Frame(moved);
    EXPECT_EQ(RecordingGPU_Draws().at(0)->state.texture[3], history);
    RenderView another_camera = moved;
    another_camera.camera_entity = Entity(5) | (Entity(1) << 32);
    Frame(another_camera);
    memcpy(constants, RecordingGPU_Bytes(RecordingGPU_Draws().at(0)->state.uniform[1]).data(), sizeof constants);
    EXPECT_EQ(constants[15], 0.0f) << "a camera without history gets no bounce";
    r->gi_light = -1;
}

TEST_F(GITest, AViewWhoseGITexturesFailIsLitWithoutGI) {
    LightingState& l = r->lighting;
    Test_AddPreparedLight(&l.prep, LIGHT2D_GLOBAL, 0, 0);
    Test_AddPreparedLight(&l.prep, LIGHT2D_POINT, 0, 0);
    r->gi_light = 0;
    RenderView view = TargetView(target, 2.0f);
    RecordingGPU& rec = RecordingGPU_State();
    for (int failing : {3, 0}) {
        rec.render_textures_asked = 0;
        rec.failing_render_textures = {failing};
        Frame(view);
        RenderLights2D(&app, r, &view, nullptr, 0);
        bool failed = failing != 0;
        EXPECT_EQ(l.gi_ready, failed ? 0 : 1) << failing;
        for (GPUTexture* t : l.gi_current.textures) EXPECT_EQ(t == nullptr, failed) << failing;
        std::vector<int> programs = Programs();
        EXPECT_EQ(std::count(programs.begin(), programs.end(), int(GI_APPLY)), failed ? 0 : 1) << failing;
        EXPECT_NE(l.light_textures[1], nullptr) << failing;
        EXPECT_EQ(l.light_draw_count, 1) << "the point light is drawn either way";
    }
    rec.failing_render_textures.clear();
    r->gi_light = -1;
}

}  // namespace
