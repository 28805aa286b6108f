// Control tracks: what each clip drives (an entity's active state, a prefab
// instance, particle systems, nested directors, time-control components),
// what each evaluation queues, and the queued commands that make instances
// and drive nested directors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "particles/particle_system.h"
#include "timeline/timeline/director_runtime.h"
#include "world/components/component.h"
#include "assets/prefab/prefab.h"
#include "world/transform/transform.h"
#include "world/types/engine_types.h"
#include "world/types/type_registry.h"

// Adds value at the end after Timeline_Reserve makes room; when room cannot be had the value is
// dropped and count stays.
template <typename T>
static void Append(T** items, int32_t* count, int32_t* capacity, T value) {
    if (Timeline_Reserve(items, *count, capacity)) (*items)[(*count)++] = value;
}

// Visits the root and, depth first in child order, the descendants of every
// entity for which `visit` returns true. The walk follows the hierarchy's own
// links (visits change components, never the hierarchy), so it needs no memory.
template <typename Visit>
static void WalkTree(App* app, Entity root, Visit visit) {
    // Example: root R with children A (child A1) and B, visit always true: R, A, A1; A1 has no
    // sibling, so the walk climbs to A, moves to B, climbs to R and stops. A false visit skips
    // that entity's children; a false visit on the root ends the walk at once.
    Entity at = root;
    for (;;) {
        Entity next = visit(at) ? Transform_FirstChild(app, at) : 0;
        // Climbing stops at the root, so the root's siblings are never visited, or at a null
        // parent.
        while (!next && at && at != root) {
            next = Transform_NextSibling(app, at);
            if (!next) at = Transform_GetParent(app, at);
        }
        if (!next) return;
        at = next;
    }
}

// A component type counts as time control when its description has any of the three clip hooks.
static bool HasTimeControl(const KST_TypeDesc* desc) {
    return desc && (desc->OnClipStart || desc->OnClipFrame || desc->OnClipStop);
}

// Fills the clip's lists once per state from a live target; since preparation runs once, the lists
// reflect the hierarchy as it was then.
void ControlClip_Prepare(App* app, ControlClipState* state, const TimelineClip* clip, Entity controller) {
    if (state->prepared || !Entity_IsAlive(app, state->target)) return;
    state->prepared = 1;
    const bool descendants = clip->control_flags & CONTROL_DESCENDANTS;
    if (clip->control_flags & CONTROL_PARTICLES) {
        // Seeds are handed out in walk order from the clip's seed, 0 becoming 1: with seed 5 and
        // three systems that pick their own seed, they get 5, 6 and 7 and stop picking their own.
        uint32_t seed = clip->random_seed ? clip->random_seed : 1;
        WalkTree(app, state->target, [&](Entity e) {
            auto* ps = static_cast<ParticleSystem*>(Component_Get(app, e, KST_TYPE_PARTICLE_SYSTEM));
            if (ps && ps->auto_random_seed) {
                ps->auto_random_seed = 0;
                ps->random_seed = seed++;
            }
            return true;
        });
        // The topmost particle system of each branch: it drives its subtree.
        WalkTree(app, state->target, [&](Entity e) {
            if (!Component_Has(app, e, KST_TYPE_PARTICLE_SYSTEM)) return true;
            Append(&state->particles, &state->particle_count, &state->particle_capacity, e);
            // Not descending below a particle system keeps its child systems out of the list.
            return false;
        });
    }
    if (clip->control_flags & CONTROL_DIRECTORS) {
        WalkTree(app, state->target, [&](Entity e) {
            // The controller is skipped so a director never drives itself; without
            // CONTROL_DESCENDANTS only the target is checked.
            if (e != controller && Component_Has(app, e, KST_TYPE_PLAYABLE_DIRECTOR))
                Append(&state->directors, &state->director_count, &state->director_capacity, e);
            return descendants;
        });
    }
    if (clip->control_flags & CONTROL_TIME) {
        const int32_t types = Type_Count(app);
        // Records each entity and type pair whose type has clip hooks, in two parallel arrays
        // sharing one count and capacity.
        WalkTree(app, state->target, [&](Entity e) {
            for (int32_t type = 0; type < types; type++) {
                if (!HasTimeControl(Type_Get(app, type)) || !Component_Has(app, e, type)) continue;
                // Both arrays grow against the same stored capacity: the first reserve works on a
                // copy and only the second updates timer_capacity. Example: count and capacity 4
                // make both reserves grow from 4.
                int32_t capacity = state->timer_capacity;
                // A failed reserve ends this entity's type scan; the walk still goes on.
                if (!Timeline_Reserve(&state->timer_entities, state->timer_count, &capacity)) break;
                if (!Timeline_Reserve(&state->timer_types, state->timer_count, &state->timer_capacity)) break;
                state->timer_entities[state->timer_count] = e;
                state->timer_types[state->timer_count++] = type;
            }
            return descendants;
        });
    }
}

