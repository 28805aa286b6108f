#pragma once
// Job system: index-range work on a pool of worker threads, plus the per-frame
// scratch arena. Every parallel loop is completed within its frame.

#include <cstddef>
#include <cstdint>
#include "core/jobs/job_settings.h"

struct App;

// Generation in the high 32 bits, slot in the low 32 bits. Any value below 2^32
// means "no job" and counts as done; a finished job's handle simply stops
// matching its slot's generation.
using JobHandle = uint64_t;

// Called as fn(user, first, end, worker): processes exactly the indices
// first..end-1. worker is 0 on the submitting/waiting thread (and on any thread
// that is not a job worker) and 1..N on worker N.
using JobFunc = void (*)(void* user, int32_t first, int32_t end, int32_t worker);

// Starts the system (ending an existing one first). Null settings: cores - 1
// workers, 1024 jobs, 4 MiB of frame memory. 1 when the system exists.
int Job_Init(App* app, const KST_JobSettings* settings);
// Completes every job, joins the workers and frees the system.
void Job_Shutdown(App* app);

// A job of one item: fn(user, 0, 1, worker). A null fn returns the dependency.
JobHandle Job_Schedule(App* app, JobFunc fn, void* user, JobHandle dependency);
// Cuts 0..count-1 into pieces of `grain` items (0 or less: automatic) and queues
// them. A null fn or count <= 0 returns the dependency unchanged. Without a job
// system fn(user, 0, count, 0) runs at once and 0 is returned.
// A job of grain 1 with at most Job_ThreadCount() items runs every item at the
// same time on distinct threads once its waiter calls Job_Complete, so its items
// may wait for each other (barriers).
JobHandle Job_ParallelFor(App* app, JobFunc fn, void* user, int32_t count, int32_t grain,
                          JobHandle dependency);
// A job that is done when both a and b are done.
JobHandle Job_Combine(App* app, JobHandle a, JobHandle b);

// Returns when the job has finished, running queued pieces meanwhile.
void Job_Complete(App* app, JobHandle handle);
// Returns when every job has finished.
void Job_CompleteAll(App* app);
// 1 when finished (or no job system, or a handle below 2^32); never blocks.
int Job_IsDone(App* app, JobHandle handle);
// Completes every job and resets the frame arena.
void Job_EndFrame(App* app);

// Zero-filled scratch memory (16-byte granules) valid until the next
// Job_EndFrame, or null when the arena is full. Safe from any thread.
void* Job_FrameAlloc(App* app, size_t bytes);

int32_t Job_WorkerCount(App* app);  // worker threads (0 without a system)
int32_t Job_ThreadCount(App* app);  // workers + 1 (1 without a system)
int32_t Job_CurrentWorker(void);    // 1..N on worker N, 0 elsewhere

// Busy-time counting for the profiler: index 0 for non-worker threads, 1..64
// for the workers, in performance-counter ticks.
void Job_SetTiming(App* app, int on);
int32_t Job_TakeBusyTicks(App* app, uint64_t* out, int32_t max);
