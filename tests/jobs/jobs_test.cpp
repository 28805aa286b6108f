/*
 * Tests the job system through one App each: Job_Init takes worker, slot-capacity and frame-memory
 * settings, Job_ParallelFor cuts a range into grains, and Job_Schedule runs a single item. Handles
 * are 64-bit. Values below 2^32 mean "no job", and a reused slot keeps the low 32 bits while the
 * full handle changes. Jobs may depend on or combine handles, and may submit and wait for further
 * jobs. Waiting threads run queued pieces themselves, which is why the caller reports worker 0. A
 * per-frame bump arena hands out zeroed 16-byte-aligned blocks until Job_EndFrame resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "tests/common/failing_thread.h"

namespace {

// One engine context with only a job system.
struct JobFixture {
    App app{};
    // Capacity 0 and frame_memory 0 mean the system's own defaults, as DefaultsAndBusyTicks shows
    // for a null settings pointer. Each test owns one system, and the destructor shuts it down
    // even when an assertion fails.
    explicit JobFixture(int32_t workers, int32_t capacity = 0, uint64_t frame_memory = 0) {
        KST_JobSettings settings{workers, capacity, frame_memory};
        EXPECT_EQ(Job_Init(&app, &settings), 1);
    }
    ~JobFixture() { Job_Shutdown(&app); }
};

int32_t MachineThreads() {
    // hardware_concurrency may return 0 when unknown, so at least 1 is assumed.
    unsigned n = std::thread::hardware_concurrency();
    return n ? (int32_t)n : 1;
}

// Setting value for "this many workers": 0 workers is a negative setting.
int32_t WorkerSetting(int32_t workers) { return workers == 0 ? -1 : workers; }

// Pieces run on several threads at once, so every append is taken under the mutex.
struct RangeLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::vector<int32_t> workers;
};

void LogRange(void* user, int32_t first, int32_t end, int32_t worker) {
    RangeLog* log = (RangeLog*)user;
    std::lock_guard<std::mutex> lock(log->mutex);
    log->ranges.push_back({first, end});
    log->workers.push_back(worker);
}

struct SquareJob {
    const int64_t* in;
    int64_t* out;
};

void Square(void* user, int32_t first, int32_t end, int32_t) {
    SquareJob* job = (SquareJob*)user;
    // Adds instead of assigning, so a piece run twice leaves a different value and is caught by
    // the comparison with the serial result.
    for (int32_t i = first; i < end; i++) job->out[i] += job->in[i] * job->in[i] + 1;
}

}  // namespace

TEST(Jobs, CutsRangeIntoGrainsEachRunOnce) {
    JobFixture f(3);
    RangeLog log;
    // 10 items with grain 3 give [0,3) [3,6) [6,9) [9,10). Pieces finish in any order, so they are
    // sorted before comparing.
    Job_Complete(&f.app, Job_ParallelFor(&f.app, LogRange, &log, 10, 3, 0));
    std::sort(log.ranges.begin(), log.ranges.end());
    std::vector<std::pair<int32_t, int32_t>> expected = {{0, 3}, {3, 6}, {6, 9}, {9, 10}};
    EXPECT_EQ(log.ranges, expected);
}

// 7 workers plus the caller make 8 threads, and 4 pieces each make 32. The expected grain of 4 is
// 100 / 32 = 3.125 rounded up, giving 25 pieces.
TEST(Jobs, AutomaticGrainUsesFourPiecesPerThread) {
    JobFixture f(7);
    ASSERT_EQ(Job_WorkerCount(&f.app), 7);
    RangeLog log;
    Job_Complete(&f.app, Job_ParallelFor(&f.app, LogRange, &log, 100, 0, 0));
    EXPECT_EQ(log.ranges.size(), 25u);
    for (auto& r : log.ranges) EXPECT_EQ(r.second - r.first, 4);
}

TEST(Jobs, ResultsEqualSerialForEveryWorkerCount) {
    const int32_t count = 20000;
    std::vector<int64_t> in(count), expected(count, 0);
    // Spreads the inputs over -500..499, so the results are not a simple function of the index.
    for (int32_t i = 0; i < count; i++) in[i] = (i * 7919) % 1000 - 500;
    SquareJob serial{in.data(), expected.data()};
    Square(&serial, 0, count, 0);

    // Covers every worker count from none up to one per hardware thread. Grain 0 is automatic, and
    // count and 2*count both give a single piece.
    for (int32_t workers = 0; workers <= MachineThreads(); workers++) {
        JobFixture f(WorkerSetting(workers));
        EXPECT_EQ(Job_WorkerCount(&f.app), workers);
        EXPECT_EQ(Job_ThreadCount(&f.app), workers + 1);
        for (int32_t grain : {1, 7, 0, 333, count, count * 2}) {
            std::vector<int64_t> out(count, 0);
            SquareJob job{in.data(), out.data()};
            Job_Complete(&f.app, Job_ParallelFor(&f.app, Square, &job, count, grain, 0));
            EXPECT_EQ(out, expected) << workers << " workers, grain " << grain;
        }
        Job_EndFrame(&f.app);
    }
}

// A worker the system refuses to start ends the start-up of workers: the
// system runs with those it has (none at all when the first is refused),
// every item still runs once and shutting down joins only the started ones.
TEST(Jobs, AWorkerThatCannotStartLeavesTheOnesBeforeIt) {
    const int32_t count = 5000;
    std::vector<int64_t> in(count), expected(count, 0);
    for (int32_t i = 0; i < count; i++) in[i] = i % 97;
    SquareJob serial{in.data(), expected.data()};
    Square(&serial, 0, count, 0);
    // A refused start at index k must leave exactly k workers, so start-up stops at the first
    // refusal. Every item still runs once, with the caller picking up the slack.
    for (int32_t refused : {0, 1, 3}) {
        Test_FailThread(refused);
        JobFixture f(4);
        Test_FailThread(-1);
        EXPECT_EQ(Job_WorkerCount(&f.app), refused) << "refused start " << refused;
        std::vector<int64_t> out(count, 0);
        SquareJob job{in.data(), out.data()};
        Job_Complete(&f.app, Job_ParallelFor(&f.app, Square, &job, count, 7, 0));
        EXPECT_EQ(out, expected) << "refused start " << refused;
    }
}

TEST(Jobs, NullFunctionOrEmptyRangeReturnsDependency) {
    JobFixture f(2);
    RangeLog log;
    // An arbitrary handle above 2^32. A null function, a zero count and a negative count must all
    // hand it back untouched and log nothing.
    const JobHandle dependency = (5ull << 32) | 3;
    EXPECT_EQ(Job_ParallelFor(&f.app, nullptr, &log, 10, 1, dependency), dependency);
    EXPECT_EQ(Job_ParallelFor(&f.app, LogRange, &log, 0, 1, dependency), dependency);
    EXPECT_EQ(Job_ParallelFor(&f.app, LogRange, &log, -4, 1, dependency), dependency);
    EXPECT_EQ(Job_Schedule(&f.app, nullptr, &log, dependency), dependency);
    EXPECT_TRUE(log.ranges.empty());
}

TEST(Jobs, WithoutJobSystemRunsAtOnceOnCaller) {
    App app{};
    RangeLog log;
    // With no Job_Init, the whole range runs as one piece on the caller as worker 0, and the
    // result is handle 0. Every later call must return without effect.
    EXPECT_EQ(Job_ParallelFor(&app, LogRange, &log, 50, 3, (7ull << 32)), 0u);
    ASSERT_EQ(log.ranges.size(), 1u);
    EXPECT_EQ(log.ranges[0], std::make_pair(0, 50));
    EXPECT_EQ(log.workers[0], 0);
    EXPECT_EQ(Job_Combine(&app, 1ull << 32, 2ull << 32), 2ull << 32);
    EXPECT_EQ(Job_IsDone(&app, 9ull << 32), 1);
    EXPECT_EQ(Job_WorkerCount(&app), 0);
    EXPECT_EQ(Job_ThreadCount(&app), 1);
    EXPECT_EQ(Job_FrameAlloc(&app, 16), nullptr);
    Job_Complete(&app, 9ull << 32);
    Job_CompleteAll(&app);
    Job_EndFrame(&app);
    Job_Shutdown(&app);
    EXPECT_EQ(Job_ParallelFor(nullptr, LogRange, &log, 2, 1, 0), 0u);
}

TEST(Jobs, NoWorkersCallerRunsEveryPieceWhileWaiting) {
    JobFixture f(-1);
    EXPECT_EQ(Job_WorkerCount(&f.app), 0);
    RangeLog log;
    // 9 items with grain 2 make 5 pieces. With no workers nothing runs until Job_Complete, which
    // runs each piece on the caller.
    JobHandle h = Job_ParallelFor(&f.app, LogRange, &log, 9, 2, 0);
    EXPECT_GE(h, 1ull << 32);
    EXPECT_EQ(Job_IsDone(&f.app, h), 0);
    Job_Complete(&f.app, h);
    EXPECT_EQ(Job_IsDone(&f.app, h), 1);
    EXPECT_EQ(log.ranges.size(), 5u);
    for (int32_t w : log.workers) EXPECT_EQ(w, 0);
}

namespace {

// open is released by the test thread and ran counts runs. saw_before_done stores before->ran at
// the moment RecordOrder ran, or -1 when there is no before.
struct Gate {
    std::atomic<int> open{0};
    std::atomic<int> ran{0};
    std::atomic<int> saw_before_done{-1};
    Gate* before = nullptr;  // a job that must have finished first
};

void WaitForGate(void* user, int32_t, int32_t, int32_t) {
    Gate* gate = (Gate*)user;
    while (!gate->open.load()) std::this_thread::yield();
    gate->ran.fetch_add(1);
}

void RecordOrder(void* user, int32_t, int32_t, int32_t) {
    Gate* gate = (Gate*)user;
    gate->saw_before_done.store(gate->before ? gate->before->ran.load() : -1);
    gate->ran.fetch_add(1);
}

}  // namespace

namespace {

struct StalledItems {
    std::atomic<int> ran{0};
    std::atomic<int> on_workers{0};
};

// Items taken by workers stall as if their thread had lost its core.
void StallOnWorkers(void* user, int32_t, int32_t, int32_t worker) {
    StalledItems* items = (StalledItems*)user;
    // Workers sleep 20 ms while holding their item. The caller's item instead waits until 3
    // workers hold one, which forces the 4 items onto 4 distinct threads and leaves the waiter
    // with nothing to run.
    if (worker != 0) {
        items->on_workers.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
        // The items of this job run at once on distinct threads: the waiter's
        // own item ends once every worker holds one.
        while (items->on_workers.load() < 3) std::this_thread::yield();
    }
    items->ran.fetch_add(1);
}

}  // namespace

// The waiter runs out of pieces while every worker holds one it cannot
// finish for a long while: it stops spinning, sleeps, and is woken when the
// last piece is done.
TEST(Jobs, WaiterSleepsThroughStalledWorkersAndWakesWhenTheyFinish) {
    JobFixture f(3);
    for (int repeat = 0; repeat < 3; repeat++) {
        StalledItems items;
        // 3 workers plus the caller take 4 single-item pieces. Repeating reuses the system after a
        // sleep-and-wake cycle.
        Job_Complete(&f.app, Job_ParallelFor(&f.app, StallOnWorkers, &items, 4, 1, 0));
        EXPECT_EQ(items.ran.load(), 4);
        EXPECT_EQ(items.on_workers.load(), 3);
    }
}

TEST(Jobs, DependentJobStartsOnlyAfterDependencyRetires) {
    JobFixture f(2);
    Gate first, second;
    second.before = &first;
    // a spins until the gate opens, and b must not start before a retires.
    JobHandle a = Job_Schedule(&f.app, WaitForGate, &first, 0);
    JobHandle b = Job_Schedule(&f.app, RecordOrder, &second, a);
    EXPECT_EQ(Job_IsDone(&f.app, b), 0);
    EXPECT_EQ(second.ran.load(), 0);
    first.open.store(1);
    Job_Complete(&f.app, b);
    // A value of 1 means a had already run when b started.
    EXPECT_EQ(second.saw_before_done.load(), 1);
    EXPECT_EQ(Job_IsDone(&f.app, a), 1);

    // A dependency that has already finished does not hold the job back.
    Gate third;
    // A dependency that has already retired lets the new job run straight away.
    Job_Complete(&f.app, Job_Schedule(&f.app, RecordOrder, &third, a));
    EXPECT_EQ(third.ran.load(), 1);
}

TEST(Jobs, CombineWaitsForBoth) {
    JobFixture f(2);
    Gate ga, gb, after;
    JobHandle a = Job_Schedule(&f.app, WaitForGate, &ga, 0);
    JobHandle b = Job_Schedule(&f.app, WaitForGate, &gb, 0);
    JobHandle both = Job_Combine(&f.app, a, b);
    EXPECT_NE(both, a);
    EXPECT_NE(both, b);
    JobHandle later = Job_Schedule(&f.app, RecordOrder, &after, both);
    ga.open.store(1);
    // Poll instead of Job_Complete: a waiting thread helps with queued work and
    // could pick up b, which spins on a gate only this thread opens later.
    while (!Job_IsDone(&f.app, a)) std::this_thread::yield();
    EXPECT_EQ(Job_IsDone(&f.app, both), 0);
    EXPECT_EQ(after.ran.load(), 0);
    // Finished and pending: the pending handle comes back unchanged.
    EXPECT_EQ(Job_Combine(&f.app, a, b), b);
    EXPECT_EQ(Job_Combine(&f.app, b, a), b);
    gb.open.store(1);
    Job_Complete(&f.app, later);
    EXPECT_EQ(Job_IsDone(&f.app, both), 1);
    EXPECT_EQ(after.ran.load(), 1);
    EXPECT_EQ(Job_Combine(&f.app, a, b), b);
}

TEST(Jobs, StaleHandleReturnsAtOnce) {
    // No workers and a single slot: nothing runs until someone waits, so the slot's reuse can be
    // watched.
    JobFixture f(-1, 1);
    Gate done, blocked;
    JobHandle old = Job_Schedule(&f.app, RecordOrder, &done, 0);
    Job_Complete(&f.app, old);
    // The only slot is reused by a job nobody may run yet.
    JobHandle fresh = Job_Schedule(&f.app, WaitForGate, &blocked, 0);
    // Same low 32 bits means the same slot. The full handles differ, so waiting on the old one
    // must return without running the blocked job, which would spin forever on the caller.
    EXPECT_EQ((uint32_t)fresh, (uint32_t)old);
    EXPECT_NE(fresh, old);
    Job_Complete(&f.app, old);
    EXPECT_EQ(Job_IsDone(&f.app, old), 1);
    EXPECT_EQ(blocked.ran.load(), 0);
    EXPECT_EQ(Job_IsDone(&f.app, 0), 1);
    Job_Complete(&f.app, 12345);  // below 2^32: no job
    blocked.open.store(1);
    Job_Complete(&f.app, fresh);
    EXPECT_EQ(blocked.ran.load(), 1);
}

TEST(Jobs, CapacityOneStillRunsEveryJob) {
    for (int32_t workers : {0, 2}) {
        JobFixture f(WorkerSetting(workers), 1);
        std::atomic<int> total{0};
        JobHandle last = 0;
        // 50 jobs of 10 items each, each chained to the previous one through last, must pass
        // through one slot and add up to 500.
        for (int i = 0; i < 50; i++)
            last = Job_ParallelFor(
                &f.app,
                [](void* user, int32_t first, int32_t end, int32_t) {
                    ((std::atomic<int>*)user)->fetch_add(end - first);
                },
                &total, 10, 3, last);
        Job_CompleteAll(&f.app);
        EXPECT_EQ(total.load(), 500) << workers << " workers";
    }
}

namespace {

struct NestedJob {
    App* app;
    std::atomic<int64_t> sum{0};
};

void InnerAdd(void* user, int32_t first, int32_t end, int32_t) {
    NestedJob* job = (NestedJob*)user;
    int64_t local = 0;
    for (int32_t i = first; i < end; i++) local += i;
    job->sum.fetch_add(local);
}

void OuterSubmitsAndWaits(void* user, int32_t first, int32_t end, int32_t) {
    NestedJob* job = (NestedJob*)user;
    // Each of the 16 outer items submits 1000 inner items and waits on them, so a waiting item
    // must itself run queued pieces. The expected sum is 16 times 0+1+…+999 = 499500.
    for (int32_t i = first; i < end; i++)
        Job_Complete(job->app, Job_ParallelFor(job->app, InnerAdd, job, 1000, 50, 0));
}

}  // namespace

TEST(Jobs, JobsMaySubmitAndWaitForJobs) {
    for (int32_t workers : {0, 1, 3}) {
        JobFixture f(WorkerSetting(workers), 8);
        NestedJob job;
        job.app = &f.app;
        Job_Complete(&f.app, Job_ParallelFor(&f.app, OuterSubmitsAndWaits, &job, 16, 1, 0));
        EXPECT_EQ(job.sum.load(), 16 * (999 * 1000 / 2)) << workers << " workers";
    }
}

// ---- back-to-back jobs reusing a few slots ----

namespace {

struct Tally {
    std::atomic<int64_t> items{0};
    std::atomic<int64_t> index_sum{0};
};

void CountRange(void* user, int32_t first, int32_t end, int32_t) {
    Tally* tally = (Tally*)user;
    int64_t sum = 0;
    for (int32_t i = first; i < end; i++) sum += i;
    tally->items.fetch_add(end - first);
    tally->index_sum.fetch_add(sum);
}

struct Stream {
    App* app;
    int32_t seed;
    std::atomic<int32_t> wrong{0};
};

// Many short jobs of varied shapes, each checked when done: every index once.
void RunStream(void* user, int32_t, int32_t, int32_t) {
    Stream* stream = (Stream*)user;
    // Each stream gets a different seed so the two submit different shapes at once.
    uint32_t random = (uint32_t)stream->seed * 2654435761u + 1;
    for (int job = 0; job < 3000; job++) {
        random = random * 1664525u + 1013904223u;
        // Taking random >> 20 leaves 12 bits, never negative, so count lies in 1..200. The grain
        // likewise lies in 1..9.
        int32_t count = 1 + (int32_t)(random >> 20) % 200;
        int32_t grain = 1 + (int32_t)(random >> 8) % 9;
        Tally tally;
        Job_Complete(stream->app, Job_ParallelFor(stream->app, CountRange, &tally, count, grain, 0));
        // A correct job has each index once: count items whose sum is count*(count-1)/2, for
        // example 10 items giving 45.
        if (tally.items.load() != count || tally.index_sum.load() != (int64_t)count * (count - 1) / 2)
            stream->wrong.fetch_add(1);
    }
}

}  // namespace

TEST(Jobs, BackToBackJobsOnReusedSlotsRunEveryItemOnce) {
    // A slot is reused while threads that saw its previous job may still look
    // at it; two streams submit at once, one of them from inside a job.
    for (int32_t workers : {1, 3, MachineThreads() - 1}) {
        // Capacity 3 forces slots to be reused while the other stream still uses the system. One
        // stream runs as a job and the other runs on the test thread.
        JobFixture f(WorkerSetting(workers), 3);
        Stream inner{&f.app, 1}, outer{&f.app, 2};
        JobHandle from_job = Job_Schedule(&f.app, RunStream, &inner, 0);
        RunStream(&outer, 0, 1, 0);
        Job_Complete(&f.app, from_job);
        EXPECT_EQ(inner.wrong.load(), 0) << workers << " workers";
        EXPECT_EQ(outer.wrong.load(), 0) << workers << " workers";
    }
}

// ---- a job whose items wait for each other at barriers ----

namespace {

struct GangJob {
    int32_t items = 0;
    int32_t rounds = 0;
    std::atomic<int32_t> arrived{0};
    std::atomic<int32_t> failed{0};
    std::atomic<uint64_t> worker_mask{0};
};

// Every item spins at a barrier per round until all items have arrived; a
// barrier that is not reached within a generous time marks the job failed
// rather than hanging the suite.
void GangItem(void* user, int32_t first, int32_t end, int32_t worker) {
    GangJob* job = (GangJob*)user;
    EXPECT_EQ(end - first, 1);
    // A worker bit seen twice means two items shared a thread, and the barrier could then never
    // fill, so that counts as a failure.
    uint64_t bit = 1ull << worker;
    if (job->worker_mask.fetch_or(bit) & bit) job->failed.fetch_add(1);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int32_t round = 1; round <= job->rounds; round++) {
        job->arrived.fetch_add(1);
        // Round r waits until r * items arrivals, for example 8 arrivals in round 2 with 4 items.
        while (job->arrived.load() < round * job->items) {
            if (job->failed.load() || std::chrono::steady_clock::now() > give_up) {
                job->failed.fetch_add(1);
                return;
            }
            std::this_thread::yield();
        }
    }
}

void SmallWork(void* user, int32_t first, int32_t end, int32_t) {
    ((std::atomic<int64_t>*)user)->fetch_add(end - first);
}

void RunGang(App* app, GangJob* job) {
    // One item per thread, caller included, so every thread must hold an item at the same moment
    // for the barrier to open.
    job->items = Job_ThreadCount(app);
    job->rounds = 5;
    Job_Complete(app, Job_ParallelFor(app, GangItem, job, job->items, 1, 0));
}

struct GangFromJob {
    App* app;
    GangJob gang;
};

void SubmitGang(void* user, int32_t, int32_t, int32_t) {
    GangFromJob* job = (GangFromJob*)user;
    RunGang(job->app, &job->gang);
}

}  // namespace

TEST(Jobs, GangItemsRunTogetherOnDistinctThreadsWithOtherJobsQueued) {
    for (int32_t workers : {0, 1, 3, MachineThreads() - 1}) {
        JobFixture f(WorkerSetting(workers), 64);
        for (int repeat = 0; repeat < 10; repeat++) {
            // Work queued ahead of and behind the gang.
            std::atomic<int64_t> done{0};
            // Not waited on: 20 jobs of 5000 items with grains 1..20 sit in the queue around the
            // gang.
            for (int i = 0; i < 20; i++) Job_ParallelFor(&f.app, SmallWork, &done, 5000, 1 + i, 0);
            GangJob gang;
            RunGang(&f.app, &gang);
            EXPECT_EQ(gang.failed.load(), 0) << workers << " workers";
            EXPECT_EQ(gang.arrived.load(), gang.items * gang.rounds);
            // One distinct worker number per item shows that the gang really ran spread over all
            // threads.
            EXPECT_EQ(__builtin_popcountll(gang.worker_mask.load()), gang.items);
            Job_CompleteAll(&f.app);
            EXPECT_EQ(done.load(), 20 * 5000);
        }
        // Submitted from inside a job while the main thread waits elsewhere.
        GangFromJob outer;
        outer.app = &f.app;
        Job_Complete(&f.app, Job_Schedule(&f.app, SubmitGang, &outer, 0));
        EXPECT_EQ(outer.gang.failed.load(), 0) << workers << " workers";
        EXPECT_EQ(outer.gang.arrived.load(), outer.gang.items * outer.gang.rounds);
    }
}

// ---- frame memory ----

TEST(Jobs, FrameMemoryFillsReportsOnceAndResets) {
    // Each 1-byte request takes 16 bytes, so four of them fill the 64-byte arena. The two failures
    // that follow must print the report only once.
    JobFixture f(1, 0, 64);
    testing::internal::CaptureStderr();
    uint8_t* blocks[4];
    for (int i = 0; i < 4; i++) {
        blocks[i] = (uint8_t*)Job_FrameAlloc(&f.app, 1);
        ASSERT_NE(blocks[i], nullptr);
        for (int b = 0; b < 16; b++) EXPECT_EQ(blocks[i][b], 0);
        memset(blocks[i], 0xAB, 16);
    }
    EXPECT_EQ(blocks[1] - blocks[0], 16);
    EXPECT_EQ(Job_FrameAlloc(&f.app, 1), nullptr);
    EXPECT_EQ(Job_FrameAlloc(&f.app, 1), nullptr);
    std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first,
              "[KST_Job] Kare bellegi doldu (64 bayt). KST_JobSettings.frame_memory degerini "
              "artirin.\n");

    testing::internal::CaptureStderr();
    // After Job_EndFrame the whole arena is available again, and it is zeroed even though it was
    // filled with 0xAB. The test expects nothing printed for the failures in this capture.
    Job_EndFrame(&f.app);
    uint8_t* again = (uint8_t*)Job_FrameAlloc(&f.app, 64);
    ASSERT_NE(again, nullptr);
    for (int b = 0; b < 64; b++) EXPECT_EQ(again[b], 0);  // zeroed again after reuse
    EXPECT_EQ(Job_FrameAlloc(&f.app, 16), nullptr);
    EXPECT_EQ(Job_FrameAlloc(&f.app, 65), nullptr);  // larger than the arena
    EXPECT_EQ(Job_FrameAlloc(&f.app, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Jobs, FailedFrameRequestDoesNotConsumeTheArena) {
    JobFixture f(-1, 0, 64);
    testing::internal::CaptureStderr();
    // 40 bytes round to 48, leaving 16. A 32- or 64-byte request fails and must not advance the
    // offset.
    ASSERT_NE(Job_FrameAlloc(&f.app, 40), nullptr);  // 48 bytes
    EXPECT_EQ(Job_FrameAlloc(&f.app, 32), nullptr);
    for (int i = 0; i < 1000; i++) EXPECT_EQ(Job_FrameAlloc(&f.app, 64), nullptr);
    EXPECT_NE(Job_FrameAlloc(&f.app, 16), nullptr);  // the last 16 bytes are still there
    EXPECT_EQ(Job_FrameAlloc(&f.app, 1), nullptr);
    testing::internal::GetCapturedStderr();
}

TEST(Jobs, FrameMemoryFromManyThreadsGivesDisjointBlocks) {
    JobFixture f(3, 0, 1 << 20);
    const int32_t count = 4096;
    std::vector<uint8_t*> blocks(count, nullptr);
    struct Alloc {
        App* app;
        uint8_t** blocks;
    } alloc{&f.app, blocks.data()};
    // 4096 blocks of 200 bytes, each taking 208, need 851968 bytes, which fits in 1 MiB, so every
    // request succeeds.
    Job_Complete(&f.app, Job_ParallelFor(
                             &f.app,
                             [](void* user, int32_t first, int32_t end, int32_t) {
                                 Alloc* a = (Alloc*)user;
                                 for (int32_t i = first; i < end; i++) {
                                     a->blocks[i] = (uint8_t*)Job_FrameAlloc(a->app, 200);
                                     if (a->blocks[i]) memset(a->blocks[i], i & 0xFF, 200);
                                 }
                             },
                             &alloc, count, 16, 0));
    std::vector<uint8_t*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_NE(sorted[0], nullptr);
    // Gaps of at least 208 between sorted addresses show that no two blocks overlap.
    for (int32_t i = 1; i < count; i++) EXPECT_GE(sorted[i] - sorted[i - 1], 208);
    // The last byte still holding its own index means no other piece wrote over the block.
    for (int32_t i = 0; i < count; i++) EXPECT_EQ(blocks[i][199], i & 0xFF);
}

TEST(Jobs, DefaultsAndBusyTicks) {
    App app{};
    ASSERT_EQ(Job_Init(&app, nullptr), 1);
    // By default there is one worker per extra hardware thread, capped at 64, and at least 4 MiB
    // of frame memory.
    EXPECT_EQ(Job_WorkerCount(&app), std::min(MachineThreads() - 1, 64));
    EXPECT_NE(Job_FrameAlloc(&app, 4 * 1024 * 1024), nullptr);
    Job_EndFrame(&app);
    Job_SetTiming(&app, 1);
    std::atomic<int64_t> done{0};
    Job_Complete(&app, Job_ParallelFor(&app, SmallWork, &done, 100000, 10, 0));
    std::vector<uint64_t> ticks(80, 0);
    // With timing on, one busy count per thread is returned. A smaller buffer is filled only up to
    // its size, and a null buffer yields 0.
    int32_t n = Job_TakeBusyTicks(&app, ticks.data(), 80);
    EXPECT_EQ(n, Job_ThreadCount(&app));
    uint64_t total = 0;
    for (int32_t i = 0; i < n; i++) total += ticks[i];
    EXPECT_GT(total, 0u);
    EXPECT_EQ(Job_TakeBusyTicks(&app, ticks.data(), 1), 1);
    EXPECT_EQ(Job_TakeBusyTicks(&app, nullptr, 4), 0);
    // Init again ends the first system.
    KST_JobSettings none{-1, 4, 0};
    // A second Job_Init replaces the running system, and Job_Shutdown clears app.jobs.
    ASSERT_EQ(Job_Init(&app, &none), 1);
    EXPECT_EQ(Job_WorkerCount(&app), 0);
    Job_Shutdown(&app);
    EXPECT_EQ(app.jobs, nullptr);
}

TEST(Jobs, CurrentWorkerNumbers) {
    JobFixture f(3);
    // The test thread reports worker 0. Inside a piece, the number must match the argument passed
    // in and lie in 0..3.
    EXPECT_EQ(Job_CurrentWorker(), 0);
    RangeLog log;
    std::atomic<int> mismatches{0};
    struct Check {
        std::atomic<int>* mismatches;
    } check{&mismatches};
    Job_Complete(&f.app, Job_ParallelFor(
                             &f.app,
                             [](void* user, int32_t, int32_t, int32_t worker) {
                                 if (Job_CurrentWorker() != worker || worker < 0 || worker > 3)
                                     ((Check*)user)->mismatches->fetch_add(1);
                             },
                             &check, 1000, 1, 0));
    EXPECT_EQ(mismatches.load(), 0);
}
