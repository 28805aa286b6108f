#pragma once
// Tags and layers. Layers 0-31 have names (used to build 32-bit layer masks);
// tags are interned names whose index each entity stores, with a flag telling
// whether the tag is defined in "ProjectSettings/TagManager.txt".

#include <cstdint>
#include "world/entity/entity.h"

struct App;

enum { TAG_NAME_MAX = 63, TAG_TABLE_MAX = 65535 };

// Tags
int32_t Tags_Intern(App* app, const char* name);   // 0 for null/"", -1 when full
const char* Tags_Name(App* app, int32_t index);    // "Untagged" outside the table
int32_t Tags_Find(App* app, const char* name);     // -1 when not interned
int Tag_IsDefined(App* app, const char* name);
int Tag_IsBuiltin(const char* name);
int Tag_Add(App* app, const char* name);
int Tag_Remove(App* app, const char* name);
int32_t Tag_Count(App* app);                       // defined tags
const char* Tag_At(App* app, int32_t n);           // n-th defined tag, or ""

// Layers
const char* Layer_LayerToName(App* app, int32_t layer);
int32_t Layer_NameToLayer(App* app, const char* name);
uint32_t Layer_GetMask(App* app, const char* const* names, int32_t count);
int Layer_IsBuiltin(App* app, int32_t layer);
int Layer_SetName(App* app, int32_t layer, const char* name);
void Layers_AdoptName(App* app, int32_t layer, const char* name);

// Entities (live, or pending creation in the running phase)
void Entity_SetTagIndex(App* app, Entity entity, uint32_t index);
uint32_t Entity_GetTagIndex(App* app, Entity entity);
int Entity_SetTag(App* app, Entity entity, const char* name);
int32_t Entity_SetTagAny(App* app, Entity entity, const char* name);
const char* Entity_GetTag(App* app, Entity entity);
int Entity_CompareTag(App* app, Entity entity, const char* name);
int32_t Entity_FindAllWithTag(App* app, const char* name, Entity* out, int32_t capacity);
Entity Entity_FindWithTag(App* app, const char* name);

// Settings file
int TagManager_Load(App* app, const char* path);
int TagManager_Save(App* app, const char* path);
void TagManager_Shutdown(App* app);
