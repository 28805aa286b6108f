#pragma once
// Cell stores: the sparse cells of one tilemap, in chunks of 16 x 16 cells
// per z level found through a hash, each cell naming its tile and matrix
// through two reference-counted palettes. Handles are 1 to 1048576 (0: none).

#include <atomic>
#include <cstdint>

struct App;
struct TilemapState;
struct SpriteInstance;
struct StoreDrawCache;
struct TileObjectTable;

using TilemapCells = uint32_t;

enum { CHUNK_SIZE = 16, CHUNK_CELLS = CHUNK_SIZE * CHUNK_SIZE };

struct CellKey {
    int32_t x, y, z;
};

struct Cell {
    uint32_t tile;      // tile palette index, 0 = empty
    uint32_t matrix;    // matrix palette index, 0 = identity
    uint32_t flags;     // bit 0 colour from tile, bit 1 matrix from tile
    uint32_t variant;   // rule resolution result (0 for tiles that are not rule tiles)
    float color[4];
};

struct ChunkBatch {
    int32_t first_quad, quad_count;
    uint32_t texture;
    float center[3], radius;
};

struct Chunk {
    int32_t x, y, z;
    uint32_t cell_count;
    Cell cells[CHUNK_CELLS];
    uint8_t dirty;
    int16_t animated_cells;
    int16_t physics_animated_cells;
    uint32_t animation_key;
    uint64_t revision;
    // Render data built from the cells by chunk geometry.
    SpriteInstance* quads;
    int32_t* quad_sprites;
    float* quad_centers;    // bounding-sphere centre xyz per quad
    float* quad_radii;
    int32_t quad_count, quad_capacity;
    ChunkBatch* batches;
    int32_t batch_count, batch_capacity;
    float center[3], radius;
    uint64_t emitted_frame;   // frame count + 1 of the last frame its rows went to a render list
    uint32_t physics_frame_hash;
};

struct CellPalette {
    uint8_t* entries;
    int32_t* counts;
    int32_t entry_size;
    int32_t count;            // including the reserved entry 0
    int32_t capacity;
    int32_t* free_indices;
    int32_t free_count, free_capacity;
    int32_t* hash;            // 0 empty, -1 removed, n entry n
    int32_t hash_slots, hash_occupied;
    uint32_t change_count;
};

// What the drawing, tile-object and object-sync sides keep per store; made
// by them on first need, so that a store that is only held stays small.
struct StoreSideData {
    StoreDrawCache* draw;
    int32_t* draw_order;
    int32_t draw_sort_order;
    TileObjectTable* objects;
    CellKey* changed_cells;
    int32_t changed_count, changed_capacity;
};

struct CellStore {
    uint32_t in_use;
    uint32_t is_template;
    // Which store this is: a freed handle is handed out again for a new store
    // at the same address, and only this tells the new one from the old.
    uint64_t serial;
    uint64_t revision;
    Chunk** chunks;
    int32_t chunk_count, chunk_capacity;
    int32_t* chunk_hash;      // 0 empty, -1 removed, n chunk n - 1
    int32_t hash_slots, hash_occupied;
    CellPalette tiles;        // entries: tile handles
    CellPalette matrices;     // entries: 4 x 4 float matrices
    uint32_t cell_count;
    int32_t bounds_min[3];
    int32_t bounds_size[3];
    uint8_t chunk_list_changed;
    uint8_t rules_resolved;
    uint8_t summary_valid;
    uint8_t objects_all_dirty;
    uint32_t resolved_revision;
    uint32_t drawn_revision;
    uint32_t summary_change_count;
    uint32_t summary_tile_revision;
    uint8_t has_animated_or_rule;
    uint8_t has_rule;
    uint8_t has_objects;
    int32_t rule_reach;
    StoreSideData* side;
};

// The process-wide change counter: every call gives a new, larger value.
uint64_t Revision_Take();

CellStore* StoreAt(TilemapState* table, TilemapCells handle);
TilemapCells StoreNew(App* app, int is_template);
void StoreClear(CellStore* store);
TilemapCells CloneStore(App* app, TilemapCells handle, int is_template, int make_empty);
// Frees every live store (the table shuts down) or only those not marked template (world clear).
void Stores_FreeAll(App* app, int keep_templates);
void Stores_ShutdownBlocks(TilemapState* table);

Chunk* ChunkFind(const CellStore* store, int32_t chunk_x, int32_t chunk_y, int32_t z);
Chunk* ChunkMake(CellStore* store, int32_t chunk_x, int32_t chunk_y, int32_t z);
void ChunkRemove(CellStore* store, Chunk* chunk);
// The chunk coordinates of a cell and the cell's index within its chunk.
void Cell_ChunkOf(const CellKey& key, int32_t* chunk_x, int32_t* chunk_y, int32_t* index);
Cell* CellAt(const CellStore* store, const CellKey& key);
void Touch(CellStore* store, const CellKey& key);
void GrowBounds(CellStore* store, const CellKey& key);

uint32_t PalAcquire(CellPalette* palette, const void* entry);
void PalRelease(CellPalette* palette, uint32_t index);

enum : uint32_t { CELL_CLASS_ANIMATED = 1, CELL_CLASS_PHYSICS_ANIMATED = 2 };
uint32_t CellClass(App* app, const CellStore* store, const Cell* cell);
void StoreSpecialCompute(TilemapState* table, CellStore* store);
// Recomputes the summary when it is stale (palette or tile revision moved on).
void StoreSummaryUpdate(TilemapState* table, CellStore* store);
void Chunk_AddClass(Chunk* chunk, uint32_t cls);
void Chunk_SubtractClass(Chunk* chunk, uint32_t cls);
// Queues a cell for tile-object resync; a list that cannot grow marks every cell instead.
void StoreNoteChangedCell(CellStore* store, const CellKey& key);
// The palette index holding these bytes, 0 when none (no reference taken).
uint32_t PalFind(const CellPalette* palette, const void* entry);

// Chunk ordering: for drawing (store and directions set by the caller) and
// for the text form ({z, y, x} keys ascending).
extern CellStore* g_sort_store;
extern int g_sort_x_down, g_sort_y_down;
int CompareChunks(const void* a, const void* b);
int CompareChunkKeys(const void* a, const void* b);

// The entity owning a Tilemap component record, 0 when the pointer is not in the pool.
uint64_t OwnerOf(App* app, const void* tilemap);
