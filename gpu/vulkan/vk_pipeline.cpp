// Pipelines of the Vulkan back end: HLSL compiled to SPIR-V (cached by a hash
// of source, entry and stage), the resources and vertex inputs read straight
// from the SPIR-V, one push-descriptor layout per pipeline, and native
// pipelines created lazily per combination of target formats.

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <glslang/SPIRV/spirv.hpp>

#include "gpu/shader/hlsl_compiler.h"
#include "gpu/vulkan/vk_internal.h"

namespace {

// Writes nothing when the caller gave no buffer or a non-positive size; otherwise the text is
// truncated to fit and always NUL-terminated.
void SetError(char* error, int size, const char* text) {
    if (error && size > 0) snprintf(error, (size_t)size, "%s", text);
}

// One vertex-stage input as reflected: the HLSL semantic split into its name (trailing digits
// removed, at most 31 chars) and numeric index, plus the SPIR-V Location it was decorated with.
struct VertexInput {
    char name[32];
    uint32_t index;
    int32_t location;
};

// One cache slot holding the stripped SPIR-V of a stage plus its reflection results; words is
// malloc-owned and freed when the slot is reused.
struct CompiledShader {
    // Both key and source_length must match for a cache hit, so two sources of different length
    // never share a slot even if their hashes collide.
    uint64_t key;
    uint64_t source_length;
    uint32_t* words;  // null = empty entry
    size_t word_count;
    // Bit k set means register slot k (b, t or s respectively) is used by the shader.
    uint32_t uniform_mask, texture_mask, sampler_mask;
    // Bytes per cbuffer slot, rounded up to a multiple of 16 and never 0 for a used slot.
    uint32_t uniform_size[16];
    VertexInput inputs[16];
    int32_t input_count;
};

// Slots are reused in strict round-robin order through g_cache_next, regardless of how often an
// entry is hit.
constexpr int kCacheSize = 128;
CompiledShader g_cache[kCacheSize];
int g_cache_next = 0;

// Xor-then-multiply hash over the source bytes, then the entry name, then a separator byte and the
// stage; the separator keeps an entry name from blending into the stage value.
uint64_t ShaderKey(const char* source, size_t length, const char* entry, int stage) {
    uint64_t h = 0x14650fb0739d0383ull;
    const uint64_t prime = 0x100000001b3ull;
    for (size_t i = 0; i < length; i++) h = (h ^ (uint8_t)source[i]) * prime;
    for (const char* p = entry; *p; p++) h = (h ^ (uint8_t)*p) * prime;
    h = (h ^ 0xFF) * prime;
    h = (h ^ (uint64_t)(stage + 1)) * prime;
    return h;
}

// ---------------------------------------------------------------- reflection

struct MemberDecoration {
    uint32_t structure, member;
    uint32_t offset, matrix_stride;
    int32_t row_major;
};

// Per-id tables filled in one pass over the module; each vector has `bound` entries so any id
// below the header bound can index them directly.
struct Reflect {
    const uint32_t* words;
    size_t count;
    // An index of 0 means "not defined", which is unambiguous because instructions begin after the
    // five-word header.
    std::vector<size_t> def;  // id -> instruction index (types, constants, variables)
    // -1 in binding or location means the id carried no such decoration; array_stride 0 means none
    // was given.
    std::vector<int32_t> binding, location, array_stride;
    std::vector<uint8_t> builtin;
    std::vector<const char*> semantic;
    // One record per (struct, member) pair; offset, matrix stride and row-major flag are merged
    // from separate OpMemberDecorate instructions.
    std::vector<MemberDecoration> members;
};

// Linear search; modules are small enough that the member list stays short.
const MemberDecoration* FindMember(const Reflect& r, uint32_t s, uint32_t m) {
    for (const MemberDecoration& d : r.members)
        if (d.structure == s && d.member == m) return &d;
    return nullptr;
}

// Returns the byte extent of a type under explicit layout, following vectors iteratively and other
// composites recursively; depth stops runaway or cyclic nesting beyond 16 levels by returning 0.
// Example: float3 multiplies mult by 3, then float gives 3*32/8 = 12.
uint64_t SpvTypeSize(const Reflect& r, uint32_t type, uint32_t matrix_stride, int row_major, int depth) {
    uint64_t mult = 1;
    while (depth <= 16) {
        if (type >= r.def.size() || !r.def[type]) return 0;
        const uint32_t* ins = r.words + r.def[type];
        switch (ins[0] & 0xFFFF) {
            case spv::OpTypeInt:
            // Word 2 is the bit width, so a 32-bit float or int yields 4 bytes times any vector
            // multiplier gathered so far.
            case spv::OpTypeFloat: return mult * ins[2] / 8;
            case spv::OpTypeVector:
                mult *= ins[3];
                type = ins[2];
                // A vector's components are tightly packed, so the matrix stride and row-major
                // flag no longer apply below it.
                matrix_stride = 0;
                row_major = 0;
                depth++;
                continue;
            case spv::OpTypeMatrix: {
                uint64_t c = ins[3];
                uint32_t column = ins[2];
                if (column >= r.def.size() || !r.def[column]) return 0;
                const uint32_t* col = r.words + r.def[column];
                uint64_t rows = col[3];
                uint64_t s = SpvTypeSize(r, col[2], 0, 0, depth + 1);
                uint64_t m = matrix_stride ? matrix_stride : 16;
                // Only the last column (or row) is tight; the others advance by the stride.
                // Column-major float3x3 with the default stride 16: 3*4 + 16*2 = 44 bytes.
                return row_major ? mult * (c * s + m * (rows - 1)) : mult * (rows * s + m * (c - 1));
            }
            case spv::OpTypeArray: {
                uint64_t e = SpvTypeSize(r, ins[2], matrix_stride, row_major, depth + 1);
                // An ArrayStride decoration on the array type overrides the element size. Example:
                // float[3] with stride 16 gives 4 + 16*2 = 36 bytes, since the last element is not
                // padded.
                uint64_t stride = r.array_stride[type] > 0 ? (uint64_t)r.array_stride[type] : e;
                uint32_t len_id = ins[3];
                // The length is only read when it is a plain OpConstant; any other length source
                // falls back to a single element.
                if (len_id < r.def.size() && r.def[len_id] && (r.words[r.def[len_id]] & 0xFFFF) == spv::OpConstant) {
                    uint64_t length = r.words[r.def[len_id] + 3];
                    return length ? mult * (e + stride * (length - 1)) : 0;
                }
                return mult * e;
            }
            case spv::OpTypeStruct: {
                // The word count includes the opcode word and the result id, leaving one word per
                // member type.
                uint32_t n = (ins[0] >> 16) - 2;
                uint64_t end = 0;
                for (uint32_t i = 0; i < n; i++) {
                    const MemberDecoration* md = FindMember(r, type, i);
                    uint64_t size = SpvTypeSize(r, ins[2 + i], md ? md->matrix_stride : 0, md ? md->row_major : 0,
                                                depth + 1);
                    uint64_t off = md ? md->offset : 0;
                    // The struct extent is the furthest member end, not the sum, because members
                    // carry explicit offsets.
                    if (off + size > end) end = off + size;
                }
                return mult * end;
            }
            default: return 0;
        }
    }
    return 0;
}

// Reads a SPIR-V module into the Reflect tables and fills out's masks, sizes and vertex inputs;
// returns 0 with a message on malformed input or an unsupported resource.
int ReadModule(const uint32_t* words, size_t count, int stage, CompiledShader* out, char* message, size_t msize) {
    // Checks the SPIR-V magic number and a header of five words, and bounds the id bound because
    // every table below is sized by it.
    if (count < 5 || words[0] != 0x07230203u || words[3] < 1 || words[3] > 4194304u) {
        snprintf(message, msize, "gecersiz SPIR-V");
        return 0;
    }
    uint32_t bound = words[3];
    Reflect r;
    r.words = words;
    r.count = count;
    // Zero-initialised def entries are what later loops test to skip undefined ids.
    r.def.assign(bound, 0);
    r.binding.assign(bound, -1);
    r.location.assign(bound, -1);
    r.array_stride.assign(bound, 0);
    r.builtin.assign(bound, 0);
    r.semantic.assign(bound, nullptr);
    r.members.reserve(64);
    for (size_t at = 5; at < count;) {
        uint32_t n = words[at] >> 16, op = words[at] & 0xFFFF;
        // A zero word count would loop forever and an overlong one would read past the buffer, so
        // both end the read.
        if (n == 0 || at + n > count) {
            snprintf(message, msize, "SPIR-V okunamadi");
            return 0;
        }
        const uint32_t* ins = words + at;
        // Every id read from an instruction is checked against the bound before indexing a table.
        auto id_ok = [&](uint32_t id) { return id < bound; };
        switch (op) {
            case spv::OpTypeInt: case spv::OpTypeFloat: case spv::OpTypeVector: case spv::OpTypeMatrix: case spv::OpTypeImage:
            case spv::OpTypeSampler: case spv::OpTypeSampledImage: case spv::OpTypeArray: case spv::OpTypeStruct:
            case spv::OpTypePointer:
                // For type instructions the result id is word 1.
                if (n >= 2 && id_ok(ins[1])) r.def[ins[1]] = at;
                break;
            case spv::OpConstant:
            case spv::OpVariable:
                // For constants and variables word 1 is the result type, so the result id is word
                // 2.
                if (n >= 3 && id_ok(ins[2])) r.def[ins[2]] = at;
                break;
            case spv::OpDecorate:
                if (n >= 3 && id_ok(ins[1])) {
                    if (ins[2] == spv::DecorationBinding && n >= 4) r.binding[ins[1]] = (int32_t)ins[3];
                    else if (ins[2] == spv::DecorationLocation && n >= 4) r.location[ins[1]] = (int32_t)ins[3];
                    else if (ins[2] == spv::DecorationBuiltIn) r.builtin[ins[1]] = 1;
                    else if (ins[2] == spv::DecorationArrayStride && n >= 4) r.array_stride[ins[1]] = (int32_t)ins[3];
                }
                break;
            case spv::OpDecorateString:
                // Stores a pointer into the module words, so the semantic stays valid only as long
                // as words are untouched; this is why reflection must run before StripReflection.
                if (n >= 4 && id_ok(ins[1]) && ins[2] == spv::DecorationHlslSemanticGOOGLE) r.semantic[ins[1]] = (const char*)(ins + 3);
                break;
            case spv::OpMemberDecorate:
                if (n >= 4) {
                    // The record is looked up or appended here; md is taken after push_back so a
                    // reallocation cannot leave it dangling.
                    MemberDecoration* md = const_cast<MemberDecoration*>(FindMember(r, ins[1], ins[2]));
                    if (!md) {
                        r.members.push_back({ins[1], ins[2], 0, 0, 0});
                        md = &r.members.back();
                    }
                    if (ins[3] == spv::DecorationOffset && n >= 5) md->offset = ins[4];
                    else if (ins[3] == spv::DecorationMatrixStride && n >= 5) md->matrix_stride = ins[4];
                    else if (ins[3] == spv::DecorationRowMajor) md->row_major = 1;
                }
                break;
        }
        at += n;
    }
    out->uniform_mask = out->texture_mask = out->sampler_mask = 0;
    memset(out->uniform_size, 0, sizeof out->uniform_size);
    out->input_count = 0;
    // Id 0 is never a valid SPIR-V id, so the scan starts at 1.
    for (uint32_t id = 1; id < bound; id++) {
        if (!r.def[id] || (words[r.def[id]] & 0xFFFF) != spv::OpVariable) continue;
        const uint32_t* var = words + r.def[id];
        // Word 3 of OpVariable is the storage class and word 1 its pointer type; word 3 of that
        // OpTypePointer is the pointee.
        uint32_t storage = var[3];
        uint32_t ptr = var[1];
        if (ptr >= bound || !r.def[ptr]) continue;
        uint32_t pointee = words[r.def[ptr] + 3];
        uint32_t pointee_op = (pointee < bound && r.def[pointee]) ? (words[r.def[pointee]] & 0xFFFF) : 0;
        int32_t binding = r.binding[id];
        if (storage == spv::StorageClassInput) {
            // Only the vertex stage (stage 0) records inputs; built-ins and inputs without a
            // Location are skipped, and anything past 16 is silently dropped.
            if (stage != 0 || r.builtin[id] || r.location[id] < 0 || out->input_count >= 16) continue;
            VertexInput& in = out->inputs[out->input_count++];
            const char* sem = r.semantic[id] ? r.semantic[id] : "";
            // Peels trailing digits off the semantic. Example: "TEXCOORD1" gives name "TEXCOORD",
            // index 1; "POSITION" gives index 0.
            size_t len = strlen(sem), digits = len;
            while (digits > 0 && sem[digits - 1] >= '0' && sem[digits - 1] <= '9') digits--;
            in.index = digits < len ? (uint32_t)strtoul(sem + digits, nullptr, 10) : 0;
            size_t name_len = digits < 31 ? digits : 31;
            memcpy(in.name, sem, name_len);
            in.name[name_len] = 0;
            in.location = r.location[id];
        } else if (storage == spv::StorageClassUniform) {
            // A Uniform variable must point to a struct, i.e. a cbuffer; any other type is
            // rejected.
            if (pointee_op != spv::OpTypeStruct) {
                snprintf(message, msize, "desteklenmeyen kaynak turu (Vulkan: yalniz cbuffer, Texture2D, SamplerState)");
                return 0;
            }
            if (binding < 0 || binding >= 16) {
                snprintf(message, msize, "cbuffer: register(b0..b15) gerekli (Vulkan baglamasi %d)", binding);
                return 0;
            }
            uint64_t size = SpvTypeSize(r, pointee, 0, 0, 0);
            // Rounds to 16 bytes and gives an empty block 16 bytes. Example: a struct ending at
            // byte 20 becomes 32.
            size = (size + 15) / 16 * 16;
            if (size == 0) size = 16;
            out->uniform_mask |= 1u << binding;
            out->uniform_size[binding] = (uint32_t)(size > 0xFFFFFFFFull ? 0xFFFFFFFFull : size);
        } else if (storage == spv::StorageClassUniformConstant) {
            if (pointee_op == spv::OpTypeImage) {
                // Textures must land on bindings 16..31, so binding 18 sets texture bit 2.
                if (binding < 16 || binding > 31) {
                    snprintf(message, msize, "%s: register(%c0..%c15) gerekli (Vulkan baglamasi %d)", "doku", 't', 't',
                             binding);
                    return 0;
                }
                out->texture_mask |= 1u << (binding - 16);
            } else if (pointee_op == spv::OpTypeSampler) {
                // Samplers must land on bindings 32..47, mapped to bits 0..15 the same way.
                if (binding < 32 || binding > 47) {
                    snprintf(message, msize, "%s: register(%c0..%c15) gerekli (Vulkan baglamasi %d)", "ornekleyici",
                             's', 's', binding);
                    return 0;
                }
                out->sampler_mask |= 1u << (binding - 32);
            } else {
                snprintf(message, msize, "desteklenmeyen kaynak turu (Vulkan: yalniz cbuffer, Texture2D, SamplerState)");
                return 0;
            }
        }
    }
    return 1;
}

// Compares an instruction's string literal with text. strnlen is bounded by the operand's byte
// count so an unterminated literal cannot read past the instruction, and the length check makes
// the match exact rather than a prefix.
bool StringOperandIs(const uint32_t* ins, uint32_t n, uint32_t first_word, const char* text) {
    size_t bytes = (size_t)(n - first_word) * 4;
    const char* s = (const char*)(ins + first_word);
    return strnlen(s, bytes) == strlen(text) && !strncmp(s, text, bytes);
}

// Drops the reflection-only extensions and decorations; returns the new count.
size_t StripReflection(uint32_t* words, size_t count) {
    // The five header words are kept as they are; instructions are compacted in place behind them.
    size_t out = 5;
    // Relies on the module having already passed ReadModule, which rejects zero or overlong word
    // counts.
    for (size_t at = 5; at < count;) {
        uint32_t n = words[at] >> 16, op = words[at] & 0xFFFF;
        const uint32_t* ins = words + at;
        bool drop = false;
        if (op == spv::OpExtension && n >= 2)
            drop = StringOperandIs(ins, n, 1, "SPV_GOOGLE_hlsl_functionality1") ||
                   StringOperandIs(ins, n, 1, "SPV_GOOGLE_user_type");
        else if ((op == spv::OpDecorateString || op == spv::OpDecorateId) && n >= 3)
            drop = ins[2] >= spv::DecorationHlslCounterBufferGOOGLE && ins[2] <= spv::DecorationUserTypeGOOGLE;
        else if (op == spv::OpMemberDecorateString && n >= 4)
            drop = ins[3] == spv::DecorationHlslSemanticGOOGLE || ins[3] == spv::DecorationUserTypeGOOGLE;
        if (!drop) {
            // The write position never passes the read position, but the ranges can overlap, hence
            // memmove.
            memmove(words + out, words + at, (size_t)n * 4);
            out += n;
        }
        at += n;
    }
    return out;
}

// Fills the masks, sizes and vertex inputs; 0 with a message. The tables it
// reads the module into are standard containers: memory running out is a
// module that cannot be read.
int ReflectModule(const uint32_t* words, size_t count, int stage, CompiledShader* out, char* message, size_t msize) {
    // bad_alloc can come from the vector assigns and push_back in ReadModule.
    try {
        return ReadModule(words, count, stage, out, message, msize);
    } catch (const std::bad_alloc&) {
        snprintf(message, msize, "SPIR-V okunamadi");
        return 0;
    }
}

// Returns a cache slot for the stage, compiling on a miss; the pointer stays valid until that slot
// is reused by a later miss. On failure the error is prefixed with the entry name and nullptr is
// returned.
const CompiledShader* CompileShader(const char* source, const char* entry, int stage, char* error, int size) {
    size_t length = strlen(source);
    uint64_t key = ShaderKey(source, length, entry, stage);
    for (const CompiledShader& c : g_cache)
        if (c.words && c.key == key && c.source_length == length) return &c;
    std::vector<uint32_t> words;
    std::string log;
    if (!HLSL_CompileToSpirv(source, length, entry, stage, &words, &log)) {
        if (error && size > 0) {
            char message[4096];
            // The compiler log is limited to 3500 chars so the entry prefix and log fit the
            // 4096-byte buffer before copying into the caller's buffer.
            snprintf(message, sizeof message, "%s: %.*s", entry, 3500, log.empty() ? "derlenemedi" : log.c_str());
            snprintf(error, (size_t)size, "%s", message);
        }
        return nullptr;
    }
    if (words.empty()) {
        SetError(error, size, "SPIR-V uretilmedi");
        return nullptr;
    }
    // Built in a local so a failed reflection or allocation leaves the cache untouched.
    CompiledShader fresh = {};
    char message[256];
    if (!ReflectModule(words.data(), words.size(), stage, &fresh, message, sizeof message)) {
        if (error && size > 0) snprintf(error, (size_t)size, "%s: %s", entry, message);
        return nullptr;
    }
    // Stripping happens only after reflection has read the semantics it removes; the module
    // shrinks in place and only the kept prefix is copied.
    size_t count = StripReflection(words.data(), words.size());
    fresh.words = (uint32_t*)malloc(count * 4);
    if (!fresh.words) {
        if (error && size > 0) snprintf(error, (size_t)size, "%s: %s", entry, "SPIR-V okunamadi");
        return nullptr;
    }
    memcpy(fresh.words, words.data(), count * 4);
    fresh.word_count = count;
    fresh.key = key;
    fresh.source_length = length;
    CompiledShader& slot = g_cache[g_cache_next];
    // Frees the evicted entry's words; an unused slot holds null, which free ignores.
    free(slot.words);
    slot = fresh;
    g_cache_next = (g_cache_next + 1) % kCacheSize;
    return &slot;
}

// Indexed by the stencil compare value (0..7) chosen in VKN_CreatePipeline, so 0 means always
// pass.
const VkCompareOp kCompare[8] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_EQUAL,
                                 VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS,        VK_COMPARE_OP_LESS_OR_EQUAL,
                                 VK_COMPARE_OP_GREATER,   VK_COMPARE_OP_GREATER_OR_EQUAL};
