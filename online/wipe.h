#pragma once
// Secrets (login tokens, header values, request and reply bodies) are zeroed
// before their memory is freed or replaced. The call goes through a mutable
// global pointer so the optimiser cannot drop the fill as a dead store.

#include <cstddef>

extern void (*g_wipe)(void* data, size_t size);

// g_wipe on a possibly null buffer.
inline void Wipe(void* data, size_t size) {
    if (data && size) g_wipe(data, size);
}
