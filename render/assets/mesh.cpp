// The mesh table: adding rows with their GPU buffers, lookups and shutdown.

#include "render/assets/mesh.h"

#include <cstdlib>
#include <cstring>

#include "assets/asset_database_record.h"
#include "core/app.h"
#include "gpu/gpu.h"
#include "render/assets/mesh_internal.h"

namespace {

// Views the table's untyped storage as Mesh rows; row 0 is a reserved empty row, so an id is also
// the row index.
Mesh* Rows(AssetDatabase* db) { return static_cast<Mesh*>(db->meshes.items); }

}  // namespace

int32_t Mesh_Add(App* app, const char* name, MeshVertex* vertices, int32_t vertex_count, uint32_t* indices,
                 int32_t index_count) {
    AssetDatabase* db = app->assets;
    // On a failed growth the table is unchanged and 0 is returned, so the caller still owns the
    // arrays; Rows is read only after this because growing may move the storage.
    if (!Asset_Grow(&db->meshes.items, &db->meshes.capacity, db->meshes.count + 1, sizeof(Mesh))) return 0;
    Mesh* mesh = &Rows(db)[db->meshes.count];
    memset(mesh, 0, sizeof *mesh);
    mesh->name = name;
    mesh->vertices = mesh->owned_vertices = vertices;
    mesh->vertex_count = vertex_count;
    mesh->indices = mesh->owned_indices = indices;
    mesh->index_count = index_count;
    // Bounds start inverted at plus and minus 1e30 so the first vertex sets both ends; with no
    // vertices they stay at 0 rather than an inverted box.
    for (int axis = 0; axis < 3; axis++) {
        mesh->bounds_min[axis] = vertex_count > 0 ? 1e30f : 0.0f;
        mesh->bounds_max[axis] = vertex_count > 0 ? -1e30f : 0.0f;
    }
    for (int32_t v = 0; v < vertex_count; v++)
        for (int axis = 0; axis < 3; axis++) {
            float p = vertices[v].position[axis];
            if (p < mesh->bounds_min[axis]) mesh->bounds_min[axis] = p;
            if (p > mesh->bounds_max[axis]) mesh->bounds_max[axis] = p;
        }
    // Without a device the row keeps only its CPU arrays and null buffers, which Mesh_GPU then
    // reports as not on the GPU.
    if (db->device) {
        // 32 bytes per vertex and 4 per 32-bit index: the cube's 24 vertices and 36 indices make
        // buffers of 768 and 144 bytes.
        mesh->vertex_buffer = GPU_CreateBuffer(db->device, GPU_BUFFER_VERTEX, int64_t(vertex_count) * 32, vertices, 0);
        mesh->index_buffer = GPU_CreateBuffer(db->device, GPU_BUFFER_INDEX32, int64_t(index_count) * 4, indices, 0);
        // Either failure undoes both buffers and zeroes the row without raising the count, so the
        // next add reuses the slot.
        if (!mesh->vertex_buffer || !mesh->index_buffer) {
            GPU_DestroyBuffer(mesh->vertex_buffer);
            GPU_DestroyBuffer(mesh->index_buffer);
            memset(mesh, 0, sizeof *mesh);  // the caller keeps the arrays
            return 0;
        }
    }
    // The old count is the new id: the first add after the reserved row 0 gets id 1.
    return db->meshes.count++;
}

int32_t Mesh_Create(App* app, const MeshVertex* vertices, int32_t vertex_count, const uint32_t* indices,
                    int32_t index_count) {
    // The index count must be a whole number of triangles; 4 indices, for example, are refused.
    if (!app || !app->assets || !vertices || !indices || vertex_count <= 0 || index_count <= 0 || index_count % 3)
        return 0;
    // Every index must name an existing vertex: with 3 vertices, index 3 is refused.
    for (int32_t i = 0; i < index_count; i++)
        if (indices[i] >= uint32_t(vertex_count)) return 0;
    // Copies are taken because Mesh_Add takes its arrays over and these inputs are const and stay
    // the caller's.
    MeshVertex* vertex_copy = static_cast<MeshVertex*>(malloc(sizeof(MeshVertex) * size_t(vertex_count)));
    uint32_t* index_copy = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * size_t(index_count)));
    int32_t id = 0;
    if (vertex_copy && index_copy) {
        memcpy(vertex_copy, vertices, sizeof(MeshVertex) * size_t(vertex_count));
        memcpy(index_copy, indices, sizeof(uint32_t) * size_t(index_count));
        // The empty name keeps code-made meshes out of Mesh_Find, which rejects an empty query.
        id = Mesh_Add(app, "", vertex_copy, vertex_count, index_copy, index_count);
    }
    // On any refusal both copies are freed here, since Mesh_Add did not take them; freeing a null
    // copy does nothing.
    if (!id) {
        free(vertex_copy);
        free(index_copy);
    }
    return id;
}

const Mesh* Mesh_Get(App* app, int32_t id) {
    // Id 0, the reserved row, and ids past the table give null.
    if (!app || !app->assets || id <= 0 || id >= app->assets->meshes.count) return nullptr;
    return &Rows(app->assets)[id];
}

int32_t Mesh_Find(App* app, const char* name) {
    if (!app || !app->assets || !name || !name[0]) return 0;
    AssetDatabase* db = app->assets;
    // A linear scan from row 1; with duplicate names the lowest id wins.
    for (int32_t id = 1; id < db->meshes.count; id++)
        if (Rows(db)[id].name && strcmp(Rows(db)[id].name, name) == 0) return id;
    return 0;
}

int Mesh_GPU(App* app, int32_t id, GPUBuffer** vertex_buffer, GPUBuffer** index_buffer, int32_t* index_count) {
    const Mesh* mesh = Mesh_Get(app, id);
    // A row with no vertex buffer, as when made without a device, counts as not on the GPU and
    // leaves the outputs untouched.
    if (!mesh || !mesh->vertex_buffer) return 0;
    if (vertex_buffer) *vertex_buffer = mesh->vertex_buffer;
    if (index_buffer) *index_buffer = mesh->index_buffer;
    if (index_count) *index_count = mesh->index_count;
    return 1;
}

void Mesh_FreeAll(AssetDatabase* db) {
    if (!db) return;
    Mesh* rows = Rows(db);
    // Row 0 is included; it holds only null pointers.
    for (int32_t id = 0; id < db->meshes.count; id++) {
        GPU_DestroyBuffer(rows[id].vertex_buffer);
        GPU_DestroyBuffer(rows[id].index_buffer);
        free(rows[id].owned_vertices);
        free(rows[id].owned_indices);
    }
    // The table returns to empty, so the next Mesh_Add must grow it again.
    free(rows);
    db->meshes.items = nullptr;
    db->meshes.count = 0;
    db->meshes.capacity = 0;
}

int64_t Mesh_MemoryBytes(const AssetDatabase* db) {
    if (!db) return 0;
    const Mesh* rows = static_cast<const Mesh*>(db->meshes.items);
    int64_t bytes = 0;
    // Row 0 is skipped; the sum uses CPU sizes, so the cube's 24 vertices and 36 indices add 912
    // bytes.
    for (int32_t id = 1; id < db->meshes.count; id++)
        bytes += int64_t(rows[id].vertex_count) * 32 + int64_t(rows[id].index_count) * 4;
    return bytes;
}
