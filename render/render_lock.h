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

// A RenderLock its holder may take again: a UI emission keeps a font's lock
// over a run of labels while the calls it makes for each take it too. Taken
// again it costs a compare with the holding thread, no atomic exchange.
struct ReentrantRenderLock {
    RenderLock inner;
    std::atomic<const void*> holder{nullptr};  // a tag of the holding thread
    int32_t depth = 0;                         // written by the holder only
    static const void* ThisThread() {
        static thread_local char tag;
        return &tag;
    }
    void lock() {
        const void* me = ThisThread();
        // Only this thread ever stores its own tag, so seeing it means it holds the lock.
        if (holder.load(std::memory_order_relaxed) == me) {
            depth++;
            return;
        }
        inner.lock();
        holder.store(me, std::memory_order_relaxed);
        depth = 1;
    }
    void unlock() {
        if (--depth > 0) return;
        holder.store(nullptr, std::memory_order_relaxed);
        inner.unlock();
    }
};
