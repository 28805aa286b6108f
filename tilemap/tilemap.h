#pragma once
#include <cstdint>
struct App;
void Tilemap_Init(App* app);
void Tilemap_ClearWorld(App* app);
void Tilemap_SyncObjects(App* app);
void Tilemap_Shutdown(App* app);
// Cell stores owned by Tilemap records (0 = none).
int32_t TilemapCells_Clone(App* app, int32_t handle);
void TilemapCells_Free(App* app, int32_t handle);
int32_t Tile_Load(App* app, const char* reference);
int32_t TilemapCells_ParseTemplate(App* app, const char* text);
