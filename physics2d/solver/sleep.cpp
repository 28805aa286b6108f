// Sleep timers, sleep groups by union-find over the step's contacts, and waking by group key.

#include "physics2d/solver/sleep.h"

#include <cmath>
#include <cstdlib>

#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/driver/stages.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/solver/contact_solver.h"
#include "physics2d/solver/joint_rows.h"
#include "physics2d/world/physics_world.h"

// NaN compares unequal to zero, so a NaN velocity counts as motion.
static bool NotZero(float v) { return !(v == 0.0f); }  // NaN counts as not zero

bool OwnerMoving(const Physics2DState* w, int32_t slot) {
    const RigidStepState* step = w->step;
    if (slot == -1 || !step) return false;
    if (slot < -1) {
        // A mover slot -(k + 2) maps back to mover k. For example, -2 is mover 0 and -5 is mover
        // 3. A k past mover_count reads as still.
        const int32_t k = -2 - slot;
        if (k >= w->mover_count) return false;
        const Mover2D* m = MoverRecord(w->movers, k);
        return NotZero(m->velocity[0]) || NotZero(m->angular_velocity) || NotZero(m->velocity[1]);
    }
    // Rows outside body_count, or past the body_motion allocation, read as still. The answer comes
    // from body_motion, not from the Rigidbody2D.
    if (slot >= step->body_count || !step->body_motion || slot >= step->body_motion_capacity) return false;
    const BodyMotion2D& m = step->body_motion[slot];
    return NotZero(m.linear_velocity[0]) || NotZero(m.angular_velocity) || NotZero(m.linear_velocity[1]);
}

int WakeMarked(Physics2DState*, RigidStepState* step) {
    if (!step || !step->wake_marks) return 0;
    int woken = 0;
    for (int32_t i = 0; i < step->body_count; i++) {
        PhysicsBody2D& b = step->bodies[i];
        // A row wakes when its group key is in range and marked. Its timer restarts from zero, so
        // it cannot fall straight back asleep.
        if (!b.asleep || uint32_t(b.sleep_group) >= step->slot_map_size || !step->wake_marks[b.sleep_group]) continue;
        b.asleep = 0;
        b.sleep_time = 0.0f;
        if (b.rigidbody) b.rigidbody->sleeping = 0;
        woken++;
    }
    // The marks are cleared in a second pass. Clearing them in the first loop would leave later
    // rows of the same group unwoken. Only keys held by some row are cleared.
    for (int32_t i = 0; i < step->body_count; i++) {
        const int32_t key = step->bodies[i].sleep_group;
        if (uint32_t(key) < step->slot_map_size) step->wake_marks[key] = 0;
    }
    return woken;
}

