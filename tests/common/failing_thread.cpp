// pthread_create with a countdown that makes one start fail. Defined in the
// program, it comes first in the dynamic lookup, so the calls of shared
// libraries reach it too; the next definition (the sanitizer's, or the C
// library's) does the real work.
#include "tests/common/failing_thread.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

static std::atomic<int64_t> g_fail_thread{-1};
static std::atomic<int64_t> g_thread_count{0};

void Test_FailThread(int64_t nth) { g_fail_thread.store(nth, std::memory_order_relaxed); }
int64_t Test_ThreadCount() { return g_thread_count.load(std::memory_order_relaxed); }

static bool FailThisOne() {
    g_thread_count.fetch_add(1, std::memory_order_relaxed);
    int64_t left = g_fail_thread.load(std::memory_order_relaxed);
    while (left >= 0 && !g_fail_thread.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*start)(void*), void* __restrict argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (FailThisOne()) return EAGAIN;
    return real ? real(thread, attributes, start, argument) : ENOSYS;
}
