// Shader assets on a real Vulkan device: every generated variant passes the
// GPU layer's compile check, and the shader table keeps its last working
// program through bad edits while reporting the asset line.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "tests/common/vulkan_device.h"

namespace fs = std::filesystem;

namespace {

// One Vulkan device and window serve the whole suite, made once in SetUpTestSuite. Each test gets
// a fresh copy of the test assets and a fresh App in SetUp, which TearDown shuts down and deletes.
class ShaderGpu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failure here is not asserted; SetUp's check of device_ then fails every test on its
        // own.
        Test_CreateVulkanDevice("shaders", &window_, &device_);
    }
    static void TearDownTestSuite() {
        // Either pointer can still be null if device creation failed in SetUpTestSuite.
        if (device_) GPU_DestroyDevice(device_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        ASSERT_NE(device_, nullptr);
        root_ = fs::temp_directory_path() / ("kst_shader_gpu_" + std::to_string(getpid()));
        // Clears a folder left behind by an earlier run that had the same process id, so the copy
        // below starts empty.
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(fs::path(KST_TEST_SOURCE_DIR) / "tests/data/Assets", root_ / "Assets", fs::copy_options::recursive);
        // Resetting the App keeps asset state from the previous test out of this one.
        app_ = App{};
        ASSERT_EQ(Asset_Init(&app_, root_.c_str(), device_), 1);
    }
    void TearDown() override {
        Asset_Shutdown(&app_);
        fs::remove_all(root_);
    }
    // Writes an asset file and moves its modify time on, so a refresh sees it.
    void Rewrite(const char* asset, const std::string& text) {
        fs::path path = root_ / asset;
        auto before = fs::last_write_time(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        // Setting the time two seconds past the old one, rather than leaving the write's own time,
        // makes the change visible even when the write lands in the same timestamp tick as the
        // copy.
        fs::last_write_time(path, before + std::chrono::seconds(2));
    }
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Static because the suite-level setup and teardown that fill them are static.
    static SDL_Window* window_;
    static GPUDevice* device_;
    fs::path root_;
    App app_{};
};

SDL_Window* ShaderGpu::window_ = nullptr;
GPUDevice* ShaderGpu::device_ = nullptr;

TEST_F(ShaderGpu, EveryGeneratedVariantPassesTheCompileCheck) {
    const struct {
        const char* shader;
        int variants[4];
        int variant_count;
    } shaders[] = {{"tint.shader", {0, 1, 2, 5}, 4}, {"wobble.shader", {3}, 1}, {"grey.shader", {4}, 1}};
    const char* pixel_entries[] = {"PS", "PSNormal", "PSLit", "PSSil", "PSWire"};
    for (const auto& s : shaders) {
        std::string text = Read(root_ / "Assets/Shaders" / s.shader);
        for (int k = 0; k < s.variant_count; k++) {
            int variant = s.variants[k];
            char error[4096] = {};
            char* program = Shader_GenerateFromText(text.c_str(), s.shader, variant, error, sizeof error);
            ASSERT_NE(program, nullptr) << error;
            // Entry points each variant emits (variants 3 and 5 have no normal, lit or silhouette pass).
            int count = variant <= 2 ? 5 : variant == 4 ? 1 : 2;
            for (int e = 0; e < count; e++) {
                // Above variant 2, entry 0 is PS and entry 1 is PSWire, so variant 5 checks PS
                // then PSWire, and variant 4 checks PS alone.
                const char* pixel = variant <= 2 || e == 0 ? pixel_entries[e] : "PSWire";
                EXPECT_EQ(GPU_CompileCheck(device_, program, "VS", pixel, error, sizeof error), 1)
                    << s.shader << " variant " << variant << " " << pixel << ": " << error;
            }
            // The generated program text is the caller's to release with free.
            free(program);
        }
    }
}

TEST_F(ShaderGpu, BadEditsKeepTheWorkingProgram) {
    App* app = &app_;
    int32_t material = Material_Load(app, "Assets/Materials/tint_v2.mat");
    ASSERT_EQ(Material_Found(app, material), 1);
    int32_t shader = Material_GetShader(app, material);
    // The test expects a path with backslashes to resolve to the same shader handle the material
    // already uses.
    ASSERT_EQ(shader, Shader_Load(app, "Assets\\Shaders\\tint.shader"));
    ASSERT_EQ(Shader_IsValid(app, shader), 1) << Shader_Error(app, shader);
    // Source, shader version and material version are kept to show that later bad edits leave all
    // three untouched.
    const std::string program = Shader_Source(app, shader);
    int32_t version = Shader_Version(app, shader);
    int32_t material_version = Material_Version(app, material);

    // A compiler error on asset line 7 of a file that never compiled.
    int32_t broken = Shader_Load(app, "Assets/Shaders/compile_error.shader");
    EXPECT_EQ(Shader_IsValid(app, broken), 0);
    EXPECT_EQ(Shader_ErrorLine(app, broken), 7);
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the asset path and line.
    EXPECT_EQ(std::string(Shader_Error(app, broken)).rfind("Assets/Shaders/compile_error.shader(7", 0), 0u)
        << Shader_Error(app, broken);
    EXPECT_NE(std::string(Shader_Error(app, broken)).find("undefined_name"), std::string::npos);

    // The same compiler error and then a parse error, both on line 7, edited into the working shader.
    std::string compile_error = Read(root_ / "Assets/Shaders/compile_error.shader");
    std::string parse_error = Read(root_ / "Assets/Shaders/parse_error.shader");
    for (const std::string& text : {compile_error, parse_error}) {
        Rewrite("Assets/Shaders/tint.shader", text);
        Asset_Refresh(app);
        EXPECT_EQ(Shader_ErrorLine(app, shader), 7) << Shader_Error(app, shader);
        EXPECT_EQ(std::string(Shader_Error(app, shader)).rfind("Assets/Shaders/tint.shader(7", 0), 0u)
            << Shader_Error(app, shader);
        EXPECT_EQ(Shader_IsValid(app, shader), 1);
        EXPECT_EQ(Shader_Version(app, shader), version);
        EXPECT_EQ(Shader_Source(app, shader), program);
        EXPECT_EQ(Shader_PropertyCount(app, shader), 3);
        EXPECT_EQ(Material_Version(app, material), material_version);
    }
    // The parse error was written last, so its message is the one now held.
    EXPECT_STREQ(Shader_Error(app, shader),
                 "Assets/Shaders/tint.shader(7): bilinmeyen ozellik turu (Float, Range, Int, Toggle, Color, Vector, 2D)");

    // A good edit is recompiled by the refresh; the material gets a new version.
    std::string good = Read(fs::path(KST_TEST_SOURCE_DIR) / "tests/data/Assets/Shaders/tint.shader");
    // 14 is the length of "c.rgb *= pulse", so only that text is replaced; the edit starts from
    // the source tree's copy, not the broken file now in place.
    good.replace(good.find("c.rgb *= pulse"), 14, "c.rgb *= 0.5 * pulse");
    Rewrite("Assets/Shaders/tint.shader", good);
    // Taken before the refresh, so the check below shows exactly one recompile.
    int compiles = Shader_CompileCount(app, shader);
    Asset_Refresh(app);
    EXPECT_EQ(Shader_CompileCount(app, shader), compiles + 1);
    EXPECT_STREQ(Shader_Error(app, shader), "");
    EXPECT_EQ(Shader_ErrorLine(app, shader), 0);
    EXPECT_GT(Shader_Version(app, shader), version);
    EXPECT_GT(Material_Version(app, material), material_version);
    EXPECT_NE(std::string(Shader_Source(app, shader)).find("0.5 * pulse"), std::string::npos);
    // A second refresh with no file changes must leave the compile count at compiles + 1.
    Asset_Refresh(app);  // unchanged files are not compiled again
    EXPECT_EQ(Shader_CompileCount(app, shader), compiles + 1);

    // The packed constants follow the material's values on the device's shader.
    const uint8_t* data = nullptr;
    int32_t size = 0, texture_count = 0, packed_shader = 0;
    const int32_t* textures = nullptr;
    const int32_t* defaults = nullptr;
    // Only the constant block, its size and the texture count are checked; the shader, textures
    // and defaults outputs are not examined.
    ASSERT_EQ(Material_ShaderData(app, material, &packed_shader, &data, &size, &textures, &defaults, &texture_count), 1);
    float tint[4], speed;
    // Tint fills bytes 0 to 15 as four floats and speed bytes 16 to 19, inside a 32-byte block.
    memcpy(tint, data, 16);
    memcpy(&speed, data + 16, 4);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(tint[1], 1.0f);
    EXPECT_EQ(speed, 5.0f);
    EXPECT_EQ(texture_count, 1);
}

}  // namespace

