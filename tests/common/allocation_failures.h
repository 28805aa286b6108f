#pragma once
// Both ways a test makes one allocation fail (a throwing operator new, a
// null malloc, calloc or realloc), for sweeps that fail each allocation of
// a call in turn with each. A suite that includes this links
// kst_test_failing_new and kst_test_failing_malloc.
#include <cstdint>

#include "tests/common/failing_malloc.h"
#include "tests/common/failing_new.h"

struct Test_AllocationFailure {
    const char* name;
    void (*fail)(int64_t nth);
    int64_t (*count)();
};

inline const Test_AllocationFailure kTest_AllocationFailures[] = {
    {"operator new", Test_FailNew, Test_NewCount},
    {"malloc", Test_FailMalloc, Test_MallocCount},
};
