// Curve evaluation and the tangents the key modes make.

#include "animation/curves/anim_curve.h"

#include <algorithm>
#include <cmath>

static const float kMinGap = 1e-9f;

// Time order with every NaN time after all others: a strict weak order even
// for damaged files, so the sort stays well defined.
static bool KeyEarlier(const AnimKey& a, const AnimKey& b) {
    if (std::isnan(a.time)) return false;
    return std::isnan(b.time) || a.time < b.time;
}

void AnimCurve_SortKeys(AnimCurve* curve) {
    if (!curve || curve->key_count < 2) return;
    AnimKey* begin = curve->keys;
    AnimKey* end = begin + curve->key_count;
    if (!std::is_sorted(begin, end, KeyEarlier)) std::stable_sort(begin, end, KeyEarlier);
}

// The centred slope of an interior key, clamped so monotone keys never overshoot.
static float AutoSlope(const AnimKey* keys, int32_t i) {
    float d1 = keys[i].time - keys[i - 1].time;
    float d2 = keys[i + 1].time - keys[i].time;
    if (!(d1 > kMinGap && d2 > kMinGap)) return 0;
    float s1 = (keys[i].value - keys[i - 1].value) / d1;
    float s2 = (keys[i + 1].value - keys[i].value) / d2;
    if (!(s1 * s2 > 0)) return 0;
    float slope = (keys[i + 1].value - keys[i - 1].value) / (keys[i + 1].time - keys[i - 1].time);
    float bound = 3 * std::min(std::fabs(s1), std::fabs(s2));
    if (std::fabs(slope) > bound) slope = std::copysign(bound, slope);
    return slope;
}

void AnimCurve_UpdateTangents(AnimCurve* curve) {
    if (!curve) return;
    AnimKey* keys = curve->keys;
    int32_t n = curve->key_count;
    for (int32_t i = 0; i < n; i++) {
        AnimKey* k = &keys[i];
        bool interior = i > 0 && i < n - 1;
        float slope = interior ? AutoSlope(keys, i) : 0;
        switch (k->in_mode) {
            case ANIM_TANGENT_AUTO: k->in_tangent = slope; break;
            case ANIM_TANGENT_LINEAR: {
                float d1 = i > 0 ? k->time - keys[i - 1].time : 0;
                k->in_tangent = i > 0 && d1 > kMinGap ? (k->value - keys[i - 1].value) / d1 : 0;
                break;
            }
            case ANIM_TANGENT_CONSTANT: k->in_tangent = 0; break;
            default: break;
        }
        switch (k->out_mode) {
            case ANIM_TANGENT_AUTO: k->out_tangent = slope; break;
            case ANIM_TANGENT_LINEAR: {
                float d2 = i < n - 1 ? keys[i + 1].time - k->time : 0;
                k->out_tangent = i < n - 1 && d2 > kMinGap ? (keys[i + 1].value - k->value) / d2 : 0;
                break;
            }
            case ANIM_TANGENT_CONSTANT: k->out_tangent = 0; break;
            default: break;
        }
        if (k->in_mode == ANIM_TANGENT_FREE && k->out_mode == ANIM_TANGENT_FREE && !k->broken)
            k->in_tangent = k->out_tangent;
    }
}

// The last key in [0, last] whose time is at or before t (0 when none is).
static int32_t LastKeyAtOrBefore(const AnimKey* keys, int32_t last, float t) {
    if (last < 16) {
        // Few keys: counting the keys at or before t is the same answer on
        // sorted keys, without a branch to mispredict.
        int32_t count = 0;
        for (int32_t i = 1; i <= last; i++) count += t >= keys[i].time;
        return count;
    }
    int32_t lo = 0, hi = last;
    while (lo < hi) {
        int32_t mid = (lo + hi + 1) / 2;
        if (t >= keys[mid].time) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

float AnimCurve_Evaluate(const AnimCurve* curve, float t) {
    if (!curve || curve->key_count <= 0 || !curve->keys) return 0;
    const AnimKey* keys = curve->keys;
    int32_t n = curve->key_count;
    if (AnimCurve_IsSprite(curve)) {
        if (t <= keys[0].time) return 0;
        return float(LastKeyAtOrBefore(keys, n - 1, t));
    }
    if (n == 1 || t <= keys[0].time) return keys[0].value;
    if (t >= keys[n - 1].time) return keys[n - 1].value;
    int32_t k = LastKeyAtOrBefore(keys, n - 2, t);
    const AnimKey& a = keys[k];
    const AnimKey& b = keys[k + 1];
    if (a.out_mode == ANIM_TANGENT_CONSTANT || b.in_mode == ANIM_TANGENT_CONSTANT) return a.value;
    float d = b.time - a.time;
    if (d <= kMinGap) return b.value;
    float u = (t - a.time) / d;
    float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * a.value + (u3 - 2 * u2 + u) * d * a.out_tangent + (-2 * u3 + 3 * u2) * b.value +
           (u3 - u2) * d * b.in_tangent;
}

int32_t AnimCurve_SpriteAt(const AnimCurve* curve, float t) {
    if (!curve || curve->key_count <= 0 || !curve->keys) return 0;
    float index = AnimCurve_Evaluate(curve, t);
    // Truncation toward zero picks the key; anything outside the keys (also
    // NaN from a float curve) shows no sprite.
    if (!(index > -1.0f && index < 2147483520.0f)) return 0;
    int32_t key = int32_t(index);
    return key < curve->key_count ? curve->keys[key].sprite : 0;
}
