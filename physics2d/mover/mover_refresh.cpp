// The mover refresh of every tick and frame pass: each mover's shape and
// pose from its Transform and collider, who steps in this pass, and the lists
// and counts of the gather.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/jobs/jobs.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/driver/stages.h"
#include "physics2d/mover/mover2d.h"
#include "physics2d/mover/mover_internal.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"

namespace {

// A copy of the collider fields that decide the built shape. It is compared before and after the
// collider read to spot a change.
struct RememberedShape {
    int32_t kind, layer, horizontal;
    float extent[2], center[2], bound_radius;
    uint8_t trigger, one_way;
    ShapePoints2D points;
};

void Remember(const PhysicsShape2D& s, RememberedShape* r) {
    // Zeroing first gives non-polygon shapes a point count of 0, so they compare equal in Same.
    memset(r, 0, sizeof *r);
    r->kind = s.kind;
    r->layer = s.layer;
    r->horizontal = s.horizontal;
    memcpy(r->extent, s.extent, sizeof r->extent);
    memcpy(r->center, s.center, sizeof r->center);
    r->bound_radius = s.bound_radius;
    r->trigger = s.is_trigger;
    r->one_way = s.one_way;
    if (s.kind == SHAPE_POLYGON && s.points) {
        r->points.count = s.points->count;
        // All eight point slots are copied, whatever the count.
        memcpy(r->points.points, s.points->points, sizeof(float) * 2 * 8);
    }
}

bool Same(const RememberedShape& a, const RememberedShape& b) {
    return a.kind == b.kind && a.layer == b.layer && a.horizontal == b.horizontal && a.extent[0] == b.extent[0] &&
           a.extent[1] == b.extent[1] && a.center[0] == b.center[0] && a.center[1] == b.center[1] &&
           a.bound_radius == b.bound_radius && a.trigger == b.trigger && a.one_way == b.one_way &&
           a.points.count == b.points.count &&
           memcmp(a.points.points, b.points.points, sizeof(float) * 2 * size_t(a.points.count)) == 0;
}

struct RefreshJob {
    Physics2DState* world;
    App* app;
    const int32_t* dividers;  // null in a frame pass
    float dt;
};

// Each mover in the range is refreshed, and movers of profile 1 are marked for the frame pass. A
// profile p in 0..5 with divider n > 0 steps on every n-th tick, staggered by entity slot. With n
// = 4, slot 6 steps on ticks where tick % 4 == 2, with step_time 4·dt.
void RefreshJob_Run(void* user, int32_t first, int32_t end, int32_t) {
    const RefreshJob* job = static_cast<const RefreshJob*>(user);
    Physics2DState* w = job->world;
    MoverWorld2D& m = w->movers;
    for (int32_t i = first; i < end; i++) {
        RefreshMover(w, job->app, i);
        const Mover2D* mover = MoverRecord(m, i);
        MoverPose2D& pose = m.poses[i];
        m.frame[i] = mover->profile == 1;
        // Frame movers get a tick interval of 0, unless the tick schedule below also selects them
        // and sets it to n.
        if (m.frame[i]) pose.tick_interval = 0;
        m.solve[i] = 0;
        // A frame pass, or a profile outside 0..5, leaves the mover out of the tick solve.
        if (!job->dividers || mover->profile < 0 || mover->profile > 5) continue;
        const int32_t n = job->dividers[mover->profile];
        if (n <= 0 || w->tick_count % uint64_t(n) != Entity_SlotOf(m.shapes[i].entity) % uint32_t(n)) continue;
        m.step_time[i] = float(n) * job->dt;
        m.solve[i] = 1;
        // The interval is clamped to the uint16 range.
        pose.tick_interval = uint16_t(n < 65535 ? n : 65535);
    }
}

}  // namespace

// The low five bits hold the layer. A mover with no shape or a trigger shape is not solid, and
// only a trigger that has a shape gets the trigger bit.
void MoverFlags(Physics2DState* w, int32_t i) {
    const PhysicsShape2D& s = w->movers.shapes[i];
    uint32_t flags = uint32_t(s.layer) & 31u;
    if (s.kind == SHAPE_NONE || s.is_trigger) flags |= MOVER_NOT_SOLID;
    if (s.kind != SHAPE_NONE && s.is_trigger) flags |= MOVER_TRIGGER;
    if (s.one_way) flags |= MOVER_ONE_WAY;
    w->movers.flags[i] = flags;
}

void BuildShape(PhysicsShape2D* shape) {
    float sine, cosine;
    SinCosDeg(shape->angle, &sine, &cosine);
    BuildShapeSC(shape, sine, cosine);
}

