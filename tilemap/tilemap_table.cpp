// The tile table's life in the engine context: made at world start (or on
// first need), emptied of non-template stores at world clear, freed at exit.

#include "core/app.h"
#include "tilemap/cells/cell_store.h"
#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "tilemap/tiles/tile_internal.h"

// The table itself is made on first need (a tile or a store): a world that
// never holds a tilemap allocates nothing here.
void Tilemap_Init(App* app) {
    if (app && app->tilemaps) app->tilemaps->pair_cache_valid = 0;
}

void Tilemap_ClearWorld(App* app) {
    if (!app || !app->tilemaps) return;
    Stores_FreeAll(app, 1);
    app->tilemaps->pair_cache_valid = 0;
}

void Tilemap_Shutdown(App* app) {
    if (!app || !app->tilemaps) return;
    TilemapState* table = app->tilemaps;
    Stores_FreeAll(app, 0);
    Stores_ShutdownBlocks(table);
    TilemapDraw_FreePairCache(table);
    for (int32_t i = 1; i < table->tile_count; i++) Tile_FreeLists(&table->tiles[i]);
    free(table->tiles);
    free(table->stamps);
    TileRules_FreeAll(table);
    delete table;
    app->tilemaps = nullptr;
}
