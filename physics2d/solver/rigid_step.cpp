// The rigid step: velocities for the step, the broad phase and the contacts,
// the colouring of the constraints, the sub-stepped soft contact solve (lane
// groups per colour, the overflow set alone, on one thread or several) and
// the finalisation of every body.

#include <cstdint>
#include <cstdlib>

#include "core/jobs/jobs.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/contacts/contact_step.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/narrowphase/manifold.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/driver/stages.h"
#include "physics2d/joints/joint_step.h"
#include "physics2d/solver/body_integration.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/continuous.h"
#include "physics2d/solver/parallel_solve.h"
#include "physics2d/solver/rigid_step.h"
#include "physics2d/solver/solve_backoff.h"
#include "physics2d/solver/sleep.h"
#include "physics2d/world/physics_world.h"

namespace {

// Sleeping groups that an awake body touches wake whole, take their component
// velocities and are solved in this step.
void WakeTouched(Physics2DState* w, RigidStepState* step, float dt) {
    // A first scan looks for any sleeping row. With none, or with no wake_marks array, nothing can
    // be woken and the contact and joint scans are skipped.
    bool any_asleep = false;
    for (int32_t i = 0; i < step->body_count && !any_asleep; i++) any_asleep = step->bodies[i].asleep;
    if (!any_asleep || !step->wake_marks) return;
    ContactTable2D& t = step->contact_table;
    // Slots follow the ContactInfo2D convention: a row is 0 or more, -1 is none, and anything
    // lower is a mover. Both lambdas are false for any slot that is not a row, so a side can only
    // count as asleep or awake if it is a body row.
    auto asleep = [&](int32_t slot) { return slot >= 0 && step->bodies[slot].asleep; };
    auto awake = [&](int32_t slot) { return slot >= 0 && !step->bodies[slot].asleep; };
    bool marked = false;
    for (int32_t i = 0; i < t.count; i++) {
        const Contact2D& c = t.contacts[i];
        // Resting, disabled and pointless contacts wake nothing. Only contacts that will be solved
        // reach a sleeping group.
        if (c.resting || c.point_count <= 0 || c.disabled) continue;
        for (int side = 0; side < 2; side++) {
            const int32_t sleeper = side ? c.body_b : c.body_a, other = side ? c.body_a : c.body_b;
            // A sleeper is woken by an awake row on the other side, or by a mover (slot below -1)
            // that OwnerMoving finds in motion. -1 (no body) never wakes.
            if (!asleep(sleeper) || !(awake(other) || (other < -1 && OwnerMoving(w, other)))) continue;
            // An awake kinematic row that stands still, with all of its start-of-step motion zero,
            // does not wake its neighbour.
            if (other >= 0 && step->bodies[other].kinematic && !OwnerMoving(w, other)) continue;
            const int32_t group = step->bodies[sleeper].sleep_group;
            // The mark goes on the group key. The uint32_t cast rejects a negative key and a key
            // past slot_map_size in one test.
            if (uint32_t(group) < step->slot_map_size) step->wake_marks[group] = 1, marked = true;
        }
    }
    if (JointsMarkWake(w, step)) marked = true;
    // WakeMarked wakes the marked groups and clears the marks. If it woke nothing, the velocity
    // and contact passes below have nothing new to do.
    if (!marked || WakeMarked(w, step) == 0) return;
    // Each awake row with a rigidbody whose velocity_state is still 0 takes its velocities from
    // its Rigidbody2D and is set to state 2.
    for (int32_t i = 0; i < step->body_count; i++) {
        PhysicsBody2D& b = step->bodies[i];
        if (b.asleep || b.velocity_state != 0 || !b.rigidbody) continue;
        b.velocity_state = 2;
        b.linear_velocity[0] = b.rigidbody->velocity[0];
        b.linear_velocity[1] = b.rigidbody->velocity[1];
        // Rigidbody2D angular velocity is in degrees per second. Dividing by 57.29578 (degrees per
        // radian) gives radians, so 90 deg/s becomes about 1.571 rad/s.
        b.angular_velocity = b.rigidbody->angular_velocity / 57.29578f;
        step->body_writable[i] = !b.kinematic;
        // body_motion is filled too, so OwnerMoving and the sleep pass see these rows' velocities.
        step->body_motion[i] = {{b.linear_velocity[0], b.linear_velocity[1]}, b.angular_velocity, b.max_extent};
    }
    // Resting contacts that now touch an awake row are made active and get a fresh narrow phase
    // over dt. This gives the solver current points for them.
    for (int32_t i = 0; i < t.count; i++) {
        Contact2D& c = t.contacts[i];
        if (!c.resting || !(awake(c.body_a) || awake(c.body_b))) continue;
        c.resting = 0;
        NarrowOne(w, &c, dt);
    }
}

// Fast bodies go back to their first time of impact; without memory for
// their list the step has no continuous collision.
void RunContinuous(Physics2DState* w, App* app, const FinalJob& finish) {
    RigidStepState* step = w->step;
    int32_t n = 0;
    // fast is summed as a count of flagged rows. Zero fast rows means no allocation and no sweep.
    for (int32_t i = 0; i < step->body_count; i++) n += step->bodies[i].fast;
    if (n == 0) return;
    // If the allocation fails the step ends here without continuous collision, as the function
    // comment says.
    int32_t* fast = static_cast<int32_t*>(malloc(size_t(n) * sizeof(int32_t)));
    if (!fast) return;
    n = 0;
    for (int32_t i = 0; i < step->body_count; i++)
        if (step->bodies[i].fast) fast[n++] = i;
    float margin = 0.0f;
    // The margin is the largest max_motion entry, starting from 0. Negative entries and NaN (where
    // m > margin is false) leave it unchanged.
    for (float m : finish.max_motion) margin = m > margin ? m : margin;
    CcdJob job{w, fast, margin};
    // Fewer than 64 fast rows run on the calling thread. More are split into job pieces of 8.
    if (n < 64)
        CcdJob_Run(&job, 0, n, 0);
    else
        Job_Complete(app, Job_ParallelFor(app, CcdJob_Run, &job, n, 8, 0));
    free(fast);
}

}  // namespace

