#pragma once
// The shader asset language: a display name, the geometry kind, blend and
// lighting modes, up to 32 material properties and one block of the author's
// HLSL. ParseShader reads a text into a ShaderInfo and lays the properties out
// in the material constant buffer; Generate turns a ShaderInfo into a complete
// HLSL program for one geometry variant.

#include <cstdint>

enum ShaderKind { SHADER_SPRITE = 0, SHADER_MESH = 1, SHADER_POST = 2 };
enum ShaderBlend { SHADER_BLEND_ALPHA = 0, SHADER_BLEND_ADDITIVE = 1, SHADER_BLEND_PREMULTIPLIED = 2,
                   SHADER_BLEND_OPAQUE = 3 };
enum ShaderLighting { SHADER_LIGHTING_AUTO = 0, SHADER_LIGHTING_CUSTOM = 1 };
enum ShaderPropertyType {
    SHADER_PROP_FLOAT = 0,
    SHADER_PROP_RANGE = 1,
    SHADER_PROP_INT = 2,
    SHADER_PROP_TOGGLE = 3,
    SHADER_PROP_COLOR = 4,
    SHADER_PROP_VECTOR = 5,
    SHADER_PROP_2D = 6,
};
enum ShaderTextureDefault { SHADER_TEXTURE_WHITE = 0, SHADER_TEXTURE_BLACK = 1, SHADER_TEXTURE_GRAY = 2,
                            SHADER_TEXTURE_NORMAL = 3 };
enum {
    SHADER_MAX_PROPERTIES = 32,
    SHADER_MAX_TEXTURES = 4,
    SHADER_VARIANT_COUNT = 6,
};
// Geometry variants of the generated programs.
enum ShaderVariant {
    SHADER_VARIANT_SPRITE_AFFINE = 0,
    SHADER_VARIANT_SPRITE_CORNERS = 1,
    SHADER_VARIANT_SPRITE_TRIANGLES = 2,
    SHADER_VARIANT_MESH = 3,
    SHADER_VARIANT_POST = 4,
    SHADER_VARIANT_UI = 5,
};

struct ShaderProperty {
    char name[64];
    char label[64];
    int32_t type;  // ShaderPropertyType
    float default_value[4];
    float range_min, range_max;
    int32_t texture_default;  // ShaderTextureDefault, 2D only
    int32_t slot;             // 2D: texture index 0..3; else byte offset in the constant buffer
};

struct ShaderInfo {
    char name[64];
    int32_t kind;      // ShaderKind
    int32_t blend;     // ShaderBlend
    int32_t lighting;  // ShaderLighting
    ShaderProperty properties[SHADER_MAX_PROPERTIES];
    int32_t property_count;
    int32_t texture_count;
    int32_t constants_size;  // multiple of 16
    char* hlsl;              // owned (malloc); each line ends with '\n'
    int32_t hlsl_line;       // asset line of the block's first line
    int32_t has_vertex;
};

// 1 and a filled record owning its hlsl, or 0 with the message ("satir N: ..."
// for a line error). The record is zeroed first in every case; nothing is
// owned after a failure.
int ParseShader(const char* text, ShaderInfo* info, char* error, int error_size);
// Reads up to `count` floats separated by commas and/or blanks, optionally in
// parentheses; returns how many were read.
int ParseNumbers(const char* text, float* out, int count);
// 1 when the HLSL text calls or defines `name` (comments and strings skipped).
int HasFunction(const char* hlsl, const char* name);
// Frees the record's hlsl block.
void ShaderInfo_Free(ShaderInfo* info);

// A new HLSL program (free with free()) for one variant, or null when the
// variant does not fit the kind or memory ran out. `name` goes into #line.
char* Generate(const ShaderInfo* info, const char* name, int variant);
// ParseShader then Generate; the parsed block is freed before returning.
char* Shader_GenerateFromText(const char* text, const char* name, int variant, char* error, int error_size);
// The variant a kind draws with by default (0 Sprite, 3 Mesh, 4 Post).
int Shader_DefaultVariant(int kind);
