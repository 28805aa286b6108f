// Director runtimes: their index by entity, building and tearing down the
// track runtimes, bindings of tracks to entities, and the command queue.
#include "timeline/timeline/director_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/pose/anim_pose.h"
#include "audio/audio.h"
#include "camera/virtual_camera/virtual_camera.h"
#include "core/app.h"
#include "render/lines/line_points.h"
#include "world/components/component.h"
#include "world/lists/entity_lists.h"
#include "world/types/engine_types.h"

// NaN marks a time not yet known. Evaluation tests it with isnan to decide where event firing
// starts.
static const double kNone = NAN;

// Returns null when there is no app or world, the entity has generation 0, or it has no director
// component.
PlayableDirector* Director_Component(App* app, Entity entity) {
    if (!app || !app->world || Entity_GenerationOf(entity) == 0) return nullptr;
    return static_cast<PlayableDirector*>(Component_Get(app, entity, KST_TYPE_PLAYABLE_DIRECTOR));
}

// A positive initial_time is the start time; anything else starts at 0.
static double StartTime(const PlayableDirector* director) {
    return director && director->initial_time > 0 ? double(director->initial_time) : 0.0;
}

// Finds a director entity's runtime through a table indexed by entity slot. When create is set and
// the entity has a director component, it makes a new runtime. Returns null on any failure.
DirectorRuntime* DirectorRuntime_Of(App* app, Entity entity, int create) {
    if (Entity_GenerationOf(entity) == 0) return nullptr;
    TimelineState* state = Timeline_State(app, create);
    if (!state) return nullptr;
    const uint32_t slot = Entity_SlotOf(entity);
    if (slot < state->slot_capacity) {
        // Table entries hold index + 1, so 0 means empty. Comparing the full entity rejects a slot
        // now used by another generation.
        const int32_t at = state->runtime_slots[slot] - 1;
        if (at >= 0 && at < state->runtime_count && state->runtimes[at]->entity == entity) return state->runtimes[at];
    }
    if (!create) return nullptr;
    const PlayableDirector* director = Director_Component(app, entity);
    if (!director) return nullptr;
    // Room in the runtime array is reserved before anything else is allocated, so the final append
    // cannot fail.
    if (!Timeline_Reserve(&state->runtimes, state->runtime_count, &state->runtime_capacity)) return nullptr;
    if (slot >= state->slot_capacity) {
        // The table doubles from 8 until it covers slot: slot 20 grows it 8 → 16 → 32. New entries
        // are zeroed as empty.
        uint64_t grown = state->slot_capacity ? state->slot_capacity : 8;
        while (grown <= slot) grown *= 2;
        int32_t* slots = static_cast<int32_t*>(realloc(state->runtime_slots, size_t(grown) * sizeof(int32_t)));
        if (!slots) return nullptr;
        memset(slots + state->slot_capacity, 0, size_t(grown - state->slot_capacity) * sizeof(int32_t));
        state->runtime_slots = slots;
        state->slot_capacity = uint32_t(grown);
    }
    DirectorRuntime* runtime = static_cast<DirectorRuntime*>(calloc(1, sizeof(DirectorRuntime)));
    if (!runtime) return nullptr;
    runtime->entity = entity;
    runtime->time = StartTime(director);
    state->runtimes[state->runtime_count++] = runtime;
    // runtime_count after the increment equals the new index + 1.
    state->runtime_slots[slot] = state->runtime_count;
    return runtime;
}

// References are 1-based, with 0 meaning none. An index past the list, or a dead entity, also
// gives 0.
Entity Director_Reference(App* app, const PlayableDirector* director, uint32_t index) {
    if (!director || index == 0) return 0;
    int32_t count = 0;
    const Entity* list = EntityList_Get(app, director->references, &count);
    if (!list || index > uint32_t(count)) return 0;
    const Entity e = list[index - 1];
    return Entity_IsAlive(app, e) ? e : 0;
}

// ------------------------------------------------------------------ bindings

// The track id a binding point names (its x truncated), false when x is no integer in range.
static bool PointId(float x, int64_t* id) {
    // The range test also rejects NaN, since every comparison with NaN is false.
    if (!(x > -2147483648.0f && x < 4294967296.0f)) return false;
    *id = int64_t(x);
    return true;
}

