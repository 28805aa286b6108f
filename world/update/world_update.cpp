// World creation and shutdown, the phased per-frame update and the engine's
// steps between the phases (handed in as hooks, see world_hooks.h).

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>
#include "core/app.h"
#include "core/events/events.h"
#include "core/jobs/jobs.h"
#include "core/profiler/profiler.h"
#include "core/time/time.h"
#include "core/input/input.h"
#include "world/scene/scene_manager.h"
#include "world/update/world_hooks.h"
#include "world/world.h"
#include "world/world_record.h"

// Phase numbers also go to Profiler_TypeMarker, which keys each type's sample by type and phase.
enum { PHASE_UPDATE = 0, PHASE_FIXED_UPDATE = 1, PHASE_LATE_UPDATE = 2 };
// Delta used for every step time when there is no time state.
static const float kDefaultStep = 1.0f / 60.0f;

// Opens a profiler sample for the scope while the profiler is on.
struct ProfileScope {
    App* app;
    ProfilerMarker marker;
    // marker stays 0 unless a sample was begun, so the destructor ends only a sample this scope
    // opened, even if profiling is switched on or off in between.
    ProfileScope(App* a, ProfilerMarker m) : app(a), marker(0) {
        if (app->profiling && m) {
            marker = m;
            Profiler_BeginSample(app, marker);
        }
    }
    ProfileScope(App* a, int32_t type, int phase) : app(a), marker(0) {
        if (app->profiling) {
            marker = Profiler_TypeMarker(app, type, phase);
            Profiler_BeginSample(app, marker);
        }
    }
    ~ProfileScope() {
        if (marker) Profiler_EndSample(app, marker);
    }
};

// ---- tick groups of the engine's time state ----

static int TimeGroupDue(App* app, int group) { return Time_Is_Step(app, (uint8_t)group); }
// group is a tick group from 1 to 5 and indexes the time state's per-group arrays.
static float TimeGroupStep(App* app, int group) { return app->time->interval[group]; }
static int32_t TimeGroupSteps(App* app, int group) { return app->time->step_count[group]; }
static float TimeDelta(App* app) { return app->time->delta; }
static float TimeUnscaledDelta(App* app) { return app->time->unscaled_delta; }

// One job record is shared by all slices; it lives on RunPhase's stack, which outlasts the job
// because Job_Complete waits for it.
struct PhaseJob {
    App* app;
    PhaseCallback callback;
    const ComponentPool* pool;
    float delta_time;
};

// Each slice gets its own batch over [first, end) of the pool's arrays, tagged with the worker
// running it.
static void PhaseJob_Run(void* user, int32_t first, int32_t end, int32_t worker) {
    const PhaseJob* job = static_cast<const PhaseJob*>(user);
    PhaseBatch batch = {job->pool->records, job->pool->entities, first, end, job->delta_time, worker};
    job->callback(job->app, &batch);
}

// Any phase other than Update or FixedUpdate gives the LateUpdate callback.
static PhaseCallback CallbackOf(const KST_TypeDesc* desc, int phase) {
    if (phase == PHASE_UPDATE) return desc->Update;
    if (phase == PHASE_FIXED_UPDATE) return desc->FixedUpdate;
    return desc->LateUpdate;
}

