#pragma once
// Writing one tile into one cell, keeping palettes, counters, revisions, rule
// variants, tile-object bookkeeping and the "TilemapTileChanged" event in
// step; and the per-cell view of a chunk.

#include <cstdint>

#include "tilemap/cells/cell_info.h"
#include "tilemap/cells/cell_store.h"

struct App;
struct Tile;
struct Tilemap;

extern const char* const kTileChangedEvent;

// Payload of "TilemapTileChanged".
struct TilemapTileChanged {
    uint64_t owner;   // entity of the Tilemap component, 0 when unknown
    int32_t x, y, z;
    int32_t tile;     // 0 when the cell was cleared
};
static_assert(sizeof(TilemapTileChanged) == 24, "the event's payload layout");

// 1 when the cell was written or cleared, 0 when nothing was done or the tile could not be stored.
int PutTile(App* app, const Tilemap* tilemap, CellStore* store, const CellKey& key, int32_t tile);
void Tilemap_EmitTileChanged(App* app, uint64_t owner, const CellKey& key, int32_t tile);
// The flags a cell takes from its tile: rule tiles always take their matrix from it.
uint32_t Tile_CellFlags(const Tile* tile);
// The cell's sprite as physics and navigation see it, and its collider type.
uint32_t CellPhysicsSprite(App* app, const Tilemap* tilemap, const Tile* tile, const Cell& cell, const CellKey& key);
int32_t CellColliderType(const Tile* tile, const Cell& cell);
// Calls `fn` for every occupied cell of the chunk in index order (variants already current).
void ChunkCells(App* app, const Tilemap* tilemap, const CellStore* store, const Chunk* chunk, TilemapCellFn fn,
                void* user);
