#include "tilemap/tilemap.h"
void Tilemap_Init(App*) {}
void Tilemap_SubmitView(App*, RenderList*, TileChunkFilter, void*, uint32_t) {}
void Tilemap_ClearWorld(App*) {}
void Tilemap_SyncObjects(App*) {}
void Tilemap_Shutdown(App*) {}
int32_t TilemapCells_Clone(App*, int32_t) { return 0; }
void TilemapCells_Free(App*, int32_t) {}
int32_t Tile_Load(App*, const char*) { return 0; }
int32_t TilemapCells_ParseTemplate(App*, const char*) { return 0; }
