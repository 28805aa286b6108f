#pragma once
// Shared by the mesh table and the built-in builders.
#include <cstdint>
#include "render/assets/mesh.h"

// Appends a row that takes the arrays over; its id, or 0 (the caller then
// still owns the arrays).
int32_t Mesh_Add(App* app, const char* name, MeshVertex* vertices, int32_t vertex_count, uint32_t* indices,
                 int32_t index_count);
