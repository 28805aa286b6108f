// The shader asset parser: every message with its line, defaults, numbers,
// function search and the constant-buffer layout.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/shaders/shader_language.h"

namespace {

// This minimal block holds the required Fragment function, so a text using it parses when its
// other lines are valid.
const char* const kFragment = "HLSL\nfloat4 Fragment(FragmentInput i) { return i.color; }\nHLSL_END\n";

// The parse's message ("" on success); the record's block is freed.
std::string Parse(const std::string& text, ShaderInfo* out = nullptr) {
    ShaderInfo info;
    // The buffer starts non-empty, so the check below proves the parser writes "" on success and a
    // message on failure.
    char error[256] = "untouched";
    int ok = ParseShader(text.c_str(), &info, error, sizeof error);
    EXPECT_EQ(ok, error[0] == 0) << error;
    if (out) *out = info;
    ShaderInfo_Free(&info);
    // The copy shares the block just freed, so its pointer is set to null to keep callers from
    // reading freed memory.
    if (out) out->hlsl = nullptr;
    return error;
}

std::string Properties(const std::string& lines) { return "Properties {\n" + lines + "}\n" + kFragment; }

TEST(ShaderLanguage, MessagesAndLines) {
    std::string many, textures;
    for (int i = 0; i < 33; i++) many += "    _P" + std::to_string(i) + "(\"\", Float)\n";
    // Five 2D properties pass the texture limit, and that message carries no line number.
    for (int i = 0; i < 5; i++) textures += "    _T" + std::to_string(i) + "(\"\", 2D)\n";
    const std::string name63(63, 'n'), name64(64, 'n');
    // The cases show that a keyword needs a space, not a colon, after it. HLSL_END counts only as
    // a whole word. Fragment inside a comment, a string or a longer name is not found. Names of 63
    // characters pass and 64 fail. A comment after Type is allowed, but one after a property
    // lacking "=" is not.
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "HLSL ... HLSL_END bolumu yok"},
        {"HLSL\nHLSL_END\n", "HLSL ... HLSL_END bolumu yok"},
        {"Shader \"x\"\nType Sprite\n", "HLSL ... HLSL_END bolumu yok"},
        {"Type: Sprite\n", "satir 1: Type: Sprite, Mesh ya da Post"},
        {"Type Sprites\n", "satir 1: Type: Sprite, Mesh ya da Post"},
        {"\nBlend Alpha_\n", "satir 2: Blend: Alpha, Additive, Premultiplied ya da Opaque"},
        {"Lighting\n", "satir 1: Lighting: Auto ya da Custom"},
        {"Types Sprite\n", "satir 1: bilinmeyen satir (Shader, Type, Blend, Lighting, Properties, HLSL bekleniyordu)"},
        {"}\n", "satir 1: bilinmeyen satir (Shader, Type, Blend, Lighting, Properties, HLSL bekleniyordu)"},
        {"/ x\n", "satir 1: bilinmeyen satir (Shader, Type, Blend, Lighting, Properties, HLSL bekleniyordu)"},
        {"Shader x\n", "satir 1: Shader \"ad\" bekleniyordu"},
        {"Shader \"x\n", "satir 1: Shader \"ad\" bekleniyordu"},
        {"Shader \"" + name64 + "\"\n", "satir 1: Shader \"ad\" bekleniyordu"},
        {"Properties\n// brace next\nx\n", "satir 3: Properties'ten sonra '{' bekleniyordu"},
        {"Properties {\n  _A(\"A\", Float)\n", "satir 2: Properties kapanmamis ('}')"},
        {"Properties\n", "satir 1: Properties kapanmamis ('}')"},
        {"HLSL\nfloat4 Fragment(FragmentInput i) { return 1; }\n", "satir 2: HLSL kapanmamis (HLSL_END)"},
        {"HLSL\n// HLSL_END\nHLSL_ENDX\n", "satir 3: HLSL kapanmamis (HLSL_END)"},
        {std::string(kFragment) + "x\n", "satir 4: HLSL_END'den sonra bir sey olmamali"},
        {"HLSL\n// Fragment(i)\nfloat4 F() { return \"Fragment(\"; }\n/* Fragment( */ MyFragment(1);\nHLSL_END\n",
         "satir 2: Fragment fonksiyonu yok: float4 Fragment(FragmentInput i) { ... }"},
        {"Properties {\n" + many + "}\n" + kFragment, "satir 34: en fazla 32 ozellik"},
        {Properties(textures), "en fazla 4 doku ozelligi"},
        {Properties("  _A(\"A\", Float) // note\n"), "satir 2: '=' ve varsayilan deger bekleniyordu"},
        {Properties("  9a(\"A\", Float)\n"), "satir 2: ozellik adi bekleniyordu"},
        {Properties("  " + name64 + "(\"A\", Float)\n"), "satir 2: ozellik adi cok uzun"},
        {Properties("  _A \"A\", Float)\n"), "satir 2: '_A' icin (\"Etiket\", Tur) bekleniyordu"},
        {Properties("  _A(A, Float)\n"), "satir 2: '_A' icin etiket (\"...\") bekleniyordu"},
        {Properties("  _A(\"A, Float)\n"), "satir 2: etiket kapanmamis ya da cok uzun"},
        {Properties("  _A(\"" + name64 + "\", Float)\n"), "satir 2: etiket kapanmamis ya da cok uzun"},
        {Properties("  _A(\"A\" Float)\n"), "satir 2: etiketten sonra ',' bekleniyordu"},
        {Properties("  _A(\"A\", Floats)\n"),
         "satir 2: bilinmeyen ozellik turu (Float, Range, Int, Toggle, Color, Vector, 2D)"},
        {Properties("  _A(\"A\", Range)\n"), "satir 2: Range(en az, en cok) bekleniyordu"},
        {Properties("  _A(\"A\", Range(0))\n"), "satir 2: Range(en az, en cok) bekleniyordu"},
        {Properties("  _A(\"A\", Range(2, 1))\n"), "satir 2: Range'in en cogu en azindan kucuk"},
        {Properties("  _A(\"A\", Range(0, 1\n"), "satir 2: Range kapanmamis"},
        {Properties("  _A(\"A\", Float x\n"), "satir 2: turden sonra ')' bekleniyordu"},
        {Properties("  _A(\"A\", Color) = (1, 2, 3)\n"), "satir 2: varsayilan (x, y, z, w) bekleniyordu"},
        {Properties("  _A(\"A\", Float) = x\n"), "satir 2: varsayilan sayi bekleniyordu"},
        {Properties("  _A(\"A\", 2D) = \"blue\"\n"),
         "satir 2: dokunun varsayilani \"white\" / \"black\" / \"gray\" / \"normal\""},
        {Properties("  _A(\"A\", 2D) = \"white \"\n"),
         "satir 2: dokunun varsayilani \"white\" / \"black\" / \"gray\" / \"normal\""},
        {Properties("  _A(\"A\", Float)\n  _A(\"B\", Int)\n"), "satir 3: '_A' iki kez tanimlanmis"},
        {Properties("  KST_Time(\"T\", Float)\n"), "satir 2: 'KST_Time' motora ayrilmis bir ad"},
        {Properties("  KST_Anything(\"T\", Float)\n"), "satir 2: 'KST_Anything' motora ayrilmis bir ad"},
        {"Shader \"" + name63 + "\"\n" + kFragment, ""},
        {Properties("  " + name63 + "(\"\", Float)\n"), ""},
        {"Type Mesh // a comment\n" + std::string(kFragment), ""},
        {"Properties\n\n{ ignored\n  _A(\"A\", Vector) = 1 2 3 4\n}\n" + std::string(kFragment), ""},
        {"HLSL\n  float4 Fragment (FragmentInput i) { return 0; }\n  HLSL_END // done\n\n// after\n", ""},
    };
    // Each text must give exactly its message, or "" for the texts that parse.
    for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.message) << c.text;

    char small[12];
    ShaderInfo info;
    EXPECT_EQ(ParseShader(nullptr, &info, small, sizeof small), 0);
    // Null text fails with its own message.
    EXPECT_STREQ(small, "metin yok");
    EXPECT_EQ(ParseShader("Type: x\n", &info, small, sizeof small), 0);
    // The 12-byte buffer holds 11 characters plus the terminator, so the message is cut to fit.
    EXPECT_STREQ(small, "satir 1: Ty");  // cut to the caller's size
    // A null buffer of size 0 is accepted, and the parse still fails.
    EXPECT_EQ(ParseShader("Type: x\n", &info, nullptr, 0), 0);
}

