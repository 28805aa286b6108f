// The fixed-step driver: by the simulation mode, the world update's tick and
// frame calls and the game's own Physics2D_Simulate run the tick (tables,
// refresh, solver, events, movers, triggers) and the frame pass (frame
// movers, write-back, statistics) in their fixed order.

#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "core/log/log.h"
#include "core/time/time.h"
#include "physics2d/bodies/body_refresh.h"
#include "physics2d/bodies/rigidbody2d.h"
#include "physics2d/bodies/step_record.h"
#include "physics2d/broadphase/mover_grid.h"
#include "physics2d/colliders/polygon_pieces.h"
#include "physics2d/driver/driver.h"
#include "physics2d/driver/stages.h"
#include "physics2d/events/collision_events.h"
#include "physics2d/shapes/shape.h"
#include "physics2d/statics/static_index.h"
#include "physics2d/tables/rebuild_lists.h"
#include "physics2d/world/physics_world.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/world_record.h"

static const float kDefaultStep = 0.016666668f;

const char* const kCollisionEventNames[3] = {"CollisionExit2D", "CollisionEnter2D", "CollisionStay2D"};

static double MillisecondsSince(uint64_t start) {
    return double(Time_Counter() - start) * 1000.0 / double(Time_CounterFrequency());
}

static float FixedInterval(App* app) {
    return app->time && app->time->interval[2] > 0.0f ? app->time->interval[2] : kDefaultStep;
}

void MoverTickDividers(App* app, int32_t out[6]) {
    static const int32_t kWithoutTime[6] = {0, 0, 1, 2, 4, 60};
    if (!app || !app->time) {
        memcpy(out, kWithoutTime, sizeof kWithoutTime);
        return;
    }
    const float fixed = app->time->interval[2] > 0.0f ? app->time->interval[2] : kDefaultStep;
    out[0] = out[1] = 0;
    out[2] = 1;
    for (int group = 3; group <= 5; group++) {
        const float ratio = app->time->interval[group] / fixed + 0.5f;
        // Guarded so that a strange interval cannot make an undefined conversion.
        out[group] = ratio >= 2.0f ? (ratio < 1e9f ? int32_t(ratio) : 1000000000) : 1;
    }
}

// Whether the context has any physics component, enabled or not.
static bool HasPhysicsComponents(App* app) {
    if (Component_Count(app, KST_TYPE_MOVER2D) > 0 || Component_Count(app, KST_TYPE_RIGIDBODY2D) > 0) return true;
    for (int32_t type : COLLIDER_TYPES)
        if (Component_Count(app, type) > 0) return true;
    return false;
}

// The world of a pass, or null when the pass has nothing to do: no context or
// World, or neither a physics world nor any physics component.
static Physics2DState* PassWorld(App* app) {
    if (!app || !app->world) return nullptr;
    if (!app->physics2d && !HasPhysicsComponents(app)) return nullptr;
    return Phys(app);
}

static void SyncColliderGeometry(Physics2DState* w, App* app) {
    TilemapCollidersSync(w, app);
    PolygonCollidersSync(w, app);
    CompositeCollidersSync(w, app);
}

// A changed World structure, a body whose collider changed its number of
// pieces, or a Rigidbody2D whose type or simulated flag changed.
static bool TablesOutOfDate(Physics2DState* w, App* app, bool consume_request) {
    if (!w->lists_built || w->world_version != app->world->structure_version) return true;
    RigidStepState* step = w->step;
    if (!step) return false;
    if (consume_request ? step->rebuild_requested.exchange(0) != 0 : step->rebuild_requested.load() != 0) return true;
    for (int32_t i = 0; i < step->component_count; i++) {
        const RigidComponentEntry2D& c = step->components[i];
        if (c.rigidbody->body_type != c.body_type || c.rigidbody->simulated != c.simulated) return true;
    }
    return false;
}

void Gather(Physics2DState* w, App* app, const int32_t* dividers, float dt) {
    SyncColliderGeometry(w, app);
    if (TablesOutOfDate(w, app, true)) RebuildLists(w, app);
    RefreshStatics(w, app);
    if (!w->lists_built) {
        RebuildLists(w, app);
        RefreshStatics(w, app);
    }
    static const int32_t kNoDividers[6] = {0, 0, 0, 0, 0, 0};
    MoversRefresh(w, app, dividers ? dividers : kNoDividers, dt);
}

