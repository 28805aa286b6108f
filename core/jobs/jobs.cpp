#include "core/jobs/jobs.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

enum : int32_t { MAX_WORKERS = 64, DEFAULT_CAPACITY = 1024, SPIN_COUNT = 2000, YIELD_COUNT = 100 };
const uint64_t kDefaultFrameMemory = 4u * 1024u * 1024u;
const uint64_t kMaxFrameMemory = (1ull << 31) - 1;

enum JobState : int32_t { JOB_FREE = 0, JOB_WAITING = 1, JOB_QUEUED = 2, JOB_HANDED_OUT = 3 };

// One slot of the job table; a line of its own so that the hot piece counter
// of one job does not share a cache line with its neighbours.
struct alignas(64) JobRecord {
    JobFunc fn;
    void* user;
    int32_t count;
    int32_t grain;
    JobHandle dependency[2];
    int32_t dependency_count;
    uint32_t generation;  // never 0
    int32_t state;
    int32_t runners;      // threads currently inside its pieces
    int32_t piece_count;
    std::atomic<int64_t> next_piece;  // may run past piece_count: 64-bit
    std::atomic<int32_t> items_done;
};

}  // namespace

struct JobSystem;

struct JobWorker {
    JobSystem* system;
    int32_t number;  // 1-based
    pthread_t thread;
};

struct JobSystem {
    std::mutex mutex;
    std::condition_variable work_cv;  // idle workers
    std::condition_variable done_cv;  // threads waiting for a job, all jobs or a free slot
    int32_t quit;
    JobWorker workers[MAX_WORKERS];
    int32_t worker_count;
    JobRecord* jobs;
    int32_t capacity;
    int32_t* free_list;
    int32_t free_count;
    int32_t* ready;
    int32_t ready_head;
    int32_t ready_count;
    std::atomic<int32_t> ready_count_shared;  // read by spinning workers without the lock
    std::atomic<uint64_t> retired;            // retirements so far, for spinning waiters
    int32_t* waiting;
    int32_t waiting_count;
    int32_t idle_workers;  // sleeping on work_cv
    int32_t done_waiters;  // sleeping on done_cv
    uint8_t* arena;
    uint64_t arena_size;
    std::atomic<uint64_t> arena_offset;
    std::atomic<int32_t> arena_full_reported;
    std::atomic<int32_t> timing;
    std::atomic<uint32_t> busy[MAX_WORKERS + 1];
};

static thread_local int32_t t_worker_number = 0;

// Busy time is counted in nanoseconds of the monotonic clock.
static uint64_t BusyClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
}

static inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

static inline JobHandle MakeHandle(uint32_t generation, int32_t slot) {
    return ((JobHandle)generation << 32) | (uint32_t)slot;
}

// A handle is pending while its slot still holds the handle's generation.
static bool IsPending(const JobSystem* sys, JobHandle handle) {
    uint32_t generation = (uint32_t)(handle >> 32);
    uint32_t slot = (uint32_t)handle;
    if (generation == 0 || slot >= (uint32_t)sys->capacity) return false;
    return sys->jobs[slot].generation == generation;
}

static void PublishReadyCount(JobSystem* sys) {
    sys->ready_count_shared.store(sys->ready_count, std::memory_order_release);
}

// Frees the slot; dependants are released by the caller's ScanWaiting.
static void ReleaseSlot(JobSystem* sys, int32_t slot) {
    JobRecord* job = &sys->jobs[slot];
    job->generation++;
    if (job->generation == 0) job->generation = 1;
    job->state = JOB_FREE;
    job->fn = nullptr;
    job->user = nullptr;
    sys->free_list[sys->free_count++] = slot;
    sys->retired.fetch_add(1, std::memory_order_release);
}

