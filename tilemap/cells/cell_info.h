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
