// The post chain on a real device, read back.
#include "tests/common/stb_image_static.h"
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

// The size of the render target and of every readback; Bilinear and the pixel probes rely on it.
constexpr int kWidth = 160, kHeight = 90;
// The stored image the bloom, ACES and vignette frame is compared with. It is rewritten from the
// frame when KST_UPDATE_REFERENCE is set.
const std::string kReference =
    std::string(KST_TEST_SOURCE_DIR) + "/tests/post_processing_gpu/reference/bloom_aces_vignette.png";

class PostGpu : public ::testing::Test {
protected:
    // It is static because the case tables use lambdas without captures. Those convert to function
    // pointers and can only reach static state. It is made in EachEffectGivesItsFormulasPixel and
    // keeps its value for any test after it.
    static inline uint32_t grain = 0;  // a flat custom grain texture, for the grain probe
    TestCameraReadback rb{"kst_post_gpu_"};
    Entity camera = 0;

    // The data folder is copied into the readback's root before Start, so profiles, materials and
    // the dirt texture load by their Assets paths.
    void SetUp() override {
        fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests/post_processing/data/Assets", rb.root / "Assets",
                 fs::copy_options::recursive);
        ASSERT_EQ(rb.Start(kWidth, kHeight), 1);
        // The camera renders through the post chain. Its background channels all differ, so a tint
        // shows in the corners.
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
        // Scale stretches the sprite by `size` in x and y. Colours come in as 8-bit values divided
        // by 255, so the direct frame reproduces them exactly.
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
        // White on the left, red-orange in the centre, green on the right; the white square is the
        // bright source for bloom.
        Square(-4.0f, 0.0f, 3.0f, 255, 255, 255);
        Square(0.0f, 1.0f, 2.5f, 200, 30, 10);
        Square(4.0f, -1.0f, 3.0f, 17, 180, 90);
    }
    // A global volume with a profile made in code; the profile for filling in.
    VolumeStack* GlobalVolume(float priority = 0.0f) {
        // The volume entity gets no Transform or collider. The returned stack belongs to the
        // profile, so edits made after this call show in the next frame.
        int id = VolumeProfile_Create(&rb.app);
        Entity e = Entity_Create(&rb.app);
        Volume* v = static_cast<Volume*>(Component_Add(&rb.app, e, KST_TYPE_VOLUME));
        v->profile = id;
        v->priority = priority;
        return &VolumeProfile_Get(&rb.app, id)->stack;
    }
    // A reference frame with the post chain off. The chain is switched back on afterwards, so the
    // next frame goes through it.
    std::vector<uint8_t> Direct(const char* name) {
        Render_SetPostProcessing(&rb.app, 0);
        std::vector<uint8_t> px = rb.Frame(name);
        Render_SetPostProcessing(&rb.app, 1);
        return px;
    }
    // Sets present 1, active 1 and the given override mask.
    static void Enable(VolumeEffectHeader* h, uint32_t overrides) { *h = {1, 1, overrides}; }
};

// Returns the worst single-byte difference over the two pictures, alpha included; 0 means
// identical. b must be at least as long as a.
int Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// One inactive effect and nothing else must leave the image identical bit for bit to the direct
// frame, with HDR off and on.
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
    // Loads the profile through the table, so the reference follows the file in the data folder.
    v->profile = VolumeProfile_Load(&rb.app, "Assets/Profiles/bloom_aces_vignette.volume");
    for (int high_quality : {0, 1}) {
        VolumeProfile_Get(&rb.app, v->profile)->stack.bloom.high_quality_filtering = uint8_t(high_quality);
        // Setting bit 5 makes the blend take the flag from the profile; without it the default
        // would stay.
        VolumeProfile_Get(&rb.app, v->profile)->stack.bloom.header.overrides |= 1u << 5;
        std::vector<uint8_t> px = rb.Frame(high_quality ? "high_quality" : "bloom_aces_vignette");
        // The vignette darkens the corners, bloom spreads the white square's light.
        TestRgba corner = rb.At(px, 1, 1), centre_bg = rb.At(px, 80, 75);
        // Pixel (1, 1) against a background point low in the middle: the vignette must darken the
        // corner.
        EXPECT_LT(corner.r + corner.g + corner.b, centre_bg.r + centre_bg.g + centre_bg.b);
        std::vector<uint8_t> direct = Direct("direct");
        TestRgba glow = rb.At(px, 62, 45), plain = rb.At(direct, 62, 45);  // just right of the white square
        EXPECT_GT(glow.r, plain.r + 10) << "no bloom beside the bright square";
        if (high_quality) continue;
        // With the variable set, the frame is written first, so the comparison that follows passes
        // by construction.
        if (getenv("KST_UPDATE_REFERENCE")) {
            ASSERT_NE(stbi_write_png(kReference.c_str(), kWidth, kHeight, 4, px.data(), kWidth * 4), 0);
        }
        int w = 0, h = 0, n = 0;
        stbi_uc* reference = stbi_load(kReference.c_str(), &w, &h, &n, 4);
        ASSERT_NE(reference, nullptr) << kReference;
        // Only the pixel count is checked, so a reference of other dimensions with the same area
        // would pass this line.
        ASSERT_EQ(w * h, kWidth * kHeight);
        // Each byte may differ from the reference by up to 3 levels.
        EXPECT_LE(Difference(px, std::vector<uint8_t>(reference, reference + px.size())), 3);
        stbi_image_free(reference);
    }
}

