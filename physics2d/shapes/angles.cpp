// Sine, cosine and arc tangent in degrees by fixed polynomials, so that the
// simulation, the queries and the geometry operations agree to the bit on
// every machine (the module is built without contracted multiply-adds).

#include <cmath>

#include "physics2d/shapes/shape.h"

void SinCosDeg(float degrees, float* sine, float* cosine) {
    const float t = degrees / 90.0f;
    const float half_up = t + 0.5f;
    const float q = fabsf(half_up) >= 8388608.0f ? half_up : floorf(half_up);
    const float r = (t - q) * 1.5707964f;
    const float u = r * r;
    const float s = r * (1.0f + u * (-0.16666667f + u * (0.008333334f + u * (-0.0001984127f + u * 2.7557319e-06f))));
    const float k = 1.0f + u * (-0.5f + u * (0.041666668f + u * (-0.0013888889f + u * 2.4801588e-05f)));
    // NaN and quarter turns beyond 2^25 (all multiples of 4) fall in quadrant 0
    // rather than through an out-of-range conversion.
    const int quadrant = fabsf(q) < 33554432.0f ? int(int32_t(q) & 3) : 0;
    float sv, cv;
    switch (quadrant) {
        case 0: sv = s, cv = k; break;
        case 1: sv = k, cv = -s; break;
        case 2: sv = -s, cv = -k; break;
        default: sv = -k, cv = s; break;
    }
    if (sine) *sine = sv;
    if (cosine) *cosine = cv;
}

static float AtanPoly(float t) {
    const float u = t * t;
    return t * (0.99997723f + u * (-0.33262348f + u * (0.19354346f + u * (-0.11643287f + u * (0.05265332f + u * -0.0117212f)))));
}

float Atan2Rad(float y, float x) {
    if (x == 0.0f && y == 0.0f) return 0.0f;
    float a;
    if (fabsf(x) >= fabsf(y)) {
        a = AtanPoly(y / x);
        if (x < 0.0f) a += y >= 0.0f ? 3.1415927f : -3.1415927f;
    } else {
        a = (y > 0.0f ? 1.5707964f : -1.5707964f) - AtanPoly(x / y);
    }
    return a;
}

float Atan2Deg(float y, float x) { return Atan2Rad(y, x) * 57.295776f; }
