// 2D global illumination drawn for real: a world with a global light,
// emitters and occluders is drawn through the direct view pass on a small
// view (GI margin 0), and the GI textures are read back through a scaling
// copy. No validation message may appear.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/vulkan/vk_diagnostics.h"
#include "render/draw/draw.h"
#include "render/lighting/gi_emitter.h"
#include "render/lighting/lighting.h"
#include "tests/common/half_float_readback.h"
#include "tests/common/gpu_app.h"
#include "tests/render_draw/draw_fixture.h"
#include "tests/render_view/view_fixture.h"
#include "world/world.h"

namespace {

// These constants must match TargetView(target, kGiHalf) and the margin of 0 that AddGlobalLight
// sets, because Texels::At assumes that the GI area equals the view.
constexpr int kGiSize = 128;     // view side in pixels
constexpr float kGiHalf = 4.0f;  // the view sees x, y in [-4, 4]
// Read-back values span [0, kRange], and kStep below is one 8-bit step of that range (4 / 255,
// about 0.0157).
constexpr float kRange = 4.0f; // read-back range of the GI textures

// Texels holds the texels read back from one GI texture, four floats per texel, in rows from the
// top.
struct Texels {
    std::vector<float> rgba;
    int width = 0, height = 0;
    // The texel at world (x, y), the GI area being the view (margin 0).
    const float* At(float x, float y) const {
        // x runs from -4 to 4 across the columns, and y is flipped so that y = 4 is row 0. For
        // example, with width 64, x = 1 gives (5 / 8) × 64 = 40.
        int px = int(std::floor((x + kGiHalf) / (2 * kGiHalf) * float(width)));
        int py = int(std::floor((kGiHalf - y) / (2 * kGiHalf) * float(height)));
        // Clamping keeps the points on the far edge, such as x = 4 (which maps to width), inside
        // the image.
        px = px < 0 ? 0 : (px >= width ? width - 1 : px);
        py = py < 0 ? 0 : (py >= height ? height - 1 : py);
        return &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
    }
};

// The suite draws a real frame for each test and reads the GI textures back from
// r->lighting.gi_current.
class GIGpu : public Test_GpuSuite<GIGpu> {
public:
    static constexpr const char* kSuite = "gi_gpu";

protected:
    void SetUp() override {
        ASSERT_NE(app_, nullptr);
        r = app_->renderer;
        // Test_OpenTarget records the validation message count in messages_before, and
        // Test_CloseTarget in TearDown compares against it.
        ASSERT_NO_FATAL_FAILURE(Test_OpenTarget(device_, kGiSize, &target_texture, &target, &messages_before));
        reader = new HalfFloatReader(device_);
        // Something to draw: a view without items runs no light passes.
        uint32_t rgba = 0xffffffffu;
        uint32_t white = Texture_Create(app_, 1, 1, &rgba, GPU_FILTER_POINT);
        // The white backdrop sprite sits at the origin, and the lit-sprite test reads its pixels.
        Entity backdrop = AddEntity(0, 0);
        SpriteRenderer* s =
            static_cast<SpriteRenderer*>(Component_Add(app_, backdrop, KST_TYPE_SPRITE_RENDERER));
        s->sprite = Test_MakeSprite(app_, white);
    }
    void TearDown() override {
        delete reader;
        // The frame's work is waited for before the reader's resources are gone, the world is
        // cleared and the target is closed.
        GPU_WaitFrame(device_);
        World_Clear(app_);
        Test_CloseTarget(device_, target_texture, messages_before);
    }

