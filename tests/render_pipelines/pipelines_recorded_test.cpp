// The pipeline set's start-up failures and the custom-shader cache and
// material binding, checked on the recording GPU back end: which pipelines
// exist, with which states, and which buffers were mapped and bound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/asset_database.h"
#include "core/app.h"
#include "render/materials/material.h"
#include "render/pipelines/custom_pipelines.h"
#include "render/pipelines/pipeline_set.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "tests/common/recording_gpu.h"

namespace fs = std::filesystem;

namespace {

// Sprite-type shader text with additive blending, one colour property and one 2D property whose
// default is "black". Sprite items and the bind tests use it, and the bind test checks that the
// unset mask falls back to the renderer's black texture.
const char* const kSpriteShader = R"(Shader "Tint"
Type Sprite
Blend Additive
Properties {
    _Tint("Tint", Color) = (1, 1, 1, 1)
    _Mask("Mask", 2D) = "black"
}
HLSL
float4 Fragment(FragmentInput i) { return _Tint * _Mask.Sample(sampler_Mask, i.uv); }
HLSL_END
)";

// Mesh-type shader with opaque blending and no properties. It serves the mesh cases, and it is the
// wrong shader kind when placed on a sprite item.
const char* const kMeshShader = R"(Shader "Shade"
Type Mesh
Blend Opaque
HLSL
float4 Fragment(FragmentInput i) { return i.color; }
HLSL_END
)";

// Each test gets the recording back end, a fresh device and its own asset root. Render_Init is
// left to Start, so the start-up failure tests can call it themselves and see it fail.
class Recorded : public ::testing::Test {
protected:
    void SetUp() override {
        RecordingGPU_Install();
        device_ = RecordingGPU_CreateDevice();
        ASSERT_NE(device_, nullptr);
        // The process id in the directory name keeps concurrent test processes from sharing an
        // asset root; TearDown deletes the whole tree.
        root_ = fs::temp_directory_path() / ("kst_pipelines_recorded_" + std::to_string(getpid()));
        fs::create_directories(root_);
        app_ = App{};
        ASSERT_EQ(Asset_Init(&app_, root_.c_str(), device_), 1);
    }
    // Teardown runs in reverse order of setup: the renderer shuts down before the assets, the
    // directory is removed, and the recorder is removed last.
    void TearDown() override {
        Render_Shutdown(&app_);
        Asset_Shutdown(&app_);
        fs::remove_all(root_);
        RecordingGPU_Remove();
    }
    // Asserts a successful start and caches the renderer; every test that inspects pipelines or
    // buffers calls this first.
    void Start() {
        ASSERT_EQ(Render_Init(&app_, device_), 1);
        r_ = app_.renderer;
    }
    // Builds a material from the default info and sets its shader. Passing shader 0 gives a
    // material whose shader cannot pack, which the bind test relies on.
    int32_t MaterialWith(int32_t shader) {
        MaterialInfo info;
        int32_t material = Material_Create(&app_, Material_DefaultInfo(&info));
        Material_SetShader(&app_, material, shader);
        return material;
    }
    // Only kind, type and material are set; every other field stays zero. Both enums are narrowed
    // to uint8_t, so their values must fit in a byte.
    static ViewItem Item(int kind, int type, int32_t material) {
        ViewItem item = {};
        item.kind = uint8_t(kind);
        item.type = uint8_t(type);
        item.material = material;
        return item;
    }

    GPUDevice* device_ = nullptr;
    fs::path root_;
    App app_{};
    Renderer* r_ = nullptr;
};

