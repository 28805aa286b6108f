#pragma once
// Avatar masks: which transform paths of an animated hierarchy a controller
// layer may animate ("KST_MASK 1" files).

#include <cstdint>

#include "animation/clips/animation_clip.h"

struct AvatarMaskPath {
    char path[ANIM_CURVE_PATH_BYTES];
    uint8_t active;   // 1: the path may be animated
};

struct AvatarMask {
    char path[ANIM_ASSET_PATH_BYTES];
    int32_t loaded;
    AvatarMaskPath* paths;
    int32_t path_count, path_capacity;
    uint8_t transforms_only;   // 1: only Transform bindings are filtered
    int32_t revision;
};