    // Every helper below puts its component on a fresh entity with a Transform at (x, y).
    Entity AddEntity(float x, float y) {
        Entity e = Entity_Create(app_);
        Transform* t = static_cast<Transform*>(Component_Add(app_, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        return e;
    }
    Light2D* AddGlobalLight(float r_, float g, float b, float intensity) {
        Light2D* l = static_cast<Light2D*>(Component_Add(app_, AddEntity(0, 0), KST_TYPE_LIGHT2D));
        l->light_type = LIGHT2D_GLOBAL;
        l->color[0] = r_;
        l->color[1] = g;
        l->color[2] = b;
        l->intensity = intensity;
        // A margin of 0 makes the GI area match the view, which Texels::At relies on.
        l->gi_margin = 0.0f;
        return l;
    }
    GIEmitter2D* AddCircleEmitter(float x, float y, float diameter, float intensity) {
        GIEmitter2D* e = static_cast<GIEmitter2D*>(Component_Add(app_, AddEntity(x, y), KST_TYPE_GI_EMITTER2D));
        // The diameter sets both axes of the emitter's size.
        e->size[0] = e->size[1] = diameter;
        e->intensity = intensity;
        return e;
    }
    // An own-shape box caster of half sizes (hx, hy) at (x, y).
    ShadowCaster2D* AddBox(float x, float y, float hx, float hy) {
        ShadowCaster2D* c =
            static_cast<ShadowCaster2D*>(Component_Add(app_, AddEntity(x, y), KST_TYPE_SHADOW_CASTER2D));
        // The corners run counter-clockwise in a y-up frame. The memcpy copies the four points,
        // eight floats in all.
        const float box[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        memcpy(c->points, box, sizeof box);
        return c;
    }

    void DrawFrame() {
        // World transforms are updated first so that the components are drawn at the positions the
        // helpers set.
        Transform_UpdateWorld(app_);
        RenderView view = TargetView(target, kGiHalf);
        view.world_view = 1;
        view.clear_mode = 0;
        view.background[3] = 1.0f;
        DrawViewDirect(app_, &view, nullptr);
        // The frame is ended on each call, so a second DrawFrame sees the previous frame's GI as
        // history, which the bounce test uses.
        Render_EndFrame(app_);
    }
    Texels Read(int texture) {
        Texels t;
        // The texture index chooses which GI stage is read back.
        t.rgba = reader->Read(r->lighting.gi_current.textures[texture], kRange, &t.width, &t.height);
        EXPECT_FALSE(t.rgba.empty());
        // When KST_DUMP_DIR is set, each read texture is also written as a PPM file named after
        // the test and the texture index.
        if (const char* dump = getenv("KST_DUMP_DIR")) {
            std::string path = std::string(dump) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                               std::to_string(texture) + ".ppm";
            if (FILE* f = fopen(path.c_str(), "wb")) {
                fprintf(f, "P6 %d %d 255\n", t.width, t.height);
                for (size_t i = 0; i < t.rgba.size(); i += 4)
                    for (int k = 0; k < 3; k++) fputc(int(t.rgba[i + k] / kRange * 255.0f + 0.5f), f);
                fclose(f);
            }
        }
        return t;
    }

    Renderer* r = nullptr;
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};
    HalfFloatReader* reader = nullptr;
    int messages_before = 0;
};


constexpr float kStep = kRange / 255.0f;

// The light colour (1, 0.5, 0.25) times intensity 2 gives (2, 1, 0.5), which should be found in
// every texel of the final texture. The allowance is two read-back steps.
TEST_F(GIGpu, GlobalLightAloneFillsTheFinalTextureWithItsColour) {
    AddGlobalLight(1.0f, 0.5f, 0.25f, 2.0f);
    DrawFrame();
    ASSERT_EQ(r->lighting.gi_ready, 1);
    Texels final_gi = Read(GI_TEX_FINAL);
    // The 128-pixel view gives a final texture 64 texels wide.
    ASSERT_EQ(final_gi.width, 64);  // half resolution, whole blocks
    for (size_t i = 0; i < final_gi.rgba.size(); i += 4) {
        ASSERT_NEAR(final_gi.rgba[i + 0], 2.0f, 2 * kStep) << "texel " << i / 4;
        ASSERT_NEAR(final_gi.rgba[i + 1], 1.0f, 2 * kStep) << "texel " << i / 4;
        ASSERT_NEAR(final_gi.rgba[i + 2], 0.5f, 2 * kStep) << "texel " << i / 4;
    }
}

TEST_F(GIGpu, LitSpritesOfTheGlobalLightsLayersReceiveTheGI) {
    AddGlobalLight(0.5f, 0.25f, 1.0f, 0.8f);
    DrawFrame();
    std::vector<uint8_t> pixels(size_t(kGiSize) * kGiSize * 4);
    // This local target, made from target_texture, hides the fixture's member of the same name.
    GPURenderTarget target = GPU_RenderTextureTarget(target_texture);
    ASSERT_EQ(GPU_ReadPixels(device_, &target, 0, 0, kGiSize, kGiSize, pixels.data()), 1);
    // The white backdrop sprite covers the unit square about the origin.
    for (int px : {kGiSize / 2 - 4, kGiSize / 2, kGiSize / 2 + 4}) {
        const uint8_t* p = &pixels[(size_t(kGiSize / 2) * kGiSize + size_t(px)) * 4];
        EXPECT_NEAR(p[0], 0.4 * 255, 3) << px;
        EXPECT_NEAR(p[1], 0.2 * 255, 3) << px;
        EXPECT_NEAR(p[2], 0.8 * 255, 3) << px;
    }
}

TEST_F(GIGpu, BoxOccluderShadowsTheSideAwayFromAnEmitter) {
    AddGlobalLight(0.0f, 0.0f, 0.0f, 1.0f);
    AddCircleEmitter(-2.5f, 0.0f, 1.0f, 4.0f);
    AddBox(-0.5f, 0.0f, 0.25f, 1.5f);
    DrawFrame();
    ASSERT_EQ(r->lighting.gi_ready, 1);
    Texels scene = Read(GI_TEX_EMITTERS);
    EXPECT_NEAR(scene.At(-2.5f, 0.0f)[0], 4.0f, kStep) << "the emitter in the scene";
    EXPECT_NEAR(scene.At(-0.5f, 0.0f)[3], 1.0f, kStep) << "the occluder is solid";
    EXPECT_NEAR(scene.At(-0.5f, 0.0f)[0], 0.0f, kStep) << "and black";
    Texels final_gi = Read(GI_TEX_FINAL);
    // Two points 3.5 units from the emitter: one behind the box, one in the open.
    float behind = final_gi.At(1.0f, 0.0f)[0];
    float open = final_gi.At(-2.5f, 3.5f)[0];
    EXPECT_GT(open, 4 * kStep) << "light reaches the open side";
    EXPECT_LT(behind, 0.5f * open) << "the box shadows what lies behind it";
    EXPECT_NEAR(final_gi.At(-2.5f, 0.0f)[0], 4.0f, kStep) << "the emitter keeps its own colour";
}

// The red light is gathered first and the green one, with order 1, after it. The final texture
// should stay red 1 and green 0, showing that only the first light's GI result reaches it.
TEST_F(GIGpu, SecondGlobalLightOnlyReceivesTheFirstOnesResult) {
    AddGlobalLight(1.0f, 0.0f, 0.0f, 1.0f);
    Light2D* second = AddGlobalLight(0.0f, 1.0f, 0.0f, 1.0f);
    second->light_order = 1;
    DrawFrame();
    Texels final_gi = Read(GI_TEX_FINAL);
    EXPECT_NEAR(final_gi.At(0.5f, 0.5f)[0], 1.0f, 2 * kStep);
    EXPECT_NEAR(final_gi.At(0.5f, 0.5f)[1], 0.0f, kStep);
}

// The box covers [-1, 1] on both axes. The edge probe at x = 0.95 lies 0.05 inside it, well within
// the surface depth of 0.5, while the centre lies a full unit inside.
TEST_F(GIGpu, BounceLightsOccludersFromTheCamerasLastFrame) {
    Light2D* light = AddGlobalLight(1.0f, 1.0f, 1.0f, 1.0f);
    light->gi_bounce = 1.0f;
    light->gi_surface_depth = 0.5f;
    AddBox(0.0f, 0.0f, 1.0f, 1.0f);
    DrawFrame();
    Texels first = Read(GI_TEX_EMITTERS);
    // The box's edge: solid, black without history.
    const float edge[2] = {0.95f, 0.0f};
    EXPECT_NEAR(first.At(edge[0], edge[1])[3], 1.0f, kStep);
    EXPECT_NEAR(first.At(edge[0], edge[1])[0], 0.0f, kStep);
    Texels first_final = Read(GI_TEX_FINAL);
    float lit_edge = first_final.At(edge[0], edge[1])[0];
    EXPECT_GT(lit_edge, 0.1f) << "light reaches into the box's surface";
    // The second frame feeds the first frame's final light back into the occluder's surface, so
    // the edge's emitted value should match lit_edge within three steps.
    DrawFrame();
    Texels second = Read(GI_TEX_EMITTERS);
    EXPECT_NEAR(second.At(edge[0], edge[1])[0], lit_edge, 3 * kStep) << "the edge glows with last frame's light";
    EXPECT_NEAR(second.At(0.0f, 0.0f)[0], 0.0f, kStep) << "the box's unlit core stays dark";
}

// NaN, infinite and out-of-range values are set on the global light and the emitters, next to a
// normal light drawn later (order 5). Two frames are drawn so that the second one also runs on the
// first one's history.
TEST_F(GIGpu, ExtremeLightAndEmitterValuesGiveFiniteTexels) {
    Light2D* light = AddGlobalLight(NAN, 1.0f, INFINITY, NAN);
    light->gi_resolution = 99;
    light->gi_margin = NAN;
    light->gi_surface_depth = INFINITY;
    light->gi_bounce = NAN;
    light->gi_bounce_color[0] = NAN;
    AddCircleEmitter(1.0f, 1.0f, NAN, 1.0f);
    AddCircleEmitter(-1.0f, 1.0f, 1.0f, -5.0f);
    AddCircleEmitter(-1.0f, -1.0f, 1e30f, NAN);
    GIEmitter2D* rect = AddCircleEmitter(1.0f, -1.0f, 1.0f, 1e30f);
    rect->shape = 7;
    rect->color[0] = NAN;
    Light2D* sane = AddGlobalLight(1.0f, 1.0f, 1.0f, 1.0f);
    sane->light_order = 5;
    for (int frame = 0; frame < 2; frame++) DrawFrame();
    ASSERT_EQ(r->lighting.gi_ready, 1);
    // All six GI stages are checked for NaN or infinite texels.
    for (int t : {GI_TEX_EMITTERS, GI_TEX_DISTANCE, GI_TEX_CASCADE_A, GI_TEX_CASCADE_B, GI_TEX_PROBES, GI_TEX_FINAL})
        EXPECT_EQ(reader->NonFiniteTexels(r->lighting.gi_current.textures[t]), 0) << "texture " << t;
}

// The 2 × 2 texture has its left column opaque red and its right column clear. With a size of 2
// units, 1 pixel per unit and a centred pivot, the sprite at (-2, 2) covers x from -3 to -1, so
// -2.5 lands on the opaque half and -1.5 on the clear one.
TEST_F(GIGpu, SpriteEmittersAndSilhouettesKeepOnlyTheirOpaqueTexels) {
    // A 2 x 2 unit sprite: its left half opaque red, its right half clear.
    const uint32_t red = 0xFF0000FFu, clear = 0x00FF0000u;
    const uint32_t texels[4] = {red, clear, red, clear};
    Sprite half{};
    half.texture = Texture_Create(app_, 2, 2, texels, GPU_FILTER_POINT);
    half.width = half.height = 2.0f;
    half.pivot_x = half.pivot_y = 0.5f;
    half.pixels_per_unit = 1.0f;
    uint32_t sprite = Sprite_Create(app_, &half);
    AddGlobalLight(0.0f, 0.0f, 0.0f, 1.0f);
    Entity glowing = AddEntity(-2.0f, 2.0f);
    SpriteRenderer* tinted =
        static_cast<SpriteRenderer*>(Component_Add(app_, glowing, KST_TYPE_SPRITE_RENDERER));
    tinted->sprite = sprite;
    tinted->color[0] = 0.5f;
    GIEmitter2D* emitter = static_cast<GIEmitter2D*>(Component_Add(app_, glowing, KST_TYPE_GI_EMITTER2D));
    emitter->intensity = 3.0f;
    Entity standing = AddEntity(2.0f, -2.0f);
    static_cast<SpriteRenderer*>(Component_Add(app_, standing, KST_TYPE_SPRITE_RENDERER))->sprite = sprite;
    static_cast<ShadowCaster2D*>(Component_Add(app_, standing, KST_TYPE_SHADOW_CASTER2D))->casting_source =
        CASTER_SOURCE_OWN_POINTS;
    DrawFrame();
    ASSERT_EQ(r->lighting.gi_ready, 1);
    Texels scene = Read(GI_TEX_EMITTERS);
    const float* lit = scene.At(-2.5f, 2.0f);
    // Emitter colour 1 × intensity 3 × renderer red 0.5 × texel red 1 gives 1.5.
    EXPECT_NEAR(lit[0], 1.5f, kStep) << "colour x intensity x renderer colour x texel";
    EXPECT_NEAR(lit[1], 0.0f, kStep);
    EXPECT_NEAR(lit[3], 1.0f, kStep);
    EXPECT_NEAR(scene.At(-1.5f, 2.0f)[3], 0.0f, kStep) << "clear texels emit nothing";
    // The caster at (2, -2) uses the same sprite, so x = 1.5 falls on its opaque half and x = 2.5
    // on its clear half.
    EXPECT_NEAR(scene.At(1.5f, -2.0f)[3], 1.0f, kStep) << "the silhouette's opaque half occludes";
    EXPECT_NEAR(scene.At(1.5f, -2.0f)[0], 0.0f, kStep);
    EXPECT_NEAR(scene.At(2.5f, -2.0f)[3], 0.0f, kStep) << "its clear half does not";
}

}  // namespace