// The job system is used only for at least 256 rows, at least two pieces and at least one worker.
// For example, 3000 rows with pieces of 2048 run inline, while 5000 rows run in parallel. Zero or
// negative rows run nothing.
void StepRowsRun(App* app, JobFunc fn, void* job, int32_t rows, int32_t piece_rows) {
    if (rows >= 256 && rows >= 2 * piece_rows && Job_WorkerCount(app) >= 1)
        Job_Complete(app, Job_ParallelFor(app, fn, job, rows, piece_rows, 0));
    else if (rows > 0)
        fn(job, 0, rows, 0);
}

void SBodyJob_Run(void* job, int32_t first, int32_t end, int32_t) {
    RigidStepState* step = static_cast<StepTableJob*>(job)->step;
    for (int32_t i = first; i < end; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        SolverBody2D& s = step->solver_bodies[i];
        // Each row is reset to kStill first, so a sleeping row keeps exactly that and none of the
        // previous step's solver state.
        s = kStill;
        if (b.asleep) continue;
        s.linear_velocity[0] = b.linear_velocity[0];
        s.linear_velocity[1] = b.linear_velocity[1];
        s.angular_velocity = b.angular_velocity;
        s.inv_mass_x = b.inv_mass[0];
        s.inv_mass_y = b.inv_mass[1];
        s.inv_inertia = b.inv_inertia;
    }
}

void CInfoJob_Run(void* job, int32_t first, int32_t end, int32_t) {
    RigidStepState* step = static_cast<StepTableJob*>(job)->step;
    for (int32_t i = first; i < end; i++) {
        const Contact2D& c = step->contact_table.contacts[i];
        ContactInfo2D& info = step->contact_infos[i];
        info.body_a = c.body_a;
        info.body_b = c.body_b;
        // touching uses the same filter as WakeTouched: points present, not disabled, not resting.
        info.touching = uint8_t(c.point_count > 0 && !c.disabled && !c.resting);
        info.surface_driven = c.surface_driven;
    }
}

