// The wrapped malloc, calloc and realloc, with a countdown that makes one
// call fail. The linker sends the program's own calls here (__wrap_*) and
// keeps the real functions under __real_*.
#include "tests/common/failing_malloc.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

static std::atomic<int64_t> g_fail_malloc{-1};
static std::atomic<int64_t> g_malloc_count{0};

void Test_FailMalloc(int64_t nth) { g_fail_malloc.store(nth, std::memory_order_relaxed); }
int64_t Test_MallocCount() { return g_malloc_count.load(std::memory_order_relaxed); }

static bool FailThisOne() {
    g_malloc_count.fetch_add(1, std::memory_order_relaxed);
    int64_t left = g_fail_malloc.load(std::memory_order_relaxed);
    while (left >= 0 && !g_fail_malloc.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

extern "C" {
void* __wrap_malloc(size_t size) { return FailThisOne() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(size_t count, size_t size) { return FailThisOne() ? nullptr : __real_calloc(count, size); }
void* __wrap_realloc(void* block, size_t size) { return FailThisOne() ? nullptr : __real_realloc(block, size); }
}