// Root uses path halving: each step points a node at its grandparent, shortening later searches.
static int32_t Root(int32_t* parent, int32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The lower row index always becomes the root. The root, and with it the group key taken from its
// entity, is therefore the group's lowest row whatever order the unions come in.
static void Unite(int32_t* parent, int32_t a, int32_t b) {
    a = Root(parent, a);
    b = Root(parent, b);
    if (a == b) return;
    if (a < b)
        parent[b] = a;
    else
        parent[a] = b;
}

static void CountSleeping(RigidStepState* step) {
    int32_t sleeping = 0;
    for (int32_t i = 0; i < step->body_count; i++) sleeping += step->bodies[i].asleep;
    step->sleeping_count = sleeping;
}

void SleepUpdate(Physics2DState* w, RigidStepState* step, float dt) {
    const int32_t n = step->body_count;
    // The parent array is grown to at least one entry even when there are no rows.
    if (!GrowArray(&step->sleep_parents, &step->sleep_parent_capacity, n > 0 ? n : 1)) return;
    int32_t* parent = step->sleep_parents;
    for (int32_t i = 0; i < n; i++) parent[i] = i;
    const KST_Physics2DRigidSettings& rs = w->rigid;
    bool resting = false;
    for (int32_t i = 0; i < n; i++) {
        PhysicsBody2D& b = step->bodies[i];
        const Rigidbody2D* r = b.rigidbody;
        // Sleeping rows, kinematic rows and rows without a Rigidbody2D keep their timers
        // untouched.
        if (b.asleep || b.kinematic || !r) continue;
        // A sleep_mode of 0 never sleeps: its timer is held at zero, which also holds its whole
        // group awake.
        if (r->sleep_mode == 0) {
            b.sleep_time = 0.0f;
            continue;
        }
        const float spin = fabsf(r->angular_velocity);
        // The motion is the linear speed plus the spin in radians times max_extent. For example, v
        // = (0.03, 0.04) gives 0.05, and 57.29578 deg/s with extent 0.5 adds 0.5, for 0.55 in all.
        const float motion = sqrtf(r->velocity[0] * r->velocity[0] + r->velocity[1] * r->velocity[1]) +
                             spin / 57.29578f * b.max_extent;
        const bool still = !(motion > rs.linear_sleep_tolerance) && !(spin > rs.angular_sleep_tolerance);
        b.sleep_time = still ? b.sleep_time + dt : 0.0f;
        resting = resting || b.sleep_time > 0.0f;
    }
    // If no row's timer is above zero, no group can reach time_to_sleep. Only the sleeping count
    // is refreshed.
    if (!resting) {
        CountSleeping(step);
        return;
    }
    // dynamic is true for any in-range, non-kinematic row, sleeping rows included.
    auto dynamic = [&](int32_t slot) { return slot >= 0 && slot < n && !step->bodies[slot].kinematic; };
    // A contact between two dynamic rows joins their groups. A dynamic row touching a moving
    // non-dynamic side (a kinematic row or a mover) has its timer reset, so it stays awake on a
    // moving platform.
    for (int32_t k = 0; k < step->constraint_count && step->contact_refs; k++) {
        const ContactRef2D& ref = step->contact_refs[k];
        const bool da = dynamic(ref.body_a), db = dynamic(ref.body_b);
        if (da && db) {
            Unite(parent, ref.body_a, ref.body_b);
        } else if (da != db) {
            const int32_t body = da ? ref.body_a : ref.body_b, other = da ? ref.body_b : ref.body_a;
            if (OwnerMoving(w, other)) step->bodies[body].sleep_time = 0.0f;
        }
    }
    // Joints join the groups of two dynamic bodies; a moving non-dynamic side keeps the other awake.
    auto moving = [&](int32_t body) {
        const BodyMotion2D& m = step->body_motion[body];
        return NotZero(m.linear_velocity[0]) || NotZero(m.linear_velocity[1]) || NotZero(m.angular_velocity);
    };
    for (int32_t k = 0; k < step->joint_count; k++) {
        const JointRow& j = step->joint_rows[k];
        if (!j.active || j.body_a < 0) continue;
        if (dynamic(j.body_a)) {
            if (dynamic(j.body_b))
                Unite(parent, j.body_a, j.body_b);
            else if (OwnerMoving(w, j.body_b))
                step->bodies[j.body_a].sleep_time = 0.0f;
        } else if (dynamic(j.body_b) && moving(j.body_a)) {
            step->bodies[j.body_b].sleep_time = 0.0f;
        }
    }
    // Without memory for the group minima nobody falls asleep in this step.
    float* smallest = static_cast<float*>(malloc(size_t(n) * sizeof(float)));
    if (!smallest) return;
    for (int32_t i = 0; i < n; i++) smallest[i] = 3.4e38f;
    for (int32_t i = 0; i < n; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        if (b.asleep || b.kinematic) continue;
        float& group = smallest[Root(parent, i)];
        // Each root keeps its group's smallest timer. A NaN timer is taken as the minimum, and
        // time_to_sleep <= NaN is false, so a NaN keeps the whole group awake.
        group = b.sleep_time < group || std::isnan(b.sleep_time) ? b.sleep_time : group;
    }
    for (int32_t i = 0; i < n; i++) {
        PhysicsBody2D& b = step->bodies[i];
        if (b.asleep || b.kinematic) continue;
        const int32_t root = Root(parent, i);
        const float group = smallest[root];
        // A group sleeps only when its smallest awake timer has reached time_to_sleep, and a
        // negative time_to_sleep turns sleep off. For example, timers 0.6 and 0.4 against 0.5 give
        // a minimum of 0.4, so the group stays awake.
        if (!(rs.time_to_sleep <= group) || rs.time_to_sleep < 0.0f) continue;
        b.asleep = 1;
        // Every member is keyed by its root's entity slot, which is the key WakeMarked uses to
        // wake the group together.
        b.sleep_group = int32_t(Entity_SlotOf(step->bodies[root].entity));
        if (Rigidbody2D* r = b.rigidbody) {
            r->sleeping = 1;
            r->velocity[0] = r->velocity[1] = 0.0f;
            r->angular_velocity = 0.0f;
        }
    }
    free(smallest);
    CountSleeping(step);
}
