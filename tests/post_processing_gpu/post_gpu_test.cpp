// The post chain on a real device, read back.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "render/components/render_components.h"
#include "render/materials/material.h"
#include "render/post/grading/color_grading.h"
#include "render/post/post.h"
#include "render/renderer.h"
#include "tests/common/camera_readback.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 160, kHeight = 90;
const std::string kReference =
    std::string(KST_TEST_SOURCE_DIR) + "/tests/post_processing_gpu/reference/bloom_aces_vignette.png";

class PostGpu : public ::testing::Test {
protected:
    TestCameraReadback rb{"kst_post_gpu_"};
    Entity camera = 0;

    void SetUp() override {
        fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests/post_processing/data/Assets", rb.root / "Assets",
                 fs::copy_options::recursive);
        ASSERT_EQ(rb.Start(kWidth, kHeight), 1);
        camera = rb.AddCamera(0.0f, 0.0f, 5.0f);
        Camera* c = CameraOf(camera);
        c->post_processing = 1;
        c->background[0] = 0.2f;
        c->background[1] = 0.3f;
        c->background[2] = 0.4f;
    }
    void TearDown() override { VolumeProfiles_Shutdown(&rb.app); }
    Camera* CameraOf(Entity e) { return static_cast<Camera*>(Component_Get(&rb.app, e, KST_TYPE_CAMERA)); }

    // A square of the built-in sprite, `size` units wide, at (x, y, z).
    Entity Square(float x, float y, float size, uint8_t r, uint8_t g, uint8_t b, float z = 0.0f) {
        Entity e = Entity_Create(&rb.app);
        Transform* t = static_cast<Transform*>(Component_Add(&rb.app, e, KST_TYPE_TRANSFORM));
        t->position[0] = x;
        t->position[1] = y;
        t->position[2] = z;
        t->scale[0] = t->scale[1] = size;
        SpriteRenderer* s = static_cast<SpriteRenderer*>(Component_Add(&rb.app, e, KST_TYPE_SPRITE_RENDERER));
        s->sprite = Sprite_Square(&rb.app);
        s->color[0] = r / 255.0f;
        s->color[1] = g / 255.0f;
        s->color[2] = b / 255.0f;
        s->color[3] = 1.0f;
        return e;
    }
    // An opaque scene of exact 8-bit colours.
    void Scene() {
        Square(-4.0f, 0.0f, 3.0f, 255, 255, 255);
        Square(0.0f, 1.0f, 2.5f, 200, 30, 10);
        Square(4.0f, -1.0f, 3.0f, 17, 180, 90);
    }
    // A global volume with a profile made in code; the profile for filling in.
    VolumeStack* GlobalVolume(float priority = 0.0f) {
        int id = VolumeProfile_Create(&rb.app);
        Entity e = Entity_Create(&rb.app);
        Volume* v = static_cast<Volume*>(Component_Add(&rb.app, e, KST_TYPE_VOLUME));
        v->profile = id;
        v->priority = priority;
        return &VolumeProfile_Get(&rb.app, id)->stack;
    }
    std::vector<uint8_t> Direct(const char* name) {
        Render_SetPostProcessing(&rb.app, 0);
        std::vector<uint8_t> px = rb.Frame(name);
        Render_SetPostProcessing(&rb.app, 1);
        return px;
    }
    static void Enable(VolumeEffectHeader* h, uint32_t overrides) { *h = {1, 1, overrides}; }
};

int Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(PostGpu, ANeutralStackCopiesTheImageBitForBit) {
    Scene();
    GlobalVolume()->bloom.header = {1, 0, 1u << 1};  // present but inactive: still neutral
    for (int hdr : {0, 1}) {
        Render_SetHDR(&rb.app, hdr);
        std::vector<uint8_t> direct = Direct("direct");
        std::vector<uint8_t> post = rb.Frame(hdr ? "post_hdr" : "post");
        EXPECT_EQ(Difference(direct, post), 0) << "hdr " << hdr;
    }
}

