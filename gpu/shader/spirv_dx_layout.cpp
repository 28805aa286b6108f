// Direct3D constant-buffer packing applied to a SPIR-V module after
// compilation. The compiler lays blocks out by its own rules, which differ
// from Direct3D's after arrays and structs (a float after float a[2] goes to
// the next row there, into the last row's free bytes in Direct3D); the
// engine's CPU-side structs follow Direct3D, so the module is rewritten.

#include <new>
#include <unordered_map>
#include <vector>

#include <glslang/SPIRV/spirv.hpp>

#include "gpu/shader/hlsl_compiler.h"

namespace {

// Records where one struct member's decorations sit in the word stream so layout can overwrite
// them in place. Zero can mark "absent" because no instruction starts before word 5, after the
// header.
struct MemberInfo {
    size_t offset_word = 0;         // index of the Offset value, 0 when none
    size_t matrix_stride_word = 0;  // index of the MatrixStride value
    bool row_major = false;
};

// Tables filled by one scan of the stream and indexed by result id, sized to the header's id
// bound. Keys in members put the struct id in the high 32 bits and the member index in the low 32.
struct Module {
    uint32_t* words;
    size_t count;
    std::vector<size_t> def;                  // id -> index of its defining instruction
    std::vector<size_t> array_stride_word;    // id -> index of the ArrayStride value
    std::unordered_map<uint64_t, MemberInfo> members;
    std::vector<uint32_t> struct_size;        // laid-out size + 1 (0 = not yet)
};

// The low 16 bits of an instruction's first word are its opcode; the high 16 bits are its word
// count.
uint32_t Op(const Module& m, size_t at) { return m.words[at] & 0xFFFF; }
// Rounds up to the next 16-byte row: 20 becomes 32, and 32 stays 32.
uint32_t RoundUp16(uint32_t v) { return (v + 15u) & ~15u; }

uint32_t LayoutStruct(Module& m, uint32_t id, int depth);

// Size of a type inside a constant buffer by Direct3D's rules; matrix
// strides become one 16-byte row per vector.
uint32_t MeasureType(Module& m, uint32_t type, MemberInfo* member, int depth) {
    // A depth above 16 or an undefined id measures as 0, which also bounds recursion through
    // nested and struct types.
    if (depth > 16 || type >= m.def.size() || !m.def[type]) return 0;
    size_t at = m.def[type];
    switch (Op(m, at)) {
        case spv::OpTypeInt:
        // Width is in bits, so a 32-bit float or int measures 4 bytes.
        case spv::OpTypeFloat: return m.words[at + 2] / 8;
        // Component count times component size, so float3 measures 12.
        case spv::OpTypeVector: return m.words[at + 3] * MeasureType(m, m.words[at + 2], nullptr, depth + 1);
        case spv::OpTypeMatrix: {
            uint32_t columns = m.words[at + 3];
            uint32_t column_type = m.words[at + 2];
            if (column_type >= m.def.size() || !m.def[column_type]) return 0;
            size_t col = m.def[column_type];
            uint32_t rows = m.words[col + 3];
            uint32_t scalar = MeasureType(m, m.words[col + 2], nullptr, depth + 1);
            // Each column, or each row when row major, takes its own register, so the stride is
            // set to 16 whatever the compiler chose.
            if (member && member->matrix_stride_word) m.words[member->matrix_stride_word] = 16;
            bool row_major = member && member->row_major;
            // Only the last vector stays unpadded. A column-major matrix with 3 columns of 4
            // floats gives 16*2 + 4*4 = 48. The same matrix decorated RowMajor gives 16*3 + 3*4 =
            // 60.
            return row_major ? 16 * (rows - 1) + columns * scalar : 16 * (columns - 1) + rows * scalar;
        }
        case spv::OpTypeArray: {
            // The element is measured with the member's info, so an array of matrices still gets
            // its member's MatrixStride rewritten.
            uint32_t element = MeasureType(m, m.words[at + 2], member, depth + 1);
            uint32_t length_id = m.words[at + 3];
            uint32_t length = 1;
            // The length comes only from an OpConstant's first value word; any other length id
            // counts as 1.
            if (length_id < m.def.size() && m.def[length_id] && Op(m, m.def[length_id]) == spv::OpConstant)
                length = m.words[m.def[length_id] + 3];
            uint32_t stride = RoundUp16(element);
            if (m.array_stride_word[type]) m.words[m.array_stride_word[type]] = stride;
            // Every element but the last is padded to a row: float a[2] gives stride 16 and 16*1 +
            // 4 = 20 bytes, not 32, so a following scalar can share the last row. A zero length
            // measures 0.
            return length ? stride * (length - 1) + element : 0;
        }
        case spv::OpTypeStruct: return LayoutStruct(m, type, depth + 1);
        default: return 0;
    }
}

// Arrays, structs and matrices always begin on a 16-byte boundary in LayoutStruct, whatever their
// size.
bool IsAggregate(const Module& m, uint32_t type) {
    if (type >= m.def.size() || !m.def[type]) return false;
    uint32_t op = Op(m, m.def[type]);
    return op == spv::OpTypeArray || op == spv::OpTypeStruct || op == spv::OpTypeMatrix;
}

uint32_t LayoutStruct(Module& m, uint32_t id, int depth) {
    // A struct reached from several blocks or members is laid out once; later calls return the
    // stored size and write nothing.
    if (m.struct_size[id]) return m.struct_size[id] - 1;
    size_t at = m.def[id];
    // OpTypeStruct is the opcode word, the result id, then one member type id per member starting
    // at at+2, so the member count is the word count minus 2.
    uint32_t member_count = (m.words[at] >> 16) - 2;
    uint32_t offset = 0, end = 0;
    for (uint32_t i = 0; i < member_count; i++) {
        uint32_t type = m.words[at + 2 + i];
        MemberInfo* info = nullptr;
        // Members without any OpMemberDecorate have no entry and are measured with no info.
        auto it = m.members.find(((uint64_t)id << 32) | i);
        if (it != m.members.end()) info = &it->second;
        uint32_t size = MeasureType(m, type, info, depth);
        // Other members move to the next row only when they would cross one. float3 at offset 8
        // spans bytes 8..19, rows 0 and 1, so it moves to 16. A float at offset 20 after a 20-byte
        // array stays in row 1.
        if (IsAggregate(m, type)) offset = RoundUp16(offset);
        else if (size > 0 && offset / 16 != (offset + size - 1) / 16) offset = RoundUp16(offset);
        // Only members carrying an Offset decoration are rewritten, but undecorated ones still
        // advance the offset.
        if (info && info->offset_word) m.words[info->offset_word] = offset;
        offset += size;
        // The size is the furthest byte reached and is not rounded up to a full row.
        if (offset > end) end = offset;
    }
    // Stored plus one so that zero keeps meaning "not laid out yet".
    m.struct_size[id] = end + 1;
    return end;
}

// Scans the whole stream into tables, then lays out each struct behind a Uniform variable. No word
// is written until the scan has passed, so a malformed stream returns 0 and leaves the module
// unchanged.
int ApplyLayout(uint32_t* words, size_t count) {
    // Header word 3 is the id bound. The cap keeps the per-id tables to at most 4M entries each.
    uint32_t bound = words[3];
    if (bound == 0 || bound > (1u << 22)) return 0;
    Module m{words, count, {}, {}, {}, {}};
    m.def.assign(bound, 0);
    m.array_stride_word.assign(bound, 0);
    m.struct_size.assign(bound, 0);
    std::vector<uint32_t> block_types;
    std::vector<uint32_t> pointer_pointee(bound, 0), pointer_class(bound, 0);
    // Instructions begin after the five-word header.
    for (size_t at = 5; at < count;) {
        uint32_t n = words[at] >> 16, op = words[at] & 0xFFFF;
        // A zero word count would never advance, and an overrun would read past the buffer, so
        // both end the scan.
        if (n == 0 || at + n > count) return 0;
        auto define = [&](size_t result_word) {
            // An id is recorded only when its operand lies inside this instruction and is below
            // the bound.
            if (result_word < at + n && words[result_word] < bound) m.def[words[result_word]] = at;
        };
        switch (op) {
            case spv::OpTypeInt: case spv::OpTypeFloat: case spv::OpTypeVector: case spv::OpTypeMatrix: case spv::OpTypeArray:
            case spv::OpTypeStruct:
                define(at + 1);
                break;
            case spv::OpTypePointer:
                // OpTypePointer's operands are the result id, the storage class and the pointee
                // type.
                if (n >= 4 && words[at + 1] < bound) {
                    pointer_class[words[at + 1]] = words[at + 2];
                    pointer_pointee[words[at + 1]] = words[at + 3];
                }
                break;
            // OpConstant's result type comes first, so its result id is the second operand.
            case spv::OpConstant: define(at + 2); break;
            case spv::OpVariable:
                // OpVariable's first operand is its pointer type. The pointee is known only if
                // that pointer was scanned earlier; otherwise it stays 0 and the variable is
                // skipped.
                if (n >= 4 && words[at + 1] < bound && words[at + 3] == spv::StorageClassUniform) {
                    uint32_t pointee = pointer_pointee[words[at + 1]];
                    if (pointee) block_types.push_back(pointee);
                }
                break;
            case spv::OpDecorate:
                if (n >= 4 && words[at + 2] == spv::DecorationArrayStride && words[at + 1] < bound)
                    m.array_stride_word[words[at + 1]] = at + 3;
                break;
            case spv::OpMemberDecorate:
                if (n >= 4) {
                    // The first decoration of a member creates its entry. A later RowMajor or
                    // ColMajor overrides an earlier one.
                    MemberInfo& info = m.members[((uint64_t)words[at + 1] << 32) | words[at + 2]];
                    uint32_t decoration = words[at + 3];
                    if (decoration == spv::DecorationOffset && n >= 5) info.offset_word = at + 4;
                    else if (decoration == spv::DecorationMatrixStride && n >= 5) info.matrix_stride_word = at + 4;
                    else if (decoration == spv::DecorationRowMajor) info.row_major = true;
                    else if (decoration == spv::DecorationColMajor) info.row_major = false;
                }
                break;
        }
        at += n;
    }
    // Only struct pointees are laid out; nested structs and arrays are reached through them. A
    // module with no Uniform blocks still returns 1.
    for (uint32_t type : block_types)
        if (type < bound && m.def[type] && Op(m, m.def[type]) == spv::OpTypeStruct) LayoutStruct(m, type, 0);
    return 1;
}

}  // namespace

// Returns 1 when the module was scanned and laid out. It returns 0 for a null or headerless
// buffer, a malformed stream or exhausted memory.
int SPIRV_ApplyDirect3DLayout(uint32_t* words, size_t count) {
    if (!words || count < 5) return 0;
    // Every table is built before the first word is rewritten, so memory
    // running out leaves the module as it was.
    try {
        return ApplyLayout(words, count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}
