// Easing curves, in single precision as the text of every curve's table gives it.
#include "timeline/tween/ease.h"

#include <cmath>

// Names indexed by curve id, in the same order as the cases of Ease_Evaluate: id 4 is "InQuad",
// which the switch computes as t * t.
static const char* const kNames[EASE_COUNT] = {
    "Linear",     "InSine",      "OutSine",     "InOutSine",    "InQuad",     "OutQuad",   "InOutQuad",
    "InCubic",    "OutCubic",    "InOutCubic",  "InQuart",      "OutQuart",   "InOutQuart", "InQuint",
    "OutQuint",   "InOutQuint",  "InExpo",      "OutExpo",      "InOutExpo",  "InCirc",    "OutCirc",
    "InOutCirc",  "InBack",      "OutBack",     "InOutBack",    "InElastic",  "OutElastic", "InOutElastic",
    "InBounce",   "OutBounce",   "InOutBounce"};

static const float kPi = 3.1415927f;

// Builds the out-bounce shape from four parabolas with the same factor, each shifted onto its own
// interval of y; callers pass y in 0..1.
static float Bounce(float y) {
    if (y < 0.36363637f) return 7.5625f * y * y;
    if (y < 0.72727275f) {
        y -= 0.54545456f;
        return 7.5625f * y * y + 0.75f;
    }
    if (y < 0.90909094f) {
        y -= 0.8181818f;
        return 7.5625f * y * y + 0.9375f;
    }
    y -= 0.95454544f;
    return 7.5625f * y * y + 0.984375f;
}

// 2 raised to e, so Pow2(10 * t - 10) is exactly 1 at t = 1 and 2^-10 at t = 0.
static float Pow2(float e) { return std::exp2(e); }

float Ease_Evaluate(int curve, float x) {
    // Clamps x to 0..1; NaN fails every comparison including x == x, so it maps to 0. Example: 1.3
    // gives 1, -2 gives 0.
    const float t = x < 0 ? 0.0f : (x > 1 ? 1.0f : (x == x ? x : 0.0f));
    // Distance to the end, used by the Out curves: OutQuad at t = 0.5 gives 1 - 0.25 = 0.75.
    const float a = 1.0f - t;
    switch (curve) {
        case 1: return 1.0f - std::cos(t * kPi / 2);
        case 2: return std::sin(t * kPi / 2);
        case 3: return -(std::cos(kPi * t) - 1) / 2;
        case 4: return t * t;
        case 5: return 1 - a * a;
        // InOut curves split at t = 0.5 and mirror: t = 0.25 gives 0.125, t = 0.75 gives 1 - 0.25
        // / 2 = 0.875.
        case 6: return t < 0.5f ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
        case 7: return t * t * t;
        case 8: return 1 - a * a * a;
        case 9: {
            const float b = 2 - 2 * t;
            return t < 0.5f ? 4 * t * t * t : 1 - b * b * b / 2;
        }
        case 10: return t * t * t * t;
        case 11: return 1 - a * a * a * a;
        case 12: {
            const float b = 2 - 2 * t;
            return t < 0.5f ? 8 * t * t * t * t : 1 - b * b * b * b / 2;
        }
        case 13: return t * t * t * t * t;
        case 14: return 1 - a * a * a * a * a;
        case 15: {
            const float b = 2 - 2 * t;
            return t < 0.5f ? 16 * t * t * t * t * t : 1 - b * b * b * b * b / 2;
        }
        // The endpoint tests make the exponential curves hit 0 and 1 exactly; without them InExpo
        // at t = 0 would return 2^-10.
        case 16: return t <= 0 ? 0.0f : Pow2(10 * t - 10);
        case 17: return t >= 1 ? 1.0f : 1 - Pow2(-10 * t);
        case 18:
            if (t <= 0) return t;
            if (t >= 1) return 1;
            return t < 0.5f ? Pow2(20 * t - 10) / 2 : (2 - Pow2(10 - 20 * t)) / 2;
        case 19: return 1 - std::sqrt(1 - t * t);
        case 20: return std::sqrt(1 - (t - 1) * (t - 1));
        case 21: {
            const float b = 2 - 2 * t;
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - b * b) + 1) / 2;
        }
        // Back curves leave 0..1: InBack at t = 0.5 gives 0.3377 - 0.4254, about -0.088.
        case 22: return 2.70158f * t * t * t - 1.70158f * t * t;
        case 23: {
            const float s = t - 1;
            return 1 + 2.70158f * s * s * s + 1.70158f * s * s;
        }
        case 24: {
            const float u = 2 * t;
            if (t < 0.5f) return u * u * (7.189819f * t - 2.5949094f) / 2;
            const float v = u - 2;
            return ((3.5949094f * v + 2.5949094f) * v * v + 2) / 2;
        }
        case 25:
            if (t <= 0) return t;
            if (t >= 1) return 1;
            // Elastic curves return the endpoints directly and oscillate between them, so values
            // may overshoot 0..1.
            return -Pow2(10 * t - 10) * std::sin((10 * t - 10.75f) * 2.0943952f);
        case 26:
            if (t <= 0) return t;
            if (t >= 1) return 1;
            return Pow2(-10 * t) * std::sin((10 * t - 0.75f) * 2.0943952f) + 1;
        case 27: {
            if (t <= 0) return t;
            if (t >= 1) return 1;
            const float s = std::sin((20 * t - 11.125f) * 1.3962635f);
            return t < 0.5f ? -Pow2(20 * t - 10) * s / 2 : Pow2(10 - 20 * t) * s / 2 + 1;
        }
        // InBounce is OutBounce mirrored in both time and value.
        case 28: return 1 - Bounce(1 - t);
        case 29: return Bounce(t);
        case 30: return t < 0.5f ? (1 - Bounce(1 - 2 * t)) / 2 : (1 + Bounce(2 * t - 1)) / 2;
        // Case 0 and every id outside 1..30 pass t through, so Linear also clamps.
        default: return t;
    }
}

// Out-of-range ids give "Linear", matching what Ease_Evaluate does for them.
const char* Ease_Name(int curve) { return curve >= 0 && curve < EASE_COUNT ? kNames[curve] : "Linear"; }
