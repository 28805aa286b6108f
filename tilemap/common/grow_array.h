#pragma once
#include <cstddef>
#include <cstdint>

// Grows a malloc'd array to hold at least `needed` items: 8 at first, then
// doubling. 1 on success; 0 leaves the array as it was.
int Tilemap_GrowArray(void** items, int32_t* capacity, int32_t needed, size_t item_size);
