#include "core/jobs/jobs.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "core/app.h"
#include "core/crash/crash.h"

namespace {

enum : int32_t { MAX_WORKERS = 64, DEFAULT_CAPACITY = 1024 };
const uint64_t kDefaultFrameMemory = 4u * 1024u * 1024u;
const uint64_t kMaxFrameMemory = (1ull << 31) - 1;

// A thread out of work spins before it sleeps, so that the back-to-back loops
// of one frame find the workers awake: first with the pause instruction for a
// short time, then yielding its core to other threads until it has burnt a
// small budget of its own. A yield that comes back at once burnt its time; one
// that took longer gave the core to another thread and costs nothing. An idle
// engine thus spends tens of microseconds per worker after each job, while on
// a busy machine the yields keep the workers responsive without taking cores
// from others.
const uint64_t kPauseNanoseconds = 2000;
const uint64_t kYieldBurnNanoseconds = 30000;
const uint64_t kYieldGaveAwayNanoseconds = 5000;
const uint64_t kYieldMaxNanoseconds = 1000000;
// A thread waiting for a job it needs spins with the pause instruction only,
// then sleeps until the job retires: a yield would hand its core to whatever
// else runs on a busy machine for a whole time slice, long after the workers
// have finished, and the waiter is the one that carries the frame on.
const uint64_t kWaitPauseNanoseconds = 30000;
// How long a spinning worker waits, once it sees new work, before it joins.
const uint64_t kJoinDelayNanoseconds = 1000;
// Pieces are claimed in runs of about this many timestamp ticks of work: cheap
// pieces do not pay a shared-memory operation each, and a thread that is
// preempted holds back little that others could have run.
const uint64_t kClaimTicks = 4096;

enum JobState : int32_t { JOB_FREE = 0, JOB_WAITING = 1, JOB_QUEUED = 2, JOB_HANDED_OUT = 3 };

// One slot of the job table.
struct alignas(64) JobRecord {
    JobFunc fn;
    void* user;
    int32_t count;
    int32_t grain;
    JobHandle dependency[2];
    int32_t dependency_count;
    int32_t state;
    int32_t piece_count;
    // Read by spinning waiters; changes only when the job retires, under the lock.
    alignas(64) std::atomic<uint32_t> generation;  // never 0
    // Pieces run and counted. The job retires when the last is counted, so a
    // thread that holds pieces it has not counted yet keeps the record as it is.
    std::atomic<int32_t> pieces_done;
};

// Unclaimed pieces first..end-1 of a job in one thread's lane, packed into one
// word: its owner claims from the front, other threads steal from the back,
// each with one compare-and-swap. Ranges only shrink, so a piece is always
// either in a lane or being run by the thread that claimed it. A line of its
// own, so owners do not collide.
struct alignas(64) PieceLane {
    std::atomic<uint64_t> range;
};

// A job of at most one piece per thread is claimed piece by piece, whatever a
// thread would take at once elsewhere, so that its pieces can run at the same
// time on distinct threads (items waiting for each other at barriers). The
// mark travels with the range: a claim may meet a new job in a reused slot.
const uint32_t kOnePieceAtATime = 1u << 31;  // pieces stay below 2^31

inline uint64_t PackRange(uint32_t first, uint32_t end) { return ((uint64_t)first << 32) | end; }
inline uint32_t RangeFirst(uint64_t range) { return (uint32_t)(range >> 32); }
inline uint32_t RangeEnd(uint64_t range) { return (uint32_t)range & ~kOnePieceAtATime; }
inline uint32_t RangeMark(uint64_t range) { return (uint32_t)range & kOnePieceAtATime; }
// Pieces to claim from `range`: up to `want`, one when it is so marked.
inline uint32_t ClaimSize(uint64_t range, uint32_t want) {
    uint32_t left = RangeEnd(range) - RangeFirst(range);
    if (RangeMark(range)) want = 1;
    return left < want ? left : want;
}

// Wake-ups decided under the lock and sent after it is released, so a woken
// thread does not run into the lock its waker still holds.
struct Wakes {
    bool worker = false;
    bool waiters = false;
};

}  // namespace

struct JobSystem;

struct alignas(64) JobWorker {
    JobSystem* system;
    int32_t number;  // 1-based
    pthread_t thread;
    // 1 while the worker sleeps (the futex word it sleeps on); the thread that
    // wakes it sets it back to 0, so a woken worker that has not run yet is not
    // counted idle and woken again.
    std::atomic<uint32_t> asleep;
};

