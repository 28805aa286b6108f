#pragma once
// A lock for data held a few dozen nanoseconds at a time (a render list, a
// font's glyph table): taking it free is one compare-and-swap and letting it
// go one exchange. A waiter spins briefly before it sleeps: job workers
// adding to one list would otherwise spend most of their time parked in the
// kernel.

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

struct RenderLock {
    std::atomic<int32_t> state{0};  // 0 free, 1 held, 2 held with a sleeper
    bool try_lock() {
        int32_t free_state = 0;
        return state.compare_exchange_strong(free_state, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void lock() {
        if (try_lock()) return;
        for (int spin = 0; spin < 256; spin++) {
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
            if (state.load(std::memory_order_relaxed) == 0 && try_lock()) return;
        }
        // Marked as slept on, so the holder's unlock wakes a sleeper.
        while (state.exchange(2, std::memory_order_acquire) != 0) state.wait(2, std::memory_order_relaxed);
    }
    void unlock() {
        if (state.exchange(0, std::memory_order_release) == 2) state.notify_one();
    }
};
