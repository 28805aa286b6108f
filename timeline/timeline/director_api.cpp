// The PlayableDirector component, its hooks, the director calls of game code
// and the release of every runtime when the world or the engine goes.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "core/app.h"
#include "render/lines/line_points.h"
#include "timeline/timeline.h"
#include "timeline/timeline/director_runtime.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/types/engine_types.h"

// Serialized fields of PlayableDirector, each tied by name to its field kind and, through
// offsetof, to its place in the record.
static const KST_FieldDesc playable_director_fields[] = {
    {"playable_asset", FIELD_TIMELINE_ASSET, offsetof(PlayableDirector, playable_asset)},
    {"bindings", FIELD_ENTITY_LIST, offsetof(PlayableDirector, bindings)},
    {"references", FIELD_ENTITY_LIST, offsetof(PlayableDirector, references)},
    {"binding_tracks", FIELD_LINE_POINTS, offsetof(PlayableDirector, binding_tracks)},
    {"play_on_awake", FIELD_BOOL, offsetof(PlayableDirector, play_on_awake)},
    {"wrap_mode", FIELD_INT, offsetof(PlayableDirector, wrap_mode)},
    {"update_method", FIELD_INT, offsetof(PlayableDirector, update_method)},
    {"initial_time", FIELD_FLOAT, offsetof(PlayableDirector, initial_time)},
};

// Type description for the component: name, size and alignment, the field table with a count
// computed from the array, and the add, remove, enable and disable hooks below.
const KST_TypeDesc playable_director_desc = {
    "PlayableDirector", sizeof(PlayableDirector), alignof(PlayableDirector), 0, 0, 0, 0,
    playable_director_fields, int32_t(sizeof playable_director_fields / sizeof playable_director_fields[0]),
    nullptr, nullptr, nullptr, PlayableDirector_OnAdd, PlayableDirector_OnRemove, PlayableDirector_OnEnable,
    PlayableDirector_OnDisable,
};

void PlayableDirector_OnAdd(App*, void* record, Entity) {
    PlayableDirector* d = static_cast<PlayableDirector*>(record);
    // Zeroing makes every handle 0, meaning none (no asset, no lists), and starts wrap_mode and
    // update_method at 0, hold and scaled time, and initial_time at 0.
    memset(d, 0, sizeof *d);
    // Directors play on enable by default, once they have an asset.
    d->play_on_awake = 1;
}

void PlayableDirector_OnRemove(App* app, void* record, Entity entity) {
    // The runtime is torn down and freed first, while the record's lists are still in place.
    Timeline_DirectorRemoved(app, entity);
    PlayableDirector* d = static_cast<PlayableDirector*>(record);
    if (d->bindings) EntityList_Free(app, d->bindings);
    if (d->references) EntityList_Free(app, d->references);
    if (d->binding_tracks) LinePoints_Free(app, d->binding_tracks);
    // Handles are cleared after freeing, so the nonzero checks above keep a repeated removal from
    // freeing them again.
    d->bindings = d->references = d->binding_tracks = 0;
}

// Enabling may start playback at once; see Timeline_DirectorEnabled.
void PlayableDirector_OnEnable(App* app, void*, Entity entity) { Timeline_DirectorEnabled(app, entity, 1); }
void PlayableDirector_OnDisable(App* app, void* record, Entity entity) {
    // The world also disables a component it is about to remove; a component
    // still enabled on an active entity is being removed, and its removal
    // tears the runtime down without post-playback or event.
    if (Component_IsEnabledItem(app, KST_TYPE_PLAYABLE_DIRECTOR, record) && Entity_IsActive(app, entity)) return;
    // Reached when the component was turned off or the entity went inactive: the runtime is
    // stopped and the queued commands run.
    Timeline_DirectorEnabled(app, entity, 0);
}

