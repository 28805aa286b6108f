// Clip records in the clip table: making, emptying, sorting and length.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "animation/clips/clip_internal.h"
#include "animation/system/animation_system.h"

// Creates, empties and sorts clip records and measures clip length. Clip_New grows the clips and
// clip_times arrays together, zeroes the new slot and then applies the defaults of frame rate 60
// with loop on. Clip_Empty frees keys, curves and events and restores the same defaults, but keeps
// path, loaded and revision. Clip_At returns a record only for handles in [1, count), so slot 0 is
// never handed out. Parsing and editing call SortClip to restore key order, tangents and event
// order.
static void ResetClip(AnimationClip* clip) {
    clip->frame_rate = 60;
    clip->loop = 1;
}

int32_t Clip_New(AnimationState* system) {
    if (system->clip_count == INT32_MAX ||
        !Anim_GrowTableTo(&system->clips, &system->clip_times, &system->clip_capacity, system->clip_count + 1))
        return 0;
    int32_t handle = system->clip_count++;
    memset(&system->clips[handle], 0, sizeof(AnimationClip));
    ResetClip(&system->clips[handle]);
    // A new slot starts with file time 0.
    system->clip_times[handle] = 0;
    return handle;
}

void Clip_Empty(AnimationClip* clip) {
    // Each curve's keys are freed before the curve array that holds their pointers.
    for (int32_t i = 0; i < clip->curve_count; i++) free(clip->curves[i].keys);
    free(clip->curves);
    free(clip->events);
    clip->curves = nullptr;
    clip->curve_count = clip->curve_capacity = 0;
    clip->events = nullptr;
    clip->event_count = clip->event_capacity = 0;
    ResetClip(clip);
}

AnimationClip* Clip_At(App* app, int32_t clip) {
    AnimationState* system = Animation_System(app);
    if (!system || clip < 1 || clip >= system->clip_count) return nullptr;
    return &system->clips[clip];
}

// Earlier first, NaN times last (a strict weak order for any input).
static bool EventEarlier(const AnimEvent& a, const AnimEvent& b) {
    // Events with times 2, NaN and 1 sort to 1, 2, NaN.
    if (std::isnan(a.time)) return false;
    return std::isnan(b.time) || a.time < b.time;
}

void SortClip(AnimationClip* clip) {
    for (int32_t i = 0; i < clip->curve_count; i++) {
        AnimCurve_SortKeys(&clip->curves[i]);
        AnimCurve_UpdateTangents(&clip->curves[i]);
    }
    // Stable, so that a write and a re-read give the same order.
    AnimEvent* begin = clip->events;
    AnimEvent* end = begin + clip->event_count;
    // Zero or one event, or events already in order, skip the sort entirely.
    if (clip->event_count > 1 && !std::is_sorted(begin, end, EventEarlier))
        std::stable_sort(begin, end, EventEarlier);
}

// Uses each curve's last key as its end, which holds because SortClip keeps keys in time order. A
// NaN time never compares greater, so it is ignored. Curves ending at 1.5 and 3 with an event at 4
// give a length of 4.
float AnimationClip_Length(App* app, int32_t handle) {
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip) return 0;
    float length = 0;
    for (int32_t i = 0; i < clip->curve_count; i++) {
        const AnimCurve& curve = clip->curves[i];
        if (curve.key_count > 0 && curve.keys[curve.key_count - 1].time > length)
            length = curve.keys[curve.key_count - 1].time;
    }
    for (int32_t i = 0; i < clip->event_count; i++)
        if (clip->events[i].time > length) length = clip->events[i].time;
    return length;
}