// Frees the four lists and resets every field to its value-initialized state, so the clip can be
// prepared again.
void ControlClip_FreeState(ControlClipState* state) {
    free(state->particles);
    free(state->directors);
    free(state->timer_entities);
    free(state->timer_types);
    *state = ControlClipState{};
}

// Adopts a prefab instance that has arrived: only before preparation, and only for a handle with a
// nonzero generation that is still alive. Returns 1 when it adopted one.
int ControlClip_Materialize(App* app, ControlClipState* state, const TimelineClip* clip, Entity controller) {
    if (Entity_GenerationOf(state->instance) == 0 || !Entity_IsAlive(app, state->instance) || state->prepared) return 0;
    char prefab[TIMELINE_NAME_BYTES];
    Timeline_FileName(Prefab_Path(app, clip->prefab), prefab, "Prefab", false);
    char name[80];
    // The instance is named after the prefab's file name; snprintf cuts a long name to 79
    // characters.
    snprintf(name, sizeof name, "%s (kontrol)", prefab);
    Entity_SetName(app, state->instance, name);
    state->initial_active = 1;
    // The instance becomes the clip's target, so preparation walks it.
    state->target = state->instance;
    state->instance_shown = 1;
    ControlClip_Prepare(app, state, clip, controller);
    // Instances start shown; one whose clip is not in effect is hidden through a queued command.
    if (!state->active) {
        state->instance_shown = 0;
        DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, state->instance, 0, 0);
    }
    return 1;
}

// Only clips without a prefab and with CONTROL_ACTIVE set an entity's active state.
static bool DrivesActiveState(const TimelineClip& clip) { return !clip.prefab && (clip.control_flags & CONTROL_ACTIVE); }

// Three passes over the clips: decide which are in effect, settle active states, then queue
// particle, time-control and nested-director commands.
void ControlTrack_Evaluate(App* app, DirectorRuntime* runtime, TrackRuntime* tr, const TimelineTrack* track,
                           double t, int32_t mode) {
    if (!tr->control) return;
    // Bounds both the state array and the asset's clip array.
    const int32_t n = std::min(tr->control_count, track->clip_count);
    for (int32_t i = 0; i < n; i++) {
        ControlClipState* state = &tr->control[i];
        // previous_active keeps the last evaluation's value so the passes below can see a clip
        // start or end.
        state->previous_active = state->active;
        state->active = TimelineClip_Evaluate(track, i, t, nullptr, nullptr, nullptr);
        ControlClip_Materialize(app, state, &track->clips[i], runtime->entity);
    }
    for (int32_t i = 0; i < n; i++) {
        const TimelineClip& clip = track->clips[i];
        ControlClipState* state = &tr->control[i];
        if (clip.prefab) {
            // A prefab clip shows or hides its instance only when in effect and shown differ, so a
            // steady clip queues nothing.
            if (state->active != state->instance_shown && Entity_IsAlive(app, state->instance)) {
                state->instance_shown = state->active;
                DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, state->instance, state->active, 0);
            }
            continue;
        }
        if (!(clip.control_flags & CONTROL_ACTIVE) || !Entity_IsAlive(app, state->target)) continue;
        // The first clip on a target decides for all clips on it.
        bool earlier = false;
        for (int32_t j = 0; j < i && !earlier; j++)
            earlier = DrivesActiveState(track->clips[j]) && tr->control[j].target == state->target;
        if (earlier) continue;
        int wanted = 0;
        // wanted is 1 when any driving clip on the target from here on is in effect; no earlier
        // one exists, so this covers them all. Example: clips 0 and 2 target E, 0 out of effect, 2
        // in effect: clip 0 asks for E active, clip 2 is skipped.
        for (int32_t j = i; j < n && !wanted; j++)
            wanted = DrivesActiveState(track->clips[j]) && tr->control[j].target == state->target && tr->control[j].active;
        // A command is queued only when the entity's own active flag differs.
        if (wanted != Entity_IsActiveSelf(app, state->target))
            DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, state->target, wanted, 0);
    }
    for (int32_t i = 0; i < n; i++) {
        ControlClipState* state = &tr->control[i];
        // Clips that were never prepared have no lists to drive.
        if (!state->prepared) continue;
        // The clip rules again for the local time: cheaper than keeping a list of them.
        double lt = 0;
        TimelineClip_Evaluate(track, i, t, &lt, nullptr, nullptr);
        for (int32_t p = 0; p < state->particle_count; p++) {
            DirectorCommand command{};
            command.entity = state->particles[p];
            // In effect: simulate to the local time from the last one. Just ended: stop. Out of
            // effect for longer: nothing.
            if (state->active) {
                command.kind = COMMAND_SIMULATE_PARTICLES;
                command.time = lt;
                command.previous_time = state->last_local_time;
            } else if (state->previous_active) {
                command.kind = COMMAND_STOP_PARTICLES;
            } else {
                continue;
            }
            DirectorCommand_PushItem(app, command);
        }
        // NaN marks that no previous local time exists, so the first simulate after a gap carries
        // NaN as previous_time.
        if (state->particle_count) state->last_local_time = state->active ? lt : NAN;
        // Time-control commands use 0 on the frame a clip comes into effect, 1 on that and every
        // later frame in effect, and 2 once when it leaves.
        if (state->active) {
            if (!state->previous_active) DirectorCommand_PushTimeControl(app, state, 0, lt);
            DirectorCommand_PushTimeControl(app, state, 1, lt);
        } else if (state->previous_active) {
            DirectorCommand_PushTimeControl(app, state, 2, 0);
        }
        for (int32_t d = 0; d < state->director_count; d++) {
            // Nested directors get the evaluation mode, this director as controller and the local
            // time; when the clip leaves effect they are released and stopped.
            if (state->active) {
                DirectorCommand command{};
                command.kind = COMMAND_CONTROL_DIRECTOR;
                command.entity = state->directors[d];
                command.value = mode;
                command.second = runtime->entity;
                command.time = lt;
                DirectorCommand_PushItem(app, command);
            } else if (state->previous_active) {
                DirectorCommand_Push(app, COMMAND_STOP_CONTROLLED, state->directors[d], 0, 0);
            }
        }
    }
}

