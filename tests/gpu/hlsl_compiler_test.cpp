// HLSL to SPIR-V: Direct3D constant-buffer packing, diagnostic positions and
// memory running out during a compile.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/shader/hlsl_compiler.h"
#include "tests/common/failing_new.h"
#include "tests/common/spawn_process.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

// Both stages of a small shader with a constant buffer, a texture and a
// vertex input, so a compile runs every step: parsing, code generation, the
// buffer layout and reflection. `variant` only changes a comment: each
// compile misses the back end's cache and makes the same allocations.
std::string SmallShader(int variant) {
    char tag[32];
    snprintf(tag, sizeof tag, "// %06d\n", variant);
    return std::string(tag) +
           "cbuffer C : register(b0) { float4x4 m; float a[2]; float b; };\n"
           "Texture2D t : register(t0); SamplerState s : register(s0);\n"
           "struct V { float4 p : SV_Position; float2 uv : TEXCOORD0; };\n"
           "V vs(float2 pos : POSITION, float2 uv : TEXCOORD0) {\n"
           "    V o; o.p = mul(m, float4(pos, 0, 1)); o.uv = uv; return o; }\n"
           "float4 ps(V i) : SV_Target { return t.Sample(s, i.uv) * (a[1] + b); }\n";
}

int CompileBoth(const std::string& source, char* error, int size) {
    error[0] = 0;
    return gpu_backend_VKN.CompileCheck(nullptr, source.c_str(), "vs", "ps", error, size);
}

// What a compile that ran out of memory says: the entry, then one of the
// failures of the compiler, the buffer layout or reflection; "" when it
// says otherwise.
std::string OutOfMemoryFailure(const std::string& message) {
    static const std::set<std::string> said = {"derlenemedi", "constant buffer layout failed", "SPIR-V okunamadi"};
    const bool named = message.rfind("vs: ", 0) == 0 || message.rfind("ps: ", 0) == 0;
    return named && said.count(message.substr(4)) ? message.substr(4) : "";
}

// Each allocation of a compile failing in turn (every one near the end, where
// the layout and reflection run, and an even sample of the compiler's many
// before them): the compile fails with one line naming the entry, nothing
// escapes, and the next compile works. The compiler library leaves behind
// what it had built when an allocation throws inside it; that is kept out of
// the leak check (everything of ours on that path lives in containers).
TEST(HlslOutOfMemory, EachAllocationFailingIsAFailedCompile) {
    char error[512];
    int variant = 0;
    ASSERT_EQ(CompileBoth(SmallShader(variant++), error, sizeof error), 1) << error;  // process-wide tables built
    std::string source = SmallShader(variant++);
    const int64_t before = Test_NewCount();
    ASSERT_EQ(CompileBoth(source, error, sizeof error), 1) << error;
    const int64_t total = Test_NewCount() - before;
    ASSERT_GT(total, 0);
    std::set<int64_t> points;
    for (int64_t i = 0; i < 200; i++) points.insert(i * total / 200);
    for (int64_t n = total > 64 ? total - 64 : 0; n < total; n++) points.insert(n);
    std::set<std::string> seen;
    for (int64_t n : points) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
        source = SmallShader(variant++);
        int ok = -1;
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler library_leftovers;
#endif
            Test_FailNew(n);
            try {
                ok = CompileBoth(source, error, sizeof error);
            } catch (const std::bad_alloc&) {
                ADD_FAILURE() << "std::bad_alloc escaped";
            }
            Test_FailNew(-1);
        }
        EXPECT_EQ(ok, 0);
        const std::string failure = OutOfMemoryFailure(error);
        EXPECT_NE(failure, "") << error;
        seen.insert(failure);
        EXPECT_EQ(CompileBoth(SmallShader(variant++), error, sizeof error), 1) << error;
    }
    // The sample reached the layout and reflection as well as the compiler.
    EXPECT_EQ(seen, std::set<std::string>({"derlenemedi", "constant buffer layout failed", "SPIR-V okunamadi"}));
}