// Points are x, y, z triples whose x carries a track id. Returns the index of the first matching
// point, which is the binding slot, or −1.
static int32_t SlotOfId(const float* points, int32_t count, uint32_t id) {
    for (int32_t k = 0; k < count; k++) {
        int64_t point_id;
        if (PointId(points[3 * k], &point_id) && point_id == int64_t(id)) return k;
    }
    return -1;
}

// Caches the binding slot of each track. The cache is keyed on the point list handle, its
// revision, the asset revision and the track count, and is recomputed only when one of them
// changes.
void DirectorRuntime_MapBindings(App* app, DirectorRuntime* runtime, PlayableDirector* director,
                                 const TimelineAsset* asset) {
    const int32_t list = director ? director->binding_tracks : 0;
    const uint64_t points_revision = list ? LinePoints_Revision(app, list) : 0;
    const uint32_t asset_revision = asset ? asset->revision : 0;
    const int32_t track_count = asset ? asset->track_count : 0;
    if (runtime->key_valid && runtime->key_list == list && runtime->key_points_revision == points_revision &&
        runtime->key_asset_revision == asset_revision && runtime->key_track_count == track_count)
        return;
    int32_t* map = nullptr;
    if (track_count > 0) {
        map = static_cast<int32_t*>(malloc(size_t(track_count) * sizeof(int32_t)));
        if (!map) return;  // the old map stays
        int32_t point_count = 0;
        const float* points = list ? LinePoints_Get(app, list, &point_count) : nullptr;
        for (int32_t t = 0; t < track_count; t++)
            map[t] = points ? SlotOfId(points, point_count, asset->tracks[t].id) : t;
    }
    free(runtime->binding_map);
    runtime->binding_map = map;
    runtime->binding_count = track_count;
    runtime->key_list = list;
    runtime->key_points_revision = points_revision;
    runtime->key_asset_revision = asset_revision;
    runtime->key_track_count = track_count;
    runtime->key_valid = 1;
}

// Resolves a track through the cached map to an entity in the director's binding list. A missing
// map, an out-of-range slot or a dead entity gives 0.
Entity DirectorRuntime_BindingOf(App* app, DirectorRuntime* runtime, PlayableDirector* director, int32_t track) {
    if (!director || !runtime->binding_map || track < 0 || track >= runtime->binding_count) return 0;
    const int32_t slot = runtime->binding_map[track];
    int32_t count = 0;
    const Entity* bindings = EntityList_Get(app, director->bindings, &count);
    if (slot < 0 || !bindings || slot >= count) return 0;
    return Entity_IsAlive(app, bindings[slot]) ? bindings[slot] : 0;
}

// Stores the entity in the slot, growing the list (or making it) to reach
// the slot; 0 when the memory cannot be had (the list stays as it was).
static int SetBindingSlot(App* app, PlayableDirector* director, int32_t slot, Entity entity) {
    int32_t count = 0;
    const Entity* current = EntityList_Get(app, director->bindings, &count);
    // An existing slot is set in place. Otherwise a zeroed copy of length slot + 1 is made: count
    // 2 and slot 4 give 5 entries, with slots 2 and 3 left 0.
    if (director->bindings && slot < count) return EntityList_SetAt(app, director->bindings, slot, entity);
    Entity* grown = static_cast<Entity*>(Timeline_Alloc((size_t(slot) + 1) * sizeof(Entity)));
    if (!grown) return 0;
    memset(grown, 0, (size_t(slot) + 1) * sizeof(Entity));
    if (current) memcpy(grown, current, size_t(count) * sizeof(Entity));
    grown[slot] = entity;
    int stored;
    if (director->bindings) {
        stored = EntityList_Set(app, director->bindings, grown, slot + 1);
    } else {
        director->bindings = EntityList_Create(app, grown, slot + 1);
        stored = director->bindings != 0;
    }
    free(grown);
    return stored;
}