struct JobSystem {
    std::mutex mutex;
    std::condition_variable done_cv;  // threads waiting for a job, all jobs or a free slot
    std::atomic<int32_t> quit;
    JobWorker workers[MAX_WORKERS];
    int32_t worker_count;
    int32_t lane_count;  // piece lanes per job: one per thread that may run pieces
    JobRecord* jobs;
    PieceLane* lanes;  // lane_count per job slot
    int32_t capacity;
    int32_t* free_list;
    int32_t free_count;
    int32_t* ready;
    int32_t ready_head;
    int32_t ready_count;
    int32_t* waiting;
    int32_t waiting_count;
    int32_t done_waiters;  // sleeping on done_cv
    // Read by threads looking for work without the lock; each group on a line
    // of its own, so that writing one does not disturb those polling another.
    alignas(64) std::atomic<JobHandle> head;  // the job at the ring's head, 0 when empty
    std::atomic<uint64_t> published;          // heads shown so far, for spinning threads
    std::atomic<int32_t> ready_count_shared;  // copy of ready_count
    alignas(64) std::atomic<uint64_t> retired;       // jobs retired so far, for waiters
    alignas(64) std::atomic<JobHandle> unqueued;     // the last head a thread took off the ring
    alignas(64) std::atomic<int32_t> idle_workers;   // workers whose asleep flag is set
    alignas(64) uint8_t* arena;
    uint64_t arena_size;
    std::atomic<uint64_t> arena_offset;
    std::atomic<int32_t> arena_full_reported;
    std::atomic<int32_t> timing;
    std::atomic<uint32_t> busy[MAX_WORKERS + 1];
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit integer");

static thread_local int32_t t_worker_number = 0;

static uint64_t NowNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

// Busy time is counted in nanoseconds of the monotonic clock.
static uint64_t BusyClock() { return NowNanoseconds(); }

// A cheap tick count for sizing claims; only differences on one thread matter.
static inline uint64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return NowNanoseconds();
#endif
}

static inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Spins with the pause instruction until ready() holds (1) or `nanoseconds`
// have passed (ready()'s last answer).
template <typename Ready>
static bool PauseUntil(Ready ready, uint64_t nanoseconds, uint64_t* now) {
    const uint64_t start = NowNanoseconds();
    do {
        for (int i = 0; i < 16; i++) {
            if (ready()) return true;
            CpuPause();
        }
        *now = NowNanoseconds();
    } while (*now - start < nanoseconds);
    return ready();
}

// A worker's spin: until ready() holds (1) or the spin budget is spent (ready()'s last answer).
template <typename Ready>
static bool SpinUntil(Ready ready) {
    uint64_t now = 0;
    if (PauseUntil(ready, kPauseNanoseconds, &now)) return true;
    const uint64_t yields_start = now;
    uint64_t burnt = 0;
    do {
        if (ready()) return true;
        sched_yield();
        uint64_t after = NowNanoseconds();
        if (after - now < kYieldGaveAwayNanoseconds) burnt += after - now;
        now = after;
    } while (burnt < kYieldBurnNanoseconds && now - yields_start < kYieldMaxNanoseconds);
    return ready();
}

static long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

// Wakes up to `count` sleeping workers. Pairs with the sleep in WorkerMain:
// the caller has published work (or quit) before, and a worker raises its
// flag and counts itself idle before it looks for work, so one of the two
// sees the other.
static void WakeWorkers(JobSystem* sys, int count) {
    for (int woken = 0; woken < count;) {
        if (sys->idle_workers.load(std::memory_order_seq_cst) <= 0) return;
        int32_t i = 0;
        for (; i < sys->worker_count; i++) {
            JobWorker* worker = &sys->workers[i];
            uint32_t expected = 1;
            if (worker->asleep.load(std::memory_order_relaxed) == 1 &&
                worker->asleep.compare_exchange_strong(expected, 0, std::memory_order_seq_cst)) {
                sys->idle_workers.fetch_sub(1, std::memory_order_seq_cst);
                Futex(&worker->asleep, FUTEX_WAKE_PRIVATE, 1);
                woken++;
                break;
            }
        }
        if (i == sys->worker_count) return;
    }
}

