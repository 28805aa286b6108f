// The shader table without a GPU device: loading, errors that keep the last
// program, the variant cache, handles and moves.
#include <gtest/gtest.h>

#include <string>

#include "render/shaders/shader.h"
#include "tests/shaders/assets_fixture.h"

namespace {

using ShaderTable = ShaderAssets;

// Handles start at 1. Shader_HandleEnd is one past the last handle given out, so it moves from 1
// to 2 after the first load.
TEST_F(ShaderTable, LoadingQueriesAndTheVariantCache) {
    App* app = &app_;
    EXPECT_EQ(Shader_HandleEnd(app), 1);
    int32_t tint = Shader_Load(app, "Assets/Shaders/tint.shader");
    ASSERT_EQ(tint, 1);
    EXPECT_EQ(Shader_HandleEnd(app), 2);
    // A backslash spelling of the same path returns the existing handle rather than adding a row.
    EXPECT_EQ(Shader_Load(app, "Assets\\Shaders\\tint.shader"), tint);
    EXPECT_EQ(Shader_IsValid(app, tint), 1);
    EXPECT_EQ(Shader_Found(app, tint), 1);
    EXPECT_STREQ(Shader_Name(app, tint), "Tint");
    EXPECT_STREQ(Shader_Path(app, tint), "Assets/Shaders/tint.shader");
    EXPECT_EQ(Shader_PropertyCount(app, tint), 3);
    EXPECT_EQ(Shader_FindProperty(app, tint, "_Speed"), 1);
    // Property lookup is case-sensitive. A null name finds nothing, as a wrong case does.
    EXPECT_EQ(Shader_FindProperty(app, tint, "_speed"), -1);
    EXPECT_EQ(Shader_FindProperty(app, tint, nullptr), -1);
    EXPECT_EQ(Shader_ConstantsSize(app, tint), 32);
    // The shader has three properties, so index 3 is one past the end and gives null.
    EXPECT_EQ(Shader_Property(app, tint, 3), nullptr);
    EXPECT_EQ(Shader_CompileCount(app, tint), 1);
    EXPECT_GT(Shader_Version(app, tint), 0);

    // Variants are generated once and kept; misfits give null every time.
    const char* sprite = Shader_GeneratedSource(app, tint, 1);
    ASSERT_NE(sprite, nullptr);
    // The same pointer comes back on the second request, so the first generation is kept and
    // reused.
    EXPECT_EQ(Shader_GeneratedSource(app, tint, 1), sprite);
    // The program keeps a #line directive with the asset path, so compiler messages point into the
    // shader file.
    EXPECT_NE(std::string(Shader_Source(app, tint)).find("#line 11 \"Assets/Shaders/tint.shader\""),
              std::string::npos);
    // Variant 3 is asked twice, so a refused variant stays refused on every request.
    for (int variant : {3, 3, 4, 6, -1}) EXPECT_EQ(Shader_GeneratedSource(app, tint, variant), nullptr) << variant;

    // A missing file still gets a nonzero handle. It is marked not found and not valid, and its
    // name falls back to the file name.
    int32_t missing = Shader_Load(app, "Assets/Shaders/none.shader");
    ASSERT_NE(missing, 0);
    EXPECT_EQ(Shader_Found(app, missing), 0);
    EXPECT_EQ(Shader_IsValid(app, missing), 0);
    EXPECT_STREQ(Shader_Error(app, missing), "Assets/Shaders/none.shader: dosya okunamadi");
    EXPECT_STREQ(Shader_Name(app, missing), "none.shader");
    EXPECT_EQ(Shader_Source(app, missing), nullptr);
    EXPECT_EQ(Shader_Reload(app, missing), 0);

    // References that climb out of the asset folder are refused.
    EXPECT_EQ(Shader_Load(app, "Assets/../../etc/passwd"), 0);
    // Refusals return handle 0: a guid reference, an empty path and a null app all load nothing.
    EXPECT_EQ(Shader_Load(app, "guid:0123"), 0);
    EXPECT_EQ(Shader_Load(app, ""), 0);
    EXPECT_EQ(Shader_Load(nullptr, "Assets/Shaders/tint.shader"), 0);
    // Handle 0, a handle past the end and a negative handle all give empty strings, -1 or null.
    for (int32_t bad : {0, 99, -1}) {
        EXPECT_STREQ(Shader_Name(app, bad), "");
        EXPECT_STREQ(Shader_Error(app, bad), "");
        EXPECT_EQ(Shader_FindProperty(app, bad, "_Tint"), -1);
        EXPECT_EQ(Shader_Source(app, bad), nullptr);
    }
}

// Failed edits to a shader made from text leave its compiled program in place.
TEST_F(ShaderTable, FailedEditsKeepTheLastProgram) {
    App* app = &app_;
    int32_t made = Shader_CreateFromText(app, "Type Mesh\nHLSL\nfloat4 Fragment(FragmentInput i) { return 1; }\nHLSL_END");
    ASSERT_NE(made, 0);
    EXPECT_STREQ(Shader_Name(app, made), "Shader");
    const char* program = Shader_Source(app, made);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(std::string(program).find("#line 3 \"shader\""), std::string::npos);
    int32_t version = Shader_Version(app, made);

    EXPECT_EQ(Shader_SetText(app, made, "Type Sprite\n\n\n\n\n\nBlend Glow\n"), 0);
    EXPECT_STREQ(Shader_Error(app, made), "shader(7): Blend: Alpha, Additive, Premultiplied ya da Opaque");
    EXPECT_EQ(Shader_ErrorLine(app, made), 7);
    EXPECT_EQ(Shader_SetText(app, made, ""), 0);
    EXPECT_STREQ(Shader_Error(app, made), "shader: HLSL ... HLSL_END bolumu yok");
    EXPECT_EQ(Shader_ErrorLine(app, made), 0);
    EXPECT_EQ(Shader_Kind(app, made), SHADER_MESH);
    EXPECT_EQ(Shader_Version(app, made), version);
    EXPECT_EQ(Shader_Source(app, made), program);
    // Three compiles: the first success plus the two failed edits. Kind, version and source
    // pointer stay as the success left them.
    EXPECT_EQ(Shader_CompileCount(app, made), 3);

    // A Post shader yields variant 4 and refuses variant 3, which the earlier Mesh text did not.
    EXPECT_EQ(Shader_SetText(app, made, "Type Post\nHLSL\nfloat4 Fragment(FragmentInput i) { return 1; }\nHLSL_END"), 1);
    EXPECT_STREQ(Shader_Error(app, made), "");
    EXPECT_GT(Shader_Version(app, made), version);
    EXPECT_NE(Shader_GeneratedSource(app, made, 4), nullptr);
    EXPECT_EQ(Shader_GeneratedSource(app, made, 3), nullptr);

    // A never-compiled text row: valid 0, but a handle all the same.
    int32_t broken = Shader_CreateFromText(app, nullptr);
    EXPECT_NE(broken, 0);
    EXPECT_EQ(Shader_IsValid(app, broken), 0);
    EXPECT_STREQ(Shader_Error(app, broken), "shader: metin yok");
    // A text shader has no path, so reload fails.
    EXPECT_EQ(Shader_Reload(app, broken), 0);  // no path

    // A file that disappears keeps its program and reports the read.
    int32_t grey = Shader_Load(app, "Assets/Shaders/grey.shader");
    // Deleting the file makes reload fail and marks it not found, but the last program and its
    // name stay valid.
    std::filesystem::remove(root_ / "Assets/Shaders/grey.shader");
    EXPECT_EQ(Shader_Reload(app, grey), 0);
    EXPECT_EQ(Shader_Found(app, grey), 0);
    EXPECT_EQ(Shader_IsValid(app, grey), 1);
    EXPECT_STREQ(Shader_Name(app, grey), "Grey");
}

TEST_F(ShaderTable, MovedPrefixes) {
    App* app = &app_;
    std::filesystem::create_directories(root_ / "Assets/Fx");
    std::filesystem::create_directories(root_ / "Assets/Fx2");
    Write("Assets/Fx/a.shader", Read("Assets/Shaders/grey.shader"));
    Write("Assets/Fx2/a.shader", Read("Assets/Shaders/grey.shader"));
    int32_t inside = Shader_Load(app, "Assets/Fx/a.shader");
    int32_t beside = Shader_Load(app, "Assets/Fx2/a.shader");
    int compiles = Shader_CompileCount(app, inside);
    // The move matches whole folder names only, so "Assets/Fx2" is untouched. The rename causes no
    // recompile.
    Shader_Moved(app, "Assets/Fx", "Assets/Effects/Post");
    EXPECT_STREQ(Shader_Path(app, inside), "Assets/Effects/Post/a.shader");
    EXPECT_STREQ(Shader_Path(app, beside), "Assets/Fx2/a.shader");
    EXPECT_EQ(Shader_CompileCount(app, inside), compiles);
    // A 260-character target is rejected and the old path is kept.
    Shader_Moved(app, "Assets/Effects/Post/a.shader", ("Assets/" + std::string(260, 'x')).c_str());
    EXPECT_STREQ(Shader_Path(app, inside), "Assets/Effects/Post/a.shader");  // too long: kept
    // An empty source prefix changes nothing: loading by the old path still finds the same handle.
    Shader_Moved(app, "", "Assets/B");
    EXPECT_EQ(Shader_Load(app, "Assets/Effects/Post/a.shader"), inside);
}

}  // namespace
