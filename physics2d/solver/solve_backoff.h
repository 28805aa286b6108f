#pragma once
// When a world's rigid solve leaves the job workers out. On a busy machine a
// solver thread that loses its core while it holds a block holds its stage,
// and with it the step, up for a scheduler slice, so a parallel solve can be
// slower than the calling thread alone. A parallel solve held up so (one of
// its threads preempted, by the kernel's count of involuntary switches, and
// a stage's wait outlasting the barrier's spin; RSolveHeldUp: no clock and
// no timing noise decide) sends the world's next steps to the calling
// thread to solve alone for a window of 4 steps, doubling while the parallel
// solve after each window is held up again, up to 256; a parallel solve that
// is not held up ends the back-off. Only the solve backs off: the step's
// other phases are single fork-joins whose pieces any thread takes, and they
// keep winning on a busy machine. On a quiet machine nothing preempts the
// solver threads and every solve stays parallel. The results are the same
// bits either way. Only steps whose solve wants several threads count.

#include <cstdint>

struct SolveBackoff2D {
    int32_t serial_left;  // steps still to solve on the calling thread alone
    int32_t window;       // the last window's length; 0 after a parallel step that was not held up
};

// Whether the world's current step solves on the calling thread alone.
inline int SolveBackoff_Alone(const SolveBackoff2D* backoff) { return backoff->serial_left > 0; }
// After a step whose solve wanted several threads: held_up, its parallel
// solve was held up (not looked at for a solve that ran alone). 1 when the
// next such step solves alone.
int SolveBackoff_Next(SolveBackoff2D* backoff, int held_up);
