#pragma once
// Clips played outside an Animator. AnimationClip_Sample writes one clip onto
// an entity tree at one time, once. An AnimPose keeps the bindings of one
// target and blends any number of weighted clips onto it every frame, as a
// timeline animation track does: Create and Bind once; per frame Begin,
// AddClip (and FireEvents) for each clip, then Apply with the track's offsets;
// Restore and Destroy at the end. Animation_FlushPending (animator.h) applies
// the events and enables queued meanwhile.

#include <cstdint>

#include "animation/binding/anim_binding.h"

struct App;
struct AnimatorRuntime;

struct AnimPose {
    AnimBindingSet bindings;        // root = the target
    uint8_t* written;               // per binding: written by an earlier Apply, not restored since
    uint8_t* driven;                // per binding: the target's Animator drives the same property
    int32_t flag_capacity;
    const AnimatorRuntime* cached_runtime;
    int32_t cached_revision;
    int32_t cached_runtime_bindings;
    int32_t cached_pose_bindings;
    int32_t has_defaults;
    float default_position[3];
    float default_rotation[3];
    int32_t offsets_applied;
};

void AnimationClip_Sample(App* app, int32_t clip, Entity entity, float time);

AnimPose* AnimPose_Create(App* app, Entity target);
void AnimPose_Destroy(App* app, AnimPose* pose);
void AnimPose_Bind(App* app, AnimPose* pose, int32_t clip);
void AnimPose_Begin(App* app, AnimPose* pose);
// loop: 1 wraps, 0 clamps, negative takes the clip's own flag.
void AnimPose_AddClip(App* app, AnimPose* pose, int32_t clip, float time, int32_t loop, float weight);
// Queues the clip's events in the window (from, to].
void AnimPose_FireEvents(App* app, AnimPose* pose, int32_t clip, float from, float to, int32_t loop);
// Offsets may be null; zero offsets count as none.
void AnimPose_Apply(App* app, AnimPose* pose, const float position_offset[3], const float rotation_offset[3]);
void AnimPose_Restore(App* app, AnimPose* pose);
