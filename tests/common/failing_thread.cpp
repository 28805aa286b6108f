// pthread_create with a countdown that makes one start fail. Defined in the
// program, it comes first in the dynamic lookup, so the calls of shared
// libraries reach it too; the next definition (the sanitizer's, or the C
// library's) does the real work.
#include "tests/common/failing_thread.h"
#include "tests/common/failure_countdown.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>

static Test_FailureCountdown g_thread_countdown;

void Test_FailThread(int64_t nth) { g_thread_countdown.Fail(nth); }
int64_t Test_ThreadCount() { return g_thread_countdown.Calls(); }

static bool FailThisOne() { return g_thread_countdown.Take(); }

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*start)(void*), void* __restrict argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (FailThisOne()) return EAGAIN;
    return real ? real(thread, attributes, start, argument) : ENOSYS;
}
