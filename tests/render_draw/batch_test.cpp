// Batching on the recording back end: which items share a draw, the pipeline
// and stencil reference each batch gets, custom-shader binding, the light
// texture of lit batches, wireframe mode and the batch report.

#include "tests/render_draw/draw_fixture.h"

#include "render/materials/material.h"
#include "render/shaders/shader.h"
#include "render/submit/ui_quads.h"

namespace {

// A text shader with one Color property, _Tint, whose fragment multiplies the vertex colour by it;
// TintMaterial compiles it to give a material a custom pipeline.
const char* kTintShader =
    "Shader \"tint\"\nType Sprite\nProperties {\n  _Tint(\"Tint\", Color) = (1, 1, 1, 1)\n}\n"
    "HLSL\nfloat4 Fragment(FragmentInput i) { return i.color * _Tint; }\nHLSL_END\n";

// DrawTest plus eight zeroed sprite rows; each test points its items at consecutive rows, so every
// item has its own source row.
class BatchTest : public DrawTest {
protected:
    SpriteInstance rows[8] = {};

    // Compiles kTintShader and attaches it to a default material. A shader that fails to compile
    // only fails the expectation, printing the shader's error, and the material is still returned.
    int32_t TintMaterial() {
        int32_t shader = Shader_CreateFromText(&app, kTintShader);
        EXPECT_EQ(Shader_IsValid(&app, shader), 1) << Shader_Error(&app, shader);
        MaterialInfo info;
        Material_DefaultInfo(&info);
        int32_t material = Material_Create(&app, &info);
        Material_SetShader(&app, material, shader);
        return material;
    }

    // Uniform-buffer binds at b2 (the material buffer of custom shaders).
    int MaterialBufferBinds() {
        int n = 0;
        // Counts every uniform-buffer bind at slot 2 in the log since the last clear. The
        // comparison adds 0 or 1 per call.
        for (const RecordedCall& c : RecordingGPU_State().calls) n += c.op == REC_UNIFORM_BUFFER && c.slot == 2;
        return n;
    }
};

// Two one-row items on the same texture differ only in mask_interaction. Different values must
// give one draw each, on the table slot named in the case; equal values must give one draw of two
// instances. For example, {1, 2} gives an inside-mask draw and an outside-mask draw of one
// instance each.
TEST_F(BatchTest, MaskInteractionsSplitBatchesAndEqualOnesShareOneDraw) {
    struct Case {
        uint8_t first, second;
        int draws;
        int slots[2];
    } cases[] = {
        {1, 2, 2, {DRAW_TYPE_SPRITE_INSIDE_MASK, DRAW_TYPE_SPRITE_OUTSIDE_MASK}},
        {2, 2, 1, {DRAW_TYPE_SPRITE_OUTSIDE_MASK, -1}},
        {0, 0, 1, {DRAW_TYPE_SPRITE, -1}},
    };
    for (const Case& c : cases) {
        // Clearing the log keeps Draws and Count limited to this case's calls.
        RecordingGPU_ClearLog();
        ViewItem a = QuadItem(rows, 1, int32_t(texture_a)), b = QuadItem(rows + 1, 1, int32_t(texture_a));
        a.mask_interaction = c.first;
        b.mask_interaction = c.second;
        DrawItems({a, b});
        auto draws = RecordingGPU_Draws();
        ASSERT_EQ(int(draws.size()), c.draws) << RecordingGPU_LogText();
        for (int d = 0; d < c.draws; d++) {
            // A slot of -1 sits only beyond c.draws, so it is never read.
            EXPECT_EQ(draws[size_t(d)]->state.pipeline, r->resources.table[c.slots[d]]);
            // b is the draw's instance count: 2 when both items merge, 1 each when they are split.
            EXPECT_EQ(draws[size_t(d)]->b, c.draws == 1 ? 2 : 1);
            // Masked draws test the nesting count against 1.
            if (c.first) {
                EXPECT_EQ(draws[size_t(d)]->state.stencil_ref, 1u);
            }
        }
        // Unmasked items must not set a stencil reference at all.
        if (!c.first) {
            EXPECT_EQ(RecordingGPU_Count(REC_STENCIL_REF), 0);
        }
    }
}

// BatchEnd returns one past the last pair of the batch that starts at the given index. Items a and
// b share a texture but have light slots 1 and 2, c has another texture, and lit1 and lit2 are lit
// with slots 1 and 2.
TEST_F(BatchTest, BatchesCutOnTextureLightSlotAndKindButUnlitIgnoresTheSlot) {
    ViewItem a = QuadItem(rows, 2, int32_t(texture_a)), b = QuadItem(rows + 2, 1, int32_t(texture_a));
    a.light_slot = 1;
    b.light_slot = 2;
    ViewItem c = QuadItem(rows + 3, 1, int32_t(texture_b));
    ViewItem lit1 = QuadItem(rows + 4, 1, int32_t(texture_b)), lit2 = QuadItem(rows + 5, 1, int32_t(texture_b));
    lit1.type = lit2.type = DRAW_TYPE_SPRITE_LIT;
    lit1.light_slot = 1;
    lit2.light_slot = 2;
    // The items are placed without drawing, so BatchEnd can be asked directly. WriteInstances runs
    // first so instance offsets exist.
    Place({a, b, c, lit1, lit2});
    ASSERT_EQ(WriteInstances(&app, r, pairs.data(), 5), 1);
    EXPECT_EQ(BatchEnd(r, pairs.data(), 5, 0), 2);  // unlit: light slots do not matter
    EXPECT_EQ(BatchEnd(r, pairs.data(), 5, 2), 3);  // another texture
    EXPECT_EQ(BatchEnd(r, pairs.data(), 5, 3), 4);  // lit with another light
    EXPECT_EQ(BatchEnd(r, pairs.data(), 5, 4), 5);
    // DrawBatches is called by hand here, so the pass is opened and closed around it, with
    // wireframe off.
    GPU_BeginPass(device, &target);
    RenderStats stats{};
    DrawBatches(&app, r, pairs.data(), 5, 0, &stats);
    GPU_EndPass(device);
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 4u);
    // The first batch's instances run over both items' rows.
    EXPECT_EQ(draws[0]->b, 3);
    // The second batch starts after those three 80-byte rows, at byte 240.
    EXPECT_EQ(draws[1]->state.vertex[1].offset, 3u * 80u);
    EXPECT_EQ(stats.draw_calls, 4u);
    // 2 + 1 + 1 + 1 + 1 = 6 quads, two triangles each, so 12 triangles.
    EXPECT_EQ(stats.quad_instances, 6u);
    EXPECT_EQ(stats.triangles, 12u);
}

