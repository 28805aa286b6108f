#pragma once
// The tile table: the engine context's tilemap member. Tiles, the cell-store
// blocks and their free list, and the revisions by which tilemaps notice tile
// edits. Only tilemap/ reads it.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tilemap/tiles/tile.h"

struct App;
struct CellStore;
struct CompiledRuleSet;
struct TilemapPairCache;
struct StoreSideData;

enum { STORE_BLOCK_COUNT = 4096, STORE_BLOCK_SIZE = 256, STORE_MAX = STORE_BLOCK_COUNT * STORE_BLOCK_SIZE };

struct TilemapState {
    std::mutex mutex;  // guards store handle allocation and release only
    CellStore* blocks[STORE_BLOCK_COUNT];
    uint32_t stores_handed_out;
    uint32_t* free_handles;
    int32_t free_count, free_capacity;
    Tile* tiles;
    int32_t tile_count, tile_capacity;   // slot 0 unused: the count starts at 1
    // The lowest handle whose record holds each path: a linear search per load
    // made a text naming many tiles quadratic.
    std::unordered_map<std::string, int32_t> tile_by_path;
    CompiledRuleSet* rule_sets;          // by tile handle, made by rule resolution
    int32_t rule_set_capacity;
    uint32_t tile_revision;
    uint32_t* stamps;
    int32_t stamp_capacity;
    TilemapPairCache* pair_cache;        // the drawing side's Tilemap/Grid pairs
    int32_t pair_cache_valid;
};

// The table, made when missing; null on allocation failure or without a context.
TilemapState* Tilemap_Table(App* app);
// Validity of a tile handle in the table.
bool Tile_Valid(const TilemapState* table, int32_t tile);

// Rule resolution and drawing free what they made.
void TileRules_FreeAll(TilemapState* table);
void TilemapDraw_FreePairCache(TilemapState* table);
void TilemapDraw_FreeStoreCache(StoreSideData* side);
// The tile-object records of a store (the objects themselves stay).
void TileObjects_FreeTable(StoreSideData* side);
// Tile objects of a store cloned with its entity's subtree: the redirection
// from an object to its clone (0 for one outside the subtree).
using TileObjectRemap = uint64_t (*)(const void* map, uint64_t entity);
bool TileObjects_AnyHandedOver(const CellStore* source, TileObjectRemap remap, const void* map);
// Gives the copy the source's records, each naming the clone of its object
// (or no object), and marks every cell for resync; false when memory ran out.
bool TileObjects_HandOver(const CellStore* source, CellStore* copy, TileObjectRemap remap, const void* map);
// Destroys every live object the records of the store `cells` name and forgets
// them: for a store being replaced, whose objects nothing else could find
// again. The Tilemap (entity, component id; entity 0 for one outside the pool)
// is found again after each destroy: false when a destroy removed it or its
// store, and the walk stopped there.
bool TileObjects_DestroyAll(App* app, uint64_t entity, uint32_t id, uint32_t cells);
