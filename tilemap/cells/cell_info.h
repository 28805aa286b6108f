#pragma once
// The read-only view of occupied cells that physics and navigation iterate.

#include <cstdint>

struct TilemapChunkKey {
    int32_t x, y, z;   // chunk x and y (16 cells each), the cell layer z
};

// Built afresh for each occupied cell; valid only during the callback.
struct TilemapCellInfo {
    int32_t x, y, z;
    int32_t tile;
    float matrix[16];        // the cell matrix
    uint32_t sprite;
    int32_t collider_type;   // 0 none, 1 sprite, 2 grid
};

using TilemapChunkFn = void (*)(void* user, const TilemapChunkKey* key, uint64_t revision);
using TilemapCellFn = void (*)(void* user, const TilemapCellInfo* cell);

struct App;
struct Tilemap;

// The tile table's tile revision (advances on every tile edit); 0 without one.
uint32_t Tilemap_TileVersion(App* app);
// Every chunk of the tilemap's store in store order, with its revision. Rules are not resolved.
void Tilemap_ForEachChunk(App* app, const Tilemap* tilemap, TilemapChunkFn fn, void* user);
// The occupied cells of one chunk (row-major); a chunk that does not exist calls nothing.
void Tilemap_ForEachCellInChunk(App* app, const Tilemap* tilemap, const TilemapChunkKey* key, TilemapCellFn fn,
                                void* user);
void Tilemap_ForEachCell(App* app, const Tilemap* tilemap, TilemapCellFn fn, void* user);
// Gives a new revision to every chunk whose physics-following animation frames
// changed since the last call; 1 when any did.
int32_t Tilemap_AnimatePhysics(App* app, const Tilemap* tilemap);