// With every "PSNormal" entry failing (slots 28 and 34), each failure is
// printed, the masked variants and the UI stencil pipelines are still built,
// and the start fails before any buffer is made.
TEST_F(Recorded, AFailedTableSlotFailsTheStartAfterLaterGroups) {
    // The recorder fails any build that uses an entry point named here. "PSNormal" is used by
    // exactly two table slots, as the loop below checks.
    RecordingGPU_State().failing_entries = {"PSNormal"};
    // Capture covers both the failing Render_Init and the direct CreateGPUResources call, so
    // either one's printed failure satisfies the search.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Render_Init(&app_, device_), 0);
    EXPECT_EQ(app_.renderer, nullptr);

    // A bare renderer with only its device set lets the test call CreateGPUResources directly and
    // inspect the partly built tables that the failed Render_Init left unreachable.
    Renderer* renderer = new Renderer();
    renderer->device = device_;
    EXPECT_EQ(CreateGPUResources(renderer), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[KST_Render] Shader: recorded failure: PSNormal\n"), std::string::npos) << err;

    const RenderGPU& g = renderer->resources;
    // Exactly the two normals slots are null. Every other draw type, including the masked
    // variants, was still built after the failure.
    for (int slot = 0; slot < DRAW_TYPE_COUNT; slot++) {
        bool normals = slot == DRAW_TYPE_CORNERS_NORMALS || slot == DRAW_TYPE_TRIANGLES_NORMALS;
        EXPECT_EQ(g.table[slot] == nullptr, normals) << slot;
    }
    for (GPUPipeline* p : g.ui_stencil) EXPECT_NE(p, nullptr);
    // A null quad vertex buffer and a null copy post pipeline show the start stopped before
    // buffers and post pipelines were made.
    EXPECT_EQ(g.quad_vertices, nullptr);
    EXPECT_EQ(g.post[POST_COPY], nullptr);
    // This renderer was never attached to app_, so the test releases its resources and frees it by
    // hand.
    GPUResources_Release(&renderer->resources);
    delete renderer;
}

// Failures of the later groups stop the start where they happen.
TEST_F(Recorded, LaterGroupFailuresAreNamedAndFatal) {
    struct Case {
        const char* entry;
        const char* message;
    } cases[] = {
        {"PSBlurH", ""},  // post failures go through the SDL log
        {"PSJump", "[KST_Render] GI (PSJump): recorded failure: PSJump\n"},
        {"VSTri", "[KST_Render] GI: recorded failure: VSTri\n"},
    };
    // Each case fails Render_Init and leaves app_.renderer null, so the next case starts again
    // from a fresh start. PSBlurH expects an empty message, which any output contains, so only the
    // failure result is checked for it.
    for (const Case& c : cases) {
        RecordingGPU_State().failing_entries = {c.entry};
        testing::internal::CaptureStderr();
        EXPECT_EQ(Render_Init(&app_, device_), 0) << c.entry;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << c.entry << ": " << err;
        EXPECT_EQ(app_.renderer, nullptr);
    }
}

TEST_F(Recorded, MaskedTypesAndUIStencilIndices) {
    // Mask mode 1 selects the INSIDE_MASK variant and mode 2 the OUTSIDE_MASK variant. Opaque
    // meshes and any other mode keep their type.
    EXPECT_EQ(RenderMaskedType(DRAW_TYPE_SPRITE, 1), DRAW_TYPE_SPRITE_INSIDE_MASK);
    EXPECT_EQ(RenderMaskedType(DRAW_TYPE_TRIANGLES_LIT, 2), DRAW_TYPE_TRIANGLES_LIT_OUTSIDE_MASK);
    EXPECT_EQ(RenderMaskedType(DRAW_TYPE_MESH_TRANSPARENT_MIRRORED, 2),
              DRAW_TYPE_MESH_TRANSPARENT_MIRRORED_OUTSIDE_MASK);
    EXPECT_EQ(RenderMaskedType(DRAW_TYPE_MESH_OPAQUE, 1), DRAW_TYPE_MESH_OPAQUE);
    EXPECT_EQ(RenderMaskedType(DRAW_TYPE_SPRITE, 3), DRAW_TYPE_SPRITE);
    Start();
    // The test covers 2 × 2 × 4 = 16 UI stencil pipelines. Stencil op and colour-write-off come
    // from tables indexed by mode − 1, depth testing is on only when depth_off is 0, and each
    // pipeline has 11 vertex attributes.
    for (int text = 0; text < 2; text++)
        for (int depth_off = 0; depth_off < 2; depth_off++)
            for (int mode = 1; mode <= 4; mode++) {
                RecordedPipeline* p =
                    RecordingGPU_Pipeline(r_->resources.ui_stencil[RenderUIStencilIndex(mode, depth_off, text)]);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->desc.stencil_mode, ui_stencil_ops[mode - 1]);
                EXPECT_EQ(p->desc.color_write_off, ui_stencil_hidden[mode - 1]);
                EXPECT_EQ(p->desc.depth_test != 0, depth_off == 0);
                EXPECT_EQ(p->desc.attribute_count, 11);
            }
    // The mask writer uses PSMask with stencil mode 4 and writes no colour.
    RecordedPipeline* mask_write = RecordingGPU_Pipeline(r_->resources.table[DRAW_TYPE_MASK_WRITE]);
    EXPECT_EQ(mask_write->pixel_entry, "PSMask");
    EXPECT_EQ(mask_write->desc.stencil_mode, 4);
    EXPECT_EQ(mask_write->desc.color_write_off, 1);
    RecordedPipeline* flat = RecordingGPU_Pipeline(r_->resources.table[DRAW_TYPE_LIGHT_FLAT]);
    EXPECT_EQ(flat->vertex_entry, "VSFlat");
    EXPECT_EQ(flat->pixel_entry, "PSFlat");
}

