// What later tilemap work fills in: tile objects, drawing and the drawing
// side's pair cache.

#include <cstdlib>

#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"

void Tilemap_SyncObjects(App*) {}
void Tilemap_SubmitView(App*, RenderList*, TileChunkFilter, void*, uint32_t) {}

void TilemapDraw_FreePairCache(TilemapState* table) {
    table->pair_cache = nullptr;
    table->pair_cache_valid = 0;
}