// Shared by the enable and disable hooks. Enabling plays only with play_on_awake and an asset;
// disabling stops an existing runtime and flushes, so the stop's queued commands run before the
// hook returns.
void Timeline_DirectorEnabled(App* app, Entity entity, int enabled) {
    PlayableDirector* director = Director_Component(app, entity);
    if (enabled) {
        if (director && director->play_on_awake && director->playable_asset) Director_Play(app, entity);
        return;
    }
    if (DirectorRuntime* runtime = DirectorRuntime_Of(app, entity, 0)) {
        DirectorRuntime_Stop(app, runtime, director);
        Timeline_Flush(app);
    }
}

// Removes the entity's runtime from the dense array by moving the last runtime into its place;
// runtime_slots, indexed by entity slot, holds the array index plus one, 0 meaning none.
void Timeline_DirectorRemoved(App* app, Entity entity) {
    DirectorRuntime* runtime = DirectorRuntime_Of(app, entity, 0);
    if (!runtime) return;
    DirectorRuntime_Teardown(app, runtime);
    TimelineState* state = Timeline_State(app, 0);
    // Example: runtimes [A, B, C] with A's slot holding 1 give at 0; C moves to index 0, C's slot
    // becomes 1, A's slot becomes 0 and the count drops to 2.
    const int32_t at = state->runtime_slots[Entity_SlotOf(entity)] - 1;
    DirectorRuntime* last = state->runtimes[--state->runtime_count];
    state->runtimes[at] = last;
    state->runtime_slots[Entity_SlotOf(last->entity)] = at + 1;
    // This store must come after the moved runtime's: when the removed runtime is itself the last
    // one, both stores name the same slot, and it has to end at 0.
    state->runtime_slots[Entity_SlotOf(entity)] = 0;
    DirectorRuntime_Free(app, runtime);
}

// Frees every runtime and the timeline's arrays, leaving counts and capacities at 0 so the next
// world grows them from empty; without timeline state there is nothing to do.
void Timeline_ClearWorld(App* app) {
    TimelineState* state = Timeline_State(app, 0);
    if (!state) return;
    for (int32_t i = 0; i < state->runtime_count; i++) DirectorRuntime_Free(app, state->runtimes[i]);
    free(state->runtimes);
    free(state->runtime_slots);
    free(state->commands);
    state->runtimes = nullptr;
    state->runtime_slots = nullptr;
    state->commands = nullptr;
    state->runtime_count = state->runtime_capacity = state->command_count = state->command_capacity = 0;
    state->slot_capacity = 0;
    // No update or flush counts as in progress after the clear.
    state->updating = state->flushing = 0;
}

// --------------------------------------------------------------- director calls

// The nested directors that active control clips drive and that are marked controlled.
template <typename Visit>
static void ForEachControlledNested(App* app, const DirectorRuntime* runtime, Visit visit) {
    for (int32_t t = 0; t < runtime->track_count; t++) {
        const TrackRuntime& tr = runtime->tracks[t];
        for (int32_t c = 0; c < tr.control_count; c++) {
            const ControlClipState& state = tr.control[c];
            if (!state.active) continue;
            for (int32_t i = 0; i < state.director_count; i++) {
                const DirectorRuntime* other = DirectorRuntime_Of(app, state.directors[i], 0);
                // An entity listed by several active clips is visited once per clip.
                if (other && other->controlled) visit(state.directors[i]);
            }
        }
    }
}

// Nested directors that fit on the stack before a heap block is needed.
enum { kNestedInPlace = 32 };

// Lists them before any is paused or resumed (that runs their events): in
// `in_place` when they fit, else in a new block the caller frees. The count,
// or -1 when that block cannot be had: the nested directors are then left as they are.
static int32_t ListControlledNested(App* app, const DirectorRuntime* runtime, Entity* in_place, Entity** out) {
    // Two passes over the same clip states: the first counts, the second fills. Example: 5 nested
    // directors fit in `in_place`; 40 take a block of 40 entities. With none, `in_place` is
    // returned with count 0.
    int32_t count = 0;
    ForEachControlledNested(app, runtime, [&](Entity) { count++; });
    *out = count > kNestedInPlace ? static_cast<Entity*>(malloc(size_t(count) * sizeof(Entity))) : in_place;
    if (!*out) return -1;
    int32_t listed = 0;
    ForEachControlledNested(app, runtime, [&](Entity e) { (*out)[listed++] = e; });
    return listed;
}

