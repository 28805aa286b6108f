/*
 * Evaluates keyed curves and gradients, and min/max wrappers that choose between constants, curves
 * or gradients and blend two of them by a random fraction r. It also converts those wrappers to
 * and from a space-separated text form. Curve_Evaluate and Gradient_Evaluate do the keyed work,
 * and the MinMax evaluators dispatch on mode and call them. MM derives r by hashing a seed and
 * salt, so the same inputs always give the same value. Writers append whole pieces through
 * TextWriter. Readers parse through TextReader and copy the result out only when every field
 * parsed.
 */
#include "world/curves/curves.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Stored counts are clamped before any key array is indexed, so a bad key_count cannot reach past
// the fixed arrays; for example -3 gives 0, and 12 with max 8 gives 8.
static int ClampCount(int32_t count, int32_t max) {
    return count < 0 ? 0 : (count > max ? max : count);
}

float Curve_Evaluate(const Curve* curve, float t) {
    if (!curve) return 0.0f;
    int n = ClampCount(curve->key_count, CURVE_MAX_KEYS);
    // An empty curve evaluates to 0.
    if (n == 0) return 0.0f;
    const CurveKey* keys = curve->keys;
    // NaN lands here too: the first key is the only sensible answer.
    if (n == 1 || t <= keys[0].time || std::isnan(t)) return keys[0].value;
    // Likewise, any t at or after the last key holds the last key's value.
    if (t >= keys[n - 1].time) return keys[n - 1].value;

    // At this point keys[0].time < t < keys[n-1].time. Scanning down from the second-to-last key
    // finds the last key at or before t, so keys left and left+1 bracket t.
    int left = 0;
    for (int i = n - 2; i >= 0; i--) {
        if (keys[i].time <= t) {
            left = i;
            break;
        }
    }
    const CurveKey* a = &keys[left];
    const CurveKey* b = &keys[left + 1];
    float dt = b->time - a->time;
    // A zero-length or reversed segment, such as two keys with the same time, jumps to the right
    // key's value and never divides by dt.
    if (dt <= 1e-7f) return b->value;
    // An infinite or NaN tangent holds the left value over the whole segment, so the result is
    // never NaN.
    if (!std::isfinite(a->out_tangent) || !std::isfinite(b->in_tangent)) return a->value;
    float u = (t - a->time) / dt;
    float u2 = u * u;
    float u3 = u2 * u;
    // Cubic Hermite basis, with tangents per unit time and so scaled by dt. With keys (0,0) and
    // (1,1), zero tangents and t=0.5: u=0.5, both value weights are 0.5 and both tangent terms
    // vanish, giving 0.5.
    return (2 * u3 - 3 * u2 + 1) * a->value + (u3 - 2 * u2 + u) * dt * a->out_tangent +
           (3 * u2 - 2 * u3) * b->value + (u3 - u2) * dt * b->in_tangent;
}

// Index of the key that decides the value at t, and the blend weight towards
// it from the key before (1 when no blending applies).
static int GradientKey(const float* times, int n, int fixed, float t, float* weight) {
    *weight = 1.0f;
    // NaN and any t at or before the first key select key 0 with weight 1.
    if (t <= times[0] || std::isnan(t)) return 0;
    if (t > times[n - 1]) return n - 1;
    // Finds the first key at or after t. Since t <= times[n-1] here, the search always finds one.
    int k = 0;
    for (int i = 0; i < n; i++) {
        if (times[i] >= t) {
            k = i;
            break;
        }
    }
    // Fixed mode uses the key at or after t with no blend, so each colour holds over the span that
    // ends at its key. Key 0 has no earlier key to blend from.
    if (fixed || k == 0) return k;
    float span = times[k] - times[k - 1];
    // With times {0, 1} and t=0.25, k=1 and the weight is 0.25. A zero span leaves the weight at
    // 1, so the later key wins.
    if (span > 1e-7f) *weight = (t - times[k - 1]) / span;
    return k;
}

