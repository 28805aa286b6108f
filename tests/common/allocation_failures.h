#pragma once
// Both ways an allocation fails, for tests that fail each allocation of a call
// in turn: a throwing operator new (failing_new.h) and a null from malloc,
// calloc or realloc (failing_malloc.h). A suite using it links both helpers.
//
//   for (const AllocationFailure& kind : kAllocationFailures)
//       for (int64_t n = 0;; n++) {
//           const int64_t before = kind.count();
//           kind.fail(n);
//           ... the call ...
//           kind.fail(-1);
//           ... the state after ...
//           if (kind.count() - before <= n) break;  // the call made fewer: it ran whole
//       }
#include <cstdint>

#include "tests/common/failing_malloc.h"
#include "tests/common/failing_new.h"

struct AllocationFailure {
    const char* name;
    void (*fail)(int64_t nth);
    int64_t (*count)();
};

inline const AllocationFailure kAllocationFailures[] = {{"new", Test_FailNew, Test_NewCount},
                                                        {"malloc", Test_FailMalloc, Test_MallocCount}};
