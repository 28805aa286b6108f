#pragma once
// The tween pool's records and the calls its modules share. Everything here
// runs with the pool's lock held, unless it says otherwise.
#include <cstdint>
#include <mutex>
#include <vector>

#include "timeline/tween/tween.h"

enum TweenKind : uint8_t { KIND_VALUE = 0, KIND_PUNCH = 1, KIND_SHAKE = 2, KIND_SEQUENCE = 3, KIND_CALLBACK = 4 };

enum { PUNCH_POINTS = 64 };

// The swing of a punch or shake: kept beside its slot, so value tweens stay small.
struct PunchPoints {
    float point[PUNCH_POINTS][3];
    float time[PUNCH_POINTS];
    int32_t count;
};

struct Tween {
    uint32_t generation;  // 1 .. 2^32 - 1, never 0
    uint8_t used, kind, value_type;
    uint8_t started, paused, completed, auto_kill, unscaled, relative, from_set, fade, axes, warned;
    int32_t component_type;  // resolved at start, -1 before
    int32_t field_offset;    // of the driven value in that component's record
    Entity target;
    float from[4], end[4], start[4], change[4];
    float duration, delay, elapsed;
    int32_t loops, loop_type, ease;
    float strength[3];
    int32_t vibrato;
    float elasticity, randomness;
    uint32_t seed;
    PunchPoints* points;
    float offset_base[4], offset_last[4];
    uint8_t offset_applied;
    TweenCallback on_complete, on_update;
    uint64_t complete_user, update_user;
    TweenSetter setter;
    uint64_t setter_user;
    int32_t id;
    int32_t parent;  // slot of the sequence holding it, -1 at top level
    float position_in_parent;
    std::vector<int32_t> children;
    float sequence_duration, last_insert, previous_callback_time;
};

// A callback or a setter value waiting for the flush.
struct QueuedCall {
    TweenCallback callback;
    TweenSetter setter;
    TweenHandle handle;
    uint64_t user;
    float value;
};

struct TweenState {
    std::mutex mutex;
    std::vector<Tween> slots;
    std::vector<int32_t> free_list;
    int32_t active = 0;
    uint32_t seed_counter = 0x2545F491u;
    std::vector<QueuedCall> queue;
};

inline TweenHandle HandleOf(const TweenState* st, int32_t index) {
    return (uint64_t(st->slots[size_t(index)].generation) << 32) | uint32_t(index);
}

// The slot of a valid handle, or -1.
int32_t Tween_SlotOf(TweenState* st, TweenHandle handle);
// A fresh slot with the defaults, or -1 when the pool cannot grow.
int32_t Tween_Allocate(TweenState* st);
void Tween_Release(TweenState* st, int32_t index);
// Evaluates the slot at time t (delay included); `fire` lets sequence callbacks run.
void Tween_Evaluate(App* app, TweenState* st, int32_t index, float t, bool fire);
// Queues a call (the lock held); a queue that cannot grow drops it.
void Tween_QueueCall(TweenState* st, const QueuedCall& call);
void Tween_Queue(TweenState* st, TweenCallback callback, TweenHandle handle, uint64_t user);
// Runs the queued calls; takes the lock itself, so the caller must not hold it.
void Tween_Flush(App* app, TweenState* st);
void Tween_Warn(const char* message);

// Values (value tweens and the value access of punches and shakes).
float* Tween_FindValue(App* app, const Tween& tween, int* lanes);
// Resolves the component, reads the start; false when the target lacks it.
bool Tween_StartValue(App* app, TweenState* st, int32_t index);
void Tween_WriteValue(App* app, TweenState* st, int32_t index, float eased);

// Punches and shakes.
bool Tween_StartPunch(App* app, TweenState* st, int32_t index);
void Tween_PunchAt(App* app, TweenState* st, int32_t index, float k);
// Takes the offsets of the slot and its descendants back off their values.
void Tween_RemoveOffsets(App* app, TweenState* st, int32_t index);

// Sequences.
float Tween_Span(const Tween& tween);
void Tween_SequenceAt(App* app, TweenState* st, int32_t index, float local, float tau, bool fire);
void Tween_ShowSequenceStart(App* app, TweenState* st, int32_t index, bool fire);

TweenState* Tween_State(App* app);
