#pragma once
// The tilemap subsystem's entry points for the rest of the engine: its life
// in the engine context, tile assets, and the cell stores that Tilemap
// components own (handles, 0 = none). Tiles: tilemap/tiles/tile.h; stores:
// tilemap/cells/; grids: tilemap/grid/grid.h.

#include <cstdint>

struct App;
struct RenderList;
// Adds the draw entries of every visible tilemap chunk to the list: tilemaps
// on a layer set in the mask are skipped, and chunks the filter rejects.
using TileChunkFilter = int (*)(void* data, const float center[3], float radius);
void Tilemap_SubmitView(App* app, RenderList* list, TileChunkFilter filter, void* data, uint32_t culled_layers);

void Tilemap_Init(App* app);
// World shutdown: frees every store that is not a scene or prefab template.
void Tilemap_ClearWorld(App* app);
void Tilemap_SyncObjects(App* app);
void Tilemap_Shutdown(App* app);

// Cell stores owned by Tilemap records (0 = none).
int32_t TilemapCells_Clone(App* app, int32_t handle);
// The copy made when the Tilemap's entity is cloned with its subtree: the
// tile objects cloned with it are handed over through remap (the clone of an
// entity of the subtree, 0 for any other), so each cell keeps one object.
int32_t TilemapCells_CloneInSubtree(App* app, int32_t handle, uint64_t (*remap)(const void* map, uint64_t entity),
                                    const void* map);
// A deep copy that survives world clears; an empty template store for an empty source.
int32_t TilemapCells_Persistent(App* app, int32_t handle);
void TilemapCells_Free(App* app, int32_t handle);

int32_t Tile_Load(App* app, const char* reference);

// Cell text ("tilemap_cells 1 ..."). ParseTemplate makes a template store
// holding what could be read (0 only when no store could be made).
int32_t TilemapCells_ParseTemplate(App* app, const char* text);
// Clears (or makes) the store and reads the text; 1 when all of it was read.
int Tilemap_CellsFromText(App* app, uint32_t* handle, const char* text);
// A new text (free with free()), null on allocation failure.
char* Tilemap_CellsToText(App* app, const uint32_t* handle);
