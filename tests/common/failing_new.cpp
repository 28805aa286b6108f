// A replacement for the global operator new and delete over malloc and free,
// with a countdown that makes one allocation throw.
#include "tests/common/failing_new.h"
#include "tests/common/failure_countdown.h"

#include <cstdlib>
#include <new>

// In a program that also wraps malloc (failing_malloc.h), the real one: an
// operator new is counted and failed as such, not as a malloc as well.
extern "C" void* __real_malloc(std::size_t size) __attribute__((weak));
static void* RealMalloc(std::size_t size) { return __real_malloc ? __real_malloc(size) : std::malloc(size); }

static Test_FailureCountdown g_new_countdown;

void Test_FailNew(int64_t nth) { g_new_countdown.Fail(nth); }
int64_t Test_NewCount() { return g_new_countdown.Calls(); }

static bool FailThisOne() { return g_new_countdown.Take(); }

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