// Only light slot 1 has a texture. A later lit batch whose slot has none, or slot 0, must bind
// white at t1 and not keep slot 1's light bound from the earlier draw.
TEST_F(BatchTest, LitBatchWithoutLightTextureSamplesWhiteNotAnEarlierLight) {
    GPUTexture* light = GPU_CreateRenderTexture(device, 8, 8);
    r->lighting.light_textures[1] = light;
    ViewItem lit1 = QuadItem(rows, 1, int32_t(texture_a)), lit2 = QuadItem(rows + 1, 1, int32_t(texture_a)),
             lit0 = QuadItem(rows + 2, 1, int32_t(texture_a));
    lit1.type = lit2.type = lit0.type = DRAW_TYPE_SPRITE_LIT;
    lit1.light_slot = 1;
    lit2.light_slot = 2;  // no texture for this slot
    lit0.light_slot = 0;
    DrawItems({lit1, lit2, lit0});
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->state.texture[1], light);
    EXPECT_EQ(draws[1]->state.texture[1], r->resources.white);
    EXPECT_EQ(draws[2]->state.texture[1], r->resources.white);
    // The slot is cleared before the texture is destroyed, so the renderer holds no pointer to the
    // freed texture.
    r->lighting.light_textures[1] = nullptr;
    GPU_DestroyTexture(light);
}