// The fixed-function state each kind of item gets from its custom pipeline.
TEST_F(Recorded, CustomPipelineStatesFollowTheItem) {
    Start();
    int32_t sprite = MaterialWith(Shader_CreateFromText(&app_, kSpriteShader));
    int32_t mesh = MaterialWith(Shader_CreateFromText(&app_, kMeshShader));
    // The pass values in the table map to entry points as follows: 0 draws with PS or PSLit, 1
    // with PSWire, 2 with PSNormal, and 3 with PSSil. Each row's last nine fields are the expected
    // blend, cull, depth and stencil state.
    struct Case {
        const char* what;
        ViewItem item;
        int pass;
        bool silhouettes;
        const char* entry;
        int blend, cull, depth_test, depth_write, stencil, compare, pass_op, read, write;
    };
    // A masked sprite with mask_interaction 1 expects stencil mode 6. The occluder adds occlusion,
    // the copy sets silhouette_mode, and the UI item carries its own stencil mode 2.
    ViewItem masked = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE, sprite);
    masked.mask_interaction = 1;
    ViewItem occluder = masked;
    occluder.occlusion = 1;
    ViewItem copy = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE, sprite);
    copy.silhouette_mode = 1;
    ViewItem opaque = Item(DRAW_ENTRY_MESH, DRAW_TYPE_MESH_OPAQUE, mesh);
    opaque.mask_interaction = 1;
    ViewItem ui = Item(DRAW_ENTRY_UI_QUADS, DRAW_TYPE_UI_NO_DEPTH, sprite);
    ui.stencil_mode = 2;
    ui.mask_interaction = 1;
    // With silhouettes active, ordinary items read and write with mask 127, which keeps bit 7
    // free. The occluder writes 128 (mode 8, compare 5, pass op 2), and the silhouette copy reads
    // and writes only 128.
    const Case cases[] = {
        {"masked sprite", masked, 0, false, "PS", GPU_BLEND_ADDITIVE, 0, 1, 0, 6, 0, 0, 0, 0},
        {"lit sprite", Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE_LIT, sprite), 0, false, "PSLit",
         GPU_BLEND_ADDITIVE, 0, 1, 0, 0, 0, 0, 0, 0},
        {"opaque mesh ignores masks", opaque, 0, false, "PS", GPU_BLEND_NONE, 1, 1, 1, 0, 0, 0, 0, 0},
        {"front-culled mesh", Item(DRAW_ENTRY_MESH, DRAW_TYPE_MESH_TRANSPARENT_MIRRORED, mesh), 0, false, "PS",
         GPU_BLEND_NONE, 2, 1, 0, 0, 0, 0, 0, 0},
        {"mesh wireframe", Item(DRAW_ENTRY_MESH, DRAW_TYPE_MESH_TRANSPARENT, mesh), 1, false, "PSWire",
         GPU_BLEND_ALPHA, 0, 1, 1, 0, 0, 0, 0, 0},
        {"normal map", Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_CORNERS, sprite), 2, false, "PSNormal",
         GPU_BLEND_ALPHA, 0, 0, 0, 0, 0, 0, 0, 0},
        {"UI without depth keeps its stencil mode only", ui, 0, false, "PS", GPU_BLEND_ADDITIVE, 0, 0, 0, 2, 0, 0, 0,
         0},
        {"masked under silhouettes", masked, 0, true, "PS", GPU_BLEND_ADDITIVE, 0, 1, 0, 6, 0, 0, 127, 127},
        {"occluder marks bit 7", occluder, 0, true, "PS", GPU_BLEND_ADDITIVE, 0, 1, 0, 8, 5, 2, 127, 128},
        {"silhouette copy clears bit 7", copy, 3, true, "PSSil", GPU_BLEND_ALPHA, 0, 1, 0, 8, 2, 1, 128, 128},
    };
    for (const Case& c : cases) {
        // The silhouette flag changes the stencil masks of every item, so it is set per case and
        // reset after the loop.
        r_->silhouettes_active = c.silhouettes;
        GPUPipeline* pipeline = CustomPipeline(&app_, r_, &c.item, c.pass);
        RecordedPipeline* p = RecordingGPU_Pipeline(pipeline);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->pixel_entry, c.entry) << c.what;
        const GPUPipelineDesc& d = p->desc;
        EXPECT_EQ(d.blend, c.blend) << c.what;
        EXPECT_EQ(d.cull, c.cull) << c.what;
        EXPECT_EQ(d.depth_test != 0, c.depth_test != 0) << c.what;
        EXPECT_EQ(d.depth_write, c.depth_write) << c.what;
        // Wireframe has no column of its own; it is expected only for the wire pass.
        EXPECT_EQ(d.wireframe, c.pass == CUSTOM_PASS_WIRE) << c.what;
        EXPECT_EQ(d.stencil_mode, c.stencil) << c.what;
        EXPECT_EQ(d.stencil_compare, c.compare) << c.what;
        EXPECT_EQ(d.stencil_pass_op, c.pass_op) << c.what;
        EXPECT_EQ(d.stencil_read_mask, c.read) << c.what;
        EXPECT_EQ(d.stencil_write_mask, c.write) << c.what;
    }
    r_->silhouettes_active = 0;

    // Items custom shaders never draw.
    ViewItem wrong_kind = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE, mesh);
    ViewItem text = Item(DRAW_ENTRY_TEXT, DRAW_TYPE_TEXT, sprite);
    ViewItem mask_write = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_MASK_WRITE, sprite);
    for (const ViewItem* item : {&wrong_kind, &text, &mask_write})
        EXPECT_EQ(CustomPipeline(&app_, r_, item, CUSTOM_PASS_NORMAL), nullptr) << int(item->type);
}

