#pragma once
// The tilemap collider's geometry records: per collider, its chunks' pieces
// and the slot array whose every slot is one shape of the physics. Kept by the
// physics world; written by the tilemap collider sync (main thread, before the
// static refresh).

#include <cstdint>

#include "core/geometry/convex_piece.h"

struct App;
struct Grid;
struct Physics2DState;
struct TilemapCellInfo;

struct TilemapChunkGeometry2D {
    int32_t x, y, z;  // the tilemap's chunk key
    uint64_t revision;  // the chunk revision the pieces were built from
    uint8_t seen;
    uint8_t dirty;
    uint8_t edges_dirty;
    int32_t edge_stamp;
    ConvexPiece* pieces;  // before growth, with their shared-edge bits
    int32_t piece_count;
    int32_t piece_capacity;
    int32_t* slots;  // slot index of each piece
    int32_t slot_count;
    int32_t slot_capacity;
};

struct TilemapGeometry2D {
    int32_t id;              // the component's pool item id
    uint64_t settings_hash;  // what the pieces depend on besides the cells; never 0 once computed
    int32_t revision;
    int32_t seen;
    TilemapChunkGeometry2D* chunks;
    int32_t chunk_count;
    int32_t chunk_capacity;
    int32_t* chunk_hash;  // 1-based chunk positions, 0 empty
    int32_t chunk_hash_capacity;
    ConvexPiece* slots;  // a free slot holds an empty piece
    int32_t slot_count;
    int32_t* free_slots;
    int32_t free_count;
    int32_t free_capacity;
    int32_t* dirty_slots;  // changed since the static refresh took them
    int32_t dirty_count;
    int32_t dirty_capacity;
    uint8_t* slot_dirty;
    int32_t static_base;  // static shape of slot 0, -1 when none
    int32_t edge_stamp;
};

// How one cell becomes pieces, in the tilemap's local frame.
struct CellShapeContext {
    App* app;
    const Grid* grid;
    float anchor[3];
    float orientation[16];
    ConvexPiece* out;  // null only counts
    int32_t capacity;
    int32_t count;
};

// The cell's pieces, counter-clockwise and without shared-edge bits, appended
// to the context (a TilemapCellFn).
void ShapeCell(void* context, const TilemapCellInfo* cell);

// 32-bit hash of an edge key (four 64-bit integers).
uint32_t TGEdgeHash(const int64_t key[4]);
// A coordinate in 1/10000 units, rounded half away from zero; NaN and values
// beyond the 64-bit range give the smallest 64-bit integer.
int64_t TGEdgeCoordinate(float v);

// The record of a component id, or null.
TilemapGeometry2D* TilemapGeometry_Find(Physics2DState* world, int32_t id);
void TilemapGeometry_Free(Physics2DState* world);
