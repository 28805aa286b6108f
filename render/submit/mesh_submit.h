#pragma once
// Meshes in render lists: one instance as one entry, or many instances of one
// mesh in at most two entries (plain, then mirrored).

#include <cstdint>

struct App;
struct RenderList;

struct MeshDrawParams {
    int32_t mesh;
    int32_t material;
    float world[16];
    float color[4];
    uint32_t sorting_layer;
    int32_t order_in_layer;
    uint8_t layer;  // above 31 stored as 0
    int32_t property_block;
};

void RenderList_AddMesh(App* app, RenderList* list, const MeshDrawParams* params);
void Render_DrawMesh(App* app, const MeshDrawParams* params);
void RenderList_AddMeshes(App* app, RenderList* list, int32_t mesh, int32_t material, const float* matrices,
                          const float* colors, int32_t count, uint32_t sorting_layer, int32_t order_in_layer);
void Render_DrawMeshes(App* app, int32_t mesh, int32_t material, const float* matrices, const float* colors,
                       int32_t count, uint32_t sorting_layer, int32_t order_in_layer);