// The three UI items use stencil modes 2, 1 and 4, and each draw must take the UI stencil pipeline
// from RenderUIStencilIndex and its own item's stencil_ref.
TEST_F(BatchTest, UIStencilModesPickTheirPipelineAndReference) {
    UIInstance ui[3] = {};
    ViewItem push{}, test{}, pop{};
    for (ViewItem* item : {&push, &test, &pop}) {
        item->kind = DRAW_ENTRY_UI_QUADS;
        item->type = DRAW_TYPE_UI;
        item->count = 1;
        item->texture = int32_t(texture_a);
    }
    push.source = ui;
    test.source = ui + 1;
    pop.source = ui + 2;
    push.stencil_mode = 2;
    push.stencil_ref = 0;
    test.stencil_mode = 1;
    test.stencil_ref = 1;
    pop.stencil_mode = 4;
    pop.stencil_ref = 1;
    // The text copy keeps test's mode, reference and source row and changes only kind and type, so
    // only the entry kind changes its pipeline index.
    ViewItem text = test;
    text.kind = DRAW_ENTRY_TEXT;
    text.type = DRAW_TYPE_TEXT_NO_DEPTH;
    DrawItems({push, test, pop, text});
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 4u);
    const int expected[4] = {RenderUIStencilIndex(2, 0, 0), RenderUIStencilIndex(1, 0, 0),
                             RenderUIStencilIndex(4, 0, 0), RenderUIStencilIndex(1, 1, 1)};
    const uint32_t refs[4] = {0, 1, 1, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(draws[size_t(i)]->state.pipeline, r->resources.ui_stencil[expected[i]]) << i;
        EXPECT_EQ(draws[size_t(i)]->state.stencil_ref, refs[i]) << i;
        // UI rows are 160 bytes: each item starts one row after the last.
        EXPECT_EQ(draws[size_t(i)]->state.vertex[1].offset, uint32_t(i) * 160u);
    }
}

// Two sprite batches, split by texture, share one material and block, and the text item also names
// the material. Text must stay on the built-in text slot, while the sprites share a custom
// pipeline.
TEST_F(BatchTest, CustomShaderBindsOncePerPipelineMaterialAndBlockAndNeverForText) {
    int32_t material = TintMaterial();
    int32_t block = PropertyBlock_Create(&app);
    ViewItem a = QuadItem(rows, 1, int32_t(texture_a)), b = QuadItem(rows + 1, 1, int32_t(texture_b));
    a.material = b.material = material;
    a.block = b.block = block;
    UIInstance glyphs[1] = {};
    ViewItem text{};
    text.kind = DRAW_ENTRY_TEXT;
    text.type = DRAW_TYPE_TEXT;
    text.count = 1;
    text.source = glyphs;
    text.material = material;
    DrawItems({a, b, text});
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 3u) << RecordingGPU_LogText();
    // Two batches (two textures) on one custom pipeline: bound and set up once.
    EXPECT_EQ(draws[0]->state.pipeline, draws[1]->state.pipeline);
    // The custom pipeline must differ from every built-in table slot.
    for (int i = 0; i < DRAW_TYPE_COUNT; i++) EXPECT_NE(draws[0]->state.pipeline, r->resources.table[i]) << i;
    // Both batches share pipeline, material and block, so the material buffer at b2 is bound once.
    EXPECT_EQ(MaterialBufferBinds(), 1);
    // Custom draws read white at t1.
    EXPECT_EQ(draws[0]->state.texture[1], r->resources.white);
    EXPECT_EQ(draws[2]->state.pipeline, r->resources.table[DRAW_TYPE_TEXT]);

    // Another block on the same pipeline binds again.
    RecordingGPU_ClearLog();
    // A new block on b makes the second batch bind b2 again, giving two binds.
    b.block = PropertyBlock_Create(&app);
    DrawItems({a, b});
    EXPECT_EQ(MaterialBufferBinds(), 2);
}

// a's material has no shader, and b's block is destroyed before drawing. Both items must still
// draw, and the shaderless one uses the default sprite slot.
TEST_F(BatchTest, DestroyedBlockAndShaderlessMaterialDrawWithoutCrashing) {
    MaterialInfo info;
    Material_DefaultInfo(&info);
    int32_t plain = Material_Create(&app, &info);
    int32_t tint = TintMaterial();
    int32_t block = PropertyBlock_Create(&app);
    PropertyBlock_SetColor(&app, block, "_Tint", 1, 0, 0, 1);
    ViewItem a = QuadItem(rows, 1, int32_t(texture_a)), b = QuadItem(rows + 1, 1, int32_t(texture_b));
    a.material = plain;
    b.material = tint;
    b.block = block;
    PropertyBlock_Destroy(&app, block);
    DrawItems({a, b});
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->state.pipeline, r->resources.table[DRAW_TYPE_SPRITE]);
}