// Sets in_phase so structural changes made by callbacks are recorded rather than applied. Types
// run in type-number order, each over its first active_count items. Afterwards the recorded
// changes are applied and then events are dispatched, so handlers see the changes.
static void RunPhase(App* app, int phase) {
    World* world = app->world;
    world->in_phase = 1;
    for (int32_t type = 0; type < world->type_count; type++) {
        const KST_TypeDesc* desc = world->types[type];
        PhaseCallback callback = CallbackOf(desc, phase);
        if (!callback) continue;
        float delta_time = 0.0f;
        if (app->time) {
            // Update uses the type's own tick group, FixedUpdate always group 2, and LateUpdate
            // group 1. For example, a type with tick_group 3 runs its Update only on frames where
            // group 3 is due, with group 3's interval as its delta. Without time state, every
            // callback runs with delta 0.
            int group = phase == PHASE_UPDATE ? (int)desc->tick_group : (phase == PHASE_FIXED_UPDATE ? 2 : 1);
            if (group < 1 || group > 5) group = 1;
            if (!TimeGroupDue(app, group)) continue;
            delta_time = TimeGroupStep(app, group);
        }
        ComponentPool* pool = &world->pools[type];
        if (pool->active_count == 0) continue;
        ProfileScope sample(app, type, phase);
        // Phase callbacks run on job workers only when the type asks for it and workers exist;
        // otherwise one batch covers all active items on the calling thread.
        if (desc->parallel && Job_WorkerCount(app) > 0) {
            PhaseJob job = {app, callback, pool, delta_time};
            Job_Complete(app, Job_ParallelFor(app, PhaseJob_Run, &job, pool->active_count, 0, 0));
        } else {
            PhaseBatch batch = {pool->records, pool->entities, 0, pool->active_count, delta_time, Job_CurrentWorker()};
            callback(app, &batch);
        }
    }
    // Cleared before applying, so the hooks run by the commands act at once.
    world->in_phase = 0;
    {
        ProfileScope sample(app, PROFILER_MARKER_WORLD_APPLY_COMMANDS);
        World_ApplyCommands(app);
    }
    {
        ProfileScope sample(app, PROFILER_MARKER_EVENTS);
        Event_Dispatch(app);
    }
}

static void RunNamedPhase(App* app, int phase, ProfilerMarker sample_name) {
    ProfileScope sample(app, sample_name);
    RunPhase(app, phase);
}

// Runs the engine's steps of one slot, each in its profiler sample.
static void RunSteps(App* app, int slot, const WorldStepTime* time) {
    const WorldHooks* hooks = app->world->hooks;
    // A world opened with null hooks runs the phases alone.
    if (!hooks) return;
    for (int32_t i = 0; i < hooks->step_counts[slot]; i++) {
        const WorldStep& step = hooks->steps[slot][i];
        ProfileScope sample(app, step.marker);
        step.Run(app, time);
    }
}

// Frame order: frame-begin steps, Update, after-update steps, the fixed steps, after-fixed steps,
// LateUpdate, and after-late steps. Every phase ends by applying its commands and dispatching
// events.
void World_Update(App* app) {
    if (!app || !app->world) return;
    ProfileScope frame(app, PROFILER_MARKER_WORLD_UPDATE);
    WorldStepTime time = {kDefaultStep, kDefaultStep, kDefaultStep};
    if (app->time) {
        time.delta = TimeDelta(app);
        time.unscaled_delta = TimeUnscaledDelta(app);
    }
    RunSteps(app, WORLD_STEP_FRAME_BEGIN, &time);
    RunNamedPhase(app, PHASE_UPDATE, PROFILER_MARKER_UPDATE);
    RunSteps(app, WORLD_STEP_AFTER_UPDATE, &time);
    // Example: a step count of 3 gives three FixedUpdate phases, each followed by the fixed-step
    // hooks with fixed_delta set to group 2's interval. Without time state, one step runs at 1/60.
    // A negative count runs no FixedUpdate phase.
    int32_t steps = app->time ? TimeGroupSteps(app, 2) : 1;
    if (steps > 0 || (steps == 0 && app->time && TimeGroupDue(app, 2))) {
        // A count of 0 while group 2 is due still runs one step.
        if (steps == 0) steps = 1;
        if (app->time && TimeGroupStep(app, 2) > 0.0f) time.fixed_delta = TimeGroupStep(app, 2);
        for (int32_t step = 0; step < steps; step++) {
            Input_BeginFixed(app);
            RunNamedPhase(app, PHASE_FIXED_UPDATE, PROFILER_MARKER_FIXED_UPDATE);
            Input_EndFixed(app, 1);
            RunSteps(app, WORLD_STEP_FIXED_STEP, &time);
        }
    } else if (steps == 0) {
        // No fixed step due: still apply what was recorded and dispatch events.
        Input_BeginFixed(app);
        // The phase's callbacks all skip because group 2 is not due, but the phase still applies
        // commands and dispatches events. Input is closed with 0, and the fixed-step hooks do not
        // run.
        RunNamedPhase(app, PHASE_FIXED_UPDATE, PROFILER_MARKER_FIXED_UPDATE);
        Input_EndFixed(app, 0);
    }
    RunSteps(app, WORLD_STEP_AFTER_FIXED_STEPS, &time);
    RunNamedPhase(app, PHASE_LATE_UPDATE, PROFILER_MARKER_LATE_UPDATE);
    RunSteps(app, WORLD_STEP_AFTER_LATE_UPDATE, &time);
}

