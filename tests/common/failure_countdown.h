#pragma once
// The countdown of the failing-call helpers (operator new, malloc, thread
// starts): it counts the calls and makes the nth from when it was set fail, once.
#include <atomic>
#include <cstdint>

struct Test_FailureCountdown {
    std::atomic<int64_t> left{-1};  // calls before the failing one; -1: none fails
    std::atomic<int64_t> calls{0};

    void Fail(int64_t nth) { left.store(nth, std::memory_order_relaxed); }
    int64_t Calls() const { return calls.load(std::memory_order_relaxed); }
    // Counts one call; true for the one that is to fail.
    bool Take() {
        calls.fetch_add(1, std::memory_order_relaxed);
        int64_t now = left.load(std::memory_order_relaxed);
        while (now >= 0 && !left.compare_exchange_weak(now, now - 1, std::memory_order_relaxed)) {
        }
        return now == 0;
    }
};