void Gradient_Evaluate(float out[4], const Gradient* gradient, float t) {
    // With no gradient, or no keys for a channel, that channel stays 1, so the result is opaque
    // white.
    out[0] = out[1] = out[2] = out[3] = 1.0f;
    if (!gradient) return;
    // Only GRADIENT_FIXED steps; any other mode value blends.
    int fixed = gradient->mode == GRADIENT_FIXED;
    int n = ClampCount(gradient->color_key_count, GRADIENT_MAX_KEYS);
    if (n > 0) {
        float w;
        int k = GradientKey(gradient->color_times, n, fixed, t, &w);
        for (int c = 0; c < 3; c++) {
            float to = gradient->colors[k][c];
            // The weight is 1 whenever k is 0, so colors[k - 1] is read only when a previous key
            // exists.
            out[c] = w < 1.0f ? gradient->colors[k - 1][c] + (to - gradient->colors[k - 1][c]) * w
                              : to;
        }
    }
    // Alpha keys have their own count and times and are searched separately from the colour keys.
    n = ClampCount(gradient->alpha_key_count, GRADIENT_MAX_KEYS);
    if (n > 0) {
        float w;
        int k = GradientKey(gradient->alpha_times, n, fixed, t, &w);
        float to = gradient->alphas[k];
        out[3] = w < 1.0f ? gradient->alphas[k - 1] + (to - gradient->alphas[k - 1]) * w : to;
    }
}

float MinMaxCurve_Evaluate(const MinMaxCurve* curve, float t, float r) {
    if (!curve) return 0.0f;
    switch (curve->mode) {
        case MINMAX_CURVE_CURVE:
            // Curve mode reads only max_curve.
            return Curve_Evaluate(&curve->max_curve, t) * curve->multiplier;
        case MINMAX_CURVE_TWO_CURVES: {
            float lo = Curve_Evaluate(&curve->min_curve, t);
            float hi = Curve_Evaluate(&curve->max_curve, t);
            // r=0 gives the min curve and r near 1 gives the max curve. For example, lo=2, hi=6
            // and r=0.25 give 3, which is then scaled by the multiplier.
            return (lo + r * (hi - lo)) * curve->multiplier;
        }
        case MINMAX_CURVE_TWO_CONSTANTS:
            // Unlike the curve modes, the multiplier does not apply here.
            return curve->min + r * (curve->max - curve->min);
        default:
            // Constant mode and any unknown mode return max.
            return curve->max;
    }
}

