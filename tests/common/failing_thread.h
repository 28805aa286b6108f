#pragma once
// Tests of threads that cannot be made: linking kst_test_failing_thread puts
// a pthread_create in front of the C library's for the whole process, so
// every start goes through it (std::thread, SDL's threads, the engine's own)
// and one of them can be told to fail as a limit on threads would (EAGAIN).
#include <cstdint>

// The nth thread start from now (0: the next) fails, once; -1 turns it off.
void Test_FailThread(int64_t nth);
// Thread starts so far: the difference over a step is how many the step made.
int64_t Test_ThreadCount();