void RigidStep(Physics2DState* w, App* app, float dt) {
    RigidStepState* step = w->step;
    if (!step) return;
    step->linear_slop = w->linear_slop;
    const int32_t settings_steps = w->rigid.sub_steps;
    // sub_steps is clamped to 1..16 and h is chosen to match. 4 gives four sub-steps of dt/4. 20
    // gives 16 of dt*0.0625 (dt/16). 0 or a negative value gives one sub-step of dt.
    const int32_t sub_steps = settings_steps < 1 ? 1 : settings_steps > 16 ? 16 : settings_steps;
    const float h = settings_steps >= 1 && settings_steps <= 16 ? dt / float(settings_steps)
                    : settings_steps > 16                        ? dt * 0.0625f
                                                                 : dt;
    step->sub_step = h;
    const int32_t bodies = step->body_count;
    // If any of these three tables cannot grow, the step ends before any velocity is integrated.
    if (!GrowArray(&step->body_writable, &step->body_writable_capacity, bodies) ||
        !GrowArray(&step->body_start_center, &step->body_start_center_capacity, bodies) ||
        !GrowArray(&step->body_motion, &step->body_motion_capacity, bodies))
        return;
    VelocityJob velocities{step, dt};
    StepRowsRun(app, VelJob_Run, &velocities, bodies, 2048);
    // If joint collection fails, the step goes on with no joints rather than ending.
    if (!JointsCollect(w, app)) step->joint_count = 0;
    JointFilterPairs(w, app);

    if (!RigidContactPhases(w, app, dt)) return;
    // Waking follows the contact phases, so woken rows' resting contacts can be narrowed again. It
    // comes before the solver bodies are filled, so woken rows enter the solve with their
    // velocities.
    WakeTouched(w, step, dt);

    if (!GrowArray(&step->solver_bodies, &step->solver_body_capacity, bodies)) return;
    step->solver_body_count = bodies;
    StepTableJob tables{step};
    StepRowsRun(app, SBodyJob_Run, &tables, bodies, 2048);
    const int32_t contacts = step->contact_table.count;
    if (!GrowArray(&step->contact_infos, &step->contact_info_capacity, contacts) ||
        !GrowArray(&step->contact_refs, &step->contact_ref_capacity, contacts))
        return;
    StepRowsRun(app, CInfoJob_Run, &tables, contacts, 2048);
    JointsPrepare(w, app, h);
    if (!ColourConstraints(w, step)) return;
    if (kst_rigid_color_check) ColourCheck(step);
    const int32_t n = step->constraint_count;
    if (!GrowArray(&step->overflow_constraints, &step->overflow_capacity, n)) return;
    PrepJob prepare{w};
    // PrepJob covers only the overflow set: the refs from the overflow colour's start to the
    // total, in pieces of 64.
    StepRowsRun(app, PrepJob_Run, &prepare, step->contact_ref_total - step->contact_colour_start[kOverflowColour], 64);

    const KST_Physics2DRigidSettings& rs = w->rigid;
    SolverContext2D context{};
    context.world = w;
    context.step = step;
    context.sub_steps = sub_steps;
    context.h = h;
    context.inv_h = 1.0f / h;
    // The contact stiffness is capped at a quarter of the sub-step rate. With h = 1/240 the cap is
    // 60 Hz, so 30 Hz stays and 100 Hz becomes 60. Contacts with statics use twice the capped
    // value.
    const float hertz = rs.contact_hertz < 0.25f * context.inv_h ? rs.contact_hertz : 0.25f * context.inv_h;
    context.contact_softness = SoftnessOf(hertz, rs.contact_damping, h);
    context.static_softness = SoftnessOf(2.0f * hertz, rs.contact_damping, h);
    context.totals = step->any_event_wanted;

    const int32_t width = RigidLaneWidth();
    step->lane_width = width;
    LaneGroupStarts(step, width);
    if (!LaneBlock_Prepare(step, width)) return;
    WidePrepJob lanes{step, context.contact_softness, context.static_softness, w};
    StepRowsRun(app, width == 8 ? WidePrepJob_Run8 : WidePrepJob_Run4, &lanes, step->lane_group_count, 64);

    context.push_speed = rs.contact_push_speed;
    context.bounce_threshold = rs.bounce_threshold;
    context.gravity[0] = rs.gravity[0];
    context.gravity[1] = rs.gravity[1];
    // A max_linear_speed of zero or less means no limit. 3.4e38 is near the largest float.
    context.max_linear_speed = rs.max_linear_speed > 0.0f ? rs.max_linear_speed : 3.4e38f;
    const int32_t job_workers = Job_WorkerCount(app), cores = SolverCoreCount();
    // Job workers are capped at cores minus one, leaving one core for the calling thread. For
    // example, 7 workers on 4 cores offer 3.
    const int32_t wanted = SolverThreadCount(job_workers < cores ? job_workers : cores - 1, bodies, n);
    // While the back-off window is open, the solve runs on the calling thread alone, even when
    // more threads were wanted.
    context.worker_count = SolveBackoff_Alone(&w->solve_backoff) ? 1 : wanted;
    if (!RSolve(app, &context)) return;
    step->solver_threads = context.worker_count;
    // Only steps that wanted two or more threads feed the back-off, including those that solved
    // alone in a window.
    if (wanted >= 2) SolveBackoff_Next(&w->solve_backoff, RSolveHeldUp(&context));

    FinalJob finish{w, {}, {0}};
    // Finalisation runs in pieces of 512. bad_poses is an atomic that any piece may add to.
    StepRowsRun(app, FinalJob_Run, &finish, bodies, 512);
    step->bad_poses = finish.bad_poses.load();
    if (step->joint_count > 0) JointsFinish(step, app, context.inv_h);
    // Continuous collision uses the finalisation's max_motion as its margin, so it has to run
    // after FinalJob.
    RunContinuous(w, app, finish);
    SleepUpdate(w, step, dt);
}
