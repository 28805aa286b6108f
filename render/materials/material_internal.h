#pragma once
// Shared by the material table, the material file and property blocks.
#include <cstdint>

#include "render/materials/material.h"

// The value of that name (kind set, other fields kept), appended zeroed when
// new; null for a refused name (null, empty, 64 characters or more) or memory.
MaterialValue* MaterialValues_Set(MaterialValue** values, int32_t* count, int32_t* capacity, const char* name,
                                  int32_t kind);
// A new zeroed value of that name and kind at the end, without looking for one
// already there (a reader that keeps its own index); null as above.
MaterialValue* MaterialValues_Add(MaterialValue** values, int32_t* count, int32_t* capacity, const char* name,
                                  int32_t kind);
// Index of the first value of that name, or -1.
int32_t MaterialValues_Find(const MaterialValue* values, int32_t count, const char* name);
// Removes entry `index`, keeping the order of the others.
void MaterialValues_Remove(MaterialValue* values, int32_t* count, int32_t index);
int32_t Material_NextVersion(AssetDatabase* db);
Material* Material_Row(App* app, int32_t material);
// Reads the row's file into the row (magenta and found 0 when broken).
void Material_ReadFile(App* app, int32_t material);
int Material_WriteText(App* app, const MaterialInfo* info, int32_t shader, const MaterialValue* values,
                       int32_t value_count, const char* path);