// With wireframe on, the mask write, the silhouette copy and the stencil pop (mode 4) make no
// draw. The plain sprite, the corners, the UI quad and the mesh draw on wire slots, and the UI
// quad uses the text wire slot.
TEST_F(BatchTest, WireframeSkipsPopsMasksAndSilhouetteCopiesAndUsesTheWireSlots) {
    UIInstance ui[2] = {};
    MeshInstance mesh_rows[1] = {};
    ViewItem sprite = QuadItem(rows, 1, int32_t(texture_a));
    ViewItem mask = QuadItem(rows + 1, 1, int32_t(texture_a));
    mask.type = DRAW_TYPE_MASK_WRITE;
    ViewItem copy = QuadItem(rows + 2, 1, int32_t(texture_a));
    copy.silhouette_mode = 1;
    ViewItem corners = QuadItem(rows + 3, 1, int32_t(texture_a));
    corners.type = DRAW_TYPE_CORNERS;
    ViewItem pop{};
    pop.kind = DRAW_ENTRY_UI_QUADS;
    pop.type = DRAW_TYPE_UI;
    pop.count = 1;
    pop.source = ui;
    pop.stencil_mode = 4;
    ViewItem quad = pop;
    quad.stencil_mode = 0;
    quad.source = ui + 1;
    ViewItem mesh{};
    mesh.kind = DRAW_ENTRY_MESH;
    mesh.type = DRAW_TYPE_MESH_OPAQUE;
    mesh.count = 1;
    mesh.mesh = 1;
    mesh.source = mesh_rows;
    RenderStats stats{};
    DrawItems({sprite, mask, copy, corners, pop, quad, mesh}, 1, &stats);
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 4u) << RecordingGPU_LogText();
    const int slots[4] = {DRAW_TYPE_SPRITE_WIRE, DRAW_TYPE_CORNERS_WIRE, DRAW_TYPE_TEXT_WIRE, DRAW_TYPE_MESH_WIRE};
    for (int i = 0; i < 4; i++) EXPECT_EQ(draws[size_t(i)]->state.pipeline, r->resources.table[slots[i]]) << i;
    // Wireframe sets no stencil reference, even with a stencil pop present.
    EXPECT_EQ(RecordingGPU_Count(REC_STENCIL_REF), 0);
    EXPECT_EQ(stats.draw_calls, 4u);
    // Wireframe draws count as draw calls but add no instances or triangles to the stats.
    EXPECT_EQ(stats.quad_instances + stats.mesh_instances + stats.triangles, 0u);
}

// Occluders, occludees and silhouette copies get silhouette stencil references and pipelines. Only
// the copy has a slot colour, red at half alpha.
TEST_F(BatchTest, SilhouetteReferencesAndPipelines) {
    r->silhouettes_active = 1;
    ViewItem occluder = QuadItem(rows, 1, int32_t(texture_a));
    occluder.occlusion = 1;
    occluder.mask_interaction = 1;
    ViewItem occludee = QuadItem(rows + 1, 1, int32_t(texture_a));
    occludee.occlusion = 2;
    ViewItem copy = QuadItem(rows + 2, 1, int32_t(texture_a));
    copy.silhouette_mode = 1;
    copy.mask_interaction = 2;
    ViewItem plain = QuadItem(rows + 3, 1, int32_t(texture_a));
    SilhouetteSlot red = {{1, 0, 0, 0.5f}, 0};
    DrawItems({occluder, occludee, copy, plain}, 0, nullptr, {{}, {}, red, {}});
    auto draws = RecordingGPU_Draws();
    ASSERT_EQ(draws.size(), 4u) << RecordingGPU_LogText();
    // 129 is 128 plus 1; the occluder sits inside a mask.
    EXPECT_EQ(draws[0]->state.stencil_ref, 129u);  // occluder inside a mask
    EXPECT_EQ(draws[0]->state.pipeline, r->draw.sil_mark[0][0][1]);
    EXPECT_EQ(draws[1]->state.stencil_ref, 0u);
    EXPECT_EQ(draws[2]->state.stencil_ref, 128u);  // copy outside masks: exactly 128
    EXPECT_EQ(draws[2]->state.pipeline, r->draw.sil_draw[0][2]);
    EXPECT_EQ(draws[3]->state.pipeline, r->resources.table[DRAW_TYPE_SPRITE]);

    // With read mask 127, reference 129 compares as 1 against the low seven bits. Replace under
    // write mask 128 changes only the top bit.
    const GPUPipelineDesc& mark = RecordingGPU_Pipeline(r->draw.sil_mark[0][0][1])->desc;
    EXPECT_EQ(mark.stencil_mode, 8);
    EXPECT_EQ(mark.stencil_compare, 5);  // less-equal: the mask count is at least 1
    EXPECT_EQ(mark.stencil_pass_op, 2);  // replace
    EXPECT_EQ(mark.stencil_read_mask, 127);
    EXPECT_EQ(mark.stencil_write_mask, 128);
    // The copy's reference 128 compares equal on all eight bits, so it passes only where the top
    // bit is set and the low bits are 0.
    const GPUPipelineDesc& sil = RecordingGPU_Pipeline(r->draw.sil_draw[0][2])->desc;
    EXPECT_EQ(sil.stencil_compare, 2);  // equal, all bits
    EXPECT_EQ(sil.stencil_read_mask, 255);
    EXPECT_EQ(sil.stencil_pass_op, 1);  // zero
    EXPECT_STREQ(sil.pixel_entry, "PSSil");

    // The silhouette colour reaches b1 of the copy's draw.
    const auto& bytes = RecordingGPU_Bytes(draws[2]->state.uniform[1]);
    ASSERT_EQ(bytes.size(), 16u);
    float color[4];
    memcpy(color, bytes.data(), 16);
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[3], 0.5f);
    // The flag is reset so it does not carry over into teardown.
    r->silhouettes_active = 0;
}

