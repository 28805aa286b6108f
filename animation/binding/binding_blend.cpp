// Blending into a binding set, shared by the two owners of sets: an
// Animator's evaluation and a timeline pose both sum weighted clips into the
// bindings' accumulators and blend the sums over a base value the same way.

#include "animation/binding/anim_binding.h"
#include "animation/clips/animation_clip.h"

// Resets only the accumulators a round adds into. A best weight of -1 lets any first contribution
// of weight 0 or more win the strict weight > best_weight test. A motion stamp of 0 marks a
// binding as not reached, which is why AddClip's stamp must not be 0. discrete_value and
// discrete_sprite keep their old contents; they count only once best_weight has risen.
void AnimBindingSet_ClearSums(AnimBindingSet* set) {
    AnimBindingSums* sums = set->sums;
    if (!sums) return;
    for (int32_t i = 0, n = set->binding_count; i < n; i++) {
        sums[i].weighted_sum = sums[i].total_weight = 0;
        sums[i].best_weight = -1;
        sums[i].motion_stamp = 0;
    }
}

// Each curve_map entry is cast to unsigned, so -1 (no binding) becomes 4294967295. One comparison
// against binding_count then skips unbound curves and out-of-range indices alike.
template <bool kAdditive>
static void AddCurves(const AnimBinding* bindings, AnimBindingSums* sums, uint32_t binding_count,
                      const int32_t* curve_map, const AnimCurve* curves, int32_t curve_count, float time, float weight,
                      int32_t stamp) {
    for (int32_t j = 0; j < curve_count; j++) {
        uint32_t g = uint32_t(curve_map[j]);
        if (g >= binding_count) continue;
        int32_t value_kind = bindings[g].value_kind;
        AnimBindingSums& b = sums[g];
        const AnimCurve* curve = &curves[j];
        // The stamp marks the binding as reached, so AddDefaults with the same stamp leaves it
        // alone.
        b.motion_stamp = stamp;
        // Sprite contributions also add to total_weight, though they add nothing to weighted_sum.
        b.total_weight += weight;
        if (value_kind == ANIM_VALUE_SPRITE) {
            // An additive layer has no sprite to add: it adds weight only.
            if (!kAdditive && weight > b.best_weight) {
                b.best_weight = weight;
                b.discrete_sprite = AnimCurve_SpriteAt(curve, time);
            }
            continue;
        }
        float v = AnimCurve_Evaluate(curve, time);
        // Additive example: a curve worth 2 at time 0 and 5 at `time` contributes weight * 3. For
        // discrete kinds, the difference is also what discrete_value keeps.
        if (kAdditive) v -= AnimCurve_Evaluate(curve, 0);
        b.weighted_sum += weight * v;
        // Only discrete kinds ever read the heaviest contribution.
        if (AnimValueKind_IsDiscrete(value_kind) && weight > b.best_weight) {
            b.best_weight = weight;
            b.discrete_value = v;
        }
    }
}

// The same for clips whose bound curves all drive float or int bindings:
// no sprites, no heaviest contribution to track.
template <bool kAdditive>
static void AddFloatCurves(AnimBindingSums* sums, uint32_t binding_count, const int32_t* curve_map,
                           const AnimCurve* curves, int32_t curve_count, float time, float weight, int32_t stamp) {
    // Unlike AddCurves, this loop never reads the bindings array, because a floats_only map
    // guarantees there is no sprite or discrete kind to check.
    for (int32_t j = 0; j < curve_count; j++) {
        uint32_t g = uint32_t(curve_map[j]);
        if (g >= binding_count) continue;
        AnimBindingSums& b = sums[g];
        b.motion_stamp = stamp;
        b.total_weight += weight;
        float v = AnimCurve_Evaluate(&curves[j], time);
        if (kAdditive) v -= AnimCurve_Evaluate(&curves[j], 0);
        b.weighted_sum += weight * v;
    }
}

// Only curves within both the map and the clip are walked: a map of 10 curves over a clip now
// holding 8 walks 8, so neither array is indexed past its end.
void AnimBindingSet_AddClip(AnimBindingSet* set, const ClipBindingMap* map, const AnimationClip* clip, float time,
                            float weight, int additive, int32_t stamp) {
    int32_t curves = map->curve_count < clip->curve_count ? map->curve_count : clip->curve_count;
    uint32_t count = uint32_t(set->binding_count);
    // A packed set has no sums until its owner lends them; without them nothing is added.
    if (!set->sums) return;
    // The four instantiations are picked once per clip, so the per-curve loops never branch on
    // additivity or on the map kind.
    if (map->floats_only && additive)
        AddFloatCurves<true>(set->sums, count, map->curve_map, clip->curves, curves, time, weight, stamp);
    else if (map->floats_only)
        AddFloatCurves<false>(set->sums, count, map->curve_map, clip->curves, curves, time, weight, stamp);
    else if (additive)
        AddCurves<true>(set->bindings, set->sums, count, map->curve_map, clip->curves, curves, time, weight, stamp);
    else
        AddCurves<false>(set->bindings, set->sums, count, map->curve_map, clip->curves, curves, time, weight, stamp);
}

// Fills every valid binding that no AddClip with this stamp reached. Example: weight 0.5 and
// default 2 add 1 to weighted_sum and 0.5 to total_weight.
void AnimBindingSet_AddDefaults(AnimBindingSet* set, float weight, int32_t stamp) {
    const AnimBinding* bindings = set->bindings;
    AnimBindingSums* sums = set->sums;
    // Without sums, n is 0 and the loop does nothing.
    for (int32_t i = 0, n = sums ? set->binding_count : 0; i < n; i++) {
        const AnimBinding& b = bindings[i];
        AnimBindingSums& s = sums[i];
        if (!b.valid || s.motion_stamp == stamp) continue;
        s.total_weight += weight;
        if (b.value_kind == ANIM_VALUE_SPRITE) {
            if (weight > s.best_weight) {
                s.best_weight = weight;
                s.discrete_sprite = b.default_sprite;
            }
            continue;
        }
        s.weighted_sum += weight * b.default_value;
        // The default becomes the discrete value for every non-sprite kind, but only blending of
        // discrete kinds reads it. The strict > keeps an earlier contribution of equal weight.
        if (weight > s.best_weight) {
            s.best_weight = weight;
            s.discrete_value = b.default_value;
        }
    }
}
