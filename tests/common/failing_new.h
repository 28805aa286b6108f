#pragma once
// Out-of-memory tests for code built on standard containers: linking this
// helper replaces the program's global operator new with one that can be told
// to throw std::bad_alloc, as a real allocation failure would.
#include <cstdint>

// The nth allocation through operator new from now (0: the next) throws, once;
// -1 turns it off.
void Test_FailNew(int64_t nth);
// Calls of operator new so far: taken before and after a step, the difference
// is how many allocations the step makes, so a later step can fail the one after them.
int64_t Test_NewCount();