static void SendWakes(JobSystem* sys, const Wakes& wakes) {
    if (wakes.worker) WakeWorkers(sys, 1);
    if (wakes.waiters) sys->done_cv.notify_all();
}

static inline JobHandle MakeHandle(uint32_t generation, int32_t slot) {
    return ((JobHandle)generation << 32) | (uint32_t)slot;
}

static inline uint32_t Generation(const JobRecord* job, std::memory_order order) {
    return job->generation.load(order);
}

// A handle is pending while its slot still holds the handle's generation.
static bool IsPending(const JobSystem* sys, JobHandle handle) {
    uint32_t generation = (uint32_t)(handle >> 32);
    uint32_t slot = (uint32_t)handle;
    if (generation == 0 || slot >= (uint32_t)sys->capacity) return false;
    return Generation(&sys->jobs[slot], std::memory_order_acquire) == generation;
}

// Lock held. Shows the ring's head to threads looking for work.
static void PublishHead(JobSystem* sys, Wakes* wakes) {
    JobHandle head = 0;
    if (sys->ready_count > 0) {
        int32_t slot = sys->ready[sys->ready_head];
        head = MakeHandle(Generation(&sys->jobs[slot], std::memory_order_relaxed), slot);
    }
    sys->head.store(head, std::memory_order_seq_cst);
    if (head != 0) {
        sys->published.fetch_add(1, std::memory_order_seq_cst);
        // One worker is woken; every thread that joins wakes the next one while
        // pieces are left (RunJob), so the wake-up spreads.
        wakes->worker = true;
        // Threads blocked in a wait take part too: a job whose items must all run
        // at once (barriers) needs every thread, the waiting ones included.
        if (sys->done_waiters > 0) wakes->waiters = true;
    }
}

// Lock held. Every piece of the job at the ring's head has been claimed: the
// next job becomes the head.
static void PopHead(JobSystem* sys, int32_t slot, Wakes* wakes) {
    JobRecord* job = &sys->jobs[slot];
    if (job->state != JOB_QUEUED || sys->ready_count == 0 || sys->ready[sys->ready_head] != slot) return;
    sys->ready_head = (sys->ready_head + 1) % sys->capacity;
    sys->ready_count--;
    sys->ready_count_shared.store(sys->ready_count, std::memory_order_relaxed);
    job->state = JOB_HANDED_OUT;
    PublishHead(sys, wakes);
}

// Lock held. Takes a queued job out of the ring wherever it is: a thread that
// read an old head may have run a job of a reused slot before that job came
// to the head.
static void RemoveFromRing(JobSystem* sys, int32_t slot, Wakes* wakes) {
    if (sys->jobs[slot].state != JOB_QUEUED) return;
    int32_t i = 0;
    while (i < sys->ready_count && sys->ready[(sys->ready_head + i) % sys->capacity] != slot) i++;
    if (i == sys->ready_count) return;
    if (i == 0) {
        PopHead(sys, slot, wakes);
        return;
    }
    for (; i + 1 < sys->ready_count; i++)
        sys->ready[(sys->ready_head + i) % sys->capacity] = sys->ready[(sys->ready_head + i + 1) % sys->capacity];
    sys->ready_count--;
    sys->ready_count_shared.store(sys->ready_count, std::memory_order_relaxed);
}

// Lock held; every piece of the job is done, or it has none. Dependants are
// released by the caller's ScanWaiting.
static void Retire(JobSystem* sys, int32_t slot, Wakes* wakes) {
    JobRecord* job = &sys->jobs[slot];
    uint32_t next = job->generation.load(std::memory_order_relaxed) + 1;
    job->generation.store(next == 0 ? 1 : next, std::memory_order_release);
    RemoveFromRing(sys, slot, wakes);
    job->state = JOB_FREE;
    job->fn = nullptr;
    job->user = nullptr;
    sys->free_list[sys->free_count++] = slot;
    // After the generation: a waiter that sees the new count sees the job done.
    sys->retired.fetch_add(1, std::memory_order_release);
    if (sys->done_waiters > 0) wakes->waiters = true;
}

static bool HasPieces(PieceLane* lanes, int32_t lane_count) {
    for (int32_t i = 0; i < lane_count; i++) {
        uint64_t range = lanes[i].range.load(std::memory_order_seq_cst);
        if (RangeFirst(range) < RangeEnd(range)) return true;
    }
    return false;
}