// Clamps to 0–1 and rounds to nearest: 0.5 gives 128.
uint8_t Byte(float srgb) { return uint8_t(std::clamp(srgb, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Maps linear x to 0–1 with a rational fit. Linear 0.181 gives about 0.107.
float AcesCurve(float x) {
    // A grey input stays grey through both matrices (their rows sum to 1).
    float fit = (x * (x + 0.0245786f) - 0.000090537f) / (x * (0.983729f * x + 0.4329510f) + 0.238081f);
    return std::clamp(fit, 0.0f, 1.0f);
}

TEST_F(PostGpu, TonemappingAloneAndExposureThroughTheLut) {
    // The square is 20 units wide, so the probed centre lies on flat grey.
    const uint8_t grey = 118;  // about linear 0.18
    Square(0.0f, 0.0f, 20.0f, grey, grey, grey);
    float linear = SrgbToLinear(grey / 255.0f);
    VolumeStack* s = GlobalVolume();
    Enable(&s->tonemapping.header, 1u);
    s->tonemapping.mode = TONEMAP_ACES;
    // Exposure is set while ColorAdjustments is not present, so the first frame checks that
    // exposure is ignored.
    s->color_adjustments.post_exposure = 1.0f;  // not present: no grading, no exposure
    std::vector<uint8_t> px = rb.Frame("aces");
    // The expected byte takes 118 to linear 0.181, through the curve to about 0.107, and back to
    // sRGB as about 92.
    EXPECT_NEAR(rb.At(px, 80, 45).g, Byte(LinearToSrgb(AcesCurve(linear))), 2);

    // Exposure 1 without tonemapping doubles linear mid grey through the lookup table.
    s->tonemapping.header = {};
    // With tonemapping cleared, exposure acts alone: linear 0.181 doubled to 0.362 comes back as a
    // byte of about 162.
    Enable(&s->color_adjustments.header, 1u);
    px = rb.Frame("exposure");
    EXPECT_NEAR(rb.At(px, 80, 45).g, Byte(LinearToSrgb(2.0f * linear)), 3);
    // Alpha stays opaque after grading.
    EXPECT_EQ(rb.At(px, 80, 45).a, 255);
}

TEST_F(PostGpu, AntiAliasingWithAndWithoutAfterPostPasses) {
    // Turned 30 degrees, the square's edges run diagonally and step from pixel to pixel.
    Entity e = Square(0.0f, 0.0f, 5.0f, 255, 255, 255);
    static_cast<Transform*>(Component_Get(&rb.app, e, KST_TYPE_TRANSFORM))->rotation[2] = 30.0f;
    CameraOf(camera)->background[0] = CameraOf(camera)->background[1] = CameraOf(camera)->background[2] = 0.0f;
    std::vector<uint8_t> sharp = rb.Frame("sharp");
    // Counts pixels whose red lies strictly between 20 and 235, the in-between values a smoothed
    // black and white edge leaves.
    auto soft_edges = [](const std::vector<uint8_t>& px) {
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 20 && px[i] < 235;
        return n;
    };
    CameraOf(camera)->antialiasing = 1;
    std::vector<uint8_t> smooth = rb.Frame("fxaa");
    // FXAA must add more than 20 such pixels, while flat white and flat black stay exact.
    EXPECT_GT(soft_edges(smooth), soft_edges(sharp) + 20);
    EXPECT_EQ(rb.At(smooth, 80, 45).r, 255);  // flat areas keep their colour
    EXPECT_EQ(rb.At(smooth, 2, 2).r, 0);

    // An inverting pass after the final pass, then anti-aliasing.
    VolumeStack* s = GlobalVolume();
    Enable(&s->full_screen_pass.header, 0x3F);  // material, injection and intensity of slots 1 and 2
    // The slot values are material, injection point and intensity.
    s->full_screen_pass.slots[0] = {Material_Load(&rb.app, "Assets/Materials/invert.mat"), FULL_SCREEN_AFTER_POST, 1};
    ASSERT_NE(s->full_screen_pass.slots[0].material, 0);
    std::vector<uint8_t> inverted = rb.Frame("inverted_fxaa");
    // After inversion, the white centre reads 0 and the black corner 255.
    EXPECT_EQ(rb.At(inverted, 80, 45).r, 0);
    EXPECT_EQ(rb.At(inverted, 2, 2).r, 255);
    EXPECT_GT(soft_edges(inverted), soft_edges(sharp) + 20);
    CameraOf(camera)->antialiasing = 0;
    inverted = rb.Frame("inverted");
    EXPECT_EQ(rb.At(inverted, 2, 2).r, 255);
    // Without anti-aliasing, the inverted frame has exactly the sharp frame's count. Inverting
    // maps a value v to 255 − v, and 20 < v < 235 holds exactly when 20 < 255 − v < 235.
    EXPECT_EQ(soft_edges(inverted), soft_edges(sharp));
}

TEST_F(PostGpu, AFullScreenPassThatDoesNotCompileIsSkipped) {
    Scene();
    std::vector<uint8_t> direct = Direct("direct");
    VolumeStack* s = GlobalVolume();
    Enable(&s->full_screen_pass.header, 0x3F);  // material, injection and intensity of slots 1 and 2
    // Slot 1's material does not build and slot 2 has intensity 0. The broken slot must log under
    // the render tag and be skipped, and the zero-intensity slot has no effect, so the frame
    // equals the direct one exactly.
    s->full_screen_pass.slots[0] = {Material_Load(&rb.app, "Assets/Materials/broken_post.mat"), 0, 1};
    s->full_screen_pass.slots[1] = {Material_Load(&rb.app, "Assets/Materials/invert.mat"), 0, 0};  // intensity 0
    // Stderr is captured around the one frame that tries to build the pass.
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
    // A small near-white square low in the centre gives bloom and the dirt case a bright source.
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
    // One profile serves every case. Each case resets it to defaults and then applies its own
    // settings, so nothing carries over.
    VolumeStack* stack = GlobalVolume();
    for (const Case& c : cases) {
        // Panini needs a perspective camera; all other cases use orthographic, and panini_ortho
        // checks that an orthographic view is left alone.
        CameraOf(camera)->orthographic = !c.perspective;
        // The direct frame is taken per case because the projection can change between cases.
        std::vector<uint8_t> direct = Direct("direct");
        VolumeStack_Defaults(stack);
        c.set(stack);
        // The dirt texture is loaded here because the capture-less lambdas have no App to load
        // with. Bit 8 of the dirt case's mask is the dirt texture's bit.
        if (!strcmp(c.name, "dirt")) stack->bloom.dirt_texture = Texture_Load(&rb.app, "Assets/Textures/dirt.png");
        std::vector<uint8_t> post = rb.Frame(c.name);
        // A change counts only above 8 levels. Custom grain with no texture and Panini on an
        // orthographic view must stay within that.
        EXPECT_EQ(Difference(direct, post) > 8, c.changes) << c.name;
    }
}

// A channel of the picture at uv, bilinear between pixel centres as the
// post programs sample it.
float Bilinear(const std::vector<uint8_t>& px, int channel, float u, float v) {
    // Converts uv to pixel-centre coordinates, clamped to the edges. For example, u 0.5 on 160
    // pixels gives x 79.5, which blends pixels 79 and 80 half and half.
    float x = std::clamp(u * kWidth - 0.5f, 0.0f, float(kWidth - 1));
    float y = std::clamp(v * kHeight - 0.5f, 0.0f, float(kHeight - 1));
    int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, kWidth - 1), y1 = std::min(y0 + 1, kHeight - 1);
    float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int xx, int yy) { return float(px[(size_t(yy) * kWidth + size_t(xx)) * 4 + size_t(channel)]); };
    // Interpolates along x on both rows, then between the two rows along y.
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// The weights sum to 1, so a grey (c, c, c) has luma c.
float Luma(const float c[3]) { return 0.2126729f * c[0] + 0.7151522f * c[1] + 0.0721750f * c[2]; }

// Soft-light blend of a by b. At b 0.5 both branches give a back, so a 0.5 balance leaves the
// channel unchanged.
float SoftLight(float a, float b) {
    return b < 0.5f ? 2 * a * b + a * a * (1 - 2 * b) : std::sqrt(a) * (2 * b - 1) + 2 * a * (1 - b);
}

// Where the Panini picture's point (x, y) comes from in the flat picture, for
// distance d: the direction at azimuth phi on the unit cylinder, seen from d
// behind its axis, lands at x = (d + 1) sin(phi) / (d + cos(phi)); the flat
// picture has it at tan(phi). Solved by bisection, independent of the program.
void PaniniSource(float x, float y, float d, float out[2]) {
    // The azimuth lies in (−π/2, π/2), where the projected x grows with phi. Each step halves the
    // interval, and 80 steps leave it far below float precision.
    double lo = -1.5707963, hi = 1.5707963;
    for (int i = 0; i < 80; i++) {
        double mid = (lo + hi) / 2;
        ((d + 1) * std::sin(mid) / (d + std::cos(mid)) < x ? lo : hi) = mid;
    }
    // The height is scaled by (d + cos φ)/(d + 1), then divided by cos φ to land on the flat
    // picture. At x 0, phi is 0 and y maps to itself.
    double phi = (lo + hi) / 2, height = y * (d + std::cos(phi)) / (d + 1);
    out[0] = float(std::tan(phi));
    out[1] = float(height / std::cos(phi));
}

// One known pixel per effect of the Final and Panini passes, against the
// effect's formula over the unprocessed picture: a wrong sign or axis moves or
// tints it visibly.
TEST_F(PostGpu, EachEffectGivesItsFormulasPixel) {
    // A picture that changes steeply from pixel to pixel: red saws to the
    // right, green downwards, blue along both; it covers the view of either
    // projection.
    const int tw = 2 * kWidth, th = 2 * kHeight;
    // The picture is twice the view in each direction, so its edges stay off-screen under
    // distortion and Panini. The 8-bit casts wrap, so red climbs 4 per pixel and falls back to 0
    // every 64 pixels.
    std::vector<uint8_t> ramp(size_t(tw) * th * 4);
    for (int y = 0; y < th; y++)
        for (int x = 0; x < tw; x++) {
            uint8_t* p = &ramp[(size_t(y) * tw + size_t(x)) * 4];
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x + y) * 3), p[3] = 255;
        }
    // Point filtering keeps each texel sharp, so the steep ramps survive into the direct frame.
    Sprite sprite{Texture_Create(&rb.app, tw, th, ramp.data(), GPU_FILTER_POINT), 0, 0, float(tw), float(th),
                  0.5f, 0.5f, kHeight / 10.0f, {}};
    Entity e = Square(0.0f, 0.0f, 1.0f, 255, 255, 255);
    static_cast<SpriteRenderer*>(Component_Get(&rb.app, e, KST_TYPE_SPRITE_RENDERER))->sprite =
        Sprite_Create(&rb.app, &sprite);
    // Every texel holds the same 32-bit value, so the grain is flat across the screen.
    grain = Texture_Create(&rb.app, 4, 4, std::vector<uint32_t>(16, 0xbf808080u).data(), GPU_FILTER_POINT);

    struct Case {
        const char* name;
        void (*set)(VolumeStack*);
        bool perspective;
        int x, y;  // the probed pixel
        // The expected 8-bit colour of the pixel from the unprocessed picture.
        void (*expect)(const std::vector<uint8_t>& direct, float u, float v, float fov, float out[3]);
    } cases[] = {
        {"distortion",
         [](VolumeStack* s) {
             // ~0u marks every parameter overridden, so the values set here and the defaults left
             // in place all take part in the blend.
             s->lens_distortion.header = {1, 1, ~0u};
             s->lens_distortion.intensity = -0.6f;
             s->lens_distortion.x_multiplier = 1.0f;
             s->lens_distortion.y_multiplier = 0.5f;
             s->lens_distortion.center[0] = 0.6f;
         },
         false, 140, 20,
         [](const std::vector<uint8_t>& direct, float u, float v, float, float out[3]) {
             // The angle is |100 × intensity| = 60, times 1.6, giving 96 degrees, capped at 160. A
             // center x of 0.6 becomes cx 0.2 in these terms.
             float theta = std::min(std::max(std::fabs(100 * -0.6f), 1.0f) * 1.6f, 160.0f) * 3.14159265f / 180;
             float cx = 2 * 0.6f - 1, cy = 0.0f, mx = 1.0f, my = 0.5f;
             float rx = mx * (u - 0.5f - cx), ry = my * (v - 0.5f - cy), ru = std::sqrt(rx * rx + ry * ry);
             // With negative intensity, the radius is remapped through atan, and the sample point
             // moves along (rx, ry) by scaled − 1.
             float scaled = (1 / ru) * (1 / theta) * std::atan(ru * 2 * std::tan(theta / 2));  // negative intensity
             for (int c = 0; c < 3; c++) out[c] = Bilinear(direct, c, u + rx * (scaled - 1), v + ry * (scaled - 1));
         }},
        {"aberration",
         [](VolumeStack* s) {
             s->chromatic_aberration.header = {1, 1, ~0u};
             s->chromatic_aberration.intensity = 1.0f;
         },
         false, 150, 10,
         [](const std::vector<uint8_t>& direct, float u, float v, float, float out[3]) {
             // k grows with the squared distance from the centre. At the probe (150, 10) it is
             // about 0.068, so green samples about 0.02 in u towards the centre and blue twice
             // that, while red stays in place.
             float cx = 2 * u - 1, cy = 2 * v - 1, k = (cx * cx + cy * cy) * 0.05f;
             float dx = -cx * k / 3, dy = -cy * k / 3;
             out[0] = Bilinear(direct, 0, u, v);
             out[1] = Bilinear(direct, 1, u + dx, v + dy);
             out[2] = Bilinear(direct, 2, u + 2 * dx, v + 2 * dy);
         }},
        {"panini",
         [](VolumeStack* s) {
             s->panini_projection.header = {1, 1, ~0u};
             s->panini_projection.distance = 0.5f;
             s->panini_projection.crop_to_fit = 1.0f;
         },
         true, 150, 12,
         [](const std::vector<uint8_t>& direct, float u, float v, float fov, float out[3]) {
             // These are the half-extents of the view at unit distance, from a field of view given
             // in degrees. With crop_to_fit 1, coordinates shrink by a(d + 1)/(d + a) before the
             // source is found.
             const float d = 0.5f, ext_y = std::tan(fov * 3.14159265f / 360), ext_x = ext_y * kWidth / kHeight;
             float a = 1 / std::sqrt(ext_x * ext_x + 1), scale = std::clamp(a * (d + 1) / (d + a), 0.0f, 1.0f);
             float source[2];
             PaniniSource((2 * u - 1) * ext_x * scale, (2 * v - 1) * ext_y * scale, d, source);
             for (int c = 0; c < 3; c++)
                 out[c] = Bilinear(direct, c, source[0] / ext_x * 0.5f + 0.5f, source[1] / ext_y * 0.5f + 0.5f);
         }},
        {"split_toning",
         [](VolumeStack* s) {
             s->split_toning.header = {1, 1, ~0u};
             s->split_toning.shadows[0] = 0.9f;
             s->split_toning.shadows[2] = 0.2f;
             s->split_toning.highlights[1] = 0.7f;
         },
         false, 40, 60,
         [](const std::vector<uint8_t>& direct, float u, float v, float, float out[3]) {
             // The components left unset stay at 0.5, a neutral balance for the soft-light blend.
             const float shadows[3] = {0.9f, 0.5f, 0.2f}, highlights[3] = {0.5f, 0.7f, 0.5f};
             float g[3];
             // The blend works in a 1/2.2 gamma space and goes back afterwards. Shadows weigh by 1
             // − luma and highlights by luma.
             for (int c = 0; c < 3; c++) g[c] = std::pow(SrgbToLinear(Bilinear(direct, c, u, v) / 255), 1 / 2.2f);
             float clamped[3] = {std::min(g[0], 1.0f), std::min(g[1], 1.0f), std::min(g[2], 1.0f)};
             float l = std::clamp(Luma(clamped), 0.0f, 1.0f);
             for (int c = 0; c < 3; c++) {
                 float t = SoftLight(g[c], 0.5f + (shadows[c] - 0.5f) * (1 - l));
                 t = SoftLight(t, 0.5f + (highlights[c] - 0.5f) * l);
                 out[c] = LinearToSrgb(std::pow(t, 2.2f)) * 255;
             }
         }},
        {"grain",
         [](VolumeStack* s) {
             s->film_grain.header = {1, 1, ~0u};
             s->film_grain.type = 10;
             s->film_grain.intensity = 0.25f;
             s->film_grain.response = 0.0f;
             s->film_grain.texture = grain;
         },
         false, 60, 50,
         [](const std::vector<uint8_t>& direct, float u, float v, float, float out[3]) {
             // A flat grain alpha of 0xbf: g = (0.749 - 0.5) x 2; weight 1 at response 0.
             float g = (0xbf / 255.0f - 0.5f) * 2;
             // Linear colour is multiplied by 1 + 0.498 × 4 × 0.25, about 1.5, and capped at 1
             // before going back to sRGB.
             for (int c = 0; c < 3; c++)
                 out[c] = LinearToSrgb(std::min(SrgbToLinear(Bilinear(direct, c, u, v) / 255) * (1 + g * 4 * 0.25f),
                                                1.0f)) * 255;
         }},
    };
    VolumeStack* stack = GlobalVolume();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraOf(camera)->orthographic = !c.perspective;
        // Defaults come before the direct frame and the case's settings after it, so each case
        // starts from a neutral stack.
        VolumeStack_Defaults(stack);
        std::vector<uint8_t> direct = Direct("direct");
        c.set(stack);
        std::vector<uint8_t> post = rb.Frame(c.name);
        float expected[3];
        // The probe's uv is its pixel centre; only the Panini case uses fov.
        c.expect(direct, (c.x + 0.5f) / kWidth, (c.y + 0.5f) / kHeight, CameraOf(camera)->fov, expected);
        TestRgba got = rb.At(post, c.x, c.y), plain = rb.At(direct, c.x, c.y);
        const int channels[3] = {got.r, got.g, got.b}, before[3] = {plain.r, plain.g, plain.b};
        int moved = 0;
        for (int k = 0; k < 3; k++) {
            // Each channel may miss the formula by up to 3 levels. At least one channel must move
            // more than 8 from the direct frame, so a probe where the effect changes nothing
            // fails.
            EXPECT_NEAR(channels[k], expected[k], 3.0f) << "channel " << k;
            moved = std::max(moved, std::abs(channels[k] - before[k]));
        }
        EXPECT_GT(moved, 8) << "the probe must show the effect";
    }
}

