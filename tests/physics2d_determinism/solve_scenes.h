#pragma once
// Scenes for the parallel solve: a pyramid of unit boxes, optionally beside a
// plank that carries a row of boxes (so that one body has far more than 24
// writing contacts), a long hinge chain and a hub held by many distance
// joints (more than 24 of them write the hub), stepped in a fresh engine with a given number of job
// workers and lane width; the run's hash covers the bit patterns of every
// body's pose and velocities, every contact's impulses and every joint's
// stored impulses and reaction; a subscriber
// hashes the impulses that the enter and stay events carry.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "assets/asset_database.h"
#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/colliders/colliders.h"
#include "physics2d/joints/joints.h"
#include "physics2d/solver/joint_rows.h"
#include "physics2d/physics2d.h"
#include "physics2d/solver/constraint_colouring.h"
#include "physics2d/solver/contact_lanes.h"
#include "physics2d/world/physics_world.h"
#include "render/lines/line_points.h"
#include "tests/physics2d/physics_events.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/tags/tag_manager.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/world.h"

struct SolveScene {
    int32_t base = 100;        // boxes in the pyramid's lowest row (0: no pyramid)
    int32_t plank_boxes = 0;   // boxes on the plank beside it (0: no plank)
    int32_t ticks = 120;
    int32_t loose_boxes = 0;  // boxes far apart high above everything, touching nothing
    bool poison = false;      // after the first tick the top box and a plank box get NaN velocities
    int32_t chain_links = 0;  // links of a hinge chain hanging from the world beside the pyramid
    int32_t hub_spokes = 0;   // boxes around a hub body, each tied to it by a distance joint
    bool hold_workers = false;  // every job worker is kept busy through the run, as on a loaded machine
    int32_t backoff_every = 0;  // every this many ticks the world backs off to the calling thread for 3 steps
};

struct SolveRun {
    uint64_t hash = 0;
    int32_t solver_threads = 0;  // of the last tick
    int32_t most_threads = 0;
    int32_t least_threads = 0;   // over the ticks after the first
    int32_t overflow = 0;        // overflow contacts in the last tick
    int32_t colours = 0;
    int32_t lane_width = 0;
    int32_t color_errors = 0;
    int32_t bodies = 0;
    float top_height = 0.0f;  // of the pyramid's top box at the end
    int32_t loose_finite = 0;      // loose boxes whose pose and velocity stayed finite
    int32_t loose_like_first = 0;  // loose boxes with the first one's velocity
    float loose_velocity = 0.0f;   // the first loose box's vertical velocity
    uint64_t event_hash = 0;        // of the enter and stay payloads' impulses
    int64_t event_payloads = 0;
    int32_t joints = 0;          // joint rows in the last tick
    int32_t joint_overflow = 0;  // of them solved in the overflow set
    float chain_bottom = 0.0f;   // height of the chain's last link
};

class SolveHash {
public:
    template <typename T>
    void Add(const T& value) {
        unsigned char bytes[sizeof value];
        memcpy(bytes, &value, sizeof value);
        for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 1099511628211ull;
    }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 14695981039346656037ull;
};

// Keeps every job worker busy until release is set: the solve's other workers
// then never start, and the calling thread must do the step alone.
struct HeldWorkers {
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> release{0};
    static void Run(void* user, int32_t, int32_t, int32_t) {
        HeldWorkers* held = static_cast<HeldWorkers*>(user);
        held->started.fetch_add(1);
        while (!held->release.load()) std::this_thread::yield();
    }
    JobHandle Hold(App* app) {
        const int32_t workers = Job_WorkerCount(app);
        const JobHandle handle = Job_ParallelFor(app, Run, this, workers, 1, 0);
        while (started.load() < workers) std::this_thread::yield();
        return handle;
    }
};

inline Entity SolveBox(App* app, float x, float y, float w, float h, bool body) {
    const Entity e = Entity_Create(app);
    Transform* t = static_cast<Transform*>(Component_Add(app, e, KST_TYPE_TRANSFORM));
    t->position[0] = x;
    t->position[1] = y;
    if (body) Component_Add(app, e, KST_TYPE_RIGIDBODY2D);
    BoxCollider2D* b = static_cast<BoxCollider2D*>(Component_Add(app, e, KST_TYPE_BOX_COLLIDER2D));
    b->size[0] = w;
    b->size[1] = h;
    return e;
}

