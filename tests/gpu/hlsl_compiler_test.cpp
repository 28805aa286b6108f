// HLSL to SPIR-V: Direct3D constant-buffer packing and diagnostic positions.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gpu/shader/hlsl_compiler.h"

namespace {

// Offsets of the members of the constant buffer (the struct decorated Block).
std::vector<uint32_t> BlockOffsets(const std::vector<uint32_t>& words) {
    uint32_t block = 0;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> offsets;
    for (size_t at = 5; at < words.size();) {
        uint32_t n = words[at] >> 16, op = words[at] & 0xFFFF;
        if (op == 71 && words[at + 2] == 2) block = words[at + 1];                     // Decorate Block
        if (op == 72 && words[at + 3] == 35) offsets[words[at + 1]][words[at + 2]] = words[at + 4];  // Offset
        at += n;
    }
    std::vector<uint32_t> out;
    for (auto& [member, offset] : offsets[block]) out.push_back(offset);
    return out;
}

std::vector<uint32_t> Compile(const std::string& members, const std::string& use) {
    std::string src = "cbuffer C : register(b0) { " + members + " };\n"
                      "float4 ps() : SV_Target { return " + use + "; }\n";
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_EQ(HLSL_CompileToSpirv(src.c_str(), src.size(), "ps", HLSL_STAGE_PIXEL, &words, &log), 1) << log;
    return words;
}

TEST(HlslLayout, ConstantBuffersFollowDirect3DPacking) {
    struct Case {
        const char* members;
        const char* use;
        std::vector<uint32_t> offsets;
    } cases[] = {
        // A scalar fills the last row of an array (glslang alone puts it at 96).
        {"float4x4 m; float a[2]; float b;", "m[0] + a[1] + b", {0, 64, 84}},
        {"float a[2]; float b;", "a[1] + b", {0, 20}},
        {"float3 v; float s;", "v.x + s", {0, 12}},
        {"float s; float2 v;", "s + v.x", {0, 4}},
        {"float2 a; float3 v;", "a.x + v.x", {0, 16}},
        {"float s; float4 v; float t;", "s + v + t", {0, 16, 32}},
        {"float3x3 m; float s;", "m[0].x + s", {0, 44}},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockOffsets(Compile(c.members, c.use)), c.offsets) << c.members;
}

TEST(HlslMessages, SyntaxErrorNamesFileAndLine) {
    const char* src = "float4 ps() : SV_Target {\n    float x = 1.0\n    return x;\n}\n";
    std::vector<uint32_t> words;
    std::string log;
    EXPECT_EQ(HLSL_CompileToSpirv(src, strlen(src), "ps", HLSL_STAGE_PIXEL, &words, &log), 0);
    EXPECT_NE(log.find("shader.hlsl(3,1): error: "), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR:"), std::string::npos) << log;
    EXPECT_TRUE(words.empty());
}

TEST(HlslMessages, RewriteKeepsLinesWithoutPositionAndDropsSummaries) {
    std::string out = HLSL_RewriteMessages(
        "ERROR: a.hlsl:12: 'x' : undeclared identifier\n"
        "WARNING: a.hlsl:3: unused\n"
        "ERROR: Linking fragment stage: Missing entry point\n"
        "ERROR: 1 compilation errors.  No code generated.\n");
    EXPECT_EQ(out,
              "a.hlsl(12,1): error: 'x' : undeclared identifier\n"
              "a.hlsl(3,1): warning: unused\n"
              "error: Linking fragment stage: Missing entry point");
}

}  // namespace