namespace {

// The generated full-screen program draws on the device: the grey post pass
// of a material at half strength over a red scene.
TEST_F(ShaderGpu, GeneratedPostProgramDrawsWithTheMaterialsConstants) {
    App* app = &app_;
    int32_t shader = Shader_Load(app, "Assets/Shaders/grey.shader");
    ASSERT_EQ(Shader_IsValid(app, shader), 1) << Shader_Error(app, shader);
    MaterialInfo info;
    int32_t material = Material_Create(app, Material_DefaultInfo(&info));
    Material_SetShader(app, material, shader);
    Material_SetFloat(app, material, "_Strength", 0.5f);
    const uint8_t* constants = nullptr;
    int32_t size = 0;
    // Null outputs are accepted for the parts this test does not use; the block is 16 bytes for
    // grey's constants.
    ASSERT_EQ(Material_ShaderData(app, material, nullptr, &constants, &size, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(size, 16);

    GPUPipelineDesc desc = {};
    // The post variant's source is compiled straight into a pipeline, bypassing the material
    // system's own drawing.
    desc.source = Shader_GeneratedSource(app, shader, SHADER_VARIANT_POST);
    desc.vertex_entry = "VS";
    desc.pixel_entry = "PS";
    char error[4096] = {};
    GPUPipeline* pipeline = GPU_CreatePipeline(device_, &desc, error, sizeof error);
    ASSERT_NE(pipeline, nullptr) << error;
    const float view[32] = {};
    const float globals[4] = {1, 0.016f, 0, 1};
    const float post[4] = {1, 0, 0, 0};
    GPUBuffer* view_buffer = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof view, view, 0);
    GPUBuffer* material_buffer = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, size, constants, 0);
    GPUBuffer* globals_buffer = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof globals, globals, 0);
    GPUBuffer* post_buffer = GPU_CreateBuffer(device_, GPU_BUFFER_UNIFORM, sizeof post, post, 0);
    uint8_t red[4 * 4 * 4];
    for (int i = 0; i < 16; i++) {
        red[i * 4 + 0] = 255;
        red[i * 4 + 1] = red[i * 4 + 2] = 0;
        red[i * 4 + 3] = 255;
    }
    // A 4 by 4 opaque red texture stands in for the rendered scene, sampled through texture slot
    // 0.
    GPUTexture* scene = GPU_CreateTextureEx(device_, 4, 4, red, GPU_FILTER_POINT, 0);
    GPUTexture* rt = GPU_CreateRenderTextureEx(device_, 4, 4, 0, 0);
    ASSERT_TRUE(view_buffer && material_buffer && globals_buffer && post_buffer && scene && rt);
    GPURenderTarget target = GPU_RenderTextureTarget(rt);
    GPU_BeginPass(device_, &target);
    const float black[4] = {0, 0, 0, 1};
    GPU_Clear(device_, black, 0);
    GPU_SetPipeline(device_, pipeline);
    // Uniform slots 0, 2, 3 and 4 are bound; the material constants, with _Strength 0.5, go in
    // slot 2.
    GPU_SetUniformBuffer(device_, 0, view_buffer);
    GPU_SetUniformBuffer(device_, 2, material_buffer);
    GPU_SetUniformBuffer(device_, 3, globals_buffer);
    GPU_SetUniformBuffer(device_, 4, post_buffer);
    GPU_SetTexture(device_, 0, scene);
    // Three vertices with no vertex buffer bound; the check below expects the result to cover
    // corners and middle of the 4 by 4 target.
    GPU_Draw(device_, 3);
    GPU_EndPass(device_);
    uint8_t pixels[4 * 4 * 4] = {};
    ASSERT_EQ(GPU_ReadPixels(device_, &target, 0, 0, 4, 4, pixels), 1);
    // lerp((1, 0, 0), grey 0.299, 0.5) = (0.6495, 0.1495, 0.1495), the scene's alpha.
    for (int i : {0, 5, 15}) {
        EXPECT_NEAR(pixels[i * 4 + 0], 166, 2) << i;
        EXPECT_NEAR(pixels[i * 4 + 1], 38, 2) << i;
        EXPECT_NEAR(pixels[i * 4 + 2], 38, 2) << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
    }
    GPU_DestroyTexture(rt);
    GPU_DestroyTexture(scene);
    // Everything made here is destroyed before the validation count, so messages from destruction
    // are counted as well.
    for (GPUBuffer* b : {view_buffer, material_buffer, globals_buffer, post_buffer}) GPU_DestroyBuffer(b);
    GPU_DestroyPipeline(pipeline);
    EXPECT_EQ(VKN_ValidationMessageCount(device_), 0);
}

}  // namespace

