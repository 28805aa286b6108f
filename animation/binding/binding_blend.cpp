// Blending into a binding set, shared by the two owners of sets: an
// Animator's evaluation and a timeline pose both sum weighted clips into the
// bindings' accumulators and blend the sums over a base value the same way.

#include <cmath>

#include "animation/binding/anim_binding.h"
#include "animation/clips/animation_clip.h"

void AnimBindingSet_ClearSums(AnimBindingSet* set) {
    AnimBinding* bindings = set->bindings;
    for (int32_t i = 0, n = set->binding_count; i < n; i++) {
        bindings[i].weighted_sum = bindings[i].total_weight = 0;
        bindings[i].best_weight = -1;
    }
}

void AnimBindingSet_AddClip(AnimBindingSet* set, const ClipBindingMap* map, const AnimationClip* clip, float time,
                            float weight, int additive, int32_t stamp) {
    AnimBinding* bindings = set->bindings;
    int32_t binding_count = set->binding_count;
    int32_t curves = map->curve_count < clip->curve_count ? map->curve_count : clip->curve_count;
    const int32_t* curve_map = map->curve_map;
    const AnimCurve* clip_curves = clip->curves;
    for (int32_t j = 0; j < curves; j++) {
        int32_t g = curve_map[j];
        if (uint32_t(g) >= uint32_t(binding_count)) continue;
        AnimBinding& b = bindings[g];
        const AnimCurve* curve = &clip_curves[j];
        b.motion_stamp = stamp;
        b.total_weight += weight;
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            // An additive layer has no sprite to add: it adds weight only.
            if (!additive && weight > b.best_weight) {
                b.best_weight = weight;
                b.discrete_sprite = AnimCurve_SpriteAt(curve, time);
            }
            continue;
        }
        float v = AnimCurve_Evaluate(curve, time);
        if (additive) v -= AnimCurve_Evaluate(curve, 0);
        b.weighted_sum += weight * v;
        if (weight > b.best_weight) {
            b.best_weight = weight;
            b.discrete_value = v;
        }
    }
}

void AnimBindingSet_AddDefaults(AnimBindingSet* set, float weight, int32_t stamp) {
    AnimBinding* bindings = set->bindings;
    for (int32_t i = 0, n = set->binding_count; i < n; i++) {
        AnimBinding& b = bindings[i];
        if (!b.valid || b.motion_stamp == stamp) continue;
        b.total_weight += weight;
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            if (weight > b.best_weight) {
                b.best_weight = weight;
                b.discrete_sprite = b.default_sprite;
            }
            continue;
        }
        b.weighted_sum += weight * b.default_value;
        if (weight > b.best_weight) {
            b.best_weight = weight;
            b.discrete_value = b.default_value;
        }
    }
}
