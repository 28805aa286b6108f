#pragma once
// The shader table: shader assets read from files or made from text. Each row
// keeps the last program that parsed and passed the GPU compile check, the
// generated HLSL cached per geometry variant, the last error with its asset
// line, and a version from the asset database's shared counter that changes
// with every successful compile. A failed reload keeps the working program.

#include <cstdint>

#include "render/shaders/shader_language.h"

struct App;
struct AssetDatabase;

struct Shader {
    char path[260];  // forward slashes; "" for a shader made from text
    int32_t found;
    int64_t modify_time;
    int32_t valid;    // set by the first successful compile, never reset
    int32_t version;  // shared counter value at the last successful compile
    ShaderInfo info;  // the last successfully compiled parse
    char* sources[SHADER_VARIANT_COUNT];
    char* error;  // null when the last operation succeeded
    int32_t error_line;
    int32_t compile_count;
};

int32_t Shader_Load(App* app, const char* path);
int32_t Shader_CreateFromText(App* app, const char* text);
int Shader_SetText(App* app, int32_t shader, const char* text);
int Shader_Reload(App* app, int32_t shader);
void Shader_RefreshAll(App* app);
void Shader_Moved(App* app, const char* old_prefix, const char* new_prefix);
void Shader_FreeAll(App* app);

const char* Shader_Path(App* app, int32_t shader);
const char* Shader_Name(App* app, int32_t shader);
int Shader_Found(App* app, int32_t shader);
int Shader_IsValid(App* app, int32_t shader);
const char* Shader_Error(App* app, int32_t shader);
int Shader_ErrorLine(App* app, int32_t shader);
int Shader_Kind(App* app, int32_t shader);
int Shader_Blend(App* app, int32_t shader);
int Shader_Lighting(App* app, int32_t shader);
int Shader_PropertyCount(App* app, int32_t shader);
const ShaderProperty* Shader_Property(App* app, int32_t shader, int index);
int Shader_FindProperty(App* app, int32_t shader, const char* name);
int Shader_ConstantsSize(App* app, int32_t shader);
int32_t Shader_Version(App* app, int32_t shader);
int Shader_CompileCount(App* app, int32_t shader);
int32_t Shader_HandleEnd(App* app);
// Cached per variant until the next successful compile; callers do not free.
const char* Shader_GeneratedSource(App* app, int32_t shader, int variant);
const char* Shader_Source(App* app, int32_t shader);
