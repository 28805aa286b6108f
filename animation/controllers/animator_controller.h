#pragma once
// Animator controllers: the asset an Animator plays. The table row starts
// with the asset path, the loaded flag and the revision, like every
// animation asset record.

#include <cstdint>

#include "animation/clips/animation_clip.h"

struct AnimatorController {
    char path[ANIM_ASSET_PATH_BYTES];
    int32_t loaded;
    int32_t revision;
};

// Frees what the record owns and leaves it all zero.
void AnimatorController_Clear(AnimatorController* controller);
