/*
 * Grows a realloc'd array to fit `needed`: from 8 (or the current capacity) it doubles, so 0 → 8 →
 * 16 → 32 for 20, capped at INT32_MAX.
 */
#include "tilemap/common/grow_array.h"

#include <cstdint>
#include <cstdlib>

int Tilemap_GrowArray(void** items, int32_t* capacity, int32_t needed, size_t item_size) {
    if (needed <= *capacity) return 1;
    int64_t grown = *capacity > 0 ? *capacity : 8;
    while (grown < needed) grown *= 2;
    if (grown > INT32_MAX) grown = INT32_MAX;
    void* memory = realloc(*items, size_t(grown) * item_size);
    if (!memory) return 0;
    *items = memory;
    *capacity = int32_t(grown);
    return 1;
}
