#pragma once
// Playable directors: the PlayableDirector component that plays one timeline
// asset on its entity, the director calls of game code, the per-frame update,
// and signal receivers that turn timeline markers into named callbacks.
// Main thread only.
#include <cstdint>

#include "core/events/events.h"
#include "world/entity/entity.h"

struct App;
struct TimelineTrack;
struct DirectorRuntime;

// PlayableDirector (engine type 81).
struct PlayableDirector {
    int32_t playable_asset;  // TimelineAsset handle, 0 none
    int32_t bindings;        // entity list: the bound entity per binding slot
    int32_t binding_tracks;  // LinePoints: point k's x = the id of the track slot k binds (optional)
    int32_t references;      // entity list named by control and camera-shot clips, 1-based
    uint8_t play_on_awake;
    int32_t wrap_mode;       // at the end: 0 hold, 1 loop, 2 stop
    int32_t update_method;   // 0 scaled time, 1 unscaled time, other values: manual
    float initial_time;      // where a stopped director starts (when above 0)
};

enum { SIGNAL_RECEIVER_PAIRS = 8 };

// SignalReceiver (engine type 82, several per entity).
struct SignalReceiver {
    int32_t count;  // pairs in use, 0 to 8
    int32_t signals[SIGNAL_RECEIVER_PAIRS];
    EventField reactions[SIGNAL_RECEIVER_PAIRS];
};

enum DirectorState : int32_t { DIRECTOR_STOPPED = 0, DIRECTOR_PLAYING = 1, DIRECTOR_PAUSED = 2 };

void PlayableDirector_OnAdd(App* app, void* record, Entity entity);
void PlayableDirector_OnRemove(App* app, void* record, Entity entity);
void PlayableDirector_OnEnable(App* app, void* record, Entity entity);
void PlayableDirector_OnDisable(App* app, void* record, Entity entity);

void Director_Play(App* app, Entity entity);
void Director_Pause(App* app, Entity entity);
void Director_Resume(App* app, Entity entity);
void Director_Stop(App* app, Entity entity);
// Moves the playhead (at least 0); nothing is evaluated until the next update.
// The runtime, null without a PlayableDirector.
DirectorRuntime* Director_SetTime(App* app, Entity entity, double seconds);
double Director_GetTime(App* app, Entity entity);
// Poses the director at its time now, without changing its state.
void Director_Evaluate(App* app, Entity entity);
int32_t Director_GetState(App* app, Entity entity);
double Director_Duration(App* app, Entity entity);
void Director_SetAsset(App* app, Entity entity, int32_t asset);
// Track indices from 0 to 4096; the binding follows the track's id once the
// director has a binding track list.
void Director_SetBinding(App* app, Entity entity, int32_t track, Entity target);
Entity Director_GetBinding(App* app, Entity entity, int32_t track);

// Delivers a signal to the enabled receivers of an active entity.
void Signal_Send(App* app, Entity entity, int32_t signal);

// Whether a clip is in effect at `time`, with its local time, weight and
// whether it is extrapolated (outputs may be null).
int32_t TimelineClip_Evaluate(const TimelineTrack* track, int32_t clip, double time, double* local_time,
                              float* weight, int32_t* extrapolated);

// Engine-side calls of the component hooks and the world.
void Timeline_DirectorEnabled(App* app, Entity entity, int enabled);
void Timeline_DirectorRemoved(App* app, Entity entity);
// Runs the queued director commands (also called by every director call).
void Timeline_Flush(App* app);
