#pragma once
// Growth of the timeline modules' queues and running lists, kept in standard
// vectors: an allocation that fails refuses the new entry, never the call.

#include <cstddef>
#include <new>
#include <vector>

// Room for one more entry in a list that grows from `first` entries by
// doubling; 0 when the memory cannot be had (the list stays as it was).
template <typename T>
inline int Vector_RoomForOne(std::vector<T>& list, size_t first) {
    if (list.size() < list.capacity()) return 1;
    try {
        list.reserve(list.empty() ? first : list.size() * 2);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}
