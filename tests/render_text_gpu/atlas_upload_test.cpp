// Font_FlushAll sends the changed atlas rows to the font's GPU texture, also
// while a pass is open; a draw that loads the texture's texels and a read-back
// show the GPU copy equal to the CPU atlas.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "gpu/vulkan/vk_diagnostics.h"
#include "render/text/font_internal.h"
#include "tests/common/scratch_dir.h"
#include "tests/common/vulkan_window.h"

namespace fs = std::filesystem;

namespace {

// Copies a 128 x 128 block of the atlas, from the texel at `origin`, into the target.
const char* const kAtlasBlockShader = R"(
cbuffer Block : register(b0) { int4 origin; };
Texture2D atlas : register(t0);
struct VSOut { float4 pos : SV_Position; };
VSOut vs_full(uint id : SV_VertexID) {
    VSOut o;
    float2 p = float2((id << 1) & 2, id & 2);
    o.pos = float4(p * 2.0 - 1.0, 0.0, 1.0);
    return o;
}
float4 ps_block(VSOut i) : SV_Target {
    float v = atlas.Load(int3(int2(i.pos.xy) + origin.xy, 0)).r;
    return float4(v, v, v, 1.0);
}
)";

// This is the side of the render target and of the compared atlas block; the shader copies exactly
// this many texels per side.
constexpr int kBlock = 128;

// Reads part of the font atlas back from the GPU: Draw copies a block of the atlas texture into an
// RGBA8 render target with one full-screen triangle, and Mismatches reads the target and compares
// it with the CPU atlas.
struct AtlasReader {
    GPUDevice* device;
    GPUTexture* target_texture = nullptr;
    GPURenderTarget target{};
    GPUPipeline* pipeline = nullptr;
    GPUBuffer* block = nullptr;

    explicit AtlasReader(GPUDevice* d) : device(d) {
        target_texture = GPU_CreateRenderTextureFormat(device, kBlock, kBlock, GPU_RENDER_FORMAT_RGBA8);
        target = GPU_RenderTextureTarget(target_texture);
        GPUPipelineDesc desc{};
        desc.source = kAtlasBlockShader;
        desc.vertex_entry = "vs_full";
        desc.pixel_entry = "ps_block";
        char error[512] = {};
        pipeline = GPU_CreatePipeline(device, &desc, error, sizeof error);
        EXPECT_NE(pipeline, nullptr) << error;
        block = GPU_CreateBuffer(device, GPU_BUFFER_UNIFORM, 16, nullptr, 1);
    }
    // The device waits for its frame first, so nothing it still uses is destroyed.
    ~AtlasReader() {
        GPU_WaitFrame(device);
        GPU_DestroyBuffer(block);
        GPU_DestroyPipeline(pipeline);
        GPU_DestroyTexture(target_texture);
    }
    // A new uniform buffer holds the origin as one int4 (16 bytes), which matches the shader's
    // cbuffer. The three vertices make vs_full's full-screen triangle, so every target texel loads
    // one atlas texel.
    void Draw(GPUTexture* atlas, int x, int y) {
        int32_t origin[4] = {x, y, 0, 0};
        GPUBuffer* params = GPU_CreateBuffer(device, GPU_BUFFER_UNIFORM, sizeof origin, origin, 0);
        GPU_SetPipeline(device, pipeline);
        GPU_SetUniformBuffer(device, 0, params);
        GPU_SetTexture(device, 0, atlas);
        GPU_Draw(device, 3);
        GPU_DestroyBuffer(params);
    }
    // Texels that differ from the CPU atlas in the block at (x, y).
    int Mismatches(const uint8_t* cpu, int x, int y) {
        // Only the red channel is compared, because the shader writes the atlas value to r, g and
        // b. A difference of one grey level is allowed: 200 against 201 passes, but 200 against
        // 202 counts as a mismatch.
        std::vector<uint8_t> rgba(size_t(kBlock) * kBlock * 4);
        EXPECT_EQ(GPU_ReadPixels(device, &target, 0, 0, kBlock, kBlock, rgba.data()), 1);
        int wrong = 0;
        for (int j = 0; j < kBlock; j++)
            for (int i = 0; i < kBlock; i++)
                wrong += std::abs(int(rgba[(size_t(j) * kBlock + i) * 4]) -
                                  int(cpu[size_t(y + j) * FONT_ATLAS_SIZE + x + i])) > 1;
        return wrong;
    }
};