TEST_F(PostGpu, BloomAcesAndVignetteMatchTheReference) {
    Scene();
    Volume* v = static_cast<Volume*>(Component_Add(&rb.app, Entity_Create(&rb.app), KST_TYPE_VOLUME));
    v->profile = VolumeProfile_Load(&rb.app, "Assets/Profiles/bloom_aces_vignette.volume");
    for (int high_quality : {0, 1}) {
        VolumeProfile_Get(&rb.app, v->profile)->stack.bloom.high_quality_filtering = uint8_t(high_quality);
        VolumeProfile_Get(&rb.app, v->profile)->stack.bloom.header.overrides |= 1u << 5;
        std::vector<uint8_t> px = rb.Frame(high_quality ? "high_quality" : "bloom_aces_vignette");
        // The vignette darkens the corners, bloom spreads the white square's light.
        TestRgba corner = rb.At(px, 1, 1), centre_bg = rb.At(px, 80, 75);
        EXPECT_LT(corner.r + corner.g + corner.b, centre_bg.r + centre_bg.g + centre_bg.b);
        std::vector<uint8_t> direct = Direct("direct");
        TestRgba glow = rb.At(px, 62, 45), plain = rb.At(direct, 62, 45);  // just right of the white square
        EXPECT_GT(glow.r, plain.r + 10) << "no bloom beside the bright square";
        if (high_quality) continue;
        if (getenv("KST_UPDATE_REFERENCE")) {
            ASSERT_NE(stbi_write_png(kReference.c_str(), kWidth, kHeight, 4, px.data(), kWidth * 4), 0);
        }
        int w = 0, h = 0, n = 0;
        stbi_uc* reference = stbi_load(kReference.c_str(), &w, &h, &n, 4);
        ASSERT_NE(reference, nullptr) << kReference;
        ASSERT_EQ(w * h, kWidth * kHeight);
        EXPECT_LE(Difference(px, std::vector<uint8_t>(reference, reference + px.size())), 3);
        stbi_image_free(reference);
    }
}

uint8_t Byte(float srgb) { return uint8_t(std::clamp(srgb, 0.0f, 1.0f) * 255.0f + 0.5f); }

float AcesCurve(float x) {
    // A grey input stays grey through both matrices (their rows sum to 1).
    float fit = (x * (x + 0.0245786f) - 0.000090537f) / (x * (0.983729f * x + 0.4329510f) + 0.238081f);
    return std::clamp(fit, 0.0f, 1.0f);
}

TEST_F(PostGpu, TonemappingAloneAndExposureThroughTheLut) {
    const uint8_t grey = 118;  // about linear 0.18
    Square(0.0f, 0.0f, 20.0f, grey, grey, grey);
    float linear = SrgbToLinear(grey / 255.0f);
    VolumeStack* s = GlobalVolume();
    Enable(&s->tonemapping.header, 1u);
    s->tonemapping.mode = TONEMAP_ACES;
    s->color_adjustments.post_exposure = 1.0f;  // not present: no grading, no exposure
    std::vector<uint8_t> px = rb.Frame("aces");
    EXPECT_NEAR(rb.At(px, 80, 45).g, Byte(LinearToSrgb(AcesCurve(linear))), 2);

    // Exposure 1 without tonemapping doubles linear mid grey through the lookup table.
    s->tonemapping.header = {};
    Enable(&s->color_adjustments.header, 1u);
    px = rb.Frame("exposure");
    EXPECT_NEAR(rb.At(px, 80, 45).g, Byte(LinearToSrgb(2.0f * linear)), 3);
    EXPECT_EQ(rb.At(px, 80, 45).a, 255);
}

