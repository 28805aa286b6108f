#pragma once
// Inside the caster phase: what the builders of view caster records share.

#include <cstdint>

#include "render/lighting/light2d.h"

struct SpriteInstance;

// The caster bits of the view's sorting layers (at most 32) the caster targets.
uint32_t CasterTargetBits(const ViewInfo* info, const ShadowCaster2D* caster);

// What the tile quad callback needs of its projected tilemap caster.
struct TileCasterData {
    App* app;
    const Renderer* renderer;
    const ViewInfo* info;
    const ShadowCaster2D* caster;
    uint32_t target_bits;
    int64_t layer_order_key;
    float alpha_cutoff;
    int32_t sorting_group;
    uint32_t composite_key;
    const CasterTarget* target;
};
void TileCasterAdd(void* user, const SpriteInstance* row, int32_t texture, uint32_t sprite, const float center[3],
                   float radius);

// The outermost sorting group of a group number (at most 64 steps up), 0 for an invalid one.
int32_t OutermostGroup(const Renderer* renderer, int32_t group);
