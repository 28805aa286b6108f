// The movers' pose write-back of the frame pass: the physics pose (blended
// over the mover's tick interval) into the Transform, or, when somebody else
// moved the Transform, the mover teleported there.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/driver/stages.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/world/physics_world.h"
#include "world/transform/transform.h"

namespace {

// Settings shared by every ShowOne call of one pass. alpha is the fraction of a tick that has
// elapsed, and it is added to the whole ticks counted since the pose was stamped.
struct ShowJob {
    Physics2DState* world;
    App* app;
    float alpha;
};

// Writes mover row i's pose into its Transform in parent-local terms. If the Transform no longer
// holds what this function last wrote, the mover is teleported to the Transform's pose instead.
// Rows without a Transform or a Mover2D record are skipped.
void ShowOne(const ShowJob* job, int32_t i) {
    Physics2DState* w = job->world;
    MoverWorld2D& m = w->movers;
    MoverPose2D& pose = m.poses[i];
    Transform* t = static_cast<Transform*>(pose.transform);
    Mover2D* mover = MoverRecord(m, i);
    if (!t || !mover) return;
    // M is the parent's 2x2 linear part, stored column by column, and T is its translation. The
    // identity defaults make local and world coordinates equal when there is no live parent.
    float M[4] = {1, 0, 0, 1}, T[2] = {0, 0}, parent_angle = 0.0f;
    bool parent = false;
    if (pose.has_parent) {
        const Entity p = Transform_GetParent(job->app, m.shapes[i].entity);
        if (Entity_GenerationOf(p) != 0) {
            float matrix[16];
            Transform_WorldMatrix(matrix, job->app, p);
            M[0] = matrix[0], M[1] = matrix[1], M[2] = matrix[4], M[3] = matrix[5];
            T[0] = matrix[12], T[1] = matrix[13];
            // The parent angle is read from the first column. A zero column gives 0 so that atan2
            // is never asked for the angle of (0, 0).
            parent_angle = (M[0] != 0.0f || M[1] != 0.0f) ? Atan2Deg(M[1], M[0]) : 0.0f;
            parent = true;
        }
    }
    float angle = pose.angle;
    // This is exact float equality against the values stored at the end of this function, so any
    // outside write to the Transform, however small, counts as a teleport.
    if (!(t->position[0] == pose.shown_position[0] && t->position[1] == pose.shown_position[1] &&
          t->rotation[2] == pose.shown_angle)) {
        // Converts the Transform's local position to world space as M times local plus T.
        const float world[2] = {M[0] * t->position[0] + M[2] * t->position[1] + T[0],
                                M[1] * t->position[0] + M[3] * t->position[1] + T[1]};
        angle = t->rotation[2] + parent_angle;
        mover->position[0] = mover->previous_position[0] = world[0];
        mover->position[1] = mover->previous_position[1] = world[1];
        mover->angle = mover->previous_angle = angle;
        // Previous and current poses are set equal and stamped with the current tick, so the blend
        // below shows the teleported pose whatever f turns out to be.
        mover->step_tick = w->tick_count;
        memcpy(pose.previous_position, world, sizeof world);
        memcpy(pose.position, world, sizeof world);
        pose.previous_angle = pose.angle = angle;
        pose.tick_stamp = uint32_t(w->tick_count);
    }
    float position[2] = {pose.position[0], pose.position[1]};
    if (pose.interpolate && pose.tick_interval != 0) {
        // The blend factor is (ticks since the stamp + alpha) / interval. For example, with
        // interval 2, stamp 10, tick_count 11 and alpha 0.5, f = 1.5 / 2 = 0.75. The unsigned
        // subtraction survives wraparound of the tick count, and past the interval f clamps to 1,
        // which holds the current pose.
        float f = (float(uint32_t(uint32_t(w->tick_count) - pose.tick_stamp)) + job->alpha) / float(pose.tick_interval);
        f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
        position[0] = pose.previous_position[0] + (pose.position[0] - pose.previous_position[0]) * f;
        position[1] = pose.previous_position[1] + (pose.position[1] - pose.previous_position[1]) * f;
        angle = pose.previous_angle + (pose.angle - pose.previous_angle) * f;
    }
    if (pose.has_parent && parent) {
        // Applies the inverse of M to (world - T). When the parent's matrix is singular, the world
        // position is written unchanged as the local one, while the angle is still made
        // parent-relative.
        const float det = M[0] * M[3] - M[2] * M[1];
        if (det != 0.0f) {
            const float dx = position[0] - T[0], dy = position[1] - T[1];
            position[0] = (M[3] * dx - M[2] * dy) / det;
            position[1] = (-M[1] * dx + M[0] * dy) / det;
        }
        angle -= parent_angle;
    }
    t->position[0] = position[0];
    t->position[1] = position[1];
    t->rotation[2] = angle;
    // These values are remembered so that the next pass can tell an outside edit from its own
    // write.
    pose.shown_position[0] = position[0];
    pose.shown_position[1] = position[1];
    pose.shown_angle = angle;
}

// Steps only the unparented rows in [first, end). MoversShow handles parented rows serially
// afterwards, so every unparented mover's Transform is written before any parent world matrix is
// read.
void ShowJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const ShowJob* job = static_cast<const ShowJob*>(user);
    for (int32_t i = first; i < end; i++)
        if (!job->world->movers.poses[i].has_parent) ShowOne(job, i);
}

}  // namespace

// blend is the alpha of the frame. The unparented rows are split into jobs of 2048 only when there
// are at least 4096 movers and worker threads exist. Job_Complete waits for those jobs before the
// serial pass over the parented rows begins.
void MoversShow(Physics2DState* w, App* app, float blend) {
    const int32_t n = w->mover_count;
    if (n <= 0) return;
    ShowJob job{w, app, blend};
    if (n >= 4096 && Job_WorkerCount(app) > 0)
        Job_Complete(app, Job_ParallelFor(app, ShowJob_Run, &job, n, 2048, 0));
    else
        ShowJob_Run(&job, 0, n, 0);
    for (int32_t k = 0; k < w->movers.parented_count; k++) ShowOne(&job, w->movers.parented[k]);
}
