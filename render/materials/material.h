#pragma once
// Materials: render mode, lighting, tint, main texture, cutoff and an optional
// custom shader with named values for its properties. File-backed materials
// live in "KST_MATERIAL" text files, read on first use and re-read when the
// file changes. Row 1 is the built-in default material and cannot be edited.
// Every change gives a new version from the asset database's shared counter.
//
// Property blocks override a material's named values for single renderers;
// the packing turns a material (and optionally a block) into the bytes of its
// shader's material constant buffer and its texture list.

#include <cstdint>

#include "core/file/file.h"

struct App;
struct AssetDatabase;

enum MaterialMode { MATERIAL_OPAQUE = 0, MATERIAL_CUTOUT = 1, MATERIAL_TRANSPARENT = 2 };
enum MaterialValueKind { MATERIAL_VALUE_FLOAT = 0, MATERIAL_VALUE_VECTOR = 1, MATERIAL_VALUE_TEXTURE = 2 };
enum { MATERIAL_CONSTANTS_BYTES = 512 };

struct MaterialInfo {
    int32_t mode;  // MaterialMode
    int32_t lit;
    float color[4];
    int32_t texture;
    float cutoff;
};

struct MaterialValue {
    char name[64];
    int32_t kind;  // MaterialValueKind
    float value[4];
    int32_t texture;
};

// The packed constants of a material's custom shader, rebuilt when the
// material's version changes.
struct MaterialConstantCache {
    uint8_t data[MATERIAL_CONSTANTS_BYTES];
    int32_t size;
    int32_t textures[4];
    int32_t texture_defaults[4];
    int32_t texture_count;  // one past the highest slot written
    int32_t cached_version;
};

struct Material {
    char path[260];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the material is then not written over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    MaterialInfo info;
    int32_t found;
    int64_t modify_time;
    int32_t shader;
    MaterialValue* values;
    int32_t value_count;
    int32_t value_capacity;
    int32_t version;
    MaterialConstantCache constants;
};

struct PropertyBlock {
    MaterialValue* values;
    int32_t count;
    int32_t capacity;
    int32_t version;  // 0: destroyed, the row is free
    int32_t next_free;
};

int Material_InitDefault(App* app);
int32_t Material_Default(App* app);
MaterialInfo* Material_DefaultInfo(MaterialInfo* out);
int32_t Material_Load(App* app, const char* path);
int32_t Material_Create(App* app, const MaterialInfo* info);
const MaterialInfo* Material_Get(App* app, int32_t material);
const char* Material_Path(App* app, int32_t material);
int Material_Found(App* app, int32_t material);
int Material_Set(App* app, int32_t material, const MaterialInfo* info);
int Material_Save(App* app, int32_t material);
int Material_WriteFile(App* app, const MaterialInfo* info, const char* path);
void Material_SetShader(App* app, int32_t material, int32_t shader);
int32_t Material_GetShader(App* app, int32_t material);
void Material_SetFloat(App* app, int32_t material, const char* name, float x);
void Material_SetVector(App* app, int32_t material, const char* name, float x, float y, float z, float w);
void Material_SetColor(App* app, int32_t material, const char* name, float r, float g, float b, float a);
void Material_SetTexture(App* app, int32_t material, const char* name, int32_t texture);
float Material_GetFloat(App* app, int32_t material, const char* name);
// Fills out[4]; zeros when neither the material nor its shader has the name.
void Material_GetVector(App* app, int32_t material, const char* name, float out[4]);
void Material_GetColor(App* app, int32_t material, const char* name, float out[4]);
int32_t Material_GetTexture(App* app, int32_t material, const char* name);
int Material_HasValue(App* app, int32_t material, const char* name);
void Material_ClearValue(App* app, int32_t material, const char* name);
int32_t Material_Version(App* app, int32_t material);
void Material_RefreshAll(App* app);
void Material_ShaderChanged(AssetDatabase* db, int32_t shader);
void Material_FreeAll(AssetDatabase* db);

int32_t PropertyBlock_Create(App* app);
void PropertyBlock_Destroy(App* app, int32_t block);
int PropertyBlock_Alive(App* app, int32_t block);
void PropertyBlock_SetFloat(App* app, int32_t block, const char* name, float x);
void PropertyBlock_SetVector(App* app, int32_t block, const char* name, float x, float y, float z, float w);
void PropertyBlock_SetColor(App* app, int32_t block, const char* name, float r, float g, float b, float a);
void PropertyBlock_SetTexture(App* app, int32_t block, const char* name, int32_t texture);
int PropertyBlock_HasValue(App* app, int32_t block, const char* name);
float PropertyBlock_GetFloat(App* app, int32_t block, const char* name);
void PropertyBlock_GetVector(App* app, int32_t block, const char* name, float out[4]);
void PropertyBlock_GetColor(App* app, int32_t block, const char* name, float out[4]);
int32_t PropertyBlock_GetTexture(App* app, int32_t block, const char* name);
void PropertyBlock_ClearValue(App* app, int32_t block, const char* name);
void PropertyBlock_Clear(App* app, int32_t block);
int32_t PropertyBlock_Version(App* app, int32_t block);

// The material's packed constants (its cache, rebuilt when stale); 1, or 0
// for an invalid material, no shader or a shader that never compiled.
int Material_ShaderData(App* app, int32_t material, int32_t* shader, const uint8_t** data, int32_t* size,
                        const int32_t** textures, const int32_t** texture_defaults, int32_t* texture_count);
// The packing copied into the caller's outputs (data: 512 bytes), then
// overridden by the given values.
int Material_ShaderDataValues(App* app, int32_t material, const MaterialValue* overrides, int32_t override_count,
                              int32_t* shader, uint8_t* data, int32_t* size, int32_t textures[4],
                              int32_t texture_defaults[4], int32_t* texture_count);
int Material_ShaderDataBlock(App* app, int32_t material, int32_t block, int32_t* shader, uint8_t* data,
                             int32_t* size, int32_t textures[4], int32_t texture_defaults[4], int32_t* texture_count);
