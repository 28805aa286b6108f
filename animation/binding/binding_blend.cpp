// Blending into a binding set, shared by the two owners of sets: an
// Animator's evaluation and a timeline pose both sum weighted clips into the
// bindings' accumulators and blend the sums over a base value the same way.

#include "animation/binding/anim_binding.h"
#include "animation/clips/animation_clip.h"

void AnimBindingSet_ClearSums(AnimBindingSet* set) {
    AnimBinding* bindings = set->bindings;
    for (int32_t i = 0, n = set->binding_count; i < n; i++) {
        bindings[i].weighted_sum = bindings[i].total_weight = 0;
        bindings[i].best_weight = -1;
    }
}

template <bool kAdditive>
static void AddCurves(AnimBinding* bindings, uint32_t binding_count, const int32_t* curve_map,
                      const AnimCurve* curves, int32_t curve_count, float time, float weight, int32_t stamp) {
    for (int32_t j = 0; j < curve_count; j++) {
        uint32_t g = uint32_t(curve_map[j]);
        if (g >= binding_count) continue;
        AnimBinding& b = bindings[g];
        const AnimCurve* curve = &curves[j];
        b.motion_stamp = stamp;
        b.total_weight += weight;
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            // An additive layer has no sprite to add: it adds weight only.
            if (!kAdditive && weight > b.best_weight) {
                b.best_weight = weight;
                b.discrete_sprite = AnimCurve_SpriteAt(curve, time);
            }
            continue;
        }
        float v = AnimCurve_Evaluate(curve, time);
        if (kAdditive) v -= AnimCurve_Evaluate(curve, 0);
        b.weighted_sum += weight * v;
        // Only discrete kinds ever read the heaviest contribution.
        if (AnimValueKind_IsDiscrete(b.value_kind) && weight > b.best_weight) {
            b.best_weight = weight;
            b.discrete_value = v;
        }
    }
}

void AnimBindingSet_AddClip(AnimBindingSet* set, const ClipBindingMap* map, const AnimationClip* clip, float time,
                            float weight, int additive, int32_t stamp) {
    int32_t curves = map->curve_count < clip->curve_count ? map->curve_count : clip->curve_count;
    uint32_t count = uint32_t(set->binding_count);
    if (additive)
        AddCurves<true>(set->bindings, count, map->curve_map, clip->curves, curves, time, weight, stamp);
    else
        AddCurves<false>(set->bindings, count, map->curve_map, clip->curves, curves, time, weight, stamp);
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