// Lock held. Queues the job. A large job is dealt out in equal runs, one per
// lane, so that each thread mostly claims from a line of its own; a small one
// goes whole into the calling thread's lane, which costs one line to set up.
// The other lanes are empty: a job retires only when every piece is claimed.
static void Activate(JobSystem* sys, int32_t slot, Wakes* wakes) {
    JobRecord* job = &sys->jobs[slot];
    if (job->count <= 0) {  // a combining job: nothing to run
        Retire(sys, slot, wakes);
        return;
    }
    job->state = JOB_QUEUED;
    job->pieces_done.store(0, std::memory_order_relaxed);
    PieceLane* lanes = &sys->lanes[(size_t)slot * (size_t)sys->lane_count];
    const int64_t pieces = job->piece_count, n = sys->lane_count;
    // Release: a thread that claims a piece sees the record filled in.
    if (pieces >= 2 * n) {
        for (int64_t i = 0; i < n; i++)
            lanes[i].range.store(PackRange((uint32_t)(i * pieces / n), (uint32_t)((i + 1) * pieces / n)),
                                 std::memory_order_release);
    } else {
        const int32_t lane = t_worker_number < sys->lane_count ? t_worker_number : 0;
        uint32_t mark = pieces <= n ? kOnePieceAtATime : 0;
        lanes[lane].range.store(PackRange(0, (uint32_t)pieces | mark), std::memory_order_release);
    }
    sys->ready[(sys->ready_head + sys->ready_count) % sys->capacity] = slot;
    sys->ready_count++;
    // Sequentially consistent with the claims and Unqueue's look at the count:
    // either this sees the head fully claimed, or its last claimer sees the
    // job queued behind it and takes the head off.
    sys->ready_count_shared.store(sys->ready_count, std::memory_order_seq_cst);
    if (sys->ready_count == 1) {
        PublishHead(sys, wakes);
    } else {
        // A head whose pieces are all claimed stays in the ring while it is
        // alone there; with a job behind it, it makes way now.
        int32_t head = sys->ready[sys->ready_head];
        if (!HasPieces(&sys->lanes[(size_t)head * (size_t)sys->lane_count], sys->lane_count))
            PopHead(sys, head, wakes);
    }
}

// Lock held. Activates every waiting job whose dependencies have retired.
static void ScanWaiting(JobSystem* sys, Wakes* wakes) {
    int32_t i = 0;
    while (i < sys->waiting_count) {
        int32_t slot = sys->waiting[i];
        JobRecord* job = &sys->jobs[slot];
        bool pending = IsPending(sys, job->dependency[0]) ||
                       (job->dependency_count > 1 && IsPending(sys, job->dependency[1]));
        if (pending) {
            i++;
            continue;
        }
        sys->waiting[i] = sys->waiting[--sys->waiting_count];
        Activate(sys, slot, wakes);
        i = 0;  // an activation may have released others
    }
}

// Claims up to `want` pieces from the front of the thread's own lane.
// `marked` tells whether they came one at a time because of the lane's mark.
static bool ClaimOwn(PieceLane* lanes, int32_t own, uint32_t want, uint32_t* first, uint32_t* got, bool* marked) {
    std::atomic<uint64_t>& mine = lanes[own].range;
    uint64_t range = mine.load(std::memory_order_relaxed);
    while (RangeFirst(range) < RangeEnd(range)) {
        uint32_t take = ClaimSize(range, want);
        if (mine.compare_exchange_weak(range, PackRange(RangeFirst(range) + take, (uint32_t)range),
                                       std::memory_order_seq_cst, std::memory_order_relaxed)) {
            *first = RangeFirst(range);
            *got = take;
            *marked = RangeMark(range) != 0;
            return true;
        }
    }
    return false;
}

