// What later tilemap work fills in: tile objects, rule resolution caches,
// the drawing side's pair cache, and the TilemapRenderer component.

#include <cstdlib>

#include "tilemap/tilemap.h"
#include "tilemap/tilemap_state.h"
#include "world/types/engine_types.h"

void Tilemap_SyncObjects(App*) {}
void Tilemap_SubmitView(App*, RenderList*, TileChunkFilter, void*, uint32_t) {}

void TileRules_FreeAll(TilemapState* table) {
    free(table->rule_sets);
    table->rule_sets = nullptr;
    table->rule_set_capacity = 0;
}

void TilemapDraw_FreePairCache(TilemapState* table) {
    table->pair_cache = nullptr;
    table->pair_cache_valid = 0;
}

const KST_TypeDesc tilemap_renderer_desc = {"TilemapRenderer", 0, 1, 0, 0, 0, 0};