// One cache row per shader and state; a new shader version rebuilds each row
// on its next use; a failed build stays null until the version changes.
TEST_F(Recorded, CustomCacheRebuildsOnlyForANewVersion) {
    Start();
    int32_t shader = Shader_CreateFromText(&app_, kSpriteShader);
    int32_t material = MaterialWith(shader);
    ViewItem plain = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE, material);
    ViewItem lit = Item(DRAW_ENTRY_SPRITES, DRAW_TYPE_SPRITE_LIT, material);
    // The plain and lit types get distinct pipelines in two cache rows. A repeated lookup returns
    // the cached pointer and adds no row.
    GPUPipeline* a = CustomPipeline(&app_, r_, &plain, CUSTOM_PASS_NORMAL);
    GPUPipeline* b = CustomPipeline(&app_, r_, &lit, CUSTOM_PASS_NORMAL);
    ASSERT_TRUE(a && b && a != b);
    EXPECT_EQ(CustomPipeline(&app_, r_, &plain, CUSTOM_PASS_NORMAL), a);
    EXPECT_EQ(r_->custom.slot_count, 2);

    // Setting the text again gives the shader a new version, so each row rebuilds on its next use.
    // With PSLit failing, the plain row still rebuilds and only the lit row fails.
    ASSERT_EQ(Shader_SetText(&app_, shader, kSpriteShader), 1) << Shader_Error(&app_, shader);
    RecordingGPU_State().failing_entries = {"PSLit"};
    EXPECT_NE(CustomPipeline(&app_, r_, &plain, CUSTOM_PASS_NORMAL), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CustomPipeline(&app_, r_, &lit, CUSTOM_PASS_NORMAL), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[KST_Render] Shader: recorded failure: PSLit"), std::string::npos) << err;
    RecordingGPU_State().failing_entries.clear();
    // Even with the failure cleared, the lit row stays null because the version has not changed.
    // The slot count stays at 2, so rebuilds reuse their rows.
    EXPECT_EQ(CustomPipeline(&app_, r_, &lit, CUSTOM_PASS_NORMAL), nullptr) << "not retried";
    EXPECT_EQ(r_->custom.slot_count, 2);

    int rebuild = 1;
    // rebuild comes back 1 for a newly made slot (post variant, state 7) and 0 when the same slot
    // is found again at the same version.
    CustomPipelineSlot* post = CustomSlot(r_, shader, SHADER_VARIANT_POST, 7, &rebuild);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(rebuild, 1);
    CustomSlot(r_, shader, SHADER_VARIANT_POST, 7, &rebuild);
    EXPECT_EQ(rebuild, 0);
}

