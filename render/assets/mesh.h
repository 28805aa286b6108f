#pragma once
// Meshes: indexed triangle meshes in the asset database's mesh table. Ids are
// 1-based rows; the six built-ins are 1-6 ("Cube", "Sphere", "Capsule",
// "Cylinder", "Plane", "Quad"), meshes made by code follow. Rows are never
// removed before the asset database shuts down.

#include <cstdint>

struct App;
struct AssetDatabase;
struct GPUBuffer;

// The vertex format, also the GPU vertex layout (32 bytes).
struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(MeshVertex) == 32, "MeshVertex is the GPU vertex layout");

struct Mesh {
    const char* name;  // not owned; "" for meshes made by code
    MeshVertex* vertices;
    int32_t vertex_count;
    uint32_t* indices;  // three per triangle
    int32_t index_count;
    float bounds_min[3];
    float bounds_max[3];
    MeshVertex* owned_vertices;  // the allocations the row frees at shutdown
    uint32_t* owned_indices;
    GPUBuffer* vertex_buffer;  // null without a GPU device
    GPUBuffer* index_buffer;   // 32-bit indices
};

enum {
    MESH_CUBE = 1,
    MESH_SPHERE = 2,
    MESH_CAPSULE = 3,
    MESH_CYLINDER = 4,
    MESH_PLANE = 5,
    MESH_QUAD = 6,
};

int Mesh_InitBuiltins(App* app);
// Copies the arrays into a new nameless mesh; its id, or 0 when refused.
int32_t Mesh_Create(App* app, const MeshVertex* vertices, int32_t vertex_count, const uint32_t* indices,
                    int32_t index_count);
const Mesh* Mesh_Get(App* app, int32_t id);
int32_t Mesh_Find(App* app, const char* name);
// 1 and the buffers when the mesh is on the GPU; outputs untouched otherwise.
int Mesh_GPU(App* app, int32_t id, GPUBuffer** vertex_buffer, GPUBuffer** index_buffer, int32_t* index_count);
void Mesh_FreeAll(AssetDatabase* db);
// Bytes of vertex and index data over the table.
int64_t Mesh_MemoryBytes(const AssetDatabase* db);
