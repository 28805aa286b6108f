#pragma once
// Growing the plain arrays of sprite shapes: a first capacity, then doubling.
// Private to sprites/shape.

#include <cstdint>
#include <cstdlib>

// Makes room for `needed` items; false (the array untouched) when it cannot.
template <typename T>
bool ShapeArray_Reserve(T*& items, int32_t& capacity, int64_t needed, int32_t first) {
    if (needed <= capacity) return true;
    if (needed > INT32_MAX / 2) return false;
    int32_t grown = capacity ? capacity : first;
    while (grown < needed) grown *= 2;
    void* moved = realloc(items, size_t(grown) * sizeof(T));
    if (!moved) return false;
    items = static_cast<T*>(moved);
    capacity = grown;
    return true;
}