// Indexed by the stencil pass-op value (0..5), so 0 keeps the stored value.
const VkStencilOp kStencilOp[6] = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_STENCIL_OP_REPLACE,
                                   VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_STENCIL_OP_DECREMENT_AND_CLAMP,
                                   VK_STENCIL_OP_INVERT};

// Debug label of the form "vertex/pixel: first line", skipping leading blank lines and spaces and
// taking at most 100 characters of the first source line.
void MakeLabel(GPUPipelineVkn* p, const char* source) {
    const char* s = source;
    while (*s == '\n' || *s == '\r' || *s == ' ') s++;
    int n = 0;
    while (s[n] && s[n] != '\n' && s[n] != '\r' && n < 100) n++;
    snprintf(p->label, sizeof p->label, "%s/%s: %.*s", p->vertex_entry, p->pixel_entry, n, s);
}

// Builds one graphics pipeline for the given attachment formats using dynamic rendering
// (VkPipelineRenderingCreateInfo instead of a render pass). Returns VK_NULL_HANDLE on failure.
VkPipeline CreateNative(VknDevice* d, GPUPipelineVkn* p, VkFormat color, VkFormat depth, int depth_test_elided) {
    VkPipelineShaderStageCreateInfo stages[2] = {};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = p->vertex_module;
    stages[0].pName = p->vertex_entry;
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = p->pixel_module;
    stages[1].pName = p->pixel_entry;
    VkPipelineVertexInputStateCreateInfo vi = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vi.vertexBindingDescriptionCount = (uint32_t)p->binding_count;
    vi.pVertexBindingDescriptions = p->bindings;
    vi.vertexAttributeDescriptionCount = (uint32_t)p->attribute_count;
    vi.pVertexAttributeDescriptions = p->attributes;
    VkPipelineInputAssemblyStateCreateInfo ia = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp = {VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Viewport and scissor contents are dynamic state, so only their counts are fixed here.
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Wireframe falls back to filled polygons when the device lacks line mode.
    rs.polygonMode = p->wireframe && d->wireframe_supported ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    rs.cullMode = p->cull == 1 ? VK_CULL_MODE_BACK_BIT : p->cull == 2 ? VK_CULL_MODE_FRONT_BIT : VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
    rs.lineWidth = 1.0f;
    // Wireframe pipelines add a negative depth bias so their lines pass the LESS_OR_EQUAL test
    // over coplanar filled geometry.
    if (p->wireframe) {
        rs.depthBiasEnable = VK_TRUE;
        rs.depthBiasConstantFactor = -2000.0f;
        rs.depthBiasSlopeFactor = -1.0f;
    }
    VkPipelineMultisampleStateCreateInfo ms = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Only the combined depth-stencil formats have a stencil aspect; stencil state is ignored
    // otherwise.
    bool has_stencil = depth == VK_FORMAT_D24_UNORM_S8_UINT || depth == VK_FORMAT_D32_SFLOAT_S8_UINT;
    VkPipelineDepthStencilStateCreateInfo ds = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // Depth testing is off without a depth attachment or when the caller elides it. depth_test 2
    // keeps the test enabled but compares ALWAYS, so writes can still happen without rejecting
    // fragments.
    if (depth != VK_FORMAT_UNDEFINED && p->depth_test && !depth_test_elided) {
        ds.depthTestEnable = VK_TRUE;
        ds.depthWriteEnable = p->depth_write ? VK_TRUE : VK_FALSE;
        ds.depthCompareOp = p->depth_test == 2 ? VK_COMPARE_OP_ALWAYS : VK_COMPARE_OP_LESS_OR_EQUAL;
    }
    if (has_stencil && p->stencil_enabled) {
        ds.stencilTestEnable = VK_TRUE;
        VkStencilOpState s = {};
        s.failOp = VK_STENCIL_OP_KEEP;
        s.depthFailOp = VK_STENCIL_OP_KEEP;
        s.passOp = kStencilOp[p->stencil_op];
        s.compareOp = kCompare[p->stencil_compare];
        s.compareMask = p->stencil_read_mask;
        s.writeMask = p->stencil_write_mask;
        // The same stencil state is used for front and back faces; the reference value is dynamic
        // state set at draw time.
        ds.front = s;
        ds.back = s;
    }
    VkPipelineColorBlendAttachmentState att = {};
    att.colorWriteMask = p->color_write_off ? 0
                                            : (VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                               VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT);
    // Any blend value not listed leaves blending disabled.
    switch (p->blend) {
        case GPU_BLEND_ALPHA:
            att.blendEnable = VK_TRUE;
            att.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
            att.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case GPU_BLEND_ADDITIVE:
            att.blendEnable = VK_TRUE;
            att.srcColorBlendFactor = att.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            att.srcAlphaBlendFactor = att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            break;
        case GPU_BLEND_PREMULTIPLIED:
            att.blendEnable = VK_TRUE;
            att.srcColorBlendFactor = att.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            att.dstColorBlendFactor = att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
            break;
        case GPU_BLEND_MAX:
            att.blendEnable = VK_TRUE;
            att.srcColorBlendFactor = att.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            att.srcAlphaBlendFactor = att.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            // With a MAX op Vulkan ignores the blend factors, so the ONE factors above have no
            // effect on the result.
            att.colorBlendOp = att.alphaBlendOp = VK_BLEND_OP_MAX;
            break;
        default: break;
    }
    VkPipelineColorBlendStateCreateInfo cb = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // A depth-only pass gets no color attachment, matching colorAttachmentCount in the rendering
    // info.
    cb.attachmentCount = color != VK_FORMAT_UNDEFINED ? 1 : 0;
    cb.pAttachments = &att;
    VkDynamicState dyn[3] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_STENCIL_REFERENCE};
    VkPipelineDynamicStateCreateInfo dy = {VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = 3;
    dy.pDynamicStates = dyn;
    VkPipelineRenderingCreateInfo ri = {VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    ri.colorAttachmentCount = color != VK_FORMAT_UNDEFINED ? 1 : 0;
    ri.pColorAttachmentFormats = &color;
    ri.depthAttachmentFormat = depth;
    // With a combined format the same format is given for the stencil attachment.
    ri.stencilAttachmentFormat = has_stencil ? depth : VK_FORMAT_UNDEFINED;
    VkGraphicsPipelineCreateInfo ci = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    ci.pNext = &ri;
    ci.stageCount = 2;
    ci.pStages = stages;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pDepthStencilState = &ds;
    ci.pColorBlendState = &cb;
    ci.pDynamicState = &dy;
    ci.layout = p->layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The label is set only for the duration of the create call and cleared right after it.
    d->pipeline_label = p->label;
    VkResult r = vkn.vkCreateGraphicsPipelines(d->device, d->pipeline_cache, 1, &ci, nullptr, &pipeline);
    d->pipeline_label = nullptr;
    return r == VK_SUCCESS ? pipeline : VK_NULL_HANDLE;
}

}  // namespace

// Returns the native pipeline for the current pass formats and depth-elision flag, creating and
// remembering it on first use. A failed creation is not remembered, so the next call tries again.
VkPipeline Vkn_PipelineVariant(VknDevice* d, GPUPipelineVkn* p, int depth_test_elided) {
    VkFormat color = d->pass.color ? d->pass.color->format : VK_FORMAT_UNDEFINED;
    // The depth format counts only when a depth target is actually attached to the pass.
    VkFormat depth = d->pass.depth && d->pass.depth_attached ? d->pass.depth->format : VK_FORMAT_UNDEFINED;
    for (int i = 0; i < p->variant_count; i++)
        if (p->variants[i].color_format == color && p->variants[i].depth_format == depth &&
            p->variants[i].depth_test_elided == depth_test_elided)
            return p->variants[i].pipeline;
    VkPipeline pipeline = CreateNative(d, p, color, depth, depth_test_elided);
    if (!pipeline) {
        fprintf(stderr, "[GPU Vulkan] pipeline olusturulamadi (%s / %s)\n", p->vertex_entry, p->pixel_entry);
        return VK_NULL_HANDLE;
    }
    // At eight variants the oldest is evicted: it is retired against the next submission serial
    // and the pass forgets it if bound, so a later bind does not assume it is still current.
    if (p->variant_count == 8) {
        VkPipeline oldest = p->variants[0].pipeline;
        Vkn_RetireHandle(d, d->submission_serial + 1, VKN_RETIRE_PIPELINE, (uint64_t)oldest);
        if (d->pass.bound_pipeline == oldest) d->pass.bound_pipeline = VK_NULL_HANDLE;
        memmove(&p->variants[0], &p->variants[1], 7 * sizeof p->variants[0]);
        p->variant_count = 7;
    }
    p->variants[p->variant_count++] = {color, depth, depth_test_elided, pipeline};
    return pipeline;
}

// Compiles both entries without creating anything, returning 1 only if both succeed; the pixel
// entry is not compiled once the vertex entry fails. Both results stay in the shader cache.
int VKN_CompileCheck(GPUDevice* device, const char* source, const char* vertex_entry, const char* pixel_entry,
                     char* error, int error_size) {
    if (!source || !vertex_entry || !pixel_entry) {
        SetError(error, error_size, "kaynak yok");
        return 0;
    }
    return CompileShader(source, vertex_entry, 0, error, error_size) &&
           CompileShader(source, pixel_entry, 1, error, error_size);
}

GPUPipeline* VKN_CreatePipeline(GPUDevice* device, const GPUPipelineDesc* desc, char* error, int error_size) {
    VknDevice* d = Vkn(device);
    // Entry names longer than 63 chars and more than 16 attributes are rejected before any
    // compile.
    if (!d || !desc || !desc->source || !desc->vertex_entry || !desc->pixel_entry || desc->attribute_count > 16 ||
        strlen(desc->vertex_entry) > 63 || strlen(desc->pixel_entry) > 63) {
        SetError(error, error_size, "Gecersiz pipeline tanimi.");
        return nullptr;
    }
    const CompiledShader* vs = CompileShader(desc->source, desc->vertex_entry, 0, error, error_size);
    if (!vs) return nullptr;
    // The vertex entry's cache slot may be reused by the pixel compile only
    // after 128 more compiles, so the pointer stays valid here.
    const CompiledShader* ps = CompileShader(desc->source, desc->pixel_entry, 1, error, error_size);
    if (!ps) return nullptr;
    // calloc leaves every handle null and every count and flag at zero, which the error paths and
    // the stencil defaults below depend on.
    GPUPipelineVkn* p = (GPUPipelineVkn*)calloc(1, sizeof(GPUPipelineVkn));
    if (!p) return nullptr;
    p->device = d;
    snprintf(p->vertex_entry, sizeof p->vertex_entry, "%s", desc->vertex_entry);
    snprintf(p->pixel_entry, sizeof p->pixel_entry, "%s", desc->pixel_entry);
    MakeLabel(p, desc->source);

    VkShaderModuleCreateInfo mi = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    mi.codeSize = vs->word_count * 4;
    mi.pCode = vs->words;
    VkResult r1 = vkn.vkCreateShaderModule(d->device, &mi, nullptr, &p->vertex_module);
    mi.codeSize = ps->word_count * 4;
    mi.pCode = ps->words;
    VkResult r2 = vkn.vkCreateShaderModule(d->device, &mi, nullptr, &p->pixel_module);
    // On partial failure the failed handle is set to null before VKN_DestroyPipeline retires
    // whatever the object holds.
    if (r1 != VK_SUCCESS || r2 != VK_SUCCESS) {
        if (r1 != VK_SUCCESS) p->vertex_module = VK_NULL_HANDLE;
        if (r2 != VK_SUCCESS) p->pixel_module = VK_NULL_HANDLE;
        SetError(error, error_size, "Shader modulu olusturulamadi.");
        VKN_DestroyPipeline((GPUPipeline*)p);
        return nullptr;
    }
    // Masks are the union of both stages and each cbuffer size is the larger of the two, capped at
    // 65536 bytes.
    p->uniform_mask = vs->uniform_mask | ps->uniform_mask;
    p->texture_mask = vs->texture_mask | ps->texture_mask;
    p->sampler_mask = vs->sampler_mask | ps->sampler_mask;
    for (int k = 0; k < 16; k++) {
        uint32_t s = vs->uniform_size[k] > ps->uniform_size[k] ? vs->uniform_size[k] : ps->uniform_size[k];
        p->uniform_size[k] = s > 65536 ? 65536 : s;
    }
    VkDescriptorSetLayoutBinding bindings[48];
    uint32_t binding_count = 0;
    // Walks register slots 0..15 and adds the uniform, texture and sampler binding for each used
    // slot; 48 entries cover all three kinds at full use.
    for (uint32_t k = 0; k < 16; k++) {
        const struct {
            uint32_t mask;
            uint32_t base;
            VkDescriptorType type;
        } kinds[3] = {{p->uniform_mask, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
                      {p->texture_mask, 16, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
                      {p->sampler_mask, 32, VK_DESCRIPTOR_TYPE_SAMPLER}};
        for (const auto& kind : kinds) {
            if (!(kind.mask & (1u << k))) continue;
            VkDescriptorSetLayoutBinding& b = bindings[binding_count++];
            b = {};
            b.binding = kind.base + k;
            b.descriptorType = kind.type;
            b.descriptorCount = 1;
            b.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        }
    }
    VkDescriptorSetLayoutCreateInfo li = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // Push-descriptor layout: resources are pushed per draw rather than allocated from a pool.
    li.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    li.bindingCount = binding_count;
    li.pBindings = bindings;
    bool layout_ok = vkn.vkCreateDescriptorSetLayout(d->device, &li, nullptr, &p->set_layout) == VK_SUCCESS;
    if (!layout_ok) p->set_layout = VK_NULL_HANDLE;
    if (layout_ok) {
        VkPipelineLayoutCreateInfo pli = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pli.setLayoutCount = 1;
        pli.pSetLayouts = &p->set_layout;
        layout_ok = vkn.vkCreatePipelineLayout(d->device, &pli, nullptr, &p->layout) == VK_SUCCESS;
        if (!layout_ok) p->layout = VK_NULL_HANDLE;
    }
    // Both layout handles are null or valid here, so VKN_DestroyPipeline can run on either
    // failure.
    if (!layout_ok) {
        SetError(error, error_size, "Pipeline duzeni olusturulamadi.");
        VKN_DestroyPipeline((GPUPipeline*)p);
        return nullptr;
    }

    // Indexed by the attribute's format value; values of 4 and above map to VK_FORMAT_UNDEFINED.
    static const VkFormat kFormats[4] = {VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                         VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_UINT};
    // Every shader input must find a described attribute with the same semantic name
    // (case-insensitive) and index, or the pipeline is rejected. Described attributes the shader
    // does not read are ignored.
    for (int i = 0; i < vs->input_count; i++) {
        const VertexInput& in = vs->inputs[i];
        const GPUVertexAttribute* match = nullptr;
        for (int a = 0; a < desc->attribute_count && desc->attributes; a++) {
            const GPUVertexAttribute& attr = desc->attributes[a];
            if (attr.semantic_name && !strcasecmp(attr.semantic_name, in.name) && attr.semantic_index == in.index) {
                match = &attr;
                break;
            }
        }
        if (!match) {
            SetError(error, error_size, "Vertex duzeni shader ile uyusmuyor.");
            VKN_DestroyPipeline((GPUPipeline*)p);
            return nullptr;
        }
        VkVertexInputAttributeDescription& ad = p->attributes[p->attribute_count++];
        ad.location = (uint32_t)in.location;
        // Instance attributes read from binding 1 and per-vertex ones from binding 0; a binding
        // description is added below only for a slot that some attribute uses.
        ad.binding = match->instance ? 1 : 0;
        ad.format = match->format < 4 ? kFormats[match->format] : VK_FORMAT_UNDEFINED;
        ad.offset = match->offset;
        if (match->instance) p->uses_slot1 = 1;
        else p->uses_slot0 = 1;
    }
    if (p->uses_slot0) p->bindings[p->binding_count++] = {0, (uint32_t)desc->stride0, VK_VERTEX_INPUT_RATE_VERTEX};
    if (p->uses_slot1) p->bindings[p->binding_count++] = {1, (uint32_t)desc->stride1, VK_VERTEX_INPUT_RATE_INSTANCE};

    p->blend = desc->blend;
    p->cull = desc->cull;
    p->depth_test = desc->depth_test;
    p->depth_write = desc->depth_write;
    p->wireframe = desc->wireframe;
    p->stencil_mode = desc->stencil_mode;
    p->color_write_off = desc->color_write_off;
    // Presets 1..7 select indices into kCompare and kStencilOp. Example: mode 2 gives compare 2
    // (EQUAL) with op 3 (increment and clamp), mode 6 gives compare 5 (LESS_OR_EQUAL) with op
    // KEEP.
    static const int kPresetCompare[8] = {0, 2, 2, 2, 0, 0, 5, 6};
    static const int kPresetOp[8] = {0, 0, 3, 4, 3, 4, 0, 0};
    int compare = 0, op = 0;
    if (desc->stencil_mode >= 1 && desc->stencil_mode <= 7) {
        compare = kPresetCompare[desc->stencil_mode];
        op = kPresetOp[desc->stencil_mode];
    } else if (desc->stencil_mode >= 8) {
        compare = desc->stencil_compare >= 0 && desc->stencil_compare < 8 ? desc->stencil_compare : 0;
        op = desc->stencil_pass_op >= 0 && desc->stencil_pass_op < 6 ? desc->stencil_pass_op : 0;
    }
    p->stencil_enabled = desc->stencil_mode != 0 ? 1 : 0;
    p->stencil_compare = compare;
    p->stencil_op = op;
    // A zero read mask means all bits; the write mask is 0 when the stencil is off or the pass op
    // is KEEP, since nothing is written then.
    p->stencil_read_mask = desc->stencil_read_mask ? desc->stencil_read_mask : 255;
    p->stencil_write_mask = (!p->stencil_enabled || op == 0) ? 0
                                                              : (desc->stencil_write_mask ? desc->stencil_write_mask : 255);
    return (GPUPipeline*)p;
}

// Retires every handle against the next submission serial rather than destroying it at once, and
// clears any pass state that points at this pipeline's variants, layout or object before freeing
// it.
void VKN_DestroyPipeline(GPUPipeline* pipeline) {
    GPUPipelineVkn* p = Vkn(pipeline);
    if (!p) return;
    VknDevice* d = p->device;
    uint64_t serial = d->submission_serial + 1;
    for (int i = 0; i < p->variant_count; i++) {
        if (d->pass.bound_pipeline == p->variants[i].pipeline) d->pass.bound_pipeline = VK_NULL_HANDLE;
        Vkn_RetireHandle(d, serial, VKN_RETIRE_PIPELINE, (uint64_t)p->variants[i].pipeline);
    }
    if (d->pass.bound_layout == p->layout) d->pass.bound_layout = VK_NULL_HANDLE;
    Vkn_RetireHandle(d, serial, VKN_RETIRE_PIPELINE_LAYOUT, (uint64_t)p->layout);
    Vkn_RetireHandle(d, serial, VKN_RETIRE_SET_LAYOUT, (uint64_t)p->set_layout);
    Vkn_RetireHandle(d, serial, VKN_RETIRE_SHADER, (uint64_t)p->vertex_module);
    Vkn_RetireHandle(d, serial, VKN_RETIRE_SHADER, (uint64_t)p->pixel_module);
    if (d->pass.pipeline == p) d->pass.pipeline = nullptr;
    free(p);
}