TEST_F(PostGpu, AntiAliasingWithAndWithoutAfterPostPasses) {
    Entity e = Square(0.0f, 0.0f, 5.0f, 255, 255, 255);
    static_cast<Transform*>(Component_Get(&rb.app, e, KST_TYPE_TRANSFORM))->rotation[2] = 30.0f;
    CameraOf(camera)->background[0] = CameraOf(camera)->background[1] = CameraOf(camera)->background[2] = 0.0f;
    std::vector<uint8_t> sharp = rb.Frame("sharp");
    auto soft_edges = [](const std::vector<uint8_t>& px) {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 20 && px[i] < 235;
        return n;
    };
    CameraOf(camera)->antialiasing = 1;
    std::vector<uint8_t> smooth = rb.Frame("fxaa");
    EXPECT_GT(soft_edges(smooth), soft_edges(sharp) + 20);
    EXPECT_EQ(rb.At(smooth, 80, 45).r, 255);  // flat areas keep their colour
    EXPECT_EQ(rb.At(smooth, 2, 2).r, 0);

    // An inverting pass after the final pass, then anti-aliasing.
    VolumeStack* s = GlobalVolume();
    Enable(&s->full_screen_pass.header, 0x3F);  // material, injection and intensity of slots 1 and 2
    s->full_screen_pass.slots[0] = {Material_Load(&rb.app, "Assets/Materials/invert.mat"), FULL_SCREEN_AFTER_POST, 1};
    ASSERT_NE(s->full_screen_pass.slots[0].material, 0);
    std::vector<uint8_t> inverted = rb.Frame("inverted_fxaa");
    EXPECT_EQ(rb.At(inverted, 80, 45).r, 0);
    EXPECT_EQ(rb.At(inverted, 2, 2).r, 255);
    EXPECT_GT(soft_edges(inverted), soft_edges(sharp) + 20);
    CameraOf(camera)->antialiasing = 0;
    inverted = rb.Frame("inverted");
    EXPECT_EQ(rb.At(inverted, 2, 2).r, 255);
    EXPECT_EQ(soft_edges(inverted), soft_edges(sharp));
}

TEST_F(PostGpu, AFullScreenPassThatDoesNotCompileIsSkipped) {
    Scene();
    std::vector<uint8_t> direct = Direct("direct");
    VolumeStack* s = GlobalVolume();
    Enable(&s->full_screen_pass.header, 0x3F);  // material, injection and intensity of slots 1 and 2
    s->full_screen_pass.slots[0] = {Material_Load(&rb.app, "Assets/Materials/broken_post.mat"), 0, 1};
    s->full_screen_pass.slots[1] = {Material_Load(&rb.app, "Assets/Materials/invert.mat"), 0, 0};  // intensity 0
    testing::internal::CaptureStderr();
    std::vector<uint8_t> post = rb.Frame("broken");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("[KST_Render] Full Screen Pass: "), std::string::npos) << errors;
    EXPECT_EQ(Difference(direct, post), 0);
}

// Every other effect changes the picture (validation stays quiet); Panini
// needs a perspective camera and leaves an orthographic view alone.
TEST_F(PostGpu, EachEffectChangesThePicture) {
    Scene();
    Square(0.0f, -3.0f, 1.0f, 250, 250, 250);
    struct Case {
        const char* name;
        void (*set)(VolumeStack*);
        bool perspective;
        bool changes;
    } cases[] = {
        {"grain", [](VolumeStack* s) { s->film_grain.header = {1, 1, 3u}, s->film_grain.intensity = 1.0f; }, false, true},
        {"custom_grain", [](VolumeStack* s) { s->film_grain.header = {1, 1, 3u}, s->film_grain.type = 10, s->film_grain.intensity = 1.0f; }, false, false},
        {"aberration", [](VolumeStack* s) { s->chromatic_aberration.header = {1, 1, 1u}, s->chromatic_aberration.intensity = 1.0f; }, false, true},
        {"distortion", [](VolumeStack* s) { s->lens_distortion.header = {1, 1, 1u}, s->lens_distortion.intensity = -0.6f; }, false, true},
        {"split_toning", [](VolumeStack* s) { s->split_toning.header = {1, 1, 1u}, s->split_toning.shadows[0] = 1.0f; }, false, true},
        {"mixer", [](VolumeStack* s) { s->channel_mixer.header = {1, 1, 2u}, s->channel_mixer.mix[0][1] = 60.0f; }, false, true},
        {"neutral_tonemap", [](VolumeStack* s) { s->tonemapping.header = {1, 1, 1u}, s->tonemapping.mode = 1; }, false, true},
        {"panini_ortho", [](VolumeStack* s) { s->panini_projection.header = {1, 1, 1u}, s->panini_projection.distance = 1.0f; }, false, false},
        {"panini", [](VolumeStack* s) { s->panini_projection.header = {1, 1, 1u}, s->panini_projection.distance = 1.0f; }, true, true},
        {"dirt", [](VolumeStack* s) { s->bloom.header = {1, 1, 2u | 0x300u}, s->bloom.intensity = 1.0f, s->bloom.dirt_intensity = 5.0f; }, false, true},
    };
    VolumeStack* stack = GlobalVolume();
    for (const Case& c : cases) {
        CameraOf(camera)->orthographic = !c.perspective;
        std::vector<uint8_t> direct = Direct("direct");
        VolumeStack_Defaults(stack);
        c.set(stack);
        if (!strcmp(c.name, "dirt")) stack->bloom.dirt_texture = Texture_Load(&rb.app, "Assets/Textures/dirt.png");
        std::vector<uint8_t> post = rb.Frame(c.name);
        EXPECT_EQ(Difference(direct, post) > 8, c.changes) << c.name;
    }
}

