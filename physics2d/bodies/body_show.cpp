// The pose write-back: once per frame each moving body's pose goes into its
// Transform, blended between the last two ticks or extrapolated, unless
// somebody else moved the Transform since the last write.

#include <cmath>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/driver/stages.h"
#include "physics2d/world/physics_world.h"
#include "world/transform/transform.h"

namespace {

// Parameters every ShowBody call in one frame reads without changing them. BodiesShow passes its
// blend argument as alpha and its extrapolate argument as step. Mode 1 blends the pose by alpha,
// and mode 2 moves the pose ahead by alpha times step.
struct ShowJob {
    Physics2DState* world;
    App* app;
    float alpha;
    float step;
};

// Writes one body's pose into its Transform. The pose comes from the Rigidbody2D interpolation
// field: 1 blends the previous tick towards the current one, 2 extrapolates along the velocities,
// and any other value (or no rigidbody) shows the raw pose. A body with no valid pose or no
// Transform is skipped.
void ShowBody(const ShowJob& job, PhysicsBody2D& b, bool parented_pass) {
    if (!b.pose_valid || !b.transform) return;
    // The parented pass never takes this shortcut, because its local result also depends on the
    // parent's transform, which may have changed.
    if (!parented_pass && b.asleep && b.shown_position[0] == b.position[0] && b.shown_position[1] == b.position[1] &&
        b.shown_angle == b.angle)
        return;
    Transform* t = static_cast<Transform*>(b.transform);
    // Equal as floats (NaN differs): otherwise somebody else moved the entity.
    if (!(t->position[0] == b.shown_position[0]) || !(t->position[1] == b.shown_position[1]) ||
        !(t->rotation[2] == b.shown_angle))
        return;
    const Rigidbody2D* r = b.rigidbody;
    const int32_t mode = r ? r->interpolation : 0;
    float x = b.position[0], y = b.position[1], angle = b.angle;
    if (mode == 1) {
        // Example: previous x 2, current x 4 and alpha 0.25 give 2 + 2 * 0.25 = 2.5.
        x = b.previous_position[0] + (b.position[0] - b.previous_position[0]) * job.alpha;
        y = b.previous_position[1] + (b.position[1] - b.previous_position[1]) * job.alpha;
        angle = b.previous_angle + (b.angle - b.previous_angle) * job.alpha;
    } else if (mode == 2) {
        // Example: alpha 0.5 and step 0.02 give ahead 0.01, so a velocity of 3 moves x by 0.03.
        const float ahead = job.alpha * job.step;
        x = b.position[0] + r->velocity[0] * ahead;
        y = b.position[1] + r->velocity[1] * ahead;
        angle = b.angle + r->angular_velocity * ahead;
    }
    if (parented_pass) {
        ParentPose2D p;
        // Turns the world pose into the parent's frame by applying the inverse of the 2x2 linear
        // part to the offset from the parent's translation. Example: m {2,0,0,2} (det 4),
        // translation (1,1) and world (5,3) give dx 4, dy 2, then x = 8/4 = 2 and y = 4/4 = 1.
        ParentAffine(&p, job.app, b.entity, 1);
        if (!p.identity) {
            const float* m = p.linear;
            const float det = m[0] * m[3] - m[2] * m[1];
            // A zero determinant has no inverse, so the position stays in world terms while the
            // angle is still made relative.
            if (det != 0.0f) {
                const float dx = x - p.translation[0], dy = y - p.translation[1];
                x = (m[3] * dx - m[2] * dy) / det;
                y = (-m[1] * dx + m[0] * dy) / det;
            }
            angle -= p.angle;
        }
    }
    // Recording the written values in shown_* is what lets the next frame's equality check spot an
    // outside edit.
    t->position[0] = b.shown_position[0] = x;
    t->position[1] = b.shown_position[1] = y;
    t->rotation[2] = b.shown_angle = angle;
}

// Serves both as the Job_ParallelFor callback and as the serial path. Each row lies in one range,
// and ShowBody writes only its own body and Transform.
void RigidShowJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const ShowJob* job = static_cast<const ShowJob*>(user);
    RigidStepState* step = job->world->step;
    for (int32_t i = first; i < end; i++)
        if (!step->bodies[i].has_parent) ShowBody(*job, step->bodies[i], false);
}

}  // namespace

void BodiesShow(Physics2DState* w, App* app, float blend, float extrapolate) {
    RigidStepState* step = w->step;
    if (!step) return;
    ShowJob job{w, app, blend, extrapolate};
    // With fewer than 256 bodies or no workers, the calling thread does all rows. Otherwise the
    // parallel pass is completed before the parented loop below.
    if (step->body_count >= 256 && Job_WorkerCount(app) >= 1)
        Job_Complete(app, Job_ParallelFor(app, RigidShowJob_Run, &job, step->body_count, 256, 0));
    else
        RigidShowJob_Run(&job, 0, step->body_count, 0);
    // Bodies with a parent read other Transforms: on the calling thread, after the job.
    for (int32_t i = 0; i < step->body_count && step->parented_count > 0; i++)
        if (step->bodies[i].has_parent) ShowBody(job, step->bodies[i], true);
}
