// The programming interface for building and changing clips in memory.
// Every successful edit leaves the clip sorted and adds one to its revision.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "animation/clips/clip_internal.h"
#include "animation/system/animation_system.h"

// Editing calls for clips held in the clip table. Each call looks up the clip with Clip_At and
// does nothing, or returns -1, for a bad handle, curve index or key index. Key edits, AddEvent and
// Changed finish through Edited, which sorts keys and events, refreshes tangents and increments
// the revision. Adding a curve and removing a curve or an event only increment the revision,
// because they do not change any order. A curve is identified by its path, type name, field name
// and channel, so AddCurve returns the existing index for a duplicate. Indices returned earlier
// shift down after removals.
static void CopyCut(char* field, size_t size, const char* text) { snprintf(field, size, "%s", text ? text : ""); }

// Shared finish for edits that can change key or event order or tangents.
static void Edited(AnimationClip* clip) {
    SortClip(clip);
    clip->revision++;
}

static AnimCurve* CurveAt(AnimationClip* clip, int32_t curve) {
    // Gives null for a null clip or an index outside [0, curve_count), so callers can pass the
    // result of Clip_At straight in.
    return clip && curve >= 0 && curve < clip->curve_count ? &clip->curves[curve] : nullptr;
}

int32_t AnimationClip_Create(App* app) {
    AnimationState* system = Animation_System(app);
    if (!system) return 0;
    int32_t handle = Clip_New(system);
    // A clip made in memory has an empty path and counts as loaded at once, unlike a Load of a
    // missing file.
    if (handle) system->clips[handle].loaded = 1;
    return handle;
}

const char* AnimationClip_Path(App* app, int32_t handle) {
    const AnimationClip* clip = Clip_At(app, handle);
    return clip && clip->path[0] ? clip->path : nullptr;
}

AnimationClip* AnimationClip_Get(App* app, int32_t handle) { return Clip_At(app, handle); }

void AnimationClip_Changed(App* app, int32_t handle) {
    AnimationClip* clip = Clip_At(app, handle);
    if (clip) Edited(clip);
}

static int32_t FindCurve(const AnimationClip* clip, const char* path, const char* type_name, const char* field_name,
                         int32_t channel) {
    // A null path is matched as "", which is the value CopyCut stores for a null path. The type
    // and field names are checked for null by the callers.
    if (!path) path = "";
    for (int32_t i = 0; i < clip->curve_count; i++) {
        const AnimCurve& c = clip->curves[i];
        if (c.channel == channel && !strcmp(c.path, path) && !strcmp(c.type_name, type_name) &&
            !strcmp(c.field_name, field_name))
            return i;
    }
    return -1;
}

int32_t AnimationClip_FindCurve(App* app, int32_t handle, const char* path, const char* type_name,
                                const char* field_name, int32_t channel) {
    const AnimationClip* clip = Clip_At(app, handle);
    if (!clip || !type_name || !field_name) return -1;
    return FindCurve(clip, path, type_name, field_name, channel);
}

int32_t AnimationClip_AddCurve(App* app, int32_t handle, const char* path, const char* type_name,
                               const char* field_name, int32_t channel, int32_t kind) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!clip || !type_name || !field_name) return -1;
    int32_t found = FindCurve(clip, path, type_name, field_name, channel);
    if (found >= 0) return found;
    // The INT32_MAX guard keeps curve_count + 1 from overflowing.
    if (clip->curve_count == INT32_MAX || !Anim_GrowTo(&clip->curves, &clip->curve_capacity, clip->curve_count + 1))
        return -1;
    int32_t index = clip->curve_count++;
    AnimCurve* curve = &clip->curves[index];
    // Zeroing gives the new curve a null key array with count and capacity 0.
    memset(curve, 0, sizeof *curve);
    CopyCut(curve->path, sizeof curve->path, path);
    CopyCut(curve->type_name, sizeof curve->type_name, type_name);
    CopyCut(curve->field_name, sizeof curve->field_name, field_name);
    curve->channel = channel;
    curve->kind = kind;
    // No sort is needed, because a keyless curve added at the end changes no order.
    clip->revision++;
    return index;
}

void AnimationClip_RemoveCurve(App* app, int32_t handle, int32_t curve) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!CurveAt(clip, curve)) return;
    free(clip->curves[curve].keys);
    // Shifts later curves down by one. Removing curve 1 of 4 moves (4 - 1 - 1) = 2 curves, so
    // curves 2 and 3 become 1 and 2.
    memmove(&clip->curves[curve], &clip->curves[curve + 1], size_t(clip->curve_count - curve - 1) * sizeof(AnimCurve));
    clip->curve_count--;
    clip->revision++;
}