// Starts or resumes playback and queues the play event; a director already playing is left alone.
void Director_Play(App* app, Entity entity) {
    PlayableDirector* director = Director_Component(app, entity);
    DirectorRuntime* runtime = director ? DirectorRuntime_Of(app, entity, 1) : nullptr;
    if (!runtime || runtime->state == DIRECTOR_PLAYING) return;
    if (runtime->state == DIRECTOR_STOPPED) {
        // Only a start from stopped resets: a built runtime is torn down, evaluated is cleared and
        // the first update is marked as a jump. A start from paused keeps its time and built
        // state.
        if (runtime->built) DirectorRuntime_Teardown(app, runtime);
        runtime->evaluated = 0;
        runtime->jump_pending = 1;
        // A time set while stopped wins, else initial_time when above 0, else 0. Example:
        // initial_time 2.5 starts at 2.5; Director_SetTime(7) beforehand starts at 7. Clearing
        // time_set makes a later stop and play use initial_time again.
        if (!runtime->time_set) runtime->time = director->initial_time > 0 ? double(director->initial_time) : 0.0;
        runtime->time_set = 0;
    }
    runtime->state = DIRECTOR_PLAYING;
    // Event value 1 equals DIRECTOR_PLAYING; the flush runs it and every other queued command now.
    DirectorCommand_Push(app, COMMAND_DIRECTOR_EVENT, entity, 1, 0);
    Timeline_Flush(app);
}

// Pauses only a playing director: its clip audio voices, then its controlled nested directors,
// then the event with value 2, equal to DIRECTOR_PAUSED.
void Director_Pause(App* app, Entity entity) {
    DirectorRuntime* runtime = Director_Component(app, entity) ? DirectorRuntime_Of(app, entity, 0) : nullptr;
    if (!runtime || runtime->state != DIRECTOR_PLAYING) return;
    runtime->state = DIRECTOR_PAUSED;
    // Each clip's audio voice, where the track keeps one, is passed to Audio_VoiceSet.
    for (int32_t t = 0; t < runtime->track_count; t++) {
        const TrackRuntime& tr = runtime->tracks[t];
        for (int32_t c = 0; c < tr.clip_count; c++)
            if (tr.voices && tr.voices[c]) Audio_VoiceSet(app, tr.voices[c], 0, 1);
    }
    Entity in_place[kNestedInPlace];
    Entity* nested;
    const int32_t count = ListControlledNested(app, runtime, in_place, &nested);
    // Recursion covers deeper nesting, since each nested pause lists its own controlled directors.
    // A count of -1 skips the loop.
    for (int32_t i = 0; i < count; i++) Director_Pause(app, nested[i]);
    // Only a heap block is freed; the stack array is left.
    if (nested != in_place) free(nested);
    DirectorCommand_Push(app, COMMAND_DIRECTOR_EVENT, entity, 2, 0);
    Timeline_Flush(app);
}

void Director_Resume(App* app, Entity entity) {
    DirectorRuntime* runtime = Director_Component(app, entity) ? DirectorRuntime_Of(app, entity, 0) : nullptr;
    // Resume only leaves the paused state; a stopped director is started through Director_Play
    // instead.
    if (!runtime || runtime->state != DIRECTOR_PAUSED) return;
    runtime->state = DIRECTOR_PLAYING;
    Entity in_place[kNestedInPlace];
    Entity* nested;
    const int32_t count = ListControlledNested(app, runtime, in_place, &nested);
    for (int32_t i = 0; i < count; i++) Director_Resume(app, nested[i]);
    if (nested != in_place) free(nested);
    DirectorCommand_Push(app, COMMAND_DIRECTOR_EVENT, entity, 1, 0);
    Timeline_Flush(app);
}