// Each world created in the process starts its structure version 2^40 above
// the previous one, so cached versions from an old world never match.
static std::atomic<uint64_t> g_next_version_start{1ull << 40};

// Used for fully and partly built worlds alike: pools for the registered types, the type tables,
// slots, hierarchy and staging, then the record itself.
static void FreeWorldRecord(World* world) {
    for (int32_t type = 0; type < world->type_count; type++) Pool_Free(&world->pools[type]);
    free(world->types);
    free(world->pools);
    World_FreeSlots(world);
    Hierarchy_Free(world);
    World_FreeStaging(world);
    delete world;
}

int World_Open(App* app, const WorldHooks* hooks) {
    if (!app) return 0;
    if (app->world) World_Shutdown(app);
    World* world = new (std::nothrow) World();
    if (!world) return 0;
    // fetch_add returns the value before the add: the first world starts at 2^40, the next at
    // 2^41.
    world->structure_version = g_next_version_start.fetch_add(1ull << 40);
    if (!World_GrowSlots(world, 1024)) {
        // Failures before app->world is set free the record directly; once the world is attached,
        // cleanup goes through World_Shutdown.
        FreeWorldRecord(world);
        return 0;
    }
    world->scene_manager = SceneManager_Create();
    if (!world->scene_manager) {
        FreeWorldRecord(world);
        return 0;
    }
    world->hooks = hooks;
    app->world = world;
    if (!Event_Init(app)) {
        World_Shutdown(app);
        return 0;
    }
    // The result is the hooks' Open when given; without hooks or Open, 1.
    return hooks && hooks->Open ? hooks->Open(app) : 1;
}

void World_Shutdown(App* app) {
    if (!app || !app->world) return;
    // Shutdown order: scene manager, CloseBeforeEvents, event system, CloseAfterEvents. app->world
    // is detached only after these, so all of them still see the world.
    SceneManager_Free(app);
    const WorldHooks* hooks = app->world->hooks;
    if (hooks && hooks->CloseBeforeEvents) hooks->CloseBeforeEvents(app);
    Event_Shutdown(app);
    if (hooks && hooks->CloseAfterEvents) hooks->CloseAfterEvents(app);
    World* world = app->world;
    app->world = nullptr;
    FreeWorldRecord(world);
}

void World_Clear(App* app) {
    World* world = World_Of(app);
    if (!world || world->in_phase || world->live_count == 0) return;
    // Sweeps at most 16 times while entities remain live, so entities still live after a sweep are
    // caught by the next one; any left after 16 sweeps stay.
    for (int pass = 0; pass < 16 && world->live_count > 0; pass++) {
        for (uint32_t slot = 0; slot < world->index_end && slot < world->slot_capacity; slot++) {
            // Each handle is rebuilt from the slot's stored generation, so it names the current
            // occupant.
            if (world->alive[slot]) World_DestroyNow(app, Entity_Make(slot, world->generations[slot]));
        }
    }
}

int World_ApplicationPause(App* app, int paused) {
    World* world = World_Of(app);
    if (!world || world->in_phase) return 0;
    std::vector<Entity> entities;
    std::vector<uint32_t> ids;
    for (int32_t type = 0; type < world->type_count; type++) {
        const KST_TypeDesc* desc = world->types[type];
        ComponentPool* pool = &world->pools[type];
        if (!desc->OnApplicationPause || pool->active_count == 0) continue;
        int32_t n = pool->active_count;
        // Entities and item ids are copied first; each item is then looked up again before its
        // call. Callbacks that add, remove or reorder items therefore cannot make the loop reach
        // the wrong record. Items no longer found, or moved out of the active range, are skipped.
        try {
            entities.assign(pool->entities, pool->entities + n);
            ids.assign(pool->item_ids, pool->item_ids + n);
        } catch (const std::bad_alloc&) {
            World_Report("OnApplicationPause cagrilamadi: bellek yetersiz.");
            // A failed copy skips only this type; the function still returns 1.
            continue;
        }
        for (int32_t i = 0; i < n; i++) {
            int32_t item = Pool_Find(pool, entities[i], ids[i]);
            if (item < 0 || item >= pool->active_count) continue;
            desc->OnApplicationPause(app, Pool_Record(pool, item), entities[i], paused);
        }
    }
    return 1;
}
