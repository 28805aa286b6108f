#pragma once
// Large pixel buffers of the PSD importer. They are released with free(), like
// every other image the asset code hands out.

#include <cstddef>
#include <cstdint>

uint8_t* PsdPixels_Alloc(size_t bytes);        // contents undefined; null when out of memory
uint8_t* PsdPixels_AllocZeroed(size_t bytes);  // all bytes 0