// Bodies with a non-finite pose, warned about once each for the life of the step record.
static bool WarnedInsert(RigidStepState* step, Entity entity) {
    const uint64_t key = ((entity << 32) | (entity >> 32)) + 1;
    if (step->warned_size < 2 * step->warned_count + 2 || step->warned_size < 64) {
        const uint32_t size = step->warned_size ? step->warned_size * 2 : 64;
        uint64_t* table = static_cast<uint64_t*>(calloc(size, sizeof(uint64_t)));
        if (!table) return false;
        for (uint32_t i = 0; i < step->warned_size; i++) {
            const uint64_t k = step->warned[i];
            if (!k) continue;
            uint32_t slot = uint32_t((k * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
            while (table[slot]) slot = (slot + 1) & (size - 1);
            table[slot] = k;
        }
        free(step->warned);
        step->warned = table;
        step->warned_size = size;
    }
    uint32_t slot = uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & (step->warned_size - 1);
    for (; step->warned[slot]; slot = (slot + 1) & (step->warned_size - 1))
        if (step->warned[slot] == key) return false;
    step->warned[slot] = key;
    step->warned_count++;
    return true;
}

static void WarnBadPoses(App* app, RigidStepState* step) {
    for (int32_t i = 0; i < step->body_count; i++) {
        const PhysicsBody2D& b = step->bodies[i];
        if (!b.bad_pose || !WarnedInsert(step, b.entity)) continue;
        KST_Log(KST_LOG_WARNING,
                "Rigidbody2D '%s' (entity %u): konumu gecersiz (%g, %g; NaN / sonsuz). Fizik bu govdeyi carpismaya "
                "katmaz; Transform'una ya da hizina gecersiz deger yazan kodu denetleyin",
                Entity_GetName(app, b.entity), Entity_SlotOf(b.entity), double(b.position[0]), double(b.position[1]));
    }
}

// The body refresh over every body.
static void RefreshBodies(Physics2DState* w, App* app, RigidStepState* step, int32_t wake_all, RigidRefreshJob* job) {
    job->world = w;
    job->app = app;
    job->wake_all = wake_all;
    StepRowsRun(app, RigidRefreshJob_Run, job, step->body_count, 768);
    int32_t triggers = 0;
    for (int32_t i = 0; i < w->rigid_shape_count; i++) triggers += (w->rigid_shape_flags[i] >> 9) & 1;
    w->rigid_trigger_count = step->rigid_trigger_count = triggers;
    step->bodies_refreshed = job->slow_path.load();
    step->quiet = job->to_wake.load() == 0 && job->to_sleep.load() == 0;
    step->any_awake = job->awake.load() > 0;
}

// Sleep requests: the awake bodies asked to sleep go to sleep now.
static void PutRequestedToSleep(RigidStepState* step) {
    for (int32_t i = 0; i < step->body_count; i++) {
        PhysicsBody2D& b = step->bodies[i];
        if (b.asleep || !b.sleep_requested) continue;
        b.asleep = 1;
        b.sleep_time = 0.0f;
        b.sleep_group = int32_t(Entity_SlotOf(b.entity));
        Rigidbody2D* r = b.rigidbody;
        r->sleeping = 1;
        r->velocity[0] = r->velocity[1] = 0.0f;
        r->angular_velocity = 0.0f;
    }
}

static void QueryIndexStep(Physics2DState* w, App* app) {
    w->query_index_ready = 0;
    if (!w->lists_built || !PrepareBuffers(w, app)) return;
    if (w->mover_count > 0) GridSync(w, app);
    w->mover_margin = 0.0f;
    w->query_index_version++;
    w->query_index_ready = 1;
}

// The rigid part of a tick: refresh, waking and sleeping, the solver step and its events.
static void RigidPart(Physics2DState* w, App* app, RigidStepState* step, float dt) {
    const uint64_t start = Time_Counter();
    step->any_event_wanted = 0;
    for (int kind = 0; kind < 3; kind++) {
        step->event_wanted[kind] = uint8_t(Event_HasSubscribers(app, kCollisionEventNames[kind]) != 0);
        step->any_event_wanted |= step->event_wanted[kind];
    }
    if (!PrepareBuffers(w, app)) return;
    if (w->mover_count > 0) GridSync(w, app);
    w->mover_margin = 0.0f;
    EffectorsApply(w, app);
    const bool statics_changed = w->statics_version != step->seen_statics_version;
    if (statics_changed) step->bounds_refresh = 1;
    step->seen_statics_version = w->statics_version;
    RigidRefreshJob job{};
    RefreshBodies(w, app, step, statics_changed, &job);
    if (job.bad_pose.load() > 0) WarnBadPoses(app, step);
    if (job.to_wake.load() > 0) {
        bool marked = false;
        for (int32_t i = 0; i < step->body_count; i++) {
            const PhysicsBody2D& b = step->bodies[i];
            if (!b.asleep || !(b.must_wake || statics_changed)) continue;
            if (uint32_t(b.sleep_group) < step->slot_map_size) step->wake_marks[b.sleep_group] = 1, marked = true;
        }
        if (marked) WakeMarked(w, step);
    }
    if (job.to_sleep.load() > 0) PutRequestedToSleep(step);
    bool run = step->bounds_refresh != 0;
    if (!run && step->quiet) run = step->any_awake;
    if (!run && !step->quiet)
        for (int32_t i = 0; i < step->body_count && !run; i++) run = !step->bodies[i].asleep;
    if (!run) run = w->movers.kinematic_count > 0 || w->movers.pushing_count > 0;  // they can push bodies
    step->bad_poses = 0;
    if (run) {
        RigidStep(w, app, dt);
        CollisionEventsCollect(w);
    }
    if (step->bad_poses > 0) WarnBadPoses(app, step);
    CollisionEventsEmit(w, app);
    w->rigid_ms += MillisecondsSince(start);
}

void TickCore(App* app, Physics2DState* w, float dt) {
    const uint64_t start = Time_Counter();
    w->tick_count++;
    w->frame_ticks++;
    int32_t dividers[6];
    MoverTickDividers(app, dividers);
    Gather(w, app, dividers, dt);
    RigidStepState* step = w->step;
    if (step && step->body_count > 0) {
        RigidPart(w, app, step, dt);
    } else {
        // No body: the body grid holds nothing (it is rebuilt from its count once bodies come).
        w->body_grid.count = 0;
        w->body_grid.level_mask = 0;
        if (step) {
            ContactsClear(&step->contact_table);
            step->constraint_count = step->sleeping_count = 0;
            CollisionEventsEmit(w, app);
        }
    }
    if (w->movers.solve_count > 0) MoverSolve(w, app);
    w->ticked = 1;
    const int trigger_events = TriggerUpdate(w, app);
    QueryIndexStep(w, app);
    w->tick_ms += MillisecondsSince(start);
    if (trigger_events > 0) {
        w->ticked = 0;
        Event_Dispatch(app);
    }
}

void FrameCore(App* app, Physics2DState* w, float dt, int interpolate) {
    const uint64_t start = Time_Counter();
    SyncColliderGeometry(w, app);
    // The gather honours (and clears) a pending rebuild request whichever
    // condition held; without a rebuild the frame movers are refreshed here,
    // the statics first when no tick ran since the last frame pass.
    if (TablesOutOfDate(w, app, false)) {
        Gather(w, app, nullptr, 0.0f);
    } else if (w->movers.frame_count > 0 && !w->ticked) {
        RefreshStatics(w, app);
        if (!w->lists_built) Gather(w, app, nullptr, 0.0f);
    }
    const int movers_moved = MoversFrame(w, app, dt);
    const float fixed = FixedInterval(app);
    const float blend = !interpolate ? 1.0f : app->time && app->time->interval[2] > 0.0f
                                                  ? app->time->accumulator[2] / app->time->interval[2]
                                                  : 0.0f;
    MoversShow(w, app, blend);
    RigidStepState* step = w->step;
    if (step && step->body_count > 0) BodiesShow(w, app, blend, interpolate ? fixed : 0.0f);
    const int trigger_events = movers_moved ? TriggerUpdate(w, app) : 0;
    QueryIndexStep(w, app);
    Physics2DStats& s = w->stats;
    s.total_ms = float(MillisecondsSince(start) + w->tick_ms);
    s.movers = w->mover_count;
    s.static_shapes = w->static_count;
    s.movers_solved = w->movers_solved;
    s.movers_serial = w->movers_serial;
    s.mover_peak = w->mover_peak;
    s.ticks = w->frame_ticks;
    s.bodies = step ? step->body_count : 0;
    s.contact_constraints = step ? step->constraint_count : 0;
    s.sleeping_bodies = step ? step->sleeping_count : 0;
    s.colours = step ? step->colour_count : 0;
    s.rigid_ms = float(w->rigid_ms);
    s.bodies_refreshed = step ? step->bodies_refreshed : 0;
    w->tick_ms = w->rigid_ms = 0.0;
    w->ticked = 0;
    w->movers_solved = w->movers_serial = w->frame_ticks = w->mover_peak = 0;
    // The frame movers' trigger events reach game code before the LateUpdate phase.
    if (trigger_events > 0) Event_Dispatch(app);
}

void Physics2D_Tick(App* app) {
    Physics2DState* w = PassWorld(app);
    if (!w || w->simulation_mode != 0) return;
    TickCore(app, w, FixedInterval(app));
}

void Physics2D_Frame(App* app, float delta_time) {
    Physics2DState* w = PassWorld(app);
    if (!w) return;
    if (w->simulation_mode == 1 && delta_time > 0.0f) TickCore(app, w, delta_time);
    switch (w->simulation_mode) {
        case 1: FrameCore(app, w, delta_time, 0); break;
        case 2: FrameCore(app, w, 0.0f, 0); break;
        default: FrameCore(app, w, delta_time, 1); break;
    }
}

int Physics2D_Simulate(App* app, float dt) {
    Physics2DState* w = PassWorld(app);
    // A non-finite step would turn every body into NaN: refused like a non-positive one.
    if (!w || !(dt > 0.0f) || !std::isfinite(dt) || w->simulation_mode != 2) return 0;
    TickCore(app, w, dt);
    FrameCore(app, w, dt, 0);
    return 1;
}
