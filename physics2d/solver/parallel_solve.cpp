// Scheduler of the solver stages: sub-steps, blocks, stealing and barriers.

#include "physics2d/solver/parallel_solve.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include <atomic>
#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/solver/body_integration.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/joint_rows.h"

namespace {

constexpr int32_t kBodyBlock = 64;
constexpr int32_t kContactsPerBlock = 16;
// Pauses before a waiting worker sleeps: stages are short, so a stage's last
// blocks usually end within this; longer means their thread was preempted.
constexpr int32_t kBarrierSpins = 2000;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

int32_t GroupsOf(const RigidStepState* step, int32_t colour) {
    return step->lane_group_colour_start[colour + 1] - step->lane_group_colour_start[colour];
}
int32_t JointsOf(const RigidStepState* step, int32_t colour) {
    const int32_t end = colour == kOverflowColour ? step->joint_total : step->joint_colour_start[colour + 1];
    return end - step->joint_colour_start[colour];
}
int32_t OverflowContacts(const RigidStepState* step) {
    return step->contact_ref_total - step->contact_colour_start[kOverflowColour];
}

// Counts a finished block; the one that completes a stage wakes the sleepers.
void FinishBlock(SolverContext2D* x, int32_t goal) {
    std::atomic_ref<int32_t> done(x->blocks_done), sleepers(x->barrier_sleepers);
    if (done.fetch_add(1, std::memory_order_seq_cst) + 1 == goal && sleepers.load(std::memory_order_seq_cst) > 0)
        syscall(SYS_futex, &x->blocks_done, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// One worker's share of a stage of n items in blocks of b, at sync number
// sync. The stage ends when all its blocks are finished, whoever ran them: a
// worker that is late (not started, or preempted) holds nobody up, and one
// that arrives after the stage ended skips it. Each block runs once, on
// fixed items, so the results do not depend on which thread took it.
void RunStage(SolverContext2D* x, int32_t worker, int32_t sync, int32_t* goal, int32_t stage, int32_t colour,
              int32_t n, int32_t b) {
    const int32_t workers = x->worker_count;
    if (workers <= 1) {
        RStageWork(x, stage, colour, 0, n);
        return;
    }
    const int32_t blocks = (n + b - 1) / b;
    *goal += blocks;
    const int32_t stage_goal = *goal;
    if (std::atomic_ref<int32_t>(x->blocks_done).load(std::memory_order_acquire) >= stage_goal) return;
    auto claim_and_run = [&](int32_t k) {
        // Stamps only grow: a block is taken by raising its stamp to this sync number.
        std::atomic_ref<int32_t> stamp(x->block_stamps[k]);
        int32_t seen = stamp.load(std::memory_order_relaxed);
        while (seen < sync) {
            if (stamp.compare_exchange_weak(seen, sync, std::memory_order_acq_rel, std::memory_order_relaxed)) {
                const int32_t first = k * b;
                RStageWork(x, stage, colour, first, first + b < n ? first + b : n);
                FinishBlock(x, stage_goal);
                return;
            }
        }
    };
    auto first_block = [&](int32_t v) { return int32_t(int64_t(v) * blocks / workers); };
    for (int32_t k = first_block(worker); k < first_block(worker + 1); k++) claim_and_run(k);
    for (int32_t step = 1; step < workers; step++) {
        const int32_t v = (worker + step) % workers;
        for (int32_t k = first_block(v + 1) - 1; k >= first_block(v); k--) claim_and_run(k);
    }
    RBarrier(x, stage_goal);
}

// The contact stages 1, 2 or 4 (or 5 with groups only) over the colours, then the overflow set.
void ColourStages(SolverContext2D* x, int32_t worker, int32_t* sync, int32_t* goal, int32_t stage) {
    const RigidStepState* step = x->step;
    const int32_t per_block = kContactsPerBlock / step->lane_width;
    const bool joints = stage != STAGE_RESTITUTION;
    for (int32_t c = 0; c < step->colour_count; c++) {
        const int32_t n = GroupsOf(step, c) + (joints ? JointsOf(step, c) : 0);
        if (n > 0) RunStage(x, worker, ++*sync, goal, stage, c, n, per_block);
    }
    const int32_t n = OverflowContacts(step) + (joints ? JointsOf(step, kOverflowColour) : 0);
    // The overflow set shares bodies: one block, run in order by one worker.
    if (n > 0) RunStage(x, worker, ++*sync, goal, stage, kOverflowColour, n, n);
}

// Joints first..end-1 of a colour (a negative first counts from 0): warm
// start, solve and relax; the other stages have no joint part.
void JointWork(SolverContext2D* x, int32_t stage, int32_t colour, int32_t first, int32_t end) {
    if (stage != STAGE_WARM_START && stage != STAGE_SOLVE && stage != STAGE_RELAX) return;
    RigidStepState* step = x->step;
    const int32_t base = step->joint_colour_start[colour];
    for (int32_t k = first > 0 ? first : 0; k < end; k++) {
        const int32_t row = step->joint_order[base + k];
        if (stage == STAGE_WARM_START)
            JointWarmStart(step, row);
        else
            JointSolve(step, row, x->h, x->inv_h, stage == STAGE_SOLVE);
    }
}

// Overflow constraint at a position counted from the start of the overflow set.
ContactConstraint2D* Overflow(RigidStepState* step, int32_t k) {
    return &step->overflow_constraints[step->contact_colour_start[kOverflowColour] + k];
}

void OverflowWork(SolverContext2D* x, int32_t stage, int32_t first, int32_t end) {
    RigidStepState* step = x->step;
    const int32_t contacts = OverflowContacts(step);
    const int32_t contact_end = end < contacts ? end : contacts;
    for (int32_t k = first; k < contact_end; k++) {
        ContactConstraint2D* c = Overflow(step, k);
        switch (stage) {
            case STAGE_WARM_START: WarmStartOne(step, c); break;
            case STAGE_SOLVE: SolveOne(step, c, x, 1); break;
            case STAGE_RELAX: SolveOne(step, c, x, 0); break;
            case STAGE_RESTITUTION: RestituteOne(step, c, x); break;
            case STAGE_STORE: StoreOne(step, c, step->linear_slop, x->totals); break;
            default: break;
        }
    }
    JointWork(x, stage, kOverflowColour, first - contacts, end - contacts);
}

void FourLaneWork(SolverContext2D* x, int32_t stage, int32_t first_group, int32_t end_group) {
    RigidStepState* step = x->step;
    for (int32_t g = first_group; g < end_group; g++) {
        switch (stage) {
            case STAGE_WARM_START: WideWarmStart4(step, g); break;
            case STAGE_SOLVE: WideSolve4(step, g, x->inv_h, x->push_speed, 1); break;
            case STAGE_RELAX: WideSolve4(step, g, x->inv_h, x->push_speed, 0); break;
            case STAGE_RESTITUTION: WideRestitution4(step, g, x->bounce_threshold); break;
            case STAGE_STORE: WideStore(step, g); break;
            default: break;
        }
    }
}

// The calling thread's involuntary context switches so far. Its own futex
// sleeps at the barriers are voluntary and do not count.
int64_t ThreadPreemptions() {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return int64_t(usage.ru_nivcsw);
}

}  // namespace

int32_t SolverCoreCount() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return int32_t(sysconf(_SC_NPROCESSORS_ONLN));
    const int count = CPU_COUNT(&cores);
    return count > 0 ? int32_t(count) : 1;
}

int32_t SolverThreadCount(int32_t job_workers, int32_t bodies, int32_t constraints) {
    const int64_t extra = (int64_t(bodies) + int64_t(constraints)) / 2000;
    return int32_t((job_workers < extra ? job_workers : extra) + 1);
}

void RBarrier(SolverContext2D* x, int32_t goal) {
    if (x->worker_count <= 1) return;
    std::atomic_ref<int32_t> done(x->blocks_done);
    for (int32_t i = 0; i < kBarrierSpins; i++) {
        if (done.load(std::memory_order_acquire) >= goal) return;
        Pause();
    }
    // The blocks still running are on threads that lost their core: sleep,
    // leaving ours to them, until the worker finishing the stage wakes us.
    std::atomic_ref<int32_t> sleepers(x->barrier_sleepers);
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_ref<int32_t>(x->barrier_sleeps).fetch_add(1, std::memory_order_relaxed);
    for (;;) {
        const int32_t seen = done.load(std::memory_order_seq_cst);
        if (seen >= goal) break;
        syscall(SYS_futex, &x->blocks_done, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    }
    sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void RStageWork(SolverContext2D* x, int32_t stage, int32_t colour, int32_t first, int32_t end) {
    RigidStepState* step = x->step;
    if (stage == STAGE_INTEGRATE_VELOCITIES) {
        IntegrateVelocities(step, first, end, x->h, x->gravity, x->max_linear_speed);
        return;
    }
    if (stage == STAGE_INTEGRATE_POSITIONS) {
        IntegratePositions(step, first, end, x->h);
        return;
    }
    if (colour == kOverflowColour) {
        OverflowWork(x, stage, first, end);
        return;
    }
    const bool eight = step->lane_width == 8;
    if (stage == STAGE_STORE) {
        const int32_t last = end < step->lane_group_count ? end : step->lane_group_count;
        if (eight)
            WideStageWork8(x, stage, -1, first, last);
        else
            FourLaneWork(x, stage, first, last);
        return;
    }
    const int32_t groups = GroupsOf(step, colour);
    const int32_t group_end = end < groups ? end : groups;
    if (first < group_end) {
        if (eight)
            WideStageWork8(x, stage, colour, first, group_end);
        else
            FourLaneWork(x, stage, step->lane_group_colour_start[colour] + first,
                         step->lane_group_colour_start[colour] + group_end);
    }
    JointWork(x, stage, colour, first - groups, end - groups);
}

void RSolveRun(SolverContext2D* x, int32_t worker) {
    const RigidStepState* step = x->step;
    int32_t sync = 0, goal = 0;
    for (int32_t sub = 0; sub < x->sub_steps; sub++) {
        if (step->body_count > 0)
            RunStage(x, worker, ++sync, &goal, STAGE_INTEGRATE_VELOCITIES, -1, step->body_count, kBodyBlock);
        ColourStages(x, worker, &sync, &goal, STAGE_WARM_START);
        ColourStages(x, worker, &sync, &goal, STAGE_SOLVE);
        if (step->solver_body_count > 0)
            RunStage(x, worker, ++sync, &goal, STAGE_INTEGRATE_POSITIONS, -1, step->solver_body_count, kBodyBlock);
        ColourStages(x, worker, &sync, &goal, STAGE_RELAX);
    }
    ColourStages(x, worker, &sync, &goal, STAGE_RESTITUTION);
    const int32_t per_block = kContactsPerBlock / step->lane_width;
    if (step->lane_group_count > 0)
        RunStage(x, worker, ++sync, &goal, STAGE_STORE, -1, step->lane_group_count, per_block);
    const int32_t overflow = OverflowContacts(step);
    if (overflow > 0) RunStage(x, worker, ++sync, &goal, STAGE_STORE, kOverflowColour, overflow, overflow);
}

int RSolveHeldUp(const SolverContext2D* x) {
    return x->worker_count >= 2 && x->preemptions > 0 && x->barrier_sleeps > 0;
}

void RSolveJob_Run(void* context, int32_t first, int32_t end, int32_t) {
    SolverContext2D* x = static_cast<SolverContext2D*>(context);
    for (int32_t w = first; w < end; w++) {
        // Whether the kernel took this thread's core away during its share:
        // a block it held then waited for it, and so did the whole stage.
        const int64_t before = ThreadPreemptions();
        RSolveRun(x, w);
        const int64_t preempted = ThreadPreemptions() - before;
        if (preempted > 0) std::atomic_ref<int32_t>(x->preemptions).fetch_add(int32_t(preempted), std::memory_order_relaxed);
    }
}

int RSolve(App* app, SolverContext2D* x) {
    RigidStepState* step = x->step;
    const int32_t n = x->worker_count;
    if (n < 2) {
        x->worker_count = 1;
        RSolveRun(x, 0);
        return 1;
    }
    const int32_t per_block = kContactsPerBlock / step->lane_width;
    int32_t blocks = (step->solver_body_count + kBodyBlock - 1) / kBodyBlock;
    for (int32_t c = 0; c < step->colour_count; c++) {
        const int32_t b = (GroupsOf(step, c) + JointsOf(step, c) + per_block - 1) / per_block;
        blocks = b > blocks ? b : blocks;
    }
    const int32_t store_blocks = (step->lane_group_count + per_block - 1) / per_block;
    blocks = store_blocks > blocks ? store_blocks : blocks;
    x->block_stamps = static_cast<int32_t*>(calloc(size_t(blocks) + 1, sizeof(int32_t)));
    if (!x->block_stamps) return 0;
    Job_Complete(app, Job_ParallelFor(app, RSolveJob_Run, x, n, 1, 0));
    free(x->block_stamps);
    x->block_stamps = nullptr;
    return 1;
}