// worker_setting as KST_JobSettings.worker_count (-1: no workers); lanes as kst_rigid_lanes.
inline SolveRun RunSolveScene(const SolveScene& scene, int32_t worker_setting, int32_t lanes) {
    SolveRun run;
    App app{};
    EXPECT_EQ(World_Init(&app), 1);
    KST_JobSettings jobs{};
    jobs.worker_count = worker_setting;
    EXPECT_EQ(Job_Init(&app, &jobs), 1);
    const int32_t saved_lanes = kst_rigid_lanes, saved_check = kst_rigid_color_check;
    const int32_t errors_before = kst_rigid_color_errors;
    kst_rigid_lanes = lanes;
    kst_rigid_color_check = 1;

    SolveBox(&app, 0.0f, -0.5f, 400.0f, 1.0f, false);
    Entity top{}, plank_box{};
    for (int32_t row = 0; row < scene.base; row++) {
        const int32_t count = scene.base - row;
        for (int32_t k = 0; k < count; k++)
            top = SolveBox(&app, -0.5f * float(count - 1) + float(k), 0.5f + float(row), 1.0f, 1.0f, true);
    }
    if (scene.plank_boxes > 0) {
        const float left = 0.5f * float(scene.base) + 10.0f, length = 1.2f * float(scene.plank_boxes);
        SolveBox(&app, left + 0.5f * length, 0.25f, length + 2.0f, 0.5f, true);
        for (int32_t k = 0; k < scene.plank_boxes; k++)
            plank_box = SolveBox(&app, left + 0.6f + 1.2f * float(k), 1.0f, 1.0f, 1.0f, true);
    }
    std::vector<Entity> links;
    for (int32_t k = 0; k < scene.chain_links; k++) {
        const Entity link = SolveBox(&app, 150.0f, 1100.0f - 0.5f - float(k), 0.2f, 1.0f, true);
        HingeJoint2D* h = static_cast<HingeJoint2D*>(Component_Add(&app, link, KST_TYPE_HINGE_JOINT2D));
        h->joint.connected_body = k > 0 ? links.back() : 0;
        h->joint.anchor[1] = 0.5f;
        links.push_back(link);
    }
    if (!links.empty())
        static_cast<Rigidbody2D*>(Component_Get(&app, links.back(), KST_TYPE_RIGIDBODY2D))->velocity[0] = 5.0f;
    if (scene.hub_spokes > 0) {
        const Entity hub = SolveBox(&app, -150.0f, 20.0f, 2.0f, 2.0f, true);
        for (int32_t k = 0; k < scene.hub_spokes; k++) {
            const float a = 6.2831855f * float(k) / float(scene.hub_spokes);
            const Entity spoke = SolveBox(&app, -150.0f + 4.0f * std::cos(a), 20.0f + 4.0f * std::sin(a), 0.5f, 0.5f, true);
            DistanceJoint2D* d = static_cast<DistanceJoint2D*>(Component_Add(&app, spoke, KST_TYPE_DISTANCE_JOINT2D));
            d->joint.connected_body = hub;
            d->joint.auto_configure_connected_anchor = 0;  // to the hub's centre: a distance of 4
        }
    }
    CollisionImpulseHash events;
    events.Subscribe(&app);
    std::vector<Entity> loose;
    for (int32_t k = 0; k < scene.loose_boxes; k++)
        loose.push_back(SolveBox(&app, -2000.0f + 3.0f * float(k % 400), 500.0f + 3.0f * float(k / 400), 1.0f, 1.0f, true));
    HeldWorkers held;
    const JobHandle hold = scene.hold_workers ? held.Hold(&app) : 0;
    for (int32_t tick = 0; tick < scene.ticks; tick++) {
        if (scene.backoff_every > 0 && tick % scene.backoff_every == 1) app.physics2d->solve_backoff.serial_left = 3;
        if (tick == 1 && scene.poison) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (Entity e : {top, plank_box}) {
                if (!e) continue;
                Rigidbody2D* r = static_cast<Rigidbody2D*>(Component_Get(&app, e, KST_TYPE_RIGIDBODY2D));
                r->velocity[0] = r->velocity[1] = nan;
                r->angular_velocity = std::numeric_limits<float>::infinity();
            }
        }
        Physics2D_Tick(&app);
        Event_Dispatch(&app);
        const RigidStepState* step = app.physics2d->step;
        if (step->solver_threads > run.most_threads) run.most_threads = step->solver_threads;
        if (tick == 1 || (tick > 1 && step->solver_threads < run.least_threads)) run.least_threads = step->solver_threads;
    }
    held.release.store(1);
    if (hold) Job_Complete(&app, hold);

    const RigidStepState* step = app.physics2d->step;
    SolveHash hash;
    for (int32_t i = 0; i < step->body_count; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        hash.Add(b.position), hash.Add(b.angle);
        hash.Add(b.rigidbody->velocity), hash.Add(b.rigidbody->angular_velocity);
    }
    const ContactTable2D& t = step->contact_table;
    for (int32_t i = 0; i < t.count; i++) {
        const Contact2D& c = t.contacts[i];
        hash.Add(c.key);
        for (int32_t k = 0; k < c.point_count; k++) {
            hash.Add(c.points[k].normal_impulse), hash.Add(c.points[k].tangent_impulse);
            hash.Add(c.points[k].total_normal_impulse), hash.Add(c.points[k].total_tangent_impulse);
        }
    }
    for (int32_t i = 0; i < step->joint_count; i++) {
        const Joint2D* j = static_cast<const Joint2D*>(step->joint_rows[i].component);
        hash.Add(j->linear_impulse), hash.Add(j->angular_impulse), hash.Add(j->axial_impulse);
        hash.Add(j->reaction_force), hash.Add(j->reaction_torque);
    }
    run.joints = step->joint_count;
    run.joint_overflow = step->joint_total - step->joint_colour_start[kOverflowColour];
    if (!links.empty())
        run.chain_bottom = static_cast<const Rigidbody2D*>(Component_Get(&app, links.back(), KST_TYPE_RIGIDBODY2D))->position[1];
    run.hash = hash.Value();
    run.event_hash = events.hash;
    run.event_payloads = events.payloads;
    run.solver_threads = step->solver_threads;
    run.overflow = step->contact_ref_total - step->contact_colour_start[kOverflowColour];
    run.colours = step->colour_count;
    run.lane_width = step->lane_width;
    run.bodies = step->body_count;
    if (scene.base > 0) {
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(&app, top, KST_TYPE_RIGIDBODY2D));
        run.top_height = r->position[1];
    }
    for (size_t k = 0; k < loose.size(); k++) {
        const Rigidbody2D* r = static_cast<const Rigidbody2D*>(Component_Get(&app, loose[k], KST_TYPE_RIGIDBODY2D));
        if (k == 0) run.loose_velocity = r->velocity[1];
        if (std::isfinite(r->position[0]) && std::isfinite(r->position[1]) && std::isfinite(r->velocity[0]) &&
            std::isfinite(r->velocity[1]) && std::isfinite(r->angular_velocity))
            run.loose_finite++;
        if (r->velocity[0] == 0.0f && r->velocity[1] == run.loose_velocity) run.loose_like_first++;
    }
    run.color_errors = kst_rigid_color_errors - errors_before;
    kst_rigid_lanes = saved_lanes;
    kst_rigid_color_check = saved_check;

    for (uint32_t id : events.subscriptions) Event_Unsubscribe(&app, id);
    events.app = nullptr;
    World_Clear(&app);
    World_Shutdown(&app);
    Physics2D_Shutdown(&app);
    Job_Shutdown(&app);
    Asset_Shutdown(&app);
    Lines_Shutdown(&app);
    EntityLists_Shutdown(&app);
    TagManager_Shutdown(&app);
    return run;
}
