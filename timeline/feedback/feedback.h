#pragma once
// Feedback players: lists of up to 32 effects (punches, shakes, tweens, hit
// stops, camera shakes, sounds, particles, number counters, popups and more)
// that a FeedbackPlayer component plays on request or on a pointer trigger.
// Lists live in a store of handles (0 = none) and have a one-line text form.
// List calls and play requests may come from any thread; the update, the
// component hooks, the queries and the editing calls run on the main thread.

#include <cstdint>

#include "world/entity/entity.h"

struct App;

enum FeedbackType : int32_t {
    FEEDBACK_SCALE_PUNCH = 0,
    FEEDBACK_POSITION_PUNCH = 1,
    FEEDBACK_ROTATION_PUNCH = 2,
    FEEDBACK_SQUASH_STRETCH = 3,
    FEEDBACK_POSITION_SHAKE = 4,
    FEEDBACK_ROTATION_SHAKE = 5,
    FEEDBACK_SCALE_SHAKE = 6,
    FEEDBACK_SCALE_TO = 7,
    FEEDBACK_MOVE_TO = 8,
    FEEDBACK_ROTATE_TO = 9,
    FEEDBACK_FADE = 10,
    FEEDBACK_COLOR = 11,
    FEEDBACK_HIT_STOP = 12,
    FEEDBACK_SLOW_MOTION = 13,
    FEEDBACK_CAMERA_SHAKE = 14,
    FEEDBACK_SOUND = 15,
    FEEDBACK_PARTICLES = 16,
    FEEDBACK_LIGHT_INTENSITY = 17,
    FEEDBACK_VOLUME_WEIGHT = 18,
    FEEDBACK_TEXT_COUNT = 19,
    FEEDBACK_SPAWN_PREFAB = 20,
    FEEDBACK_SET_ACTIVE = 21,
    FEEDBACK_ANIMATOR_TRIGGER = 22,
    FEEDBACK_MESSAGE = 23,
    FEEDBACK_PLAY_FEEDBACKS = 24,
    FEEDBACK_TYPE_COUNT = 25,
};

enum {
    FEEDBACK_MAX_ITEMS = 32,
    FEEDBACK_TEXT_BYTES = 64,
    FEEDBACK_MAX_TARGETS = 64,
};

// One effect of a list; what each field means depends on the type.
struct FeedbackItem {
    int32_t type;
    uint8_t enabled;
    uint8_t yoyo;       // tween-based items play to the value and back
    uint8_t relative;   // move, scale and rotate targets are offsets
    int32_t target;     // index into the player's targets; -1 = the player's own entity
    float delay;        // seconds after the play starts
    float duration;
    float chance;       // 1 or more fires always
    int32_t ease;       // easing curve 0-30
    float amount;
    float vector[3];
    float color[4];
    int32_t vibrato;
    float elasticity;   // of punches; randomness in degrees of shakes
    int32_t count;      // particles to emit, or decimals of a number
    float range1[2];
    float range2[2];
    int32_t clip;       // AudioClip, 0 = none
    int32_t prefab;     // prefab id, 0 = none
    char label[FEEDBACK_TEXT_BYTES];  // for the author only
    char text[FEEDBACK_TEXT_BYTES];   // trigger name, message name or number format
};

// Component type 90, several per entity.
struct FeedbackPlayer {
    int32_t feedbacks;  // list handle
    int32_t targets;    // entity list the items' target indices point into
    int32_t play_on;    // 0 request, 1 first update, 2 every enable, 3 pointer enter, 4 exit, 5 press, 6 release, 7 click
    float intensity;
    float cooldown;     // unscaled seconds between two plays; 0 or less = none
    uint8_t unscaled;
    uint8_t restart;    // a play while playing restarts; off ignores it
    // Run-time state, not serialized.
    uint8_t awoken;
    uint8_t pointer_inside;
    uint8_t seen_since_enabled;
    uint8_t playing;
    uint8_t skip_next_advance;
    float elapsed;
    float duration;
    double last_play_time;  // unscaled seconds since start; 0 = never
    uint32_t pending;       // bit i: item i has yet to fire
    float play_intensity;
    float play_value;
    uint8_t has_value;
    float last_count_value;
};

// ---- types and lists
const char* Feedback_TypeName(int32_t type);  // display name, "" outside 0-24
const char* Feedback_TypeId(int32_t type);    // id keyword, "" outside 0-24
int32_t Feedback_TypeFromId(const char* keyword);  // -1 for an unknown keyword
FeedbackItem* Feedback_Default(FeedbackItem* item, int32_t type);

uint32_t FeedbackList_Create(App* app, const FeedbackItem* items, int32_t count);
int FeedbackList_Set(App* app, uint32_t handle, const FeedbackItem* items, int32_t count);
// Items copied into out (at most max); out may be null to ask for the count.
int32_t FeedbackList_Get(App* app, uint32_t handle, FeedbackItem* out, int32_t max);
int32_t FeedbackList_Count(App* app, uint32_t handle);
uint64_t FeedbackList_Revision(App* app, uint32_t handle);
uint32_t FeedbackList_Clone(App* app, uint32_t handle);
void FeedbackList_Free(App* app, uint32_t handle);
uint32_t FeedbackList_FromText(App* app, const char* text);
// A new text released with free(), or null.
char* FeedbackList_ToText(App* app, uint32_t handle);

// ---- lifecycle
int Feedback_Init(App* app);
void Feedback_ClearWorld(App* app);
void Feedback_Shutdown(App* app);
void FeedbackPlayers_Update(App* app);
void FeedbackPlayers_Advance(App* app, float dt);

// ---- requests, handled by the next update (any thread)
void FeedbackPlayer_Play(App* app, Entity entity);
void FeedbackPlayer_PlayValue(App* app, Entity entity, float intensity, float value);
void FeedbackPlayer_PlayItem(App* app, Entity entity, FeedbackPlayer* player, float intensity);
void FeedbackPlayer_Stop(App* app, Entity entity, int complete);

// ---- queries and editing (main thread)
int FeedbackPlayer_IsPlaying(App* app, Entity entity);
float FeedbackPlayer_Duration(App* app, const FeedbackPlayer* player);
int32_t FeedbackPlayer_Add(App* app, Entity entity, const FeedbackItem* item);
int32_t FeedbackPlayer_AddTarget(App* app, Entity entity, Entity target);

// ---- component hooks
void FeedbackPlayer_OnAdd(App* app, void* record, Entity entity);
void FeedbackPlayer_OnRemove(App* app, void* record, Entity entity);

// Number text of a counter or popup: value with 0-6 decimals put in place of
// every "{0}" of the format (the number alone for an empty format); at most
// 127 characters.
void Feedback_FormatNumber(char* out, int32_t size, const char* format, float value, int32_t decimals);
