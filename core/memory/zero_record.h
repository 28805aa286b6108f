#pragma once
// Clearing of the records that hot loops clear once per item (a UI node, a
// text's draw settings and entry). GCC turns a memset of a few hundred bytes
// into a string instruction (rep stos) whose start-up costs more than plain
// stores; on a screen of thousands of labels that start-up cost about a
// twelfth of the frame. Eight-byte copies of zero, unrolled, become vector
// stores.
#include <cstddef>
#include <cstring>
#include <type_traits>

template <class T>
inline void ZeroRecord(T* record) {
    static_assert(std::is_trivially_copyable_v<T>, "ZeroRecord clears plain records only");
    unsigned char* bytes = reinterpret_cast<unsigned char*>(record);
    const unsigned char zero[8] = {};
    constexpr size_t whole = sizeof(T) / 8 * 8;
#pragma GCC unroll 64
    for (size_t i = 0; i < whole; i += 8) std::memcpy(bytes + i, zero, sizeof zero);
    if constexpr (sizeof(T) % 8 != 0) std::memcpy(bytes + whole, zero, sizeof(T) % 8);
}
