/*
 * Declares the App-level navigation entry points: settings loading, updating by delta time,
 * shutdown, data loading and asset refresh.
 */
#pragma once
#include <cstdint>
struct App;
int NavMesh_LoadSettings(App* app, const char* path);
void NavMesh_Update(App* app, float delta_time);
void NavMesh_Shutdown(App* app);
int32_t NavMeshData_Load(App* app, const char* reference);
void NavMesh_RefreshAssets(App* app);
