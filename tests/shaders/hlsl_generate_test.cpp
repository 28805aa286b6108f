// HLSL generation: the golden program of each variant, property registers,
// the #line name and the variants a kind refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "render/shaders/shader_language.h"

namespace {

// A missing file reads as an empty string, so a golden file not yet written simply fails the
// comparison.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expects the generator to succeed and shows its error message otherwise; the program is released
// with free, and a failure gives "".
std::string Generated(const std::string& text, const char* name, int variant) {
    char error[256] = {};
    char* program = Shader_GenerateFromText(text.c_str(), name, variant, error, sizeof error);
    EXPECT_NE(program, nullptr) << error;
    std::string out = program ? program : "";
    free(program);
    return out;
}

// One small shader per variant; KST_UPDATE_GOLDEN=1 rewrites the files.
TEST(HlslGenerate, GoldenProgramPerVariant) {
    // Each case is compared with golden/variant<N>.hlsl, so each variant number appears once. The
    // asset path is passed as the name used in #line.
    const std::string data = Test_SourcePath("/tests/data/Assets/Shaders/");
    const std::string golden = Test_SourcePath("/tests/shaders/golden/");
    const struct {
        const char* shader;
        int variant;
    } cases[] = {{"tint.shader", 0}, {"tint.shader", 1}, {"tint.shader", 2},
                 {"wobble.shader", 3}, {"grey.shader", 4}, {"tint.shader", 5}};
    for (const auto& c : cases) {
        std::string name = std::string("Assets/Shaders/") + c.shader;
        std::string program = Generated(ReadText(data + c.shader), name.c_str(), c.variant);
        std::string file = golden + "variant" + std::to_string(c.variant) + ".hlsl";
        if (getenv("KST_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << program;
        EXPECT_EQ(program, ReadText(file)) << file;
    }
}

TEST(HlslGenerate, RegistersLineNamesAndMisfits) {
    const std::string all =
        "Properties {\n  _C(\"\", Color)\n  _R(\"\", Range(0, 1))\n  _I(\"\", Int)\n  _T(\"\", Toggle)\n"
        "  _F(\"\", Float)\n  _V(\"\", Vector)\n  _Tex(\"\", 2D)\n}\n"
        "HLSL\nfloat4 Fragment(FragmentInput i) { return _C; }\nHLSL_END\n";
    std::string program = Generated(all, "Assets\\My \"fx\".shader", 0);
    for (const char* line : {"    float4 _C : packoffset(c0);\n", "    float _R : packoffset(c1.x);\n",
                             "    float _I : packoffset(c1.y);\n", "    float _T : packoffset(c1.z);\n",
                             "    float _F : packoffset(c1.w);\n", "    float4 _V : packoffset(c2);\n",
                             "Texture2D _Tex : register(t4);\n", "SamplerState sampler_Tex : register(s4);\n",
                             "#line 11 \"Assets/My 'fx'.shader\"\n", "\n#line 1 \"motor\"\n"})
        EXPECT_NE(program.find(line), std::string::npos) << line;

    const std::string texture_only =
        "Properties {\n  _Tex(\"\", 2D)\n}\nHLSL\nfloat4 Fragment(FragmentInput i) { return 1; }\nHLSL_END\n";
    EXPECT_EQ(Generated(texture_only, nullptr, 0).find("KST_Material"), std::string::npos);
    EXPECT_NE(Generated(texture_only, nullptr, 5).find("#line 5 \"shader\""), std::string::npos);

    // Post shaders never call Vertex; Custom lighting changes only PSLit and the mesh PS.
    const std::string post = "Type Post\nHLSL\nvoid Vertex(inout VertexData v) {}\n"
                             "float4 Fragment(FragmentInput i) { return 1; }\nHLSL_END\n";
    EXPECT_EQ(Generated(post, "p", 4).find("KST_HAS_VERTEX"), std::string::npos);
    const std::string sprite = "HLSL\nfloat4 Fragment(FragmentInput i) { return 1; }\nHLSL_END\n";
    std::string lit = Generated(sprite, "s", 0), custom = Generated("Lighting Custom\n" + sprite, "s", 0);
    EXPECT_NE(lit.find("SampleLight2D(f.screenUV)"), std::string::npos);
    EXPECT_EQ(custom.find("SampleLight2D(f.screenUV)"), std::string::npos);
    EXPECT_NE(Generated("Type Mesh\n" + sprite, "m", 3).find("MainLight(f.normal)"), std::string::npos);
    EXPECT_EQ(Generated("Type Mesh\nLighting Custom\n" + sprite, "m", 3).find("MainLight(f.normal)"),
              std::string::npos);

    ShaderInfo info;
    ASSERT_EQ(ParseShader(sprite.c_str(), &info, nullptr, 0), 1);
    // With hlsl_line forced to 0, the #line still reads 1, and an empty name still becomes
    // "shader". A plain shader with no Type line is refused by variants 3 and 4, which the cases
    // above pair with Mesh and Post shaders, and by -1 and 6.
    info.hlsl_line = 0;
    char* zero_line = Generate(&info, "", 0);
    EXPECT_NE(std::string(zero_line).find("#line 1 \"shader\"\n"), std::string::npos);
    free(zero_line);
    for (int variant : {3, 4, -1, 6}) EXPECT_EQ(Generate(&info, "s", variant), nullptr) << variant;
    ShaderInfo_Free(&info);

    char error[128];
    EXPECT_EQ(Shader_GenerateFromText(("Type Mesh\n" + sprite).c_str(), "m", 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "shader'in turu bu geometriye uymuyor");
    EXPECT_EQ(Shader_GenerateFromText("Type: x", "m", 0, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "satir 1: Type: Sprite, Mesh ya da Post");
}

}  // namespace
