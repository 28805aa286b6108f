#pragma once
// Animation clips: curves over time bound by name to component fields, plus
// timed events, in the clip table of the animation system (1-based handles,
// 0 = none, valid until shutdown). Every edit keeps keys sorted, tangents
// current and events sorted, and adds one to the clip's revision so that the
// bindings made from it are made again.

#include <cstdint>

#include "animation/curves/anim_curve.h"
#include "core/file/file.h"

struct App;

enum { ANIM_ASSET_PATH_BYTES = 256, ANIM_EVENT_STRING_BYTES = 32 };

struct AnimEvent {
    float time;
    char function[ANIM_NAME_BYTES];   // named callback; empty does nothing
    int32_t argument_mode;            // 0 none, 1 dynamic, 2 float, 3 int, 4 bool, 5 string
    float float_parameter;
    int32_t int_parameter;            // also the bool argument
    char string_parameter[ANIM_EVENT_STRING_BYTES];
};

struct AnimationClip {
    char path[ANIM_ASSET_PATH_BYTES];  // as loaded or saved; empty for a clip made in memory
    // Why the file, though there, could not be read at the last read (empty
    // when it was read or is missing): the record is then not saved over it.
    char unread[KST_UNREAD_CAUSE_BYTES];
    int32_t loaded;
    float frame_rate;                  // authoring grid, kept for the file
    uint8_t loop;
    AnimCurve* curves;
    int32_t curve_count, curve_capacity;
    AnimEvent* events;                 // sorted by time
    int32_t event_count, event_capacity;
    int32_t revision;
};

// The largest of 0, each curve's last key time and every event time.
float AnimationClip_Length(App* app, int32_t clip);

// Editing. A null context, a bad handle or a missing system change nothing
// and return the failure value (0, null or -1).
int32_t AnimationClip_Create(App* app);
const char* AnimationClip_Path(App* app, int32_t clip);
// The record, for reading and for direct edits followed by AnimationClip_Changed.
// Valid until the next clip is added to the table.
AnimationClip* AnimationClip_Get(App* app, int32_t clip);
void AnimationClip_Changed(App* app, int32_t clip);
int32_t AnimationClip_FindCurve(App* app, int32_t clip, const char* path, const char* type_name,
                                const char* field_name, int32_t channel);
int32_t AnimationClip_AddCurve(App* app, int32_t clip, const char* path, const char* type_name,
                               const char* field_name, int32_t channel, int32_t kind);
void AnimationClip_RemoveCurve(App* app, int32_t clip, int32_t curve);
int32_t AnimationClip_SetKey(App* app, int32_t clip, int32_t curve, float time, float value);
int32_t AnimationClip_SetSpriteKey(App* app, int32_t clip, int32_t curve, float time, int32_t sprite);
void AnimationClip_RemoveKey(App* app, int32_t clip, int32_t curve, int32_t key);
int32_t AnimationClip_AddEvent(App* app, int32_t clip, float time, const char* function);
void AnimationClip_RemoveEvent(App* app, int32_t clip, int32_t event);

// Loading and saving "KST_ANIM 1" files (".kstanim"). Load takes a path or a
// "guid:" reference and returns the one handle of that resolved path, also
// for a missing file (an empty clip that the asset refresh fills later).
int32_t AnimationClip_Load(App* app, const char* reference);
// The clip as text; the caller frees it with free(). Null on failure.
char* AnimationClip_ToText(App* app, int32_t clip);
// Replaces curves, events, frame rate and loop with the parsed text; 1 when it parsed.
int AnimationClip_FromText(App* app, int32_t clip, const char* text);
int AnimationClip_SaveAs(App* app, int32_t clip, const char* path);
int AnimationClip_Save(App* app, int32_t clip);