// The key within half a millisecond of t, or a new zeroed key inserted after
// the last key at or before t; -1 when the key array cannot grow.
static int32_t SetKeyAt(AnimCurve* curve, float t) {
    for (int32_t i = 0; i < curve->key_count; i++)
        if (std::fabs(curve->keys[i].time - t) < 5e-4f) return i;
    if (curve->key_count == INT32_MAX || !Anim_GrowTo(&curve->keys, &curve->key_capacity, curve->key_count + 1))
        return -1;
    int32_t at = curve->key_count;
    while (at > 0 && t < curve->keys[at - 1].time) at--;
    memmove(&curve->keys[at + 1], &curve->keys[at], size_t(curve->key_count - at) * sizeof(AnimKey));
    curve->key_count++;
    AnimKey* key = &curve->keys[at];
    memset(key, 0, sizeof *key);
    key->time = t;
    // New keys on sprite curves step, matching what ReadKey sets.
    if (AnimCurve_IsSprite(curve)) key->in_mode = key->out_mode = ANIM_TANGENT_CONSTANT;
    return at;
}

// Sets or inserts the key at the time and returns its index after sorting.
static int32_t SetKey(App* app, int32_t handle, int32_t curve_index, float time, const float* value,
                      const int32_t* sprite) {
    AnimationClip* clip = Clip_At(app, handle);
    AnimCurve* curve = CurveAt(clip, curve_index);
    if (!curve) return -1;
    // Negative times clamp to 0, and NaN passes through unchanged.
    if (time < 0) time = 0;
    int32_t key = SetKeyAt(curve, time);
    if (key < 0) return -1;
    // Only the field that was supplied is written; the other keeps its old value, or 0 on a new
    // key.
    if (value) curve->keys[key].value = *value;
    if (sprite) curve->keys[key].sprite = *sprite;
    // The keys are already in order around the new one, so sorting keeps its index.
    Edited(clip);
    return key;
}

int32_t AnimationClip_SetKey(App* app, int32_t clip, int32_t curve, float time, float value) {
    return SetKey(app, clip, curve, time, &value, nullptr);
}

int32_t AnimationClip_SetSpriteKey(App* app, int32_t clip, int32_t curve, float time, int32_t sprite) {
    return SetKey(app, clip, curve, time, nullptr, &sprite);
}

void AnimationClip_RemoveKey(App* app, int32_t handle, int32_t curve_index, int32_t key) {
    AnimationClip* clip = Clip_At(app, handle);
    AnimCurve* curve = CurveAt(clip, curve_index);
    if (!curve || key < 0 || key >= curve->key_count) return;
    memmove(&curve->keys[key], &curve->keys[key + 1], size_t(curve->key_count - key - 1) * sizeof(AnimKey));
    curve->key_count--;
    // Edited recomputes tangents, so the neighbours of the removed key get updated tangents.
    Edited(clip);
}

int32_t AnimationClip_AddEvent(App* app, int32_t handle, float time, const char* function) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!clip) return -1;
    if (clip->event_count == INT32_MAX || !Anim_GrowTo(&clip->events, &clip->event_capacity, clip->event_count + 1))
        return -1;
    if (time < 0) time = 0;
    AnimEvent* event = &clip->events[clip->event_count++];
    memset(event, 0, sizeof *event);
    event->time = time;
    CopyCut(event->function, sizeof event->function, function);
    char name[ANIM_NAME_BYTES];
    // Sorting may move the new event, and its slot may then hold a different one, so the name is
    // kept here to find the event again afterwards.
    memcpy(name, event->function, sizeof name);
    Edited(clip);
    for (int32_t i = 0; i < clip->event_count; i++) {
        const AnimEvent& e = clip->events[i];
        // Two NaN times are treated as equal here, because NaN == NaN is false and a NaN time
        // survives the clamp above.
        bool same_time = e.time == time || (std::isnan(e.time) && std::isnan(time));
        // Returns the first event with the same time and name. Because the sort is stable, that
        // event may be an older duplicate rather than the new one.
        if (same_time && !strcmp(e.function, name)) return i;
    }
    return -1;
}

void AnimationClip_RemoveEvent(App* app, int32_t handle, int32_t event) {
    AnimationClip* clip = Clip_At(app, handle);
    if (!clip || event < 0 || event >= clip->event_count) return;
    // Later events shift down and keep their order, so only the revision needs to change.
    memmove(&clip->events[event], &clip->events[event + 1], size_t(clip->event_count - event - 1) * sizeof(AnimEvent));
    clip->event_count--;
    clip->revision++;
}