// The own lane is empty: claims up to `want` pieces, and at most half of
// what is left there, from the back of the fullest other lane. 0 when no lane
// has pieces left.
static bool Steal(PieceLane* lanes, int32_t lane_count, int32_t own, uint32_t want, uint32_t* first,
                  uint32_t* got, bool* marked) {
    for (;;) {
        int32_t victim = -1;
        uint64_t seen = 0;
        uint32_t most = 0;
        for (int32_t k = 1; k < lane_count; k++) {
            int32_t lane = own + k < lane_count ? own + k : own + k - lane_count;
            uint64_t r = lanes[lane].range.load(std::memory_order_relaxed);
            if (RangeEnd(r) > RangeFirst(r) && RangeEnd(r) - RangeFirst(r) > most) {
                most = RangeEnd(r) - RangeFirst(r);
                victim = lane;
                seen = r;
            }
        }
        if (victim < 0) return false;
        uint32_t take = ClaimSize(seen, want < (most + 1) / 2 ? want : (most + 1) / 2);
        uint32_t start = RangeEnd(seen) - take;
        if (!lanes[victim].range.compare_exchange_strong(seen, PackRange(RangeFirst(seen), start | RangeMark(seen)),
                                                         std::memory_order_seq_cst, std::memory_order_relaxed))
            continue;
        *first = start;
        *got = take;
        *marked = RangeMark(seen) != 0;
        return true;
    }
}

// Every piece of the head job `handle` has been claimed: the next queued job
// becomes the head. The first thread to see it does this; a stale handle
// changes nothing. A job alone in the ring stays there until it retires,
// which saves taking the lock; a thread that finds it fully claimed again
// later, with a job behind it, takes it off then.
static void Unqueue(JobSystem* sys, JobHandle handle, Wakes* wakes) {
    if (sys->ready_count_shared.load(std::memory_order_seq_cst) < 2 ||
        sys->head.load(std::memory_order_acquire) != handle ||
        sys->unqueued.load(std::memory_order_relaxed) == handle ||
        sys->unqueued.exchange(handle, std::memory_order_relaxed) == handle)
        return;
    std::lock_guard<std::mutex> lock(sys->mutex);
    if (IsPending(sys, handle)) PopHead(sys, (int32_t)(uint32_t)handle, wakes);
}

// Lock held. The job's last pieces have been counted.
static void Finish(JobSystem* sys, int32_t slot, Wakes* wakes) {
    Retire(sys, slot, wakes);
    ScanWaiting(sys, wakes);
}

// Runs pieces of the job in the slot of `handle` (read as the ring's head)
// until none is left to claim; 1 when it ran any. The handle may be stale by
// now: pieces claimed are always those of the job the slot holds at that
// moment, which cannot retire before they are counted, so the record is read
// after a claim made while holding no uncounted pieces. Pieces run are counted
// before the thread goes stealing, so a waiter never waits on a thread that
// is only looking for more.
static int RunJob(JobSystem* sys, JobHandle handle, int32_t worker) {
    const int32_t slot = (int32_t)(uint32_t)handle;
    JobRecord* job = &sys->jobs[slot];
    PieceLane* lanes = &sys->lanes[(size_t)slot * (size_t)sys->lane_count];
    const int32_t own = worker >= 0 && worker < sys->lane_count ? worker : 0;
    const bool timing = sys->timing.load(std::memory_order_relaxed) != 0 && worker >= 0 && worker <= MAX_WORKERS;
    const uint64_t start = timing ? BusyClock() : 0;
    Wakes wakes;
    JobFunc fn = nullptr;
    void* user = nullptr;
    int64_t count = 0, grain = 1;
    int32_t piece_count = 0, uncounted = 0;
    bool ran = false, finished = false;
    uint32_t want = 1, first = 0, got = 0;
    bool marked = false;
    // Claims are sized by the time their pieces took, read once per claim
    // (the end of one claim starts the next); pieces claimed one at a time
    // because of the lane's mark are not timed at all: reading the clock
    // costs tens of nanoseconds where it is virtualised.
    uint64_t last = 0;
    for (;;) {
        if (!ClaimOwn(lanes, own, want, &first, &got, &marked)) {
            if (uncounted > 0) {
                finished = job->pieces_done.fetch_add(uncounted, std::memory_order_acq_rel) + uncounted ==
                           piece_count;
                uncounted = 0;
                if (finished) break;
            }
            if (!Steal(lanes, sys->lane_count, own, want, &first, &got, &marked)) break;
        }
        if (uncounted == 0) {
            fn = job->fn;
            user = job->user;
            count = job->count;
            grain = job->grain;
            piece_count = job->piece_count;
            // Spread the wake-up: while pieces are left for one more thread, wake one.
            if (!ran && sys->idle_workers.load(std::memory_order_relaxed) > 0 &&
                HasPieces(lanes, sys->lane_count))
                WakeWorkers(sys, 1);
        }
        if (!marked && last == 0) last = Ticks();
        for (int64_t piece = first; piece < (int64_t)first + got; piece++) {
            int64_t begin = piece * grain;
            int64_t end = begin + grain < count ? begin + grain : count;
            fn(user, (int32_t)begin, (int32_t)end, worker);
        }
        uncounted += (int32_t)got;
        ran = true;
        if (marked) continue;
        // Claim more at once while pieces are cheap, fewer when they are not.
        const uint64_t now = Ticks();
        const uint64_t spent = now - last;
        last = now;
        if (spent < kClaimTicks / 2 && want < (1u << 20))
            want *= 2;
        else if (spent > kClaimTicks * 2 && want > 1)
            want /= 2;
    }
    if (timing && ran) sys->busy[worker].fetch_add((uint32_t)(BusyClock() - start));
    if (finished) {
        // The thread that counts the last pieces retires the job.
        std::lock_guard<std::mutex> lock(sys->mutex);
        Finish(sys, slot, &wakes);
    } else {
        Unqueue(sys, handle, &wakes);  // nothing left to claim here
    }
    SendWakes(sys, wakes);
    return ran;
}

