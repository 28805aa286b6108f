#pragma once
// HLSL to SPIR-V for the Vulkan back end, through glslang's HLSL front end.
// The source is compiled the way the back end's binding model expects:
// registers bN, tN, sN, uN land on bindings N, 16 + N, 32 + N, 48 + N of set
// 0, vertex inputs keep their semantic names (as reflection-only
// decorations), and constant buffers use the Direct3D packing rules that the
// engine's CPU-side structs follow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum { HLSL_STAGE_VERTEX = 0, HLSL_STAGE_PIXEL = 1 };

// The name diagnostics give the source ("shader.hlsl(12,1): error: ...").
extern const char* const kHlslSourceName;

// Compiles one entry point. On success fills words and returns 1; on failure
// returns 0 with the compiler's diagnostics in Direct3D's "file(line,col)"
// form in log (empty when the compiler said nothing).
int HLSL_CompileToSpirv(const char* source, size_t length, const char* entry, int stage,
                        std::vector<uint32_t>* words, std::string* log);

// Rewrites the compiler's "ERROR: file:line: text" lines into
// "file(line,col): error: text" and drops its summary lines.
std::string HLSL_RewriteMessages(const char* text);

// Re-lays out every constant buffer of a SPIR-V module by the Direct3D
// packing rules: members never straddle a 16-byte row, arrays, structs and
// matrices start on a row, and a member may fill the rest of the row after
// an array or a struct. Rewrites Offset, ArrayStride and MatrixStride in
// place; 0 for a malformed module.
int SPIRV_ApplyDirect3DLayout(uint32_t* words, size_t count);
