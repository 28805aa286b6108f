#pragma once
// Tweens: values of components animated over time, punches and shakes that
// ride on a value, and sequences of tweens. A tween is addressed by a 64-bit
// handle (generation in the high half, slot in the low half; below 2^32 means
// none), so a kept handle is refused once its tween is gone. Every call may
// come from any thread; callbacks run on the thread that updates or controls
// the pool, after its lock is released, and may use the whole interface.
#include <cstdint>

#include "world/entity/entity.h"

struct App;

typedef uint64_t TweenHandle;
typedef void (*TweenCallback)(App* app, TweenHandle tween, uint64_t user);
typedef void (*TweenSetter)(App* app, float value, uint64_t user);

enum TweenValueType {
    TWEEN_POSITION = 0,
    TWEEN_ROTATION = 1,
    TWEEN_SCALE = 2,
    TWEEN_ANCHORED_POSITION = 3,
    TWEEN_SIZE_DELTA = 4,
    TWEEN_COLOR = 5,
    TWEEN_ALPHA = 6,
    TWEEN_FONT_SIZE = 7,
    TWEEN_FILL_AMOUNT = 8,
    TWEEN_LIGHT_INTENSITY = 9,
    TWEEN_VOLUME_WEIGHT = 10,
    TWEEN_AUDIO_VOLUME = 11,
    TWEEN_AUDIO_PITCH = 12,
    TWEEN_CAMERA_SIZE = 13,
    TWEEN_SETTER = 14,
    TWEEN_VALUE_TYPE_COUNT = 15,
};

enum TweenLoopType { TWEEN_LOOP_RESTART = 0, TWEEN_LOOP_YOYO = 1, TWEEN_LOOP_INCREMENTAL = 2 };

// Lifecycle (World_Init, World_Update and World_Shutdown call these).
int Tween_Init(App* app);
void Tween_Shutdown(App* app);
void Tween_Update(App* app);
void Tween_Advance(App* app, float dt);

// Value tweens.
TweenHandle Tween_To(App* app, Entity target, int value_type, const float end[4], float duration);
TweenHandle Tween_Move(App* app, Entity target, float x, float y, float z, float duration);
TweenHandle Tween_Rotate(App* app, Entity target, float x, float y, float z, float duration);
TweenHandle Tween_Scale(App* app, Entity target, float x, float y, float z, float duration);
TweenHandle Tween_AnchorPos(App* app, Entity target, float x, float y, float duration);
TweenHandle Tween_Color(App* app, Entity target, float r, float g, float b, float a, float duration);
TweenHandle Tween_Fade(App* app, Entity target, float alpha, float duration);
TweenHandle Tween_Float(App* app, float from, float to, float duration, TweenSetter setter, uint64_t user);

// Punches and shakes of position, rotation, scale or anchored position (value types 0-3).
TweenHandle Tween_Punch(App* app, Entity target, int value_type, const float strength[3], float duration,
                        int vibrato, float elasticity);
TweenHandle Tween_PunchPosition(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float elasticity);
TweenHandle Tween_PunchRotation(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float elasticity);
TweenHandle Tween_PunchScale(App* app, Entity target, const float strength[3], float duration, int vibrato,
                             float elasticity);
TweenHandle Tween_Shake(App* app, Entity target, int value_type, const float strength[3], float duration,
                        int vibrato, float randomness, int fade_out);
TweenHandle Tween_ShakePosition(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float randomness, int fade_out);
TweenHandle Tween_ShakeRotation(App* app, Entity target, const float strength[3], float duration, int vibrato,
                                float randomness, int fade_out);
TweenHandle Tween_ShakeScale(App* app, Entity target, const float strength[3], float duration, int vibrato,
                             float randomness, int fade_out);

// Sequences: children sit at positions on the sequence's time line.
TweenHandle Tween_Sequence(App* app);
TweenHandle Sequence_Append(App* app, TweenHandle sequence, TweenHandle tween);
TweenHandle Sequence_Join(App* app, TweenHandle sequence, TweenHandle tween);
TweenHandle Sequence_Insert(App* app, TweenHandle sequence, float position, TweenHandle tween);
TweenHandle Sequence_AppendInterval(App* app, TweenHandle sequence, float seconds);
TweenHandle Sequence_AppendCallback(App* app, TweenHandle sequence, TweenCallback callback, uint64_t user);
TweenHandle Sequence_InsertCallback(App* app, TweenHandle sequence, float position, TweenCallback callback,
                                    uint64_t user);

// Setters; each returns the handle it was given, so calls chain.
TweenHandle Tween_SetEase(App* app, TweenHandle tween, uint32_t ease);
TweenHandle Tween_SetDelay(App* app, TweenHandle tween, float seconds);
TweenHandle Tween_SetLoops(App* app, TweenHandle tween, int32_t loops, int32_t loop_type);
TweenHandle Tween_SetUnscaled(App* app, TweenHandle tween, int flag);
TweenHandle Tween_SetRelative(App* app, TweenHandle tween, int flag);
TweenHandle Tween_SetFrom(App* app, TweenHandle tween, const float from[4]);
TweenHandle Tween_SetAxes(App* app, TweenHandle tween, uint32_t mask);
TweenHandle Tween_SetId(App* app, TweenHandle tween, int32_t id);
TweenHandle Tween_SetAutoKill(App* app, TweenHandle tween, int flag);
TweenHandle Tween_OnComplete(App* app, TweenHandle tween, TweenCallback callback, uint64_t user);
TweenHandle Tween_OnUpdate(App* app, TweenHandle tween, TweenCallback callback, uint64_t user);

// Controls (refused, with a warning, for a tween inside a sequence).
void Tween_Play(App* app, TweenHandle tween);
void Tween_Pause(App* app, TweenHandle tween);
void Tween_Restart(App* app, TweenHandle tween);
void Tween_Rewind(App* app, TweenHandle tween);
void Tween_Goto(App* app, TweenHandle tween, float time, int play);
void Tween_Complete(App* app, TweenHandle tween);
void Tween_Kill(App* app, TweenHandle tween, int complete);
int Tween_KillTarget(App* app, Entity target, int complete);
int Tween_KillTo(App* app, Entity target, int value_type, int complete);
int Tween_KillId(App* app, int32_t id, int complete);
void Tween_KillAll(App* app);

// Queries.
int Tween_IsActive(App* app, TweenHandle tween);
int Tween_IsPlaying(App* app, TweenHandle tween);
float Tween_Duration(App* app, TweenHandle tween, int with_loops);
float Tween_Elapsed(App* app, TweenHandle tween, int with_loops);
int Tween_ActiveCount(App* app);

// Tests: sets the generation a slot had before it is taken again.
void Tween_TestSetGeneration(App* app, uint32_t slot, uint32_t generation);
