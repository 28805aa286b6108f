#pragma once
// The two lazily built lookups of the queries, held in the physics world:
// entity to shapes and entity to touches, each sorted by entity key and
// stamped with the pass it was built for.

#include <cstdint>

struct ShapeRef2D {
    uint64_t key;       // entity handle with its halves swapped
    uint32_t shape;     // shape index; trigger-table rows have the top bit set
    uint32_t reserved;  // always 0
};

enum TouchKind2D : uint8_t { TOUCH_CONTACT = 0, TOUCH_MOVER = 1, TOUCH_TRIGGER = 2 };

struct TouchRef2D {
    uint64_t key;
    int32_t source;  // contact row, mover row or trigger item
    int16_t point;   // mover contact or overlap number
    uint8_t kind;    // TouchKind2D
    uint8_t side;    // 0 first party, 1 second
};

struct QueryIndexes2D {
    ShapeRef2D* shapes;
    int32_t shape_count;
    int32_t shape_capacity;
    TouchRef2D* touches;
    int32_t touch_count;
    int32_t touch_capacity;
    // read and written through std::atomic_ref (the world record stays copyable)
    alignas(8) uint64_t shape_version;
    alignas(8) uint64_t touch_version;
    alignas(4) int32_t lock;
    alignas(4) int32_t builds;  // how many index builds ran, for tests and statistics
};

void QueryIndexes_Free(QueryIndexes2D* indexes);
