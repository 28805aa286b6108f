// glslang's HLSL front end, driven with the settings the Vulkan back end
// relies on. Each setting below stands for one flag of the usual HLSL to
// SPIR-V command line: entry point, stage, Vulkan 1.3 target, register
// shifts, semantic strings for input matching, Direct3D buffer layout and
// optimisation.

#include "gpu/shader/hlsl_compiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <cctype>
#include <cstring>
#include <new>

const char* const kHlslSourceName = "shader.hlsl";

namespace glslang {
// The library's process-wide lock (recursive). It is exported, but the
// header that declares it is not installed.
void ReleaseGlobalLock();
}  // namespace glslang

namespace {

// The library's one-time process set-up is InitializeProcess and then the
// built-in symbol tables, which the first parse builds. Both run under the
// library's lock and keep what they have made in its globals.
bool g_glslang_ready = false;  // InitializeProcess has returned
bool g_builtins_ready = false;  // a parse has returned: the built-in tables are whole

void EnsureGlslang() {
    if (g_glslang_ready) return;
    glslang::InitializeProcess();
    g_glslang_ready = true;
}

// Memory running out inside the set-up leaves half-made keyword maps and
// symbol tables that later compiles would take as whole (failing or
// crashing), and the lock still held by this thread, so that a compile on
// another thread would wait for ever. Tearing the library down makes the
// next compile set it up afresh; the lock is released once (the library
// takes it once around the set-up, and releasing a recursive lock this
// thread does not hold changes nothing).
void UndoCutShortSetUp() {
    glslang::FinalizeProcess();
    glslang::ReleaseGlobalLock();
    g_glslang_ready = false;
}

// Appends "file(line,col): severity: text" for a line "SEVERITY: file:line: text".
bool RewriteLine(const std::string& line, std::string* out) {
    static const struct {
        const char* prefix;
        const char* severity;
    } kPrefixes[] = {{"ERROR: ", "error"}, {"WARNING: ", "warning"}, {"INTERNAL ERROR: ", "error"},
                     {"UNIMPLEMENTED: ", "error"}, {"NOTE: ", "note"}};
    const char* severity = nullptr;
    std::string rest = line;
    for (const auto& p : kPrefixes) {
        size_t n = strlen(p.prefix);
        if (line.compare(0, n, p.prefix) == 0) {
            severity = p.severity;
            rest = line.substr(n);
            break;
        }
    }
    if (!severity) {
        if (!line.empty()) *out += line + "\n";
        return true;
    }
    // Summary lines carry no position and repeat what the lines above said.
    if (rest.find("compilation errors.") != std::string::npos) return false;
    if (rest.find("No code generated.") != std::string::npos) return false;
    // Position: the first ':' followed by digits and ": ".
    for (size_t i = 0; i < rest.size(); i++) {
        if (rest[i] != ':') continue;
        size_t j = i + 1;
        while (j < rest.size() && isdigit((unsigned char)rest[j])) j++;
        if (j > i + 1 && j + 1 < rest.size() + 1 && rest.compare(j, 2, ": ") == 0) {
            *out += rest.substr(0, i) + "(" + rest.substr(i + 1, j - i - 1) + ",1): " + severity + ": " +
                    rest.substr(j + 2) + "\n";
            return true;
        }
    }
    *out += std::string(severity) + ": " + rest + "\n";
    return true;
}

}  // namespace

std::string HLSL_RewriteMessages(const char* text) {
    std::string out;
    if (!text) return out;
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        std::string line(p, n);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        RewriteLine(line, &out);
        p += n;
        if (*p == '\n') p++;
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

namespace {

int Compile(const char* source, size_t length, const char* entry, int stage, std::vector<uint32_t>* words,
            std::string* log) {
    EnsureGlslang();
    EShLanguage language = stage == HLSL_STAGE_VERTEX ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    const char* strings[1] = {source};
    const int lengths[1] = {(int)length};
    const char* names[1] = {kHlslSourceName};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint(entry);                                         // the entry point
    shader.setSourceEntryPoint(entry);
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);  // HLSL 2018 rules
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_3);          // Vulkan 1.3
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_6);
    shader.setShiftBinding(glslang::EResUbo, 0);       // bN -> N
    shader.setShiftBinding(glslang::EResTexture, 16);  // tN -> 16 + N
    shader.setShiftBinding(glslang::EResSampler, 32);  // sN -> 32 + N
    shader.setShiftBinding(glslang::EResUav, 48);      // uN -> 48 + N
    shader.setShiftBinding(glslang::EResImage, 48);
    shader.setShiftBinding(glslang::EResSsbo, 48);
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setHlslIoMapping(true);
    shader.setEnvTargetHlslFunctionality1();  // semantic strings, read by reflection and stripped after
    EShMessages messages = (EShMessages)(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);
    bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
    g_builtins_ready = true;
    std::string raw = shader.getInfoLog();
    glslang::TProgram program;
    if (ok) {
        program.addShader(&shader);
        ok = program.link(messages) && program.mapIO();
        raw += program.getInfoLog();
    }
    if (!ok) {
        *log = HLSL_RewriteMessages(raw.c_str());
        return 0;
    }
    glslang::SpvOptions options;
    options.generateDebugInfo = false;
    options.disableOptimizer = false;  // optimised code
    options.optimizeSize = false;
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), *words, &logger, &options);
    std::string spv_log = logger.getAllMessages();
    if (words->empty()) {
        *log = spv_log;
        return 0;
    }
    if (!SPIRV_ApplyDirect3DLayout(words->data(), words->size())) {
        *log = "constant buffer layout failed";
        words->clear();
        return 0;
    }
    return 1;
}

}  // namespace

int HLSL_CompileToSpirv(const char* source, size_t length, const char* entry, int stage,
                        std::vector<uint32_t>* words, std::string* log) {
    log->clear();
    words->clear();
    // The library allocates with new: memory running out is a failed compile
    // with nothing said. Our objects and its shader and program are freed on
    // the way out; what it held only by plain pointers inside is lost.
    try {
        return Compile(source, length, entry, stage, words, log);
    } catch (const std::bad_alloc&) {
        if (!g_builtins_ready) UndoCutShortSetUp();
        std::vector<uint32_t>().swap(*words);
        log->clear();
        return 0;
    }
}
