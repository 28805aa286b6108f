// The wrapped malloc, calloc and realloc, with a countdown that makes one
// call fail. The linker sends the program's own calls here (__wrap_*) and
// keeps the real functions under __real_*.
#include "tests/common/failing_malloc.h"
#include "tests/common/failure_countdown.h"

#include <cstddef>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
}

static Test_FailureCountdown g_malloc_countdown;

void Test_FailMalloc(int64_t nth) { g_malloc_countdown.Fail(nth); }
int64_t Test_MallocCount() { return g_malloc_countdown.Calls(); }

static bool FailThisOne() { return g_malloc_countdown.Take(); }

extern "C" {
void* __wrap_malloc(size_t size) { return FailThisOne() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(size_t count, size_t size) { return FailThisOne() ? nullptr : __real_calloc(count, size); }
void* __wrap_realloc(void* block, size_t size) { return FailThisOne() ? nullptr : __real_realloc(block, size); }
}