// Spreads the salt by an odd multiply, mixes it into the seed, then runs xor-shift and multiply
// rounds so that nearby seeds and salts give unrelated bits.
float MinMax_RandomFraction(uint32_t seed, uint32_t salt) {
    uint32_t h = seed ^ (salt * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Only the top 24 bits are kept, so the float conversion is exact and the result is a multiple
    // of 1/16777216 that never reaches 1. For example, h>>8 = 8388608 gives 0.5.
    return (float)(h >> 8) * (1.0f / 16777216.0f);
}

// The same seed and salt always give the same r, so one particle's property does not change
// randomly from frame to frame.
float MM(const MinMaxCurve* curve, float t, uint32_t seed, uint32_t salt) {
    return MinMaxCurve_Evaluate(curve, t, MinMax_RandomFraction(seed, salt));
}

void MinMaxGradient_Evaluate(float out[4], const MinMaxGradient* gradient, float t, float r) {
    if (!gradient) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    switch (gradient->mode) {
        case MINMAX_GRADIENT_GRADIENT:
            Gradient_Evaluate(out, &gradient->max_gradient, t);
            return;
        case MINMAX_GRADIENT_TWO_COLORS:
            // Two-colours mode interpolates all four channels, alpha included, by r.
            for (int c = 0; c < 4; c++)
                out[c] = gradient->min_color[c] + r * (gradient->max_color[c] - gradient->min_color[c]);
            return;
        case MINMAX_GRADIENT_TWO_GRADIENTS: {
            float lo[4], hi[4];
            Gradient_Evaluate(lo, &gradient->min_gradient, t);
            Gradient_Evaluate(hi, &gradient->max_gradient, t);
            for (int c = 0; c < 4; c++) out[c] = lo[c] + r * (hi[c] - lo[c]);
            return;
        }
        case MINMAX_GRADIENT_RANDOM_COLOR:
            // Random-colour mode samples the max gradient at r instead of t, so time has no
            // effect.
            Gradient_Evaluate(out, &gradient->max_gradient, r);
            return;
        default:
            // Colour mode and unknown modes return max_color.
            for (int c = 0; c < 4; c++) out[c] = gradient->max_color[c];
            return;
    }
}

// Two keys at times 0 and 1 with zero tangents, so the curve holds value over the whole of [0, 1].
static Curve FlatCurve(float value) {
    Curve curve;
    memset(&curve, 0, sizeof curve);
    curve.key_count = 2;
    curve.keys[0] = {0.0f, value, 0.0f, 0.0f};
    curve.keys[1] = {1.0f, value, 0.0f, 0.0f};
    return curve;
}

MinMaxCurve MinMaxCurve_Constant(float x) {
    MinMaxCurve curve;
    memset(&curve, 0, sizeof curve);
    curve.mode = MINMAX_CURVE_CONSTANT;
    curve.min = curve.max = x;
    curve.multiplier = 1.0f;
    // The curves are unused in constant mode. Evaluating under mode 1 or 2 would give multiplier ×
    // 1.
    curve.min_curve = curve.max_curve = FlatCurve(1.0f);
    return curve;
}

MinMaxCurve ParticleCurve_Default(float x) {
    MinMaxCurve curve;
    memset(&curve, 0, sizeof curve);
    curve.mode = MINMAX_CURVE_CURVE;
    curve.min = curve.max = 1.0f;
    curve.multiplier = 1.0f;
    Curve line;
    memset(&line, 0, sizeof line);
    line.key_count = 2;
    // Both tangents equal the slope 1-x, so the Hermite segment reproduces the straight line
    // exactly. With x=0.2 the slope is 0.8, and t=0.5 gives 0.1+0.1+0.5-0.1 = 0.6.
    line.keys[0] = {0.0f, x, 1.0f - x, 1.0f - x};
    line.keys[1] = {1.0f, 1.0f, 1.0f - x, 1.0f - x};
    curve.min_curve = curve.max_curve = line;
    return curve;
}

// memset leaves the first key times at 0, so the two opaque white keys sit at times 0 and 1.
static Gradient WhiteGradient() {
    Gradient gradient;
    memset(&gradient, 0, sizeof gradient);
    gradient.mode = GRADIENT_BLEND;
    gradient.color_key_count = 2;
    gradient.alpha_key_count = 2;
    gradient.color_times[1] = 1.0f;
    gradient.alpha_times[1] = 1.0f;
    for (int k = 0; k < 2; k++) {
        gradient.colors[k][0] = gradient.colors[k][1] = gradient.colors[k][2] = 1.0f;
        gradient.alphas[k] = 1.0f;
    }
    return gradient;
}

MinMaxGradient MinMaxGradient_Color(float r, float g, float b, float a) {
    MinMaxGradient gradient;
    memset(&gradient, 0, sizeof gradient);
    gradient.mode = MINMAX_GRADIENT_COLOR;
    const float color[4] = {r, g, b, a};
    for (int c = 0; c < 4; c++) gradient.min_color[c] = gradient.max_color[c] = color[c];
    gradient.min_gradient = gradient.max_gradient = WhiteGradient();
    return gradient;
}

// ---- text form ----

// Appends whole pieces into the caller's buffer; once one does not fit,
// everything after it is dropped and the result becomes 0.
struct TextWriter {
    // The caller's buffer.
    char* text;
    // Total bytes available, including the terminator.
    int32_t size;
    // Characters written so far, excluding the terminator; text[used] is always 0.
    int32_t used;
    // Cleared at the first piece that does not fit, and never set again.
    int ok;
};

// The format attribute lets the compiler check each Put format string against its arguments.
static void Put(TextWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void Put(TextWriter* w, const char* format, ...) {
    if (!w->ok) return;
    char piece[256];
    va_list args;
    va_start(args, format);
    // Formatting into a scratch buffer first means a piece is copied whole or not at all.
    int length = vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    // A piece fits only if it and its terminator fit in what remains. With size 10 and used 6, a
    // 4-character piece needs 5 bytes while 4 remain, so it is rejected.
    if (length < 0 || length >= (int)sizeof piece || length >= w->size - w->used) {
        w->ok = 0;
        return;
    }
    // The terminator is copied too, so the text stays terminated after each piece. used skips it,
    // so the next piece overwrites it.
    memcpy(w->text + w->used, piece, (size_t)length + 1);
    w->used += length;
}

static void PutCurve(TextWriter* w, const Curve* curve) {
    int n = ClampCount(curve->key_count, CURVE_MAX_KEYS);
    // The clamped count is written, so it matches the keys that follow and the reader's limit.
    Put(w, " %d", n);
    for (int i = 0; i < n; i++) {
        const CurveKey* k = &curve->keys[i];
        // Nine significant digits are enough for a float to read back as the same value.
        Put(w, " %.9g %.9g %.9g %.9g", k->time, k->value, k->in_tangent, k->out_tangent);
    }
}

static void PutGradient(TextWriter* w, const Gradient* gradient) {
    int n = ClampCount(gradient->color_key_count, GRADIENT_MAX_KEYS);
    // Layout: mode, colour count, a time r g b group per colour key, then alpha count and time
    // alpha pairs.
    Put(w, " %d %d", gradient->mode, n);
    for (int i = 0; i < n; i++)
        Put(w, " %.9g %.9g %.9g %.9g", gradient->color_times[i], gradient->colors[i][0],
            gradient->colors[i][1], gradient->colors[i][2]);
    n = ClampCount(gradient->alpha_key_count, GRADIENT_MAX_KEYS);
    Put(w, " %d", n);
    for (int i = 0; i < n; i++) Put(w, " %.9g %.9g", gradient->alpha_times[i], gradient->alphas[i]);
}

int MinMaxCurve_ToText(const MinMaxCurve* curve, char* text, int32_t size) {
    if (!curve || !text || size < 1) return 0;
    // The buffer holds an empty string even when the first piece does not fit.
    text[0] = 0;
    TextWriter w = {text, size, 0, 1};
    Put(&w, "%d %.9g %.9g %.9g", curve->mode, curve->min, curve->max, curve->multiplier);
    PutCurve(&w, &curve->min_curve);
    PutCurve(&w, &curve->max_curve);
    // On 0, text holds only the whole pieces that fitted, in order.
    return w.ok;
}

int MinMaxGradient_ToText(const MinMaxGradient* gradient, char* text, int32_t size) {
    if (!gradient || !text || size < 1) return 0;
    text[0] = 0;
    TextWriter w = {text, size, 0, 1};
    const float* lo = gradient->min_color;
    const float* hi = gradient->max_color;
    // Layout: mode, min colour r g b a, max colour r g b a, then the min gradient and the max
    // gradient.
    Put(&w, "%d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", gradient->mode, lo[0], lo[1], lo[2],
        lo[3], hi[0], hi[1], hi[2], hi[3]);
    PutGradient(&w, &gradient->min_gradient);
    PutGradient(&w, &gradient->max_gradient);
    return w.ok;
}

// Parse cursor and a success flag. Once ok is 0, every read returns 0 and the cursor stops moving.
struct TextReader {
    const char* at;
    int ok;
};

static float ReadFloat(TextReader* r) {
    if (!r->ok) return 0.0f;
    char* end = nullptr;
    // strtof skips leading whitespace, so space-separated fields are read in turn.
    float value = strtof(r->at, &end);
    // A field where no number could be read, or an infinite or NaN value, fails the whole parse.
    if (end == r->at || !std::isfinite(value)) {
        r->ok = 0;
        return 0.0f;
    }
    r->at = end;
    return value;
}

// A mode or count: a whole number within [lo, hi].
static int32_t ReadWhole(TextReader* r, int32_t lo, int32_t hi) {
    // Whole numbers are parsed as floats, so "3" and "3.0" both give 3, while "2.5" or an
    // out-of-range value fails.
    float value = ReadFloat(r);
    if (!r->ok) return 0;
    if (value != std::floor(value) || value < (float)lo || value > (float)hi) {
        r->ok = 0;
        return 0;
    }
    return (int32_t)value;
}

static void ReadCurve(TextReader* r, Curve* curve) {
    // Zeroing first leaves every key past key_count at zero.
    memset(curve, 0, sizeof *curve);
    curve->key_count = ReadWhole(r, 0, CURVE_MAX_KEYS);
    // The loop stops at the first failure. Later reads would only return 0 anyway.
    for (int i = 0; i < curve->key_count && r->ok; i++) {
        CurveKey* k = &curve->keys[i];
        k->time = ReadFloat(r);
        k->value = ReadFloat(r);
        k->in_tangent = ReadFloat(r);
        k->out_tangent = ReadFloat(r);
    }
}

static void ReadGradient(TextReader* r, Gradient* gradient) {
    memset(gradient, 0, sizeof *gradient);
    // Gradient mode is limited to 0 or 1.
    gradient->mode = ReadWhole(r, 0, 1);
    gradient->color_key_count = ReadWhole(r, 0, GRADIENT_MAX_KEYS);
    for (int i = 0; i < gradient->color_key_count && r->ok; i++) {
        gradient->color_times[i] = ReadFloat(r);
        for (int c = 0; c < 3; c++) gradient->colors[i][c] = ReadFloat(r);
    }
    gradient->alpha_key_count = ReadWhole(r, 0, GRADIENT_MAX_KEYS);
    for (int i = 0; i < gradient->alpha_key_count && r->ok; i++) {
        gradient->alpha_times[i] = ReadFloat(r);
        gradient->alphas[i] = ReadFloat(r);
    }
}

int MinMaxCurve_FromText(MinMaxCurve* out, const char* text) {
    if (!out || !text) return 0;
    // Parsing goes into a local value, and out is written only after every field succeeded. Text
    // after the last field is not examined.
    TextReader r = {text, 1};
    MinMaxCurve curve;
    memset(&curve, 0, sizeof curve);
    // Curve modes 0 to 3.
    curve.mode = ReadWhole(&r, 0, 3);
    curve.min = ReadFloat(&r);
    curve.max = ReadFloat(&r);
    curve.multiplier = ReadFloat(&r);
    ReadCurve(&r, &curve.min_curve);
    ReadCurve(&r, &curve.max_curve);
    if (!r.ok) return 0;
    *out = curve;
    return 1;
}

int MinMaxGradient_FromText(MinMaxGradient* out, const char* text) {
    if (!out || !text) return 0;
    TextReader r = {text, 1};
    MinMaxGradient gradient;
    memset(&gradient, 0, sizeof gradient);
    // Gradient modes 0 to 4.
    gradient.mode = ReadWhole(&r, 0, 4);
    for (int c = 0; c < 4; c++) gradient.min_color[c] = ReadFloat(&r);
    for (int c = 0; c < 4; c++) gradient.max_color[c] = ReadFloat(&r);
    ReadGradient(&r, &gradient.min_gradient);
    ReadGradient(&r, &gradient.max_gradient);
    if (!r.ok) return 0;
    *out = gradient;
    return 1;
}
