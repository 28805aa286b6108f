// The frame update of every director and the flush of the command queue.
#include <cmath>
#include <cstring>

#include "animation/animator.h"
#include "core/app.h"
#include "core/events/events.h"
#include "core/profiler/profiler.h"
#include "particles/particles.h"
#include "timeline/timeline.h"
#include "timeline/timeline/director_runtime.h"
#include "world/components/component.h"
#include "world/types/engine_types.h"
#include "world/types/type_registry.h"

// Commands run by one flush at most; the rest wait for the next flush, so
// reactions that keep queueing each other cannot hold the frame forever.
static const int32_t kFlushLimit = 1 << 16;

// Advances one director by a frame, then evaluates it. A paused director is evaluated again at
// last_time in hold mode, so what it last applied stays applied; only a playing director moves.
// update_method 0 adds the scaled delta, 1 adds the unscaled one, and any other value leaves the
// time where it was set.
static void UpdateDirector(App* app, DirectorRuntime* runtime, PlayableDirector* director, float delta,
                           float unscaled) {
    if (runtime->state == DIRECTOR_PAUSED) {
        // Holding needs something to hold: a runtime never built or never evaluated is left alone
        // while paused.
        if (runtime->built && runtime->evaluated)
            DirectorRuntime_Evaluate(app, runtime, director, runtime->last_time, EVALUATE_HOLD, 0,
                                     TimelineAsset_Duration(app, director->playable_asset));
        return;
    }
    if (runtime->state != DIRECTOR_PLAYING) return;
    // Built on the first frame it plays, not when play is requested.
    if (!runtime->built) DirectorRuntime_Build(app, runtime, director);
    const double duration = TimelineAsset_Duration(app, director->playable_asset);
    double t = runtime->time;
    int32_t mode = EVALUATE_PLAY;
    if (runtime->jump_pending) {
        // A pending jump means the time was set directly, so no delta is added this frame. The
        // first evaluation of a runtime is still a play, since nothing was evaluated before to
        // jump from.
        mode = runtime->evaluated ? EVALUATE_JUMP : EVALUATE_PLAY;
    } else if (director->update_method == 0) {
        t += delta;
    } else if (director->update_method == 1) {
        t += unscaled;
    }
    // Cleared before evaluating, so one set time is consumed by exactly one frame.
    runtime->jump_pending = 0;
    int wrapped = 0;
    // wrap_mode 1 loops, 2 plays the end once and stops, and any other value holds at the end.
    if (t >= duration) {
        if (director->wrap_mode == 1) {
            if (duration > 0) {
                // Example: duration 4 and t 9.5 give floor(9.5 / 4) = 2, so t = 9.5 - 8 = 1.5.
                // wrapped is raised only for a play after an earlier evaluation, telling Evaluate
                // that this frame passed through the end.
                t -= std::floor(t / duration) * duration;
                if (mode == EVALUATE_PLAY) wrapped = runtime->evaluated;
            } else {
                // A zero duration cannot loop without dividing by zero, so the time is held there
                // instead.
                t = duration;
            }
        } else if (director->wrap_mode == 2) {
            // The end frame is evaluated before stopping, so the final state is applied once.
            DirectorRuntime_Evaluate(app, runtime, director, duration, mode, 0, duration);
            DirectorRuntime_Stop(app, runtime, director);
            return;
        } else {
            t = duration;
        }
    }
    DirectorRuntime_Evaluate(app, runtime, director, t, mode, wrapped, duration);
}

// Directors without a runtime and directors driven by another director's control track are skipped
// here. The flush runs on every call, even when no director was updated, so commands queued
// elsewhere still run each frame.
void Timeline_Update(App* app, float delta_time, float unscaled_delta_time) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state || !app->world) return;
    if (Component_ActiveCount(app, KST_TYPE_PLAYABLE_DIRECTOR) > 0 && state->runtime_count > 0) {
        Profiler_BeginSample(app, PROFILER_MARKER_TIMELINE);
        // While raised, Timeline_Flush returns at once, so commands pushed during evaluation wait
        // for the flush at the end.
        state->updating = 1;
        // Evaluation changes no structure (that waits for the flush), so the pool stays put.
        for (int32_t i = 0; i < Component_ActiveCount(app, KST_TYPE_PLAYABLE_DIRECTOR); i++) {
            const Entity entity = Component_Entities(app, KST_TYPE_PLAYABLE_DIRECTOR)[i];
            PlayableDirector* director =
                static_cast<PlayableDirector*>(Component_Items(app, KST_TYPE_PLAYABLE_DIRECTOR)) + i;
            DirectorRuntime* runtime = DirectorRuntime_Of(app, entity, 0);
            if (!runtime || runtime->controlled) continue;
            UpdateDirector(app, runtime, director, delta_time, unscaled_delta_time);
        }
        state->updating = 0;
        Profiler_EndSample(app, PROFILER_MARKER_TIMELINE);
    }
    Timeline_Flush(app);
}