namespace {

// The compiler reports against the asset file's lines for every kind of
// error in the author's block, preprocessor errors included.
TEST_F(ShaderGpu, CompilerErrorsPointAtTheAssetLine) {
    const struct {
        const char* line7;
        const char* says;
    } cases[] = {
        {"    return c + undefined_name;\n", "undefined_name"},
        {"    return SampleMainTexture(1, 2);\n", "no matching overloaded function"},
        {"    return c.xyzq;\n", "xyzq"},
        {"#error broken\n", "broken"},
    };
    for (const auto& c : cases) {
        std::string text = "Shader \"p\"\nType Sprite\nHLSL\nfloat4 Fragment(FragmentInput i) {\n"
                           "    float4 c = 1;\n    c.rgb *= 2.0;\n";
        text += c.line7;
        text += "    return c;\n}\nHLSL_END\n";
        // Made from text with no file behind it, so the message is expected to begin with "shader"
        // and not an asset path.
        int32_t shader = Shader_CreateFromText(&app_, text.c_str());
        EXPECT_EQ(Shader_IsValid(&app_, shader), 0);
        EXPECT_EQ(Shader_ErrorLine(&app_, shader), 7) << Shader_Error(&app_, shader);
        std::string error = Shader_Error(&app_, shader);
        // The expected message also carries column 1 and the word error, which the file-based
        // messages above are not checked for.
        EXPECT_EQ(error.rfind("shader(7,1): error: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
