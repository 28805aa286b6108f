#pragma once
// Grids of moving shapes: one 64-bit cell key per entry (level, then the
// cell of the box's centre), the entries kept sorted by key, a hash of the
// grid rows that hold entries and per-level statistics that bound a search.
// Between steps the few re-keyed entries are merged into the sorted order.
// The body grid holds the fat boxes of the rigid shapes.

#include <cstdint>

struct Physics2DState;

enum { GRID_LEVELS = 12 };

struct GridRow2D {
    uint64_t key;  // cell key >> 21: level and cell y
    uint32_t first;
    uint32_t count;
    uint32_t stamp;
};

struct ShapeGrid2D {
    uint64_t* keys;     // sorted
    uint32_t* ids;      // shape row of each entry
    float (*boxes)[4];  // the box gathering tests
    uint32_t* flags;    // layer, not solid (256), trigger (512), one-way (1024)
    uint64_t* sort_keys;
    uint32_t* sort_ids;
    uint64_t* merge_keys;
    uint32_t* merge_ids;
    uint32_t* histogram;  // 2048 counts
    int32_t capacity;
    int32_t count;  // -1 after the row table was replaced
    GridRow2D* rows;
    uint32_t row_capacity;
    uint32_t row_stamp;
    uint32_t level_mask;
    uint32_t level_start[GRID_LEVELS];
    uint32_t level_count[GRID_LEVELS];
    float level_margin[GRID_LEVELS];  // largest half extent per level; grows between full builds
    int32_t level_min_cell[GRID_LEVELS][2];
    int32_t level_max_cell[GRID_LEVELS][2];
    float level_size[GRID_LEVELS];
    uint32_t full_builds;  // how many full builds ran (for the statistics and tests)
};

// Cell key of a cell: level in bits 42 and up, y + 2^20 in bits 21..41, x + 2^20 below.
inline uint64_t CellKey(uint32_t level, int32_t x, int32_t y) {
    return uint64_t(level) << 42 | uint64_t(uint32_t(y + (1 << 20))) << 21 | uint64_t(uint32_t(x + (1 << 20)));
}
inline int32_t KeyCellX(uint64_t key) { return int32_t(key & 0x1FFFFF) - (1 << 20); }
inline int32_t KeyCellY(uint64_t key) { return int32_t((key >> 21) & 0x1FFFFF) - (1 << 20); }
inline uint32_t KeyLevel(uint64_t key) { return uint32_t(key >> 42); }

// The key of a box: its level by its larger side and the cell of its centre.
uint64_t KeyOf(const ShapeGrid2D* grid, const float box[4], int32_t* level, float* half_extent);
// Sorts the keys ascending, carrying the ids along, stably (n >= 2).
void RadixSortKeys(uint64_t* keys, uint32_t* ids, uint64_t* temp_keys, uint32_t* temp_ids, uint32_t* histogram,
                   int32_t n);
// Rebuilds the row table and the level statistics from the sorted keys; the level mask.
uint32_t MoverRows(ShapeGrid2D* grid);
// Room for n entries; 0 when memory runs out (the old arrays kept).
int MoverReserve(ShapeGrid2D* grid, int32_t n);
// The row of a row key, or null.
const GridRow2D* GridFindRow(const ShapeGrid2D* grid, uint64_t row_key);
// Merges the `changed` entries whose new keys and ids are in sort_keys and
// sort_ids into the sorted arrays; `is_changed` tells the changed ids apart.
// The result is left in keys and ids; the caller places the slots again.
void GridMergeChanged(ShapeGrid2D* grid, int32_t changed, const uint8_t* marks, uint8_t changed_mark);
void ShapeGrid_Free(ShapeGrid2D* grid);

// The body grid: full build (0 when memory runs out) and the per-step update.
int RigidGridFull(Physics2DState* world);
void RigidGridUpdate(Physics2DState* world);

struct FatJob {
    Physics2DState* world;
    float dt;
    int32_t force;
};
// Remakes the fat boxes of the shapes of bodies first..end-1 that moved out of theirs.
void FatJob_Run(void* job, int32_t first, int32_t end, int32_t worker);
