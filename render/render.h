#pragma once
#include <cstdint>
#include "gpu/gpu.h"
struct App;

// One frame's rendering counters: draw calls, two instance counts, a further
// count, triangles, gathered items.
struct RenderStats {
    uint32_t draw_calls;
    uint32_t instances;
    uint32_t instances_ui;
    uint32_t batches;
    uint32_t triangles;
    uint32_t gathered;
};

int Render_Init(App* app, GPUDevice* device);
int Render_LoadSettings(App* app, const char* path);
void Render_Cameras(App* app, GPURenderTarget target, RenderStats* stats);
void Render_EndFrame(App* app);
void Render_Shutdown(App* app);
void Lines_Shutdown(App* app);
void Trails_Update(App* app, float delta_time);
void Screen_SetSize(App* app, int width, int height);
int Screen_Width(App* app);
int Screen_Height(App* app);
void Render_DrawSpriteScreen(App* app, uint32_t sprite, float x, float y, float scale_x, float scale_y,
                             const float color[4], int sort_a, int sort_b);
void Render_DrawOverlay(App* app, GPURenderTarget target, int x, int y, int width, int height, void* reserved);
// Point lists owned by line and trail records (0 = none).
int32_t LinePoints_Clone(App* app, int32_t handle);
void LinePoints_Free(App* app, int32_t handle);
// Asset lookups used by scene building (0 = none).
int32_t Material_Default(App* app);
int32_t Material_Load(App* app, const char* path);
int32_t Font_Load(App* app, const char* path);
int32_t Mesh_Find(App* app, const char* name);
int32_t LinePoints_FromText(App* app, const char* text);
// Asset-database services: built-in meshes and the default material, their
// tables' lifetime and hot reload, and the sprite-skin table.
struct AssetDatabase;
int Mesh_InitBuiltins(App* app);
int Material_InitDefault(App* app);
void Mesh_FreeAll(AssetDatabase* db);
void Font_FreeAll(AssetDatabase* db);
void Material_FreeAll(AssetDatabase* db);
void Shader_FreeAll(App* app);
void Shader_RefreshAll(App* app);
void Material_RefreshAll(App* app);
void SpriteSkins_Reserve(AssetDatabase* db, uint32_t sprite);
void SpriteSkins_Shutdown(App* app);
