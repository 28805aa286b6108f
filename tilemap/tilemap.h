#pragma once
#include <cstdint>
struct App;
struct RenderList;
// Adds the draw entries of every visible tilemap chunk to the list: tilemaps
// on a layer set in the mask are skipped, and chunks the filter rejects.
using TileChunkFilter = int (*)(void* data, const float center[3], float radius);
void Tilemap_SubmitView(App* app, RenderList* list, TileChunkFilter filter, void* data, uint32_t culled_layers);
void Tilemap_Init(App* app);
void Tilemap_ClearWorld(App* app);
void Tilemap_SyncObjects(App* app);
void Tilemap_Shutdown(App* app);
// Cell stores owned by Tilemap records (0 = none).
int32_t TilemapCells_Clone(App* app, int32_t handle);
void TilemapCells_Free(App* app, int32_t handle);
int32_t Tile_Load(App* app, const char* reference);
int32_t TilemapCells_ParseTemplate(App* app, const char* text);
