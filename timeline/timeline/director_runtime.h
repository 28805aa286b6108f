#pragma once
// What the director modules share inside: the runtime of every director that
// has been played, timed or evaluated, what each track has set up in the
// world, and the command queue that defers every change of world structure
// or of other directors to the next flush.
#include <cstdint>

#include "timeline/timeline/director.h"
#include "timeline/timeline/timeline_state.h"

struct AnimPose;
struct AudioVoiceToken;

// One clip of a built, unmuted control track.
struct ControlClipState {
    Entity source;    // the references entry named by the clip, when alive
    Entity target;    // the source, or the prefab instance once it exists
    Entity instance;  // the prefab instance
    int32_t pending;  // an instantiation is queued
    int32_t prepared;
    int32_t initial_active;  // -1 unknown
    int32_t active, previous_active;
    int32_t instance_shown;
    double last_local_time;  // NaN: the particle systems were not advanced
    Entity* particles;
    int32_t particle_count, particle_capacity;
    Entity* directors;
    int32_t director_count, director_capacity;
    Entity* timer_entities;  // with timer_types: one pair per time-control component type
    int32_t* timer_types;
    int32_t timer_count, timer_capacity;
};

struct TrackRuntime {
    Entity bound;
    uint8_t muted;
    ControlClipState* control;  // control tracks: one per clip
    int32_t control_count;
    Entity override_owner;      // camera shots: the owner of the brain override held
    double infinite_time;       // NaN: none
    AnimPose* pose;
    int32_t initial_active;     // activation tracks, -1 unknown
    AudioVoiceToken** voices;   // one per clip
    double* clip_times;         // one per clip, NaN: not active
    int32_t clip_count;
};

struct DirectorRuntime {
    Entity entity;
    int32_t state;  // DirectorState
    int32_t built;
    int32_t asset;
    uint32_t revision;
    int32_t built_track_count;
    double time;
    double last_time;
    int32_t evaluated;
    int32_t jump_pending;
    int32_t time_set;
    int32_t controlled;
    Entity controller;
    int32_t* binding_map;  // binding slot per track, -1 unbound
    int32_t binding_count;
    int32_t key_list;      // what the binding map was computed from
    uint64_t key_points_revision;
    uint32_t key_asset_revision;
    int32_t key_track_count;
    int32_t key_valid;
    uint32_t flush_mark;
    TrackRuntime* tracks;
    int32_t track_count;
    uint8_t* fired;  // the timeline's markers, then each track's
    int32_t fired_count;
};

enum DirectorCommandKind : int32_t {
    COMMAND_SET_ENTITY_ACTIVE = 0,
    COMMAND_SEND_SIGNAL = 1,
    COMMAND_DIRECTOR_EVENT = 2,
    COMMAND_INSTANTIATE_CONTROL = 3,
    COMMAND_DESTROY_ENTITY = 4,
    COMMAND_SIMULATE_PARTICLES = 5,
    COMMAND_STOP_PARTICLES = 6,
    COMMAND_CONTROL_DIRECTOR = 7,
    COMMAND_STOP_CONTROLLED = 8,
    COMMAND_TIME_CONTROL = 9,
};

struct DirectorCommand {
    int32_t kind;
    Entity entity;
    int32_t value;
    int32_t signal;
    Entity second;
    int32_t track;
    int32_t clip;  // or the time-control mode
    double time;
    double previous_time;
};

enum EvaluateMode : int32_t { EVALUATE_PLAY = 0, EVALUATE_JUMP = 1, EVALUATE_HOLD = 2 };
enum { TEARDOWN_POST_PLAYBACK = 1, DIRECTOR_MAX_BINDING = 4096 };

PlayableDirector* Director_Component(App* app, Entity entity);
// The entity's runtime; with `create`, made for an entity with a director.
DirectorRuntime* DirectorRuntime_Of(App* app, Entity entity, int create);
void DirectorRuntime_Build(App* app, DirectorRuntime* runtime, PlayableDirector* director);
void DirectorRuntime_BuildTrack(App* app, DirectorRuntime* runtime, int32_t index, const TimelineTrack* track,
                                PlayableDirector* director, const TimelineAsset* asset);
void DirectorRuntime_Teardown(App* app, DirectorRuntime* runtime);
void DirectorRuntime_TeardownTrack(App* app, TrackRuntime* track_runtime, const TimelineTrack* track, int flags);
void DirectorRuntime_Stop(App* app, DirectorRuntime* runtime, PlayableDirector* director);
void DirectorRuntime_MapBindings(App* app, DirectorRuntime* runtime, PlayableDirector* director,
                                 const TimelineAsset* asset);
Entity DirectorRuntime_BindingOf(App* app, DirectorRuntime* runtime, PlayableDirector* director, int32_t track);
// The references entry at a 1-based index when alive, else none.
Entity Director_Reference(App* app, const PlayableDirector* director, uint32_t index);
void TrackRuntime_StopVoices(App* app, TrackRuntime* track_runtime);
// Frees everything a runtime holds without touching the world.
void DirectorRuntime_Free(App* app, DirectorRuntime* runtime);

void DirectorRuntime_Evaluate(App* app, DirectorRuntime* runtime, PlayableDirector* director, double time,
                              int32_t mode, int wrapped, double end);
void DirectorRuntime_FireAll(App* app, DirectorRuntime* runtime, const TimelineAsset* asset, double from, double to,
                             int32_t mode);
void DirectorRuntime_ResetMarkers(DirectorRuntime* runtime, const TimelineAsset* asset, double time);
// The time an evaluation at `time` uses: wrapped for a looping director, else held at the end.
double Director_EvaluationTime(const PlayableDirector* director, double time, double duration);

void DirectorCommand_Push(App* app, int32_t kind, Entity entity, int32_t value, int32_t signal);
void DirectorCommand_PushItem(App* app, const DirectorCommand& command);
void DirectorCommand_PushTimeControl(App* app, const ControlClipState* state, int32_t mode, double time);

void ControlClip_Prepare(App* app, ControlClipState* state, const TimelineClip* clip, Entity controller);
int ControlClip_Materialize(App* app, ControlClipState* state, const TimelineClip* clip, Entity controller);
void ControlClip_FreeState(ControlClipState* state);
void ControlTrack_Evaluate(App* app, DirectorRuntime* runtime, TrackRuntime* track_runtime,
                           const TimelineTrack* track, double time, int32_t mode);
// The control commands run by the flush.
void ControlTrack_Instantiate(App* app, const DirectorCommand& command);
void ControlTrack_DriveDirector(App* app, const DirectorCommand& command);
void ControlTrack_StopControlled(App* app, Entity nested);