// Binds target to a track index of the director's asset, maintaining the slot-to-track-id point
// list when one exists or when one can be made.
void Director_SetBinding(App* app, Entity entity, int32_t track, Entity target) {
    PlayableDirector* director = Director_Component(app, entity);
    // Track indices above DIRECTOR_MAX_BINDING are ignored.
    if (!director || track < 0 || track > DIRECTOR_MAX_BINDING) return;
    const TimelineAsset* asset = TimelineAsset_Get(app, director->playable_asset);
    // With no asset, or a track past its end, the index itself is used as the slot.
    if (!asset || track >= asset->track_count) {
        SetBindingSlot(app, director, track, target);
        return;
    }
    const uint32_t id = asset->tracks[track].id;
    int32_t binding_count = 0;
    EntityList_Get(app, director->bindings, &binding_count);
    const int32_t list = director->binding_tracks;
    int32_t point_count = 0;
    const float* points = list ? LinePoints_Get(app, list, &point_count) : nullptr;
    if (!points) point_count = 0;
    if (list) {
        // A track already listed keeps its slot.
        const int32_t slot = SlotOfId(points, point_count, id);
        if (slot >= 0) {
            SetBindingSlot(app, director, slot, target);
            return;
        }
    }
    // The point list to store: the list with a point for the track past the
    // points and the bound slots; without a list, one point per bound slot
    // naming the track it binds now (from now on slots follow track ids, so
    // reordering tracks keeps bindings), and a point for the track unless one
    // of those names it.
    int32_t slot, total;
    if (list) {
        // For example, 3 points and 5 bindings give slot 5 and 6 points.
        slot = std::max(point_count, binding_count);
        total = slot + 1;
    } else if (track < binding_count) {
        slot = track;
        total = binding_count;
    } else {
        slot = binding_count;
        total = binding_count + 1;
    }
    float* grown = static_cast<float*>(Timeline_Alloc(size_t(total) * 3 * sizeof(float)));
    if (grown) {
        // Zeroing leaves y and z of each point at 0, and gives id 0 to any slot beyond the asset's
        // tracks.
        memset(grown, 0, size_t(total) * 3 * sizeof(float));
        if (list && points) memcpy(grown, points, size_t(point_count) * 3 * sizeof(float));
        for (int32_t k = 0; !list && k < binding_count && k < asset->track_count; k++)
            grown[size_t(k) * 3] = float(asset->tracks[k].id);
        grown[size_t(slot) * 3] = float(id);
    }
    int stored = 0;
    if (grown && list) {
        stored = LinePoints_Set(app, list, grown, total);
    } else if (grown) {
        director->binding_tracks = LinePoints_Create(app, grown, total);
        stored = director->binding_tracks != 0;
    }
    if (!stored) {
        free(grown);
        // A list that cannot be made leaves the index as the slot; a list
        // that cannot grow refuses the binding.
        if (!list) SetBindingSlot(app, director, track, target);
        return;
    }
    if (!SetBindingSlot(app, director, slot, target)) {
        // Refused: the point list goes back to what it was.
        if (list) {
            // The first point_count entries of grown are still the old points, so storing that
            // many restores the list.
            LinePoints_Set(app, list, grown, point_count);
        } else {
            LinePoints_Free(app, director->binding_tracks);
            director->binding_tracks = 0;
        }
    }
    free(grown);
}

// Reads the entity in a track's slot, resolved by track id when a point list exists. Unlike
// DirectorRuntime_BindingOf, it does not check that the entity is alive.
Entity Director_GetBinding(App* app, Entity entity, int32_t track) {
    PlayableDirector* director = Director_Component(app, entity);
    if (!director || track < 0) return 0;
    int32_t slot = track;
    if (director->binding_tracks) {
        const TimelineAsset* asset = TimelineAsset_Get(app, director->playable_asset);
        if (!asset || track >= asset->track_count) return 0;
        int32_t point_count = 0;
        const float* points = LinePoints_Get(app, director->binding_tracks, &point_count);
        slot = points ? SlotOfId(points, point_count, asset->tracks[track].id) : -1;
    }
    int32_t count = 0;
    const Entity* bindings = EntityList_Get(app, director->bindings, &count);
    return bindings && slot >= 0 && slot < count ? bindings[slot] : 0;
}

// ------------------------------------------------------------------ commands

void DirectorCommand_PushItem(App* app, const DirectorCommand& command) {
    // Creates the timeline state when needed; a command that cannot be stored is dropped.
    TimelineState* state = Timeline_State(app, 1);
    if (!state || !Timeline_Reserve(&state->commands, state->command_count, &state->command_capacity)) return;
    state->commands[state->command_count++] = command;
}