// Runs pieces of the ring's head job if it has any left; else spins briefly,
// then sleeps until a job retires or a new head is shown. `seen` is the
// retirement count read before the caller last checked what it waits for.
// Returns so the caller checks again.
static void HelpOrWait(JobSystem* sys, int32_t worker, uint64_t seen) {
    const uint64_t published = sys->published.load(std::memory_order_acquire);
    JobHandle head = sys->head.load(std::memory_order_acquire);
    if (head != 0 && RunJob(sys, head, worker)) return;
    uint64_t now = 0;
    if (PauseUntil(
            [sys, seen, published] {
                return sys->retired.load(std::memory_order_acquire) != seen ||
                       sys->published.load(std::memory_order_acquire) != published;
            },
            kWaitPauseNanoseconds, &now))
        return;
    std::unique_lock<std::mutex> lock(sys->mutex);
    if (sys->retired.load(std::memory_order_relaxed) != seen ||
        sys->published.load(std::memory_order_relaxed) != published)
        return;
    sys->done_waiters++;
    sys->done_cv.wait(lock);
    sys->done_waiters--;
}

static void* WorkerMain(void* arg) {
    JobWorker* self = (JobWorker*)arg;
    JobSystem* sys = self->system;
    KST_Crash_PrepareThread();
    t_worker_number = self->number;
    char name[16];
    snprintf(name, sizeof name, "KST Worker %d", self->number);
    pthread_setname_np(pthread_self(), name);

    for (;;) {
        if (sys->quit.load(std::memory_order_acquire)) break;
        // Read before the head: a head shown after this counts as new work,
        // even when it is gone again before the next look.
        const uint64_t published = sys->published.load(std::memory_order_acquire);
        JobHandle head = sys->head.load(std::memory_order_acquire);
        if (head != 0 && RunJob(sys, head, self->number)) continue;
        // Nothing to claim. Short successive loops should not pay a thread
        // wake-up: spin a little before sleeping.
        if (SpinUntil([sys, published] {
                return sys->published.load(std::memory_order_acquire) != published ||
                       sys->quit.load(std::memory_order_acquire) != 0;
            })) {
            // A spinning worker lets the submitter start alone: a loop it can
            // finish in a moment is then never split between threads, which
            // would cost more in shared cache lines than its pieces take.
            const uint64_t seen = NowNanoseconds();
            while (NowNanoseconds() - seen < kJoinDelayNanoseconds) CpuPause();
            continue;
        }
        self->asleep.store(1, std::memory_order_seq_cst);
        sys->idle_workers.fetch_add(1, std::memory_order_seq_cst);
        if (sys->published.load(std::memory_order_seq_cst) != published ||
            sys->quit.load(std::memory_order_seq_cst)) {
            uint32_t expected = 1;
            if (self->asleep.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
                sys->idle_workers.fetch_sub(1, std::memory_order_seq_cst);
            continue;
        }
        while (self->asleep.load(std::memory_order_seq_cst) == 1) Futex(&self->asleep, FUTEX_WAIT_PRIVATE, 1);
    }
    return nullptr;
}

static void FreeSystem(JobSystem* sys) {
    delete[] sys->jobs;
    delete[] sys->lanes;
    free(sys->free_list);
    free(sys->ready);
    free(sys->waiting);
    free(sys->arena);
    delete sys;
}

static JobHandle Submit(JobSystem* sys, JobFunc fn, void* user, int32_t count, int32_t grain,
                        JobHandle dep_a, JobHandle dep_b, int32_t dependency_count) {
    std::unique_lock<std::mutex> lock(sys->mutex);
    // A full table blocks the submitter until a job retires; it works meanwhile.
    while (sys->free_count == 0) {
        uint64_t seen = sys->retired.load(std::memory_order_relaxed);
        lock.unlock();
        HelpOrWait(sys, t_worker_number, seen);
        lock.lock();
    }
    int32_t slot = sys->free_list[--sys->free_count];
    JobRecord* job = &sys->jobs[slot];
    job->fn = fn;
    job->user = user;
    job->count = count;
    job->grain = grain;
    job->dependency[0] = dep_a;
    job->dependency[1] = dep_b;
    job->dependency_count = dependency_count;
    job->piece_count = count > 0 ? (int32_t)(((int64_t)count + grain - 1) / grain) : 0;
    JobHandle handle = MakeHandle(Generation(job, std::memory_order_relaxed), slot);
    Wakes wakes;
    bool pending = IsPending(sys, dep_a) || (dependency_count > 1 && IsPending(sys, dep_b));
    if (pending) {
        job->state = JOB_WAITING;
        sys->waiting[sys->waiting_count++] = slot;
    } else {
        Activate(sys, slot, &wakes);
    }
    lock.unlock();
    SendWakes(sys, wakes);
    return handle;
}

int Job_Init(App* app, const KST_JobSettings* settings) {
    if (!app) return 0;
    if (app->jobs) Job_Shutdown(app);

    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    int32_t workers = cores > 1 ? (int32_t)(cores - 1) : 0;
    int32_t capacity = DEFAULT_CAPACITY;
    uint64_t frame_memory = kDefaultFrameMemory;
    if (settings) {
        if (settings->worker_count > 0) workers = settings->worker_count;
        if (settings->worker_count < 0) workers = 0;
        if (settings->job_capacity > 0) capacity = settings->job_capacity;
        if (settings->frame_memory > 0) frame_memory = settings->frame_memory;
    }
    if (workers > MAX_WORKERS) workers = MAX_WORKERS;
    if (frame_memory > kMaxFrameMemory) frame_memory = kMaxFrameMemory;

    JobSystem* sys = new (std::nothrow) JobSystem();
    if (!sys) {
        fprintf(stderr, "[KST_Job] Baslatma basarisiz: %s\n", strerror(ENOMEM));
        return 0;
    }
    sys->capacity = capacity;
    sys->lane_count = workers + 1;
    sys->jobs = new (std::nothrow) JobRecord[capacity];
    sys->lanes = new (std::nothrow) PieceLane[(size_t)capacity * (size_t)sys->lane_count];
    sys->free_list = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->ready = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->waiting = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->arena_size = frame_memory;
    sys->arena = (uint8_t*)aligned_alloc(64, (frame_memory + 63) & ~(uint64_t)63);
    if (!sys->jobs || !sys->lanes || !sys->free_list || !sys->ready || !sys->waiting || !sys->arena) {
        fprintf(stderr, "[KST_Job] Baslatma basarisiz: %s\n", strerror(ENOMEM));
        FreeSystem(sys);
        return 0;
    }
    for (int32_t i = 0; i < capacity; i++) {
        JobRecord* job = &sys->jobs[i];
        job->fn = nullptr;
        job->user = nullptr;
        job->state = JOB_FREE;
        job->generation.store(1, std::memory_order_relaxed);
        // Popped from the end: slot 0 first, then 1, 2...
        sys->free_list[i] = capacity - 1 - i;
    }
    sys->free_count = capacity;
    app->jobs = sys;

    for (int32_t i = 0; i < workers; i++) {
        JobWorker* worker = &sys->workers[i];
        worker->system = sys;
        worker->number = i + 1;
        int err = pthread_create(&worker->thread, nullptr, WorkerMain, worker);
        if (err != 0) {
            fprintf(stderr, "[KST_Job] Worker %d olusturulamadi: %s\n", i + 1, strerror(err));
            break;
        }
        sys->worker_count++;
    }
    return 1;
}

void Job_Shutdown(App* app) {
    if (!app || !app->jobs) return;
    JobSystem* sys = app->jobs;
    Job_CompleteAll(app);
    sys->quit.store(1, std::memory_order_seq_cst);
    WakeWorkers(sys, INT_MAX);
    for (int32_t i = 0; i < sys->worker_count; i++) pthread_join(sys->workers[i].thread, nullptr);
    FreeSystem(sys);
    app->jobs = nullptr;
}

JobHandle Job_ParallelFor(App* app, JobFunc fn, void* user, int32_t count, int32_t grain,
                          JobHandle dependency) {
    if (!fn || count <= 0) return dependency;
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) {
        fn(user, 0, count, 0);
        return 0;
    }
    if (grain <= 0) {
        int64_t parts = 4 * (int64_t)(sys->worker_count + 1);
        grain = (int32_t)((count + parts - 1) / parts);
        if (grain < 1) grain = 1;
    }
    return Submit(sys, fn, user, count, grain, dependency, 0, 1);
}