// Stops the runtime whatever its state; the flush runs what the stop queued.
void Director_Stop(App* app, Entity entity) {
    PlayableDirector* director = Director_Component(app, entity);
    DirectorRuntime* runtime = director ? DirectorRuntime_Of(app, entity, 0) : nullptr;
    if (!runtime) return;
    DirectorRuntime_Stop(app, runtime, director);
    Timeline_Flush(app);
}

DirectorRuntime* Director_SetTime(App* app, Entity entity, double seconds) {
    DirectorRuntime* runtime = Director_Component(app, entity) ? DirectorRuntime_Of(app, entity, 1) : nullptr;
    if (!runtime) return nullptr;
    // NaN and negative times become 0: -3 and NaN give 0, 4.2 stays 4.2. There is no clamp to the
    // duration here.
    runtime->time = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    runtime->jump_pending = 1;
    // While stopped, time_set makes Director_Play start here instead of at initial_time.
    if (runtime->state == DIRECTOR_STOPPED) runtime->time_set = 1;
    return runtime;
}

double Director_GetTime(App* app, Entity entity) {
    const PlayableDirector* director = Director_Component(app, entity);
    if (!director) return 0;
    const DirectorRuntime* runtime = DirectorRuntime_Of(app, entity, 0);
    // The runtime's time counts once the director has run, been built or had its time set;
    // otherwise the answer is where Director_Play would start, so a fresh director with
    // initial_time 1.5 reports 1.5.
    if (runtime && (runtime->state != DIRECTOR_STOPPED || runtime->built || runtime->time_set)) return runtime->time;
    return director->initial_time > 0 ? double(director->initial_time) : 0.0;
}

void Director_Evaluate(App* app, Entity entity) {
    PlayableDirector* director = Director_Component(app, entity);
    DirectorRuntime* runtime = director ? DirectorRuntime_Of(app, entity, 1) : nullptr;
    if (!runtime) return;
    // Builds on demand, so a stopped director can be posed without playing.
    if (!runtime->built) DirectorRuntime_Build(app, runtime, director);
    const double duration = TimelineAsset_Duration(app, director->playable_asset);
    // The stored time is mapped against the asset's duration by Director_EvaluationTime before
    // evaluating.
    const double t = Director_EvaluationTime(director, runtime->time, duration);
    DirectorRuntime_Evaluate(app, runtime, director, t, EVALUATE_JUMP, 0, duration);
    // The jump just evaluated stands in for the pending one.
    runtime->jump_pending = 0;
    Timeline_Flush(app);
}

int32_t Director_GetState(App* app, Entity entity) {
    const DirectorRuntime* runtime = Director_Component(app, entity) ? DirectorRuntime_Of(app, entity, 0) : nullptr;
    // Without the component or a runtime a director reads as stopped.
    return runtime ? runtime->state : DIRECTOR_STOPPED;
}

double Director_Duration(App* app, Entity entity) {
    const PlayableDirector* director = Director_Component(app, entity);
    // Duration of the assigned asset, 0 without the component.
    return director ? TimelineAsset_Duration(app, director->playable_asset) : 0.0;
}

void Director_SetAsset(App* app, Entity entity, int32_t asset) {
    PlayableDirector* director = Director_Component(app, entity);
    // Assigning the current asset again keeps the playback running.
    if (!director || director->playable_asset == asset) return;
    if (DirectorRuntime* runtime = DirectorRuntime_Of(app, entity, 0)) {
        // A director with a runtime is stopped on its old asset first; the new asset is not played
        // here.
        DirectorRuntime_Stop(app, runtime, director);
        Timeline_Flush(app);
        // The flush may have run reactions that moved the component.
        director = Director_Component(app, entity);
        if (!director) return;
    }
    director->playable_asset = asset;
}