TEST(AtlasUpload, FlushAllMirrorsTheAtlasOnTheDevice) {
    TestVulkanWindow vk;
    ASSERT_EQ(vk.Open("atlas"), 1) << vk.error;
    GPUDevice* device = vk.device;

    fs::path root = Test_ScratchDir("kst_atlas_gpu_");
    fs::create_directories(root / "Assets/Fonts");
    fs::copy_file(KST_FONT_INTER_REGULAR, root / "Assets/Fonts/Inter-Regular.ttf");
    static App app;
    // This time the database gets the device, so each font has a GPU texture for Font_FlushAll to
    // fill.
    ASSERT_EQ(Asset_Init(&app, root.c_str(), device), 1);
    int32_t font = Font_Load(&app, "Assets/Fonts/Inter-Regular.ttf");
    ASSERT_TRUE(Font_Found(&app, font));
    GPUTexture* atlas = Texture_GPU(&app, Font_Texture(&app, font));
    const uint8_t* cpu = Font_AtlasPixels(&app, font);
    Font* f = Font_Get(&app, font);
    {
        // The reader is scoped so that its GPU objects are released before Asset_Shutdown.
        AtlasReader reader(device);
        ASSERT_GT(Font_Layout(&app, font, "Merhaba Dünya — ğüşıöçİ", 20, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), 0);
        // The first layout marks the atlas as dirty from row 0.
        EXPECT_EQ(f->dirty_first, 0);
        Font_FlushAll(&app);
        // After the flush, the dirty range is empty.
        EXPECT_GE(f->dirty_first, f->dirty_end);
        GPU_BeginPass(device, &reader.target);
        reader.Draw(atlas, 0, 0);
        GPU_EndPass(device);
        EXPECT_EQ(reader.Mismatches(cpu, 0, 0), 0);

        // Enough new glyphs to open later shelves, uploaded while a pass is open.
        std::string more;
        // Code points 0x100 to 0x17F take two UTF-8 bytes each. For example, 0x11F becomes 0xC4
        // followed by 0x9F.
        for (char32_t c = 0x100; c < 0x180; c++) {
            more += char(0xC0 | (c >> 6));
            more += char(0x80 | (c & 0x3F));
        }
        ASSERT_GT(Font_Layout(&app, font, more.c_str(), 20, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr), 100);
        // The block is read from the top of the newest shelf.
        int first = f->shelf_y;  // the newest shelf
        ASSERT_GT(first, 0);
        // Rows are still dirty here, so the flush inside the open pass has something to upload.
        ASSERT_LT(f->dirty_first, f->dirty_end);
        GPU_BeginPass(device, &reader.target);
        Font_FlushAll(&app);
        reader.Draw(atlas, 0, first);
        GPU_EndPass(device);
        EXPECT_EQ(reader.Mismatches(cpu, 0, first), 0);
        // Counts texels above half cover, so the test cannot pass by comparing an empty block with
        // an empty block.
        int inked = 0;
        for (int j = 0; j < kBlock; j++)
            for (int i = 0; i < kBlock; i++) inked += cpu[size_t(first + j) * FONT_ATLAS_SIZE + i] > 128;
        EXPECT_GT(inked, 100) << "the compared block holds glyphs";
    }
    // The validation message count is checked after shutdown, so it also covers the release of the
    // font textures.
    Asset_Shutdown(&app);
    EXPECT_EQ(VKN_ValidationMessageCount(device), 0);
    vk.Close();
    fs::remove_all(root);
}

}  // namespace
