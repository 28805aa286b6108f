#pragma once
// Timeline and signal assets: tracks of clips and markers on a time line in
// seconds, their "KST_TIMELINE 1" text, loading by path, saving and editing.
// Handles are 1-based indices into the timeline state's tables (0 = none);
// a record address stays valid only until the next record is added.
#include <cstdint>

#include "core/file/file.h"

struct App;

enum TrackKind : int32_t {
    TRACK_ANIMATION = 0,
    TRACK_ACTIVATION = 1,
    TRACK_AUDIO = 2,
    TRACK_SIGNAL = 3,
    TRACK_CONTROL = 4,
    TRACK_GROUP = 5,
    TRACK_CAMERA_SHOT = 6,
    TRACK_KIND_COUNT = 7,
};

enum { TIMELINE_NAME_BYTES = 64, TIMELINE_PATH_BYTES = 256 };

// Control clip flags.
enum : uint8_t {
    CONTROL_ACTIVE = 1,
    CONTROL_PARTICLES = 2,
    CONTROL_DIRECTORS = 4,
    CONTROL_DESCENDANTS = 8,
    CONTROL_TIME = 16,
};

struct TimelineMarker {
    double time;
    int32_t signal;  // SignalAsset handle
    uint8_t retroactive;
    uint8_t emit_once;
};

struct TimelineClip {
    char name[TIMELINE_NAME_BYTES];
    double start, duration, clip_in, time_scale, ease_in, ease_out;
    int32_t pre_extrapolation, post_extrapolation;  // 0 none, 1 hold, 2 loop, 3 ping-pong, 4 continue
    int32_t asset;      // animation or audio clip handle by track kind
    int32_t loop_mode;  // animation: 0 the clip's own, 1 loop, 2 once
    float clip_volume;
    uint8_t loop;
    uint32_t source_id;  // 1-based index into the director's references
    int32_t prefab;
    uint8_t control_flags;
    int32_t control_post_playback;  // 0 active, 1 inactive, 2 as before
    uint32_t random_seed;
};

struct TimelineTrack {
    char name[TIMELINE_NAME_BYTES];
    uint32_t id;
    int32_t kind;
    uint8_t muted, locked;
    uint8_t offsets;
    float position_offset[3];
    float rotation_offset[3];
    int32_t post_playback;  // activation: 0 active, 1 inactive, 2 as before, 3 as left
    float volume;
    int32_t parent;  // index of the group above, -1 for none
    uint8_t collapsed;
    int32_t infinite;  // animation clip played over the whole timeline
    TimelineClip* clips;
    int32_t clip_count, clip_capacity;
    TimelineMarker* markers;
    int32_t marker_count, marker_capacity;
};

struct TimelineAsset {
    char path[TIMELINE_PATH_BYTES];
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the timeline is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t loaded;
    float frame_rate;
    int32_t duration_mode;  // 0 the content, 1 fixed
    double fixed_duration;
    TimelineTrack* tracks;  // a group's descendants directly after it
    int32_t track_count, track_capacity;
    TimelineMarker* markers;
    int32_t marker_count, marker_capacity;
    uint32_t revision;
};

int32_t TimelineAsset_Load(App* app, const char* reference);
int32_t TimelineAsset_Create(App* app);
TimelineAsset* TimelineAsset_Get(App* app, int32_t handle);
const char* TimelineAsset_Path(App* app, int32_t handle);
int TimelineAsset_FromText(App* app, int32_t handle, const char* text);
// The record as text; free() releases it. Null on failure.
char* TimelineAsset_ToText(App* app, int32_t handle);
int TimelineAsset_SaveAs(App* app, int32_t handle, const char* path);
int TimelineAsset_Save(App* app, int32_t handle);
void TimelineAsset_Changed(App* app, int32_t handle);
double TimelineAsset_Duration(App* app, int32_t handle);
int32_t TimelineAsset_SubtreeEnd(const TimelineAsset* asset, int32_t track);
int TimelineTrack_Muted(const TimelineAsset* asset, int32_t track);
int TimelineTrack_Locked(const TimelineAsset* asset, int32_t track);
void Timeline_RefreshAssets(App* app);

int32_t SignalAsset_Load(App* app, const char* reference);
int32_t SignalAsset_Create(App* app, const char* name);
const char* SignalAsset_Path(App* app, int32_t handle);
const char* SignalAsset_Name(App* app, int32_t handle);
int SignalAsset_WriteFile(App* app, const char* path);

// Editing: every successful call normalizes the asset and raises its revision.
// An order map, when given, receives for each track of the new order the old
// index it came from (-1 for a new track).
int32_t TimelineAsset_AddTrackIn(App* app, int32_t handle, int32_t kind, const char* name, int32_t group,
                                 int32_t* order_map);
int32_t TimelineAsset_AddTrack(App* app, int32_t handle, int32_t kind, const char* name);
void TimelineAsset_RemoveTrack(App* app, int32_t handle, int32_t track, int32_t* order_map);
int32_t TimelineAsset_DuplicateTrack(App* app, int32_t handle, int32_t track, int32_t* order_map);
int32_t TimelineAsset_SetTrackParent(App* app, int32_t handle, int32_t track, int32_t group, int32_t sibling,
                                     int32_t* order_map);
int TimelineAsset_MoveTrack(App* app, int32_t handle, int32_t track, int32_t target, int32_t* order_map);
int32_t TimelineAsset_ConvertToClipTrack(App* app, int32_t handle, int32_t track);
int32_t TimelineAsset_AddClip(App* app, int32_t handle, int32_t track, int32_t asset, double start);
void TimelineAsset_RemoveClip(App* app, int32_t handle, int32_t track, int32_t clip);
int32_t TimelineAsset_AddMarker(App* app, int32_t handle, int32_t track, double time, int32_t signal);
void TimelineAsset_RemoveMarker(App* app, int32_t handle, int32_t track, int32_t marker);