// Returns the buffer's recorded map count, or −1 when the recorder holds no record of it.
int Maps(GPUBuffer* buffer) {
    RecordedBuffer* b = RecordingGPU_Buffer(buffer);
    return b ? b->maps : -1;
}

// What CustomBind binds, and which binds re-upload.
TEST_F(Recorded, CustomBindUploadsOnlyWhatChanged) {
    Start();
    int32_t shader = Shader_CreateFromText(&app_, kSpriteShader);
    int32_t material = MaterialWith(shader);
    // Shader time 2.0 with 0.5 fills the first floats of the 16-byte globals at uniform slot 3 as
    // 2.0, 0.5 and sin(2.0).
    Render_SetShaderTime(&app_, 2.0, 0.5f);
    // Two binds with the same material and time map the globals and the material's own buffer once
    // each.
    CustomBind(&app_, r_, material, 0);
    CustomBind(&app_, r_, material, 0);
    EXPECT_EQ(Maps(r_->resources.globals), 1) << "an unchanged time is not rewritten";
    ASSERT_EQ(r_->custom.buffer_count, 1);
    GPUBuffer* own = r_->custom.buffers[0].buffer;
    EXPECT_EQ(Maps(own), 1);
    std::vector<uint8_t> globals = RecordingGPU_Bytes(RecordingGPU_State().state.uniform[3]);
    ASSERT_EQ(globals.size(), 16u);
    float time[4];
    memcpy(time, globals.data(), sizeof time);
    EXPECT_FLOAT_EQ(time[0], 2.0f);
    EXPECT_FLOAT_EQ(time[1], 0.5f);
    EXPECT_NEAR(time[2], std::sin(2.0), 1e-6);
    // The material's own buffer goes to uniform slot 2.
    EXPECT_EQ(RecordingGPU_State().state.uniform[2].buffer, own);
    // The "black" default of the unset mask texture at t4, with wrapping.
    EXPECT_EQ(RecordingGPU_State().state.texture[4], r_->resources.black);
    EXPECT_EQ(RecordingGPU_State().state.texture_wrap[4], 1);

    // Changing a property gives the material a new version, so the next bind maps its buffer
    // again.
    Material_SetColor(&app_, material, "_Tint", 0, 1, 0, 1);
    CustomBind(&app_, r_, material, 0);
    EXPECT_EQ(Maps(own), 2) << "a new material version re-uploads";

    // Bound slots take per-frame copies: one per material and slot.
    int32_t block = PropertyBlock_Create(&app_);
    // Binds through an opened slot use per-frame copy buffers. The same material bound twice needs
    // one copy, and a second material needs another.
    uint32_t slot = BindOpen(&r_->bindings, uint32_t(block));
    int32_t other = MaterialWith(shader);
    CustomBind(&app_, r_, material, slot);
    CustomBind(&app_, r_, material, slot);
    EXPECT_EQ(Render_DebugCopyBuffers(&app_), 1);
    CustomBind(&app_, r_, other, slot);
    EXPECT_EQ(Render_DebugCopyBuffers(&app_), 2);

    // A material whose shader cannot pack binds nothing.
    RecordingGPU_ClearLog();
    // The log is cleared first, so any uniform-buffer bind from the unpackable material would
    // show.
    CustomBind(&app_, r_, MaterialWith(0), 0);
    EXPECT_EQ(RecordingGPU_Count(REC_UNIFORM_BUFFER), 0);

    // 33 (material, block) rows grow the index from 64 to 128 entries.
    int32_t index_size = r_->custom.buffer_index_size;
    EXPECT_EQ(index_size, 64);
    while (r_->custom.buffer_count < 33) CustomBind(&app_, r_, MaterialWith(shader), 0);
    EXPECT_EQ(r_->custom.buffer_index_size, 128);
    Render_EndFrame(&app_);
}

