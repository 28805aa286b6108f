// Property blocks and the packing of a material's shader constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app.h"
#include "render/materials/material.h"
#include "render/render.h"
#include "render/renderer.h"
#include "render/shaders/shader.h"
#include "tests/shaders/assets_fixture.h"

namespace {

using PropertyBlocks = ShaderAssets;

// Every packed kind appears here. _Low has no default. The two 2D properties take texture slots 0
// and 1, while the rest share the constant buffer.
const char* const kPacked =
    "Properties {\n"
    "  _C(\"\", Color) = (0.5, 0.5, 0.5, 1)\n"
    "  _R(\"\", Range(0, 1)) = 0.25\n"
    "  _Low(\"\", Range(2, 5))\n"
    "  _I(\"\", Int) = 3\n"
    "  _Tex(\"\", 2D) = \"normal\"\n"
    "  _V(\"\", Vector) = 1 2 3 4\n"
    "  _Other(\"\", 2D) = \"gray\"\n"
    "}\n"
    "HLSL\nfloat4 Fragment(FragmentInput i) { return _C; }\nHLSL_END\n";

// memcpy reads the float whatever the alignment of the offset.
float FloatAt(const uint8_t* data, int offset) {
    float x;
    memcpy(&x, data + offset, 4);
    return x;
}

TEST_F(PropertyBlocks, PackingWithMaterialValuesAndOverrides) {
    App* app = &app_;
    int32_t shader = Shader_CreateFromText(app, kPacked);
    ASSERT_EQ(Shader_IsValid(app, shader), 1) << Shader_Error(app, shader);
    MaterialInfo info;
    int32_t m = Material_Create(app, Material_DefaultInfo(&info));
    int32_t out_shader = 0, size = 0, count = 0;
    const uint8_t* data = nullptr;
    const int32_t* textures = nullptr;
    const int32_t* defaults = nullptr;
    // Without a shader there is nothing to pack, so the call returns 0.
    EXPECT_EQ(Material_ShaderData(app, m, &out_shader, &data, &size, &textures, &defaults, &count), 0);  // no shader
    Material_SetShader(app, m, shader);
    Material_SetFloat(app, m, "_R", 5);           // clamped to 1
    Material_SetTexture(app, m, "_C", 9);         // wrong kind: the default is packed
    Material_SetTexture(app, m, "_Other", 12);
    Material_SetFloat(app, m, "_Tex", 1);         // wrong kind: no texture
    ASSERT_EQ(Material_ShaderData(app, m, &out_shader, &data, &size, &textures, &defaults, &count), 1);
    EXPECT_EQ(out_shader, shader);
    // Layout: _C fills bytes 0-15, _R is at 16, _Low at 20, _I at 24, byte 28 is unused, and _V
    // fills 32-47, for 48 bytes. Offset 12 is _C's alpha and offset 44 is _V's w.
    EXPECT_EQ(size, 48);
    EXPECT_EQ(FloatAt(data, 0), 0.5f);
    EXPECT_EQ(FloatAt(data, 12), 1.0f);
    EXPECT_EQ(FloatAt(data, 16), 1.0f);
    EXPECT_EQ(FloatAt(data, 20), 2.0f);  // no value, bounds (2, 5): packed as 2
    EXPECT_EQ(FloatAt(data, 24), 3.0f);
    EXPECT_EQ(FloatAt(data, 44), 4.0f);
    EXPECT_EQ(count, 2);
    // Slot 0 is _Tex, whose only value was a float, so it packs 0. Slot 1 is _Other with 12. The
    // defaults come from the shader's "normal" and "gray".
    EXPECT_EQ(textures[0], 0);
    EXPECT_EQ(textures[1], 12);
    EXPECT_EQ(defaults[0], SHADER_TEXTURE_NORMAL);
    EXPECT_EQ(defaults[1], SHADER_TEXTURE_GRAY);

    // The cache is rebuilt only after a change.
    const uint8_t* first = data;
    // Writing through const_cast marks the cached bytes. Offset 40 is _V's z.
    uint8_t* cache = const_cast<uint8_t*>(data);
    cache[40] = 0xAB;  // a mark that survives only while nothing is rebuilt
    ASSERT_EQ(Material_ShaderData(app, m, nullptr, &data, nullptr, nullptr, nullptr, nullptr), 1);
    // With no change, the same buffer returns still carrying the mark. Output pointers passed as
    // null are skipped.
    EXPECT_EQ(data, first);
    EXPECT_EQ(data[40], 0xAB);
    Material_SetFloat(app, m, "_R", -1);
    ASSERT_EQ(Material_ShaderData(app, m, nullptr, &data, nullptr, nullptr, nullptr, nullptr), 1);
    // After a change the cache is packed again, and _R at -1 clamps to 0.
    EXPECT_NE(data[40], 0xAB);
    EXPECT_EQ(FloatAt(data, 16), 0.0f);

    // Overrides from a block: copies, the material's cache untouched.
    int32_t block = PropertyBlock_Create(app);
    PropertyBlock_SetFloat(app, block, "_I", 8);
    PropertyBlock_SetColor(app, block, "_C", 1, 0, 0, 1);
    PropertyBlock_SetFloat(app, block, "_Other", 1);   // wrong kind: the material's texture stays
    PropertyBlock_SetTexture(app, block, "_Tex", 33);
    PropertyBlock_SetTexture(app, block, "_V", 5);     // wrong kind: ignored
    PropertyBlock_SetFloat(app, block, "_R", 0.5f);
    uint8_t copy[MATERIAL_CONSTANTS_BYTES];
    int32_t tex[4] = {}, defs[4] = {}, copy_count = 0, copy_size = 0, copy_shader = 0;
    // The block version packs into the caller's buffer. Block values of the matching kind replace
    // the material's; other kinds leave the material's value.
    ASSERT_EQ(Material_ShaderDataBlock(app, m, block, &copy_shader, copy, &copy_size, tex, defs, &copy_count), 1);
    EXPECT_EQ(FloatAt(copy, 24), 8.0f);
    EXPECT_EQ(FloatAt(copy, 0), 1.0f);
    EXPECT_EQ(FloatAt(copy, 4), 0.0f);
    EXPECT_EQ(FloatAt(copy, 16), 0.5f);
    EXPECT_EQ(FloatAt(copy, 32), 1.0f);
    EXPECT_EQ(tex[0], 33);
    EXPECT_EQ(tex[1], 12);
    EXPECT_EQ(copy_count, 2);
    // The material's own cache still holds _I as 3.
    EXPECT_EQ(FloatAt(data, 24), 3.0f);
    PropertyBlock_Destroy(app, block);
    ASSERT_EQ(Material_ShaderDataBlock(app, m, block, &copy_shader, copy, &copy_size, tex, defs, &copy_count), 1);
    EXPECT_EQ(FloatAt(copy, 24), 3.0f);  // a dead block overrides nothing

    // A shader that never compiled packs nothing.
    int32_t broken = Shader_CreateFromText(app, "nothing");
    Material_SetShader(app, m, broken);
    // A shader that failed to compile gives 0, as does the unknown material 999.
    EXPECT_EQ(Material_ShaderData(app, m, &out_shader, &data, &size, &textures, &defaults, &count), 0);
    EXPECT_EQ(Material_ShaderData(app, 999, &out_shader, &data, &size, &textures, &defaults, &count), 0);
}

TEST_F(PropertyBlocks, LifecycleVersionsAndTheRenderersSnapshot) {
    App* app = &app_;
    ASSERT_EQ(Render_Init(app, nullptr), 1);
    int32_t a = PropertyBlock_Create(app);
    int32_t b = PropertyBlock_Create(app);
    // Block handles start at 1, and a new block's version is above 0.
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    EXPECT_EQ(PropertyBlock_Alive(app, a), 1);
    int32_t v0 = PropertyBlock_Version(app, a);
    EXPECT_GT(v0, 0);
    PropertyBlock_SetFloat(app, a, "_F", 2);
    PropertyBlock_SetVector(app, a, "_V", 1, 2, 3, 4);
    PropertyBlock_SetTexture(app, a, "_T", 7);
    EXPECT_GT(PropertyBlock_Version(app, a), v0);
    EXPECT_EQ(PropertyBlock_GetFloat(app, a, "_F"), 2.0f);
    EXPECT_EQ(PropertyBlock_GetTexture(app, a, "_T"), 7);
    float v[4];
    // A vector stored under _V reads back as a color.
    PropertyBlock_GetColor(app, a, "_V", v);
    EXPECT_EQ(v[3], 4.0f);
    PropertyBlock_GetVector(app, a, "_Nope", v);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(PropertyBlock_GetFloat(app, a, "_Nope"), 0.0f);  // no shader fall-back for blocks
    EXPECT_EQ(PropertyBlock_HasValue(app, a, "_F"), 1);

    // A block drawn this frame keeps its values for the draws already made,
    // and a clear of a missing name does not even ask the renderer.
    RenderList* list = app->renderer->frame_list;
    uint32_t bound = 0;
    {
        std::lock_guard lock(list->mutex);
        // BindOpen runs under the render list's mutex. The test requires the top bit of its result
        // to be set.
        bound = BindOpen(&app->renderer->bindings, uint32_t(a));
    }
    ASSERT_TRUE(bound & 0x80000000u);
    int32_t before = PropertyBlock_Version(app, a);
    PropertyBlock_ClearValue(app, a, "_Missing");
    EXPECT_EQ(PropertyBlock_Version(app, a), before);
    // The clear of an absent name changed nothing, so no values were copied to the renderer.
    EXPECT_EQ(app->renderer->bindings.value_count, 0);
    PropertyBlock_SetFloat(app, a, "_F", 3);
    // Changing a bound block first copies its three current values into the renderer's bindings,
    // so draws already recorded keep _F at 2.
    EXPECT_EQ(app->renderer->bindings.value_count, 3);
    MaterialValue saved;
    memcpy(&saved, app->renderer->bindings.values, sizeof saved);
    EXPECT_STREQ(saved.name, "_F");
    EXPECT_EQ(saved.value[0], 2.0f);
    Render_EndFrame(app);

    int32_t v1 = PropertyBlock_Version(app, a);
    PropertyBlock_SetFloat(app, a, std::string(64, 'x').c_str(), 1);  // refused: same version
    EXPECT_EQ(PropertyBlock_Version(app, a), v1);
    PropertyBlock_ClearValue(app, a, "_V");
    EXPECT_GT(PropertyBlock_Version(app, a), v1);
    EXPECT_EQ(PropertyBlock_HasValue(app, a, "_V"), 0);
    // Clearing _V leaves the other names in place.
    EXPECT_EQ(PropertyBlock_GetTexture(app, a, "_T"), 7);
    int32_t v2 = PropertyBlock_Version(app, a);
    PropertyBlock_Clear(app, a);
    EXPECT_GT(PropertyBlock_Version(app, a), v2);
    int32_t v3 = PropertyBlock_Version(app, a);
    PropertyBlock_Clear(app, a);  // already empty
    EXPECT_EQ(PropertyBlock_Version(app, a), v3);

    // Destroyed handles are reused newest first; a stale holder sees a new version.
    PropertyBlock_Destroy(app, a);
    PropertyBlock_Destroy(app, b);
    // A destroyed handle reports not alive and version 0, and sets on it are dropped.
    EXPECT_EQ(PropertyBlock_Alive(app, a), 0);
    EXPECT_EQ(PropertyBlock_Version(app, a), 0);
    PropertyBlock_SetFloat(app, a, "_F", 1);
    EXPECT_EQ(PropertyBlock_HasValue(app, a, "_F"), 0);
    // b, destroyed last, is handed out first, then a. The reused a has a version above any the old
    // block reached.
    EXPECT_EQ(PropertyBlock_Create(app), b);
    int32_t reused = PropertyBlock_Create(app);
    EXPECT_EQ(reused, a);
    EXPECT_GT(PropertyBlock_Version(app, reused), v3);
    EXPECT_EQ(PropertyBlock_HasValue(app, reused, "_T"), 0);
    // With no freed handles left, the next one is 3.
    EXPECT_EQ(PropertyBlock_Create(app), 3);
    // Handles 0, -1 and 99 are never alive, and destroying them does nothing.
    for (int32_t bad : {0, -1, 99}) {
        EXPECT_EQ(PropertyBlock_Alive(app, bad), 0);
        PropertyBlock_Destroy(app, bad);
    }
    // A null app gives handle 0.
    EXPECT_EQ(PropertyBlock_Create(nullptr), 0);
    Render_Shutdown(app);
}

}  // namespace
