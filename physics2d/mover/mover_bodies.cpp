// Movers in the rigid step: fat boxes and pair queries against rigid shapes,
// solver bodies of infinite mass and the shared push limit.

#include "physics2d/mover/mover_bodies.h"

#include <cmath>
#include <cstring>

#include "core/jobs/jobs.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/gather.h"
#include "physics2d/broadphase/pair_finding.h"
#include "physics2d/contacts/contact_table.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/rigid_step.h"
#include "physics2d/world/physics_world.h"

namespace {

struct MoverFatJob {
    Physics2DState* world;
    float dt;
    int32_t force;
};

// For each mover in the range, decides whether its fat box still covers this step's motion; if
// not, rebuilds the box and flags it for the pair query.
void MoverFatJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const MoverFatJob* job = static_cast<const MoverFatJob*>(user);
    MoverWorld2D& m = job->world->movers;
    const float slop4 = 4.0f * job->world->linear_slop;
    for (int32_t i = first; i < end; i++) {
        // The flag is cleared before the solid check, so a mover that is not solid is never
        // queried.
        m.fat_moved[i] = 0;
        if (m.flags[i] & MOVER_NOT_SOLID) continue;
        const PhysicsShape2D& s = m.shapes[i];
        const Mover2D* mover = MoverRecord(m, i);
        const float* placed = s.placed->bounds;
        float swept[4];
        for (int k = 0; k < 2; k++) {
            // Bounds are swept by one step's travel per axis. For example, placed x [0,1] with
            // velocity 2 and dt 0.5 gives [0,2]. Non-finite travel is treated as none.
            float travel = mover->velocity[k] * job->dt;
            if (!std::isfinite(travel)) travel = 0.0f;
            swept[k] = fminf(placed[k], placed[k] + travel);
            swept[k + 2] = fmaxf(placed[k + 2], placed[k + 2] + travel);
        }
        // The angular velocity is converted from degrees to radians and multiplied by dt. Times
        // the reach (centre distance plus bound radius), this bounds how far any point of the
        // shape can swing in the step.
        float turn = fabsf(mover->angular_velocity / 57.29578f) * job->dt;
        if (!std::isfinite(turn)) turn = 0.0f;
        const float reach = sqrtf(s.center[0] * s.center[0] + s.center[1] * s.center[1]) + s.bound_radius;
        const float margin = reach * turn + slop4;
        float* fat = m.fat_boxes[i];
        // The box is kept if it still holds the swept bounds plus the margin, unless force asks
        // for every box to be rebuilt.
        if (!job->force && swept[0] - margin >= fat[0] && swept[1] - margin >= fat[1] &&
            swept[2] + margin <= fat[2] && swept[3] + margin <= fat[3])
            continue;
        // The extra 0.1 of room lets a box that was just rebuilt last through small further
        // motion.
        const float grow = margin + 0.1f;
        fat[0] = swept[0] - grow, fat[1] = swept[1] - grow;
        fat[2] = swept[2] + grow, fat[3] = swept[3] + grow;
        m.fat_moved[i] = 1;
    }
}

}  // namespace

void MoverFatBoxes(Physics2DState* w, App* app, float dt, int force) {
    RigidStepState* step = w->step;
    const int32_t n = w->mover_count;
    if (!step || n <= 0) return;
    // When the mover count differs from the last pass, every box is rebuilt and flagged.
    if (n != step->seen_mover_count) force = 1;
    step->seen_mover_count = n;
    MoverFatJob job{w, dt, force};
    // Work is split across workers in batches of 512, and only when there are more than 255 movers
    // and at least one worker; otherwise it runs inline.
    if (n > 255 && Job_WorkerCount(app) >= 1)
        Job_Complete(app, Job_ParallelFor(app, MoverFatJob_Run, &job, n, 512, 0));
    else
        MoverFatJob_Run(&job, 0, n, 0);
}

void MoverQueryJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    Physics2DState* w = static_cast<PairQueryJob*>(user)->world;
    RigidStepState* step = w->step;
    // A worker index without its own scratch or pair list does no work.
    if (worker < 0 || worker >= w->worker_scratch_count || worker >= step->pair_list_count) return;
    QueryScratch2D* sc = &w->worker_scratch[worker];
    PairList2D* list = &step->pair_lists[worker];
    const MoverWorld2D& m = w->movers;
    const uint32_t S = uint32_t(w->static_count), M = uint32_t(w->mover_count);
    const int32_t R = w->rigid_shape_count;
    const ContactTable2D* table = &step->contact_table;
    for (int32_t i = first; i < end; i++) {
        if (!m.fat_moved[i]) continue;
        // Shape indices run statics 0..S-1, then movers S..S+M-1, then rigid shapes from S+M. So a
        // mover's index is S+i, and a candidate c at or above S+M is rigid shape c-S-M.
        const uint32_t a = S + uint32_t(i);
        // The low 5 bits of the flags pick the layer; its mask lists the layers this mover
        // collides with.
        const uint32_t mask = w->layer_masks[m.flags[i] & 31u];
        sc->candidate_count = 0;
        RigidCandidates(w, sc, mask, m.fat_boxes[i]);
        for (int32_t k = 0; k < sc->candidate_count; k++) {
            const uint32_t c = sc->candidates[k];
            if (c < S + M) continue;
            const int32_t j = int32_t(c - S - M);
            // Rigid shapes on kinematic bodies are skipped.
            if (step->body_kinematic[w->rigid_shape_body[j]]) continue;
            if (!((mask >> (w->rigid_shape_flags[j] & 31u)) & 1u)) continue;
            const uint64_t ida = step->shape_ids[a], idc = step->shape_ids[c];
            // Ids are ordered smaller first so the lookup matches however the contact was stored.
            // A pair already in the contact table is not added again.
            if (ContactFind(table, ida < idc ? ida : idc, ida < idc ? idc : ida) >= 0) continue;
            PairAdd(list, w, a, c, R + i);
        }
    }
}

void MoverSolverReset(Physics2DState* w) {
    MoverWorld2D& m = w->movers;
    // Solver bodies are created on demand each step, so -1 marks a mover without one yet. The
    // contact counts restart from 0.
    for (int32_t i = 0; i < w->mover_count; i++) m.solver_body[i] = -1, m.contact_counts[i] = 0;
}

// Returns the mover's solver row, creating it on first use with every field zeroed apart from its
// velocities and delta_rotation[0]. A failed growth returns -1.
int32_t MoverSolverBody(Physics2DState* w, RigidStepState* step, int32_t k) {
    MoverWorld2D& m = w->movers;
    if (k < 0 || k >= w->mover_count) return -1;
    if (m.solver_body[k] >= 0) return m.solver_body[k];
    if (!GrowArray(&step->solver_bodies, &step->solver_body_capacity, step->solver_body_count + 1)) return -1;
    const Mover2D* mover = MoverRecord(m, k);
    SolverBody2D& s = step->solver_bodies[step->solver_body_count];
    memset(&s, 0, sizeof s);
    const bool finite = std::isfinite(mover->velocity[0]) && std::isfinite(mover->velocity[1]);
    s.linear_velocity[0] = finite ? mover->velocity[0] : 0.0f;
    s.linear_velocity[1] = finite ? mover->velocity[1] : 0.0f;
    // Degrees per second become radians per second; non-finite velocities are treated as 0.
    s.angular_velocity = std::isfinite(mover->angular_velocity) ? mover->angular_velocity / 57.29578f : 0.0f;
    s.delta_rotation[0] = 1.0f;
    m.solver_body[k] = step->solver_body_count++;
    return m.solver_body[k];
}

// Slots encode bodies: 0 or more is a solver row, -1 is none, and -2 or less is mover k = -2 -
// slot, so -2 is mover 0 and -5 is mover 3.
int32_t SolverRowOf(Physics2DState* w, RigidStepState* step, int32_t slot) {
    if (slot >= 0) return slot;
    if (slot == -1) return -1;
    const int32_t k = -2 - slot;
    const int32_t row = MoverSolverBody(w, step, k);
    // Only movers with a push strength count their contacts; MoverPushLimit splits the strength
    // across them.
    if (row >= 0 && k < w->mover_count && w->movers.push[k] > 0.0f) w->movers.contact_counts[k]++;
    return row;
}

// The limit per point is push * sub_step / (points * the mover's contacts), and the smaller of the
// two sides is used. For example, push 100, sub_step 1/240, 2 points and 3 contacts gives about
// 0.0694.
float MoverPushLimit(const Physics2DState* w, const ContactRef2D* ref, int32_t point_count) {
    // Close to the largest float, so the result means "no limit" when no mover pushes.
    float limit = 3.4e38f;
    if (w->movers.pushing_count <= 0) return limit;
    const float h = w->step->sub_step;
    for (int32_t slot : {ref->body_a, ref->body_b}) {
        const int32_t k = -2 - slot;
        if (slot >= -1 || k >= w->mover_count) continue;
        const float s = w->movers.push[k];
        // Written as !(s > 0) so that NaN is skipped along with 0 and negative values.
        if (!(s > 0.0f)) continue;
        const int32_t count = w->movers.contact_counts[k];
        const float value = s * h / float((point_count > 1 ? point_count : 1) * (count > 0 ? count : 1));
        if (value < limit) limit = value;
    }
    return limit;
}

// For a mover slot, writes the mover shape's position and returns 1; other slots return 0.
int MoverCentre(const Physics2DState* w, int32_t slot, float out[2]) {
    const int32_t k = -2 - slot;
    if (slot >= -1 || k >= w->mover_count) return 0;
    out[0] = w->movers.shapes[k].position[0];
    out[1] = w->movers.shapes[k].position[1];
    return 1;
}