void DirectorCommand_Push(App* app, int32_t kind, Entity entity, int32_t value, int32_t signal) {
    DirectorCommand command{};
    command.kind = kind;
    command.entity = entity;
    command.value = value;
    command.signal = signal;
    DirectorCommand_PushItem(app, command);
}

// Queues one time-control command per timer entity of the control clip. Each carries the timer's
// type, mode in the clip field, and time.
void DirectorCommand_PushTimeControl(App* app, const ControlClipState* state, int32_t mode, double time) {
    for (int32_t i = 0; i < state->timer_count; i++) {
        DirectorCommand command{};
        command.kind = COMMAND_TIME_CONTROL;
        command.entity = state->timer_entities[i];
        command.value = state->timer_types[i];
        command.clip = mode;
        command.time = time;
        DirectorCommand_PushItem(app, command);
    }
}

// ------------------------------------------------------------ build and teardown

void DirectorRuntime_BuildTrack(App* app, DirectorRuntime* runtime, int32_t index, const TimelineTrack* track,
                                PlayableDirector* director, const TimelineAsset* asset) {
    // Zeroes the track runtime and rebuilds it from the track. initial_active −1 means the state
    // before playback is unknown.
    TrackRuntime* tr = &runtime->tracks[index];
    memset(tr, 0, sizeof *tr);
    tr->bound = DirectorRuntime_BindingOf(app, runtime, director, index);
    tr->infinite_time = kNone;
    tr->initial_active = -1;
    tr->muted = uint8_t(TimelineTrack_Muted(asset, index) ? 1 : 0);
    if (track->clip_count > 0) {
        tr->voices = static_cast<AudioVoiceToken**>(calloc(size_t(track->clip_count), sizeof(AudioVoice)));
        tr->clip_times = static_cast<double*>(malloc(size_t(track->clip_count) * sizeof(double)));
        // Both per-clip arrays are needed. On failure clip_count stays 0, so evaluation loops over
        // no clips.
        if (!tr->voices || !tr->clip_times) {
            free(tr->voices);
            free(tr->clip_times);
            tr->voices = nullptr;
            tr->clip_times = nullptr;
            return;  // without its arrays the track does nothing
        }
        for (int32_t c = 0; c < track->clip_count; c++) tr->clip_times[c] = kNone;
        tr->clip_count = track->clip_count;
    }
    if (track->kind == TRACK_CONTROL) {
        // Control state is built only for an unmuted control track that has clips.
        if (tr->muted || tr->clip_count == 0) return;
        tr->control = static_cast<ControlClipState*>(calloc(size_t(tr->clip_count), sizeof(ControlClipState)));
        if (!tr->control) return;
        tr->control_count = tr->clip_count;
        for (int32_t c = 0; c < tr->control_count; c++) {
            ControlClipState* state = &tr->control[c];
            const TimelineClip* clip = &track->clips[c];
            state->source = Director_Reference(app, director, clip->source_id);
            state->initial_active = -1;
            state->last_local_time = kNone;
            // Prefab clips are marked pending and instantiated later through a queued command
            // naming the director, track and clip. Other clips drive their referenced entity
            // directly and record its active state for post-playback.
            if (clip->prefab) {
                state->pending = 1;
                DirectorCommand command{};
                command.kind = COMMAND_INSTANTIATE_CONTROL;
                command.entity = runtime->entity;
                command.track = index;
                command.clip = c;
                DirectorCommand_PushItem(app, command);
            } else if (Entity_GenerationOf(state->source) != 0) {
                state->target = state->source;
                state->initial_active = Entity_IsActiveSelf(app, state->target);
                ControlClip_Prepare(app, state, clip, runtime->entity);
            }
        }
        return;
    }
    // Other track kinds need a live binding; without one they keep only their per-clip arrays.
    if (Entity_GenerationOf(tr->bound) == 0) return;
    if (track->kind == TRACK_ANIMATION) {
        tr->pose = AnimPose_Create(app, tr->bound);
        // The pose is bound to every clip asset and the infinite clip up front, so evaluation only
        // has to add them.
        for (int32_t c = 0; c < track->clip_count; c++) AnimPose_Bind(app, tr->pose, track->clips[c].asset);
        if (track->infinite) AnimPose_Bind(app, tr->pose, track->infinite);
    } else if (track->kind == TRACK_ACTIVATION) {
        tr->initial_active = Entity_IsActiveSelf(app, tr->bound);
    }
}

