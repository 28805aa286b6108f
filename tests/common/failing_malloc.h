#pragma once
// Out-of-memory tests for code that allocates with malloc, calloc and realloc:
// linking kst_test_failing_malloc wraps the program's own calls of the three
// (-Wl,--wrap), so one of them can be told to return null as a real
// allocation failure would. The C library, the C++ runtime and the
// sanitizers' runtimes keep the real ones; so does the failing operator new.
#include <cstdint>

// The nth call of malloc, calloc or realloc from now (0: the next) returns
// null, once; -1 turns it off. A failing realloc leaves its block as it was.
void Test_FailMalloc(int64_t nth);
// Calls of the three so far: the difference over a step is how many the step made.
int64_t Test_MallocCount();