TEST_F(PostGpu, TheDepthCopyHidesALaterDrawBehindTheScene) {
    // The post camera draws an opaque quad at z 0; a second camera without
    // clears then draws a red square behind it.
    Entity quad = Entity_Create(&rb.app);
    Transform* t = static_cast<Transform*>(Component_Add(&rb.app, quad, KST_TYPE_TRANSFORM));
    t->scale[0] = t->scale[1] = t->scale[2] = 4.0f;
    static_cast<MeshFilter*>(Component_Add(&rb.app, quad, KST_TYPE_MESH_FILTER))->mesh = 1;
    MaterialInfo info;
    Material_DefaultInfo(&info);
    info.mode = MATERIAL_OPAQUE;
    static_cast<MeshRenderer*>(Component_Add(&rb.app, quad, KST_TYPE_MESH_RENDERER))->material =
        Material_Create(&rb.app, &info);
    Entity red = Square(0.0f, 0.0f, 9.0f, 255, 0, 0, 5.0f);
    Entity_SetLayer(&rb.app, red, 1);
    CameraOf(camera)->culling_mask = 1u;
    Entity second = rb.AddCamera(0.0f, 0.0f, 5.0f);
    CameraOf(second)->clear_flags = 2;
    CameraOf(second)->depth = 1.0f;
    CameraOf(second)->culling_mask = 2u;
    std::vector<uint8_t> px = rb.Frame("depth");
    TestRgba centre = rb.At(px, 80, 45), beside = rb.At(px, 80 + 30, 45);
    EXPECT_LT(centre.r - centre.g, 10) << "the red square shows through the quad";
    EXPECT_EQ(beside.r, 255);
    EXPECT_EQ(beside.g, 0);
}

TEST_F(PostGpu, ACameraWithoutColourClearKeepsOrBlacksWhatIsUnder) {
    // A first camera fills the target blue; the post camera above it clears depth only.
    CameraOf(camera)->clear_flags = 1;
    CameraOf(camera)->depth = 1.0f;
    Entity below = rb.AddCamera(0.0f, 0.0f, 5.0f);
    CameraOf(below)->background[2] = 1.0f;
    CameraOf(below)->culling_mask = 0;
    Square(0.0f, 0.0f, 2.0f, 0, 255, 0);
    struct Case {
        const char* name;
        bool readable;
        int corner_blue;
    } cases[] = {{"readable", true, 255}, {"back_buffer", false, 0}};
    for (const Case& c : cases) {
        GPURenderTarget target = rb.target;
        if (!c.readable) rb.target.color_view = nullptr;  // as a back buffer that cannot be sampled
        std::vector<uint8_t> px = rb.Frame(c.name);
        rb.target = target;
        EXPECT_EQ(rb.At(px, 3, 3).b, c.corner_blue) << c.name;
        EXPECT_EQ(rb.At(px, 3, 3).a, 255) << c.name;
        EXPECT_EQ(rb.At(px, 80, 45).g, 255) << c.name;
    }
}

}  // namespace