// Tears down any previous build and records the asset, revision and track count it builds from. It
// then allocates the track runtimes and one fired flag per marker, counting asset markers plus all
// track markers, before building each track.
void DirectorRuntime_Build(App* app, DirectorRuntime* runtime, PlayableDirector* director) {
    DirectorRuntime_Teardown(app, runtime);
    const int32_t handle = director ? director->playable_asset : 0;
    const TimelineAsset* asset = TimelineAsset_Get(app, handle);
    runtime->asset = asset ? handle : 0;
    runtime->revision = asset ? asset->revision : 0;
    runtime->built_track_count = asset ? asset->track_count : 0;
    // built is set even without an asset, so evaluation does not rebuild on every call while none
    // is assigned.
    runtime->built = 1;
    if (!asset) return;
    int32_t markers = asset->marker_count;
    for (int32_t t = 0; t < asset->track_count; t++) markers += asset->tracks[t].marker_count;
    // Each array gets at least one element, so a timeline with no tracks or markers still
    // allocates.
    TrackRuntime* tracks = static_cast<TrackRuntime*>(calloc(size_t(std::max(asset->track_count, 1)), sizeof(TrackRuntime)));
    uint8_t* fired = static_cast<uint8_t*>(calloc(size_t(std::max(markers, 1)), 1));
    if (!tracks || !fired) {
        free(tracks);
        free(fired);
        // Leaving built at 0 makes the next evaluation try again.
        runtime->built = 0;
        return;
    }
    runtime->tracks = tracks;
    runtime->track_count = asset->track_count;
    runtime->fired = fired;
    runtime->fired_count = markers;
    // Bindings are mapped before the tracks are built, since BuildTrack reads each track's bound
    // entity through the map.
    DirectorRuntime_MapBindings(app, runtime, director, asset);
    for (int32_t t = 0; t < asset->track_count; t++)
        DirectorRuntime_BuildTrack(app, runtime, t, &asset->tracks[t], director, asset);
}

void TrackRuntime_StopVoices(App* app, TrackRuntime* tr) {
    // Does nothing when the track has no voice array.
    for (int32_t c = 0; c < tr->clip_count; c++)
        if (tr->voices && tr->voices[c]) {
            Audio_VoiceStop(app, tr->voices[c]);
            tr->voices[c] = nullptr;
        }
}

// The post-playback choice: 0 active, 1 inactive, 2 as before playing (when known).
static void PushPostPlayback(App* app, Entity entity, int32_t choice, int32_t initial_active) {
    // Choice 0 sends active 1 and choice 1 sends active 0. Choice 2 needs a recorded state other
    // than −1, and any other choice sends nothing.
    if (choice == 0 || choice == 1) DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, entity, choice == 0, 0);
    else if (choice == 2 && initial_active >= 0) DirectorCommand_Push(app, COMMAND_SET_ENTITY_ACTIVE, entity, initial_active, 0);
}

