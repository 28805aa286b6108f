#pragma once
// The sub-stepped solve of a rigid step on one thread or several: every
// worker runs every stage, each stage cut into blocks that the workers claim
// by exchanging a stamp (their own blocks first, then stealing from the far
// end of the others'), and a barrier after each stage that waits for the
// stage's blocks (not for the workers), so a preempted or late worker only
// holds up the block it is running.

#include <cstdint>

struct App;
struct SolverContext2D;

// Stage numbers.
enum SolverStage {
    STAGE_INTEGRATE_VELOCITIES = 0,
    STAGE_WARM_START = 1,
    STAGE_SOLVE = 2,
    STAGE_INTEGRATE_POSITIONS = 3,
    STAGE_RELAX = 4,
    STAGE_RESTITUTION = 5,
    STAGE_STORE = 6
};

// The cores this thread may run on. The solve takes no more threads than
// that: a thread more than the cores can only run by preempting one of the
// others, which then holds up its stage.
int32_t SolverCoreCount();
// Solver threads for a step: one more per 2,000 bodies and solvable
// contacts, up to every job worker plus the calling thread.
int32_t SolverThreadCount(int32_t job_workers, int32_t bodies, int32_t constraints);
// Solves the prepared step with the context's worker_count threads (it sets
// block_stamps itself); 0 when the stamps could not be allocated. A parallel
// solve adds up in the context how often its threads lost their core while on
// their share, and how often a barrier's wait outlasted its spin.
int RSolve(App* app, SolverContext2D* context);
// Whether a solve ran parallel and was held up by the machine: a thread lost
// its core and some stage waited past the spin for its blocks. Either alone
// is no sign: a thread preempted while it held no block delayed nobody, and
// a long overflow block makes the others sleep on a quiet machine too.
int RSolveHeldUp(const SolverContext2D* context);

// One worker's pass over all stages.
void RSolveRun(SolverContext2D* context, int32_t worker);
// Job function: RSolveRun for worker indices first..end-1, each counting its
// thread's preemptions into the context.
void RSolveJob_Run(void* context, int32_t first, int32_t end, int32_t thread);
// Waits until the step's finished blocks reach goal (all blocks of the stages
// so far): spins briefly, then sleeps; at once for one worker.
void RBarrier(SolverContext2D* context, int32_t goal);
// Items first..end-1 of one stage: of colour 0-23, of the overflow set (24),
// of the body rows (stages 0 and 3) or of the lane groups (store, colour -1).
void RStageWork(SolverContext2D* context, int32_t stage, int32_t colour, int32_t first, int32_t end);