TEST_F(BatchTest, FailedSilhouettePipelineLogsAndSkipsMaskedBatches) {
    // Pipelines whose pixel entry is PSLit fail to build on the recording device, which makes the
    // lit occluder's silhouette pipeline fail.
    RecordingGPU_State().failing_entries = {"PSLit"};
    r->silhouettes_active = 1;
    ViewItem occluder = QuadItem(rows, 1, int32_t(texture_a));
    occluder.type = DRAW_TYPE_SPRITE_LIT;
    occluder.occlusion = 1;
    occluder.mask_interaction = 1;
    ViewItem plain = QuadItem(rows + 1, 1, int32_t(texture_b));
    plain.occlusion = 1;
    DrawItems({occluder, plain});
    // The failure is recorded on the renderer. Only the masked occluder is dropped; the plain item
    // still draws.
    EXPECT_EQ(r->draw.sil_failed, 1);
    auto draws = RecordingGPU_Draws();
    // The masked occluder is skipped; the unmasked one falls back to its slot.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->state.pipeline, r->resources.table[DRAW_TYPE_SPRITE]);
    r->silhouettes_active = 0;
}

// Two texture_a sprites at order 1, one texture_b sprite at order 2 and a UI quad must report
// three batches, without any GPU draw.
TEST_F(BatchTest, DebugBatchesDescribesAMixedView) {
    uint32_t sprite_a = MakeSprite(texture_a), sprite_b = MakeSprite(texture_b);
    AddSprite(sprite_a, 0, 0)->order_in_layer = 1;
    AddSprite(sprite_a, 1, 0)->order_in_layer = 1;
    SpriteRenderer* lit = AddSprite(sprite_b, 2, 0);
    lit->order_in_layer = 2;
    lit->mask_interaction = 2;
    UIQuad quad{};
    quad.f[UIQUAD_EDGE_A] = 1;
    quad.f[UIQUAD_EDGE_B + 1] = 1;
    quad.f[UIQUAD_COLOR + 3] = 1;
    RenderList_AddUIQuads(&app, r->frame_list, int32_t(texture_b), &quad, 1, 0, 0, 5);
    Transform_UpdateWorld(&app);
    RenderView view = TargetView(target);
    // A null buffer with capacity 0 only counts the batches.
    EXPECT_EQ(Render_DebugBatches(&app, &view, nullptr, 0), 3);
    RenderBatchInfo info[4];
    // Filling the buffer with 0x7F bytes shows which records the call leaves untouched.
    memset(info, 0x7F, sizeof info);
    // Capacity 2 still returns the full count of 3 but fills only two records.
    ASSERT_EQ(Render_DebugBatches(&app, &view, info, 2), 3);
    EXPECT_EQ(info[0].texture, int32_t(texture_a));
    EXPECT_EQ(info[0].instances, 2);
    EXPECT_EQ(info[0].key_class, 1);
    EXPECT_EQ(info[0].order_in_layer, 1);
    // The first batch is plain sprites: not mesh, text, lit or mask write.
    EXPECT_EQ(info[0].is_mesh + info[0].is_text + info[0].lit + info[0].mask_write, 0);
    EXPECT_EQ(info[1].texture, int32_t(texture_b));
    EXPECT_EQ(info[1].order_in_layer, 2);
    EXPECT_EQ(info[1].instances, 1);
    EXPECT_EQ(info[2].texture, 0x7F7F7F7F);  // beyond the record count: untouched
    EXPECT_EQ(RecordingGPU_Draws().size(), 0u);
}

}  // namespace