// Releases a track's runtime resources, restoring the pose's entity before destroying the pose.
// With TEARDOWN_POST_PLAYBACK, activation targets and control targets flagged CONTROL_ACTIVE
// receive their post-playback state.
void DirectorRuntime_TeardownTrack(App* app, TrackRuntime* tr, const TimelineTrack* track, int flags) {
    if (tr->pose) {
        AnimPose_Restore(app, tr->pose);
        AnimPose_Destroy(app, tr->pose);
        tr->pose = nullptr;
    }
    TrackRuntime_StopVoices(app, tr);
    const bool control = track && track->kind == TRACK_CONTROL;
    for (int32_t c = 0; c < tr->control_count; c++) {
        ControlClipState* state = &tr->control[c];
        const TimelineClip* clip = control && c < track->clip_count ? &track->clips[c] : nullptr;
        // Running control clips get stop commands for their directors and particles, plus a
        // time-control command with mode 2.
        if (state->active) {
            for (int32_t i = 0; i < state->director_count; i++)
                DirectorCommand_Push(app, COMMAND_STOP_CONTROLLED, state->directors[i], 0, 0);
            for (int32_t i = 0; i < state->particle_count; i++)
                DirectorCommand_Push(app, COMMAND_STOP_PARTICLES, state->particles[i], 0, 0);
            DirectorCommand_PushTimeControl(app, state, 2, 0);
        }
        // An instantiated entity is destroyed rather than given a post-playback state.
        if (Entity_GenerationOf(state->instance) != 0) {
            DirectorCommand_Push(app, COMMAND_DESTROY_ENTITY, state->instance, 0, 0);
        } else if ((flags & TEARDOWN_POST_PLAYBACK) && clip && (clip->control_flags & CONTROL_ACTIVE) &&
                   Entity_IsAlive(app, state->target)) {
            PushPostPlayback(app, state->target, clip->control_post_playback, state->initial_active);
        }
        ControlClip_FreeState(state);
    }
    free(tr->control);
    tr->control = nullptr;
    tr->control_count = 0;
    if (Entity_GenerationOf(tr->override_owner) != 0) {
        CameraBrain_ReleaseOverride(app, tr->bound, tr->override_owner);
        tr->override_owner = 0;
    }
    // track is null when the asset is gone, and then no post-playback state is applied.
    if (track && track->kind == TRACK_ACTIVATION && (flags & TEARDOWN_POST_PLAYBACK) && Entity_IsAlive(app, tr->bound))
        PushPostPlayback(app, tr->bound, track->post_playback, tr->initial_active);
    free(tr->voices);
    free(tr->clip_times);
    tr->voices = nullptr;
    tr->clip_times = nullptr;
    tr->clip_count = 0;
}

// Looks the asset up again by the stored handle. Tracks past its end, or all tracks if it is gone,
// are torn down without track data.
static void TeardownTracks(App* app, DirectorRuntime* runtime, int flags) {
    const TimelineAsset* asset = TimelineAsset_Get(app, runtime->asset);
    for (int32_t t = 0; t < runtime->track_count; t++) {
        const TimelineTrack* track = asset && t < asset->track_count ? &asset->tracks[t] : nullptr;
        DirectorRuntime_TeardownTrack(app, &runtime->tracks[t], track, flags);
    }
    free(runtime->tracks);
    free(runtime->fired);
    runtime->tracks = nullptr;
    runtime->fired = nullptr;
    runtime->track_count = runtime->fired_count = 0;
}

// Releases all track state without post-playback commands, and marks the runtime for a rebuild and
// a first evaluation.
void DirectorRuntime_Teardown(App* app, DirectorRuntime* runtime) {
    TeardownTracks(app, runtime, 0);
    runtime->built = 0;
    runtime->evaluated = 0;
}

void DirectorRuntime_Stop(App* app, DirectorRuntime* runtime, PlayableDirector* director) {
    // A runtime already stopped and unbuilt has nothing to undo.
    if (runtime->state == DIRECTOR_STOPPED && !runtime->built) return;
    TeardownTracks(app, runtime, TEARDOWN_POST_PLAYBACK);
    const int32_t was = runtime->state;
    runtime->evaluated = 0;
    runtime->state = DIRECTOR_STOPPED;
    runtime->built = 0;
    runtime->time = StartTime(director);
    runtime->jump_pending = 0;
    runtime->time_set = 0;
    // Last, so the post-playback commands above run before the event.
    if (was == DIRECTOR_PLAYING || was == DIRECTOR_PAUSED)
        DirectorCommand_Push(app, COMMAND_DIRECTOR_EVENT, runtime->entity, 0, 0);
}

// Frees the runtime itself. Unlike teardown it neither restores poses nor queues any command, and
// the pointer is invalid afterwards.
void DirectorRuntime_Free(App* app, DirectorRuntime* runtime) {
    for (int32_t t = 0; t < runtime->track_count; t++) {
        TrackRuntime* tr = &runtime->tracks[t];
        TrackRuntime_StopVoices(app, tr);
        AnimPose_Destroy(app, tr->pose);
        for (int32_t c = 0; c < tr->control_count; c++) ControlClip_FreeState(&tr->control[c]);
        free(tr->control);
        free(tr->voices);
        free(tr->clip_times);
    }
    free(runtime->tracks);
    free(runtime->fired);
    free(runtime->binding_map);
    free(runtime);
}