JobHandle Job_Schedule(App* app, JobFunc fn, void* user, JobHandle dependency) {
    return Job_ParallelFor(app, fn, user, 1, 1, dependency);
}

JobHandle Job_Combine(App* app, JobHandle a, JobHandle b) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return b;
    {
        std::lock_guard<std::mutex> lock(sys->mutex);
        if (!IsPending(sys, a)) return b;
        if (!IsPending(sys, b)) return a;
    }
    return Submit(sys, nullptr, nullptr, 0, 1, a, b, 2);
}

void Job_Complete(App* app, JobHandle handle) {
    if (handle < (1ull << 32)) return;
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return;
    const int32_t worker = t_worker_number;
    for (;;) {
        uint64_t seen = sys->retired.load(std::memory_order_acquire);
        if (!IsPending(sys, handle)) return;
        HelpOrWait(sys, worker, seen);
    }
}

void Job_CompleteAll(App* app) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return;
    const int32_t worker = t_worker_number;
    for (;;) {
        uint64_t seen = sys->retired.load(std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> lock(sys->mutex);
            if (sys->free_count == sys->capacity) return;
        }
        HelpOrWait(sys, worker, seen);
    }
}

int Job_IsDone(App* app, JobHandle handle) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys || handle < (1ull << 32)) return 1;
    return IsPending(sys, handle) ? 0 : 1;
}