// Lock held.
static void Activate(JobSystem* sys, int32_t slot) {
    JobRecord* job = &sys->jobs[slot];
    if (job->count <= 0) {  // a combining job: nothing to run
        ReleaseSlot(sys, slot);
        return;
    }
    job->state = JOB_QUEUED;
    sys->ready[(sys->ready_head + sys->ready_count) % sys->capacity] = slot;
    sys->ready_count++;
    PublishReadyCount(sys);
    if (sys->idle_workers > 0) {
        if (job->grain < job->count)
            sys->work_cv.notify_all();
        else
            sys->work_cv.notify_one();
    }
    // Threads blocked in a wait take part too: a job whose items must all run
    // at once (barriers) needs every thread, the waiting ones included.
    if (sys->done_waiters > 0) sys->done_cv.notify_all();
}

// Lock held. Activates every waiting job whose dependencies have retired.
static void ScanWaiting(JobSystem* sys) {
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
        Activate(sys, slot);
        i = 0;  // an activation may have released others
    }
}

// Lock held on entry and on return; the ready ring is not empty.
static void RunQueued(JobSystem* sys, std::unique_lock<std::mutex>& lock, int32_t worker) {
    int32_t slot = sys->ready[sys->ready_head];
    JobRecord* job = &sys->jobs[slot];
    job->runners++;
    JobFunc fn = job->fn;
    void* user = job->user;
    int32_t count = job->count;
    int32_t grain = job->grain;
    lock.unlock();

    bool timing = sys->timing.load(std::memory_order_relaxed) != 0 && worker >= 0 &&
                  worker <= MAX_WORKERS;
    uint64_t start = timing ? BusyClock() : 0;
    int32_t done = 0;
    const int64_t pieces = job->piece_count;
    const int64_t split = 4 * (int64_t)(sys->worker_count + 1);
    for (;;) {
        // Claim several pieces at once while many remain (fewer trips to the
        // shared counter), down to single pieces at the end. A job with at
        // most one piece per thread is always claimed piece by piece, so its
        // items run on distinct threads.
        int64_t seen = job->next_piece.load(std::memory_order_relaxed);
        if (seen >= pieces) break;
        int64_t take = (pieces - seen) / split;
        if (take < 1) take = 1;
        int64_t piece = job->next_piece.fetch_add(take, std::memory_order_relaxed);
        if (piece >= pieces) break;
        int64_t last = piece + take < pieces ? piece + take : pieces;
        for (; piece < last; piece++) {
            int64_t first = piece * grain;
            int64_t end = first + grain < count ? first + grain : count;
            fn(user, (int32_t)first, (int32_t)end, worker);
            done += (int32_t)(end - first);
        }
    }
    if (timing) sys->busy[worker].fetch_add((uint32_t)(BusyClock() - start));
    if (done > 0) job->items_done.fetch_add(done, std::memory_order_acq_rel);

    lock.lock();
    job->runners--;
    if (job->state == JOB_QUEUED && sys->ready_count > 0 && sys->ready[sys->ready_head] == slot) {
        sys->ready_head = (sys->ready_head + 1) % sys->capacity;
        sys->ready_count--;
        PublishReadyCount(sys);
        job->state = JOB_HANDED_OUT;
    }
    if (job->runners > 0 || job->items_done.load(std::memory_order_acquire) < count) return;
    ReleaseSlot(sys, slot);
    ScanWaiting(sys);
    sys->done_cv.notify_all();
}