// The control state a queued command names, when its runtime, asset, track
// and clip still match what was built.
static ControlClipState* CommandState(App* app, const DirectorCommand& c, DirectorRuntime** out_runtime,
                                      const TimelineClip** out_clip, const TimelineTrack** out_track) {
    DirectorRuntime* runtime = DirectorRuntime_Of(app, c.entity, 0);
    if (!runtime || !runtime->built) return nullptr;
    const TimelineAsset* asset = TimelineAsset_Get(app, runtime->asset);
    // A different revision means the asset changed since the build, so the command's track and
    // clip indices may not match it.
    if (!asset || asset->revision != runtime->revision) return nullptr;
    // Indices are checked against both the runtime and the asset; the outputs are written only on
    // success.
    if (c.track < 0 || c.track >= runtime->track_count || c.track >= asset->track_count) return nullptr;
    TrackRuntime* tr = &runtime->tracks[c.track];
    const TimelineTrack* track = &asset->tracks[c.track];
    if (!tr->control || c.clip < 0 || c.clip >= tr->control_count || c.clip >= track->clip_count) return nullptr;
    *out_runtime = runtime;
    *out_clip = &track->clips[c.clip];
    *out_track = track;
    return &tr->control[c.clip];
}

// Runs a queued instantiation: pending is cleared first so the request runs once, even when
// Prefab_Instantiate fails.
void ControlTrack_Instantiate(App* app, const DirectorCommand& c) {
    DirectorRuntime* runtime = nullptr;
    const TimelineClip* clip = nullptr;
    const TimelineTrack* track = nullptr;
    ControlClipState* state = CommandState(app, c, &runtime, &clip, &track);
    if (!state || !state->pending) return;
    state->pending = 0;
    const Entity parent = Entity_IsAlive(app, state->source) ? state->source : 0;
    const Entity instance = Prefab_Instantiate(app, clip->prefab, parent);
    if (!instance) return;
    // Building the prefab runs hooks and may load assets: everything is looked up again.
    // A runtime rebuilt meanwhile has queued its own instantiation.
    state = CommandState(app, c, &runtime, &clip, &track);
    // The new instance is destroyed when the state is gone, another request is pending, or an
    // instance was already adopted.
    if (!state || state->pending || Entity_GenerationOf(state->instance) != 0) {
        Entity_Destroy(app, instance);
        return;
    }
    state->instance = instance;
    // After adoption, a runtime already evaluated re-runs this track at its current time, holding
    // when paused, so the instance's visibility and lists apply now rather than at the next
    // update.
    if (ControlClip_Materialize(app, state, clip, runtime->entity) && runtime->evaluated)
        ControlTrack_Evaluate(app, runtime, &runtime->tracks[c.track], track, runtime->time,
                              runtime->state == DIRECTOR_PAUSED ? EVALUATE_HOLD : EVALUATE_JUMP);
}

