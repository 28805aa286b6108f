// The three chain solvers on world points in the XY plane: the analytic
// two-bone limb, cyclic coordinate descent and FABRIK.

#include <cmath>

#include "animation/ik/ik2d.h"

// Lengths below this value count as zero, which guards every division by a length.
static const float kTiny = 0.000000001f;

static float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// p holds root, middle and end as x,y pairs. Both bone lengths are kept, the reach r is clamped,
// and the law of cosines gives the angle phi between the target direction and the first bone; flip
// picks the side. Example: a=b=1 with the target 1 away gives c=0.5, so phi=60°. The function
// returns 1 even when a zero-length bone leaves the points unchanged.
int32_t IK2D_SolveLimb(float p[6], const float t[2], int flip) {
    float a = Length(p[2] - p[0], p[3] - p[1]);
    float b = Length(p[4] - p[2], p[5] - p[3]);
    if (a < kTiny || b < kTiny) return 1;
    float dx = t[0] - p[0], dy = t[1] - p[1];
    float dist = Length(dx, dy);
    // An out-of-reach target gives a straight chain pointing at it. A target too close gets the
    // nearest reachable distance: with a=2, b=1 and the target 0.5 away, r becomes 1.
    float r = std::fmin(std::fmax(dist, std::fabs(a - b)), a + b);
    float ux = 1, uy = 0;
    if (dist > kTiny) {
        ux = dx / dist, uy = dy / dist;
    } else {
        float ex = p[4] - p[0], ey = p[5] - p[1], e = Length(ex, ey);
        if (e > kTiny) ux = ex / e, uy = ey / e;
    }
    float c = 1;
    if (r > kTiny) c = std::fmin(std::fmax((a * a + r * r - b * b) / (2 * a * r), -1.0f), 1.0f);
    float phi = std::acos(c);
    float base = std::atan2(uy, ux);
    float angle = flip ? base - phi : base + phi;
    p[2] = p[0] + a * std::cos(angle);
    p[3] = p[1] + a * std::sin(angle);
    // The end is aimed at the point r along the target direction and placed exactly b from the new
    // middle point.
    float ex = p[0] + r * ux - p[2], ey = p[1] + r * uy - p[3], e = Length(ex, ey);
    if (e > kTiny) {
        p[4] = p[2] + b * ex / e, p[5] = p[3] + b * ey / e;
    } else {
        p[4] = p[2] + b * ux, p[5] = p[3] + b * uy;
    }
    return 1;
}

// p holds n points. Each sweep goes from the joint before the end back to the root and rotates
// every later point about that joint toward the target. The function returns the number of sweeps
// finished before the end came within tolerance, or iterations if it never did. It returns 0 for
// n<2, for no iterations, or when the end already starts in tolerance.
int32_t IK2D_SolveCCD(float* p, int32_t n, const float t[2], int32_t iterations, float tolerance, float velocity) {
    if (n < 2 || iterations <= 0) return 0;
    float v = std::fmin(std::fmax(velocity, 0.0f), 1.0f);
    float* end = p + 2 * (n - 1);
    for (int32_t k = 0; k < iterations; k++) {
        if (Length(end[0] - t[0], end[1] - t[1]) <= tolerance) return k;
        for (int32_t j = n - 2; j >= 0; j--) {
            float jx = p[2 * j], jy = p[2 * j + 1];
            float ex = end[0] - jx, ey = end[1] - jy, gx = t[0] - jx, gy = t[1] - jy;
            // atan2(cross, dot) gives the signed angle, in (-π, π], from joint→end to
            // joint→target.
            float angle = std::atan2(ex * gy - ey * gx, ex * gx + ey * gy) * v;
            float c = std::cos(angle), s = std::sin(angle);
            for (int32_t i = j + 1; i < n; i++) {
                float x = p[2 * i] - jx, y = p[2 * i + 1] - jy;
                p[2 * i] = jx + c * x - s * y;
                p[2 * i + 1] = jy + s * x + c * y;
            }
        }
    }
    return iterations;
}

// Moves `to` onto the line from `from` through it, `length` away; `fallback`
// is the direction when the two coincide.
static void PlaceAt(float* to, const float* from, float length, float fallback_x) {
    float dx = to[0] - from[0], dy = to[1] - from[1], d = Length(dx, dy);
    if (d <= kTiny) dx = fallback_x, dy = 0, d = 1;
    to[0] = from[0] + length * dx / d;
    to[1] = from[1] + length * dy / d;
}

// The bone lengths are measured first. A target at or beyond the total reach gets a straight chain
// and a return of 1. Otherwise each iteration pins the end to the target and pulls the points back
// toward it, then restores the root and pulls them forward, so lengths are kept. It returns the
// passes done before reaching tolerance, iterations if it never does, and 0 for a bad n or no
// iterations.
int32_t IK2D_SolveFabrik(float* p, int32_t n, const float t[2], int32_t iterations, float tolerance) {
    if (n < 2 || n > IK2D_MAX_BONES) return 0;
    float lengths[IK2D_MAX_BONES];
    float total = 0;
    for (int32_t i = 0; i < n - 1; i++) {
        lengths[i] = Length(p[2 * i + 2] - p[2 * i], p[2 * i + 3] - p[2 * i + 1]);
        total += lengths[i];
    }
    float root[2] = {p[0], p[1]};
    // Example: lengths 1 and 1 with the target 3 away; the total of 2 is at most 3, so the chain
    // is laid straight toward the target.
    if (total <= Length(t[0] - p[0], t[1] - p[1])) {
        for (int32_t i = 0; i < n - 1; i++) {
            float dx = t[0] - p[2 * i], dy = t[1] - p[2 * i + 1], d = Length(dx, dy);
            if (d <= kTiny) dx = 1, dy = 0, d = 1;
            p[2 * i + 2] = p[2 * i] + lengths[i] * dx / d;
            p[2 * i + 3] = p[2 * i + 1] + lengths[i] * dy / d;
        }
        return 1;
    }
    if (iterations <= 0) return 0;
    float* end = p + 2 * (n - 1);
    for (int32_t k = 0; k < iterations; k++) {
        if (Length(end[0] - t[0], end[1] - t[1]) <= tolerance) return k;
        end[0] = t[0], end[1] = t[1];
        // When two points coincide, the backward pass places them along -X and the forward pass
        // along +X.
        for (int32_t i = n - 2; i >= 0; i--) PlaceAt(p + 2 * i, p + 2 * i + 2, lengths[i], -1);
        p[0] = root[0], p[1] = root[1];
        for (int32_t i = 1; i < n; i++) PlaceAt(p + 2 * i, p + 2 * i - 2, lengths[i - 1], 1);
    }
    return iterations;
}
