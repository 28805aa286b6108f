#pragma once
// What the collider geometry builders (tilemap and composite colliders)
// share: lists that grow to 64 entries first and then double, and the byte
// hash their caches are keyed by.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

template <typename T>
bool GeometryList_Grow(T** array, int32_t* capacity, int64_t needed) {
    if (needed <= *capacity) return true;
    int64_t c = *capacity > 0 ? *capacity : 64;
    while (c < needed) c *= 2;
    if (c > INT32_MAX) return false;
    void* grown = realloc(*array, size_t(c) * sizeof(T));
    if (!grown) return false;
    *array = static_cast<T*>(grown);
    *capacity = int32_t(c);
    return true;
}

// 64-bit FNV-1a over `length` bytes, continuing from `h`.
inline uint64_t Geometry_Hash(uint64_t h, const void* bytes, size_t length) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; i++) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}
