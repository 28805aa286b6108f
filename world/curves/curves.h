#pragma once
// Curve and gradient value types behind the minmax_curve and minmax_gradient
// field kinds: a number or a colour that is constant, keyed over a normalised
// time, or picked at random between two of those. Colours are r, g, b, a.

#include <cstdint>

enum { CURVE_MAX_KEYS = 8, GRADIENT_MAX_KEYS = 8 };

struct CurveKey {
    float time;
    float value;
    float in_tangent;
    float out_tangent;
};

// Cubic Hermite keys in ascending time order; only the first key_count are used.
struct Curve {
    int32_t key_count;  // 0-8
    CurveKey keys[CURVE_MAX_KEYS];
};

enum MinMaxCurveMode : int32_t {
    MINMAX_CURVE_CONSTANT = 0,
    MINMAX_CURVE_CURVE = 1,
    MINMAX_CURVE_TWO_CURVES = 2,
    MINMAX_CURVE_TWO_CONSTANTS = 3,
};

struct MinMaxCurve {
    int32_t mode;        // MinMaxCurveMode; modes 0 and 1 use max and max_curve
    float min;
    float max;
    float multiplier;    // scales curve values (modes 1 and 2)
    Curve min_curve;
    Curve max_curve;
};

enum GradientMode : int32_t { GRADIENT_BLEND = 0, GRADIENT_FIXED = 1 };

struct Gradient {
    int32_t mode;                                // GradientMode
    int32_t color_key_count;                     // 0-8
    int32_t alpha_key_count;                     // 0-8
    float color_times[GRADIENT_MAX_KEYS];
    float colors[GRADIENT_MAX_KEYS][3];          // r, g, b
    float alpha_times[GRADIENT_MAX_KEYS];
    float alphas[GRADIENT_MAX_KEYS];
};

enum MinMaxGradientMode : int32_t {
    MINMAX_GRADIENT_COLOR = 0,
    MINMAX_GRADIENT_GRADIENT = 1,
    MINMAX_GRADIENT_TWO_COLORS = 2,
    MINMAX_GRADIENT_TWO_GRADIENTS = 3,
    MINMAX_GRADIENT_RANDOM_COLOR = 4,            // max gradient at the random fraction
};

struct MinMaxGradient {
    int32_t mode;        // MinMaxGradientMode; modes 0, 1 and 4 use the max colour/gradient
    float min_color[4];
    float max_color[4];
    Gradient min_gradient;
    Gradient max_gradient;
};

float Curve_Evaluate(const Curve* curve, float t);
void Gradient_Evaluate(float out_rgba[4], const Gradient* gradient, float t);

// r is the random fraction in [0, 1).
float MinMaxCurve_Evaluate(const MinMaxCurve* curve, float t, float r);
// The same with r derived from seed and salt: stable per particle and property.
float MM(const MinMaxCurve* curve, float t, uint32_t seed, uint32_t salt);
// The random fraction MM uses, in [0, 1).
float MinMax_RandomFraction(uint32_t seed, uint32_t salt);
void MinMaxGradient_Evaluate(float out_rgba[4], const MinMaxGradient* gradient, float t, float r);

MinMaxCurve MinMaxCurve_Constant(float x);
MinMaxGradient MinMaxGradient_Color(float r, float g, float b, float a);
// Mode 1, the straight line from (0, x) to (1, 1).
MinMaxCurve ParticleCurve_Default(float x);

// Text form used in scenes. The writers return 1 when everything fitted, 0 when
// the text was cut (or for bad arguments); the readers return 1 and write the
// whole value, or 0 and leave it untouched.
int MinMaxCurve_ToText(const MinMaxCurve* curve, char* text, int32_t size);
int MinMaxGradient_ToText(const MinMaxGradient* gradient, char* text, int32_t size);
int MinMaxCurve_FromText(MinMaxCurve* curve, const char* text);
int MinMaxGradient_FromText(MinMaxGradient* gradient, const char* text);
