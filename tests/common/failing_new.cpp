// A replacement for the global operator new and delete over malloc and free,
// with a countdown that makes one allocation throw.
#include "tests/common/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

// In a program that also wraps malloc (failing_malloc.h), the real one: an
// operator new is counted and failed as such, not as a malloc as well.
extern "C" void* __real_malloc(std::size_t size) __attribute__((weak));
static void* RealMalloc(std::size_t size) { return __real_malloc ? __real_malloc(size) : std::malloc(size); }

static std::atomic<int64_t> g_fail_new{-1};
static std::atomic<int64_t> g_new_count{0};

void Test_FailNew(int64_t nth) { g_fail_new.store(nth, std::memory_order_relaxed); }
int64_t Test_NewCount() { return g_new_count.load(std::memory_order_relaxed); }

static bool FailThisOne() {
    g_new_count.fetch_add(1, std::memory_order_relaxed);
    int64_t left = g_fail_new.load(std::memory_order_relaxed);
    while (left >= 0 && !g_fail_new.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

void* operator new(std::size_t size) {
    if (FailThisOne()) throw std::bad_alloc();
    void* p = RealMalloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (FailThisOne()) return nullptr;
    return RealMalloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