// Lock held: run queued work if any, else sleep until something retires or arrives.
static void HelpOrWait(JobSystem* sys, std::unique_lock<std::mutex>& lock, int32_t worker) {
    if (sys->ready_count > 0) {
        RunQueued(sys, lock, worker);
        return;
    }
    // The awaited pieces are usually about to finish: spin a little before
    // paying for a sleep and a wake-up.
    uint64_t retired = sys->retired.load(std::memory_order_acquire);
    lock.unlock();
    for (int i = 0; i < SPIN_COUNT; i++) {
        if (sys->retired.load(std::memory_order_acquire) != retired ||
            sys->ready_count_shared.load(std::memory_order_acquire) != 0)
            break;
        CpuPause();
    }
    lock.lock();
    if (sys->ready_count > 0 || sys->retired.load(std::memory_order_relaxed) != retired) return;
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

    std::unique_lock<std::mutex> lock(sys->mutex);
    for (;;) {
        if (sys->quit) break;
        if (sys->ready_count > 0) {
            RunQueued(sys, lock, self->number);
            continue;
        }
        // Short successive loops should not pay a thread wake-up: spin a
        // little, then offer the core to others a few times before sleeping.
        lock.unlock();
        for (int i = 0; i < SPIN_COUNT + YIELD_COUNT; i++) {
            if (sys->ready_count_shared.load(std::memory_order_acquire) != 0) break;
            if (i < SPIN_COUNT)
                CpuPause();
            else
                sched_yield();
        }
        lock.lock();
        if (sys->ready_count > 0) continue;
        if (sys->quit) break;
        sys->idle_workers++;
        sys->work_cv.wait(lock);
        sys->idle_workers--;
    }
    return nullptr;
}

static void FreeSystem(JobSystem* sys) {
    delete[] sys->jobs;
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
    while (sys->free_count == 0) HelpOrWait(sys, lock, t_worker_number);
    int32_t slot = sys->free_list[--sys->free_count];
    JobRecord* job = &sys->jobs[slot];
    job->fn = fn;
    job->user = user;
    job->count = count;
    job->grain = grain;
    job->dependency[0] = dep_a;
    job->dependency[1] = dep_b;
    job->dependency_count = dependency_count;
    job->runners = 0;
    job->piece_count = count > 0 ? (int32_t)(((int64_t)count + grain - 1) / grain) : 0;
    job->next_piece.store(0, std::memory_order_relaxed);
    job->items_done.store(0, std::memory_order_relaxed);
    JobHandle handle = MakeHandle(job->generation, slot);
    bool pending = IsPending(sys, dep_a) || (dependency_count > 1 && IsPending(sys, dep_b));
    if (pending) {
        job->state = JOB_WAITING;
        sys->waiting[sys->waiting_count++] = slot;
    } else {
        Activate(sys, slot);
        if (job->state == JOB_FREE) sys->done_cv.notify_all();
    }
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
    sys->jobs = new (std::nothrow) JobRecord[capacity];
    sys->free_list = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->ready = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->waiting = (int32_t*)malloc(sizeof(int32_t) * (size_t)capacity);
    sys->arena_size = frame_memory;
    sys->arena = (uint8_t*)aligned_alloc(64, (frame_memory + 63) & ~(uint64_t)63);
    if (!sys->jobs || !sys->free_list || !sys->ready || !sys->waiting || !sys->arena) {
        fprintf(stderr, "[KST_Job] Baslatma basarisiz: %s\n", strerror(ENOMEM));
        FreeSystem(sys);
        return 0;
    }
    for (int32_t i = 0; i < capacity; i++) {
        JobRecord* job = &sys->jobs[i];
        job->fn = nullptr;
        job->user = nullptr;
        job->generation = 1;
        job->state = JOB_FREE;
        job->runners = 0;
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
    {
        std::lock_guard<std::mutex> lock(sys->mutex);
        sys->quit = 1;
        sys->work_cv.notify_all();
    }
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
    std::unique_lock<std::mutex> lock(sys->mutex);
    while (IsPending(sys, handle)) HelpOrWait(sys, lock, t_worker_number);
}

void Job_CompleteAll(App* app) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys) return;
    std::unique_lock<std::mutex> lock(sys->mutex);
    while (sys->free_count < sys->capacity) HelpOrWait(sys, lock, t_worker_number);
}

int Job_IsDone(App* app, JobHandle handle) {
    JobSystem* sys = app ? app->jobs : nullptr;
    if (!sys || handle < (1ull << 32)) return 1;
    std::lock_guard<std::mutex> lock(sys->mutex);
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