void Job_EndFrame(App* app) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return;
    Job_CompleteAll(app);
    sys->arena_offset.store(0, std::memory_order_release);
}

void* Job_FrameAlloc(App* app, size_t bytes) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys || bytes == 0 || bytes > sys->arena_size) return nullptr;
    uint64_t size = ((uint64_t)bytes + 15) & ~(uint64_t)15;
    // A request that does not fit leaves the offset alone, so smaller later
    // requests of the same frame may still succeed.
    uint64_t offset = sys->arena_offset.load(std::memory_order_relaxed);
    do {
        if (offset > sys->arena_size || size > sys->arena_size - offset) {
            if (sys->arena_full_reported.exchange(1) == 0)
                fprintf(stderr,
                        "[KST_Job] Kare bellegi doldu (%zu bayt). KST_JobSettings.frame_memory "
                        "degerini artirin.\n",
                        (size_t)sys->arena_size);
            return nullptr;
        }
    } while (!sys->arena_offset.compare_exchange_weak(offset, offset + size,
                                                      std::memory_order_relaxed));
    uint8_t* block = sys->arena + offset;
    memset(block, 0, size);
    return block;
}

int32_t Job_WorkerCount(App* app) {
    return app && app->jobs ? app->jobs->worker_count : 0;
}

int32_t Job_ThreadCount(App* app) { return Job_WorkerCount(app) + 1; }

int32_t Job_CurrentWorker(void) { return t_worker_number; }

void Job_SetTiming(App* app, int on) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return;
    sys->timing.store(on ? 1 : 0);
    for (auto& counter : sys->busy) counter.store(0);
}

int32_t Job_TakeBusyTicks(App* app, uint64_t* out, int32_t max) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys || !out || max <= 0) return 0;
    int32_t n = sys->worker_count + 1;
    if (n > max) n = max;
    for (int32_t i = 0; i < n; i++) out[i] = sys->busy[i].exchange(0);
    return n;
}