// In a child of this process, the first compile with allocation `nth`
// failing (-1: none), then, with memory back, a compile here and one on
// another thread. The exit code says how far it got: 0 all went well, 1 the
// failing compile did not fail as out of memory, 2 the next compile failed,
// 3 the one on the other thread failed; a crash is 128 + the signal, a hang
// -1. With no failure the allocations of the first compile and of the next
// are written to `out`.
int FirstCompileInChild(int64_t nth, int out) {
    const pid_t pid = fork();
    if (pid < 0) return -2;
    if (pid > 0) return WaitAtMost(pid, 120);
    char error[512];
    const std::string source = SmallShader(0), next = SmallShader(1);
    int64_t counts[2] = {Test_NewCount(), 0};
    Test_FailNew(nth);
    const int ok = CompileBoth(source, error, sizeof error);
    Test_FailNew(-1);
    if (nth < 0) {
        counts[1] = Test_NewCount();
        const int again = CompileBoth(next, error, sizeof error);
        counts[0] = counts[1] - counts[0];
        counts[1] = Test_NewCount() - counts[1];
        _exit(ok && again && write(out, counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    if (ok || OutOfMemoryFailure(error).empty()) {
        fprintf(stderr, "the failing compile gave %d: %s\n", ok, error);
        _exit(1);
    }
    if (!CompileBoth(next, error, sizeof error)) {
        fprintf(stderr, "the next compile: %s\n", error);
        _exit(2);
    }
    int other = 0;
    std::thread([&] { other = CompileBoth(SmallShader(2), error, sizeof error); }).join();
    _exit(other ? 0 : 3);
}

// Checks the first compiles of fresh processes with one allocation failing,
// at an even sample of the allocations the set-up adds to the first compile
// and a sparser one of the rest, and exits 0 when every one went well, else
// 1 after naming the first that did not. Compiles only in children, so each
// starts with the compiler library never set up.
void CheckFirstCompilesCutShort() {
    int pipe_fds[2];
    int64_t counts[2] = {0, 0};  // the first compile's allocations, the next one's
    if (pipe(pipe_fds) != 0 || FirstCompileInChild(-1, pipe_fds[1]) != 0 ||
        read(pipe_fds[0], counts, sizeof counts) != sizeof counts || counts[0] <= counts[1]) {
        fprintf(stderr, "the first compiles did not work\n");
        _exit(1);
    }
    const int64_t total = counts[0], setup = counts[0] - counts[1];
    std::set<int64_t> points;
    for (int64_t i = 0; i < 40; i++) points.insert(i * setup / 40);
    for (int64_t i = 0; i < 10; i++) points.insert(setup + i * (total - setup) / 10);
    for (int64_t nth : points) {
        const int code = FirstCompileInChild(nth, -1);
        if (code != 0) {
            fprintf(stderr, "allocation %lld of %lld failing: exit code %d\n", (long long)nth, (long long)total, code);
            _exit(1);
        }
    }
    _exit(0);
}

// The library's one-time process set-up (its keyword maps and built-in
// symbol tables, made during a process's first compile) cut short by memory
// running out: that compile fails as out of memory, the next one with
// memory back works (no half-made tables, no crash), and so does one on
// another thread (the library's lock is not left held).
TEST(HlslOutOfMemory, FirstSetUpCutShortIsUndone) {
    // A death test's child in this style runs this test alone in a new
    // process: nothing in it has compiled before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckFirstCompilesCutShort(), testing::ExitedWithCode(0), "");
}

// The layout on its own, each of its allocations failing in turn: it
// refuses the module and leaves it as it was.
TEST(HlslOutOfMemory, LayoutRefusesAndLeavesTheModule) {
    const std::vector<uint32_t> module = Compile("float4x4 m; float a[2]; float b;", "m[0] + a[1] + b");
    ASSERT_FALSE(module.empty());
    std::vector<uint32_t> words = module;
    const int64_t before = Test_NewCount();
    ASSERT_EQ(SPIRV_ApplyDirect3DLayout(words.data(), words.size()), 1);
    const int64_t total = Test_NewCount() - before;
    ASSERT_GT(total, 0);
    for (int64_t n = 0; n < total; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
        words = module;
        int ok = -1;
        Test_FailNew(n);
        try {
            ok = SPIRV_ApplyDirect3DLayout(words.data(), words.size());
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "std::bad_alloc escaped";
        }
        Test_FailNew(-1);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(words, module);
    }
}

}  // namespace