TEST_F(PostGpu, TheDepthCopyHidesALaterDrawBehindTheScene) {
    // The post camera draws an opaque quad at z 0; a second camera without
    // clears then draws a red square behind it.
    Entity quad = Entity_Create(&rb.app);
    Transform* t = static_cast<Transform*>(Component_Add(&rb.app, quad, KST_TYPE_TRANSFORM));
    t->scale[0] = t->scale[1] = t->scale[2] = 4.0f;
    // Mesh 1 gets a default opaque material. Layer masks keep each object to its own camera: the
    // quad to the post camera, the red square to the second.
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
    // In the centre the red square must not show over the quad. That requires the post camera's
    // depth to survive its chain for the later camera.
    EXPECT_LT(centre.r - centre.g, 10) << "the red square shows through the quad";
    // Beside the quad nothing hides the red square, so it shows pure.
    EXPECT_EQ(beside.r, 255);
    EXPECT_EQ(beside.g, 0);
}

TEST_F(PostGpu, ACameraWithoutColourClearKeepsOrBlacksWhatIsUnder) {
    // A first camera fills the target blue; the post camera above it clears depth only.
    CameraOf(camera)->clear_flags = 1;
    // Depth 1 puts the post camera after `below`, whose culling mask 0 draws only its blue
    // background.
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
        // A null colour view makes the target unreadable. The original target is restored right
        // after the frame.
        if (!c.readable) rb.target.color_view = nullptr;  // as a back buffer that cannot be sampled
        std::vector<uint8_t> px = rb.Frame(c.name);
        rb.target = target;
        // A readable target keeps the blue from below in the corner; a target that cannot be
        // sampled gives black there. Alpha stays 255 in both cases.
        EXPECT_EQ(rb.At(px, 3, 3).b, c.corner_blue) << c.name;
        EXPECT_EQ(rb.At(px, 3, 3).a, 255) << c.name;
        // The green square drawn by the post camera shows in both cases.
        EXPECT_EQ(rb.At(px, 80, 45).g, 255) << c.name;
    }
}

}  // namespace