void RefreshMover(Physics2DState* w, App* app, int32_t i) {
    MoverWorld2D& m = w->movers;
    PhysicsShape2D& s = m.shapes[i];
    Mover2D* mover = MoverRecord(m, i);
    MoverPose2D& pose = m.poses[i];
    const Transform* t = static_cast<const Transform*>(s.transform);
    ParentPose2D parent;
    ParentAffine(&parent, app, s.entity, s.has_parent);
    float world[2];
    // Without a parent, the Transform position is the world position. Otherwise the parent's 2×2
    // linear part and translation map it.
    if (parent.identity) {
        world[0] = t->position[0], world[1] = t->position[1];
    } else {
        world[0] = parent.linear[0] * t->position[0] + parent.linear[2] * t->position[1] + parent.translation[0];
        world[1] = parent.linear[1] * t->position[0] + parent.linear[3] * t->position[1] + parent.translation[1];
    }
    const float world_angle = parent.angle + t->rotation[2];
    const float scale[2] = {parent.scale[0] * t->scale[0], parent.scale[1] * t->scale[1]};

    // The shape fields are remembered around the collider and platform reads, so the rebuild below
    // runs only when they change.
    RememberedShape before;
    Remember(s, &before);
    ReadCollider(app, &s, scale);
    ApplyPlatform(app, &s);
    RememberedShape after;
    Remember(s, &after);

    m.trigger[i] = s.is_trigger && s.kind != SHAPE_NONE;
    s.placed->material = s.material > 65535u ? uint16_t(65535) : uint16_t(s.material);
    m.kinematic[i] = mover->kinematic != 0;
    // Kinematic movers never push, and a negative push strength counts as 0.
    m.push[i] = mover->kinematic ? 0.0f : (mover->push_strength > 0.0f ? mover->push_strength : 0.0f);

    // A Transform that no longer matches the pose last recorded as shown was moved from outside.
    // The mover is then snapped to it, as it is on first use.
    const bool foreign = t->position[0] != pose.shown_position[0] || t->position[1] != pose.shown_position[1] ||
                         t->rotation[2] != pose.shown_angle;
    // Current and previous pose are set equal, so the next step's displacement and any
    // interpolation start at zero, and riding ends.
    if (!mover->pose_valid || !pose.shown_valid || foreign) {
        mover->position[0] = mover->previous_position[0] = world[0];
        mover->position[1] = mover->previous_position[1] = world[1];
        mover->angle = mover->previous_angle = world_angle;
        mover->pose_valid = 1;
        mover->riding = 0;
        mover->step_tick = w->tick_count;
        memcpy(pose.previous_position, world, sizeof world);
        memcpy(pose.position, world, sizeof world);
        pose.previous_angle = pose.angle = world_angle;
        pose.tick_stamp = uint32_t(w->tick_count);
        pose.shown_position[0] = t->position[0];
        pose.shown_position[1] = t->position[1];
        pose.shown_angle = t->rotation[2];
        pose.shown_valid = 1;
    }
    pose.interpolate = mover->interpolate;

    // moved compares the shape's last built pose with the mover's pose before copying that pose
    // in.
    const bool moved = s.position[0] != mover->position[0] || s.position[1] != mover->position[1] ||
                       s.angle != mover->angle;
    s.position[0] = mover->position[0];
    s.position[1] = mover->position[1];
    s.angle = mover->angle;
    // The step time is reset here and set again by RefreshJob_Run or MoversFrame only for movers
    // that step.
    m.step_time[i] = 0.0f;
    // A shape that is already posed, unmoved and unchanged keeps its bounds, flags and dirty mark.
    // Otherwise it is rebuilt, its bounds and flags are redone, and it is marked dirty.
    if (s.posed && !moved && Same(before, after)) return;
    s.posed = 1;
    BuildShape(&s);
    memcpy(m.bounds[i], s.placed->bounds, sizeof(float) * 4);
    MoverFlags(w, i);
    m.dirty[i] = 1;
}

// The counts of trigger, kinematic, pushing and one-way movers.
static void MoverCounts(Physics2DState* w) {
    MoverWorld2D& m = w->movers;
    m.trigger_count = m.kinematic_count = m.pushing_count = m.one_way_count = 0;
    for (int32_t i = 0; i < w->mover_count; i++) {
        m.trigger_count += m.trigger[i];
        m.kinematic_count += m.kinematic[i];
        m.pushing_count += m.push[i] > 0.0f;
        m.one_way_count += (m.flags[i] & MOVER_ONE_WAY) != 0;
    }
}

// Both lists are built in mover row order from the solve and frame flags.
void MoverLists(Physics2DState* w) {
    MoverWorld2D& m = w->movers;
    m.solve_count = m.frame_count = 0;
    for (int32_t i = 0; i < w->mover_count; i++) {
        if (m.solve[i]) m.solve_list[m.solve_count++] = i;
        if (m.frame[i]) m.frame_list[m.frame_count++] = i;
    }
    MoverCounts(w);
}

void MoversRefresh(Physics2DState* w, App* app, const int32_t dividers[6], float dt) {
    const int32_t n = w->mover_count;
    if (n <= 0) {
        w->movers.solve_count = w->movers.frame_count = 0;
        return;
    }
    RefreshJob job{w, app, dividers, dt};
    // Up to 1024 movers, or with no worker threads, the refresh runs on this thread. Larger counts
    // run as a parallel job in batches of 1024, which this call waits for.
    if (n <= 1024 || Job_WorkerCount(app) == 0)
        RefreshJob_Run(&job, 0, n, 0);
    else
        Job_Complete(app, Job_ParallelFor(app, RefreshJob_Run, &job, n, 1024, 0));
    w->movers.moved = 1;
    MoverLists(w);
}

// Only the frame movers are refreshed. Every solve flag is cleared so that tick movers do not step
// again, then frame movers of profile 1 are solved with the frame dt. The result is 1 when a solve
// ran.
int MoversFrame(Physics2DState* w, App* app, float dt) {
    MoverWorld2D& m = w->movers;
    if (m.frame_count <= 0) {
        m.solve_count = 0;
        return 0;
    }
    for (int32_t k = 0; k < m.frame_count; k++) RefreshMover(w, app, m.frame_list[k]);
    m.solve_count = 0;
    for (int32_t i = 0; i < w->mover_count; i++) m.solve[i] = 0;
    // A frame dt of zero or less refreshes the movers but steps none.
    if (dt > 0.0f) {
        for (int32_t k = 0; k < m.frame_count; k++) {
            const int32_t i = m.frame_list[k];
            if (MoverRecord(m, i)->profile != 1) continue;
            m.step_time[i] = dt;
            m.solve[i] = 1;
            m.solve_list[m.solve_count++] = i;
        }
    }
    MoverCounts(w);  // the counts follow the refreshed frame movers
    if (m.solve_count == 0) return 0;
    MoverSolve(w, app);
    return 1;
}