static void SimulateParticles(App* app, const DirectorCommand& c) {
    if (!Entity_IsAlive(app, c.entity)) return;
    if (std::isnan(c.previous_time) || c.previous_time > c.time || ParticleSystem_IsStopped(app, c.entity))
        ParticleSystem_Simulate(app, c.entity, float(c.time), 1, 1);
    else if (c.time > c.previous_time)
        ParticleSystem_Simulate(app, c.entity, float(c.time - c.previous_time), 1, 0);
}

// c.value is the component type and c.clip the mode: 0 start, 1 frame, anything else stop. Only
// the frame callback receives the time; the others get 0. At most 64 components of the type are
// reached.
static void TimeControl(App* app, const DirectorCommand& c) {
    const KST_TypeDesc* desc = Type_Get(app, c.value);
    if (!desc || !Entity_IsAlive(app, c.entity)) return;
    TimeControlCallback callback = c.clip == 0 ? desc->OnClipStart : c.clip == 1 ? desc->OnClipFrame : desc->OnClipStop;
    if (!callback) return;
    void* records[64];
    uint32_t ids[64];
    int32_t n = Component_GetAll(app, c.entity, c.value, records, 64);
    if (n > 64) n = 64;
    // Every id is taken before any callback runs.
    for (int32_t i = 0; i < n; i++) ids[i] = Component_IdOf(app, c.value, records[i]);
    // Callbacks may change the pool, so each record is found again by its id.
    for (int32_t i = 0; i < n; i++)
        if (void* record = Component_FindById(app, c.entity, c.value, ids[i]))
            callback(app, record, c.entity, c.clip == 1 ? c.time : 0.0);
}

// Each case that touches an entity checks that it is still alive, since it may have been destroyed
// between the push and the flush. The default case serves director events and any unknown kind.
static void Execute(App* app, const DirectorCommand& c) {
    switch (c.kind) {
        case COMMAND_SET_ENTITY_ACTIVE:
            // SetActive is called only when the requested state differs from the current one.
            if (Entity_IsAlive(app, c.entity) && Entity_IsActiveSelf(app, c.entity) != (c.value != 0))
                Entity_SetActive(app, c.entity, c.value);
            break;
        case COMMAND_SEND_SIGNAL: Signal_Send(app, c.entity, c.signal); break;
        case COMMAND_INSTANTIATE_CONTROL: ControlTrack_Instantiate(app, c); break;
        case COMMAND_DESTROY_ENTITY:
            if (Entity_IsAlive(app, c.entity)) Entity_Destroy(app, c.entity);
            break;
        case COMMAND_SIMULATE_PARTICLES: SimulateParticles(app, c); break;
        case COMMAND_STOP_PARTICLES:
            if (Entity_IsAlive(app, c.entity)) ParticleSystem_Stop(app, c.entity, 1, 1);
            break;
        case COMMAND_CONTROL_DIRECTOR: ControlTrack_DriveDirector(app, c); break;
        case COMMAND_STOP_CONTROLLED: ControlTrack_StopControlled(app, c.entity); break;
        case COMMAND_TIME_CONTROL: TimeControl(app, c); break;
        default:
            if (app->world) {
                // value 1 names a play, 2 a pause and any other value a stop; the payload is the
                // director's entity.
                const char* name = c.value == 1 ? "DirectorPlayed" : c.value == 2 ? "DirectorPaused" : "DirectorStopped";
                const Entity entity = c.entity;
                Event_EmitNow(app, name, &entity, int32_t(sizeof entity));
            }
            break;
    }
}

// Without a timeline state only the animation work is flushed. A flush requested while updating or
// already flushing returns, so commands run by one flush are never reentered. Pending animation
// work is also flushed after each command, before the next one runs.
void Timeline_Flush(App* app) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state) {
        Animation_FlushPending(app);
        return;
    }
    if (state->updating || state->flushing) return;
    state->flush_counter++;
    state->flushing = 1;
    Animation_FlushPending(app);
    int32_t done = 0;
    // The count is read anew each round: commands queued meanwhile run in this flush.
    for (; done < state->command_count && done < kFlushLimit; done++) {
        // Taken by value, so a command pushed during Execute cannot leave this one pointing into a
        // moved array.
        const DirectorCommand command = state->commands[done];
        Execute(app, command);
        Animation_FlushPending(app);
    }
    const int32_t left = state->command_count - done;
    // Commands beyond the limit move to the front in their order. Example: 70000 queued, 65536 run
    // and 4464 remain.
    if (left > 0) memmove(state->commands, state->commands + done, size_t(left) * sizeof(DirectorCommand));
    state->command_count = left;
    state->flushing = 0;
}