// Runs a queued drive of a nested director by a control clip: the nested one must be alive,
// active, enabled, not the controller, have an asset and not control its controller.
void ControlTrack_DriveDirector(App* app, const DirectorCommand& c) {
    const Entity nested = c.entity, controller = c.second;
    if (nested == controller || !Entity_IsAlive(app, nested) || !Entity_IsActive(app, nested) ||
        !Component_IsEnabled(app, nested, KST_TYPE_PLAYABLE_DIRECTOR))
        return;
    // A director may not drive one of the directors that drive it.
    const DirectorRuntime* walk = DirectorRuntime_Of(app, controller, 0);
    // Follows the controller chain up to 64 links. Example: A drives B and a clip on B names A:
    // the walk starts at B, whose controller is A, the nested entity, so the command is dropped.
    for (int step = 0; step < 64 && walk && walk->controlled; step++) {
        if (walk->controller == nested) return;
        walk = DirectorRuntime_Of(app, walk->controller, 0);
    }
    PlayableDirector* director = Director_Component(app, nested);
    if (!director || !director->playable_asset) return;
    DirectorRuntime* runtime = DirectorRuntime_Of(app, nested, 1);
    TimelineState* timeline = Timeline_State(app, 0);
    // flush_mark lets one drive per flush through: when several clips drive the same director, the
    // first queued command wins.
    if (!runtime || !timeline || runtime->flush_mark == timeline->flush_counter) return;
    runtime->flush_mark = timeline->flush_counter;
    runtime->controlled = 1;
    runtime->controller = controller;
    const double duration = TimelineAsset_Duration(app, director->playable_asset);
    double t = c.time;
    // Past the end, wrap_mode decides. Loop folds the time: duration 4 and t 9 give 9 - 2*4 = 1, t
    // 8 gives 0, a zero duration gives 0. Stop poses the end of a running director, stops it and
    // returns. Hold clamps to the duration.
    if (t >= duration) {
        if (director->wrap_mode == 1) {
            t = duration > 0 ? t - std::floor(t / duration) * duration : duration;
        } else if (director->wrap_mode == 2) {
            if (runtime->state != DIRECTOR_STOPPED) {
                if (!runtime->built) DirectorRuntime_Build(app, runtime, director);
                DirectorRuntime_Evaluate(app, runtime, director, duration,
                                         c.value == EVALUATE_HOLD ? EVALUATE_HOLD : EVALUATE_PLAY, 0, duration);
                DirectorRuntime_Stop(app, runtime, director);
            }
            return;
        } else {
            t = duration;
        }
    }
    // A hold command never starts a director; otherwise a paused or stopped one starts playing, a
    // stopped one from a fresh build, with its play event queued.
    if (runtime->state != DIRECTOR_PLAYING && c.value != EVALUATE_HOLD) {
        if (runtime->state == DIRECTOR_STOPPED) {
            if (runtime->built) DirectorRuntime_Teardown(app, runtime);
            runtime->evaluated = 0;
        }
        runtime->state = DIRECTOR_PLAYING;
        DirectorCommand_Push(app, COMMAND_DIRECTOR_EVENT, nested, 1, 0);
    }
    // Hold stays hold; the first evaluation after a build plays; then a jump command jumps,
    // forward time plays, and backward time plays with wrapped set under loop or jumps otherwise.
    // Example: last_time 3.8, t 0.2, loop: play with wrapped 1.
    int32_t mode = EVALUATE_PLAY;
    int wrapped = 0;
    if (c.value == EVALUATE_HOLD) {
        mode = EVALUATE_HOLD;
    } else if (runtime->evaluated) {
        if (c.value == EVALUATE_JUMP) mode = EVALUATE_JUMP;
        else if (t >= runtime->last_time) mode = EVALUATE_PLAY;
        else if (director->wrap_mode == 1) wrapped = 1;
        else mode = EVALUATE_JUMP;
    }
    DirectorRuntime_Evaluate(app, runtime, director, t, mode, wrapped, duration);
    // The command's time supersedes any time set or jump queued on the nested director itself.
    runtime->jump_pending = 0;
    runtime->time_set = 0;
}

// Releases a director only if it is controlled, clearing the link before stopping it.
void ControlTrack_StopControlled(App* app, Entity nested) {
    DirectorRuntime* runtime = DirectorRuntime_Of(app, nested, 0);
    if (!runtime || !runtime->controlled) return;
    runtime->controlled = 0;
    runtime->controller = 0;
    DirectorRuntime_Stop(app, runtime, Director_Component(app, nested));
}