TEST(ShaderLanguage, RecordAndDefaults) {
    // The name keeps its backslashes and "//" as written, and text after its closing quote is
    // ignored. The second Type line wins.
    const std::string lf =
        "// header comment\n"
        "Shader \"Glow \\\\ //x\" trailing\n"
        "Type Sprite\nType Mesh\n"
        "Blend Premultiplied\nLighting Custom\n"
        "Properties {\n"
        "  _R(\"R\", Range(0, 2)) = 3\n"
        "  _Low ( \"Low\" , Range ( 2 , 5 ) ) = -1\n"
        "  _Bare(\"\", Range(2, 5))\n"
        "  _I(\"I\", Int) = -2.5\n"
        "  _T(\"T\", Toggle) = 0.1\n"
        "  _C(\"C\", Color)\n"
        "  _V(\"V\", Vector) = 1 2 3 4 5\n"
        "  _N(\"N\", 2D) = \"normal\" anything\n"
        "  _Nan(\"\", Toggle) = nan\n"
        "}\n"
        "HLSL\n"
        "  void Vertex(inout VertexData v) { }\n"
        "float4 Fragment(FragmentInput i) { return 0; }\n"
        "HLSL_END\n";
    std::string crlf;
    // The same text with every LF turned into CR LF.
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ShaderInfo a, b;
    ASSERT_EQ(Parse(lf, &a), "");
    ASSERT_EQ(Parse(crlf, &b), "");
    EXPECT_STREQ(a.name, "Glow \\\\ //x");
    EXPECT_EQ(a.kind, SHADER_MESH);
    EXPECT_EQ(a.blend, SHADER_BLEND_PREMULTIPLIED);
    EXPECT_EQ(a.lighting, SHADER_LIGHTING_CUSTOM);
    EXPECT_EQ(a.hlsl_line, 19);
    EXPECT_EQ(a.has_vertex, 1);
    ASSERT_EQ(a.property_count, 9);
    // _R's 3 clamps to its max of 2, and _Low's -1 to its min of 2. _Bare, without a default,
    // stays 0. The Int -2.5 becomes -3. The Toggle 0.1 and NaN both become 1. Color defaults to
    // white. Vector keeps the first four of its five numbers. 2D gives 0.
    const float expected_x[] = {2, 2, 0, -3, 1, 1, 1, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(a.properties[i].default_value[0], expected_x[i]) << a.properties[i].name;
    EXPECT_EQ(a.properties[0].range_max, 2.0f);
    EXPECT_STREQ(a.properties[1].label, "Low");
    EXPECT_EQ(a.properties[5].default_value[3], 1.0f);  // Color without default is white
    EXPECT_EQ(a.properties[6].default_value[3], 4.0f);
    EXPECT_EQ(a.properties[7].texture_default, SHADER_TEXTURE_NORMAL);
    // CR LF parses like LF.
    EXPECT_EQ(b.property_count, a.property_count);
    EXPECT_EQ(b.hlsl_line, a.hlsl_line);
    EXPECT_STREQ(b.name, a.name);
    EXPECT_EQ(b.constants_size, a.constants_size);

    // A Post shader never has a vertex function; the block keeps its lines.
    ShaderInfo post;
    // CR LF inside the block, a blank line, and no newline after HLSL_END.
    const std::string post_text = "Type Post\nHLSL\n\r\n  void Vertex(inout VertexData v) {}\r\n"
                                  "float4 Fragment(FragmentInput i) { return 0; }\nHLSL_END";
    ASSERT_EQ(ParseShader(post_text.c_str(), &post, nullptr, 0), 1);
    EXPECT_EQ(post.has_vertex, 0);
    // Inside the block CR LF is stored as LF, and the blank line is kept.
    EXPECT_STREQ(post.hlsl, "\n  void Vertex(inout VertexData v) {}\nfloat4 Fragment(FragmentInput i) { return 0; }\n");
    ShaderInfo_Free(&post);
}

TEST(ShaderLanguage, ConstantBufferLayout) {
    ShaderInfo info;
    ASSERT_EQ(Parse(Properties("  _C(\"\", Color)\n  _R(\"\", Range(0, 1))\n  _I(\"\", Int)\n  _T(\"\", Toggle)\n"
                               "  _F(\"\", Float)\n  _V(\"\", Vector)\n  _Tex(\"\", 2D)\n"),
                    &info),
              "");
    // Color takes a full 16-byte register. The four scalars fill 16-31. Vector starts a register
    // at 32. The 2D value is texture index 0. The total is 48.
    const int offsets[] = {0, 16, 20, 24, 28, 32, 0};
    for (int i = 0; i < 7; i++) EXPECT_EQ(info.properties[i].slot, offsets[i]) << i;
    EXPECT_EQ(info.texture_count, 1);
    EXPECT_EQ(info.constants_size, 48);

    // Scalars fill a register; a vector after one scalar starts a new one.
    ASSERT_EQ(Parse(Properties("  _A(\"\", Float)\n  _T(\"\", 2D)\n  _V(\"\", Vector)\n  _B(\"\", Float)\n"), &info), "");
    // _A is at 0, and the vector cannot share its register, so it goes to 16. _B is at 32, and the
    // size rounds up to whole 16-byte registers, giving 48.
    EXPECT_EQ(info.properties[2].slot, 16);
    EXPECT_EQ(info.properties[3].slot, 32);
    EXPECT_EQ(info.constants_size, 48);
    ASSERT_EQ(Parse(Properties("  _T(\"\", 2D)\n"), &info), "");
    // A shader with only textures has an empty constant buffer.
    EXPECT_EQ(info.constants_size, 0);
}

TEST(ShaderLanguage, NumbersAndFunctionSearch) {
    float v[4] = {};
    // Commas, spaces or both separate the numbers, parentheses may surround them, and the count
    // read is returned.
    EXPECT_EQ(ParseNumbers("(1, 2 ,3)", v, 4), 3);
    EXPECT_EQ(v[2], 3.0f);
    // Reading stops at the caller's maximum of 4.
    EXPECT_EQ(ParseNumbers(" 1 2 3 4 5", v, 4), 4);
    // An empty field between commas ends reading after one number.
    EXPECT_EQ(ParseNumbers("1,,2", v, 4), 1);
    EXPECT_EQ(ParseNumbers("x", v, 4), 0);
    // Infinity and exponents are accepted.
    EXPECT_EQ(ParseNumbers("-inf 1e3", v, 2), 2);
    EXPECT_EQ(v[1], 1000.0f);

    // Spaces and tabs may sit between the name and "(".
    EXPECT_EQ(HasFunction("x = Fragment \t(i);", "Fragment"), 1);
    // A newline between them does not count.
    EXPECT_EQ(HasFunction("Fragment\n(i)", "Fragment"), 0);
    // The name must stand alone, not inside a longer word.
    EXPECT_EQ(HasFunction("Fragment2(i); myFragment(i);", "Fragment"), 0);
    // An escaped quote does not end the string, so the "Fragment(" inside the string is skipped
    // and the later one is found.
    EXPECT_EQ(HasFunction("\"a\\\"Fragment(\" Fragment(", "Fragment"), 1);
    // An unclosed comment or string hides the rest of the text.
    EXPECT_EQ(HasFunction("/* open Fragment(", "Fragment"), 0);
    EXPECT_EQ(HasFunction("\"open Fragment(", "Fragment"), 0);
}

TEST(ShaderLanguage, GarbageLongLinesAndNaN) {
    ShaderInfo info;
    char error[256];
    // The embedded NUL ends the C string after two bytes, so only those two bytes reach the
    // parser.
    const std::string binary("\x01\xff\x00tail", 7);
    EXPECT_EQ(ParseShader(binary.c_str(), &info, error, sizeof error), 0);
    EXPECT_STREQ(error, "satir 1: bilinmeyen satir (Shader, Type, Blend, Lighting, Properties, HLSL bekleniyordu)");
    // A 5000-character name fails like any malformed Shader line.
    EXPECT_EQ(Parse("Shader \"" + std::string(5000, 'x') + "\"\n"), "satir 1: Shader \"ad\" bekleniyordu");
    // Only the first 1023 characters of a line are recognised: this one is blank.
    EXPECT_EQ(Parse(std::string(3000, ' ') + "Type Mesh\n"), "HLSL ... HLSL_END bolumu yok");

    // The HLSL block keeps long lines whole; a failed parse keeps nothing.
    const std::string long_line = "// " + std::string(3000, 'y');
    const std::string text = "HLSL\n" + long_line + "\nfloat4 Fragment(FragmentInput i) { return 0; }\nHLSL_END\n";
    ASSERT_EQ(ParseShader(text.c_str(), &info, error, sizeof error), 1);
    // The 3003-character comment line is kept whole at the start of the block.
    EXPECT_EQ(std::string(info.hlsl).find(long_line + "\n"), 0u);
    ShaderInfo_Free(&info);
    // Junk after HLSL_END fails the parse and leaves hlsl null.
    EXPECT_EQ(ParseShader((text + "junk\n").c_str(), &info, error, sizeof error), 0);
    EXPECT_EQ(info.hlsl, nullptr);

    // NaN and infinite numbers parse; a NaN toggle is on, a NaN range keeps NaN until packed.
    ASSERT_EQ(Parse(Properties("  _T(\"\", Toggle) = nan\n  _R(\"\", Range(0, 1)) = nan\n  _F(\"\", Float) = -inf\n"),
                    &info),
              "");
    // The NaN toggle is on. The NaN range is not clamped at parse time, and the float keeps -inf.
    EXPECT_EQ(info.properties[0].default_value[0], 1.0f);
    EXPECT_TRUE(info.properties[1].default_value[0] != info.properties[1].default_value[0]);
    EXPECT_EQ(info.properties[2].default_value[0], -INFINITY);
}

}  // namespace