// Every 300th frame drops the buffers of dead blocks and trims the copy pool
// to the busiest frame since the last release.
TEST_F(Recorded, EndFrameReleasesDeadBlockBuffersEvery300Frames) {
    Start();
    int32_t shader = Shader_CreateFromText(&app_, kSpriteShader);
    int32_t material = MaterialWith(shader);
    int32_t dead = PropertyBlock_Create(&app_);
    int32_t alive = PropertyBlock_Create(&app_);
    // The dead and alive blocks are passed directly as slots and make two buffer rows. The three
    // opened slots use copies, so frame 1 needs a pool of 3.
    CustomBind(&app_, r_, material, uint32_t(dead));
    CustomBind(&app_, r_, material, uint32_t(alive));
    for (int i = 0; i < 3; i++) {
        int32_t b = PropertyBlock_Create(&app_);
        CustomBind(&app_, r_, material, BindOpen(&r_->bindings, uint32_t(b)));
    }
    EXPECT_EQ(r_->custom.pool_size, 3);
    Render_EndFrame(&app_);
    // Destroying the block does not drop its row yet. The loop ends frames 2 to 299, and the count
    // stays at 2 throughout.
    PropertyBlock_Destroy(&app_, dead);
    for (int frame = 2; frame < 300; frame++) {
        // Frame 2 uses only one copy, so frame 1 stays the busiest frame of the window.
        if (frame == 2) CustomBind(&app_, r_, material, BindOpen(&r_->bindings, uint32_t(alive)));
        Render_EndFrame(&app_);
        ASSERT_EQ(r_->custom.buffer_count, 2) << frame;
    }
    // The 300th end drops the dead block's row and trims the pool to 3. The next 300 frames use no
    // copies, so the following release trims the pool to 0.
    Render_EndFrame(&app_);  // the 300th
    ASSERT_EQ(r_->custom.buffer_count, 1);
    EXPECT_EQ(r_->custom.buffers[0].block, alive);
    EXPECT_EQ(r_->custom.pool_size, 3) << "the busiest frame of the window used three";
    for (int frame = 0; frame < 300; frame++) Render_EndFrame(&app_);
    EXPECT_EQ(r_->custom.pool_size, 0);
}

}  // namespace
