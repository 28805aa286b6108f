#pragma once
// What the clip files, the editing calls and the asset refresh share.

#include "animation/clips/animation_clip.h"

struct AnimationState;

// The system's clip record for a handle in [1, count), else null.
AnimationClip* Clip_At(App* app, int32_t clip);
// Appends an empty clip slot (frame rate 60, loop on, time 0); 0 when the table cannot grow.
int32_t Clip_New(AnimationState* system);
// Frees curves, keys and events; frame rate 60, loop on. Path, loaded and revision stay.
void Clip_Empty(AnimationClip* clip);
// Keys in time order, tangents current, events in time order.
void SortClip(AnimationClip* clip);
// Reads the clip's file again (the asset refresh calls it when the file time changed).
void ReloadClip(App* app, int32_t clip);
